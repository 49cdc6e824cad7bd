/*
 * Checks product version queries in both forms: over a tracker connection, where a TrackerDouble
 * plays the server, and with a null connection, where the library asks the default server from a
 * private endpoint and a small UDP server answers on its own thread. MorlixVersionBegin sends a
 * query, ticking takes in the answer and MorlixVersionCheck reads it; SimpleVersionCheck does the
 * whole round and blocks meanwhile. The private endpoint, the default server and the test clock
 * are global, so the fixture's TearDown puts them back for the next test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys_clock.h"
#include "tessera/internal/core.h"
#include "tessera/internal/tracker.h"
#include "tracker/tracker_double.h"
#include "tracker/tracker_steps.h"

namespace {

using trackertest::Message;
using trackertest::TrackerDouble;

// refCon is the address of the vector handed to MorlixCreate, so that vector must outlive the
// connection. The fixture ensures this by disposing of the connection in TearDown, before its
// members are destroyed.
void Record(MorlixConnection*, uintptr_t refCon, uint32_t, uint32_t event) {
    reinterpret_cast<std::vector<uint32_t>*>(refCon)->push_back(event);
}

// A server that answers private version queries, from its own port or (foreign) from
// another socket of the same host.
class VersionServer {
public:
    explicit VersionServer(std::string version) : version_(std::move(version)) {
        fd_ = Bind();
        other_ = Bind();
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, in the constructor's body: by now both sockets are bound, and mutex_ and
        // received_, which are declared after thread_, are constructed.
        thread_ = std::thread([this] { Run(); });
    }
    // The thread must be joined before the sockets close, since Run polls and sends on them. It
    // sees stop_ within one poll timeout, about 20 ms.
    ~VersionServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
        close(other_);
    }
    std::string Name() const { return "127.0.0.1:" + std::to_string(port_); }
    // Returns a copy taken under the lock, because Run may append at the same moment.
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::atomic<bool> foreign{false};

private:
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the constructor
    // reads the chosen one back with getsockname.
    static int Bind() {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = trackertest::Loopback("127.0.0.1", 0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return fd;
    }
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[4096];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) continue;
            std::string text(buffer, size_t(n));
            {
                // Recorded before it is parsed or answered: a query without $PRODUCT still shows
                // up, and a client that has its answer can rely on the query being in the list.
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(text);
            }
            const Message query = trackertest::Parse(text);
            const std::string* product = trackertest::Find(query, "$PRODUCT");
            if (!product) continue;
            std::string answer = trackertest::Write({{"MORLIX", "", ""}, {"RESULT", "", ""}, {"VERSION", "", ""},
                                                     {"$PRODUCT", "=", *product}, {"$VERSION", "=", version_}});
            // other_ has the same address but a different port, so a foreign answer differs from a
            // proper one in its source port alone.
            sendto(foreign ? other_ : fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    std::string version_;
    int fd_ = -1, other_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> received_;
};

// The manual clock moves by 250 ms at every idle pass while this is set.
std::atomic<bool> gIdleAdvances{false};
// Stays installed after the test that sets it; once TearDown clears the flag it leaves the clock
// alone.
void AdvanceAtIdle() {
    if (gIdleAdvances) SysClockAdvanceTest(250000000ull);
}

class VersionQueries : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(_MorlixOpen(), kTSNoError); }
    void TearDown() override {
        if (c) MorlixDispose(c, 0);
        _MorlixPrivateDispose();
        MorlixSetDefaultServer(nullptr);
        gIdleAdvances = false;
        SysClockSetTest(false);
    }
    // Waits for status 3, then drops the events of connecting, so that a test sees only what its
    // own queries raise.
    void Connect(TrackerDouble& t, bool tcp = false) {
        Address where = t.Where();
        ASSERT_EQ(MorlixCreate(&c, uintptr_t(&events), Record, &where, tcp, "game", "bob", "pw"), kTSNoError);
        ASSERT_TRUE(TickleUntil(c, [&] { return MorlixGetStatus(c, nullptr, nullptr) == 3; }));
        events.clear();
    }
    // Gives the nth message the double received, counting from 1 and including the handshake, so
    // the first query after Connect is number 2. An empty string means it did not come in time.
    std::string Nth(TrackerDouble& t, size_t n) {
        if (!TickleUntil(c, [&] { return t.Received().size() >= n; })) return "";
        return t.Received()[n - 1];
    }
    // Only the UDP form starts with the MORLIX key, matching what _MorlixChannelSeal does for
    // requests.
    void Answer(TrackerDouble& t, const std::string& cxid, const std::string& fields, bool tcp = false) {
        std::string text = std::string(tcp ? "" : "MORLIX ") + "RESULT VERSION CXID=\"" + cxid + "\" " + fields;
        t.Push(trackertest::Parse(text));
    }
    MorlixConnection* c = nullptr;
    std::vector<uint32_t> events;
};

// Folding works byte by byte: letters go to upper case, digits stay and other bytes become an
// underscore. The two UTF-8 bytes of the accented letter and the hyphen after it therefore give
// the three underscores in CAF___1_0.
TEST(VersionNames, FoldedForm) {
    const struct {
        const char *name, *folded;
    } cases[] = {{"my game 2", "MY_GAME_2"}, {"MY_GAME_2", "MY_GAME_2"}, {"caf\xC3\xA9-1.0", "CAF___1_0"}, {"", ""}};
    char folded[256];
    for (const auto& k : cases) {
        _MorlixFixProductName(k.name, folded);
        EXPECT_STREQ(folded, k.folded) << k.name;
    }
    // The 256-byte buffer holds 255 characters and the terminator, so a name of 300 is cut rather
    // than refused.
    const std::string longName(300, 'a');
    _MorlixFixProductName(longName.c_str(), folded);
    EXPECT_EQ(std::string(folded), std::string(255, 'A'));
}

TEST_F(VersionQueries, OneChannelPerFoldedNameAndOnlyTheCurrentAnswer) {
    TrackerDouble t;
    Connect(t);
    ASSERT_EQ(MorlixVersionBegin(c, "my game"), kTSNoError);
    // The message channel took 1000 at HELLO.
    EXPECT_EQ(Nth(t, 2), "MORLIX VERSION CXID=\"1001/1\" HOSTID=77 $PRODUCT=\"my game\" ");
    // Until an answer comes, the check gives a hash with the product but no $VERSION, which is how
    // a caller tells waiting from answered.
    Hash* answer = MorlixVersionCheck(c, "MY_GAME");
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(HashLookup(answer, "$PRODUCT", nullptr), "my game");
    EXPECT_EQ(HashLookup(answer, "$VERSION", nullptr), nullptr);

    // This name folds to the same form, so channel 1001 is used again: the sequence goes from 1 to
    // 2 and the product keeps its first spelling.
    ASSERT_EQ(MorlixVersionBegin(c, "MY_GAME"), kTSNoError);
    EXPECT_NE(Nth(t, 3).find("CXID=\"1001/2\" HOSTID=77 $PRODUCT=\"my game\""), std::string::npos);
    Answer(t, "1001/1", "$PRODUCT=x $VERSION=0.9");  // the earlier query's
    Answer(t, "1001/2", "$PRODUCT=x");              // no version
    Answer(t, "1001/2", "$PRODUCT=x $VERSION=2.1 EXTRA=1");
    // The three answers arrive in order and only the last is both current and complete. One event
    // 8 and version 2.1 show that the first two changed nothing.
    ASSERT_TRUE(TickleUntil(c, [&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<uint32_t>{8});
    answer = MorlixVersionCheck(c, "My Game");
    EXPECT_STREQ(HashLookup(answer, "$VERSION", nullptr), "2.1");
    // Only the product and version fields are kept from an answer.
    EXPECT_EQ(HashLookup(answer, "EXTRA", nullptr), nullptr);
    EXPECT_EQ(HashLookup(answer, "CXID", nullptr), nullptr);
    EXPECT_TRUE(HashIsEmpty(MorlixVersionCheck(c, "other")));

    // Closing frees the channel: the product is unknown again.
    ASSERT_EQ(MorlixChannelClose(c, 1001), kTSNoError);
    // Compared by address: an unknown product gets the connection's shared empty hash, not null as
    // with a null connection.
    EXPECT_EQ(MorlixVersionCheck(c, "my game"), c->emptyHash);
}

TEST_F(VersionQueries, SimpleCheckThroughAConnection) {
    const struct {
        bool tcp;
        const char* fields;  // of the server's answer
        TSError result;
        const char* version;
    } cases[] = {{false, "$PRODUCT=Game $VERSION=1.5", kTSNoError, "1.5"},
                 {true, "$PRODUCT=Game $VERSION=3.0", kTSNoError, "3.0"},
                 {true, "", kTSErrNotFound, ""}};  // a failure text: no version for the product
    for (const auto& k : cases) {
        const bool tcp = k.tcp;
        SCOPED_TRACE(k.fields);
        TrackerDouble t(tcp);
        Connect(t, tcp);
        // The server answers from its own thread while the call waits.
        std::atomic<bool> done{false};
        // A second thread is needed because SimpleVersionCheck does not return until it has an
        // answer or gives up. The loop looks through all messages for the query, copies its CXID
        // into the reply and answers once.
        std::thread server([&] {
            for (int i = 0; i < 2000 && !done; ++i) {
                for (const std::string& text : t.Received())
                    if (text.find("VERSION") != std::string::npos) {
                        const Message request = trackertest::Parse(text);
                        const std::string cxid = *trackertest::Find(request, "CXID");
                        if (*k.fields) Answer(t, cxid, k.fields, tcp);
                        else t.Push(trackertest::Parse("RESULT=\"unknown product\" VERSION CXID=\"" + cxid + "\""));
                        return;
                    }
                SysSleepMicroseconds(5000);
            }
        });
        // The old content shows that the buffer is written in every case; on failure it becomes an
        // empty string.
        char version[256] = "old";
        EXPECT_EQ(SimpleVersionCheck(c, "Game", 0, version), k.result);
        // Set before the join, so the thread stops early even if the call returned without sending
        // a query.
        done = true;
        server.join();
        EXPECT_STREQ(version, k.version);
        EXPECT_EQ(HashIsEmpty(MorlixVersionCheck(c, "Game")), k.result == kTSErrNotFound);
        EXPECT_EQ(MorlixGetStatus(c, nullptr, nullptr), 3);  // a failure text over TCP keeps it up
        // The double lives for one pass only, so the connection goes first. Clearing c keeps
        // TearDown from disposing of it a second time.
        MorlixDispose(c, 0);
        c = nullptr;
    }
}

TEST_F(VersionQueries, RefusedUnderTheGlobalLock) {
    char version[256] = "old";
    // Between entering and leaving, only EXPECT is used: an ASSERT would return from the test with
    // the lock still held.
    ASSERT_EQ(AtomicEnterCritical(), 0);
    EXPECT_EQ(SimpleVersionCheck(nullptr, "Game", 100, version), kTSErrState);
    AtomicLeaveCritical();
    EXPECT_STREQ(version, "");
    EXPECT_EQ(gMorlixPrivateRef, nullptr);  // nothing was asked
    EXPECT_EQ(SimpleVersionCheck(nullptr, nullptr, 100, version), kTSErrParam);
}

TEST_F(VersionQueries, PrivateQueryEscapesTheName) {
    VersionServer server("4.2");
    MorlixSetDefaultServer(server.Name().c_str());
    char version[256];
    ASSERT_EQ(SimpleVersionCheck(nullptr, "it's 100%", 5000, version), kTSNoError);
    EXPECT_STREQ(version, "4.2");
    ASSERT_EQ(server.Received().size(), 1u);
    // The value stands in single quotes, so a quote becomes %27 and the percent sign itself %25;
    // the space stays as it is.
    EXPECT_EQ(server.Received()[0], "MORLIX VERSION $PRODUCT='it%27s 100%25'");
    // The list is matched exactly: the same name in another case is not known.
    EXPECT_EQ(MorlixVersionCheck(nullptr, "IT'S 100%"), nullptr);
    EXPECT_STREQ(HashLookup(MorlixVersionCheck(nullptr, "it's 100%"), "$VERSION", nullptr), "4.2");
}

TEST_F(VersionQueries, PrivateAnswerFromAnotherSourceIsNotTaken) {
    VersionServer server("4.2");
    server.foreign = true;
    MorlixSetDefaultServer(server.Name().c_str());
    char version[256];
    EXPECT_EQ(SimpleVersionCheck(nullptr, "Game", 300, version), kTSErrTimeout);
    EXPECT_STREQ(version, "");
    // The query stays in the list after the timeout, still without a version.
    Hash* answer = MorlixVersionCheck(nullptr, "Game");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(HashLookup(answer, "$VERSION", nullptr), nullptr);
}

TEST_F(VersionQueries, PrivateWithoutADefaultServer) {
    MorlixSetDefaultServer(nullptr);
    if (std::getenv("TESSERA_TRACKER_SERVER")) GTEST_SKIP() << "a default server is set";
    EXPECT_EQ(MorlixVersionBegin(nullptr, "Game"), kTSErrNotFound);
    EXPECT_EQ(gMorlixPrivateRef, nullptr);
}

TEST_F(VersionQueries, PrivateEndpointClosesTenSecondsAfterTheLastQuery) {
    VersionServer server("1");
    MorlixSetDefaultServer(server.Name().c_str());
    // Switched before the first query, so that the endpoint's stamp and the later steps use the
    // same clock.
    SysClockSetTest(true);
    ASSERT_EQ(MorlixVersionBegin(nullptr, "A"), kTSNoError);
    Advance(6);
    ASSERT_EQ(MorlixVersionBegin(nullptr, "B"), kTSNoError);
    // Now 15 s after A but 9 s after B: the endpoint is still open only because the second query
    // restarted its ten seconds. One more second reaches the limit.
    Advance(9);
    MorlixVersionCheck(nullptr, "A");
    EXPECT_NE(gMorlixPrivateRef, nullptr);
    Advance(1);
    // Answers that came meanwhile are read first; the next tick with nothing closes it.
    for (int i = 0; i < 400 && gMorlixPrivateRef; ++i) {
        MorlixVersionCheck(nullptr, "A");
        SysSleepMicroseconds(5000);
    }
    EXPECT_EQ(gMorlixPrivateRef, nullptr);
    EXPECT_EQ(gMorlixPrivateStamp, 0u);
    // The list outlives the endpoint.
    EXPECT_NE(MorlixVersionCheck(nullptr, "B"), nullptr);
}

TEST_F(VersionQueries, WaitIsCappedAtSixSeconds) {
    // The server never answers: the manual clock moves only as the call idles.
    MorlixSetDefaultServer("127.0.0.1:9");
    SystemSetIdleProc(AdvanceAtIdle);
    SysClockSetTest(true);
    gIdleAdvances = true;
    // A limit of 0 means the full six seconds, and larger limits are cut to that.
    const struct {
        uint32_t limit;
        uint64_t waited;
    } cases[] = {{0, 6000}, {10000, 6000}, {6000, 6000}, {500, 500}};
    for (const auto& k : cases) {
        char version[256];
        const uint64_t start = TimerGetMilliseconds();
        EXPECT_EQ(SimpleVersionCheck(nullptr, "Game", k.limit, version), kTSErrTimeout);
        const uint64_t waited = TimerGetMilliseconds() - start;
        EXPECT_GE(waited, k.waited) << k.limit;
        // Time moves in steps of 250 ms, so a wait can overrun by one step at most: a limit of 500
        // may end anywhere from 500 to 750.
        EXPECT_LE(waited, k.waited + 250) << k.limit;
    }
}

}  // namespace
