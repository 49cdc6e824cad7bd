// Pieces of the latency statistics shared between their source files.
#pragma once
#include <cstdint>

#include "tessera/internal/session.h"

namespace session {

inline const uint32_t* LatencyWindow(const NT_LatencyStats* stats, bool transaction) {
    return transaction ? stats->transaction : stats->link;
}

// A window holds samples once its newest entry is set (the first sample fills it).
inline bool LatencyHasSamples(const uint32_t* window) { return window[0] != 0; }

// Counts one datagram of the given length (1 in place of 0) as sent or received.
void LatencyCountDatagram(NT_LatencyStats* stats, uint32_t length, bool sent, uint32_t now);

}  // namespace session
