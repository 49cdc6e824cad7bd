// What a router may send: NAT-PMP datagrams, SSDP answers and HTTP answers
// (descriptions and SOAP replies with Content-Length, chunked or cut), fed in
// pieces as a stream brings them. The first byte picks the reader.
#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>

#include "tessera/internal/tracker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 2 * kMorlixHttpLimit) return 0;
    const uint8_t pick = data[0] % 3;
    ++data;
    --size;
    if (pick == 0) {
        MorlixNatAnswer answer;
        const uint32_t kind = _MorlixPortmapReadNat(data, uint32_t(size), &answer);
        if (kind != 0 && size != 12 && size != 16) abort();
        return 0;
    }
    if (pick == 1) {
        char service[256], host[256], path[256];
        if (_MorlixPortmapReadSearch(reinterpret_cast<const char*>(data), uint32_t(size), inet_addr("192.168.1.1"),
                                     service, host, path)) {
            Address address;
            _MorlixPortmapNumericHost(host, inet_addr("192.168.1.1"), &address);
            if (AddressIsEmpty(&address) || !std::memchr(path, 0, 256)) abort();
        }
        return 0;
    }
    // Pieces of up to 97 bytes, judged after each; the close after the last.
    Indirect answer = IndirectAllocate(0);
    if (!answer) return 0;
    int32_t judged = 1;
    for (size_t at = 0; at < size && judged == 1; at += 97) {
        const size_t piece = size - at < 97 ? size - at : 97;
        if (IndirectAppendData(answer, data + at, uint32_t(piece)) != kTSNoError) break;
        judged = _MorlixPortmapHttpAnswer(answer, 0);
    }
    if (judged == 1) judged = _MorlixPortmapHttpAnswer(answer, 1);
    if (judged == 1) abort();  // a closed stream always ends the answer
    if (judged == 0) {
        const uint32_t length = IndirectGetSize(answer);
        if (length == 0 || (*answer)[length - 1] != '\0' || length > kMorlixHttpLimit + 1) abort();
        const char* body = std::strstr(*answer, "\r\n\r\n");
        XapParser parser;
        if (xap_parse(&parser, body ? body + 4 : *answer) == kTSNoError) {
            XapNode* root = xap_parse_done(&parser);
            for (XapNode* d = xap_node_search(root, nullptr, "device"); d; d = xap_node_search(root, d, "device"))
                (void)xap_path_search(d, nullptr, "serviceList/service");
            (void)parse_response(*answer);
            xap_free(root);
        }
    }
    IndirectDeallocate(answer);
    return 0;
}
