// The graphics-task hand-off to the render worker, the frame drawn for one task, the
// display-locked tick and the game's frame-pacing hook.
#include "video/render_worker.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "PR/gbi.h"
#include "base/system.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/present.h"
#include "gfx/sdl/gfx_sdl.h"
#include "kernel/kernel.h"
#include "kernel/threadprio.h"
#include "options/options_overlay.h"
#include "region.h"
#include "video/render_worker_testhooks.h"
#include "video/video.h"
#include "weak_refs.h"

namespace {

// The slot and its time stamps. The list itself is never copied: the game leaves it alone
// until the done events.
// Never destroyed: the detached worker may still wait on them while the process exits.
std::mutex& s_rwLock = *new std::mutex;
std::condition_variable& s_rwCond = *new std::condition_variable;
const Gfx_le* s_rwTask = nullptr;
u64 s_rwTaskViUs = 0;
s64 s_rwTaskSubmitUs = 0;
s64 s_rwLastDoneUs = 0;
s64 s_rwTakenUs = 0;
std::atomic<int> s_rwMode{0}; // 0 undecided, -1 inline, 1 worker
// A yield the worker granted: the list of the task that gave up the signal processor while the
// worker went on drawing it, until the scheduler starts it again; and whether the scheduler has
// yet to read that the task yielded.
const Gfx_le* s_rwYieldedTask = nullptr;
bool s_rwYieldUnread = false;
std::atomic<int> s_focusReset{0};
std::atomic<int> s_submittersWaiting{0}; // tests only

void (*s_draw)(const Gfx_le*) = nullptr; // tests only
void (*s_paceSleep)(u64) = nullptr;      // tests only

bool envSet(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0';
}

// The value of an environment switch when set and numeric, else `dflt`.
int envInt(const char* name, int dflt) {
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0' ? atoi(v) : dflt;
}

u64 nowUs() {
    return portKernelNowUs();
}

void drawOne(const Gfx_le* dl) {
    if (s_draw != nullptr) {
        s_draw(dl);
    } else {
        portRenderGfxTask(dl);
    }
}

// ---- tick lock --------------------------------------------------------------------------

constexpr s64 kTickLockTargetUs = 1500; // the next tick fires this long after the swap returned
constexpr s64 kNudgeMaxUs = 100;
constexpr int kRunJudged = 300;
constexpr int kCoolFrames = 240;

int g_tickLockMode = 0;
int g_tickLockCool = 0;
int g_tickLockTriggers = 0;
u64 g_vbLastUs = 0;
int g_tickLockSign = 0;
int g_tickLockSame = 0;
s64 g_tickLockPrevPhase = 0;
s64 g_tickLockPhaseMin = 0;
s64 g_tickLockPhaseMax = 0;
s64 g_tickLockDriftUs = 0;
s64 g_tickLockCmdUs = 0;
u32 g_tickLockLogN = 0;

void tickLockClearRun() {
    g_tickLockSign = 0;
    g_tickLockSame = 0;
    g_tickLockPrevPhase = 0;
    g_tickLockPhaseMin = 0;
    g_tickLockPhaseMax = 0;
    g_tickLockDriftUs = 0;
    g_tickLockCmdUs = 0;
}

void tickLockOpenRun(int sign, s64 phase, s64 nudge) {
    g_tickLockSign = sign;
    g_tickLockSame = 1;
    g_tickLockDriftUs = 0;
    g_tickLockPhaseMin = g_tickLockPhaseMax = g_tickLockPrevPhase = phase;
    g_tickLockCmdUs = nudge;
}

s64 wrapHalf(s64 v, s64 p) {
    const s64 half = p / 2;
    while (v >= half) {
        v -= p;
    }
    while (v < -half) {
        v += p;
    }
    return v;
}

int tickLockTraceBudget() {
    static const int n = [] {
        if (!envSet("QF_TICKLOCK")) {
            return 0;
        }
        const int v = envInt("QF_TICKLOCK", 0);
        return v > 1 ? v : 4000;
    }();
    return n;
}

void tickLockSample() {
    if (g_tickLockMode == 0) {
        if (portDetermEnabled() || envSet("QF_NOTICKLOCK")) {
            g_tickLockMode = -1;
            sysLogPrintf(LOG_NOTE, "D600: display-locked tick disabled");
            return;
        }
        g_tickLockMode = 1;
    }
    if (g_tickLockMode == -1) {
        return;
    }
    if (g_tickLockMode == -2) {
        if (--g_tickLockCool <= 0) {
            g_tickLockMode = 1;
            tickLockClearRun();
            sysLogPrintf(LOG_NOTE, "D600: tick lock re-armed after %d-frame cooldown", kCoolFrames);
        }
        return;
    }
    const u64 t = nowUs();
    const u64 prev = g_vbLastUs;
    g_vbLastUs = t;
    const s64 P = static_cast<s64>(g_tickIntervalUs.load());
    if (prev == 0 || !videoVSyncOn() || P <= 0) {
        return;
    }
    const s64 gap = static_cast<s64>(t - prev);
    if (gap < 9 * P / 10 || gap > 11 * P / 10) {
        return;
    }
    s64 phase = (static_cast<s64>(g_nextTickUs.load()) - static_cast<s64>(t)) % P;
    if (phase < 0) {
        phase += P;
    }
    const s64 err = wrapHalf(phase - kTickLockTargetUs, P);
    const s64 f = -err;
    s64 nudge = f / 8;
    int sign = 0;
    if (f > 807) {
        nudge = kNudgeMaxUs;
        sign = 1;
    } else if (f < -807) {
        nudge = -kNudgeMaxUs;
        sign = -1;
    } else if (nudge == kNudgeMaxUs) {
        sign = 1;
    } else if (nudge == -kNudgeMaxUs) {
        sign = -1;
    }

    if (g_tickLockSign == 0) {
        if (sign != 0) {
            tickLockOpenRun(sign, phase, nudge);
        }
    } else {
        g_tickLockDriftUs += wrapHalf(phase - g_tickLockPrevPhase, P);
        g_tickLockPrevPhase = phase;
        if (phase < g_tickLockPhaseMin) {
            g_tickLockPhaseMin = phase;
        }
        if (phase > g_tickLockPhaseMax) {
            g_tickLockPhaseMax = phase;
        }
        if (sign == g_tickLockSign) {
            g_tickLockSame++;
            g_tickLockCmdUs += nudge;
        } else if (sign != 0) {
            tickLockOpenRun(sign, phase, nudge);
        } else {
            tickLockClearRun();
        }
    }

    if (g_tickLockSign != 0 && g_tickLockSame >= kRunJudged) {
        const s64 drift = g_tickLockDriftUs, cmd = g_tickLockCmdUs;
        if (llabs(drift) <= 2000 && llabs(cmd) >= 3000) {
            g_tickLockTriggers++;
            const char* what;
            if (g_tickLockTriggers == 1) {
                g_tickLockMode = -2;
                g_tickLockCool = kCoolFrames;
                what = "lock off for 240 frames, then re-armed once";
            } else {
                g_tickLockMode = -1;
                what = "lock disabled for the session (second trigger)";
            }
            int hz = 0, swap = 0;
            videoInterpInfo(&hz, &swap);
            sysLogPrintf(
                LOG_WARNING,
                "D600: tick lock not converging: %d consecutive same-sign saturated samples (phase "
                "window %lld..%lld us, phase moved %lld us while nudges commanded %lld us, saturated "
                "at +/-%d us); the sampled swap-return grid tracks the render chain, not the display "
                "(refresh %d Hz x tick %d us = %.2f refresh periods per frame, swap interval %d); %s",
                g_tickLockSame, static_cast<long long>(g_tickLockPhaseMin),
                static_cast<long long>(g_tickLockPhaseMax), static_cast<long long>(drift),
                static_cast<long long>(cmd), static_cast<int>(kNudgeMaxUs), hz, static_cast<int>(P),
                static_cast<double>(hz) * static_cast<double>(P) / 1000000.0, swap, what);
            tickLockClearRun();
            return;
        }
        int hz = 0;
        videoInterpInfo(&hz, nullptr);
        sysLogPrintf(
            LOG_NOTE,
            "D600: tick lock saturated %d samples, phase moved %lld us vs %lld us commanded (refresh %d "
            "Hz, tick %d us): not self-referential, continuing",
            g_tickLockSame, static_cast<long long>(drift), static_cast<long long>(cmd), hz,
            static_cast<int>(P));
        tickLockClearRun();
    }

    g_tickNudgeUs.store(nudge);
    g_tickLockLogN++;
    const int budget = tickLockTraceBudget();
    if ((g_tickLockLogN - 1) % 300 == 0 || (budget > 0 && g_tickLockLogN <= static_cast<u32>(budget))) {
        sysLogPrintf(LOG_NOTE, "D600: tick lock phase=%lld us err=%lld us nudge=%lld us",
                     static_cast<long long>(phase), static_cast<long long>(err),
                     static_cast<long long>(nudge));
    }
}

// ---- interpolation trace budget ------------------------------------------------------------

std::atomic<int> s_ipLogBudget{-1}; // -1: not read yet

// ---- the worker ------------------------------------------------------------------------------

// QF_STALLTEST "interval,duration" in ms: the worker blocks that long once per interval.
void stallTest() {
    static int intervalMs = -1, durationMs = 0;
    static u64 lastUs = 0;
    if (intervalMs < 0) {
        intervalMs = 0;
        const char* v = getenv("QF_STALLTEST");
        int a = 0, b = 0;
        if (v != nullptr && sscanf(v, "%d,%d", &a, &b) == 2 && a > 0 && b > 0) {
            intervalMs = a;
            durationMs = b;
        }
    }
    if (intervalMs == 0) {
        return;
    }
    const u64 now = nowUs();
    if (lastUs == 0) {
        lastUs = now;
        return;
    }
    if (now - lastUs >= static_cast<u64>(intervalMs) * 1000) {
        lastUs = now;
        sysLogPrintf(LOG_NOTE, "D1188 STALLTEST: render worker blocked %d ms", durationMs);
        sysSleep(static_cast<u64>(durationMs) * 1000);
    }
}

void postDone() {
    portPostEventForce(OS_EVENT_SP);
    portPostEventForce(OS_EVENT_DP);
}

bool startWorker() {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attr, kPortThreadStackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t th;
    const bool ok = pthread_create(&th, &attr, portRenderWorker, nullptr) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}

void decideMode() {
    if (portDetermEnabled()) {
        sysLogPrintf(LOG_NOTE, "D481: QF_DETERM -> gfx tasks run inline");
        s_rwMode.store(-1);
    } else if (envSet("QF_RENDERINLINE")) {
        sysLogPrintf(LOG_NOTE, "D481: QF_RENDERINLINE -> gfx tasks run inline");
        s_rwMode.store(-1);
    } else {
        s_rwMode.store(1); // before the thread starts: it reads the mode
        if (startWorker()) {
            sysLogPrintf(LOG_NOTE, "D481: render worker started");
        } else {
            s_rwMode.store(-1);
            sysLogPrintf(LOG_ERROR, "D481: render worker failed to start; gfx tasks run inline");
        }
    }
}

} // namespace

