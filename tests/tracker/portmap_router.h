// A router double on a loopback host of its own (127.x.y.z): NAT-PMP on port
// 5351, SSDP answers from another port, and a small HTTP server for the UPnP
// description and control, on a thread of its own.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tstest {

// Tests set the switches, check ok() and call Start(); from then on one thread polls the sockets
// and answers. Each request is stored before its answer goes out, so a test that has seen the
// effect of an answer finds the request in the lists. Those lists are shared with the test thread
// and are read under lock.
struct RouterDouble {
    // What it does.
    bool natpmp = false;          // answers the public address request
    // Goes big-endian into bytes 2 and 3 of address and mapping answers alike.
    uint16_t natResult = 0;       // result code of its answers
    // When false, mapping requests are still recorded but get no answer, which lets a test count
    // the client's retries.
    bool natMaps = true;          // answers mapping requests
    bool upnp = false;            // answers the search
    bool permanentOnly = false;   // refuses the first lease that is not 0
    bool chunked = false;         // sends the description in chunks

    // Fixed in the constructor before any socket is bound, since Bound() and Group() read it.
    uint32_t host = 0;            // network order
    // Chosen by the kernel and read back after binding, so tests must take them from here.
    uint16_t searchPort = 0, httpPort = 0;  // host order
    std::mutex lock;
    std::vector<std::string> natRequests, searches, httpRequests;

    // On a loopback host of its own, or on the given host (network order), where it
    // also hears the search on 239.255.255.250:1900.
    explicit RouterDouble(uint32_t on = 0) {
        host = on ? on
                  : htonl(0x7F000000u | ((uint32_t(getpid()) * 7919u + uint32_t(Counter()++) * 104729u) % 0xFFFFFEu + 1u));
        if (on) group = Group();
        // The NAT-PMP port is fixed, so two doubles on the same host would collide here; that is
        // why each takes a host of its own.
        nat = Bound(SOCK_DGRAM, 5351);
        ssdp = Bound(SOCK_DGRAM, 0);
        http = Bound(SOCK_STREAM, 0);
        // Listening already starts here, so a connection made before the thread runs waits in the
        // backlog.
        listen(http, 8);
        searchPort = Port(ssdp);
        httpPort = Port(http);
    }
    // Separate from the constructor so that the switches can be set first; starting the thread
    // makes those earlier writes visible to it.
    void Start() { thread = std::thread([this] { Run(); }); }
    ~RouterDouble() {
        // The thread must be joined before the descriptors are closed, because it polls and reads
        // them until it sees stop. Without Start() there is nothing to join.
        stop = true;
        if (thread.joinable()) thread.join();
        close(nat);
        close(ssdp);
        close(http);
        if (group >= 0) close(group);
    }
    // A missing group socket counts as a failure only for a host outside 127.x.y.z. Fixtures skip
    // their tests when this is false, for example when the port is taken.
    bool ok() const { return nat >= 0 && ssdp >= 0 && http >= 0 && (group >= 0 || !multicast()); }
    std::string Host() const {
        char text[16];
        inet_ntop(AF_INET, &host, text, sizeof text);
        return text;
    }

    bool multicast() const { return (ntohl(host) >> 24) != 127; }

private:
    int nat = -1, ssdp = -1, http = -1, group = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
    // Touched only by the double's thread, in Answer(), so it needs no lock.
    bool refused = false;

