#include "gfx/interp/present.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "gfx/diag.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/interp/present_testhooks.h"
#include "kernel/kernel.h"
#include "options/options_overlay.h"
#include "video/render_worker.h"
#include "video/video.h"
#include "weak_refs.h"

namespace {

// ---- the video side and the passes ------------------------------------------------------

int realInterpHz(void) {
    return videoInterpHz();
}
int realVsyncOn(void) {
    return videoInterpVSync();
}
void realFrameStart(void) {
    videoStartFrame();
    videoSyncSplitScreen();
}
void realFrameEnd(void) {
    videoEndFrame();
}
void realPresent(int slot) {
    videoInterpPresent(slot);
}
int realPasses(const Gfx_le* dl, const float* alphas, int n, int base) {
    return gfx_interp_tick(dl, alphas, n, base);
}
void realPassReset(void) {
    gfx_interp_passes_reset();
}
int realLastExact(void) {
    return gfx_interp_last_exact();
}
int realBodyRuns(void) {
    return gfx_interp_body_runs();
}
void realTriggers(u32* turn, u32* clamp, u32* set, u32* room) {
    gfx_interp_trigger_counts(turn, clamp, set, room);
}
int realIplog(void) {
    return portInterpLog();
}

const InterpVideo kProgramVideo = {
    realInterpHz, realVsyncOn, optionsOverlayIsOpen,    realFrameStart, realFrameEnd,
    realPresent,  realPasses,  realPassReset,           realLastExact,  realBodyRuns,
    realTriggers, realIplog,   interpPortalReportCounts};
InterpVideo s_testVideo;
std::atomic<const InterpVideo*> s_video{&kProgramVideo};

const InterpVideo& vid(void) {
    return *s_video.load(std::memory_order_acquire);
}

// ---- switches (read once) ---------------------------------------------------------------

bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}
bool swExtrap(void) {
    static const bool on = envSet("QF_INTERP_EXTRAP");
    return on;
}
bool swAlpha1(void) {
    static const bool on = envSet("QF_INTERP_ALPHA1");
    return on;
}
bool latticeOff(void) {
    static const bool off = [] {
        const bool o = envSet("QF_NOLATTICE") || portDetermEnabled() != 0;
        if (o) {
            sysLogPrintf(LOG_NOTE, "D1188: display lattice lock disabled");
        }
        return o;
    }();
    return off;
}

constexpr int kSlots = 8;
constexpr double kEmptySlack = 1e18;

// ---- present queue ----------------------------------------------------------------------
s64 s_ipTimes[kSlots];
double s_ipSim[kSlots];
u8 s_ipWhy[kSlots];
int s_qHead = 0, s_qLen = 0;

// ---- tick bookkeeping -------------------------------------------------------------------
s64 s_ipCurS = 0, s_ipPrevS = 0;
int s_ipWasOn = 0;
double s_ipDelayEma = 0, s_ipLag = 0, s_ipPassEma = 0, s_ipDrawPk = 0, s_ipSwapEma = 0;
int s_ipHz = 0;
s64 s_taskSubmitUs = 0, s_taskTakenUs = 0, s_prevTaskEndUs = 0;
bool s_shownSinceDraw = true; // an image was presented since the last tick was drawn

// ---- what a tick's images cost beside the game's own work --------------------------------
// The game's work for a tick (from its retrace, or from our previous draw's end, to the task's
// submit): where it shares the processor with the drawing, a tick's images fit only in what it
// leaves. Rises at once, falls 5 % of the way to each new tick's.
double s_gameWorkPk = 0;
// A frame drawn the plain way (its drawing and swap), and what a blended image (its pass and its
// present) cost over it where the two were last measured side by side: the first plain frame
// after blended ticks. While frames are drawn the plain way they tell what a pass would cost
// now, at least that frame times the ratio, and the blending resumes only when that fits.
double s_plainCostEma = 0;
double s_imgOverPlain = 1.0;
bool s_lastBlended = false; // the last tick drawn was drawn in passes
constexpr double kImgOverPlainMax = 2.0;

// ---- passes that keep their images: the missed-image feedback ---------------------------
// What the pass and present averages do not see (other threads on the same processor, a
// draw that lands on a present's time) shows as images dropped overdue, or shown so late that
// they stand in the next one's place. Over
// windows of ticks, a high share of those lowers the passes a tick may have; after clean
// windows one more is tried, and every lowering doubles the clean windows the next try waits
// for, so that a machine at the edge settles instead of switching back and forth.
constexpr int kFbWindowTicks = 30;
constexpr double kFbHighShare = 0.05;
constexpr double kFbCleanShare = 0.01;
constexpr int kFbRaiseFirst = 4; // clean windows before one more pass is tried
constexpr int kFbRaiseMax = 64;
constexpr int kMaxPasses = 4;
int s_fbCap = kMaxPasses;
int s_fbTicks = 0;
u32 s_fbDrawn = 0, s_fbMissed = 0;
int s_fbClean = 0;
int s_fbRaiseWait = kFbRaiseFirst;
bool s_fbWarming = true; // the first window after a start carries its one-time costs: not judged

// ---- present grid -----------------------------------------------------------------------
double s_gNext = 0, s_gPeriod = 0, s_gAcc = 0;
int s_gWin = 0;
double s_gMinSlack = kEmptySlack;

// ---- vertical-blank estimate ------------------------------------------------------------
double s_vbLast = 0, s_vbP = 0;
int s_vbOut = 0;
double s_vbOutGap[8];

// ---- display lattice --------------------------------------------------------------------
int s_latMhz = 0, s_latInit = 0, s_latValid = 0, s_latGood = 0;
double s_latRef = 0, s_latP = 0, s_latErr2 = 0;
int s_latOffRun = 0;
u32 s_latJumps = 0, s_latMissN = 0, s_latSamples = 0;
double s_latLastT = 0;
std::atomic<int> s_latVrr{0};
int s_latVrrEvid = 0, s_latSkipNext = 0;
int s_tickLocked = 0; // the tick currently runs a whole number of lattice periods

// ---- swap interval (re-read at most once a second) --------------------------------------
int s_swapInterval = 1;
s64 s_swapReadUs = 0;
bool s_swapRead = false;

