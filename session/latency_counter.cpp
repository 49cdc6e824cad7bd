// Traffic counters with a 60-second history, and the summary handed to the game.
#include <cstring>

#include "session/latency.h"

using namespace session;

namespace {

constexpr uint32_t kSecond = 1000;

// Adds in 64 bits and clamps, so busy seconds cannot wrap the sum to a small number.
uint32_t SumHistory(const NT_LatencyCounter& counter, int seconds) {
    uint64_t sum = 0;
    for (int i = 0; i < seconds; ++i) sum += counter.history[i];
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}

// Leaves out untouched for an empty window, so the caller has to clear it first.
void SummarizeWindow(const uint32_t* window, NT_LatencyWindowInfo* out) {
    if (!LatencyHasSamples(window)) return;
    uint32_t sorted[kNTLatencySamples];
    _NT_LatencySortValues(window, sorted);
    out->minimum = sorted[0];
    out->average = _NT_LatencyCalculateAverage(sorted);
    out->p80 = sorted[27];
    out->maximum = sorted[31];
}

void SummarizeCounter(NT_LatencyCounter* counter, uint32_t now, NT_LatencyTrafficInfo* out) {
    _NT_LatencyCountPoll(counter, now, &out->last10, &out->last60, &out->total);
}

}  // namespace

void session::LatencyCountDatagram(NT_LatencyStats* stats, uint32_t length, bool sent,
                                   uint32_t now) {
    // The first datagram with a nonzero time sets the start. If the clock was later set back
    // behind it, the start moves to 60 seconds before now, so the summary reports a full minute.
    if (stats->startTime == 0) stats->startTime = now;
    else if (now && int32_t(now - stats->startTime) < 0) stats->startTime = now - 60000;
    _NT_LatencyCountData(sent ? &stats->packetsSent : &stats->packetsReceived, 1, now);
    _NT_LatencyCountData(sent ? &stats->bytesSent : &stats->bytesReceived, length ? length : 1, now);
}

extern "C" {

TS_API void _NT_LatencyCountReset(NT_LatencyCounter* counter) {
    std::memset(counter, 0, sizeof *counter);
}

// Adds to the running second or, when a new one has begun, first files the finished count in the
// history. Returns the lifetime total.
TS_API uint32_t _NT_LatencyCountData(NT_LatencyCounter* counter, uint32_t amount, uint32_t now) {
    // Rounds down to the start of the second: 12345 becomes 12000.
    const uint32_t second = now / kSecond * kSecond;
    // updated is 0 in a reset counter, which forces the other branch so that its first call sets
    // the second.
    if (counter->updated != 0 && second == counter->second) {
        counter->count += amount;
    } else {
        // The finished second lands in slot 0, the seconds that passed silently behind it.
        const uint32_t passed = (second - counter->second) / kSecond;
        uint32_t* history = counter->history;
        // Everything older has left the history. A clock set back slightly wraps passed to a huge
        // number and ends here too, which clears the old entries.
        if (passed >= kNTLatencyHistory) {
            std::memset(history + 1, 0, (kNTLatencyHistory - 1) * sizeof(uint32_t));
        } else {
            // With passed = 3, slot 0 moves to slot 3 and so on, and slots 1 and 2 are zeroed. The
            // ranges overlap, so this must be memmove.
            std::memmove(history + passed, history, (kNTLatencyHistory - passed) * sizeof(uint32_t));
            if (passed >= 2) std::memset(history + 1, 0, (passed - 1) * sizeof(uint32_t));
        }
        history[0] = counter->count;
        counter->updated = now;
        counter->count = amount;
        counter->second = second;
    }
    // The total stops at 0xFFFFFFFF instead of wrapping: at 0xFFFFFFF0, adding 0x20 adds only 0xF.
    const uint32_t room = 0xFFFFFFFFu - counter->total;
    counter->total += amount < room ? amount : room;
    return counter->total;
}

TS_API void _NT_LatencyCountPoll(NT_LatencyCounter* counter, uint32_t now, uint32_t* sum10,
                                 uint32_t* sum60, uint32_t* total) {
    // Adding 0 changes no count but rolls the history up to now; without it a quiet counter would
    // keep reporting old traffic. The sums leave out the running second, while the total includes
    // it.
    _NT_LatencyCountData(counter, 0, now);
    if (sum10) *sum10 = SumHistory(*counter, 10);
    if (sum60) *sum60 = SumHistory(*counter, kNTLatencyHistory);
    if (total) *total = counter->total;
}

TS_API void _NT_LatencyStatsSummarize(uint32_t base, NT_LatencyStats* stats,
                                      NT_LatencyInfo* info) {
    std::memset(info, 0, sizeof *info);
    info->valid = 1;
    const uint32_t now = _NT_LatencyTimerStamp(base);
    SummarizeWindow(stats->link, &info->link);
    SummarizeWindow(stats->transaction, &info->transaction);
    SummarizeCounter(&stats->bytesSent, now, &info->bytesSent);
    SummarizeCounter(&stats->packetsSent, now, &info->packetsSent);
    SummarizeCounter(&stats->bytesReceived, now, &info->bytesReceived);
    SummarizeCounter(&stats->packetsReceived, now, &info->packetsReceived);
    SummarizeCounter(&stats->retransmissions, now, &info->retransmissions);
    SummarizeCounter(&stats->duplicates, now, &info->duplicates);
    SummarizeCounter(&stats->losses, now, &info->losses);
    SummarizeCounter(&stats->errors, now, &info->errors);
    // The signed cast makes a start later than now negative, which is reported as 60 below. The
    // result stays within 1 to 60: 999 ms gives 1, 45 s gives 45 and 300 s gives 60.
    const int32_t seconds = int32_t(now - stats->startTime) / 1000;
    if (now == 0 || stats->startTime == 0 || seconds == 0) info->seconds = 1;
    else if (seconds >= 61 || seconds < 0) info->seconds = 60;
    else info->seconds = uint32_t(seconds);
}

}  // extern "C"
