// A tracker server for tests: its own reader and writer of the one-line text form, on the
// loopback over UDP (one compressed message per datagram, plain when it starts "MORLIX") and
// TCP (2-byte big-endian pieces of one sync-flushed zlib stream each way). It answers HELLO,
// PING and GOODBYE, echoes the source as "$ADDRESS", answers probes at 127.0.0.2 and
// 127.0.0.3, pushes MATCH, INVITE and NOTIFY, and has fault switches. It runs on its own
// thread on ephemeral ports, so tests run side by side.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys_net.h"
#include "tessera/net.h"

namespace trackertest {

// Every connection looks for a router: in these tests it finds none, so nothing
// goes to the machine's real gateway or the LAN.
inline bool NoRouter(uint32_t*) { return false; }
// Initialising this variable is what installs the hook; the comma expression then yields true.
// Being inline, it is one object for the whole program, however many files include the header.
inline const bool kNoRouter = (SysNetSetHooks(nullptr, NoRouter), true);

struct Entry {
    std::string key;
    std::string op;  // "=", "<", ">=" ... or "" for a bare key
    std::string value;
};
using Message = std::vector<Entry>;

inline bool KeyChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$'; }
// strchr also finds the terminating zero of its string, so c itself is tested to keep a zero byte
// from passing as an operator.
inline bool OpChar(char c) { return std::strchr("!:<=>~", c) && c; }

// Turns %41 into A. An escape cut short, such as a trailing %4, stays as it is, and %00 becomes a
// space so that no zero byte enters the text.
inline std::string Unescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size() + 0 && std::isxdigit((unsigned char)v[i + 1]) &&
            std::isxdigit((unsigned char)v[i + 2])) {
            char c = char(std::stoi(v.substr(i + 1, 2), nullptr, 16));
            out += c ? c : ' ';
            i += 2;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Reads one line of the text form (keys upper-cased, as the client's tables keep them).
inline Message Parse(const std::string& line) {
    // Reads leniently: whatever cannot start a key is skipped, and a key with no operator after it
    // becomes a bare entry. MORLIX HELLO $KIND=GAME gives two bare entries and one with the
    // operator = and the value GAME.
    Message m;
    size_t i = 0, n = line.size();
    auto blank = [&](size_t k) { return k < n && (line[k] == ' ' || line[k] == '\t'); };
    while (i < n) {
        while (i < n && !KeyChar((unsigned char)line[i])) ++i;
        if (i >= n) break;
        Entry e;
        while (i < n && KeyChar((unsigned char)line[i])) e.key += char(std::toupper((unsigned char)line[i++]));
        while (blank(i)) ++i;
        if (i < n && OpChar(line[i])) {
            // One operator character and any = signs after it form the operator, so >= is read
            // whole.
            e.op += line[i++];
            while (i < n && line[i] == '=') e.op += line[i++];
            while (blank(i)) ++i;
            if (i < n && (line[i] == '"' || line[i] == '\'' || line[i] == '`')) {
                char q = line[i++];
                // A value ends at the same quote that opened it, or at the end of the line if none
                // follows. Unescaping comes only after the cut, so a quote written as %27 does not
                // end the value.
                size_t end = line.find(q, i);
                if (end == std::string::npos) end = n;
                e.value = Unescape(line.substr(i, end - i));
                i = end + 1;
            } else {
                // An unquoted value runs to the next space, so 1001/2 needs no quotes here
                // although Write would add them.
                size_t end = i;
                while (end < n && line[end] != ' ') ++end;
                e.value = Unescape(line.substr(i, end - i));
                i = end;
            }
        }
        m.push_back(e);
    }
    return m;
}

inline std::string Write(const Message& m) {
    std::string out;
    for (const Entry& e : m) {
        if (!out.empty()) out += ' ';
        out += e.key;
        // An empty value with = is written as a bare key. The answers rely on this: an empty
        // helloResult gives a plain RESULT, and a text gives RESULT='...'.
        if (e.value.empty() && (e.op.empty() || e.op == "=")) continue;
        out += e.op.empty() ? "=" : e.op;
        bool bare = true;
        for (unsigned char c : e.value) bare = bare && (std::isalnum(c) || c == '_');
        if (bare) {
            out += e.value;
            continue;
        }
        out += '\'';
        for (unsigned char c : e.value) {
            // The percent sign is escaped too, as %25, or Unescape would take a literal one for
            // the start of an escape. The unsigned loop variable keeps a byte such as 0xE9 to two
            // digits, which is what hex has room for.
            if (c < 0x20 || c >= 0x7F || c == '\'' || c == '"' || c == '%' || c == '&') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
        out += '\'';
    }
    return out;
}

// Returns the first entry with the key, or null. The pointer goes into m, so it is valid only
// while m lives unchanged.
inline const std::string* Find(const Message& m, const std::string& key) {
    for (const Entry& e : m)
        if (e.key == key) return &e.value;
    return nullptr;
}

// Makes a complete zlib stream for each text, so a lost datagram does not affect the next.
// compressBound gives room for the worst case, and compress then sets size to the length really
// used.
inline std::string Deflate(const std::string& text) {
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
             uLong(text.size()));
    out.resize(size);
    return out;
}

// Appends to text, which can hold part of the output when the result is false.
inline bool Inflate(const std::string& data, std::string* text) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    char buffer[4096];
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        r = inflate(&z, Z_NO_FLUSH);
        text->append(buffer, sizeof buffer - z.avail_out);
        // Running out of input without an end marker counts as success, so a stream that was
        // flushed but never finished is accepted as well.
        if (r == Z_BUF_ERROR && z.avail_in == 0) r = Z_STREAM_END;
    }
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

inline std::string AddressText(const sockaddr_in& a) {
    char host[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(a.sin_port));
}

inline sockaddr_in Loopback(const char* host, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, host, &a.sin_addr);
    return a;
}

