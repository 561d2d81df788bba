#include "kernel/threadprio.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "base/system.h"

namespace {

// Linux raises a single thread through its nice value (setpriority on the thread id). Lower
// than the default 0 needs CAP_SYS_NICE or an RLIMIT_NICE allowance; without it the raise
// is refused and logged.
constexpr int kNiceAboveNormal = -5;
constexpr int kNiceHighest = -10;

std::atomic<int> s_enabled{-1}; // -1 until QF_THREADPRIO is read

bool raiseEnabled() {
    int v = s_enabled.load(std::memory_order_relaxed);
    if (v < 0) {
        const char* e = getenv("QF_THREADPRIO");
        v = (e && e[0] == '1') ? 1 : 0;
        s_enabled.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

} // namespace

void sysThreadRaisePriority(const char* role, int level) {
    if (!raiseEnabled()) {
        return;
    }
    const bool highest = level >= 2;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), highest ? kNiceHighest : kNiceAboveNormal) !=
        0) {
        sysLogPrintf(LOG_WARNING, "D959: %s thread priority not raised (error %lu)", role,
                     static_cast<unsigned long>(errno));
        return;
    }
    sysLogPrintf(LOG_NOTE, "D959: %s thread priority %s", role, highest ? "highest" : "above normal");
}
