// The fixed-tick mode's clock for what runs beside the game: the ticks a frame releases are
// taken, and the audio frames they start are finished, only while the next frame start waits,
// in the same order whatever the threads' speed. A game thread, a scheduler that spins on
// retraces and an audio thread that takes its time are played here by threads of the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/determ_ticks.h"
#include "process.h"

namespace {

// What the threads did, in the order they did it.
struct Log {
    std::mutex m;
    std::vector<std::string> lines;
    void add(const std::string& s) {
        std::lock_guard<std::mutex> lk(m);
        lines.push_back(s);
    }
};

// A scheduler and an audio thread, both slow on purpose (the audio frame takes a while, the
// scheduler sleeps between its retraces), until `stop`.
struct Sides {
    Log& log;
    std::atomic<bool> stop{false};
    std::atomic<int> handed{0}; // audio frames the scheduler handed out, not yet started
    std::thread scheduler, audio;

    explicit Sides(Log& l) : log(l) {
        portDetermTicksTaken();
        portDetermAudioJoined();
        scheduler = std::thread([this] {
            while (!stop) {
                bool audioFrame = false;
                u32 tick = 0;
                {
                    // Taken and logged at once: the frame start it ends logs after it.
                    std::lock_guard<std::mutex> lk(log.m);
                    tick = portDetermTakeTick(&audioFrame);
                    if (tick != 0) {
                        log.lines.push_back("tick " + std::to_string(tick));
                    }
                }
                if (tick == 0) {
                    audioFrame = portDetermTakeAudioStep();
                }
                if (audioFrame) {
                    handed++;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        audio = std::thread([this] {
            int n = 0;
            while (!stop) {
                if (handed == 0) {
                    std::this_thread::yield();
                    continue;
                }
                handed--;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                log.add("audio " + std::to_string(++n));
                portDetermAudioDone();
            }
        });
    }
    ~Sides() {
        stop = true;
        scheduler.join();
        audio.join();
    }
};

// The game's frames as it starts them: the ticks each covers; a 0 is a wait for one audio frame
// (a sequence player's stop) between two frame starts.
std::vector<std::string> play(const std::vector<u32>& frames) {
    Log log;
    {
        Sides sides(log);
        int frame = 0;
        for (u32 ticks : frames) {
            if (ticks == 0) {
                EXPECT_TRUE(portDetermAudioStep());
                log.add("stepped");
                continue;
            }
            portDetermTicksRelease(ticks);
            log.add("frame " + std::to_string(frame++));
        }
        portDetermTicksStop();
    }
    return log.lines;
}

TEST(DetermTicks, FrameStartsRunTheEarlierFramesTicksAndTheirAudioFramesFirst) {
    // Frames of 1, 2, 3 and 1 ticks, then an audio frame asked for, then one more frame: each
    // start first releases what the frames before it covered (0, 1, 3, 6 and 7 ticks); every
    // second tick starts an audio frame, finished before the next tick is taken.
    const int rc = tst::runForked([] {
        const std::vector<std::string> want = {
            "frame 0", "tick 1", "frame 1", "tick 2",  "audio 1", "tick 3",  "frame 2", "tick 4", "audio 2",
            "tick 5",  "tick 6", "audio 3", "frame 3", "audio 4", "stepped", "tick 7",  "frame 4"};
        const std::vector<std::string> got = play({1, 2, 3, 1, 0, 1});
        EXPECT_EQ(got, want);
        EXPECT_EQ(portDetermAudioFrames(), 4u);
        return got == want ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
}

TEST(DetermTicks, WithoutASchedulerAFrameStartWaitsForNothing) {
    // Unit tests of the frame start and a run whose scheduler never started take no ticks.
    const int rc = tst::runForked(
        [] {
            portDetermAudioJoined();
            for (int i = 0; i < 100; i++) {
                portDetermTicksRelease(2);
            }
            bool audioFrame = true;
            const bool none = portDetermTakeTick(&audioFrame) == 0 && !audioFrame && !portDetermAudioStep();
            return none ? 0 : 1;
        },
        10);
    EXPECT_EQ(rc, 0) << "-1: it waited";
}

TEST(DetermTicks, AnEndingProgramStopsTheWaits) {
    // The scheduler parks for the exit with ticks released: the frame start still returns.
    const int rc = tst::runForked(
        [] {
            portDetermTicksTaken();
            portDetermTicksRelease(3);
            std::thread ending([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                portDetermTicksStop();
            });
            portDetermTicksRelease(1); // 3 ticks released, none taken
            ending.join();
            return 0;
        },
        10);
    EXPECT_EQ(rc, 0) << "-1: the frame start hung";
}

TEST(DetermTicks, AnAudioSideThatEndsReleasesTheFrameItWasHanded) {
    const int rc = tst::runForked(
        [] {
            portDetermTicksTaken();
            portDetermAudioJoined();
            portDetermTicksRelease(2);
            std::thread scheduler([] {
                bool audioFrame = false;
                while (portDetermTakeTick(&audioFrame) != 2) {
                }
                // The second tick's audio frame was handed out; the audio thread ends instead.
                portDetermAudioGone();
            });
            portDetermTicksRelease(1);
            scheduler.join();
            return 0;
        },
        10);
    EXPECT_EQ(rc, 0) << "-1: the frame start waited for an audio frame no thread will finish";
}

} // namespace
