// The retrace tick thread, the console timers and the clocks (game clock, cycle counter).
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "region.h"
#include "base/system.h"
#include "kernel/threadprio.h"

// Turns the host clock into periodic retrace messages, timer messages and the time values the game
// reads. One endless loop sleeps until the next retrace or the earliest armed timer, whichever
// comes first, posts what is due and works out the next deadline. Retrace and timer deadlines are
// kept in unscaled kernel time; fast-forward shortens the retrace period and scales the game
// clock, but leaves timer deadlines alone. Other threads reach this state through atomics, the
// timer mutex and a small spin lock around the fast-forward record. In deterministic mode the loop
// services only timers and the heartbeat, and posts no retraces.
u32 osTvType = g_region.pal ? OS_TV_PAL : OS_TV_NTSC;
// Counts per second for timer arguments; countsToUs divides by it, so it must not be 0.
u64 osClockRate = 46875000;

std::atomic<u32> g_tickNominalUs{g_region.tickUs};
std::atomic<u32> g_tickIntervalUs{g_region.tickUs};
// Kernel time of the next retrace; 0 means none is scheduled yet, and the first normal pass then
// sets it one interval ahead.
std::atomic<u64> g_nextTickUs{0};
std::atomic<u64> g_lastViUs{0};
// One-shot shift of the next retrace, in microseconds and possibly negative; tickPass takes it and
// resets it to 0.
std::atomic<s64> g_tickNudgeUs{0};

std::atomic<OSMesgQueue*> g_viRetraceMQ{nullptr};
std::atomic<OSMesg> g_viRetraceMsg{nullptr};

