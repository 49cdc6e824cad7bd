// Reads an untrusted localisation index: prepares it, counts, enumerates and looks entries
// up with several language lists, prefixes its references, narrows it to an entry, and
// loads entries through the buffer loader, checking the trees stay sound throughout.
#include "markup_fuzz.h"

namespace {

// Checks one kind of entry against its own count: each index below the count must read, and a
// lookup must give a position inside it. With a count of 0 no position can pass, so every lookup
// has to fail and leave -1.
void Query(PT_Localization index, const char* kind) {
    char reference[256], language[256], iso[256];
    UString title[128];
    int32_t position = 0;
    const int32_t count = _PT_LocalizationCount(index, kind, nullptr);
    // Eight entries at most, so an index that lists very many does not slow each run.
    for (int32_t i = 0; i < count && i < 8; ++i)
        ptfuzz::Require(_PT_LocalizationIndex(index, kind, nullptr, i, reference, language, iso,
                                              title) == 0);
    // The count itself is the first index past the end; for an empty index this asks for entry 0.
    ptfuzz::Require(_PT_LocalizationIndex(index, kind, nullptr, count, reference, nullptr,
                                          nullptr, nullptr) == kTSErrNotFound);
    for (const char* languages : {"", "fr,en", "DE, fr ,x", "French"}) {
        if (_PT_LocalizationLookup(index, kind, "", languages, reference, language, iso, title,
                                   &position) == 0)
            ptfuzz::Require(position >= 0 && position < count);
        else
            ptfuzz::Require(position == -1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = PlatformOpen() == 0 && FT_Open() == 0;
    if (!opened) return 0;
    Indirect text = IndirectInitialize(data, uint32_t(size));
    PT_ParseTree* tree = nullptr;
    if (_PT_ParseTreeLoadMarkup(text, &tree) == 0) {
        // The parsed tree itself serves as the index, so the later steps work on what the earlier
        // ones left in it.
        _PT_LocalizationPrepare(tree);
        Query(tree, "INTERFACE");
        Query(tree, "STRINGTABLE");
        ptfuzz::Require(_PT_LocalizationSetPath(tree, "Sub") == 0);
        ptfuzz::CheckTree(tree);
        if (PT_ParseTree* entry = _PT_LocalizationFind(tree, "INTERFACE", "", "")) {
            // Isolating changes the tree in place. CheckTree then expects numbers 1, 2, ...
            // without gaps, so the remaining nodes must be numbered afresh. The entry belongs to
            // the tree and is not disposed of separately.
            _PT_LocalizationIsolate(tree, entry);
            ptfuzz::CheckTree(tree);
        }
    }
    PT_ParseTreeDispose(tree);
    IndirectDeallocate(text);

    for (const char* kind : {"INTERFACE", "STRINGTABLE"}) {
        // The size test comes first so that memcmp never reads past a short input.
        if (size >= 4 && std::memcmp(data, "CHNK", 4) == 0) break;  // the chunk target's job
        PT_ParseTree* entry = nullptr;
        if (_PT_LocalizeAndLoadIndirect(IndirectInitialize(data, uint32_t(size)), kind, "",
                                        "fr,en", &entry, nullptr, nullptr, nullptr) == 0)
            ptfuzz::CheckTree(entry);
        PT_ParseTreeDispose(entry);
    }
    return 0;
}
