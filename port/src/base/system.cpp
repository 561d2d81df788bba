// Host services without a log of their own: console debug print, trace files, clocks,
// sleep, the "$S/" and "$E/" path roots, the executable's folder and load address.
// The log itself lives in syslog.cpp.
#include "base/system.h"
#include "base/system_testhooks.h"

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Start of this program's own ELF header: its load address.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));

namespace {

constexpr int kPathMax = 1024;
constexpr int kTraceSlots = 4;

// ---- executable folder ----------------------------------------------------------------

// Filled once (a test hook may fill it again). Plain storage: threads may still resolve paths
// while the process exits.
char s_exeDir[kPathMax];
bool s_exeDirKnown;
pthread_once_t s_exeDirOnce = PTHREAD_ONCE_INIT;
char s_exeDirOverride[kPathMax];

void exeDirInit() {
    if (s_exeDirOverride[0] != '\0') {
        snprintf(s_exeDir, sizeof s_exeDir, "%s", s_exeDirOverride);
        s_exeDirKnown = true;
        return;
    }
    char full[kPathMax];
    ssize_t n = readlink("/proc/self/exe", full, sizeof full);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof full)) {
        s_exeDir[0] = '\0';
        s_exeDirKnown = false;
        return;
    }
    full[n] = '\0';
    char* slash = strrchr(full, '/');
    if (slash == nullptr) {
        s_exeDir[0] = '\0';
        s_exeDirKnown = false;
        return;
    }
    *slash = '\0'; // "/prog" leaves "", so "$E/x" becomes "/x"
    memcpy(s_exeDir, full, static_cast<size_t>(slash - full) + 1);
    s_exeDirKnown = true;
}

// The folder "$E/" stands for. When it cannot be found the current folder is used rather
// than an empty prefix, which would turn "$E/x" into the root's "/x".
const char* exeDirForJoin() {
    pthread_once(&s_exeDirOnce, exeDirInit);
    return s_exeDirKnown ? s_exeDir : ".";
}

// ---- sleep and timer set-up -----------------------------------------------------------

std::atomic<int> s_timerSetupDone{0};

// Linux timers already have sub-millisecond resolution and nothing throttles them, so the
// one-time set-up (and its renewal on focus) has no work; the flag still marks it done.
void timerSetupOnce() {
    int expected = 0;
    s_timerSetupDone.compare_exchange_strong(expected, 1);
}

// ---- trace files ----------------------------------------------------------------------

struct TraceSlot {
    char path[kPathMax]; // a copy: callers' strings need not outlive the call
    FILE* file;
};

TraceSlot s_traces[kTraceSlots];
std::atomic_flag s_traceLock = ATOMIC_FLAG_INIT;

} // namespace

// ---- console debug print --------------------------------------------------------------

void osSyncPrintf(const char* fmt, ...) {
    if (fmt == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fflush(stderr);
}

int qfTracePrintf(const char* path, const char* fmt, ...) {
    if (path == nullptr || fmt == nullptr || strlen(path) >= static_cast<size_t>(kPathMax)) {
        return 0;
    }
    while (s_traceLock.test_and_set(std::memory_order_acquire)) {
        sysCpuRelax();
    }
    TraceSlot* slot = nullptr;
    for (TraceSlot& t : s_traces) {
        if (t.path[0] != '\0' && strcmp(t.path, path) == 0) {
            slot = &t;
            break;
        }
    }
    if (slot == nullptr) {
        for (TraceSlot& t : s_traces) {
            if (t.path[0] == '\0') {
                slot = &t;
                snprintf(t.path, sizeof t.path, "%s", path);
                break;
            }
        }
    }
    int written = 0;
    if (slot != nullptr) {
        if (slot->file == nullptr) {
            slot->file = fopen(slot->path, "ae");
            if (slot->file != nullptr) {
                setvbuf(slot->file, nullptr, _IONBF, 0);
            }
        }
        if (slot->file != nullptr) {
            va_list ap;
            va_start(ap, fmt);
            written = vfprintf(slot->file, fmt, ap);
            va_end(ap);
            if (written < 0) {
                written = 0;
            }
        }
    }
    s_traceLock.clear(std::memory_order_release);
    return written;
}

// ---- clocks ---------------------------------------------------------------------------

u64 sysGetMicroseconds(void) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<u64>(ts.tv_sec) * 1000000u + static_cast<u64>(ts.tv_nsec) / 1000u;
}

s64 sysGetTime(void) {
    return static_cast<s64>(time(nullptr));
}

void sysSleep(u64 micros) {
    timerSetupOnce();
    u64 ms = (micros + 999) / 1000;
    if (ms == 0) {
        ms = 1; // a zero request still yields the processor for one tick
    }
    // An absolute deadline keeps the sleep whole when a signal interrupts it.
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    due.tv_sec += static_cast<time_t>(ms / 1000);
    due.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
    if (due.tv_nsec >= 1000000000) {
        due.tv_sec += 1;
        due.tv_nsec -= 1000000000;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

void sysSleepUntilUs(u64 monoUs) {
    timerSetupOnce();
    timespec due;
    due.tv_sec = static_cast<time_t>(monoUs / 1000000u);
    due.tv_nsec = static_cast<long>((monoUs % 1000000u) * 1000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

void sysTimerReassert(void) {
    timerSetupOnce();
}

void sysCpuRelax(void) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// ---- paths ----------------------------------------------------------------------------

const char* sysResolvePath(const char* path) {
    thread_local char buf[kPathMax];
    if (path == nullptr) {
        buf[0] = '\0';
        return buf;
    }
    // A result longer than the buffer is cut to it (the open that follows fails plainly); a
    // failed format leaves no stale bytes behind.
    int n = 0;
    if (strncmp(path, "$E/", 3) == 0) {
        n = snprintf(buf, sizeof buf, "%s/%s", exeDirForJoin(), path + 3);
    } else if (strncmp(path, "$S/", 3) == 0) {
        struct stat st;
        if (stat("data", &st) == 0) {
            n = snprintf(buf, sizeof buf, "data/%s", path + 3);
        } else {
            n = snprintf(buf, sizeof buf, "%s/data/%s", exeDirForJoin(), path + 3);
        }
    } else {
        n = snprintf(buf, sizeof buf, "%s", path);
    }
    if (n < 0) {
        buf[0] = '\0';
    }
    return buf;
}

const char* sysGetExeDir(void) {
    return exeDirForJoin();
}

int sysStderrIsFileOrPipe(void) {
    struct stat st;
    return fstat(2, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) ? 1 : 0;
}

const void* sysImageBase(void) {
    return __ehdr_start;
}

// ---- test hooks -----------------------------------------------------------------------

void sysTestSetExeDir(const char* dir) {
    snprintf(s_exeDirOverride, sizeof s_exeDirOverride, "%s", dir ? dir : "");
    // Taken at once, even after paths were resolved, so each case of a test program can name
    // its own folder and give the real one back ("") when it ends.
    pthread_once(&s_exeDirOnce, exeDirInit);
    exeDirInit();
}