namespace {

// ---- clock seam -------------------------------------------------------------------------

std::atomic<u64 (*)(void)> s_nowHook{nullptr};
std::atomic<void (*)(u64)> s_waitHook{nullptr};

void tickWait(u64 us) {
    if (auto hook = s_waitHook.load()) {
        hook(us);
        return;
    }
    // A relative sleep at microsecond precision; an early wake-up (a signal) only makes the
    // caller look at the clock sooner.
    timespec ts;
    ts.tv_sec = static_cast<time_t>(us / 1000000);
    // tv_nsec has to stay below one second, hence the split: 2500000 us becomes 2 s and 500000000
    // ns.
    ts.tv_nsec = static_cast<long>((us % 1000000) * 1000);
    clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
}

// ---- fast-forward (QF_REPLAYSPEED) ------------------------------------------------------

struct FastForward {
    double speed = -1.0; // negative until first use
    u64 realBaseUs = 0;
    u64 virtBaseUs = 0;
    int endFrame = 0;
};

// Guards s_ff, which both the tick loop and callers of the game clock update.
std::atomic_flag s_ffLock = ATOMIC_FLAG_INIT;
FastForward s_ff;

// Needs s_ffLock held. Game time is the virtual base plus the real time since the real base, times
// the speed: with both bases at 1000000, speed 4 and now 1500000 it gives 3000000.
u64 ffGameUsLocked(u64 now) {
    // A caller samples `now` before it gets the lock, so another thread may have moved the base
    // past it; the unsigned difference would then wrap to a huge value.
    const u64 real = now > s_ff.realBaseUs ? now - s_ff.realBaseUs : 0;
    if (s_ff.speed == 1.0) {
        return s_ff.virtBaseUs + real;
    }
    return s_ff.virtBaseUs + static_cast<u64>(static_cast<double>(real) * s_ff.speed);
}

// Brings the fast-forward state up to date at `now`; returns the speed and the game clock.
double ffUpdate(u64 now, u64* gameUs) {
    // The outcome is only noted under the spin lock and logged after its release, so other threads
    // don't spin through a log call.
    enum { kNone, kStarted, kEnded, kRefused } logWhat = kNone;
    int logFrame = 0;
    char refusedText[32] = "";
    u32 maxSpeed = 0;
    while (s_ffLock.test_and_set(std::memory_order_acquire)) {
        sysCpuRelax();
    }
    if (s_ff.speed < 0) {
        double speed = 1.0;
        int endFrame = INT_MAX; // a speed without an end frame lasts for the whole run
        if (const char* v = getenv("QF_REPLAYSPEED"); v && v[0]) {
            // "4,600" means speed 4 until frame 600; a plain "4" leaves endFrame at INT_MAX.
            if (sscanf(v, "%lf,%d", &speed, &endFrame) < 1) {
                speed = 1.0;
            }
            // Past one retrace a microsecond the period truncates to 0, and a speed far past it
            // carries the clock's product beyond 64 bits within microseconds.
            maxSpeed = g_tickNominalUs.load(std::memory_order_relaxed);
            if (!std::isfinite(speed) || speed > maxSpeed) {
                snprintf(refusedText, sizeof refusedText, "%s", v);
                logWhat = kRefused;
                speed = 1.0;
            }
        }
        // Fast-forward never slows the game: speeds below 1 become real time, without a log line.
        if (!(speed >= 1.0)) {
            speed = 1.0;
        }
        s_ff.speed = speed;
        s_ff.endFrame = endFrame;
        s_ff.realBaseUs = now;
        s_ff.virtBaseUs = now;
        if (speed > 1.0) {
            logWhat = kStarted;
            logFrame = endFrame;
        }
    } else if (s_ff.speed > 1.0 && g_framesRendered.load(std::memory_order_relaxed) >= s_ff.endFrame) {
        // Rebasing must come before the speed changes: the time gained so far becomes the new
        // virtual base, so the game clock goes on from the same value at real rate instead of
        // jumping back.
        s_ff.virtBaseUs = ffGameUsLocked(now);
        s_ff.realBaseUs = now;
        s_ff.speed = 1.0;
        logWhat = kEnded;
        logFrame = s_ff.endFrame;
    }
    const double speed = s_ff.speed;
    if (gameUs) {
        *gameUs = ffGameUsLocked(now);
    }
    s_ffLock.clear(std::memory_order_release);
    if (logWhat == kStarted) {
        sysLogPrintf(LOG_NOTE, "D1196 fast-forward x%.1f until frame %d", speed, logFrame);
    } else if (logWhat == kEnded) {
        sysLogPrintf(LOG_NOTE, "D1196 fast-forward ends at frame %d", logFrame);
    } else if (logWhat == kRefused) {
        sysLogPrintf(LOG_WARNING,
                     "D1196 fast-forward refused: QF_REPLAYSPEED \"%s\" is not a finite speed of at most "
                     "x%u (one retrace a microsecond); the game clock runs at real time",
                     refusedText, maxSpeed);
    }
    return speed;
}

// ---- timers -----------------------------------------------------------------------------

struct PortTimer {
    // Kept after the timer stops, so setting the same timer again finds its old slot unless
    // another timer has taken it. While the slot is active the OSTimer must stay alive, as
    // timerService reads its queue and message when it fires.
    OSTimer* os;
    u64 fireUs;
    // 0 marks a one-shot timer.
    u32 periodUs;
    int active;
};

constexpr int kTimerSlots = 8;
constexpr int kMaxFiresPerPass = 32;

pthread_mutex_t s_timerLock = PTHREAD_MUTEX_INITIALIZER;
PortTimer s_timers[kTimerSlots];

u64 countsToUs(OSTime counts) {
    // The 128-bit product keeps large counts from overflowing before the division. 46875 counts
    // give 1000 us; fractions are dropped.
    return static_cast<u64>(static_cast<unsigned __int128>(counts) * 1000000u / osClockRate);
}

// Returns UINT64_MAX with no active timer, so the minimum in tickPass falls to the retrace.
u64 timerEarliestUs() {
    u64 earliest = UINT64_MAX;
    pthread_mutex_lock(&s_timerLock);
    for (const PortTimer& t : s_timers) {
        if (t.active) {
            earliest = std::min(earliest, t.fireUs);
        }
    }
    pthread_mutex_unlock(&s_timerLock);
    return earliest;
}

// Gathers the due messages under s_timerLock and sends them after releasing it, so the queue code
// never runs with the timer lock held.
void timerService(u64 now) {
    struct Fire {
        OSTimer* t;
        OSMesgQueue* mq;
        OSMesg msg;
    };
    Fire fires[kMaxFiresPerPass];
    int n = 0;
    pthread_mutex_lock(&s_timerLock);
    for (PortTimer& t : s_timers) {
        if (!t.active || t.fireUs > now) {
            continue;
        }
        if (t.periodUs == 0) {
            if (n < kMaxFiresPerPass) {
                fires[n++] = {t.os, t.os->mq, t.os->msg};
            }
            t.active = 0;
            continue;
        }
        // Catch up: one fire for every period already past, up to the pass limit; the
        // periods beyond it are skipped without firing.
        while (t.fireUs <= now && n < kMaxFiresPerPass) {
            fires[n++] = {t.os, t.os->mq, t.os->msg};
            t.fireUs += t.periodUs;
        }
        if (t.fireUs <= now) {
            // Moves to the first period boundary after now and keeps the phase: fireUs 37000,
            // period 1000 and now 50500 give 51000.
            t.fireUs += ((now - t.fireUs) / t.periodUs + 1) * t.periodUs;
        }
    }
    pthread_mutex_unlock(&s_timerLock);
    for (int i = 0; i < n; ++i) {
        sysLogPrintf(LOG_NOTE, "timer fire: t=%p mq=%p", static_cast<void*>(fires[i].t),
                     static_cast<void*>(fires[i].mq));
        if (fires[i].mq) {
            // Non-blocking, because a full queue must not stall the thread that also makes the
            // retraces.
            osSendMesg(fires[i].mq, fires[i].msg, OS_MESG_NOBLOCK);
        }
    }
}

// ---- tick ---------------------------------------------------------------------------------

constexpr u64 kMaxSleepSliceUs = 4000;
constexpr s32 kRetraceMinFreeSlots = 3;

void postRetrace() {
    OSMesgQueue* mq = g_viRetraceMQ.load();
    if (mq) {
        // With fewer than 3 free slots the consumer is behind; it runs its frame on a later
        // retrace.
        portQueueSendIfFree(mq, g_viRetraceMsg.load(), kRetraceMinFreeSlots);
    }
}

void tickPass() {
    const u64 interval = g_tickIntervalUs.load(std::memory_order_relaxed);
    if (portDetermEnabled()) {
        // Retraces are made by their receivers in this mode.
        timerService(portKernelNowUs());
        portHeartbeatCheck();
        tickWait(interval);
        return;
    }
    u64 now = portKernelNowUs();
    if (g_nextTickUs.load() == 0) {
        g_nextTickUs.store(now + interval);
    }
    for (;;) {
        now = portKernelNowUs();
        const u64 wake = std::min(g_nextTickUs.load(), timerEarliestUs());
        if (now >= wake) {
            break;
        }
        // Short slices make the loop reread both deadlines at least about every 4 ms, so a timer
        // set by another thread during a long wait is still noticed.
        tickWait(std::min(wake - now, kMaxSleepSliceUs));
    }
    const u64 due = g_nextTickUs.load();
    // The loop may have ended for a timer alone; the retrace is then left for a later pass.
    if (now >= due) {
        // Records the scheduled time, not the slightly later wake-up.
        g_lastViUs.store(due);
        const double speed = ffUpdate(now, nullptr);
        // At the top speed a display-locked interval just under nominal would truncate to 0.
        const u64 period =
            std::max<u64>(1, static_cast<u64>(static_cast<double>(g_tickIntervalUs.load()) / speed));
        // The exchange reads and clears in one step, so a nudge stored meanwhile is kept for the
        // next retrace. With due 100000, period 16667 and nudge -200 the next one is at 116467.
        const s64 nudge = g_tickNudgeUs.exchange(0);
        s64 next = static_cast<s64>(due + period) + nudge;
        if (static_cast<s64>(now) > next) {
            // Missed retraces are not caught up: one now, then the normal period again.
            next = static_cast<s64>(now + g_tickIntervalUs.load());
        }
        g_nextTickUs.store(static_cast<u64>(next));
        postRetrace();
    }
    timerService(now);
    portHeartbeatCheck();
}

} // namespace