// ---- statistics for the ten-second reports ----------------------------------------------
struct Stats {
    u32 gaps[5];
    u32 dropped;
    u32 perTick[4];
    u32 reanchors, trims;
    u32 hold, holdExact, holdA0, holdLate, holdOther, shortStep, okStep, longStep, jump;
    double presentSum, presentMax;
    u32 presents, presentsOverHalf;
    double workSum, workMax, blockedSum, blockedMax, pickupSum, pickupMax;
    u32 workOver, blockedN, ticks, exactTicks;
};
Stats s_st;
s64 s_repLastUs = 0;
bool s_repStarted = false;
double s_prevPresentEnd = 0, s_prevShownSim = 0;
bool s_havePrevShown = false;
u32 s_slowNotes = 0;

// For the tests' view of the last tick.
int s_lastN = 0, s_lastWant = 0, s_lastFresh = 0;
float s_lastAlphas[kSlots];
int s_lastWhy[kSlots];

double wrapHalf(double x, double p) {
    // x modulo p, taken into [-p/2, p/2).
    double e = std::fmod(x, p);
    if (e < 0) {
        e += p;
    }
    if (e >= p / 2) {
        e -= p;
    }
    return e;
}

bool latticeMode(bool swap, double T) {
    return swap && s_latVrr.load(std::memory_order_relaxed) == 0 && s_latValid != 0 &&
           static_cast<u32>(T) != g_tickNominalUs.load(std::memory_order_relaxed);
}

// Moves t forward to the next moment 2,500 us before a lattice point.
double alignToLattice(double t, double pg) {
    const double e = wrapHalf(t - (s_latRef - 2500.0), s_latP);
    return e <= 0 ? t - e : t + pg - e;
}

void dropHead(void) {
    s_qHead = (s_qHead + 1) % kSlots;
    s_qLen--;
    s_st.dropped++;
    s_fbMissed++;
}

void feedbackReset(void) {
    s_fbCap = kMaxPasses;
    s_fbTicks = 0;
    s_fbDrawn = s_fbMissed = 0;
    s_fbClean = 0;
    s_fbRaiseWait = kFbRaiseFirst;
    s_fbWarming = true;
}

// One tick drawn with `drawn` images; at a window's end, the cap follows the share missed.
void feedbackTick(int drawn) {
    s_fbDrawn += static_cast<u32>(std::max(drawn, 0));
    if (++s_fbTicks < kFbWindowTicks) {
        return;
    }
    const double share = s_fbDrawn > 0 ? static_cast<double>(s_fbMissed) / s_fbDrawn : 0.0;
    if (s_fbWarming) {
        // First shader builds and blits, first uploads: what they cost says nothing of the next.
        s_fbWarming = false;
    } else if (share > kFbHighShare && s_fbCap > 1) {
        // As many as were shown a tick, one fewer at least.
        const double shown = static_cast<double>(s_fbDrawn) * (1.0 - share) / s_fbTicks;
        const int cap = std::clamp(static_cast<int>(std::floor(shown)), 1, s_fbCap - 1);
        s_fbRaiseWait = std::min(2 * s_fbRaiseWait, kFbRaiseMax);
        sysLogPrintf(LOG_NOTE,
                     "D583 passes: %u of %u images of the last %d ticks were dropped or late -> at most %d a "
                     "tick",
                     s_fbMissed, s_fbDrawn, s_fbTicks, cap);
        s_fbCap = cap;
        s_fbClean = 0;
    } else if (share <= kFbCleanShare && s_fbCap < kMaxPasses && ++s_fbClean >= s_fbRaiseWait) {
        s_fbCap++;
        s_fbClean = 0;
        sysLogPrintf(LOG_NOTE, "D583 passes: %d clean windows -> trying %d a tick", s_fbRaiseWait, s_fbCap);
    } else if (share > kFbCleanShare) {
        s_fbClean = 0;
    }
    s_fbTicks = 0;
    s_fbDrawn = s_fbMissed = 0;
}

void clearWindow(void) {
    s_gWin = 0;
    s_gMinSlack = kEmptySlack;
}

double refreshPeriodUs(void) {
    const int hz = interpRefreshHz();
    return hz > 0 ? 1e6 / hz : 0.0;
}

// The present period the cap stands for: presents never come faster, whatever the swap
// measures (a swap that returns at once, as offscreen, remote and virtual displays and drivers
// that ignore the interval do, would otherwise measure the worker's own pace). 0: no rate.
double capPeriodUs(int hz) {
    return hz > 0 ? 1e6 / hz : 0.0;
}

// The period swap-driven presents follow: the window's refresh, else the measured one, else the
// cap's; never shorter than the cap's.
double swapPeriodUs(int hz) {
    const double rp = refreshPeriodUs();
    const double measured = rp > 0 ? rp : s_vbP;
    return std::max(measured, capPeriodUs(hz));
}

// What paces the presents, for the reports: the timer, the swap, or the cap's period when the
// swap would be faster (the window's rate above the cap's) or cannot be told from it (no rate,
// and a measured period no longer than the cap's: presents that return at once measure only
// the pace they were given).
void pacingText(char* buf, size_t cap, bool swap, int hz) {
    const double rp = refreshPeriodUs();
    const double measured = rp > 0 ? rp : s_vbP;
    const double capP = capPeriodUs(hz);
    const bool held = capP > 0 && (rp > 0 ? rp < 0.99 * capP : s_vbP < 1.01 * capP);
    if (!swap) {
        std::snprintf(buf, cap, "timer");
    } else if (held && measured > 0 && measured < 0.99 * capP) {
        std::snprintf(buf, cap,
                      "swap-driven, held to the cap's %.0f us a present (the swap's period is %.0f us)", capP,
                      measured);
    } else if (held) {
        std::snprintf(buf, cap, "swap-driven, held to the cap's %.0f us a present", capP);
    } else {
        std::snprintf(buf, cap, "swap-driven");
    }
}

void addAlphaText(char* buf, size_t cap, const float* a, const s64* due, int n, s64 now, bool withDue) {
    size_t len = std::strlen(buf);
    for (int j = 0; j < n && len + 24 < cap; j++) {
        int w = withDue ? std::snprintf(buf + len, cap - len, " %.3f@%+lld", a[j],
                                        static_cast<long long>(due[j] - now))
                        : std::snprintf(buf + len, cap - len, " %.3f", a[j]);
        if (w < 0) {
            break;
        }
        len += static_cast<size_t>(w);
    }
}

