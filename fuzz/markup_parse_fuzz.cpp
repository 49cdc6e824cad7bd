// Parses untrusted markup in either encoding, with an error log, and checks the tree's
// numbering and links and every error record.
#include "markup_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool opened = PlatformOpen() == 0;
    if (!opened) return 0;
    bool wide = false;
    Indirect text = ptfuzz::Markup(data, size, &wide);
    // Starts empty; its size after the load tells how many records there are.
    Indirect errors = IndirectAllocate(0);
    PT_ParseTree* tree = nullptr;
    if (PT_ParseTreeLoad(text, PT_RAW_ELEMENTS, PT_EMPTY_ELEMENTS, errors, &tree) == 0) {
        ptfuzz::Require(tree != nullptr);
        ptfuzz::CheckTree(tree);
        // Offsets leave out the byte order mark that Markup puts before wide text: 6 bytes after
        // the flag byte become 8 with the mark, and records must fit in 6.
        const uint32_t textBytes = IndirectGetSize(text) - (wide ? 2 : 0);
        const auto* records = reinterpret_cast<const PT_ParseError*>(*errors);
        for (size_t i = 0; i < IndirectGetSize(errors) / sizeof(PT_ParseError); ++i) {
            const PT_ParseError& r = records[i];
            // Widened to 64 bits so that a huge length cannot wrap the sum to a small, passing
            // value.
            ptfuzz::Require(r.offset + uint64_t(r.length) <= textBytes);
            ptfuzz::Require(r.lineStart <= r.offset && r.line >= 1);
            // The message must end within its own array.
            ptfuzz::Require(std::memchr(r.message, 0, sizeof r.message) != nullptr);
        }
    }
    PT_ParseTreeDispose(tree);
    IndirectDeallocate(errors);
    IndirectDeallocate(text);
    return 0;
}
