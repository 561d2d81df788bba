// The AI lists' sound channels over the real sound player: starting on a channel or untracked,
// the fade step, the distance volume of a followed position, locked controls and ended sounds.
#include "game/chr/aisound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/music.h"
#include "audio/sfx.h"
#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/posvolume.h"
#include "game/stage/lv.h"

namespace {

class AiSound : public testing::Test {
  protected:
    void SetUp() override {
        mixerInit();
        ALSynConfig c{};
        c.maxPVoices = 8;
        c.maxUpdates = 64;
        c.dmaproc = tst::FakeSampleRom::dmaNew();
        c.heap = heap_.heap();
        c.outputRate = 22050;
        alInit(&g_, &c);
        ALSeqpSfxConfig sc{64, 64, 8, heap_.heap()};
        sndNewPlayerInit(&sc);
        // One endlessly looping sound, number 1.
        auto* loop = alloc<ALRawLoop>();
        *loop = ALRawLoop{0, 400, 0xFFFFFFFFu};
        auto* w = alloc<ALWaveTable>();
        std::memset(w, 0, sizeof *w);
        w->base = reinterpret_cast<u8*>(uintptr_t{rom_.placeSamples(std::vector<s16>(400, 1000))});
        w->len = 800;
        w->type = AL_RAW16_WAVE;
        w->waveInfo.rawWave.loop = loop;
        auto* env = alloc<ALEnvelope>();
        *env = ALEnvelope{1000, -1, 20000, 120, 90};
        auto* km = alloc<ALKeyMap>();
        *km = ALKeyMap{0, 0, 0, 0, 60, 0};
        auto* snd = alloc<ALSound>();
        *snd = ALSound{env, km, w, 64, 127, 0};
        auto* inst = alloc<ALInstrument>();
        std::memset(inst, 0, sizeof *inst);
        inst->soundCount = 1;
        inst->soundArray[0] = snd;
        auto* bank = alloc<ALBank>();
        std::memset(bank, 0, sizeof *bank);
        bank->instCount = 1;
        bank->instArray[0] = inst;
        savedBank_ = g_musicSfxBufferPtr;
        g_musicSfxBufferPtr = bank;
        std::memset(sfx_related, 0, sizeof sfx_related);
        savedClock_ = g_ClockTimer;
        g_ClockTimer = 1;
    }
    void TearDown() override {
        for (s32 slot = 0; slot < kObjectSoundSlots; slot++) {
            audioStopFromProp(slot);
        }
        std::memset(sfx_related, 0, sizeof sfx_related);
        g_musicSfxBufferPtr = savedBank_;
        g_ClockTimer = savedClock_;
        lvlSetControlsLockedFlag(0);
        alClose(&g_);
    }
    template <typename T> T* alloc() { return static_cast<T*>(alHeapAlloc(heap_.heap(), 1, sizeof(T))); }

    tst::AudioTestHeap heap_{1 << 20};
    tst::FakeSampleRom rom_;
    ALGlobals g_{};
    ALBank* savedBank_ = nullptr;
    s32 savedClock_ = 0;
};

TEST_F(AiSound, AChannelTakesASoundOnlyWhenItsOwnHasEnded) {
    sfx_related[0].sfxID = 12;
    sfx_related[0].Volume = 5;
    ALSoundState* first = audioPlayFromProp(0, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sfx_related[0].state, first);
    EXPECT_EQ(sfx_related[0].Volume, 0x7FFF);
    EXPECT_EQ(sfx_related[0].Volume2, 0x7FFF);
    EXPECT_EQ(sfx_related[0].sfxID, -1);
    EXPECT_NE(sndGetPlayingState(first), 0);

    ALSoundState* second = audioPlayFromProp(0, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first) << "played untracked";
    EXPECT_EQ(sfx_related[0].state, first) << "the channel keeps its sound";
    ALSoundState* outside = audioPlayFromProp(8, 1);
    EXPECT_NE(outside, nullptr);
    for (const sfxRecord& ch : sfx_related) {
        EXPECT_NE(ch.state, outside);
    }
    sndDeactivate(second);
    sndDeactivate(outside);
    audioStopFromProp(9); // ignored
}

TEST_F(AiSound, FadesStepByTheTicksLeft) {
    struct Row {
        s32 fade;
        std::vector<s32> volumes; // sent after each step, toward silence from full
    };
    // 32767 - 32767 / 60 = 32221, then 32221 - 32221 / 59 = 31675.
    const Row rows[] = {{0, {0, 0}}, {60, {32221, 31675}}, {2, {16384, 0}}, {-1, {0, 0}}};
    for (const Row& r : rows) {
        ASSERT_NE(audioPlayFromProp(1, 1), nullptr);
        sfx_related[1].Volume = 0;
        sfx_related[1].sfxID = r.fade;
        for (size_t i = 0; i < r.volumes.size(); i++) {
            audioPlayFromProp2(1);
            EXPECT_EQ(sfx_related[1].Volume2, r.volumes[i]) << "fade " << r.fade << ", step " << i;
        }
        audioStopFromProp(1);
        sfx_related[1].state = nullptr;
    }
}

TEST_F(AiSound, AFollowedPositionSetsTheTargetByItsDistance) {
    PropRecord body{};
    static player p{};
    p.prop = &body;
    player* saved = g_playerPointers[0];
    g_playerPointers[0] = &p;
    ASSERT_NE(audioPlayFromProp(2, 1), nullptr);
    coord3d pad{{0.0f, 0.0f, 0.0f}};
    sfx_related[2].pos = &pad;
    struct Row {
        f32 distance;
        s32 volume;
    };
    // Full to 200, 32767 - trunc(sqrt(2800) * 22767 / sqrt(4800)) at 3000, 10000 at 5000,
    // halfway to silence at 5500, silent from 6000.
    const Row rows[] = {{100, 32767}, {200, 32767}, {3000, 15379}, {5000, 10000}, {5500, 5000}, {6000, 0}};
    for (const Row& r : rows) {
        body.pos = coord3d{{r.distance, 0.0f, 0.0f}};
        loop_set_sound_effect_all_slots();
        EXPECT_EQ(sfx_related[2].Volume, r.volume) << r.distance;
        EXPECT_EQ(sfx_related[2].Volume2, r.volume) << r.distance;
    }
    lvlSetControlsLockedFlag(1);
    body.pos = coord3d{{0.0f, 0.0f, 0.0f}};
    audioPlayFromProp2(2);
    EXPECT_EQ(sfx_related[2].Volume, 32767);
    EXPECT_EQ(sfx_related[2].Volume2, 0) << "silent while the controls are locked";
    lvlSetControlsLockedFlag(0);
    g_playerPointers[0] = saved;

    audioStopFromProp(2);
    auto* out = static_cast<s16*>(alHeapAlloc(heap_.heap(), 1, 4 * 16));
    for (int i = 0; i < 400; i++) { // the stop reaches the sound at the player's next wake-up
        s32 len = 0;
        alAudioFrame(nullptr, &len, out, 16);
    }
    sfx_related[2].Volume2 = 1234;
    audioPlayFromProp2(2);
    EXPECT_EQ(sfx_related[2].Volume2, 0) << "an ended sound";
}

} // namespace
