// Hands untrusted buffers to the entry loaders the way a game passes a chunk file of its
// interfaces: a buffer with the chunk magic is mounted and its "index.iml" used; the caller's
// buffer must come back unchanged.
#include "markup_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = PlatformOpen() == 0 && FT_Open() == 0;
    if (!opened || size < 4 || std::memcmp(data, "CHNK", 4) != 0) return 0;
    Indirect buffer = IndirectInitialize(data, uint32_t(size));
    PT_ParseTree* tree = nullptr;
    if (PT_InterfaceLocalizeAndLoadIndirect(buffer, "", "fr,en", &tree, nullptr, nullptr,
                                            nullptr) == 0)
        ptfuzz::CheckTree(tree);
    PT_ParseTreeDispose(tree);
    PT_StringTable table = nullptr;
    PT_StringTableLocalizeAndLoadIndirect(buffer, "", "", 1, &table, nullptr, nullptr, nullptr);
    HashDispose(table);
    ptfuzz::Require(IndirectGetSize(buffer) == size && std::memcmp(*buffer, data, size) == 0);
    IndirectDeallocate(buffer);
    return 0;
}
