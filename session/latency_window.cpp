// Windows of the last 32 round trips: samples, their statistics, the heartbeat and
// retransmission timing derived from them, and the latency classes.
#include <algorithm>
#include <cstring>

#include "session/latency.h"

using namespace session;

namespace {

// Results that outgrow 32 bits stick at the maximum, so a huge round trip never turns into a tiny
// timeout.
uint32_t Saturate(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value); }

uint32_t Twice(uint32_t value) { return Saturate(uint64_t(value) * 2); }

uint32_t Smallest(const uint32_t* window) {
    return *std::min_element(window, window + kNTLatencySamples);
}

}  // namespace

extern "C" {

// Zeroing also marks both windows as empty, because a newest entry of 0 means no samples.
TS_API void _NT_LatencyStatsReset(NT_LatencyStats* stats) { std::memset(stats, 0, sizeof *stats); }

// out may be the window itself, which is then sorted in place and loses its order by age.
TS_API void _NT_LatencySortValues(const uint32_t window[32], uint32_t out[32]) {
    if (out != window) std::memcpy(out, window, kNTLatencySamples * sizeof(uint32_t));
    std::sort(out, out + kNTLatencySamples);
}

TS_API uint32_t _NT_LatencyCalculateAverage(const uint32_t window[32]) {
    // Starting at 16, half of 32, rounds to the nearest: a sum of 48 gives (48 + 16) >> 5 = 2.
    uint64_t sum = 16;
    for (int i = 0; i < kNTLatencySamples; ++i) sum += window[i];
    return uint32_t(sum >> 5);
}

// Needs ascending input, or the subtractions wrap. Each further value's distance from the smallest
// counts half as much as the one before: 40 followed by 31 times 50 gives 40 + 10 + 5 + 2 + 1 =
// 58.
TS_API uint32_t _NT_LatencyCalculateDispersion(const uint32_t sorted[32]) {
    uint64_t value = sorted[0];
    for (int i = 0; i < kNTLatencySamples - 1; ++i) value += uint64_t(sorted[i + 1] - sorted[0]) >> i;
    return Saturate(value);
}

TS_API void _NT_LatencyStatsTime(NT_LatencyStats* stats, uint8_t transaction, uint32_t sent,
                                 uint32_t now) {
    // A sample of 0 would mark the window as empty, so zero and negative times are dropped along
    // with unset ones.
    if (!sent || !now || int32_t(now - sent) <= 0) return;
    const uint32_t sample = now - sent;
    uint32_t* window = transaction ? stats->transaction : stats->link;
    if (!LatencyHasSamples(window)) {
        // Filling all 32 entries lets the sorted ranks be used from the first sample on.
        std::fill(window, window + kNTLatencySamples, sample);
        return;
    }
    std::memmove(window + 1, window, (kNTLatencySamples - 1) * sizeof(uint32_t));
    window[0] = sample;
}

TS_API uint32_t _NT_LatencyHeartbeat(NT_LatencyStats* stats, uint32_t /*now*/, uint32_t fallback,
                                     uint8_t transaction) {
    const uint32_t* window = LatencyWindow(stats, transaction);
    if (!LatencyHasSamples(window)) return fallback ? fallback : 100;
    uint32_t sorted[kNTLatencySamples];
    _NT_LatencySortValues(window, sorted);
    // The 16th smallest sample, but at most twice the fastest.
    return std::min(sorted[15], Twice(sorted[0]));
}

TS_API uint32_t _NT_LatencyThreshold(NT_LatencyStats* stats, uint32_t now, uint32_t fallback,
                                     uint8_t transaction) {
    const uint32_t* window = LatencyWindow(stats, transaction);
    if (!LatencyHasSamples(window)) return fallback ? Saturate(uint64_t(fallback) * 3 / 2) : 150;
    uint32_t sorted[kNTLatencySamples];
    _NT_LatencySortValues(window, sorted);
    uint32_t threshold;
    // Heavier loss picks a lower rank, so the threshold shrinks. With little loss, sorted[29] = 90
    // gives 110, which the limit below cuts to 80 if the fastest sample is 40.
    switch (_NT_LatencyExcessLoss(stats, now)) {
        case 0: threshold = Saturate(uint64_t(sorted[29]) + 20); break;
        case 1: threshold = sorted[27]; break;
        default: threshold = sorted[24]; break;
    }
    return std::min(threshold, Twice(sorted[0]));
}

// Classes run from 0 (best) to 2 (worst); without samples the middle one is assumed.
TS_API uint32_t _NT_LatencyExcessLink(const NT_LatencyStats* stats) {
    if (!LatencyHasSamples(stats->link)) return 1;
    const uint32_t fastest = Smallest(stats->link);
    return fastest < 50 ? 0 : fastest <= 120 ? 1 : 2;
}

TS_API uint32_t _NT_LatencyExcessTrans(const NT_LatencyStats* stats) {
    if (!LatencyHasSamples(stats->link) || !LatencyHasSamples(stats->transaction)) return 1;
    const int64_t link = Smallest(stats->link);
    const int64_t trans = Smallest(stats->transaction);
    if (trans < 50) return 0;
    if (trans < 100) return trans - link <= 19 ? 1 : 2;
    // Compares in whole numbers whether trans is at least 1.2 times link: for link 100, 120 gives
    // class 2 and 119 gives class 1.
    return trans * 100 >= link * 120 ? 2 : 1;
}

TS_API uint32_t _NT_LatencyExcessLoss(NT_LatencyStats* stats, uint32_t now) {
    uint32_t lost = 0, received = 0;
    _NT_LatencyCountPoll(&stats->losses, now, &lost, nullptr, nullptr);
    _NT_LatencyCountPoll(&stats->packetsReceived, now, &received, nullptr, nullptr);
    if (lost <= 3) return 0;
    if (lost >= 10) return 2;
    // Settled before the division below, which would otherwise divide by zero. There, 5 lost
    // against 70 received is 7 percent and class 1; against 60 it is 8 percent and class 2.
    if (received == 0) return 1;
    return uint64_t(lost) * 100 / received <= 7 ? 1 : 2;
}

}  // extern "C"
