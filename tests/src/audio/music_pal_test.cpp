// Audio start-up in the 50 Hz program: nothing at all with the "-s" boot token, then the banks
// at the PAL offsets, 50 fade steps a second.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/audiomgr.h"
#include "audio/mission.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "audio_cart.h"
#include "audiohw/mixer.h"
#include "core/romcopy.h"
#include "fixtures.h"

namespace {

TEST(MusicPal, SilentBootThenStartUpAtThePalOffsets) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(
        folder, [](tst::CartridgeBuilder& b) { tst::placeAudioData(b, true); }, tst::kCartPal);
    tst::setUpMemoryBanks();
    romCreateMesgQueue();
    mixerInit();

    g_sndBootswitchSound = 1;
    musicSeqPlayerInit();
    EXPECT_EQ(musicAudioStarted(), 0);
    EXPECT_EQ(g_musicSfxBufferPtr, nullptr);
    musicTrack1FadeOut(1.0f);
    EXPECT_EQ(g_musicXTrack1Fade.load(), 0);
    g_sndBootswitchSound = 0;

    musicSeqPlayerInit();
    ASSERT_EQ(musicAudioStarted(), 1);
    ASSERT_NE(g_musicSfxBufferPtr, nullptr);
    const ALWaveTable* w = g_musicSfxBufferPtr->instArray[0]->soundArray[0]->wavetable;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w->base), uintptr_t{0x10000000 + 0x2E7DE0});
    EXPECT_EQ(g_musicSeqTable->seqCount, 63);
    EXPECT_EQ(g_MaxFrameSize, 949u);
    musicTrack1FadeOut(1.0f);
    EXPECT_EQ(g_musicXTrack1FadeRemainingFrames.load(), 50);

    // A slot armed for 10 s lasts 500 ticks here.
    stageMusicID = 43;
    mission_state = MISSION_STATE_4;
    musicPlaySlot(0, 0, 10);
    EXPECT_EQ(music_slot_seconds_0[0], 500);
    for (s32 tick = 1; tick < 500; tick++) {
        musicSlotsTick(1);
    }
    EXPECT_EQ(mission_state, MISSION_STATE_5);
    musicSlotsTick(1);
    EXPECT_EQ(mission_state, MISSION_STATE_4);

    static OSScMsg quit = {10, {}};
    osSendMesg(&g_AudioManager.frameMessageQueue, &quit, OS_MESG_BLOCK);
    for (int i = 0; i < 2000 && amThreadRunning(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(amThreadRunning(), 0);
    // With the audio thread gone nothing would stop a player: Play does not wait.
    __atomic_store_n(&g_musicXTrack1SeqPlayer->state, AL_PLAYING, __ATOMIC_RELAXED);
    const auto t0 = std::chrono::steady_clock::now();
    musicTrack1Play(5);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
}

} // namespace
