// The output's device requests cross threads: the main thread reports removals and the
// overlay asks for devices while the audio thread queues blocks.
#include "audiohw/audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audiohw/audio_testhooks.h"

namespace {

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

} // namespace