// The worker thread receives and answers while the test thread pushes and inspects. The mutex
// guards the records, the faults, the connection and the zlib streams, and Run holds it for each
// descriptor it handles. It is not recursive, so code that runs under it has to use SendLocked and
// not Push.
class TrackerDouble {
public:
    // Fault switches and answers; change them under Lock().
    struct Faults {
        int drop = 0;                 // the next n messages are ignored, unanswered
        std::string helloResult;      // a text refuses HELLO
        std::string pingResult;       // a text in every PING answer ("no longer known")
        std::string instance = "one"; // "$INSTANCE" of HELLO and PING answers
        uint32_t time = 0;            // "$TIME" of the HELLO answer (0: none)
        std::string motd = "Welcome";
        std::string address;          // "$ADDRESS" of the HELLO answer ("": the source seen)
        std::string probeAddress;     // "$ADDRESS" of PROBE answers ("": the source seen)
    };

    explicit TrackerDouble(bool tcp = false) : tcp_(tcp) {
        udp_ = Bind(SOCK_DGRAM, "127.0.0.1", 0);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(udp_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        probe2_ = Bind(SOCK_DGRAM, "127.0.0.2", port_);
        probe3_ = Bind(SOCK_DGRAM, "127.0.0.3", port_);
        if (tcp_) {
            listener_ = Bind(SOCK_STREAM, "127.0.0.1", port_);
            if (listener_ < 0) {  // the TCP port is taken: any other one
                listener_ = Bind(SOCK_STREAM, "127.0.0.1", 0);
                len = sizeof a;
                getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
                tcpPort_ = ntohs(a.sin_port);
            } else {
                tcpPort_ = port_;
            }
            listen(listener_, 4);
        }
        // Started last, since Run reads the sockets opened above.
        thread_ = std::thread([this] { Run(); });
    }
    // The thread has to end before its sockets and streams are released. Its poll wakes at least
    // every 20 ms, so it notices stop_ soon.
    ~TrackerDouble() {
        stop_ = true;
        thread_.join();
        for (int fd : {udp_, probe2_, probe3_, listener_, conn_})
            if (fd >= 0) close(fd);
        if (tcpStarted_) deflateEnd(&out_);
        if (inStarted_) inflateEnd(&in_);
    }

    // The server's Address for the client (the TCP port over TCP).
    Address Where() const {
        Address a;
        // The address and port go in network byte order, hence the conversions.
        AddressComposeTCPIP(&a, htons(tcp_ ? tcpPort_ : port_), htonl(0x7F000001));
        return a;
    }
    uint16_t Port() const { return port_; }

    // The lock lasts as long as the returned object. Received, Count, WaitFor and Push take the
    // same mutex, so calling them while holding it would deadlock.
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
    Faults& faults() { return faults_; }

    // Texts received so far, as decoded (each one line).
    std::vector<std::string> Received() {
        auto lock = Lock();
        // Returns a copy, so the caller can read it without the lock while more messages arrive.
        return received_;
    }
    // Waits (real time, generously) until at least n texts arrived; false when none came.
    bool WaitFor(size_t n, int seconds = 20) {
        auto lock = Lock();
        // n is the total since the start, not a number of new messages. Waiting releases the
        // mutex, which lets the worker record what arrives.
        return cv_.wait_for(lock, std::chrono::seconds(seconds), [&] { return received_.size() >= n; });
    }
    // The number of HELLO requests seen.
    int Count(const std::string& command) {
        // Works for any command: it compares the first key after an optional leading MORLIX.
        // MORLIX RESULT NOTIFY therefore counts as RESULT and not as NOTIFY.
        int count = 0;
        for (const std::string& t : Received()) {
            Message m = Parse(t);
            size_t k = !m.empty() && m[0].key == "MORLIX" ? 1 : 0;
            if (m.size() > k && m[k].key == command) ++count;
        }
        return count;
    }

    // Sends a message to the last client heard (compressed as the transport wants).
    void Push(const Message& m) {
        auto lock = Lock();
        // last_ is known only once a client has been heard, so a test should wait for a first
        // message before it pushes.
        SendLocked(Write(m), last_);
    }
    void PushMatch(const std::string& sender, const std::string& target) {
        Push({{"MORLIX", "", ""}, {"MATCH", "", ""}, {"$SENDER", "=", sender}, {"$TARGET", "=", target}});
    }
    void PushInvite(const std::string& sender, const std::string& target) {
        Push({{"MORLIX", "", ""}, {"INVITE", "", ""}, {"$SENDER", "=", sender}, {"$TARGET", "=", target},
              {"$METHOD", "=", "UDP"}});
    }
    void PushNotify(const std::string& cxid) {
        Push({{"MORLIX", "", ""}, {"NOTIFY", "", ""}, {"CXID", "=", cxid}});
    }
    // Sends raw bytes: a datagram, or over TCP exactly these bytes on the connection.
    void PushRaw(const std::string& bytes) {
        auto lock = Lock();
        if (tcp_) {
            // Neither length prefix nor compression is added, and the outgoing zlib stream does
            // not advance.
            if (conn_ >= 0) (void)!write(conn_, bytes.data(), bytes.size());
        } else {
            sendto(udp_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&last_), sizeof last_);
        }
    }
    // Ends the TCP connection of the last client.
    void Hangup() {
        auto lock = Lock();
        if (conn_ >= 0) close(conn_);
        // Run may already hold the old descriptor from its last poll; with conn_ at -1 it no
        // longer matches and is passed over.
        conn_ = -1;
    }

private:
    static int Bind(int type, const char* host, uint16_t port) {
        int fd = socket(AF_INET, type, 0);
        int one = 1;
        // Lets a TCP port be bound again while old connections on it are still winding down.
        if (type == SOCK_STREAM) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = Loopback(host, port);
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    void Run() {
        while (!stop_) {
            std::vector<pollfd> fds;
            {
                // The list is built anew on each round because conn_ changes with Accept and
                // Hangup. The lock is dropped before poll, so tests can push while the worker
                // waits.
                auto lock = Lock();
                for (int fd : {udp_, probe2_, probe3_, listener_, conn_})
                    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
            }
            if (poll(fds.data(), nfds_t(fds.size()), 20) <= 0) continue;
            for (const pollfd& p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                auto lock = Lock();
                // Descriptors are compared with the current members, so one that was closed after
                // the poll is skipped.
                if (p.fd == listener_) Accept();
                else if (p.fd == conn_) ReadStream();
                else if (p.fd == udp_ || p.fd == probe2_ || p.fd == probe3_) ReadDatagram(p.fd);
            }
        }
    }

    // Keeps one client at a time: a new connection replaces the old. Both zlib streams and the
    // pending bytes start afresh, because their history belongs to a single connection.
    void Accept() {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        if (conn_ >= 0) close(conn_);
        conn_ = fd;
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len);
        last_ = a;
        if (tcpStarted_) deflateEnd(&out_);
        if (inStarted_) inflateEnd(&in_);
        out_ = z_stream{};
        in_ = z_stream{};
        deflateInit(&out_, Z_DEFAULT_COMPRESSION);
        inflateInit(&in_);
        tcpStarted_ = inStarted_ = true;
        pending_.clear();
    }

