// The texts and datagrams that router port mapping sends: NAT-PMP requests,
// the SSDP search, the description request and the SOAP requests.
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "tessera/internal/tracker.h"

namespace {

// Builds requests without sending them and keeps no state between calls. The NAT-PMP function
// fills a buffer the caller owns; the others return a newly formatted Indirect, or null when it
// could not be made. A SOAP call takes two steps: one of the body functions makes the XML, then
// _MorlixPortmapSoapRequest puts HTTP headers stating the body's size in front of it.
constexpr char kEnvelope[] = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr char kEncoding[] = "http://schemas.xmlsoap.org/soap/encoding/";

// Text that goes inside an element: the markup characters as entities.
std::string Escaped(const char* text) {
    std::string out;
    // A null text counts as empty. Each character is looked at once, so the & of an entity just
    // written is not escaped again: a<b becomes a&lt;b.
    for (const char* p = text ? text : ""; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += *p;
        }
    }
    return out;
}

const char* Protocol(uint8_t tcp) { return tcp ? "TCP" : "UDP"; }

}  // namespace

extern "C" {

// Numbers go out high byte first, split by shifts so the host's byte order does not matter: port
// 6881 (0x1AE1) becomes 1A E1, and a lifetime of 3600 becomes 00 00 0E 10.
void _MorlixPortmapNatRequest(uint8_t out[12], uint8_t tcp, uint16_t internal, uint16_t requested,
                              uint32_t lifetime) {
    out[0] = 0;
    // The opcode picks the protocol: 1 maps UDP, 2 maps TCP.
    out[1] = tcp ? 2 : 1;
    out[2] = out[3] = 0;
    out[4] = uint8_t(internal >> 8);
    out[5] = uint8_t(internal);
    out[6] = uint8_t(requested >> 8);
    out[7] = uint8_t(requested);
    out[8] = uint8_t(lifetime >> 24);
    out[9] = uint8_t(lifetime >> 16);
    out[10] = uint8_t(lifetime >> 8);
    out[11] = uint8_t(lifetime);
}

Indirect _MorlixPortmapSearchRequest(const char* serviceType) {
    // MX is 2, so devices may spread their answers over up to two seconds.
    return _MorlixFormatIndirect(
        "M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\nST:%s\r\nMan:\"ssdp:discover\"\r\nMX:%i\r\n\r\n\r\n",
        serviceType, 2);
}

// "Connection: close": the answer ends with the connection, and nothing keeps it open.
Indirect _MorlixPortmapDescriptionRequest(const char* host, const char* path) {
    return _MorlixFormatIndirect("GET %s HTTP/1.1\r\nHOST: %s\r\nACCEPT-LANGUAGE: en\r\nConnection: close\r\n\r\n\r\n",
                                 path, host);
}

Indirect _MorlixPortmapSoapRequest(const char* host, const char* path, const char* serviceType,
                                   const char* action, Indirect body) {
    if (!body) return nullptr;
    const uint32_t length = IndirectGetSize(body);
    Indirect request = _MorlixFormatIndirect(
        "POST %s HTTP/1.1\r\nHOST: %s\r\nCONTENT-LENGTH: %u\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\n"
        "SOAPACTION: \"%s#%s\"\r\nConnection: close\r\n\r\n",
        path, host, length, serviceType, action);
    // The headers have already promised length bytes, so a failed append discards the request
    // instead of returning headers alone. The body is not released here on any path.
    if (request && IndirectAppendData(request, *body, length) != kTSNoError) {
        IndirectDeallocate(request);
        return nullptr;
    }
    return request;
}

Indirect _MorlixPortmapExternalBody(const char* serviceType) {
    return _MorlixFormatIndirect(
        "<s:Envelope\r\n xmlns:s=\"%s\"\r\n s:encodingStyle=\"%s\">\r\n<s:Body>\r\n"
        "<u:GetExternalIPAddress xmlns:u=\"%s\">\r\n</u:GetExternalIPAddress>\r\n</s:Body>\r\n</s:Envelope> \r\n",
        kEnvelope, kEncoding, serviceType);
}

Indirect _MorlixPortmapAddBody(const char* serviceType, uint16_t external, uint8_t tcp, uint16_t internal,
                               const char* client, const char* description, uint32_t lease) {
    // Kept in a named string because the format call borrows its c_str() pointer. A & or < in the
    // description would otherwise break the XML.
    const std::string text = Escaped(description);
    return _MorlixFormatIndirect(
        "<?xml version=\"1.0\"?>\r\n<SOAP-ENV:Envelope\r\n xmlns:SOAP-ENV=\"%s\"\r\n SOAP-ENV:encodingStyle=\"%s\">\r\n"
        "<SOAP-ENV:Body>\r\n<u:AddPortMapping xmlns:u=\"%s\">\r\n<NewRemoteHost></NewRemoteHost>\r\n"
        "<NewExternalPort>%u</NewExternalPort>\r\n<NewProtocol>%s</NewProtocol>\r\n"
        "<NewInternalPort>%u</NewInternalPort>\r\n<NewInternalClient>%s</NewInternalClient>\r\n"
        "<NewEnabled>1</NewEnabled>\r\n<NewPortMappingDescription>%s</NewPortMappingDescription>\r\n"
        "<NewLeaseDuration>%u</NewLeaseDuration>\r\n</u:AddPortMapping>\r\n</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n",
        kEnvelope, kEncoding, serviceType, unsigned(external), Protocol(tcp), unsigned(internal), client,
        text.c_str(), unsigned(lease));
}

// The router finds a mapping by remote host, external port and protocol, so port and protocol must
// be those given to _MorlixPortmapAddBody; the remote host is empty in both.
Indirect _MorlixPortmapDeleteBody(const char* serviceType, uint16_t external, uint8_t tcp) {
    return _MorlixFormatIndirect(
        "<?xml version=\"1.0\"?>\r\n<SOAP-ENV:Envelope\r\n xmlns:SOAP-ENV=\"%s\"\r\n SOAP-ENV:encodingStyle=\"%s\">\r\n"
        "<SOAP-ENV:Body>\r\n<u:DeletePortMapping xmlns:u=\"%s\">\r\n<NewRemoteHost></NewRemoteHost>\r\n"
        "<NewExternalPort>%u</NewExternalPort>\r\n<NewProtocol>%s</NewProtocol>\r\n"
        "</u:DeletePortMapping>\r\n</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n",
        kEnvelope, kEncoding, serviceType, unsigned(external), Protocol(tcp));
}

}  // extern "C"
