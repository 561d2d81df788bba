// The output across threads: the main thread reports removals and the overlay asks for
// devices while the audio thread queues blocks; an audio thread that stalls lets the device
// run dry.
#include "audiohw/audio.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audiomgr.h"
#include "audiohw/audio_testhooks.h"
#include "base/config.h"
#include "fixtures.h"
#include "program_trace.h"

namespace {

// The audio manager's largest frame, in sample pairs, as if it had been created.
[[maybe_unused]] const bool kMaxFrameSet = (g_MaxFrameSize = 784, true);

std::atomic<u32> g_now{1000};
u32 fakeTicks() {
    return g_now.load();
}

// The health line's switch is read once, at the first block of the program: it is set before
// any case runs, so the cases read the same in one process as one a process.
[[maybe_unused]] const bool kHealthLineOn = (setenv("QF_D204", "1", 1), true);

TEST(AudioOutputThreads, RequestsAndRemovalsFromOtherThreadsReachTheAudioThread) {
    ASSERT_EQ(audioInit(), 0);
    std::atomic<bool> stop{false};
    std::thread mainThread([&] {
        for (u32 i = 0; !stop.load(); i++) {
            audioNotifyDeviceRemoved(1000 + i % 7); // never the open device
            std::this_thread::yield();
        }
    });
    std::thread overlay([&] {
        for (int i = 0; !stop.load(); i++) {
            audioDeviceRequest(i % 2 == 0 ? "" : "no such device");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<s16> block(2 * 736, 100);
    for (int i = 0; i < 100; i++) {
        audioSetNextBuffer(block.data(), 736 * 4);
    }
    stop.store(true);
    mainThread.join();
    overlay.join();
    audioSetNextBuffer(block.data(), 736 * 4);
    EXPECT_NE(audioOutputStats().dev, 0u);
    audioDestroy();
}

// Stands in for the audio thread: sends blocks when told, and stalls in between for as long as
// the test holds it.
class StallingMixer {
  public:
    StallingMixer() : thread_([this] { run(); }) {}
    ~StallingMixer() {
        {
            std::lock_guard<std::mutex> lock(mx_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Lets n blocks of samples `value` through and waits until they are handed over.
    void send(int n, s16 value = 100) {
        std::unique_lock<std::mutex> lock(mx_);
        value_ = value;
        owed_ += n;
        cv_.notify_all();
        cv_.wait(lock, [&] { return owed_ == 0; });
    }

  private:
    void run() {
        std::vector<s16> b;
        std::unique_lock<std::mutex> lock(mx_);
        for (;;) {
            cv_.wait(lock, [&] { return quit_ || owed_ > 0; });
            if (quit_) {
                return;
            }
            b.assign(2 * 736, value_);
            audioSetNextBuffer(b.data(), 736 * 4);
            owed_--;
            cv_.notify_all();
        }
    }
    std::mutex mx_;
    std::condition_variable cv_;
    int owed_ = 0;
    s16 value_ = 100;
    bool quit_ = false;
    std::thread thread_;
};

// Lets the device play until the host queue is empty, then holds it again: the time the
// mixer stalls. False when it never empties.
bool playOut(SDL_AudioDeviceID id) {
    SDL_PauseAudioDevice(id, 0);
    for (int i = 0; i < 10000 && SDL_GetQueuedAudioSize(id) != 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SDL_PauseAudioDevice(id, 1);
    return SDL_GetQueuedAudioSize(id) == 0;
}

// The output opened on the dummy driver with the fake clock at 1 s and room for every block,
// its device held, so what the queue holds is the test's doing; each case leaves the output as
// it found it.
class AudioOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        audioResetForTest();
        audioSetTicksForTest(fakeTicks);
        g_now = 1000;
        ASSERT_EQ(audioInit(), 0);
        ASSERT_EQ(configSetValue("Audio.QueueLimit", 1048576), 1);
        id = audioOutputStats().dev;
        SDL_PauseAudioDevice(id, 1);
    }
    void TearDown() override {
        audioResetForTest();
        configSetValue("Audio.QueueLimit", 2880);
    }
    SDL_AudioDeviceID id = 0;
};

TEST_F(AudioOutput, ABlockThatFindsTheQueueEmptyIsAnUnderrunCountedAndWarnedOnceAMinute) {
    std::string log;
    {
        StallingMixer mixer;
        log += tst::stderrOf([&] { mixer.send(3); }); // the first block of a device is no underrun
        EXPECT_EQ(audioOutputStats().underrunCount, 0u);

        ASSERT_TRUE(playOut(id));
        log += tst::stderrOf([&] { mixer.send(2); });
        EXPECT_EQ(audioOutputStats().underrunCount, 1u);

        g_now = 31000; // within the minute: counted, not warned
        ASSERT_TRUE(playOut(id));
        log += tst::stderrOf([&] { mixer.send(1); });
        EXPECT_EQ(audioOutputStats().underrunCount, 2u);

        g_now = 61000; // a minute after the warning: the next block says what came since
        log += tst::stderrOf([&] { mixer.send(1); });
        EXPECT_EQ(audioOutputStats().underrunCount, 2u);
    }
    EXPECT_EQ(tst::occurrences(log, "[WARN ] audio: the output ran dry"), 2u) << log;
    EXPECT_NE(
        log.find("[WARN ] audio: the output ran dry 1 time (a block found the device's queue empty; 1 in "
                 "all): the audio thread fell behind the device\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("the output ran dry 1 time (a block found the device's queue empty; 2 in all)"),
              std::string::npos)
        << log;
    // The health line carries the count (its 5 s passed at the second stall).
    EXPECT_NE(log.find(" drop=0 underrun=1 max=2944/3136\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" drop=0 underrun=2 max=2944/3136\n"), std::string::npos) << log;
    EXPECT_EQ(audioOutputStats().dropCount, 0u);
}

// At start-up the game hands the output silence until something plays, and a machine busy
// starting lets the queue run dry unheard: underruns count from the first block that is not
// silence on, so the once-a-minute warning is not spent before any sound.
TEST_F(AudioOutput, UnderrunsCountFromTheFirstSound) {
    std::string log;
    {
        StallingMixer mixer;
        log += tst::stderrOf([&] { mixer.send(3, 0); });
        ASSERT_TRUE(playOut(id));
        log += tst::stderrOf([&] { mixer.send(2, 0); }); // silence after silence: unheard
        EXPECT_EQ(audioOutputStats().underrunCount, 0u);

        ASSERT_TRUE(playOut(id));
        log += tst::stderrOf([&] { mixer.send(1, 100); }); // the first sound, after silence
        EXPECT_EQ(audioOutputStats().underrunCount, 0u);
        EXPECT_EQ(log.find("ran dry"), std::string::npos) << log;

        ASSERT_TRUE(playOut(id));
        g_now = 2000;
        log += tst::stderrOf([&] { mixer.send(1, 0); }); // the sound ran dry: heard
        EXPECT_EQ(audioOutputStats().underrunCount, 1u);
    }
    EXPECT_EQ(tst::occurrences(log,
                               "[WARN ] audio: the output ran dry 1 time (a block found the device's queue "
                               "empty; 1 in all)"),
              1u)
        << log;
}

} // namespace
