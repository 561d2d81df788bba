// The AI lists' sound channels over the real sound player: starting on a channel or untracked,
// the fade step, the distance volume of a followed position, locked controls and ended sounds.
#include "game/chr/aisound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai_asm.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/posvolume.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"

namespace {

// Each test gets a synthesizer, a sound player and a bank with a single sound, all built in the
// fixture's own heap, so channels start empty and nothing carries over.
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
        // The sound player attaches to the synthesizer, so this has to follow alInit.
        sndNewPlayerInit(&sc);
        // One endlessly looping sound, number 1.
        auto* loop = alloc<ALRawLoop>();
        *loop = ALRawLoop{0, 400, 0xFFFFFFFFu};
        auto* w = alloc<ALWaveTable>();
        std::memset(w, 0, sizeof *w);
        // 400 samples of two bytes each make the 800 bytes given as the length below. The base is
        // a place in the fake ROM, which the synthesizer reads through the DMA routine set above.
        w->base = reinterpret_cast<u8*>(uintptr_t{rom_.placeSamples(std::vector<s16>(400, 1000))});
        w->len = 800;
        w->type = AL_RAW16_WAVE;
        w->waveInfo.rawWave.loop = loop;
        // The decay time of -1 holds the sound for good, so it ends when it is stopped and not by
        // itself in the middle of a test.
        auto* env = alloc<ALEnvelope>();
        *env = ALEnvelope{1000, -1, 20000, 120, 90};
        auto* km = alloc<ALKeyMap>();
        *km = ALKeyMap{0, 0, 0, 0, 60, 0};
        auto* snd = alloc<ALSound>();
        *snd = ALSound{env, km, w, 64, 127, 0};
        auto* inst = alloc<ALInstrument>();
        std::memset(inst, 0, sizeof *inst);
        // The bank's entry 0 is what the calls name as sound 1, since sound numbers start at 1.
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
        // One tick passes per update, so each call in the fade tests is one step.
        g_ClockTimer = 1;
    }
    void TearDown() override {
        // The stops need a working player, so they come before alClose, which goes last.
        for (s32 slot = 0; slot < kObjectSoundSlots; slot++) {
            audioStopFromProp(slot);
        }
        std::memset(sfx_related, 0, sizeof sfx_related);
        g_musicSfxBufferPtr = savedBank_;
        g_ClockTimer = savedClock_;
        lvlSetControlsLockedFlag(0);
        alClose(&g_);
    }
    // One run of a character's list of `cmds` and a yield; true when it jumped to label 7.
    bool runList(const std::vector<u8>& cmds) {
        // The tail is yield, label 7, yield, end. Without a jump the run halts at the first yield,
        // one byte past `cmds`; a jump to 7 skips it and halts at the second, four bytes past. For
        // five bytes of commands that is offset 6 or 9.
        std::vector<u8> list = cmds;
        for (u8 b : {u8{AI_Yield}, u8{AI_Label}, u8{7}, u8{AI_Yield}, u8{AI_EndList}}) {
            list.push_back(b);
        }
        tables_.stage({{1030, list}});
        // The runner starts from a cleared record, so the offset read below belongs to this run.
        std::memset(static_cast<void*>(&runner_), 0, sizeof runner_);
        runner_.aireturnlist = -1;
        runner_.ailist = ailistFindById(1030);
        ai(&runner_, PROP_TYPE_CHR);
        return runner_.aioffset == cmds.size() + 4;
    }
    template <typename T> T* alloc() { return static_cast<T*>(alHeapAlloc(heap_.heap(), 1, sizeof(T))); }

    tst::AudioTestHeap heap_{1 << 20};
    tst::FakeSampleRom rom_;
    ALGlobals g_{};
    ALBank* savedBank_ = nullptr;
    tst::AiTables tables_;
    ChrRecord runner_{};
    s32 savedClock_ = 0;
};