void reports(s64 now, int hz, bool swap) {
    const int refresh = interpRefreshHz();
    char pacing[112];
    pacingText(pacing, sizeof pacing, swap, hz);
    if (!s_repStarted) {
        s_repStarted = true;
        s_repLastUs = now;
        sysLogPrintf(LOG_NOTE,
                     "D578 interp start: target %d Hz, refresh %d Hz, swap interval %d, %s pacing%s", hz,
                     refresh, s_swapInterval, pacing, swExtrap() ? ", extrapolated presents (D1187)" : "");
        return;
    }
    if (now - s_repLastUs < 10000000) {
        return;
    }
    const double secs = static_cast<double>(now - s_repLastUs) / 1e6;
    s_repLastUs = now;
    u32 turn, clamp, set, room;
    vid().passTriggers(&turn, &clamp, &set, &room);
    sysLogPrintf(
        LOG_NOTE,
        "D578 interp triggers: %u turn-exact, %u turn-softened, %u set-change-exact, %u room-change-exact",
        turn, clamp, set, room);
    if (vid().portalCounts != nullptr) {
        u32 c[9];
        vid().portalCounts(c);
        sysLogPrintf(
            LOG_NOTE,
            "D578 portal replay: replaced %u, replays %u, fullview %u, gatefail %u, noroom %u, unreached %u, "
            "nocam %u, nosnap %u, undrawn-room replays %u",
            c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
    }
    const Stats& s = s_st;
    sysLogPrintf(
        LOG_NOTE,
        "D578 interp: %.1f presents/s, target %d Hz, refresh %d Hz, swap interval %d, %s, vblank period %.0f "
        "us, %u game frames, %.0f%% exact",
        s.presents / secs, hz, refresh, s_swapInterval, pacing, s_vbP, s.ticks,
        s.ticks > 0 ? 100.0 * s.exactTicks / s.ticks : 0.0);
    sysLogPrintf(
        LOG_NOTE,
        "D578 cadence: gaps <7:%u 7-9.5:%u 9.5-12:%u 12-20:%u >20:%u ms | dropped %u | slots/tick 1:%u 2:%u "
        "3:%u 4+:%u | tick %.0f us | grid %.1f us, re-anchors %u, trims %u, draw peak %.0f us | motion "
        "hold:%u (exact %u, a=0 %u, late %u, other %u) short:%u ok:%u long:%u jump:%u | present avg %.0f "
        "max %.0f us, %u over half a refresh",
        s.gaps[0], s.gaps[1], s.gaps[2], s.gaps[3], s.gaps[4], s.dropped, s.perTick[0], s.perTick[1],
        s.perTick[2], s.perTick[3], static_cast<double>(g_tickIntervalUs.load()), s_gPeriod, s.reanchors,
        s.trims, s_ipDrawPk, s.hold, s.holdExact, s.holdA0, s.holdLate, s.holdOther, s.shortStep, s.okStep,
        s.longStep, s.jump, s.presents > 0 ? s.presentSum / s.presents : 0.0, s.presentMax,
        s.presentsOverHalf);
    sysLogPrintf(
        LOG_NOTE,
        "D583 game side: work avg %.0f max %.0f us (%u over 3/4 tick) | blocked by our previous frame: %u "
        "frames, avg %.0f max %.0f us | pickup avg %.0f max %.0f us",
        s.ticks > 0 ? s.workSum / s.ticks : 0.0, s.workMax, s.workOver, s.blockedN,
        s.blockedN > 0 ? s.blockedSum / s.blockedN : 0.0, s.blockedMax,
        s.ticks > 0 ? s.pickupSum / s.ticks : 0.0, s.pickupMax);
    s_st = Stats{};
}

void latticeSample(double end) {
    const int mhz = interpRefreshMhz();
    if (mhz != s_latMhz) {
        s_latMhz = mhz;
        s_latInit = s_latValid = s_latGood = 0;
        s_latOffRun = 0;
        s_latVrr.store(0, std::memory_order_relaxed);
        s_latVrrEvid = 0;
    }
    const double f = interpScanFrac();
    if (mhz <= 0 || f < 0) {
        return;
    }
    const double pn = 1e9 / mhz;
    const double v = end - f * pn;
    const int was = s_latValid;
    const bool vrr = s_latVrr.load(std::memory_order_relaxed) != 0;
    s_latSamples++;
    if (!s_latInit) {
        s_latRef = v;
        s_latP = pn;
        s_latErr2 = 0;
        s_latGood = 0;
        s_latInit = 1;
    } else {
        const double n = std::nearbyint((v - s_latRef) / s_latP);
        const double e = v - (s_latRef + n * s_latP);
        if (std::fabs(e) > 600.0) {
            s_latJumps++;
            if (end - s_latLastT > 2.5 * pn) {
                // The scan restarted after a pause: only a variable-refresh display does that.
                if (++s_latVrrEvid == 2) {
                    s_latVrr.store(1, std::memory_order_relaxed);
                    sysLogPrintf(LOG_NOTE,
                                 "D1188: VRR display (its scan restarts after a pause) -> presents 0.2%% "
                                 "under its top rate");
                }
                s_latValid = 0;
                s_latGood = 0;
                s_latRef = v;
            } else if (s_latValid) {
                if (++s_latOffRun >= 3) {
                    s_latValid = 0;
                    s_latGood = 0;
                    s_latOffRun = 0;
                    s_latRef = v;
                }
            } else {
                s_latRef = v;
                s_latGood = 0;
            }
        } else {
            s_latP = std::clamp(s_latP + 0.0005 * e, 0.995 * pn, 1.005 * pn);
            s_latRef = s_latRef + n * s_latP + 0.1 * e;
            s_latGood++;
            s_latOffRun = 0;
            s_latErr2 = 0.95 * s_latErr2 + 0.05 * e * e;
        }
    }
    s_latLastT = end;
    const double rms = std::sqrt(s_latErr2);
    if (s_latGood < 30) {
        s_latValid = 0;
    } else {
        s_latValid = s_latValid ? (rms < 250.0) : (rms < 150.0);
    }
    const bool changed = was != s_latValid && !s_latVrr.load(std::memory_order_relaxed) && !vrr;
    if (changed || s_latSamples % 1200 == 0) {
        sysLogPrintf(
            LOG_NOTE,
            "D1188: display lattice %.3f us (%.4f Hz, nominal %.3f), sample error %.0f us, %u phase jumps, "
            "%u presents missed their refresh -> %s",
            s_latP, 1e6 / s_latP, pn, rms, s_latJumps, s_latMissN, s_latValid ? "locked" : "not used");
        s_latJumps = 0;
        s_latMissN = 0;
    }
}

void countGap(double end) {
    if (s_prevPresentEnd > 0) {
        const double gapMs = (end - s_prevPresentEnd) / 1000.0;
        s_st.gaps[gapMs < 7 ? 0 : gapMs < 9.5 ? 1 : gapMs < 12 ? 2 : gapMs < 20 ? 3 : 4]++;
    }
    s_prevPresentEnd = end;
}

void presentStats(double start, double end, double dur, int slot) {
    Stats& s = s_st;
    s_ipSwapEma = 0.95 * s_ipSwapEma + 0.05 * dur;
    s.presents++;
    s.presentSum += dur;
    s.presentMax = std::max(s.presentMax, dur);
    const double half = s_ipHz > 0 ? 500000.0 / s_ipHz : 8333.0;
    if (dur > half) {
        s.presentsOverHalf++;
    }
    countGap(end);
    (void)start;
    const double sim = s_ipSim[slot];
    if (s_havePrevShown && s_gPeriod > 0) {
        const double step = (sim - s_prevShownSim) / s_gPeriod;
        if (step > -1 && step < 8) {
            if (step < 0.25) {
                s.hold++;
                switch (s_ipWhy[slot]) {
                case 1:
                    s.holdExact++;
                    break;
                case 2:
                    s.holdA0++;
                    break;
                case 3:
                    s.holdLate++;
                    break;
                default:
                    s.holdOther++;
                    break;
                }
            } else if (step < 0.75) {
                s.shortStep++;
            } else if (step < 1.25) {
                s.okStep++;
            } else if (step < 1.75) {
                s.longStep++;
            } else {
                s.jump++;
            }
        }
    }
    s_prevShownSim = sim;
    s_havePrevShown = true;
}

void refreshEstimate(double end) {
    const double rp = refreshPeriodUs();
    if (s_vbLast > 0) {
        const double u = end - s_vbLast;
        if (s_vbP <= 0) {
            // Seeded by the window's rate; without one, by the first gap.
            s_vbP = rp > 0 ? rp : u;
        }
        if (u > 0.75 * s_vbP && u < 1.3 * s_vbP) {
            s_vbP = 0.95 * s_vbP + 0.05 * u;
            s_vbOut = 0;
        } else {
            s_vbOutGap[s_vbOut % 8] = u;
            if (++s_vbOut >= 16) {
                double g[8];
                std::copy(s_vbOutGap, s_vbOutGap + 8, g);
                std::sort(g, g + 8);
                s_vbP = (g[3] + g[4]) / 2;
                s_vbOut = 0;
            }
        }
        if (rp > 0 && s_vbP > 1.1 * rp) {
            s_vbP = rp;
        }
    }
    s_vbLast = end;
}

// Passes that fit a tick: one while the options overlay is open, else four, fewer when the
// time of a pass and of its present says they would take more than what the game's own work
// leaves of 0.8 of the tick, and no more than the missed-image feedback allows. After frames
// drawn the plain way a pass costs at least such a frame times what passes cost over it.
int passLimit(double T) {
    if (vid().overlayOpen() != 0) {
        return 1;
    }
    const int fixed = synthInterpPasses != nullptr ? synthInterpPasses() : 0;
    if (fixed > 0) {
        return std::min(fixed, kMaxPasses);
    }
    const double A = s_ipPassEma;
    double each = A + s_ipSwapEma;
    if (!s_lastBlended) {
        each = std::max(each, s_plainCostEma * s_imgOverPlain);
    }
    const double budget = 0.8 * T - s_gameWorkPk;
    int limit = std::min(kMaxPasses, s_fbCap);
    if (A > 0 && limit * each > budget) {
        limit = std::clamp(static_cast<int>(std::floor(budget / each)), 1, limit);
    }
    return limit;
}

} // namespace