    void ReadStream() {
        char buffer[8192];
        ssize_t n = read(conn_, buffer, sizeof buffer);
        if (n <= 0) {
            close(conn_);
            conn_ = -1;
            return;
        }
        // TCP keeps no message boundaries: one read can bring half a piece or several, so bytes
        // collect here until a piece is whole.
        pending_.append(buffer, size_t(n));
        while (pending_.size() >= 2) {
            // The length is big-endian: 0x01 0x2C means 300, and the piece is taken once 302 bytes
            // are there. The casts keep bytes from 0x80 up from turning negative.
            size_t length = size_t(uint8_t(pending_[0])) << 8 | uint8_t(pending_[1]);
            if (pending_.size() < 2 + length) break;
            std::string piece = pending_.substr(2, length);
            pending_.erase(0, 2 + length);
            std::string text;
            // in_ lives on from piece to piece, since each continues the stream of the one before.
            in_.next_in = reinterpret_cast<Bytef*>(piece.data());
            in_.avail_in = uInt(piece.size());
            int r = Z_OK;
            while (in_.avail_in && r == Z_OK) {
                char out[4096];
                in_.next_out = reinterpret_cast<Bytef*>(out);
                in_.avail_out = sizeof out;
                r = inflate(&in_, Z_SYNC_FLUSH);
                text.append(out, sizeof out - in_.avail_out);
            }
            Handle(text, last_, conn_);
        }
    }

