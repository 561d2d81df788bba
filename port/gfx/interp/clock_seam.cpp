#include "gfx/interp/clock_seam.h"

#include <atomic>
#include <cmath>

#include "base/system.h"
#include "gfx/sdl/gfx_sdl.h"
#include "kernel/kernel.h"

namespace {

s64 hostNow(void) {
    return static_cast<s64>(portKernelNowUs());
}

void hostSleep(s64 us) {
    if (us > 0) {
        sysSleep(static_cast<u64>(us));
    }
}

int hostSwapInterval(void) {
    return gfx_sdl.get_swap_interval != nullptr ? gfx_sdl.get_swap_interval() : -1;
}

const InterpClock kHost = {
    hostNow, hostSleep, sysCpuRelax, gfx_sdl_get_refresh_mhz, gfx_sdl_scanline_frac, hostSwapInterval};

InterpClock s_fake;
// The worker reads the table while a test thread may have set it: published once, atomically.
std::atomic<const InterpClock*> s_clock{&kHost};

const InterpClock& clk(void) {
    return *s_clock.load(std::memory_order_acquire);
}

} // namespace

void interpSetClock(const InterpClock* clock) {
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

void interpSleepUs(s64 us) {
    clk().sleepUs(us);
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

int interpWaitUntil(s64 dueUs, int (*leave)(void* ctx), void* ctx) {
    for (;;) {
        if (leave != nullptr && leave(ctx) != 0) {
            return 0;
        }
        const s64 left = dueUs - interpNowUs();
        if (left <= 0) {
            return 1;
        }
        if (left > 2000) {
            interpSleepUs(1000);
        } else {
            clk().relax();
        }
    }
}
