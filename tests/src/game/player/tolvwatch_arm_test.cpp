// The watch's arm: the left hand's arm model instantiated into the record's watch model with
// its node data, scaled by the left suit hand's table scale and given the twin's raise
// animation; the raise and the lowering move the model's frame with the counter; without the
// model only the timing runs. The pause stops the engine sounds of active vehicles and
// aircraft that still play.
#include "game/player/tolvwatch.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "audio/sfx.h"
#include "game/chr/chr_tables.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/hand_model.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tank_sound.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "players.h"

namespace {

struct Seen {
    std::vector<s32> entries; // animation table entries asked for
    ModelAnimation* anim = nullptr;
    f32 start = -1, speed = -1;
    s32 animations = 0;
    std::vector<std::pair<f32, f32>> frames;
    std::set<const ALSoundState*> playing;
    std::vector<const ALSoundState*> stopped;
};
Seen s;
ModelAnimation s_raise{};

} // namespace

ModelAnimation* chrlvAnimationEntry(s32 animID) {
    s.entries.push_back(animID);
    return animID == 2 ? &s_raise : nullptr; // the twin's run plays the raise
}
void modelSetAnimation(Model* inst, ModelAnimation* anim, s32, f32 start, f32 speed, f32) {
    s.animations++;
    s.anim = anim;
    s.start = start;
    s.speed = speed;
    inst->anim = anim;
}
void modelSetAnimFrame2(Model*, f32 frame, f32 frame2) {
    s.frames.push_back({frame, frame2});
}
// Node data is not walked: the arm's file has no tree here.
void modelInitRwData(Model*, ModelNode*) {}
u8 sndGetPlayingState(ALSoundState* handle) {
    return s.playing.count(handle) ? 1 : 0;
}
void sndDeactivate(ALSoundState* handle) {
    s.stopped.push_back(handle);
}
void alarmDeactivate(void) {}
void check_deactivate_gas_sound(void) {}