// ---- clocks -------------------------------------------------------------------------------

u64 portKernelNowUs(void) {
    if (auto hook = s_nowHook.load(std::memory_order_relaxed)) {
        return hook();
    }
    return sysGetMicroseconds();
}

// Passing null for either hook brings back the real clock or the real sleep.
void kernelTestSetClock(u64 (*nowUs)(void), void (*waitUs)(u64 us)) {
    s_nowHook.store(nowUs);
    s_waitHook.store(waitUs);
}

// Asking for the time also advances the fast-forward state, so this call, like the tick, may be
// the one that ends it.
u64 portGameUs(void) {
    u64 game = 0;
    ffUpdate(portKernelNowUs(), &game);
    return game;
}

OSTime osGetTime(void) {
    return portGameUs();
}

u32 osGetCount(void) {
    // Here the counter follows the deterministic tick count, not the clock.
    if (portDetermEnabled()) {
        return g_determTicks.load();
    }
    // 46.5525 counts a microsecond; the counter wraps at 2^32 like the console's.
    return static_cast<u32>(static_cast<unsigned __int128>(portGameUs()) * 465525u / 10000u);
}

void osViSetEvent(OSMesgQueue* mq, OSMesg msg, u32 retraceCount) {
    (void)retraceCount; // one message every retrace
    // The message is stored before the queue because postRetrace loads them in the opposite order:
    // once it sees the first queue, the message is there too.
    g_viRetraceMsg.store(msg);
    g_viRetraceMQ.store(mq);
}

