// Audio start-up from a synthetic cartridge and the three music tracks: banks and sequence
// table loaded at the region's offsets, the player volume, plays with their fall-back, the
// sequence that does not fit, and fades stepped one retrace at a time.
#include "audio/music.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "audio/audiomgr.h"
#include "audio/sfx.h"
#include "audio_cart.h"
#include "audiohw/mixer.h"
#include "core/romcopy.h"
#include "fixtures.h"

namespace {

std::unique_ptr<tst::DataFolder> s_folder;
std::unique_ptr<tst::MappedCartridge> s_cart;
std::string s_log;

class Music : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_folder = std::make_unique<tst::DataFolder>();
        s_cart = std::make_unique<tst::MappedCartridge>(*s_folder, [](tst::CartridgeBuilder& b) {
            tst::AudioCartOptions opt;
            opt.trackCount = 30;
            opt.longTrack = 2;
            opt.overTrack = 3;
            tst::placeAudioData(b, false, opt);
        });
        tst::setUpMemoryBanks();
        romCreateMesgQueue();
        mixerInit();
        testing::internal::CaptureStderr();
        musicSeqPlayerInit();
        s_log = testing::internal::GetCapturedStderr();
    }
    static void TearDownTestSuite() {
        static OSScMsg quit = {10, {}};
        osSendMesg(&g_AudioManager.frameMessageQueue, &quit, OS_MESG_BLOCK);
        for (int i = 0; i < 2000 && amThreadRunning(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        s_cart.reset();
        s_folder.reset();
    }
    void SetUp() override {
        for (int t = 1; t <= 3; t++) {
            musicTrackStop(t);
        }
    }
    static void musicTrackStop(int t) {
        t == 1 ? musicTrack1Stop() : t == 2 ? musicTrack2Stop() : musicTrack3Stop();
    }
};

TEST_F(Music, StartUpLoadsBanksTableAndPlayers) {
    ASSERT_EQ(musicAudioStarted(), 1) << s_log;
    ASSERT_NE(g_musicSfxBufferPtr, nullptr);
    ASSERT_NE(g_musicInstrumentBufferPtr, nullptr);
    EXPECT_EQ(g_musicSfxBufferPtr->instCount, 1);
    EXPECT_EQ(g_musicSfxBufferPtr->instArray[0]->soundCount, 260);
    // Wave tables point into the sample table on the cartridge.
    const ALWaveTable* w = g_musicSfxBufferPtr->instArray[0]->soundArray[0]->wavetable;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w->base), uintptr_t{0x10000000 + 0x2F26C0});
    ASSERT_NE(g_musicSeqTable, nullptr);
    EXPECT_EQ(g_musicSeqTable->seqCount, 30);
    const u32 seqLen = static_cast<u32>(tst::audioCartSequence().size());
    EXPECT_EQ(g_musicTrackLength[1], seqLen + (seqLen & 1));
    EXPECT_EQ(g_musicTrackLength[40], 0); // beyond the table
    EXPECT_EQ(g_musicXTrack3SeqData, g_musicXTrack2SeqData + 2000);
    EXPECT_EQ(g_MaxFrameSize, 789u);
    EXPECT_NE(g_musicXTrack1SeqPlayer, nullptr);
    EXPECT_EQ(g_sndPlayer.maxSounds, 8);
    EXPECT_NE(s_log.find("music: audio heap"), std::string::npos) << s_log;
}

TEST_F(Music, PlayerVolumeUsesTheTracksLoudness) {
    struct Case {
        s32 track;
        u16 volume;
        s16 player;
    };
    // (loudness × volume) >> 15.
    const Case cases[] = {
        {18, 0x7FFF, 0x3FFE}, // 0x3FFF × 0x7FFF >> 15
        {1, 0x7FFF, 0x7331},  // 0x7332 × 0x7FFF >> 15
        {7, 0x4000, 0x3332},  // 0x6665 / 2
        {64, 0x7FFF, -1},     // 0xFFFF taken as -1: -0x7FFF >> 15
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(musicPlayerVolume(c.track, c.volume), c.player) << c.track;
    }
}

TEST_F(Music, PlayStartsTheSequenceAndFallsBackToTrackOne) {
    musicTrack1Play(7);
    EXPECT_EQ(g_musicXTrack1CurrentTrackNum, 7);
    // The sequence was inflated into the buffer and its header made host-order.
    EXPECT_EQ(reinterpret_cast<ALCMidiHdr*>(g_musicXTrack1SeqData)->division, 96u);
    EXPECT_EQ(g_musicXTrack1Seq.base, reinterpret_cast<ALCMidiHdr*>(g_musicXTrack1SeqData));
    // The reader keeps to the sequence's own bytes.
    EXPECT_EQ(g_musicXTrack1Seq.len, tst::audioCartSequence().size());
    // A track number past the table plays track 1; a negative one too.
    for (s32 bad : {45, -1}) {
        musicTrack2Play(bad);
        EXPECT_EQ(g_musicXTrack2CurrentTrackNum, 1) << bad;
    }
}

