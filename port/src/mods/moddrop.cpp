// Mod drops: the queue and its worker thread, the on-screen notice, drops on the executable
// and the scripted drops of QF_MODDROP.
#include "mods/moddrop.h"

#include <SDL.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

#include "base/logtext.h"
#include "base/system.h"
#include "mods/moddrop_intake.h"
#include "mods/rommodimport.h"

namespace {

// Takes mods dropped on the game and imports them away from the main loop. moddropHandleDrop
// copies a path into a ring queue, and one detached worker runs the jobs in order through
// mdIntake, rommodImportFile and mdReport; dropped text is first turned into a path by textPath.
// Command line paths bypass the queue: moddropBootArgs takes them in and moddropBootReport reports
// them later. Progress is posted with mdNotice and read with moddropNoticeText under a separate
// spin lock. moddropPumpTick pushes scripted drops and times the frames that pass while a job
// runs.
constexpr int kQueueMax = 8;
constexpr int kBootMax = 8;
constexpr int kScriptMax = 8;
constexpr int kGapRing = 128;

// Queue, guarded by s_mx.
SDL_mutex* s_mx = nullptr;
// Serves two waits, for a filled queue and for the end of s_hold, so each waiter tests its own
// condition again after waking.
SDL_cond* s_cv = nullptr;
// Holds strdup copies. A path belongs to the queue until the worker takes it out, and the worker
// frees it.
char* s_q[kQueueMax];
int s_qHead = 0;
int s_qN = 0;
// 1 from the moment a job leaves the queue until its work is over, so s_qN + s_busy is the number
// of jobs ahead of a new drop.
int s_busy = 0;
int s_hold = 0; // test seam
// Job n is kept in slot n % 16, so timeFrames can still name a job whose path the worker has
// freed.
char s_jobName[16][96];
int s_jobN = 0;
SDL_Thread* s_thr = nullptr;
// Plain C++ atomics: their ordering is visible to the thread checker, SDL's are not.
std::atomic<int> s_jobsStarted{0};
// Both counters only grow, and one worker runs the jobs in order, so a value of n or more here
// means that job n is done.
std::atomic<int> s_jobsDone{0};
std::mutex s_startMx; // the worker is started once, whoever asks first

// Start-up drops, on the start-up thread only.
mdJob s_boot[kBootMax];
int s_bootN = 0;

// Notice, guarded by the spin lock s_nLock.
std::atomic_flag s_nLock = ATOMIC_FLAG_INIT;
char s_nText[96];
// 0 keeps the notice up until another replaces it; a positive value is its time on screen in
// milliseconds.
int s_nHoldMs = 0;
Uint32 s_nStart = 0;
Uint32 s_nUntil = 0;
bool s_nExpires = false; // s_nUntil is set

// Atomic because the worker reads it too, through mdNotice. Null selects the system clock.
std::atomic<uint64_t (*)(void)> s_clock{nullptr};

// Scripted drops and frame-gap statistics: window thread only.
struct ScriptedDrop {
    char path[kMdPathMax];
    unsigned frame;
    bool fired;
};
ScriptedDrop s_script[kScriptMax];
int s_scriptN = 0;
bool s_pumpStarted = false;
double s_gaps[kGapRing];
unsigned s_gapN = 0;
unsigned s_gapAt = 0;
unsigned s_lastFrame = 0;
uint64_t s_lastFrameUs = 0;
bool s_haveFrame = false;
int s_jobsSeen = 0; // jobs whose start was logged
int s_timedJob = 0; // the job being timed, 0 for none
unsigned s_timedFrame = 0;
uint64_t s_timedUs = 0;
double s_timedLongest = 0;

// The acquire pairs with the release in clear, so the new holder sees the text and times the last
// one wrote. A thread that already holds the lock must not call this again, or it spins forever.
void lockNotice() {
    while (s_nLock.test_and_set(std::memory_order_acquire)) {
        sysCpuRelax();
    }
}

uint64_t nowUs() {
    uint64_t (*clock)(void) = s_clock.load();
    return clock != nullptr ? clock() : sysGetMicroseconds();
}

// The 32-bit value wraps after about 49.7 days, so times have to be compared by their difference.
Uint32 nowMs() {
    return Uint32(nowUs() / 1000u);
}

unsigned long threadId() {
    return static_cast<unsigned long>(SDL_ThreadID());
}

// The last part of a path, trailing slashes aside.
std::string baseName(const char* path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const size_t slash = p.rfind('/');
    // "/mods/a/" gives "a", while a lone "/" is returned as it is and not as an empty name.
    return slash == std::string::npos || slash + 1 == p.size() ? p : p.substr(slash + 1);
}

// The -1 for other characters is what makes textPath keep a malformed escape as plain text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Only a job that mdIntake marks as kind 1 goes through rommodImportFile; other accepted kinds are
// reported at once. When mdIntake returns false, nothing is reported here.
void runJob(const char* path) {
    mdJob* j = new mdJob;
    if (mdIntake(path, j)) {
        if (j->kind == 1) {
            mdNotice(0, "Importing mod '%.32s'", j->stem);
            sysLogPrintf(LOG_INFO,
                         "moddrop: importing '%s' on the worker thread (%lu) via the boot-scan path",
                         logEscape(j->name).c_str(), threadId());
            const int rc = rommodImportFile(j->root, j->name, 1);
            sysLogPrintf(LOG_INFO, "moddrop: rommodImportFile('%s') = %d", logEscape(j->name).c_str(), rc);
        }
        mdReport(j);
    }
    delete j;
}

// Holds s_mx while it changes the queue but not during the import, so new drops can be queued
// while a job runs.
int mdWorker(void*) {
    for (;;) {
        SDL_LockMutex(s_mx);
        while (s_qN == 0) {
            SDL_CondWait(s_cv, s_mx);
        }
        char* path = s_q[s_qHead];
        s_q[s_qHead] = nullptr;
        s_qHead = (s_qHead + 1) % kQueueMax;
        s_qN--;
        s_busy = 1;
        const int job = s_jobN + 1;
        // Stored before s_jobsStarted goes up, so whoever sees the new count also finds the name.
        snprintf(s_jobName[job % 16], sizeof s_jobName[0], "%s", baseName(path).c_str());
        s_jobN = job;
        s_jobsStarted.fetch_add(1);
        // A held job is already out of the queue and counted as started, but none of its work has
        // begun.
        while (s_hold) {
            SDL_CondWait(s_cv, s_mx);
        }
        SDL_UnlockMutex(s_mx);

        sysLogPrintf(LOG_INFO, "moddrop: worker (thread %lu) takes '%s'", threadId(),
                     logEscape(path).c_str());
        mdNotice(0, "Adding mod %.40s", baseName(path).c_str());
        runJob(path);
        free(path);

        SDL_LockMutex(s_mx);
        s_busy = 0;
        SDL_UnlockMutex(s_mx);
        // Raised last, after s_busy is cleared and the path is freed.
        s_jobsDone.fetch_add(1);
    }
    return 0;
}

// 1 when the worker runs (started now or before).
int mdStartWorker() {
    std::lock_guard<std::mutex> lock(s_startMx);
    // Mutex and condition exist together or not at all: if one cannot be created, both are dropped
    // and a later call tries again.
    if (s_mx == nullptr) {
        s_mx = SDL_CreateMutex();
        s_cv = SDL_CreateCond();
        if (s_mx == nullptr || s_cv == nullptr) {
            sysLogPrintf(LOG_ERROR, "moddrop: cannot create the queue: %s", SDL_GetError());
            SDL_DestroyCond(s_cv);
            SDL_DestroyMutex(s_mx);
            s_cv = nullptr;
            s_mx = nullptr;
            return 0;
        }
    }
    if (s_thr == nullptr) {
        s_thr = SDL_CreateThread(mdWorker, "tamro-moddrop", nullptr);
        if (s_thr == nullptr) {
            sysLogPrintf(LOG_ERROR, "moddrop: cannot start the import thread: %s", SDL_GetError());
            return 0;
        }
        // From here on s_thr only marks that the worker was started; a detached thread must not be
        // waited for.
        SDL_DetachThread(s_thr);
    }
    return 1;
}

// Reads QF_MODDROP: "path[@frame]|..." (frame 60 unless given).
void armScriptedDrops() {
    const char* v = getenv("QF_MODDROP");
    if (v == nullptr || v[0] == '\0') {
        return;
    }
    std::string all = v;
    size_t at = 0;
    // at may equal the size, which gives an empty last item that is dropped below; the next end +
    // 1 then ends the loop.
    while (at <= all.size() && s_scriptN < kScriptMax) {
        size_t end = all.find('|', at);
        if (end == std::string::npos) {
            end = all.size();
        }
        std::string item = all.substr(at, end - at);
        at = end + 1;
        unsigned frame = 60;
        const size_t sign = item.rfind('@');
        if (sign != std::string::npos && sign + 1 < item.size() &&
            item.find_first_not_of("0123456789", sign + 1) == std::string::npos) {
            frame = unsigned(strtoul(item.c_str() + sign + 1, nullptr, 10));
            item.resize(sign);
        }
        if (item.empty() || item.size() >= size_t(kMdPathMax)) {
            continue;
        }
        ScriptedDrop& d = s_script[s_scriptN++];
        snprintf(d.path, sizeof d.path, "%s", item.c_str());
        d.frame = frame;
        d.fired = false;
    }
    sysLogPrintf(LOG_INFO, "moddrop: QF_MODDROP armed (%d drop%s)", s_scriptN, s_scriptN == 1 ? "" : "s");
}

// Records the gap between frames and follows one job at a time. Calls that repeat a frame number
// add no gap, and jobs that start while another is timed are picked up later, in order.
void timeFrames(unsigned frame) {
    const uint64_t now = nowUs();
    if (!s_haveFrame) {
        s_haveFrame = true;
        s_lastFrame = frame;
        s_lastFrameUs = now;
    } else if (frame != s_lastFrame) {
        const double gap = double(now - s_lastFrameUs) / 1000.0;
        s_gaps[s_gapAt] = gap;
        s_gapAt = (s_gapAt + 1) % kGapRing;
        if (s_gapN < unsigned(kGapRing)) {
            s_gapN++;
        }
        // Runs before a new job is picked up below, so the gap in which a job is first noticed
        // counts for the frames before it and not for the job.
        if (s_timedJob != 0 && gap > s_timedLongest) {
            s_timedLongest = gap;
        }
        s_lastFrame = frame;
        s_lastFrameUs = now;
    }
    // If jobs 1 and 2 have both started, job 1 is timed first and job 2 is picked up on a call
    // after job 1 was logged as done.
    if (s_timedJob == 0 && s_jobsStarted.load() > s_jobsSeen) {
        s_timedJob = ++s_jobsSeen;
        double longest = 0;
        for (unsigned i = 0; i < s_gapN; i++) {
            longest = s_gaps[i] > longest ? s_gaps[i] : longest;
        }
        sysLogPrintf(LOG_INFO,
                     "moddrop: main loop: job %d started at frame %u (longest frame gap over the previous %u "
                     "frames: %.1f ms)",
                     s_timedJob, frame, s_gapN, longest);
        s_timedFrame = frame;
        s_timedUs = now;
        s_timedLongest = 0;
    }
    if (s_timedJob != 0 && s_jobsDone.load() >= s_timedJob) {
        char name[96];
        // The worker writes these names under s_mx. The mutex exists by now, since a job has been
        // started.
        SDL_LockMutex(s_mx);
        snprintf(name, sizeof name, "%s", s_jobName[s_timedJob % 16]);
        SDL_UnlockMutex(s_mx);
        sysLogPrintf(LOG_INFO,
                     "moddrop: main loop: job %d ('%s') done at frame %u; the game ran %u frames in %.0f ms "
                     "meanwhile, longest frame gap %.1f ms",
                     s_timedJob, logEscape(name).c_str(), frame, frame - s_timedFrame,
                     double(now - s_timedUs) / 1000.0, s_timedLongest);
        s_timedJob = 0;
    }
}

} // namespace