// ---- timers -------------------------------------------------------------------------------

s32 osSetTimer(OSTimer* t, OSTime countdown, OSTime interval, OSMesgQueue* mq, OSMesg msg) {
    if (!t) {
        return -1;
    }
    const u64 now = portKernelNowUs();
    pthread_mutex_lock(&s_timerLock);
    t->interval = interval;
    t->value = countdown;
    t->mq = mq;
    t->msg = msg;
    PortTimer* slot = nullptr;
    for (PortTimer& s : s_timers) {
        // Looking for the timer's own slot first means that setting it again replaces its deadline
        // and never leaves it in two slots.
        if (s.os == t) {
            slot = &s;
            break;
        }
    }
    if (!slot) {
        for (PortTimer& s : s_timers) {
            if (!s.active) {
                slot = &s;
                break;
            }
        }
    }
    if (!slot) {
        pthread_mutex_unlock(&s_timerLock);
        return -1;
    }
    u64 period = countsToUs(interval);
    if (interval != 0 && period == 0) {
        period = 1; // a periodic timer shorter than a microsecond still moves on
    }
    const u64 start = countsToUs(countdown);
    slot->os = t;
    slot->periodUs = static_cast<u32>(std::min<u64>(period, UINT32_MAX));
    // The countdown sets only the first fire, later ones follow the period; a countdown of 0 is
    // due on the next pass.
    slot->fireUs = now + start;
    slot->active = 1;
    const u32 periodUs = slot->periodUs;
    pthread_mutex_unlock(&s_timerLock);
    sysLogPrintf(LOG_NOTE, "timer set: t=%p start=%lluus period=%uus mq=%p", static_cast<void*>(t),
                 static_cast<unsigned long long>(start), periodUs, static_cast<void*>(mq));
    return 0;
}

// Returns -1 when the timer isn't armed, which includes a one-shot that has already fired.
s32 osStopTimer(OSTimer* t) {
    s32 rc = -1;
    pthread_mutex_lock(&s_timerLock);
    for (PortTimer& s : s_timers) {
        if (s.active && s.os == t) {
            s.active = 0;
            rc = 0;
            break;
        }
    }
    pthread_mutex_unlock(&s_timerLock);
    return rc;
}

// ---- tick thread ----------------------------------------------------------------------------

namespace {
std::atomic<size_t> s_tickStackBytes{0};
} // namespace

size_t kernelTestTickStackBytes(void) {
    return s_tickStackBytes.load();
}

void* portTickThread(void* arg) {
    (void)arg;
    pthread_setname_np(pthread_self(), "tamro-tick");
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        size_t size = 0;
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
        s_tickStackBytes.store(size);
    }
    // Must run on this thread, since the raise applies to the calling thread's id.
    sysThreadRaisePriority("tick", 2);
    for (;;) {
        tickPass();
    }
    return nullptr;
}

// Runs a pass on the caller's thread. Outside deterministic mode it returns only once the clock
// reaches a deadline, so a hooked clock has to advance, for instance in the wait hook.
void kernelTestTickOnce(void) {
    tickPass();
}
