// The log: one line at a level to standard error and "$S/tamro.log". Lines below error level
// go through a ring drained by a writer thread, so logging threads never wait on file output.
// Also the fatal exit, queued file appends and the clock-correlation line.
//
// All state is plain static storage: other threads may log while the process exits, so no
// destructor may tear any of it down.
#include "base/system.h"
#include "base/system_testhooks.h"

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr u32 kLineSize = 1024;
constexpr u32 kMaxLineChars = 1022; // plus the newline
constexpr u32 kRingSlots = 2048;
constexpr u32 kRingMask = kRingSlots - 1;
constexpr u32 kAppendSlots = 256;
constexpr u32 kAppendPathSize = 512;
constexpr u32 kAppendTextSize = 160;
constexpr u32 kBatchLines = 64;
constexpr u32 kBatchAppends = 16;
constexpr u64 kFileCapBytes = 8388607; // past this the file takes no more lines

const char* const kLevelTags[] = {"ERROR", "WARN ", "NOTE ", "INFO ", "DEBUG"};

struct AppendRequest {
    char path[kAppendPathSize];
    char text[kAppendTextSize];
};

// Lock order: output mutex, then ring mutex.
pthread_mutex_t s_outMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t s_ringMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_ringCond = PTHREAD_COND_INITIALIZER;

// Under the ring mutex.
char s_ring[kRingSlots][kLineSize];
u16 s_ringLen[kRingSlots];
u32 s_ringHead;
u32 s_ringCount;
u32 s_dropped;
AppendRequest s_appends[kAppendSlots];
u32 s_appendHead;
u32 s_appendCount;
bool s_writerHeld;   // test seam
bool s_writerParked; // the writer waits with nothing to do or held
pthread_cond_t s_parkedCond = PTHREAD_COND_INITIALIZER;

// Under the output mutex.
FILE* s_logFile;
u64 s_logBytes;
bool s_logCapped;
char s_batchLines[kBatchLines][kLineSize];
u16 s_batchLen[kBatchLines];
AppendRequest s_batchAppends[kBatchAppends];
char s_batchOut[kBatchLines * kLineSize];

std::atomic<bool> s_openTried{false};
std::atomic<bool> s_async{false};

const char* levelTag(int level) {
    if (level < 0) {
        return kLevelTags[LOG_ERROR];
    }
    return level > LOG_DEBUG ? kLevelTags[LOG_DEBUG] : kLevelTags[level];
}

// Formats "[tag] text" into line (kLineSize bytes), cut to 1,022 characters plus a newline.
// Returns the length including the newline.
u32 formatLine(char* line, const char* prefix, const char* fmt, va_list ap) {
    int head = snprintf(line, kLineSize, "%s", prefix);
    int body = fmt ? vsnprintf(line + head, kLineSize - static_cast<u32>(head), fmt, ap) : -1;
    if (body <= 0) {
        line[head] = '\0';
    }
    u32 len = static_cast<u32>(strlen(line));
    if (len > kMaxLineChars) {
        len = kMaxLineChars;
    }
    line[len] = '\n';
    line[len + 1] = '\0';
    return len + 1;
}

void appendNow(const char* path, const char* text) {
    FILE* f = fopen(path, "ae");
    if (f == nullptr) {
        return; // a target that cannot be opened is skipped silently
    }
    fputs(text, f);
    fclose(f);
}

// Output mutex held. A line is written whole or the file is capped.
void writeFileLocked(const char* line, u32 len) {
    if (s_logFile == nullptr || s_logCapped) {
        return;
    }
    if (fwrite(line, 1, len, s_logFile) != len) {
        s_logCapped = true;
        return;
    }
    s_logBytes += len;
    if (s_logBytes > kFileCapBytes) {
        fputs("[NOTE ] log: size cap reached, further lines go to stderr only\n", s_logFile);
        fflush(s_logFile);
        s_logCapped = true;
        return;
    }
    if (!s_async.load(std::memory_order_relaxed)) {
        fflush(s_logFile);
    }
}

void writeBothLocked(const char* line, u32 len) {
    fwrite(line, 1, len, stderr);
    writeFileLocked(line, len);
}

bool pendingLocked() {
    return s_ringCount > 0 || s_dropped > 0 || s_appendCount > 0;
}