    void ReadDatagram(int fd) {
        char buffer[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) return;
        std::string bytes(buffer, size_t(n));
        std::string text;
        // A zlib stream cannot begin with M: the low half of its first byte must be 8, and that of
        // M (0x4D) is 13. What is neither plain nor valid zlib is dropped unrecorded.
        if (bytes.compare(0, 6, "MORLIX") == 0) text = bytes;
        else if (!Inflate(bytes, &text)) return;
        // A probe leaves last_ alone, so pushes keep going to the address from which the client
        // talks to the main socket.
        if (fd == udp_) last_ = from;
        Handle(text, from, fd);
    }

    // Called with the mutex held. A message is recorded before the faults apply, so a dropped one
    // still shows in Received and satisfies WaitFor.
    void Handle(const std::string& text, const sockaddr_in& from, int fd) {
        received_.push_back(text);
        cv_.notify_all();
        if (faults_.drop > 0) {
            --faults_.drop;
            return;
        }
        Message m = Parse(text);
        if (!m.empty() && m[0].key == "MORLIX") m.erase(m.begin());
        if (m.empty()) return;
        const std::string command = m[0].key;
        if (command == "PROBE") {  // answered plain, from where it was asked
            Message a = {{"MORLIX", "", ""}, {"RESULT", "", ""}};
            // The request's own entries are echoed after RESULT, so PROBE and its values return to
            // the client along with the address.
            a.insert(a.end(), m.begin(), m.end());
            a.push_back({"$ADDRESS", "=", faults_.probeAddress.empty() ? AddressText(from) : faults_.probeAddress});
            std::string t = Write(a);
            // Sent through the socket that was asked, so the answer comes from the probed address
            // and not from the main one.
            sendto(fd, t.data(), t.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
            return;
        }
        // Other commands are answered only on the main socket or the current connection, never at
        // the probe addresses.
        if (fd != udp_ && fd != conn_) return;
        Message a;
        if (command == "HELLO") {
            // A refusal text changes only the value of RESULT; the host number and the other
            // entries are sent all the same.
            a = {{"RESULT", "=", faults_.helloResult}, {"HELLO", "", ""}, {"$HOSTID", "=", "77"},
                 {"$ADDRESS", "=", faults_.address.empty() ? AddressText(from) : faults_.address},
                 {"$PROBE", "=", "127.0.0.2:" + std::to_string(port_)},
                 {"$INSTANCE", "=", faults_.instance}, {"$MOTD", "=", faults_.motd}};
            if (faults_.time) a.push_back({"$TIME", "=", std::to_string(faults_.time)});
        } else if (command == "PING") {
            a = {{"RESULT", "=", faults_.pingResult}, {"PING", "", ""}, {"$INSTANCE", "=", faults_.instance}};
        } else if (command == "GOODBYE") {
            a = {{"RESULT", "", ""}, {"GOODBYE", "", ""}};
        } else {
            return;  // answers to what the server pushed, and the rest: only recorded
        }
        if (!tcp_) a.insert(a.begin(), {"MORLIX", "", ""});
        SendLocked(Write(a), from);
    }

    // The caller holds the mutex. Over UDP each text is compressed by itself; over TCP it
    // continues out_, and to is not used.
    void SendLocked(const std::string& text, const sockaddr_in& to) {
        if (!tcp_) {
            std::string d = Deflate(text);
            sendto(udp_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            return;
        }
        if (conn_ < 0) return;
        // The 64 spare bytes leave room for the zlib header, the block headers and the flush
        // marker around a short text that does not shrink.
        std::string piece(text.size() + 64, '\0');
        out_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        out_.avail_in = uInt(text.size());
        out_.next_out = reinterpret_cast<Bytef*>(piece.data());
        out_.avail_out = uInt(piece.size());
        // The sync flush ends the piece on a byte boundary with all of the text in it, so the
        // client can expand it without waiting for the next.
        deflate(&out_, Z_SYNC_FLUSH);
        piece.resize(piece.size() - out_.avail_out);
        std::string framed;
        // High byte first: 300 goes out as 0x01 0x2C. Two bytes limit a piece to 65535.
        framed += char(piece.size() >> 8);
        framed += char(piece.size() & 0xFF);
        framed += piece;
        (void)!write(conn_, framed.data(), framed.size());
    }

    bool tcp_;
    // -1 marks a socket that is not open, which the polling, sending and closing code checks for.
    int udp_ = -1, probe2_ = -1, probe3_ = -1, listener_ = -1, conn_ = -1;
    uint16_t port_ = 0, tcpPort_ = 0;
    // Atomic because the destructor sets it without taking the mutex.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    Faults faults_;
    std::vector<std::string> received_;
    sockaddr_in last_{};
    z_stream out_{}, in_{};
    // These record that a stream was initialised, so Accept and the destructor end only streams
    // that exist.
    bool tcpStarted_ = false, inStarted_ = false;
    std::string pending_;
};

}  // namespace trackertest