void portRenderSubmitTask(OSTask* task) {
    if (task == nullptr) {
        return;
    }
    if (task->t.type == M_AUDTASK) {
        portPostEventForce(OS_EVENT_SP);
        return;
    }
    const Gfx_le* dl = reinterpret_cast<const Gfx_le*>(task->t.data_ptr);
    if (s_rwMode.load() == 0) {
        decideMode();
    }
    if (s_rwMode.load() < 0) {
        drawOne(dl);
        postDone();
        return;
    }
    std::unique_lock<std::mutex> lk(s_rwLock);
    if (s_rwYieldedTask != nullptr) {
        // Only the task that yielded can start next. It was never stopped: the worker draws it
        // once and its done events complete it.
        const bool resumed = s_rwYieldedTask == dl;
        s_rwYieldedTask = nullptr;
        if (resumed) {
            return;
        }
    }
    if (s_rwTask != nullptr) {
        sysLogPrintf(LOG_ERROR,
                     "D481: gfx task submitted while the previous one is still rendering (invariant "
                     "broken); waiting");
        s_submittersWaiting.fetch_add(1);
        s_rwCond.wait(lk, [] { return s_rwTask == nullptr; });
        s_submittersWaiting.fetch_sub(1);
    }
    s_rwTask = dl;
    s_rwTaskViUs = g_lastViUs.load();
    s_rwTaskSubmitUs = interpNowUs();
    s_rwCond.notify_all();
}

