#include "gfx/interp/clock_seam.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/system.h"
#include "gfx/sdl/gfx_sdl.h"
#include "kernel/kernel.h"

namespace {

s64 hostNow(void) {
    return static_cast<s64>(portKernelNowUs());
}

// The kernel's clock may be another than the monotonic one the system sleeps on: the moment
// is turned into a span of it once, then slept to as a moment of the system's clock.
void hostSleepUntil(s64 dueUs) {
    const s64 left = dueUs - hostNow();
    if (left > 0) {
        sysSleepUntilUs(sysGetMicroseconds() + static_cast<u64>(left));
    }
}

int hostSwapInterval(void) {
    return gfx_sdl.get_swap_interval != nullptr ? gfx_sdl.get_swap_interval() : -1;
}

const InterpClock kHost = {
    hostNow, hostSleepUntil, sysCpuRelax, gfx_sdl_get_refresh_mhz, gfx_sdl_scanline_frac, hostSwapInterval};

InterpClock s_fake;
// The worker reads the table while a test thread may have set it: published once, atomically.
std::atomic<const InterpClock*> s_clock{&kHost};

const InterpClock& clk(void) {
    return *s_clock.load(std::memory_order_acquire);
}

// How late sleeps wake, as a running average in sixteenths of a microsecond.
constexpr s64 kLateStartUs = 100;
constexpr s64 kLateSampleMaxUs = 1500; // a wake-up later than this is the machine, not the timer
constexpr s64 kTailMinUs = 100, kTailMaxUs = 1500;
constexpr s64 kLeaveStepUs = 1000;
std::atomic<s64> s_late16{kLateStartUs * 16};

s64 tailUs(void) {
    const s64 t = 2 * s_late16.load(std::memory_order_relaxed) / 16 + 50;
    return std::clamp(t, kTailMinUs, kTailMaxUs);
}

void learnLate(s64 lateUs) {
    const s64 sample = std::clamp<s64>(lateUs, 0, kLateSampleMaxUs) * 16;
    const s64 cur = s_late16.load(std::memory_order_relaxed);
    s_late16.store(cur + (sample - cur) / 10, std::memory_order_relaxed);
}

} // namespace

void interpSetClock(const InterpClock* clock) {
    s_late16.store(kLateStartUs * 16, std::memory_order_relaxed);
    if (clock == nullptr) {
        s_clock.store(&kHost, std::memory_order_release);
        return;
    }
    s_fake = *clock;
    s_clock.store(&s_fake, std::memory_order_release);
}

s64 interpNowUs(void) {
    return clk().nowUs();
}

int interpRefreshMhz(void) {
    const int m = clk().refreshMhz();
    return m > 0 ? m : 0;
}

int interpRefreshHz(void) {
    const int m = interpRefreshMhz();
    return m > 0 ? (m + 500) / 1000 : 0;
}

double interpScanFrac(void) {
    const double f = clk().scanFrac();
    // Anything outside a scan (or not a number) counts as no reading.
    return std::isfinite(f) && f >= 0.0 && f < 1.0 ? f : -1.0;
}

int interpSwapInterval(void) {
    return clk().swapInterval();
}

int interpSpinTailUs(void) {
    return static_cast<int>(tailUs());
}

int interpWaitUntil(s64 dueUs, int (*leave)(void* ctx), void* ctx) {
    const s64 tail = tailUs(); // one stretch for the whole wait: what it learns is for the next
    for (;;) {
        if (leave != nullptr && leave(ctx) != 0) {
            return 0;
        }
        const s64 now = interpNowUs();
        const s64 left = dueUs - now;
        if (left <= 0) {
            return 1;
        }
        if (left <= tail) {
            clk().relax();
            continue;
        }
        s64 wake = dueUs - tail;
        if (leave != nullptr && wake - now > kLeaveStepUs) {
            wake = now + kLeaveStepUs;
        }
        clk().sleepUntilUs(wake);
        learnLate(interpNowUs() - wake);
    }
}