TEST_F(AiSound, AChannelTakesASoundOnlyWhenItsOwnHasEnded) {
    // Left-over values that starting a sound must replace: the fade becomes -1 and both volumes
    // full.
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
    // The channels are 0 to 7, so 8 is the first number outside. The sound still plays but no
    // channel may record it.
    ALSoundState* outside = audioPlayFromProp(8, 1);
    EXPECT_NE(outside, nullptr);
    for (const sfxRecord& ch : sfx_related) {
        EXPECT_NE(ch.state, outside);
    }
    // Neither sound is held by a channel, so TearDown could not reach them through the slots.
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
        // The stop takes effect at the player's next wake-up, so the channel would still look busy
        // here and the next row's sound would play untracked. Clearing the state frees it at once.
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
    // From here on the channel takes its target volume from the distance between this position and
    // the player's body.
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
        // A sound just started has a fade of -1, so the sent volume reaches the target within the
        // same update.
        EXPECT_EQ(sfx_related[2].Volume2, r.volume) << r.distance;
    }
    lvlSetControlsLockedFlag(1);
    // At distance 0 the target is full, which shows that the lock silences what is sent and leaves
    // the target alone.
    body.pos = coord3d{{0.0f, 0.0f, 0.0f}};
    audioPlayFromProp2(2);
    EXPECT_EQ(sfx_related[2].Volume, 32767);
    EXPECT_EQ(sfx_related[2].Volume2, 0) << "silent while the controls are locked";
    lvlSetControlsLockedFlag(0);
    g_playerPointers[0] = saved;

    audioStopFromProp(2);
    // Room for one frame: 16 stereo samples of 4 bytes each.
    auto* out = static_cast<s16*>(alHeapAlloc(heap_.heap(), 1, 4 * 16));
    for (int i = 0; i < 400; i++) { // the stop reaches the sound at the player's next wake-up
        s32 len = 0;
        alAudioFrame(nullptr, &len, out, 16);
    }
    // A mark that the update must overwrite with 0 once it finds the sound ended.
    sfx_related[2].Volume2 = 1234;
    audioPlayFromProp2(2);
    EXPECT_EQ(sfx_related[2].Volume2, 0) << "an ended sound";
}

TEST_F(AiSound, ListsSetAChannelsVolumeAtOnceOrOverItsFade) {
    using tst::aiAsm;
    using tst::be16;
    // Command 196 takes the sound number and then the channel: sound 1 on channel 3.
    runList(aiAsm({{196}, be16(1), {3}}));
    ASSERT_NE(sfx_related[3].state, nullptr);
    EXPECT_NE(sndGetPlayingState(sfx_related[3].state), 0);

    runList(aiAsm({{199, 3}, be16(1000), be16(0)}));
    EXPECT_EQ(sfx_related[3].Volume2, 1000) << "fade 0: sent within the run";
    // Command 202 jumps when the volume is below its number: 1000 is below 1001, but not below
    // 1000 in the next line.
    EXPECT_TRUE(runList(aiAsm({{202, 3}, be16(1001), {7}})));
    EXPECT_FALSE(runList(aiAsm({{202, 3}, be16(1000), {7}})));

    // Fade 60 toward silence: unchanged by the run, then 32767 - 32767 / 60 after a frame.
    runList(aiAsm({{196}, be16(1), {4}}));
    runList(aiAsm({{199, 4}, be16(0), be16(60)}));
    EXPECT_EQ(sfx_related[4].Volume2, 0x7FFF);
    audioPlayFromProp2(4);
    EXPECT_EQ(sfx_related[4].Volume2, 32221);

    // The distance curve read from the volume operand: full to 200, (6000 - d) * 10 past 5000,
    // silent from 6000.
    struct Row {
        s32 distance, volume;
    };
    runList(aiAsm({{196}, be16(1), {5}}));
    coord3d elsewhere{{0.0f, 0.0f, 0.0f}};
    // 40000 does not fit a signed 16-bit number. Read as signed it would be negative and count as
    // near, so silence here shows that the operand is taken as unsigned.
    for (const Row r : {Row{200, 0x7FFF}, Row{5500, 5000}, Row{6000, 0}, Row{40000, 0}}) {
        // Set again for each row, so the null at the end shows that this run cleared it.
        sfx_related[5].pos = &elsewhere;
        runList(aiAsm({{200, 5}, be16(r.distance), be16(0)}));
        EXPECT_EQ(sfx_related[5].Volume, r.volume) << r.distance;
        EXPECT_EQ(sfx_related[5].Volume2, r.volume) << r.distance;
        EXPECT_EQ(sfx_related[5].pos, nullptr) << "no longer follows a position";
    }
}