void portRenderYield(void) {
    std::lock_guard<std::mutex> g(s_rwLock);
    if (s_rwMode.load() <= 0 || s_rwTask == nullptr || s_rwYieldedTask != nullptr) {
        return; // drawn already (its done events are on their way), or drawn inline
    }
    s_rwYieldedTask = s_rwTask;
    s_rwYieldUnread = true;
    // Posted under the lock: the worker's own done events for this task come after it.
    portPostEventForce(OS_EVENT_SP);
}

s32 portRenderYielded(void) {
    std::lock_guard<std::mutex> g(s_rwLock);
    const bool yielded = s_rwYieldUnread;
    s_rwYieldUnread = false;
    return yielded ? 1 : 0;
}

namespace {
// Polled by the waits for a due present.
int taskPosted(void* /*ctx*/) {
    std::lock_guard<std::mutex> g(s_rwLock);
    return s_rwTask != nullptr ? 1 : 0;
}

// Presents that fall due while the next tick would draw are shown first, as long as waiting for
// them keeps the draw early enough in the tick; and one at least when none was shown since the
// last tick was drawn.
void drainBeforeDraw(u64 viUs) {
    s64 due = 0;
    while (portInterpDrainBeforeDraw(viUs, &due) != 0) {
        interpWaitUntil(due, nullptr, nullptr);
        portInterpPresentNext();
    }
}

void iplogDraw(s64 start, s64 end, u64 viUs, int qBefore, const char* how) {
    if (portInterpLogLine() > 0) {
        const s64 head = portInterpHeadDueUs();
        sysLogPrintf(LOG_NOTE, "IPLOG draw at=%lld dur=%lld vi+%lld q %d->%d next_due=%lld%s",
                     static_cast<long long>(start), static_cast<long long>(end - start),
                     static_cast<long long>(start - static_cast<s64>(viUs)), qBefore, portInterpQueueLen(),
                     static_cast<long long>(head != 0 ? head - start : -1), how);
    }
}

// One tick when only one pass fits it beside the game's work: drawn and swapped the plain way (no
// stored slot, no blit, no post-swap sync), its drawing time measured for the pass average.
void drawPlainWhileInterpolating(const Gfx_le* dl, u64 viUs, int hz) {
    const int qBefore = portInterpQueueLen();
    portInterpPlainTask(); // older images are not shown after this one; the next tick starts fresh
    const s64 start = interpNowUs();
    if (s_draw != nullptr) {
        s_draw(dl);
    } else {
        portRenderGfxFrame(dl);
    }
    const s64 end = interpNowUs();
    const s64 swapUs = static_cast<s64>(gfx_sdl_last_swap_us());
    portInterpPlainDrawn(end - start - swapUs, swapUs, hz);
    iplogDraw(start, end, viUs, qBefore, " plain");
}

// One task in interpolated passes.
void drawInterpolated(const Gfx_le* dl, u64 viUs, int hz) {
    const int qBefore = portInterpQueueLen();
    const s64 start = interpNowUs();
    portRenderGfxTaskInterp(dl, viUs, hz);
    iplogDraw(start, interpNowUs(), viUs, qBefore, "");
}
} // namespace

void* portRenderWorker(void* /*arg*/) {
    sysThreadRaisePriority("render", 1);
    if (envSet("QF_INTERPLOG")) {
        sysLogClockCorrelation();
    }
    for (;;) {
        std::unique_lock<std::mutex> lk(s_rwLock);
        if (s_rwTask == nullptr) {
            if (videoQuitRequested()) {
                lk.unlock();
                videoRenderParkIdle();
            }
            if (portInterpQueueLen() > 0) {
                // Show the next stored image when it is due, unless a task arrives first.
                lk.unlock();
                if (interpWaitUntil(portInterpHeadDueUs(), taskPosted, nullptr) != 0) {
                    portInterpPresentNext();
                }
                continue;
            }
            s_rwCond.wait_for(lk, std::chrono::milliseconds(100));
            continue;
        }
        const Gfx_le* dl = s_rwTask;
        const u64 viUs = s_rwTaskViUs;
        const s64 submitUs = s_rwTaskSubmitUs;
        lk.unlock();
        s_rwTakenUs = interpNowUs();
        const int hz = portInterpHz();

        if (s_focusReset.exchange(0) != 0) {
            portInterpFocusReset();
            static const bool rearm = envSet("QF_INTERPLOG_FOCUS");
            if (rearm) {
                const int v = envInt("QF_INTERPLOG_FOCUS", 0);
                const int lines = v <= 1 ? 3000 : v;
                s_ipLogBudget.store(lines);
                sysLogPrintf(LOG_NOTE, "IPLOG re-armed at a focus change (%d lines)", lines);
            }
        }
        stallTest();

        if (hz > 0 && viUs != 0 && portInterpAvailable()) {
            if (!portDetermEnabled()) {
                portTickFollowDisplay(1);
            }
            drainBeforeDraw(viUs);
            // The game's work for this tick counts before the passes are chosen.
            portInterpTaskTimes(viUs, submitUs, s_rwTakenUs);
            if (portInterpPassLimit() > 1) {
                drawInterpolated(dl, viUs, hz);
            } else {
                drawPlainWhileInterpolating(dl, viUs, hz);
            }
        } else {
            if (!portDetermEnabled()) {
                portTickFollowDisplay(0);
            }
            portInterpPlainTask(); // interpolation just stopped: its queue and estimates go
            drawOne(dl);
        }

        lk.lock();
        s_rwTask = nullptr;
        s_rwLastDoneUs = static_cast<s64>(nowUs());
        s_rwCond.notify_all();
        lk.unlock();
        postDone();
    }
}

