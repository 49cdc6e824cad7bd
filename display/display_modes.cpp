// Display modes: reading the host's mode descriptions, the distinct modes (depths merged),
// finding the best mode for criteria and switching modes.
#include <cstring>
#include <vector>

#include "display/display_host.h"
#include "platform/sys_display.h"
#include "tessera/core.h"
#include "tessera/internal/display.h"

namespace {

// Depths, mode ID and name are left out of the comparison, so host entries that differ only in
// depth count as one mode: 800 x 600 at 8 bits and at 32 bits are the same mode here.
bool SameMode(const DT_DisplayMode& a, const DT_DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.refresh == b.refresh && a.flags == b.flags;
}

bool Available(const DT_Display* record, std::vector<SysDisplayMode>* out) {
    return SysDisplays()->availableModes(record->displayID, out);
}

// An upper bound of zero switches the whole test off, lower bound included; otherwise both ends
// are inclusive.
bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return hi == 0 || (lo <= v && v <= hi); }

// The depth test is a bit test, because a merged mode holds several depths in one mask: 8, 16 and
// 32 bits together give 56, and a screen at 16 bits matches it.
bool IsCurrent(const DT_DisplayMode& m, uint32_t width, uint32_t height, uint32_t refresh, uint32_t bits) {
    return m.width == width && m.height == height && m.refresh == refresh && (m.depths & bits) != 0;
}

}  // namespace