    static int& Counter() {
        static int n = 0;
        return n;
    }
    // Takes the port in host order; 0 lets the kernel choose one. Returns -1 when the bind fails,
    // which ok() reports later.
    int Bound(int type, uint16_t port) {
        int fd = socket(AF_INET, type, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        // Binding to the host, not to any address, makes answers sent from this socket carry the
        // host as their source.
        a.sin_addr.s_addr = host;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    // Bound to any address, since packets sent to a group carry the group's address as destination
    // and not the host's. Failing to bind or to join on the host's interface gives -1.
    int Group() {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(1900);
        ip_mreq m{};
        m.imr_multiaddr.s_addr = inet_addr("239.255.255.250");
        m.imr_interface.s_addr = host;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
            close(fd);
            return -1;
        }
        // Where the route sends the group too: with both ends of the link in one
        // namespace the search comes back through the host's own multicast loop.
        m.imr_interface.s_addr = INADDR_ANY;
        // The result is ignored: the first membership already stands, and this one fails when the
        // route picks the same interface.
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
        return fd;
    }
    static uint16_t Port(int fd) {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    }
    // The thread's loop takes one datagram or connection from each ready socket per round.
    void Run() {
        while (!stop) {
            pollfd p[4] = {{nat, POLLIN, 0}, {ssdp, POLLIN, 0}, {http, POLLIN, 0}, {group, POLLIN, 0}};
            // The 20 ms limit bounds how long an idle thread takes to notice stop. The group entry
            // is last so that a count of 3 leaves it out when there is no such socket.
            if (poll(p, group >= 0 ? 4 : 3, 20) <= 0) continue;
            if (p[0].revents & POLLIN) Nat();
            if (p[1].revents & POLLIN) Search(ssdp);
            if (group >= 0 && (p[3].revents & POLLIN)) Search(group);
            // Handled within the same loop, so NAT-PMP and search requests wait while a connection
            // is being served.
            if (p[2].revents & POLLIN) Http();
        }
    }
    void Nat() {
        uint8_t b[64];
        sockaddr_in from{};
        socklen_t n = sizeof from;
        ssize_t got = recvfrom(nat, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got <= 0) return;
        {
            std::lock_guard<std::mutex> g(lock);
            // Stored with its length, as the requests contain zero bytes.
            natRequests.emplace_back(reinterpret_cast<char*>(b), size_t(got));
        }
        // The answer's opcode is the request's plus 128, so a TCP mapping request (2) is answered
        // with 130. The last four bytes are the epoch seconds, fixed at 9.
        uint8_t a[16] = {0, uint8_t(128 + b[1]), uint8_t(natResult >> 8), uint8_t(natResult), 0, 0, 0, 9};
        size_t length = 12;
        // The length decides together with the opcode: 2 bytes for the public address, 12 for a
        // mapping. Other requests are recorded and dropped.
        if (got == 2 && b[1] == 0) {
            if (!natpmpc()) return;
            const uint8_t ip[4] = {203, 0, 113, 7};
            std::memcpy(a + 8, ip, 4);
        } else if (got == 12 && (b[1] == 1 || b[1] == 2)) {
            if (!natMaps) return;
            std::memcpy(a + 8, b + 4, 2);  // internal port
            // The same port is given whatever the request suggests, so tests can tell a port taken
            // from the answer (40000) from one they asked for.
            a[10] = 0x9C;                  // mapped public port 40000
            a[11] = 0x40;
            // Echoes the requested lifetime; a deletion, which asks for 0, is thus answered with
            // 0.
            std::memcpy(a + 12, b + 8, 4);
            length = 16;
        } else {
            return;
        }
        sendto(nat, a, length, 0, reinterpret_cast<sockaddr*>(&from), n);
    }
    bool natpmpc() const { return natpmp; }
    // Answers always leave from the double's own host.
    void Search(int fd) {
        char b[2048];
        sockaddr_in from{};
        socklen_t n = sizeof from;
        ssize_t got = recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got <= 0) return;
        {
            std::lock_guard<std::mutex> g(lock);
            searches.emplace_back(b, size_t(got));
        }
        // Only the first recorded search is answered, so later ones cannot start a second
        // discovery. The size is read without the lock because this thread alone adds to the list.
        if (!upnp || searches.size() > 1) return;
        // The location names the double's own address in numbers, the same one the answer is sent
        // from, which the client's search reader demands.
        const std::string answer = "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\nLocation: http://" + Host() + ":" +
                                   std::to_string(httpPort) + "/rootDesc.xml\r\n\r\n";
        sendto(ssdp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
    }
    // The escaped ampersand in the model name makes the reader decode entities, and the service
    // sits in a nested device, so a look at the top level alone misses it.
    std::string Description() const {
        return "<?xml version=\"1.0\"?>\r\n<root><device><modelName>Double &amp; Router</modelName>"
               "<deviceList><device><serviceList><service><serviceType>urn:schemas-upnp-org:service:"
               "WANIPConnection:1</serviceType><controlURL>/ctl/IPConn</controlURL></service></serviceList>"
               "</device></deviceList></device></root>\r\n";
    }
    // Picks the answer by the request line for the description, and otherwise by the action name
    // after the # of the SOAPACTION header.
    std::string Answer(const std::string& request) {
        auto soap = [](const std::string& inner) {
            return "<?xml version=\"1.0\"?>\r\n<s:Envelope><s:Body>" + inner + "</s:Body></s:Envelope>\r\n";
        };
        if (request.rfind("GET /rootDesc.xml", 0) == 0) {
            const std::string body = Description();
            if (!chunked)
                return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            // Two chunks exercise the reader: the first size is in lower-case hex, the second in
            // upper case and followed by an extension. A body of 301 bytes would be sent as 96 and
            // 97;x=y.
            const size_t half = body.size() / 2;
            char sizes[2][16];
            std::snprintf(sizes[0], 16, "%zx", half);
            std::snprintf(sizes[1], 16, "%zX", body.size() - half);
            return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(sizes[0]) + "\r\n" +
                   body.substr(0, half) + "\r\n" + sizes[1] + ";x=y\r\n" + body.substr(half) + "\r\n0\r\n\r\n";
        }
        std::string body;
        if (request.find("#GetExternalIPAddress") != std::string::npos)
            body = soap("<u:GetExternalIPAddressResponse><NewExternalIPAddress>198.51.100.4</NewExternalIPAddress>"
                        "</u:GetExternalIPAddressResponse>");
        else if (request.find("#AddPortMapping") != std::string::npos) {
            // The flag is set on the first AddPortMapping, so the client's next one succeeds. The
            // refusal has no Content-Length, so its body ends where the connection does.
            if (permanentOnly && !refused) {
                refused = true;
                return "HTTP/1.1 500 Internal Server Error\r\n\r\n" +
                       soap("<s:Fault><detail><UPnPError><errorCode>725</errorCode><errorDescription>"
                            "OnlyPermanentLeasesSupported</errorDescription></UPnPError></detail></s:Fault>");
            }
            body = soap("<u:AddPortMappingResponse/>");
        } else if (request.find("#DeletePortMapping") != std::string::npos)
            body = soap("<u:DeletePortMappingResponse/>");
        else
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    void Http() {
        int fd = accept(http, nullptr, nullptr);
        if (fd < 0) return;
        std::string request;
        char b[4096];
        // The head, then as much body as Content-Length says.
        for (int rounds = 0; rounds < 200; ++rounds) {
            // Each quiet wait is 50 ms, so 200 rounds let a silent client hold the thread for
            // about 10 s at most.
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                // A quiet spell after a complete head ends the request, even if less body came
                // than announced.
                if (request.find("\r\n\r\n") != std::string::npos) break;
                continue;
            }
            ssize_t got = recv(fd, b, sizeof b, 0);
            if (got <= 0) break;
            request.append(b, size_t(got));
            const size_t end = request.find("\r\n\r\n");
            const size_t cl = request.find("CONTENT-LENGTH: ");
            // Complete once the head, its 4-byte blank line and the announced body are there: with
            // the blank line at 100 and a length of 2, that is 106 bytes. The header name is
            // matched in capitals, as the client writes it.
            if (end != std::string::npos && (cl == std::string::npos ||
                                             request.size() >= end + 4 + std::stoul(request.substr(cl + 16))))
                break;
        }
        {
            std::lock_guard<std::mutex> g(lock);
            httpRequests.push_back(request);
        }
        const std::string answer = Answer(request);
        // MSG_NOSIGNAL turns a client that has already gone into an error return instead of a
        // SIGPIPE that would end the test program.
        send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        // Ends the sending side first, so a client reading until close sees the end; the pause
        // gives it time to read before the socket goes.
        shutdown(fd, SHUT_WR);
        usleep(20000);
        close(fd);
    }
};

}  // namespace tstest