// The text is formatted before the lock is taken, so a reader spins only for the short copy. A new
// notice replaces the old one at once, and clearing s_nExpires gives it a full showing.
void mdNotice(int holdMs, const char* fmt, ...) {
    char text[96];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    const Uint32 now = nowMs();
    lockNotice();
    memcpy(s_nText, text, sizeof s_nText);
    s_nHoldMs = holdMs;
    s_nStart = now;
    s_nUntil = 0;
    s_nExpires = false;
    s_nLock.clear(std::memory_order_release);
}

int moddropNoticeText(char* out, int n) {
    if (out == nullptr || n <= 0) {
        return 0;
    }
    char text[128];
    const Uint32 now = nowMs();
    lockNotice();
    int shown = 0;
    if (s_nText[0] != '\0') {
        if (s_nHoldMs == 0) {
            snprintf(text, sizeof text, "%s (%u S)", s_nText, unsigned((now - s_nStart) / 1000u));
            shown = 1;
        } else {
            // The time on screen starts when the notice is first read, not when it is posted, so
            // one posted during a long stall is still shown in full.
            if (!s_nExpires) {
                s_nUntil = now + Uint32(s_nHoldMs);
                s_nExpires = true;
            }
            // The signed difference stays right when the clock wraps: now 10 and s_nUntil
            // 0xFFFFFFF0 give 26, which is past the end.
            if (Sint32(now - s_nUntil) > 0) {
                s_nText[0] = '\0';
            } else {
                snprintf(text, sizeof text, "%s", s_nText);
                shown = 1;
            }
        }
    }
    s_nLock.clear(std::memory_order_release);
    if (!shown) {
        return 0;
    }
    int i = 0;
    for (; i < n - 1 && text[i] != '\0'; i++) {
        // Raises ASCII letters only and leaves other bytes as they are; the text is cut to n - 1
        // characters.
        out[i] = text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 'a' + 'A') : text[i];
    }
    out[i] = '\0';
    return 1;
}