// Output mutex held. Empties the ring and the append queue in batches.
void drainLocked(int flush) {
    for (;;) {
        u32 lines = 0;
        u32 appends = 0;
        pthread_mutex_lock(&s_ringMutex);
        while (lines < kBatchLines && s_ringCount > 0) {
            u32 len = s_ringLen[s_ringHead];
            memcpy(s_batchLines[lines], s_ring[s_ringHead], len);
            s_batchLen[lines] = static_cast<u16>(len);
            s_ringHead = (s_ringHead + 1) & kRingMask;
            s_ringCount--;
            lines++;
        }
        u32 dropped = s_dropped;
        s_dropped = 0;
        while (appends < kBatchAppends && s_appendCount > 0) {
            s_batchAppends[appends] = s_appends[s_appendHead];
            s_appendHead = (s_appendHead + 1) % kAppendSlots;
            s_appendCount--;
            appends++;
        }
        pthread_mutex_unlock(&s_ringMutex);

        if (lines == 0 && appends == 0 && dropped == 0) {
            break;
        }
        for (u32 i = 0; i < appends; i++) {
            appendNow(s_batchAppends[i].path, s_batchAppends[i].text);
        }
        if (dropped > 0) {
            char warn[96];
            int n = snprintf(warn, sizeof warn, "[WARN ] log: %u line(s) dropped (ring full)\n", dropped);
            writeBothLocked(warn, static_cast<u32>(n));
        }
        if (lines > 0) {
            // One write to standard error for the batch; the file takes lines one by one so
            // the size cap falls on a line boundary.
            size_t out = 0;
            for (u32 i = 0; i < lines; i++) {
                memcpy(s_batchOut + out, s_batchLines[i], s_batchLen[i]);
                out += s_batchLen[i];
            }
            fwrite(s_batchOut, 1, out, stderr);
            for (u32 i = 0; i < lines; i++) {
                writeFileLocked(s_batchLines[i], s_batchLen[i]);
            }
        }
    }
    if (flush && s_logFile != nullptr) {
        fflush(s_logFile);
    }
}

bool logSyncRequested() {
    const char* v = getenv("QF_LOGSYNC");
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// Creates the folder that will hold `path` when it is missing (one level: a fresh install
// has the executable's folder but no "data" folder in it yet).
void makeParentFolder(const char* path) {
    char dir[kLineSize];
    snprintf(dir, sizeof dir, "%s", path);
    char* slash = strrchr(dir, '/');
    if (slash == nullptr || slash == dir) {
        return;
    }
    *slash = '\0';
    struct stat st;
    if (stat(dir, &st) != 0) {
        mkdir(dir, 0777);
    }
}

} // namespace

void sysLogPrintf(int level, const char* fmt, ...) {
    char line[kLineSize];
    char prefix[16];
    snprintf(prefix, sizeof prefix, "[%s] ", levelTag(level));
    va_list ap;
    va_start(ap, fmt);
    u32 len = formatLine(line, prefix, fmt, ap);
    va_end(ap);

    if (level > LOG_ERROR && s_async.load(std::memory_order_acquire)) {
        pthread_mutex_lock(&s_ringMutex);
        if (s_ringCount < kRingSlots) {
            u32 slot = (s_ringHead + s_ringCount) & kRingMask;
            memcpy(s_ring[slot], line, len + 1);
            s_ringLen[slot] = static_cast<u16>(len);
            s_ringCount++;
        } else {
            s_dropped++;
        }
        pthread_cond_signal(&s_ringCond);
        pthread_mutex_unlock(&s_ringMutex);
        return;
    }

    // Error lines (and every line without a writer) follow whatever was queued before them
    // and reach both outputs before the call returns.
    pthread_mutex_lock(&s_outMutex);
    drainLocked(0);
    writeBothLocked(line, len);
    if (s_logFile != nullptr) {
        fflush(s_logFile);
    }
    pthread_mutex_unlock(&s_outMutex);
}

void sysLogDrain(int flush) {
    pthread_mutex_lock(&s_outMutex);
    drainLocked(flush);
    pthread_mutex_unlock(&s_outMutex);
}

void* sysLogThread(void*) {
    pthread_mutex_lock(&s_ringMutex);
    for (;;) {
        while (s_writerHeld || !pendingLocked()) {
            if (!s_writerParked) {
                s_writerParked = true;
                pthread_cond_broadcast(&s_parkedCond);
            }
            pthread_cond_wait(&s_ringCond, &s_ringMutex);
        }
        s_writerParked = false;
        pthread_mutex_unlock(&s_ringMutex);
        sysLogDrain(1);
        pthread_mutex_lock(&s_ringMutex);
    }
    return nullptr;
}

void sysLogCloseFile(void) {
    sysLogDrain(1);
}

void sysLogOpenFile(void) {
    if (s_openTried.exchange(true)) {
        return;
    }
    char path[kLineSize];
    char prev[kLineSize];
    snprintf(path, sizeof path, "%s", sysResolvePath("$S/tamro.log"));
    snprintf(prev, sizeof prev, "%s", sysResolvePath("$S/tamro.prev.log"));

    makeParentFolder(path);
    // rename replaces the previous run's file in one step; without a current log the old
    // previous-run file goes, as it would have been replaced.
    if (rename(path, prev) != 0 && errno == ENOENT) {
        remove(prev);
    }
    FILE* f = fopen(path, "we");
    if (f == nullptr) {
        sysLogPrintf(LOG_WARNING, "log: cannot open %s, stderr only", path);
        return;
    }
    pthread_mutex_lock(&s_outMutex);
    s_logFile = f;
    s_logBytes = 0;
    s_logCapped = false;
    pthread_mutex_unlock(&s_outMutex);
    atexit(sysLogCloseFile);

    if (logSyncRequested()) {
        return;
    }
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Lines may be queued only once the writer exists; switching first would strand them
    // when the thread fails to start.
    if (pthread_create(&thread, &attr, sysLogThread, nullptr) == 0) {
        pthread_setname_np(thread, "tamro-log");
        s_async.store(true, std::memory_order_release);
    }
    pthread_attr_destroy(&attr);
}

