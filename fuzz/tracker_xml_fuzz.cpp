// Router descriptions and SOAP answers: any text parses to a tree no deeper than
// the nesting limit or to a syntax error, the searches end, and freeing leaks nothing.
#include <cstdlib>
#include <string>

#include "tessera/tracker.h"

namespace {

uint32_t Depth(const XapNode* node, uint32_t level) {
    uint32_t deepest = level;
    for (; node; node = node->next)
        if (node->child) {
            uint32_t d = Depth(node->child, level + 1);
            if (d > deepest) deepest = d;
        }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    XapParser parser;
    if (xap_parse(&parser, text.c_str()) != kTSNoError) return 0;
    XapNode* root = xap_parse_done(&parser);
    if (!root) return 0;
    if (Depth(root, 0) > kXapMaximumDepth + 1) abort();
    XapNode* found = nullptr;
    for (int i = 0; i < 1000; ++i)
        if (!(found = xap_node_search(root, found, "service"))) break;
    found = nullptr;
    for (int i = 0; i < 1000; ++i)
        if (!(found = xap_path_search(root, found, "root/device/serviceList/service"))) break;
    xap_free(root);
    return 0;
}