void moddropHandleDrop(const char* path) {
    if (path == nullptr || path[0] == '\0' || !mdStartWorker()) {
        return;
    }
    SDL_LockMutex(s_mx);
    // Unlocks before logging and posting the notice. The job being worked on is not part of s_qN,
    // so eight can wait behind it.
    if (s_qN >= kQueueMax) {
        SDL_UnlockMutex(s_mx);
        sysLogPrintf(LOG_WARNING, "moddrop: '%s' refused: %d drops are already waiting",
                     logEscape(path).c_str(), kQueueMax);
        mdNotice(6000, "Too many drops waiting");
        return;
    }
    char* copy = strdup(path);
    if (copy == nullptr) {
        SDL_UnlockMutex(s_mx);
        return;
    }
    // Taken before s_qN grows: with one job running and two waiting, the log says queued behind 3.
    const int ahead = s_qN + s_busy;
    // The first free slot of the ring: head 6 with 3 waiting gives (6 + 3) % 8, slot 1.
    s_q[(s_qHead + s_qN) % kQueueMax] = copy;
    s_qN++;
    // Logged before the worker can take the job, so the log shows the drop before its work.
    if (ahead == 0) {
        sysLogPrintf(LOG_INFO, "moddrop: drop received on the main thread (%lu): '%s'", threadId(),
                     logEscape(path).c_str());
    } else {
        sysLogPrintf(LOG_INFO, "moddrop: drop received on the main thread (%lu): '%s' (queued behind %d)",
                     threadId(), logEscape(path).c_str(), ahead);
    }
    SDL_CondBroadcast(s_cv);
    SDL_UnlockMutex(s_mx);
}