TEST_F(AiSound, ChannelCommandsOutsideTheEightSlotsDoNothing) {
    using tst::aiAsm;
    using tst::be16;
    sfxRecord before[kObjectSoundSlots];
    std::memcpy(before, sfx_related, sizeof before);
    // 8 is the first number past the channels; 0xFF and 0x80 would be negative as signed bytes and
    // must not slip under an upper limit.
    for (u8 slot : {u8{8}, u8{0xFF}, u8{0x80}}) {
        runList(aiAsm({{199, slot}, be16(1000), be16(0)}));
        runList(aiAsm({{200, slot}, be16(1000), be16(0)}));
        runList(aiAsm({{198, slot}, be16(0), be16(0)}));
        // Even the highest number compared with must not cause a jump when there is no such
        // channel.
        EXPECT_FALSE(runList(aiAsm({{202, slot}, be16(0x7FFF), {7}})));
        runList({201, slot});
    }
    // Compared byte by byte, so a stray write to any field of the eight records shows.
    EXPECT_EQ(std::memcmp(before, sfx_related, sizeof before), 0);
}

TEST_F(AiSound, ChannelsFollowAPadOrATaggedObject) {
    using tst::aiAsm;
    using tst::be16;
    PadRecord pads[3]{};
    char name[] = "tile";
    // A null name closes the table, so pads 0 and 1 are valid and pad 2 is not.
    pads[0].plink = pads[1].plink = name; // pad 2 ends the table
    const stagesetup savedSetup = g_CurrentSetup;
    g_CurrentSetup.pads = pads;
    g_CurrentSetup.boundpads = nullptr;
    ObjectRecord obj{};          // no prop: a channel may still follow it
    obj.runtime_bitflags = 0x10; // tagged
    TagObjectRecord tag{};
    tag.ID = 5;
    tag.TaggedObject = &obj;
    TagObjectRecord* savedTags = ptr_last_tag_entry_type16;
    ptr_last_tag_entry_type16 = &tag;

    // Channel 2 follows pad 1 with a fade of 30.
    runList(aiAsm({{198, 2}, be16(1), be16(30)}));
    EXPECT_EQ(sfx_related[2].pos, &pads[1].pos);
    EXPECT_EQ(sfx_related[2].Obj, nullptr);
    EXPECT_EQ(sfx_related[2].sfxID, 30);
    // The refused pad must leave the fade at 30 as well as the position, although 10 was asked
    // for.
    runList(aiAsm({{198, 2}, be16(2), be16(10)}));
    EXPECT_EQ(sfx_related[2].pos, &pads[1].pos) << "a pad beyond the table";
    EXPECT_EQ(sfx_related[2].sfxID, 30);

    // Command 197 takes the channel, the tag and the fade. A channel follows one thing at a time,
    // so taking up the object drops the pad's position.
    runList(aiAsm({{197, 2, 5}, be16(20)}));
    EXPECT_EQ(sfx_related[2].Obj, &obj);
    EXPECT_EQ(sfx_related[2].pos, nullptr);
    EXPECT_EQ(sfx_related[2].sfxID, 20);
    runList(aiAsm({{197, 3, 9}, be16(20)}));
    EXPECT_EQ(sfx_related[3].Obj, nullptr) << "no object has tag 9";

    // The tag, the object and the pads are locals of this test, so both globals must stop pointing
    // at them before it returns.
    ptr_last_tag_entry_type16 = savedTags;
    g_CurrentSetup = savedSetup;
}

} // namespace