extern "C" {

// The result is cleared before anything can fail, so a null or incomplete dictionary leaves an
// all-zero mode, and the flags can simply be ORed in. An entry has to carry every key in
// kSysModeAllKeys to be accepted.
TSError ParseModeDictionary(const void* dictionary, DT_DisplayMode* mode) {
    std::memset(mode, 0, sizeof *mode);
    const auto* d = static_cast<const SysDisplayMode*>(dictionary);
    if (!d || (d->present & kSysModeAllKeys) != kSysModeAllKeys) return kDTErrSystem;
    mode->width = d->width;
    mode->height = d->height;
    mode->depths = d->bitsPerPixel;
    // The refresh rate is kept as 16.16 fixed point: 60 Hz becomes 3932160. Code that compares
    // refresh rates, the criteria in DT_DisplayFindMode included, has to use the same scale.
    mode->refresh = uint32_t(d->refresh * 65536.0);
    mode->modeID = d->modeID;
    if (!(d->present & kSysModeSafeForHardware)) mode->flags |= kDTModeUnsafe;
    if (d->ioFlags & kSysModeStretched) mode->flags |= kDTModeStretched;
    // The name shows whole hertz with the fraction cut off, so 59.94 reads as 59 Hz. A rate of
    // zero is left out of the name altogether.
    const unsigned long hertz = (unsigned long)d->refresh;
    if (d->refresh == 0) {
        StringFormatSafe(mode->name, sizeof mode->name, "%lu x %lu", (unsigned long)d->width,
                         (unsigned long)d->height);
    } else {
        StringFormatSafe(mode->name, sizeof mode->name, "%lu x %lu, %lu Hz", (unsigned long)d->width,
                         (unsigned long)d->height, hertz);
    }
    if (mode->flags & kDTModeStretched) StringAppendSafe(mode->name, " - Stretched", sizeof mode->name);
    return kTSNoError;
}

// Counts distinct modes by comparing each entry with those already seen. An entry that cannot be
// parsed ends the count, and the modes before it still stand; a failed host query counts as zero.
uint32_t _DT_DisplayCountModes(DT_Display* record) {
    std::vector<SysDisplayMode> all;
    if (!Available(record, &all)) return 0;
    std::vector<DT_DisplayMode> seen;
    for (const SysDisplayMode& entry : all) {
        DT_DisplayMode m;
        if (ParseModeDictionary(&entry, &m) != kTSNoError) break;
        bool repeat = false;
        for (const DT_DisplayMode& s : seen) repeat = repeat || SameMode(s, m);
        if (!repeat) seen.push_back(m);
    }
    return uint32_t(seen.size());
}

// The index numbers distinct modes in the order the host first lists them. Unlike the count, this
// returns an error when it meets an entry that cannot be parsed, even if the mode was already
// found.
TSError _DT_DisplayGetModeByIndex(DT_Display* record, uint32_t index, DT_DisplayMode* mode) {
    std::memset(mode, 0, sizeof *mode);
    std::vector<SysDisplayMode> all;
    if (!Available(record, &all)) return kTSErrMemory;
    std::vector<DT_DisplayMode> seen;
    bool found = false;
    for (const SysDisplayMode& entry : all) {
        DT_DisplayMode m;
        if (TSError err = ParseModeDictionary(&entry, &m)) return err;
        // Once the mode is found, the rest of the list is still read, only to collect its other
        // depths. An 8-bit entry followed later by its 32-bit twin ends with depths 40.
        if (found) {
            if (SameMode(*mode, m)) mode->depths |= m.depths;
            continue;
        }
        bool repeat = false;
        for (const DT_DisplayMode& s : seen) repeat = repeat || SameMode(s, m);
        if (repeat) continue;
        if (seen.size() == index) {
            *mode = m;
            found = true;
        }
        seen.push_back(m);
    }
    return found ? kTSNoError : kTSErrNotFound;
}

// Fills at most max distinct modes, merging the depths of repeated entries into the one already
// stored.
TSError _DT_DisplayGetModes(DT_Display* record, uint32_t max, DT_DisplayMode* modes, uint32_t* count) {
    std::vector<SysDisplayMode> all;
    if (!Available(record, &all)) return kTSErrMemory;
    uint32_t stored = 0;
    for (const SysDisplayMode& entry : all) {
        DT_DisplayMode m;
        // On a parse error the count still tells how many elements of the array were filled before
        // it.
        if (TSError err = ParseModeDictionary(&entry, &m)) {
            *count = stored;
            return err;
        }
        bool merged = false;
        for (uint32_t i = 0; i < stored && !merged; ++i)
            if (SameMode(modes[i], m)) {
                modes[i].depths |= m.depths;
                merged = true;
            }
        // A full array does not end the loop, since later entries may still add depths to modes
        // already stored; new modes are dropped.
        if (!merged && stored < max) modes[stored++] = m;
    }
    *count = stored;
    return kTSNoError;
}

// Works in two steps: it picks a target mode, by ID or the current one, and then looks for a host
// entry that is the same mode at the wanted depth. Every entry has a single depth, so the entry
// switched to may have another ID than the one asked for.
TSError _DT_DisplaySetMode(DT_Display* record, uint32_t modeID, uint8_t byID, uint32_t depth,
                           uint8_t setDepth) {
    const SysDisplayBackend* host = SysDisplays();
    SysDisplayMode nowRaw;
    std::vector<SysDisplayMode> all;
    if (!host->currentMode(record->displayID, &nowRaw) || !Available(record, &all)) return kTSErrMemory;
    DT_DisplayMode now;
    if (TSError err = ParseModeDictionary(&nowRaw, &now)) return err;
    DT_DisplayMode target = now;
    if (byID) {
        bool found = false;
        for (const SysDisplayMode& entry : all) {
            DT_DisplayMode m;
            if (ParseModeDictionary(&entry, &m) == kTSNoError && m.modeID == modeID) {
                target = m;
                found = true;
                break;
            }
        }
        if (!found) return kTSErrNotFound;
    }
    // Without an explicit depth the current one is kept, even when the ID names an entry of
    // another depth: with the screen at 8 bits, the ID of a 32-bit entry selects its 8-bit twin,
    // or fails with kTSErrNotFound if there is none.
    if (!setDepth) depth = now.depths;
    // Nothing to change, so neither a host switch nor a reload of the display records takes place.
    if (target.modeID == now.modeID && depth == now.depths) return kTSNoError;
    for (const SysDisplayMode& entry : all) {
        DT_DisplayMode m;
        if (ParseModeDictionary(&entry, &m) != kTSNoError) continue;
        if (!SameMode(m, target) || (m.depths & depth) == 0) continue;
        if (!host->switchMode(record->displayID, entry)) return kDTErrSystem;
        // The records describe the screens as they were before the switch, so they are loaded
        // again. Callers that hold record pointers must check that they are still live afterwards.
        return _DT_DisplayLoadDisplays();
    }
    return kTSErrNotFound;
}

uint32_t DT_DisplayCountModes(DT_DisplayRef display) {
    if (_DT_DisplayPreflight() != kTSNoError) return 0;
    DT_Display* record = _DT_DisplayLookup(display);
    return record ? _DT_DisplayCountModes(record) : 0;
}

TSError DT_DisplayGetModeByIndex(DT_DisplayRef display, uint32_t index, DT_DisplayMode* mode) {
    if (!mode) return kTSErrParam;
    std::memset(mode, 0, sizeof *mode);
    if (TSError err = _DT_DisplayPreflight()) return err;
    DT_Display* record = _DT_DisplayLookup(display);
    if (!record) return kTSErrNotFound;
    return _DT_DisplayGetModeByIndex(record, index, mode);
}

TSError DT_DisplayGetModes(DT_DisplayRef display, uint32_t max, DT_DisplayMode* modes, uint32_t* count) {
    // A null array is accepted when max is zero; the count then comes back as zero.
    if (!count || (max && !modes)) return kTSErrParam;
    *count = 0;
    if (max) std::memset(modes, 0, sizeof(DT_DisplayMode) * max);
    if (TSError err = _DT_DisplayPreflight()) return err;
    DT_Display* record = _DT_DisplayLookup(display);
    if (!record) return kTSErrNotFound;
    return _DT_DisplayGetModes(record, max, modes, count);
}

// Picks the best of the caller's modes in one pass and returns 1 with its index, or 0 with index 0
// when none fits. Callers have to test the result, because index 0 is also a valid answer.
uint8_t DT_DisplayFindMode(DT_DisplayRef display, const DT_DisplayModeCriteria* criteria,
                           const DT_DisplayMode* modes, uint32_t count, uint32_t* index) {
    if (!index) return 0;
    *index = 0;
    if (!criteria || (count && !modes)) return 0;
    if (_DT_DisplayPreflight() != kTSNoError) return 0;
    DT_Display* record = _DT_DisplayLookup(display);
    DT_DisplayInfo info;
    if (!record || _DT_DisplayGetInfo(record, &info) == kTSErrMemory) return 0;
    const uint32_t width = uint32_t(info.bounds.right - info.bounds.left);
    const uint32_t height = uint32_t(info.bounds.bottom - info.bounds.top);
    const DT_DisplayModeCriteria& c = *criteria;
    const uint32_t mentioned = c.requiredFlags | c.excludedFlags;

    bool haveBest = false, bestCurrent = false;
    uint32_t best = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const DT_DisplayMode& m = modes[i];
        const bool current = IsCurrent(m, width, height, info.refresh, info.bitsPerPixel);
        if (!InRange(m.width, c.minWidth, c.maxWidth) || !InRange(m.height, c.minHeight, c.maxHeight))
            continue;
        // A mode that reports no refresh rate passes whatever range is asked for.
        if (m.refresh != 0 && !InRange(m.refresh, c.minRefresh, c.maxRefresh)) continue;
        if ((m.depths & c.depths) == 0) continue;
        if ((m.flags & c.requiredFlags) != c.requiredFlags) continue;
        // The mode the screen is already in is not turned down for being unsafe, though other
        // excluded flags still rule it out.
        const uint32_t excluded = current ? c.excludedFlags & ~uint32_t(kDTModeUnsafe) : c.excludedFlags;
        if (m.flags & excluded) continue;
        if (haveBest) {
            const DT_DisplayMode& b = modes[best];
            const uint64_t area = uint64_t(m.width) * m.height, bestArea = uint64_t(b.width) * b.height;
            // Area decides first, in 64 bits so that the product cannot overflow. Modes of equal
            // area but different shape pass on, and the later one wins.
            if (c.preferLarger ? area < bestArea : area > bestArea) continue;
            // Among modes of the same size the current one wins at once. Any other has to have at
            // least the refresh rate of the best so far, must not bring in an unsafe or stretched
            // flag the criteria do not mention, and cannot displace the current mode.
            if (m.width == b.width && m.height == b.height && !current) {
                if (m.refresh < b.refresh) continue;
                if ((m.flags & kDTModeUnsafe) && !(mentioned & kDTModeUnsafe) && !(b.flags & kDTModeUnsafe))
                    continue;
                if ((m.flags & kDTModeStretched) && !(mentioned & kDTModeStretched) &&
                    !(b.flags & kDTModeStretched))
                    continue;
                if (bestCurrent) continue;
            }
        }
        haveBest = true;
        best = i;
        bestCurrent = current;
    }
    if (haveBest) *index = best;
    return haveBest ? 1 : 0;
}

TSError DT_DisplaySetMode(DT_DisplayRef display, uint32_t modeID, uint8_t byID, uint32_t depth,
                          uint8_t setDepth) {
    if (TSError err = _DT_DisplayPreflight()) return err;
    DT_Display* record = _DT_DisplayLookup(display);
    if (!record) return kTSErrNotFound;
    const TSError err = _DT_DisplaySetMode(record, modeID, byID, depth, setDepth);
    // The blanking window is fitted again whether or not the switch succeeded, since the screen
    // rectangles may have changed with the mode.
    _DT_BlankingResize();
    _DT_BlankingUpdate();
    return err;
}

}  // extern "C"