namespace {

// "C:" alone, "C:/x" and "C:\x" count as a drive; "C:x" does not.
bool isDriveLetter(const std::string& s, size_t at) {
    const char c = at < s.size() ? s[at] : '\0';
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && at + 1 < s.size() && s[at + 1] == ':' &&
           (at + 2 == s.size() || s[at + 2] == '/' || s[at + 2] == '\\');
}

// The path a dropped text names: 1 with it in *path, 0 when it names none, -1 when it is a
// file URI of a form that names no file of this system (the reason in *why).
int textPath(const char* text, std::string* path, std::string* why) {
    if (text == nullptr) {
        return 0;
    }
    const bool uri = strncasecmp(text, "file://", 7) == 0;
    if (uri) {
        text += 7;
    }
    // Only the first line is used. It is cut before decoding, so a line break written as %0A stays
    // part of the name.
    const std::string line(text, strcspn(text, "\r\n"));
    path->clear();
    for (size_t i = 0; i < line.size(); i++) {
        // Only URIs are decoded, and only when two characters follow the "%": "%20" gives 2 * 16 +
        // 0, a space, while plain text keeps its "%".
        const int hi = uri && line[i] == '%' && i + 2 < line.size() ? hexDigit(line[i + 1]) : -1;
        const int lo = hi >= 0 ? hexDigit(line[i + 2]) : -1;
        if (lo < 0) {
            *path += line[i];
            continue;
        }
        // A decoded NUL would end the path early for the C calls that use it, so such text names
        // no file.
        if (hi == 0 && lo == 0) {
            return 0;
        }
        *path += char(hi * 16 + lo);
        i += 2;
    }
    // A host before the path (also written "file:////host/share/..."): only this machine's own
    // name stands for a local file.
    if (uri && !path->empty() && ((*path)[0] != '/' || path->compare(0, 2, "//") == 0)) {
        const size_t at = path->find_first_not_of('/');
        if (at == std::string::npos) {
            return 0;
        }
        path->erase(0, at);
        const size_t slash = path->find('/');
        const std::string host = path->substr(0, slash);
        if (strcasecmp(host.c_str(), "localhost") == 0) {
            // Keeps the slash: "localhost/home/a" becomes "/home/a". Without any slash nothing is
            // left, and the result is 0.
            path->erase(0, slash == std::string::npos ? path->size() : slash);
        } else if (isDriveLetter(*path, 0)) {
            *why = "it is a file:// URI of a Windows drive (file:///" + path->substr(0, 2) +
                   "/...), which names no path on this system; drop the file from one of this system's "
                   "folders";
            return -1;
        } else {
            *why = "it is a file:// URI of the host '" + logEscape(host.c_str()) +
                   "' (file://host/share/...), a network share this system does not open; copy the file to "
                   "this machine and drop the copy";
            return -1;
        }
    }
    if (uri && isDriveLetter(*path, 1)) {
        *why = "it is a file:// URI of a Windows drive (file:///" + path->substr(1, 2) +
               "/...), which names no path on this system; drop the file from one of this system's folders";
        return -1;
    }
    return path->empty() ? 0 : 1;
}

} // namespace