// ---- switches and small queries ---------------------------------------------------------

int portInterpNoPresentFinish(void) {
    static const bool off = envSet("QF_NOPRESENTFINISH");
    return off ? 1 : 0;
}

int portDisplayIsVrr(void) {
    return s_latVrr.load(std::memory_order_relaxed);
}

double portInterpSlotSim(int k) {
    return k >= 0 && k < kSlots ? s_ipSim[k] : 0.0;
}

int portInterpSwapDriven(void) {
    const s64 now = interpNowUs();
    if (!s_swapRead || now - s_swapReadUs >= 1000000 || now < s_swapReadUs) {
        const int si = interpSwapInterval();
        // A window that cannot tell keeps the last known interval.
        if (si >= 0) {
            s_swapInterval = si;
        }
        s_swapReadUs = now;
        s_swapRead = true;
    }
    return vid().vsyncOn() != 0 && vid().interpHz() > 0 && s_swapInterval != 0 ? 1 : 0;
}

void portInterpSetVideo(const InterpVideo* video) {
    if (video == nullptr) {
        s_video.store(&kProgramVideo, std::memory_order_release);
        return;
    }
    s_testVideo = *video;
    s_video.store(&s_testVideo, std::memory_order_release);
}

void portInterpTaskTimes(u64 viUs, s64 submitUs, s64 takenUs) {
    s_taskSubmitUs = submitUs;
    s_taskTakenUs = takenUs;
    const double work =
        static_cast<double>(std::max<s64>(0, submitUs - std::max(static_cast<s64>(viUs), s_prevTaskEndUs)));
    s_gameWorkPk = work >= s_gameWorkPk ? work : s_gameWorkPk + 0.05 * (work - s_gameWorkPk);
}

int portInterpHz(void) {
    return vid().interpHz();
}