int portInterpAvailable(void) {
    return 1;
}

namespace {
// The frame of a task drawn the plain way: started, drawn and swapped, ended; then (for the
// plain path) the tick lock's sample; then the count and its note.
void plainFrame(const Gfx_le* dl, bool tickLock) {
    const u64 t0 = sysGetMicroseconds();
    videoStartFrame();
    if (synthPassDelay != nullptr) {
        synthPassDelay();
    }
    videoSubmitCommands(dl);
    videoEndFrame();
    if (tickLock) {
        tickLockSample();
    }
    const s32 n = portFrameRendered();
    if (n <= 5 || n % 300 == 0) {
        sysLogPrintf(LOG_NOTE, "frame %d rendered in %llu us", n,
                     static_cast<unsigned long long>(sysGetMicroseconds() - t0));
    }
}
} // namespace

void portRenderGfxTask(const Gfx_le* dl) {
    plainFrame(dl, true);
}

void portRenderGfxFrame(const Gfx_le* dl) {
    plainFrame(dl, false);
}

s32 portFramesRendered(void) {
    return g_framesRendered.load();
}

int portTickOwnsPresentationCadence(void) {
    static const bool noLock = envSet("QF_NOTICKLOCK");
    return videoVSyncOn() && !portDetermEnabled() && !noLock ? 1 : 0;
}

void portPresentFocusChanged(int gained) {
    static const bool off = envSet("QF_FOCUSRESET_OFF");
    if (off) {
        return;
    }
    if (gained) {
        sysTimerReassert();
    }
    s_focusReset.store(1);
}

void portPaceFrameTicks(u32 since, s32 frames) {
    const u32 elapsed0 = osGetCount() - since;
    if (portCamTraceOn()) {
        portCamTrace(70, "%d %u", frames, elapsed0);
    }
    if (portDetermEnabled() || frames <= 0) {
        return;
    }
    const u64 quantum = g_region.countsPerTick;
    const u64 need = quantum * static_cast<u64>(frames < 6 ? frames : 6) - quantum / 2;
    for (;;) {
        const u64 elapsed = osGetCount() - since;
        if (elapsed >= need) {
            return;
        }
        const u64 e = need - elapsed;
        const u64 us = e * 10000 <= 931515524ull ? 200 : e * 10000 / 465525 - 1000;
        if (s_paceSleep != nullptr) {
            s_paceSleep(us);
        } else {
            sysSleep(us);
        }
    }
}

int portInterpLog(void) {
    int cur = s_ipLogBudget.load();
    if (cur == -1) {
        int init = 0;
        if (envSet("QF_INTERPLOG")) {
            const int v = envInt("QF_INTERPLOG", 0);
            init = v >= 2 ? v : 2000;
        }
        s_ipLogBudget.compare_exchange_strong(cur, init);
        cur = s_ipLogBudget.load();
    }
    while (cur > 0 && !s_ipLogBudget.compare_exchange_weak(cur, cur - 1)) {
    }
    return cur > 0 ? cur : 0;
}

void portInterpLogRearmOnStage(void) {
    static const bool on = envSet("QF_INTERPLOG_STAGE");
    if (!on) {
        return;
    }
    const int v = envInt("QF_INTERPLOG_STAGE", 0);
    const int lines = v <= 1 ? 400 : v;
    s_ipLogBudget.store(lines);
    sysLogPrintf(LOG_NOTE, "IPLOG re-armed at a stage change (%d lines)", lines);
}

// ---- test seams ------------------------------------------------------------------------------

void renderTestSetDraw(void (*draw)(const Gfx_le* dl)) {
    s_draw = draw;
}
int renderTestSubmittersWaiting(void) {
    return s_submittersWaiting.load();
}
int renderTestMode(void) {
    return s_rwMode.load();
}
void renderTestSetPaceSleep(void (*sleepUs)(u64 us)) {
    s_paceSleep = sleepUs;
}
void renderTestTickLockSample(void) {
    tickLockSample();
}
void renderTestTickLockReset(void) {
    g_tickLockMode = 0;
    g_tickLockCool = 0;
    g_tickLockTriggers = 0;
    g_vbLastUs = 0;
    g_tickLockLogN = 0;
    tickLockClearRun();
}
RenderTickLockView renderTestTickLock(void) {
    return {g_tickLockMode, g_tickLockCool, g_tickLockTriggers, g_tickLockSign, g_tickLockSame};
}