int moddropTextPath(const char* text, char* out, int n) {
    if (out == nullptr || n <= 0) {
        return 0;
    }
    std::string path, why;
    const int r = textPath(text, &path, &why);
    if (r <= 0) {
        return r;
    }
    // A path that does not fit with its NUL is refused, since a cut one could name a different
    // file.
    if (path.size() >= size_t(n)) {
        return 0;
    }
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

void moddropHandleDropText(const char* text) {
    std::string path, why;
    const int r = textPath(text, &path, &why);
    if (r < 0) {
        // text cannot be null here, because textPath returns 0 for null and not a negative value.
        const std::string line(text, strcspn(text, "\r\n"));
        sysLogPrintf(LOG_WARNING, "moddrop: '%s' refused: %s", logEscape(line.c_str()).c_str(), why.c_str());
        mdNotice(8000, "Not a local file: %.40s", baseName(path.c_str()).c_str());
        return;
    }
    if (r > 0) {
        moddropHandleDrop(path.c_str());
    }
}

void moddropPumpTick(unsigned frame) {
    if (!s_pumpStarted) {
        s_pumpStarted = true;
        armScriptedDrops();
        // The window brings the event queue up with video; without a window it is brought up
        // here so scripted drops still arrive.
        // SDL's own SIGINT/SIGTERM handlers stay out: nothing here would act on its quit event.
        if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            SDL_InitSubSystem(SDL_INIT_EVENTS);
        }
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
        SDL_EventState(SDL_DROPTEXT, SDL_ENABLE);
        mdStartWorker();
    }
    for (int i = 0; i < s_scriptN; i++) {
        ScriptedDrop& d = s_script[i];
        // Compares with < and not for equality, so a drop still fires when its exact frame number
        // is passed over.
        if (d.fired || frame < d.frame) {
            continue;
        }
        // Set before the push, so a drop that fails is logged once and not tried again on each
        // frame.
        d.fired = true;
        SDL_Event ev;
        SDL_zero(ev);
        ev.type = SDL_DROPFILE;
        ev.drop.timestamp = SDL_GetTicks();
        // The string comes from SDL's allocator, as whoever takes a drop event releases it with
        // SDL_free.
        ev.drop.file = SDL_strdup(d.path);
        // SDL_PushEvent returns 1 only when the event was queued; otherwise nobody receives the
        // string and it is freed here.
        if (ev.drop.file == nullptr || SDL_PushEvent(&ev) != 1) {
            SDL_free(ev.drop.file);
            sysLogPrintf(LOG_WARNING, "moddrop: QF_MODDROP could not push a drop of '%s': %s",
                         logEscape(d.path).c_str(), SDL_GetError());
            continue;
        }
        sysLogPrintf(LOG_INFO, "moddrop: QF_MODDROP pushed a drop of '%s' at frame %u",
                     logEscape(d.path).c_str(), frame);
    }
    timeFrames(frame);
}