TEST_F(Music, ASequenceLongerThanItsBufferIsRefused) {
    // Track 2 claims 7,000 bytes: more than any track's buffer.
    testing::internal::CaptureStderr();
    musicTrack3Play(2);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_musicXTrack3CurrentTrackNum, 0);
    EXPECT_NE(log.find("does not fit"), std::string::npos) << log;
}

TEST_F(Music, ASequenceShorterThanItsTableEntryIsReadToItsEnd) {
    // Track 3 claims 200 bytes more than it inflates to: the reader gets only those it has.
    testing::internal::CaptureStderr();
    musicTrack1Play(3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_musicXTrack1CurrentTrackNum, 3);
    const u32 seqLen = static_cast<u32>(tst::audioCartSequence().size());
    EXPECT_EQ(g_musicXTrack1Seq.len, seqLen);
    EXPECT_EQ(g_musicXTrack1Seq.validTracks, 1u);
    const std::string want =
        "sequence 3 inflated to " + std::to_string(seqLen) + " bytes of its " + std::to_string(seqLen + 200);
    EXPECT_NE(log.find(want), std::string::npos) << log;
}

TEST_F(Music, FadeOutStepsToSilenceThenStops) {
    musicTrack1ApplySeqpVol(0x7FFF);
    musicTrack1FadeOut(1.0f);
    EXPECT_EQ(g_musicXTrack1Fade.load(), -1);
    EXPECT_EQ(g_musicXTrack1FadeRemainingFrames.load(), 60);
    EXPECT_EQ(g_musicXTrack1PreFadeSavedVolume.load(), 0x7FFF);
    // A second fade-out changes nothing.
    musicTrack1FadeOut(5.0f);
    EXPECT_EQ(g_musicXTrack1FadeRemainingFrames.load(), 60);
    musicFadeTick();
    // 32767 + (int)(-32767 / 60.0) = 32767 - 546.
    EXPECT_EQ(musicTrack1GetVolume(), 32221);
    for (int i = 1; i < 60; i++) {
        musicFadeTick();
    }
    EXPECT_EQ(musicTrack1GetVolume(), 0);
    EXPECT_EQ(g_musicXTrack1Fade.load(), 0);
    EXPECT_EQ(g_musicXTrack1FadeRemainingFrames.load(), 0);

    // A fade-in with 0xFFFF returns to the volume the fade-out began with.
    musicTrack1FadeIn(0.5f, 0xFFFF);
    EXPECT_EQ(g_musicXTrack1FadeToVolume.load(), 0x7FFF);
    EXPECT_EQ(g_musicXTrack1FadeRemainingFrames.load(), 30);
    for (int i = 0; i < 30; i++) {
        musicFadeTick();
    }
    EXPECT_EQ(musicTrack1GetVolume(), 0x7FFF);
    EXPECT_EQ(g_musicXTrack1Fade.load(), 0);
}

TEST_F(Music, ZeroLengthFadeEndsWithoutChangingTheVolume) {
    musicTrack2ApplySeqpVol(0x1234);
    musicTrack2FadeOut(0.0f);
    musicFadeTick();
    EXPECT_EQ(musicTrack2GetVolume(), 0x1234);
    EXPECT_EQ(g_musicXTrack2Fade.load(), 0);
}

TEST_F(Music, SaveCurrentVolumeAsTheTracksDefault) {
    musicTrack3Play(9);
    musicTrack3ApplySeqpVol(0x5000);
    const s16 before = g_musicDefaultTrackVolume[9];
    musicTrack3SaveCurrentVolumeAsTrackDefault();
    EXPECT_EQ(g_musicDefaultTrackVolume[9], 0x5000);
    g_musicDefaultTrackVolume[9] = before;
}

TEST_F(Music, PlaysWaitForTheStopIsBounded) {
    // No frames are made here, so a playing player never reports stopped: Play gives up.
    musicTrack1Play(7);
    __atomic_store_n(&g_musicXTrack1SeqPlayer->state, AL_PLAYING, __ATOMIC_RELAXED);
    const auto t0 = std::chrono::steady_clock::now();
    musicTrack1Play(8);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(g_musicXTrack1CurrentTrackNum, 8);
    __atomic_store_n(&g_musicXTrack1SeqPlayer->state, AL_STOPPED, __ATOMIC_RELAXED);
}

} // namespace