namespace {

class WatchArm : public testing::Test {
  protected:
    void SetUp() override {
        s = Seen{};
        tst::usePlayers(1);
        p = g_CurrentPlayer;
        watch_transition_time = 1.1f;
        g_GlobalTimerDelta = 2.0f;
        node = ModelNode{};
    }
    void TearDown() override {
        watch_transition_time = 0.9090909f;
        g_GlobalTimerDelta = 1.0f;
    }
    // The left hand shows the loaded arm model.
    ModelFileHeader* holdArm(s16 records) {
        p->hand_item[1] = ITEM_SUIT_LF_HAND;
        ModelFileHeader* file = get_ptr_itemheader_in_hand(1);
        file->RootNode = &node;
        file->numRecords = records;
        return file;
    }
    player* p = nullptr;
    ModelNode node{};
};

TEST_F(WatchArm, TheArmModelTakesTheLeftHandsFileTheTablesScaleAndTheRaise) {
    ModelFileHeader* file = holdArm(12);
    p->pause_animation_counter = 7;
    p->step_in_view_watch_animation = WATCH_ARM_UP;
    sub_GAME_7F07E7CC();
    const Model& arm = p->something_with_watch_object_instance;
    EXPECT_EQ(arm.obj, file);
    EXPECT_EQ(arm.datas, p->watchRwPool);
    // 0.1 x the left suit hand's own 0.1.
    EXPECT_FLOAT_EQ(arm.scale, 0.1f * c_item_entries[41].scale);
    EXPECT_FLOAT_EQ(arm.scale, 0.01f);
    EXPECT_EQ(s.entries, std::vector<s32>{g_WatchArmRaiseAnimation});
    EXPECT_EQ(s.anim, &s_raise);
    EXPECT_EQ(s.start, 0.0f);
    EXPECT_FLOAT_EQ(s.speed, 0.55f);
    // The arm starts down.
    EXPECT_EQ(p->step_in_view_watch_animation, WATCH_ARM_DOWN);
    EXPECT_EQ(p->pause_animation_counter, 0.0f);
}

TEST_F(WatchArm, RaisingAndLoweringMoveTheModelsFrame) {
    holdArm(12);
    watch_transition_time = 1.0f;
    sub_GAME_7F07E7CC();
    // 20 frames over 40 ticks at two ticks a frame: one frame a step.
    tolvviewSetPauseWatchRelated(40);
    tolvviewStepWatchAnimation();
    tolvviewStepWatchAnimation();
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_FLOAT_EQ(s.frames[0].first, 1.0f);
    EXPECT_FLOAT_EQ(s.frames[1].first, 2.0f);
    EXPECT_EQ(s.frames[1].second, s.frames[1].first);
    for (int i = 0; i < 20; i++) {
        tolvviewStepWatchAnimation();
    }
    EXPECT_EQ(p->step_in_view_watch_animation, WATCH_ARM_UP);
    EXPECT_FLOAT_EQ(s.frames.back().first, 20.0f);
    // Lowering from up over 10 ticks: 4 frames a step.
    tolvviewSetPauseWatchRelatedAlt(10);
    tolvviewStepWatchAnimation();
    EXPECT_FLOAT_EQ(s.frames.back().first, 16.0f);
}

TEST_F(WatchArm, WithoutTheArmsModelOnlyTheTimingRuns) {
    struct Case {
        const char* name;
        s32 leftItem;
        bool loaded;
        s16 records;
    };
    const Case cases[] = {{"the data carries no arm model", ITEM_SUIT_LF_HAND, false, 0},
                          {"the left hand shows another item", ITEM_WPPK, true, 12},
                          {"more node data than the watch's pool", ITEM_SUIT_LF_HAND, true, 193}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s = Seen{};
        p->hand_item[1] = static_cast<ITEM_IDS>(c.leftItem);
        ModelFileHeader* file = get_ptr_itemheader_in_hand(1);
        file->RootNode = c.loaded ? &node : nullptr;
        file->numRecords = c.records;
        sub_GAME_7F07E7CC();
        EXPECT_EQ(p->something_with_watch_object_instance.obj, nullptr);
        EXPECT_EQ(s.animations, 0);
        tolvviewSetPauseWatchRelated(40);
        tolvviewStepWatchAnimation();
        EXPECT_FLOAT_EQ(p->pause_animation_counter, 1.1f);
        EXPECT_TRUE(s.frames.empty());
    }
}

TEST_F(WatchArm, ThePauseStopsThePlayingSoundsOfActiveVehiclesAndAircraft) {
    static u8 handles[6][16];
    auto h = [](int i) { return reinterpret_cast<ALSoundState*>(handles[i]); };
    VehichleRecord truck{}, parked{};
    AircraftRecord heli{};
    ObjectRecord crate{};
    truck.base.header.type = PROPDEF_VEHICHLE;
    truck.Sound = h(0);
    parked.base.header.type = PROPDEF_VEHICHLE;
    parked.Sound = h(1); // ended: not stopped again
    heli.base.header.type = PROPDEF_AIRCRAFT;
    heli.Sound = h(2);
    crate.header.type = PROPDEF_PROP;
    PropRecord props[5]{};
    void* records[5] = {&truck, &parked, &heli, &crate, nullptr};
    for (int i = 0; i < 5; i++) {
        props[i].type = i == 4 ? PROP_TYPE_CHR : PROP_TYPE_OBJ;
        props[i].voidp = records[i];
        props[i].prev = i > 0 ? &props[i - 1] : nullptr;
        props[i].next = i < 4 ? &props[i + 1] : nullptr;
    }
    s.playing = {h(0), h(2), h(3)}; // h(3): a vehicle's sound whose prop is not on the list
    PropRecord* const savedHead = g_ActivePropsHead;
    PropRecord* const savedTail = g_ActivePropsTail;
    ALSoundState* const savedTank[2] = {g_TankSfxState[0], g_TankSfxState[1]};
    g_ActivePropsHead = &props[0];
    g_ActivePropsTail = &props[4];
    g_TankSfxState[0] = g_TankSfxState[1] = nullptr;
    p->hands[0].audioHandle = p->hands[1].audioHandle = nullptr;
    tolvviewPlayerStopAudioForPause();
    g_ActivePropsHead = savedHead;
    g_ActivePropsTail = savedTail;
    g_TankSfxState[0] = savedTank[0];
    g_TankSfxState[1] = savedTank[1];
    const std::set<const ALSoundState*> stopped(s.stopped.begin(), s.stopped.end());
    EXPECT_EQ(stopped, (std::set<const ALSoundState*>{h(0), h(2)}));
    EXPECT_EQ(s.stopped.size(), 2u);
}

} // namespace