void moddropBootArgs(int argc, char** argv) {
    int taken = 0;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a == nullptr) {
            continue;
        }
        if (a[0] == '-') {
            // The argument after --mod is that option's value, so it is stepped over and not taken
            // as a drop.
            if (strcmp(a, "--mod") == 0) {
                i++;
            }
            continue;
        }
        const int kind = mdStat(a);
        if (kind != MD_FILE && kind != MD_FOLDER) {
            sysLogPrintf(LOG_WARNING, "moddrop: argument '%s' is not a file or folder; ignored",
                         logEscape(a).c_str());
            continue;
        }
        if (taken >= kBootMax) {
            sysLogPrintf(LOG_WARNING, "moddrop: argument '%s' ignored (at most %d per launch)",
                         logEscape(a).c_str(), kBootMax);
            continue;
        }
        // Counts arguments tried, not jobs kept. s_bootN never exceeds it, so s_boot cannot
        // overflow even though a refused path leaves its slot free for the next.
        taken++;
        sysLogPrintf(LOG_INFO,
                     "moddrop: path argument '%s' (a drop on the exe): adding it before the boot import",
                     logEscape(a).c_str());
        if (mdIntake(a, &s_boot[s_bootN])) {
            s_bootN++;
        }
    }
}

void moddropBootReport(void) {
    for (int i = 0; i < s_bootN; i++) {
        mdReport(&s_boot[i]);
    }
    // Emptying the list makes a second call report nothing.
    s_bootN = 0;
}

void moddropTestSetClock(uint64_t (*now)(void)) {
    s_clock = now;
}

// Starts the worker if needed, so a hold can be set before the first drop. The broadcast wakes a
// held worker, which goes on once s_hold is 0.
void moddropTestHoldWorker(int hold) {
    if (!mdStartWorker()) {
        return;
    }
    SDL_LockMutex(s_mx);
    s_hold = hold;
    SDL_CondBroadcast(s_cv);
    SDL_UnlockMutex(s_mx);
}

int moddropTestJobsStarted(void) {
    return s_jobsStarted.load();
}

int moddropTestJobsDone(void) {
    return s_jobsDone.load();
}