int portInterpLogLine(void) {
    return vid().iplog();
}

int portInterpQueueLen(void) {
    return s_qLen;
}

s64 portInterpHeadDueUs(void) {
    if (s_qLen == 0) {
        return 0;
    }
    return s_ipTimes[s_qHead] - (portInterpSwapDriven() ? 1000 : 0);
}

int portInterpDrainBeforeDraw(u64 viUs, s64* dueUs) {
    if (s_qLen == 0) {
        return 0;
    }
    const s64 due = portInterpHeadDueUs();
    const s64 now = interpNowUs();
    const double d = std::max(s_ipDrawPk, 2 * s_ipPassEma);
    const double T = g_tickIntervalUs.load(std::memory_order_relaxed);
    if (!s_shownSinceDraw) {
        // Nothing was shown since the last tick was drawn (the next task came while drawing):
        // one image goes now, or the picture would stand still whenever drawing takes most of
        // the tick. It waits for its time, though no longer than the draw estimate.
        if (dueUs != nullptr) {
            *dueUs = std::min(due, now + static_cast<s64>(d + 300));
        }
        return 1;
    }
    if (static_cast<double>(due - now) > d + 300) {
        return 0;
    }
    if (static_cast<double>(std::max(now, due) - static_cast<s64>(viUs)) + s_ipSwapEma + d > 0.6 * T) {
        return 0;
    }
    if (dueUs != nullptr) {
        *dueUs = due;
    }
    return 1;
}

namespace {
void clearEstimates(void) {
    s_vbLast = 0;
    s_vbP = 0;
    s_vbOut = 0;
    s_qLen = 0;
    s_gNext = 0;
}
} // namespace

void portInterpFocusReset(void) {
    clearEstimates();
    s_ipLag = 0;
    s_ipPassEma = 0;
    s_ipDrawPk = 0;
    s_ipSwapEma = 0;
    s_plainCostEma = 0;
    s_imgOverPlain = 1.0;
    s_lastBlended = false;
    feedbackReset();
    vid().passReset();
    sysLogPrintf(LOG_NOTE, "D974 focus change: present pacing re-measured");
}

int portInterpPassLimit(void) {
    return passLimit(g_tickIntervalUs.load(std::memory_order_relaxed));
}

void portInterpPlainDrawn(s64 drawUs, s64 swapUs, int hz) {
    const double per = static_cast<double>(std::max<s64>(drawUs, 0));
    const double cost = per + static_cast<double>(std::max<s64>(swapUs, 0));
    if (s_lastBlended && s_ipPassEma > 0 && cost > 0) {
        // Blended images and this frame, one tick apart: what a pass costs over the plain way.
        s_imgOverPlain = std::clamp((s_ipPassEma + s_ipSwapEma) / cost, 1.0, kImgOverPlainMax);
    }
    s_lastBlended = false;
    s_plainCostEma = s_plainCostEma <= 0 ? cost : 0.9 * s_plainCostEma + 0.1 * cost;
    s_ipPassEma = s_ipPassEma <= 0 ? per : 0.9 * s_ipPassEma + 0.1 * std::min(1.5 * s_ipPassEma, per);
    // The present average learns from the swap too, or a slow first present (a blit's first
    // use) would keep the pass limit at one, and the ticks drawn the plain way, for good.
    s_ipSwapEma = 0.95 * s_ipSwapEma + 0.05 * static_cast<double>(std::max<s64>(swapUs, 0));
    s_ipHz = hz;
    s_shownSinceDraw = true;
    s_st.ticks++;
    s_st.exactTicks++;
    s_st.perTick[0]++;
    s_st.presents++;
    feedbackTick(1);
    const s64 now = interpNowUs();
    countGap(static_cast<double>(now));
    s_havePrevShown = false; // the motion steps count between in-between images only
    s_prevTaskEndUs = now;
    s_taskSubmitUs = 0;
    s_taskTakenUs = 0;
    reports(now, hz, portInterpSwapDriven() != 0);
}

int portInterpPlainTask(void) {
    if (!s_ipWasOn) {
        return 0;
    }
    clearEstimates();
    if (vid().interpHz() == 0) {
        feedbackReset(); // interpolation stopped: a new start measures afresh
    }
    // The peak of the passes drawn before would hold the first images of passes drawn again
    // later than their drawing needs, a gap in the picture at the switch.
    s_ipDrawPk = 0;
    vid().passReset();
    s_ipWasOn = 0;
    return 1;
}

// ---- scheduling one tick ----------------------------------------------------------------

