// The music tracks across threads: the scheduler thread steps the fades while the game thread
// plays and stops tracks, as it does in the game; run clean under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "audio/audiomgr.h"
#include "audio/music.h"
#include "audio_cart.h"
#include "audiohw/mixer.h"
#include "core/romcopy.h"
#include "fixtures.h"

namespace {

TEST(MusicThreads, FadeStepsRaceNothingWithPlayAndStop) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(folder, [](tst::CartridgeBuilder& b) {
        tst::AudioCartOptions opt;
        opt.trackCount = 30;
        tst::placeAudioData(b, false, opt);
    });
    tst::setUpMemoryBanks();
    romCreateMesgQueue();
    mixerInit();
    musicSeqPlayerInit();
    ASSERT_EQ(musicAudioStarted(), 1);

    std::atomic<bool> done{false};
    std::atomic<int> steps{0};
    std::thread scheduler([&] {
        while (!done.load()) {
            musicFadeTick();
            steps++;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; i++) {
        musicTrack1FadeOut(100.0f);
        musicTrack1Play(5 + i % 3);
        musicTrack1FadeIn(100.0f, 0x4000);
        musicTrack1Stop();
    }
    // Give the fade thread a few steps over the last state too.
    const int seen = steps.load();
    for (int i = 0; i < 2000 && steps.load() < seen + 10; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
    scheduler.join();
    EXPECT_GT(steps.load(), 0);
    EXPECT_EQ(g_musicXTrack1CurrentTrackNum.load(), 0);

    static OSScMsg quit = {10, {}};
    osSendMesg(&g_AudioManager.frameMessageQueue, &quit, OS_MESG_BLOCK);
    for (int i = 0; i < 2000 && amThreadRunning(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace
