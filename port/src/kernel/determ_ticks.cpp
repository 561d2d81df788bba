#include "kernel/determ_ticks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/system.h"
#include "kernel/kernel.h"

namespace {

// A wait longer than this means the other side stopped: the run goes on unsynchronised (and
// says so) rather than hang.
constexpr auto kStallGuard = std::chrono::seconds(30);

std::mutex s_lock;
std::condition_variable s_changed;
bool s_taker = false; // a scheduler takes the ticks
bool s_audio = false; // an audio thread finishes the frames it is handed
bool s_lost = false;  // a wait met the guard: nothing waits any more
u32 s_covered = 0;    // ticks the started frames cover
u32 s_released = 0;   // of them, released to the scheduler
u32 s_taken = 0;      // of them, taken by it
u32 s_stepsAsked = 0; // extra audio frames asked for
u32 s_stepsTaken = 0; // of them, taken by the scheduler
u32 s_audioSent = 0;  // audio frames handed to the audio thread
u32 s_audioDone = 0;  // of them, finished

bool audioIdle() {
    return s_audioSent == s_audioDone;
}

// Waits under `lk` until `done` holds; false (and the mode unsynchronised) when the guard ran out.
template <class Done> bool await(std::unique_lock<std::mutex>& lk, Done done, const char* what) {
    if (s_lost) {
        return false;
    }
    if (!s_changed.wait_for(lk, kStallGuard, [&] { return s_lost || done(); })) {
        s_lost = true;
        sysLogPrintf(LOG_ERROR, "fixed-tick mode: %s did not come within %lld s; frames go on unsynchronised",
                     what, static_cast<long long>(kStallGuard.count()));
        s_changed.notify_all();
    }
    return !s_lost;
}

} // namespace

void portDetermTicksTaken(void) {
    std::lock_guard<std::mutex> lk(s_lock);
    s_taker = true;
}

void portDetermTicksStop(void) {
    std::lock_guard<std::mutex> lk(s_lock);
    s_taker = false;
    s_audio = false;
    s_changed.notify_all();
}

void portDetermTicksRelease(u32 ticks) {
    std::unique_lock<std::mutex> lk(s_lock);
    if (s_taker) {
        s_released = s_covered;
        s_changed.notify_all();
        if (s_taken != s_released) {
            lk.unlock();
            portDetermRetraceRequest();
            lk.lock();
        }
        await(
            lk, [] { return !s_taker || (s_taken == s_released && audioIdle()); },
            "the retraces of the frames' ticks");
    }
    s_covered += ticks;
}

u32 portDetermTakeTick(bool* audioFrame) {
    std::lock_guard<std::mutex> lk(s_lock);
    *audioFrame = false;
    if (s_taken == s_released || (!audioIdle() && !s_lost)) {
        return 0;
    }
    s_taken++;
    if (s_audio && s_taken % 2 == 0) {
        *audioFrame = true;
        s_audioSent++;
    }
    s_changed.notify_all();
    return s_taken;
}

bool portDetermTakeAudioStep(void) {
    std::lock_guard<std::mutex> lk(s_lock);
    if (s_stepsTaken == s_stepsAsked || !audioIdle()) {
        return false;
    }
    s_stepsTaken++;
    if (!s_audio) {
        s_changed.notify_all();
        return false;
    }
    s_audioSent++;
    return true;
}

void portDetermAudioJoined(void) {
    std::lock_guard<std::mutex> lk(s_lock);
    s_audio = true;
}

void portDetermAudioDone(void) {
    {
        std::lock_guard<std::mutex> lk(s_lock);
        if (s_audioDone == s_audioSent) {
            return;
        }
        s_audioDone++;
        s_changed.notify_all();
        if (s_taken == s_released && s_stepsTaken == s_stepsAsked) {
            return;
        }
    }
    portDetermRetraceRequest(); // the ticks after it are due
}

void portDetermAudioGone(void) {
    std::lock_guard<std::mutex> lk(s_lock);
    s_audio = false;
    s_audioDone = s_audioSent;
    s_stepsTaken = s_stepsAsked;
    s_changed.notify_all();
}

bool portDetermAudioStep(void) {
    std::unique_lock<std::mutex> lk(s_lock);
    if (!s_taker || !s_audio || s_lost) {
        return false;
    }
    s_stepsAsked++;
    lk.unlock();
    portDetermRetraceRequest();
    lk.lock();
    return await(
        lk, [] { return !s_taker || !s_audio || (s_stepsTaken == s_stepsAsked && audioIdle()); },
        "an audio frame");
}

u32 portDetermAudioFrames(void) {
    std::lock_guard<std::mutex> lk(s_lock);
    return s_audioDone;
}