void portRenderGfxTaskInterp(const Gfx_le* dl, u64 viUs, int hz) {
    const s64 now = interpNowUs();
    const double T = g_tickIntervalUs.load(std::memory_order_relaxed);
    const s64 S = static_cast<s64>(viUs);
    const bool swap = portInterpSwapDriven() != 0;
    s_ipHz = hz;

    // Game-side timing.
    const s64 submit = s_taskSubmitUs > 0 ? s_taskSubmitUs : now;
    const s64 work = std::max<s64>(0, submit - std::max(S, s_prevTaskEndUs));
    const s64 blocked = std::max<s64>(0, s_prevTaskEndUs - S);
    const s64 pickup = std::max<s64>(0, now - submit);
    s_st.workSum += work;
    s_st.workMax = std::max<double>(s_st.workMax, work);
    s_st.pickupSum += pickup;
    s_st.pickupMax = std::max<double>(s_st.pickupMax, pickup);
    if (work > 0.75 * T) {
        s_st.workOver++;
    }
    if (blocked > 0) {
        s_st.blockedN++;
        s_st.blockedSum += blocked;
        s_st.blockedMax = std::max<double>(s_st.blockedMax, blocked);
    }

    // Continuity.
    const bool fresh = !(s_ipWasOn && s_ipCurS > 0 && s_ipCurS < S && S - s_ipCurS <= 4 * T);
    if (!fresh) {
        s_ipPrevS = s_ipCurS;
        s_ipDelayEma = 0.9 * s_ipDelayEma + 0.1 * static_cast<double>(now - S);
    } else {
        vid().passReset();
        s_ipPrevS = S - static_cast<s64>(T);
        s_ipDelayEma = static_cast<double>(now - S);
    }
    s_ipWasOn = 1;
    s_ipCurS = S;
    const double G = static_cast<double>(S - s_ipPrevS);

    // Pass limit.
    const double A = s_ipPassEma;
    const int limit = passLimit(T);

    // Present period.
    double p;
    if (!swap) {
        p = hz > 0 ? 1e6 / hz : T;
    } else {
        p = swapPeriodUs(hz);
        if (p <= 0) {
            p = T;
        }
    }
    double pg = p;
    {
        const double k = std::nearbyint(T / p);
        if (k >= 1 && std::fabs(T / k - p) < 0.01 * p) {
            pg = T / k;
        }
    }
    const bool lattice = latticeMode(swap, T);
    if (lattice) {
        // Whole lattice periods, as many as keep presents no faster than the cap.
        const double capP = capPeriodUs(hz);
        pg = s_latP * std::max(1.0, std::ceil(capP / s_latP - 0.01));
    }

    // Present count.
    const double w = G / pg + (fresh ? 0.0 : s_gAcc);
    int want = std::max(1, static_cast<int>(std::floor(w + 0.5)));
    s_gAcc = w - want;
    if (s_gAcc < -1.0 || s_gAcc > 1.0) {
        s_gAcc = 0;
    }
    want = std::min(want, 4);
    int N = std::min(limit, want);
    if (G > 1.5 * T && N > 2) {
        N = 2;
    }

    // Earliest first due time.
    const double D = static_cast<double>(now) + std::max(s_ipDrawPk, N * A) + 500.0;
    double t = D + 1000.0;

    // Grid anchor.
    double F;
    if (fresh) {
        s_st.dropped += static_cast<u32>(s_qLen);
        s_qLen = 0;
        s_gNext = t;
        if (lattice) {
            t = alignToLattice(t, pg);
        }
        clearWindow();
        F = t;
    } else if (s_gNext == 0 || std::fabs(pg - s_gPeriod) > 0.002 * pg || s_gNext - D < 0) {
        s_st.reanchors++;
        if (lattice) {
            t = alignToLattice(t, pg);
        }
        if (s_qLen > 0) {
            const int last = (s_qHead + s_qLen - 1) % kSlots;
            t = std::max(t, static_cast<double>(s_ipTimes[last]) + 0.75 * pg);
        }
        clearWindow();
        F = t;
    } else {
        F = s_gNext;
        s_gMinSlack = std::min(s_gMinSlack, s_gNext - D);
        s_gWin++;
        if (lattice) {
            const double e = wrapHalf(F - (s_latRef - 2500.0), s_latP);
            const double c = std::clamp(e / 4, -150.0, 150.0);
            F -= c;
            s_ipLag -= c;
        }
        const double smin = s_gMinSlack;
        if (smin > pg + 1000 && s_gWin >= 10) {
            double pull = smin - 1000;
            if (lattice) {
                pull = std::floor(pull / s_latP) * s_latP;
            }
            F -= pull;
            s_ipLag -= pull;
            while (s_qLen > 0 &&
                   static_cast<double>(s_ipTimes[(s_qHead + s_qLen - 1) % kSlots]) > F - 0.75 * pg) {
                s_qLen--;
                s_st.dropped++;
            }
            s_st.trims++;
            clearWindow();
        } else if (smin <= pg + 1000 && s_gWin >= 60) {
            if (!lattice && smin > 1500) {
                F -= std::min(0.25 * pg, smin - 1000);
                s_st.trims++;
            }
            clearWindow();
        }
    }
    s_gPeriod = pg;

    // Due times: N images spread over the want grid points, the last on the last point.
    s64 due[kSlots];
    for (int j = 0; j < N; j++) {
        due[j] = std::llround(F + pg * (want - 1 - (want * (N - 1 - j)) / N));
    }
    s_gNext = F + want * pg;

    // Alphas.
    double r = static_cast<double>((swExtrap() ? due[0] : due[N - 1]) - S);
    if (!fresh && r <= s_ipLag) {
        // The lag rises at once and falls slowly.
        r = s_ipLag + 0.05 * (r - s_ipLag);
    }
    s_ipLag = r;
    const double top = swExtrap() ? 1.75 : 1.0;
    float alphas[kSlots];
    int why[kSlots];
    for (int j = 0; j < N; j++) {
        const double a = (static_cast<double>(due[j]) - r - static_cast<double>(s_ipPrevS)) / G;
        if (fresh) {
            alphas[j] = 1.0f, why[j] = 3;
        } else if (a < 0) {
            alphas[j] = 0.0f, why[j] = 2;
        } else if (a > top + 0.000001) {
            alphas[j] = static_cast<float>(top), why[j] = 3;
        } else {
            alphas[j] = static_cast<float>(std::min(a, top)), why[j] = 0;
        }
        if (swAlpha1()) {
            alphas[j] = 1.0f;
        }
    }
    s_lastN = N;
    s_lastWant = want;
    s_lastFresh = fresh ? 1 : 0;
    std::copy(alphas, alphas + N, s_lastAlphas);
    std::copy(why, why + N, s_lastWhy);

    if (vid().iplog() > 0) {
        char buf[192];
        std::snprintf(buf, sizeof buf,
                      "IPLOG tick S=%lld dS=%lld delay=%lld n=%d:", static_cast<long long>(S),
                      static_cast<long long>(G), static_cast<long long>(now - S), N);
        // The pass list stops at about 136 characters.
        addAlphaText(buf, std::min(sizeof buf, std::strlen(buf) + 160), alphas, due, N, now, true);
        sysLogPrintf(LOG_NOTE, "%s", buf);
    }
    if (portCamTraceOn()) {
        char buf[128] = "";
        addAlphaText(buf, sizeof buf, alphas, due, N, now, false);
        portCamTrace(73, "%lld %lld %lld %d%s", static_cast<long long>(S), static_cast<long long>(G),
                     static_cast<long long>(now - S), N, buf);
    }

    // Draw.
    const s64 drawStart = interpNowUs();
    vid().frameStart();
    while (s_qLen > kSlots - N) {
        dropHead();
    }
    const int base = (s_qHead + s_qLen) % kSlots;
    // A renderer that claims more than it was asked for stores nothing beyond N.
    const int filled = std::clamp(vid().passes(dl, alphas, N, base), 0, N);
    const bool exact = vid().passLastExact() != 0;
    bool allOne = true;
    for (int k = 0; k < filled; k++) {
        const int slot = (base + k) % kSlots;
        const double a = exact ? 1.0 : alphas[k];
        s_ipTimes[slot] = due[k];
        s_ipSim[slot] = static_cast<double>(s_ipPrevS) + G * a;
        s_ipWhy[slot] = static_cast<u8>(exact ? 1 : why[k]);
        allOne = allOne && a == 1.0;
    }
    s_qLen += filled;
    if (filled > 0) {
        s_shownSinceDraw = false;
    }

    const s64 drawEnd = interpNowUs();
    const double d = static_cast<double>(drawEnd - drawStart);
    if (filled > 0) {
        const double pk = std::min(0.4 * T, d);
        s_ipDrawPk = pk >= s_ipDrawPk ? pk : s_ipDrawPk + 0.05 * (pk - s_ipDrawPk);
        const double per = d / std::max(filled, vid().passBodyRuns());
        s_ipPassEma = s_ipPassEma <= 0 ? per : 0.9 * s_ipPassEma + 0.1 * std::min(1.5 * s_ipPassEma, per);
        s_lastBlended = true;
        s_st.ticks++;
        s_st.perTick[std::min(filled, 4) - 1]++;
        if (allOne) {
            s_st.exactTicks++;
        }
        feedbackTick(filled);
    }
    // The renderer's tick counters are read (and cleared) every tick, printed for slow ones.
    u32 batches, tris, texloads, texmiss, dynbytes, texus;
    u32 shN, shUs, upN, upUs, bigN, bigUs, bigW, bigH;
    gfx_tick_counts(&batches, &tris, &texloads, &texmiss, &dynbytes, &texus);
    gfx_tick_counts2(&shN, &shUs, &upN, &upUs, &bigN, &bigUs, &bigW, &bigH);
    if (filled > 0 && (G > 1.5 * T || static_cast<double>(now - S) > 5.0 * T / 6.0 || d > T / 2) &&
        s_slowNotes < 3000) {
        s_slowNotes++;
        sysLogPrintf(
            LOG_NOTE,
            "D583 SLOW frame %d: dS %lld us, submit delay %lld us (game %lld, blocked by us %lld, pickup "
            "%lld), draw %.0f us (%d passes, %u batches, %u tris, %u texture lookups: %u misses, %u "
            "dyn-hash bytes, %u us in import), shaders %u (%u us), uploads %u (%u us), slow imports %u (max "
            "%u us %ux%u), swap max %lld us, taken +%lld us, pre-draw %lld us",
            g_framesRendered.load() + 1, static_cast<long long>(G), static_cast<long long>(now - S),
            static_cast<long long>(work), static_cast<long long>(blocked), static_cast<long long>(pickup), d,
            filled, batches, tris, texloads, texmiss, dynbytes, texus, shN, shUs, upN, upUs, bigN, bigUs,
            bigW, bigH, static_cast<long long>(s_st.presentMax),
            static_cast<long long>(s_taskTakenUs > 0 ? s_taskTakenUs - S : now - S),
            static_cast<long long>(drawStart - now));
    }

    vid().frameEnd();
    const s32 frame = portFrameRendered();
    if (frame <= 5 || frame % 300 == 0) {
        sysLogPrintf(LOG_NOTE, "frame %d rendered (%d interp pass(es), %.0f us each, %d Hz presents)", frame,
                     filled, s_ipPassEma, hz);
    }
    s_prevTaskEndUs = interpNowUs();
    s_taskSubmitUs = 0;
    s_taskTakenUs = 0;
    reports(s_prevTaskEndUs, hz, swap);
}