void sysAppendFileAsync(const char* path, const char* text) {
    if (path == nullptr || text == nullptr) {
        return;
    }
    // A path too long for the queue is appended here rather than cut into another name.
    if (s_async.load(std::memory_order_acquire) && strlen(path) < kAppendPathSize) {
        pthread_mutex_lock(&s_ringMutex);
        if (s_appendCount < kAppendSlots) {
            AppendRequest& r = s_appends[(s_appendHead + s_appendCount) % kAppendSlots];
            snprintf(r.path, sizeof r.path, "%s", path);
            snprintf(r.text, sizeof r.text, "%s", text);
            s_appendCount++;
            pthread_cond_signal(&s_ringCond);
            pthread_mutex_unlock(&s_ringMutex);
            return;
        }
        pthread_mutex_unlock(&s_ringMutex);
    }
    appendNow(path, text);
}

namespace {
void (*s_fatalHandler)(const char* line) = nullptr;
} // namespace

void sysSetFatalHandlerForFuzzing(void (*handler)(const char* line)) {
    s_fatalHandler = handler;
}

void sysFatalError(const char* fmt, ...) {
    char line[kLineSize];
    char text[1016]; // at most 1,015 characters of the caller's text
    text[0] = '\0';
    if (fmt != nullptr) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text, sizeof text, fmt, ap);
        va_end(ap);
    }
    snprintf(line, sizeof line, "[FATAL] %s", text);
    u32 len = static_cast<u32>(strlen(line));
    if (len > kMaxLineChars) {
        len = kMaxLineChars;
    }
    line[len] = '\n';
    line[len + 1] = '\0';
    len++;

    sysLogDrain(1);
    fflush(stdout);
    fflush(stderr);
    pthread_mutex_lock(&s_outMutex);
    writeBothLocked(line, len);
    if (s_logFile != nullptr) {
        fflush(s_logFile);
    }
    pthread_mutex_unlock(&s_outMutex);
    if (s_fatalHandler != nullptr) {
        s_fatalHandler(line);
    }
    abort();
}

void sysLogClockCorrelation(void) {
    // Wall clock as 100 ns units since 1601, the unit log readers correlate with.
    auto fileTime = [] {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return (static_cast<u64>(ts.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<u64>(ts.tv_nsec) / 100u;
    };
    u64 before = fileTime();
    u64 us = sysGetMicroseconds();
    u64 after = fileTime();
    u64 mid = before / 2 + after / 2 + (before % 2 + after % 2) / 2;
    u64 halfSpread = (after - before) / 2;
    sysLogPrintf(LOG_NOTE, "D1188 clock: us=%llu filetime=%llu (+-%llu)", static_cast<unsigned long long>(us),
                 static_cast<unsigned long long>(mid), static_cast<unsigned long long>(halfSpread));
}

// ---- test hooks -----------------------------------------------------------------------

void sysLogTestHoldWriter(int hold) {
    pthread_mutex_lock(&s_ringMutex);
    s_writerHeld = hold != 0;
    if (hold) {
        while (s_async.load(std::memory_order_acquire) && !s_writerParked) {
            pthread_cond_wait(&s_parkedCond, &s_ringMutex);
        }
    } else {
        pthread_cond_broadcast(&s_ringCond);
    }
    pthread_mutex_unlock(&s_ringMutex);
}

int sysLogCrashDrain(void) {
    // Called from a fatal-signal handler. The writer thread may be in the middle of a batch:
    // wait for it a little (never for ever: the faulting thread itself may hold the lock),
    // then keep the output locked so no queued line lands inside the report. The process
    // ends after the report, so the lock is never given back.
    bool locked = false;
    for (int i = 0; i < 200 && !locked; i++) {
        locked = pthread_mutex_trylock(&s_outMutex) == 0;
        if (!locked) {
            const timespec ms = {0, 1000000};
            nanosleep(&ms, nullptr);
        }
    }
    if (!locked) {
        return s_logFile != nullptr ? fileno(s_logFile) : -1;
    }
    if (pthread_mutex_trylock(&s_ringMutex) == 0) {
        pthread_mutex_unlock(&s_ringMutex);
        drainLocked(1);
    }
    return s_logFile != nullptr && !s_logCapped ? fileno(s_logFile) : -1;
}