// ---- presenting -------------------------------------------------------------------------

void portInterpPresentNext(void) {
    if (s_qLen == 0) {
        s_latSkipNext = 0;
        return;
    }
    const bool swap = portInterpSwapDriven() != 0;
    const s64 lead = swap ? 1000 : 0;
    s64 now = interpNowUs();
    while (s_qLen > 1 && s_ipTimes[(s_qHead + 1) % kSlots] - lead <= now) {
        dropHead();
    }
    if (s_qLen > 1 && s_latSkipNext && s_ipTimes[(s_qHead + 1) % kSlots] - lead > now) {
        dropHead();
    }
    s_latSkipNext = 0;
    const int slot = s_qHead;

    if (swap && s_vbLast > 0) {
        const double period = swapPeriodUs(s_ipHz);
        const double wait = period > 0 ? 0.7 * period : 11666.0;
        interpWaitUntil(static_cast<s64>(std::ceil(s_vbLast + wait)), nullptr, nullptr);
    }

    const s64 start = interpNowUs();
    const double T = g_tickIntervalUs.load(std::memory_order_relaxed);
    const s64 late = start - s_ipTimes[slot];
    const double spacing = std::max(s_gPeriod, s_lastN > 0 ? T / s_lastN : 0.0);
    if (spacing > 0 && static_cast<double>(late) > spacing) {
        s_fbMissed++; // shown, but in the next image's place: as good as dropped
    }
    if (latticeMode(swap, T) && late > 1300) {
        s_latMissN++;
        s_latSkipNext = 1;
    }

    vid().present(slot);
    s_shownSinceDraw = true;
    const s64 end = interpNowUs();
    const s64 dur = end - start;
    s_qHead = (s_qHead + 1) % kSlots;
    s_qLen--;

    if (portCamTraceOn()) {
        float yaw = 0, pitch = 0;
        gfx_camtrace_slot(slot, &yaw, &pitch);
        portCamTrace(68, "%d %lld %lld %.0f %.3f %.3f %d", slot, static_cast<long long>(late),
                     static_cast<long long>(dur), s_ipSim[slot], yaw, pitch, s_ipWhy[slot]);
    }
    if (vid().iplog() > 0) {
        sysLogPrintf(LOG_NOTE, "IPLOG present k=%d at=%lld late=%lld swap=%lld sim=%.0f", slot,
                     static_cast<long long>(start), static_cast<long long>(late), static_cast<long long>(dur),
                     s_ipSim[slot]);
    }

    if (!latticeOff()) {
        latticeSample(static_cast<double>(end));
    }
    presentStats(static_cast<double>(start), static_cast<double>(end), static_cast<double>(dur), slot);
    if (swap) {
        refreshEstimate(static_cast<double>(end));
    }
}

// ---- the tick follows the display -------------------------------------------------------

void portTickFollowDisplay(int active) {
    const u32 tn = g_tickNominalUs.load(std::memory_order_relaxed);
    u32 target = tn;
    const char* why = "nominal";
    s_tickLocked = 0;
    if (active) {
        const int mhz = interpRefreshMhz();
        if (s_latVrr.load(std::memory_order_relaxed) != 0 && mhz > 0) {
            const double pn = 1e9 / mhz;
            const double k = std::nearbyint(tn / pn);
            if (k >= 2 && std::fabs(tn / k - pn) < 0.01 * pn) {
                target = static_cast<u32>(std::llround(pn * k * 1.002));
                why = "VRR: 0.2% under the top rate";
            }
        } else if (s_latValid && s_latP > 0) {
            const double c = std::nearbyint(tn / s_latP);
            if (c >= 2 && std::fabs(tn / c - s_latP) < 0.01 * s_latP) {
                target = static_cast<u32>(std::llround(s_latP * c));
                why = "locked to the display lattice";
                s_tickLocked = 1;
            }
        }
    }
    const u32 cur = g_tickIntervalUs.load(std::memory_order_relaxed);
    if (target != cur) {
        g_tickIntervalUs.store(target, std::memory_order_relaxed);
        if (target > cur + 1 || cur > target + 1) {
            sysLogPrintf(LOG_NOTE, "D1188: game tick %u us (%s)", target, why);
        }
    }
    if (s_tickLocked) {
        const double e =
            wrapHalf(static_cast<double>(g_nextTickUs.load(std::memory_order_relaxed)) - s_latRef, s_latP);
        const double nudge = std::clamp(-e / 8, -150.0, 150.0);
        g_tickNudgeUs.store(static_cast<s64>(nudge), std::memory_order_relaxed);
    }
}

// ---- test seams -------------------------------------------------------------------------

void interpTestView(InterpTestView* o) {
    *o = InterpTestView{};
    o->qHead = s_qHead;
    o->qLen = s_qLen;
    for (int k = 0; k < kSlots; k++) {
        o->times[k] = s_ipTimes[k];
        o->sim[k] = s_ipSim[k];
        o->why[k] = s_ipWhy[k];
        o->lastAlphas[k] = s_lastAlphas[k];
        o->lastWhyCodes[k] = s_lastWhy[k];
    }
    o->lag = s_ipLag;
    o->acc = s_gAcc;
    o->gPeriod = s_gPeriod;
    o->gNext = s_gNext;
    o->minSlack = s_gMinSlack;
    o->gWin = s_gWin;
    o->vbP = s_vbP;
    o->vbLast = s_vbLast;
    o->latInit = s_latInit;
    o->latValid = s_latValid;
    o->latGood = s_latGood;
    o->latVrr = s_latVrr.load();
    o->latVrrEvid = s_latVrrEvid;
    o->latSkip = s_latSkipNext;
    o->tickLocked = s_tickLocked;
    o->latRef = s_latRef;
    o->latP = s_latP;
    o->latRms = std::sqrt(s_latErr2);
    o->latJumps = s_latJumps;
    o->latMiss = s_latMissN;
    o->latSamples = s_latSamples;
    o->passEma = s_ipPassEma;
    o->drawPk = s_ipDrawPk;
    o->delayEma = s_ipDelayEma;
    o->presentEma = s_ipSwapEma;
    o->passCap = s_fbCap;
    o->windowMissed = s_fbMissed;
    o->prevS = s_ipPrevS;
    o->curS = s_ipCurS;
    o->dropped = s_st.dropped;
    o->reanchors = s_st.reanchors;
    o->trims = s_st.trims;
    o->lastN = s_lastN;
    o->lastWant = s_lastWant;
    o->lastFresh = s_lastFresh;
}

void interpTestReset(void) {
    std::fill(s_ipTimes, s_ipTimes + kSlots, 0);
    std::fill(s_ipSim, s_ipSim + kSlots, 0.0);
    std::fill(s_ipWhy, s_ipWhy + kSlots, 0);
    s_qHead = s_qLen = 0;
    s_ipCurS = s_ipPrevS = 0;
    s_ipWasOn = 0;
    s_ipDelayEma = s_ipLag = s_ipPassEma = s_ipDrawPk = s_ipSwapEma = 0;
    s_ipHz = 0;
    s_taskSubmitUs = s_taskTakenUs = s_prevTaskEndUs = 0;
    s_shownSinceDraw = true;
    s_gameWorkPk = 0;
    s_plainCostEma = 0;
    s_imgOverPlain = 1.0;
    s_lastBlended = false;
    feedbackReset();
    s_gNext = s_gPeriod = s_gAcc = 0;
    clearWindow();
    s_vbLast = s_vbP = 0;
    s_vbOut = 0;
    s_latMhz = s_latInit = s_latValid = s_latGood = 0;
    s_latRef = s_latP = s_latErr2 = 0;
    s_latOffRun = 0;
    s_latJumps = s_latMissN = s_latSamples = 0;
    s_latLastT = 0;
    s_latVrr.store(0);
    s_latVrrEvid = s_latSkipNext = s_tickLocked = 0;
    s_swapInterval = 1;
    s_swapReadUs = 0;
    s_swapRead = false;
    s_st = Stats{};
    s_repLastUs = 0;
    s_repStarted = false;
    s_prevPresentEnd = s_prevShownSim = 0;
    s_havePrevShown = false;
    s_slowNotes = 0;
    s_lastN = s_lastWant = s_lastFresh = 0;
}

const InterpVideo* interpTestProgramVideo(void) {
    return &kProgramVideo;
}

void interpTestPush(s64 due, double sim, int why) {
    const int slot = (s_qHead + s_qLen) % kSlots;
    s_ipTimes[slot] = due;
    s_ipSim[slot] = sim;
    s_ipWhy[slot] = static_cast<u8>(why);
    if (s_qLen < kSlots) {
        s_qLen++;
    } else {
        s_qHead = (s_qHead + 1) % kSlots;
    }
}
