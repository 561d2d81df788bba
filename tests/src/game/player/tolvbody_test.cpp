// The player's body tick: the strafe twist, the carry styles, the action and its speed for each
// movement, the animation each starts (direct offsets, start/loop and end frames, speed only
// when the same one plays), the death draw and its keeping, an empty animation table, the
// shoulder aim, the turn and the muzzle fallback; the free-move view of the debug menu in the
// program that has one.
#include "game/player/tolvbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "core/memp.h"
#include "debug/debugmenu.h"
#include "fixtures.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrrecord.h"
#include "game/model/animation_table.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/propinteract.h"
#include "game/stage/stage_init.h"
#include "kernel/port_addr.h"
#include "players.h"
#include "region.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;

// One modelSetAnimation call as the stub below keeps it; the third argument, which the stub leaves
// unnamed, is dropped.
struct AnimCall {
    ModelAnimation* anim;
    f32 start, speed, fade;
};
// Two kinds of field share this struct: what the stubs record from the calls, and the answers a
// test prepares for them (itemFlags, right, left, random, tickResult). offset serves both ways.
struct Seen {
    std::vector<AnimCall> set;
    std::vector<f32> speeds, loops, ends;
    s32 ticks = 0;
    s32 collisionOff = 0, collisionOn = 0, roomUpdates = 0;
    // The start values of roty and firing are ones the tests do not expect, so a call that never
    // came cannot pass as an angle or as "not firing" (0).
    f32 roty = -1;
    coord3d offset{};
    s32 firing[2] = {-1, -1};
    std::map<s32, u32> itemFlags;
    PropRecord* right = nullptr;
    PropRecord* left = nullptr;
    u32 random = 0;
    s32 tickResult = TICKOP_NONE;
};
// The stubs are free functions and cannot reach the fixture, so the record is a global that SetUp
// replaces as a whole before each test.
Seen s;

// One record per offset the source knows; any other offset is missing from the data.
ModelAnimation s_anims[16];
std::map<s32, ModelAnimation*> s_known;
// Stands in as the animation source. It searches with find rather than the index operator, so
// asking for an unknown offset adds no entry and gives null.
ModelAnimation* knownAnimation(s32 offset) {
    auto it = s_known.find(offset);
    return it == s_known.end() ? nullptr : it->second;
}

} // namespace

// The model and character services the tick calls, recorded.
void modelSetAnimation(Model* inst, ModelAnimation* anim, s32, f32 start, f32 speed, f32 fade) {
    // Besides recording, the stub writes the model, so the next frame sees this animation as the
    // one playing. It also clears the loop state, so a loop frame has to be set after this call or
    // it is lost.
    s.set.push_back({anim, start, speed, fade});
    inst->anim = anim;
    inst->animlooping = 0;
    inst->animloopframe = 0;
}
void modelSetAnimSpeed(Model*, f32 speed, f32) {
    s.speeds.push_back(speed);
}
// Keeps the loop on the model as well as in the record, since the model is where a later frame can
// find out that the loop already runs.
void modelSetAnimLooping(Model* inst, f32 frame, f32) {
    s.loops.push_back(frame);
    inst->animlooping = 1;
    inst->animloopframe = frame;
}
void modelSetAnimEndFrame(Model*, f32 frame) {
    s.ends.push_back(frame);
}
s32 chrTick(PropRecord*) {
    s.ticks++;
    return s.tickResult;
}
PropRecord* chrGetEquippedWeaponProp(ChrRecord*, s32 hand) {
    return hand == 0 ? s.right : s.left;
}
// True when any bit of the mask is set, not when all are. An item the test did not list gets an
// entry with flags 0 and so matches nothing.
s32 tolvwalkItemCheckBitflags(s32 item, u32 mask) {
    return (s.itemFlags[item] & mask) != 0;
}
// Answering 0 means the body offers no muzzle position, the condition under which the tick falls
// back to the first-person muzzle.
s32 sub_GAME_7F02D630(ChrRecord*, s32, coord3d*) {
    return 0;
}
void chrSetFiring(ChrRecord*, s32 hand, s32 firing) {
    s.firing[hand] = firing;
}
void chrlvUpdateAimendbackShoulders(ChrRecord*, const weapon_firing_animation_table*, s32, s32, f32) {}
// Reads back what setsuboffset stored last, so the pair behaves like one position on the model.
void getsuboffset(Model*, coord3d* pos) {
    *pos = s.offset;
}
void setsuboffset(Model*, coord3d* pos) {
    s.offset = *pos;
}
void setsubroty(Model*, f32 angle) {
    s.roty = angle;
}
void sub_GAME_7F03D058(PropRecord*, s32 on) {
    (on ? s.collisionOn : s.collisionOff)++;
}
void tolvviewUpdatePlayerRoom(player*) {
    s.roomUpdates++;
}
// The same number on each call until the test changes it, which makes the drawn death predictable.
u32 randomGetNext(void) {
    return s.random;
}
// This frame's matrix of the body's head: only the head switch's node has one.
ModelNode s_headNode{};
Mtxf s_headMtx{};
Mtxf* modelFindNodeMtx(Model*, ModelNode* node, s32 choice) {
    return node == &s_headNode && choice == 0 ? &s_headMtx : nullptr;
}

namespace {

// Two players: player 0 looks and player 1 owns the body. The prop, character and model belong to
// the fixture and are linked to each other and to player 1, so a test changes the player's speeds
// or the model and then runs frames.
class BodyTest : public testing::Test {
  protected:
    void SetUp() override {
        s = Seen{};
        s_known.clear();
        // Records 0 to 11 go to the deaths in table order and 12 to 15 to the unarmed movements,
        // which uses up the 16 records.
        for (s32 i = 0; i < 12; i++) {
            s_known[g_tolvviewTolvDeathAnimations[i]] = &s_anims[i];
        }
        s_known[33172] = &s_anims[12]; // unarmed idle
        s_known[33284] = &s_anims[13]; // unarmed walk
        s_known[30588] = &s_anims[14]; // unarmed run
        s_known[27672] = &s_anims[15]; // unarmed crouch
        playerBodySetAnimationSource(knownAnimation);
        playerBodyReset();
        // The draw is a remainder by this count, so it is pinned to 12 for the worked numbers;
        // TearDown puts the saved count back, also after the test that sets it to 0.
        savedDeaths_ = g_tolvviewTolvDeathAnimationsCount;
        g_tolvviewTolvDeathAnimationsCount = 12;
        // With 2 the tick takes its normal path; the free-move test sets 0 to leave it.
        debug_render_raster = 2;
        tst::usePlayers(2);
        for (s32 i = 0; i < kMaxPlayers; i++) {
            // An unshuffled order makes player 0, the viewer, first, and the first of the shuffle
            // is the one whose frames are counted.
            array_PLAYER_IDs[i] = static_cast<PLAYER_ID>(i);
        }
        other_ = g_playerPointers[1];
        other_->prop = &prop_;
        other_->bodyModel = &model_;
        // 2 is standing; the action cases show 1 and 0 both giving the crouch.
        other_->crouchpos = 2;
        other_->speedforwards = other_->speedsideways = other_->speedtheta = 0;
        other_->headanim = 0;
        other_->tolvdead = 0;
        prop_.type = PROP_TYPE_VIEWER;
        prop_.chr = &chr_;
        prop_.flags = PROPFLAG_ONSCREEN | PROPFLAG_ENABLED;
        chr_.prop = &prop_;
        chr_.model = &model_;
    }
    // These globals outlive the fixture, so the animation source, the death count and the debug
    // value must not leak into the next test.
    void TearDown() override {
        playerBodySetAnimationSource(nullptr);
        g_tolvviewTolvDeathAnimationsCount = savedDeaths_;
        debug_render_raster = 2;
    }
    // Frames of the viewer (player 0, first of the shuffle) seeing player 1's body.
    s32 frames(s32 n) {
        s32 r = 0;
        for (s32 i = 0; i < n; i++) {
            r = playerTick(&prop_);
        }
        return r;
    }

    player* other_ = nullptr;
    PropRecord prop_{};
    ChrRecord chr_{};
    Model model_{};
    s32 savedDeaths_ = 0;
};

TEST_F(BodyTest, StrafingSixFramesTwistsFullyAndStandingUndoesItInSteps) {
    other_->speedsideways = -0.5f;
    std::vector<f32> twist;
    // The twist moves 15 degrees a frame, so 90 takes six frames; the seventh shows that it stops
    // there.
    for (s32 i = 0; i < 7; i++) {
        frames(1);
        twist.push_back(g_PlayerBodyState[1].field_1280);
    }
    EXPECT_EQ(twist, (std::vector<f32>{15, 30, 45, 60, 75, 90, 90}));
    other_->speedsideways = 0;
    twist.clear();
    for (s32 i = 0; i < 7; i++) {
        frames(1);
        twist.push_back(g_PlayerBodyState[1].field_1280);
    }
    EXPECT_EQ(twist, (std::vector<f32>{75, 60, 45, 30, 15, 0, 0}));
    other_->speedsideways = 0.5f;
    // From 0 the twist needs six frames to reach -90; the other two check the limit on this side.
    frames(8);
    EXPECT_EQ(g_PlayerBodyState[1].field_1280, -90);
}

TEST_F(BodyTest, CarryStyleFollowsTheWeaponsHeld) {
    WeaponObjRecord a{}, b{};
    PropRecord pa{}, pb{};
    pa.weapon = &a;
    pb.weapon = &b;
    a.weaponnum = 10;
    b.weaponnum = 11;
    // The last row has the same flags as the rifle row, which gives style 0, yet expects 3: a
    // weapon in both hands outweighs the item flags.
    struct Case {
        const char* name;
        u32 flagsA;
        bool right, left;
        s32 style;
    } cases[] = {
        {"unarmed", 0, false, false, 2},
        {"rifle 0x200 and 0x100", 0x300, true, false, 0},
        {"pistol 0x200 alone", 0x200, true, false, 1},
        {"left hand alone, 0x200", 0x200, false, true, 1},
        {"item without 0x200", 0x100, true, false, 2},
        {"two weapons", 0x300, true, true, 3},
    };
    for (const Case& c : cases) {
        // Both items get the same flags, so the left-hand row, which looks up item 11 instead of
        // 10, meets the flags its name tells.
        s.itemFlags[10] = c.flagsA;
        s.itemFlags[11] = c.flagsA;
        s.right = c.right ? &pa : nullptr;
        s.left = c.left ? &pb : nullptr;
        EXPECT_EQ(playerBodyCarryStyle(&chr_), c.style) << c.name;
    }
}

// The rows also fix the order of choice: a crouch wins over sideways movement (0.5 to the side
// still crouches), and a strafe wins over forward speed (0.9 forward at -0.3 sideways still
// strafes).
TEST_F(BodyTest, EachMovementGivesItsActionAndSpeed) {
    struct Case {
        const char* name;
        s32 crouchpos;
        // Walking doubles the larger of forward and turning speed and stops at 1: 0.2 gives 0.4,
        // 0.7 would give 1.4 and gives 1. Going back at -0.1 while turning at 0.3 compares 0.2
        // with 0.6 and yields -0.6. Strafing and running take the speed as it is.
        f32 side, fwd, theta;
        // Non-zero allows the running gait. At 0.7 forward it decides between a run at 0.7 and a
        // walk held at 1; at 0.03 the body is idle even with it set.
        s32 headanim;
        s32 action;
        f32 speed;
    } cases[] = {
        {"crouched", 1, 0.5f, 0.5f, 0, 0, BODY_ACTION_CROUCH, 1},
        {"fully crouched", 0, 0, 0, 0, 0, BODY_ACTION_CROUCH, 1},
        {"strafe negative", 2, -0.3f, 0.9f, 0, 1, BODY_ACTION_STRAFE_NEG, 0.3f},
        {"strafe positive", 2, 0.4f, 0, 0, 0, BODY_ACTION_STRAFE_POS, 0.4f},
        {"slow forward walk", 2, 0, 0.2f, 0, 0, BODY_ACTION_WALK, 0.4f},
        {"fast forward, no running gait", 2, 0, 0.7f, 0, 0, BODY_ACTION_WALK, 1},
        {"fast forward runs", 2, 0, 0.7f, 0, 1, BODY_ACTION_RUN, 0.7f},
        {"run from 0.4", 2, 0, 0.4f, 0, 1, BODY_ACTION_RUN, 0.4f},
        {"turning in place walks", 2, 0, 0.02f, -0.3f, 0, BODY_ACTION_WALK, 0.6f},
        {"backward walk", 2, 0, -0.2f, 0, 0, BODY_ACTION_WALK, -0.4f},
        {"backward turn takes the larger", 2, 0, -0.1f, 0.3f, 0, BODY_ACTION_WALK, -0.6f},
        {"fast backward, no running gait", 2, 0, -0.6f, 0, 0, BODY_ACTION_WALK, -1},
        {"fast backward runs", 2, 0, -0.6f, 0, 1, BODY_ACTION_RUN, -0.6f},
        {"drift is idle", 2, 0, 0.03f, 0.01f, 1, BODY_ACTION_IDLE, 1},
    };
    for (const Case& c : cases) {
        other_->speedsideways = c.side;
        other_->speedforwards = c.fwd;
        other_->speedtheta = c.theta;
        other_->headanim = c.headanim;
        // -99 is no speed the table expects, so a path that leaves the output unwritten fails.
        f32 twist = 0, speed = -99;
        // The crouch position goes in as an argument; other_->crouchpos stays at 2 through all the
        // rows.
        EXPECT_EQ(playerBodyChooseAction(other_, c.crouchpos, &twist, &speed), c.action) << c.name;
        EXPECT_NEAR(speed, c.speed, 1e-6) << c.name;
    }
}

TEST_F(BodyTest, UnarmedWalkStartsItsDirectAnimationOnceThenOnlyChangesSpeed) {
    other_->speedforwards = 0.2f;
    frames(1);
    EXPECT_TRUE(s.set.empty()) << "no change before the second counted frame";
    frames(1);
    ASSERT_EQ(s.set.size(), 1u);
    EXPECT_EQ(s.set[0].anim, knownAnimation(33284));
    // Two factors: the walk action turns 0.2 forward into 0.4, and the unarmed walk animation
    // plays at half of that, 0.2.
    EXPECT_FLOAT_EQ(s.set[0].speed, 0.4f * 0.5f);
    EXPECT_EQ(s.set[0].start, 0);
    EXPECT_EQ(s.set[0].fade, 16);
    EXPECT_TRUE(s.loops.empty());
    EXPECT_TRUE(s.ends.empty());
    EXPECT_EQ(g_PlayerBodyState[1].players_cur_animation, knownAnimation(33284));
    frames(1);
    EXPECT_EQ(s.set.size(), 1u);
    EXPECT_TRUE(s.speeds.empty()) << "same speed, nothing to update";
    // 0.3 forward doubles to 0.6 and halves to 0.3. The animation is the same, so the change
    // arrives as a speed call and not as a restart.
    other_->speedforwards = 0.3f;
    frames(1);
    EXPECT_EQ(s.set.size(), 1u);
    ASSERT_EQ(s.speeds.size(), 1u);
    EXPECT_FLOAT_EQ(s.speeds[0], 0.3f);
}

TEST_F(BodyTest, UnarmedCrouchLoopsBetweenItsFrames) {
    other_->crouchpos = 1;
    frames(2);
    ASSERT_EQ(s.set.size(), 1u);
    EXPECT_EQ(s.set[0].anim, knownAnimation(27672));
    // Start and loop frame are both 28 and the end is 29, so the pose swings within a single
    // frame, at 0.05 although the action speed is 1.
    EXPECT_EQ(s.set[0].start, 28);
    EXPECT_FLOAT_EQ(s.set[0].speed, 0.05f);
    EXPECT_EQ(s.loops, std::vector<f32>{28});
    EXPECT_EQ(s.ends, std::vector<f32>{29});
    frames(3);
    EXPECT_EQ(s.set.size(), 1u) << "the loop frame already plays";
}

TEST_F(BodyTest, SecondAnimationOnTheModelHoldsTheChange) {
    ModelAnimation other{};
    // A non-null anim2 is enough to block a new animation; frames(3) is one more than the two
    // after which an idle body could start one.
    model_.anim2 = &other;
    frames(3);
    EXPECT_TRUE(s.set.empty());
}

TEST_F(BodyTest, DeadBodyDrawsOneOfTheTwelveAndKeepsIt) {
    other_->tolvdead = 1;
    s.random = 17; // 17 mod 12 = 5: the sixth death
    frames(2);
    ASSERT_EQ(s.set.size(), 1u);
    EXPECT_EQ(s.set[0].anim, knownAnimation(13768));
    EXPECT_FLOAT_EQ(s.set[0].speed, 0.5f);
    // A new number that must have no effect while a death plays; it is used only by the draw
    // further down.
    s.random = 3;
    frames(5);
    EXPECT_EQ(s.set.size(), 1u) << "a death already playing is not restarted";
    // Placed on the model directly, this is a death other than the one drawn, so the check cannot
    // rest on remembering the last draw.
    model_.anim = knownAnimation(15620);
    frames(1);
    EXPECT_EQ(s.set.size(), 1u) << "any of the twelve counts as playing";
    // A walk on a dead body is not a death, so a new one is drawn: 3 mod 12 = 3, the fourth entry,
    // 13228.
    model_.anim = knownAnimation(33284);
    frames(1);
    ASSERT_EQ(s.set.size(), 2u);
    EXPECT_EQ(s.set[1].anim, knownAnimation(13228));
}

TEST_F(BodyTest, EmptyAnimationTablePlaysNothingAndDrawsNoDeath) {
    // Without a source the offsets are looked up in the animation table itself, which is emptied
    // next.
    playerBodySetAnimationSource(nullptr);
    const u8* savedTable = ptr_animation_table;
    ptr_animation_table = nullptr;
    frames(3);
    other_->crouchpos = 1;
    frames(2);
    other_->tolvdead = 1;
    frames(2);
    // With a count of 0 there is nothing to draw from, and a remainder by 0 would be undefined, so
    // getting through these frames is part of the check.
    g_tolvviewTolvDeathAnimationsCount = 0;
    frames(2);
    ptr_animation_table = const_cast<u8*>(savedTable);
    EXPECT_TRUE(s.set.empty());
    // 3 + 2 + 2 + 2 frames.
    EXPECT_EQ(s.ticks, 9) << "the body still ticks as a character";
}

TEST_F(BodyTest, OffsetsResolveOnlyThroughTheCharacterTable) {
    if (animation_table_ptrs1[0] == 0) {
        GTEST_SKIP() << "the program's character table is empty: no rows to lend (the twin's has some)";
    }
    playerBodySetAnimationSource(nullptr);
    tst::setUpMemoryBanks();
    // Large enough to hold offset 33284 and small enough that 50000 lies outside.
    constexpr u32 kBytes = 40000;
    u8* const savedTable = ptr_animation_table;
    const u32 savedSize = ptr_animation_table_size;
    ptr_animation_table = static_cast<u8*>(mempAllocBytesInBank(kBytes, MEMPOOL_PERMANENT));
    ASSERT_NE(ptr_animation_table, nullptr);
    ptr_animation_table_size = kBytes;
    // The character table holds physical addresses, so an entry for an offset is this base plus
    // the offset, while the lookup hands back a pointer into the virtual block.
    const u32 base = osVirtualToPhysical(ptr_animation_table);
    // The twin's character table (this program's) lent to two records of this data: the unarmed
    // walk and crouch; the rest of it names none.
    const s32 saved[2] = {animation_table_ptrs1[0], animation_table_ptrs1[1]};
    animation_table_ptrs1[0] = static_cast<s32>(base + 33284);
    animation_table_ptrs1[1] = static_cast<s32>(base + 27672);
    ModelAnimation* walk = playerBodyAnimation(33284);
    EXPECT_EQ(walk, reinterpret_cast<ModelAnimation*>(ptr_animation_table + 33284));
    EXPECT_EQ(playerBodyAnimation(27672), reinterpret_cast<ModelAnimation*>(ptr_animation_table + 27672));
    EXPECT_EQ(playerBodyAnimation(33172), nullptr) << "in the data but not in the table";
    EXPECT_EQ(playerBodyAnimation(50000), nullptr) << "beyond the data";
    EXPECT_EQ(playerBodyAnimation(-1), nullptr);
    // The same walk through the whole tick: the second frame must start the record that the lookup
    // returned.
    other_->speedforwards = 0.2f;
    frames(2);
    ASSERT_EQ(s.set.size(), 1u);
    EXPECT_EQ(s.set[0].anim, walk);
    animation_table_ptrs1[0] = saved[0];
    animation_table_ptrs1[1] = saved[1];
    ptr_animation_table = savedTable;
    ptr_animation_table_size = savedSize;
}

TEST_F(BodyTest, BodyFollowsThePlayerAndAimsWithoutATable) {
    other_->field_488.collision_position = {100, 20, -300};
    // The model turns the other way round from the player's angle: 360 - 30 = 330 degrees, given
    // to setsubroty in radians.
    other_->vv_theta = 30;
    other_->field_2A08 = 0.25f;
    other_->field_2A0C = -0.5f;
    other_->hands[0].weapon_firing_status = 1;
    other_->hands[1].weapon_firing_status = 0;
    // Six different numbers, so a mix-up of hands or axes shows in the two components checked at
    // the end.
    other_->hands[0].field_B58 = {1, 2, 3};
    other_->hands[1].field_B58 = {4, 5, 6};
    s.tickResult = TICKOP_RETICK;
    EXPECT_EQ(frames(1), TICKOP_RETICK);
    EXPECT_EQ(prop_.pos.x, 100);
    EXPECT_EQ(prop_.pos.z, -300);
    EXPECT_EQ(s.offset.x, 100);
    EXPECT_EQ(s.offset.z, -300);
    EXPECT_NEAR(s.roty, 330 * kPi / 180, 1e-5);
    EXPECT_EQ(chr_.aimendback, 0.25f);
    EXPECT_EQ(chr_.aimendsideback, -0.5f);
    EXPECT_EQ(chr_.aimendcount, 10);
    EXPECT_TRUE(chr_.hidden & CHRHIDDEN_0400);
    EXPECT_TRUE(chr_.hidden & CHRHIDDEN_FREEZE);
    EXPECT_EQ(chr_.actiontype, ACT_TOLVMULTI);
    EXPECT_EQ(s.firing[0], 1);
    EXPECT_EQ(s.firing[1], 0);
    // No muzzle on the body: after more than one frame the first-person muzzle stands in.
    frames(2);
    EXPECT_EQ(other_->field_2A18[0].x, 1);
    EXPECT_EQ(other_->field_2A18[1].z, 6);
}

TEST_F(BodyTest, OwnBodyAndSoloPlayAreNotDrawn) {
    // The viewer is now the owner of the body, which leaves nothing to draw.
    set_cur_player(1);
    EXPECT_EQ(playerTick(&prop_), TICKOP_NONE);
    EXPECT_FALSE(prop_.flags & PROPFLAG_ONSCREEN);
    EXPECT_EQ(s.ticks, 0);
    tst::usePlayers(1);
    g_playerPointers[0]->prop = &prop_;
    g_playerPointers[0]->bodyModel = &model_;
    // The tick before cleared this flag; it has to be raised again for the second check to mean
    // anything.
    prop_.flags |= PROPFLAG_ONSCREEN;
    EXPECT_EQ(playerTick(&prop_), TICKOP_NONE);
    EXPECT_FALSE(prop_.flags & PROPFLAG_ONSCREEN);
    EXPECT_EQ(s.ticks, 0);
}

TEST_F(BodyTest, BodyWithoutModelOrCharacterGoesOffScreen) {
    other_->bodyModel = nullptr;
    EXPECT_EQ(playerTick(&prop_), TICKOP_NONE);
    EXPECT_FALSE(prop_.flags & PROPFLAG_ONSCREEN);
    other_->bodyModel = &model_;
    prop_.chr = nullptr;
    // Raised again because the case without a model has just cleared it.
    prop_.flags |= PROPFLAG_ONSCREEN;
    EXPECT_EQ(playerTick(&prop_), TICKOP_NONE);
    EXPECT_FALSE(prop_.flags & PROPFLAG_ONSCREEN);
    EXPECT_EQ(s.ticks, 0);
}

TEST_F(BodyTest, ScriptedCameraLetsTheBodyActAndTheViewFollow) {
    other_->cameramode = 1;
    prop_.pos = {7, 8, 9};
    // Differs from the prop's height of 8, so the check on y tells which of the two the view
    // takes.
    chr_.ground = 3;
    s.tickResult = TICKOP_RETICK;
    EXPECT_EQ(playerTick(&prop_), TICKOP_RETICK);
    EXPECT_EQ(s.ticks, 1);
    // Collision goes off and on once each, so the tick leaves it as it found it.
    EXPECT_EQ(s.collisionOff, 1);
    EXPECT_EQ(s.collisionOn, 1);
    EXPECT_EQ(s.roomUpdates, 1);
    EXPECT_EQ(other_->field_488.collision_position.x, 7);
    EXPECT_EQ(other_->field_488.collision_position.y, 3); // the feet, not the body's origin
    EXPECT_EQ(other_->field_488.collision_position.z, 9);
    EXPECT_TRUE(s.set.empty());
}

// The eye of a body acting for a scripted view: the head joint in the world plus 7 along its
// forward axis. The view is turned half round, so the head's forward (1, 0, 0) in view space is
// (-1, 0, 0) in the world and its position (10, 20, 30) is (-10, 20, -30) + (100, 200, 300).
class BodyEyeTest : public BodyTest {
  protected:
    void SetUp() override {
        // The base set-up comes first: it provides other_ and clears the records.
        BodyTest::SetUp();
        other_->cameramode = 1;
        // The head is switch 4, so 5 is the smallest switch count that includes it.
        switches_[4] = &s_headNode;
        file_.Switches = switches_;
        file_.numSwitches = 5;
        model_.obj = &file_;
        s_headMtx = {};
        // Row 2 of the head's matrix is its forward axis, (1, 0, 0) here, and row 3 its position.
        s_headMtx.m[0][2] = -1;
        s_headMtx.m[1][1] = 1;
        s_headMtx.m[2][0] = 1;
        s_headMtx.m[3][0] = 10;
        s_headMtx.m[3][1] = 20;
        s_headMtx.m[3][2] = 30;
        s_headMtx.m[3][3] = 1;
        toWorld_ = {};
        toWorld_.m[0][0] = -1;
        toWorld_.m[1][1] = 1;
        toWorld_.m[2][2] = -1;
        toWorld_.m[3][0] = 100;
        toWorld_.m[3][1] = 200;
        toWorld_.m[3][2] = 300;
        toWorld_.m[3][3] = 1;
        g_playerPointers[0]->viewtoworldmtxf = &toWorld_;
        // A mark no calculation here arrives at, so an eye that was left alone can be told from
        // one that was placed.
        other_->field_488.pos = {-1, -1, -1};
    }
    void TearDown() override {
        // The matrix is a member of this fixture, so the player must not keep pointing at it after
        // the test.
        g_playerPointers[0]->viewtoworldmtxf = nullptr;
        BodyTest::TearDown();
    }
    ModelNode* switches_[5]{};
    ModelFileHeader file_{};
    Mtxf toWorld_{};
};

TEST_F(BodyEyeTest, OnScreenBodyPutsTheEyeInFrontOfItsHead) {
    playerTick(&prop_);
    // The head is at (-10 + 100, 20 + 200, -30 + 300) = (90, 220, 270); 7 along (-1, 0, 0) takes x
    // to 83.
    EXPECT_FLOAT_EQ(other_->field_488.pos.x, 83);
    EXPECT_FLOAT_EQ(other_->field_488.pos.y, 220);
    EXPECT_FLOAT_EQ(other_->field_488.pos.z, 270);
}

TEST_F(BodyEyeTest, EyeStaysWhereItWasWithoutAHeadToFollow) {
    // Each row takes away one of the three things the eye needs and leaves the other two in place.
    struct Case {
        const char* name;
        u8 flags;
        s16 switches;
        bool matrices;
    };
    for (const Case& c : {Case{"off screen", PROPFLAG_ENABLED, 5, true},
                          Case{"file without the head switch", PROPFLAG_ONSCREEN, 4, true},
                          Case{"no view-to-world matrix yet", PROPFLAG_ONSCREEN, 5, false}}) {
        SCOPED_TRACE(c.name);
        prop_.flags = c.flags;
        // With 4 the head's node still sits in the array, so the count alone has to keep the tick
        // from using it.
        file_.numSwitches = c.switches;
        g_playerPointers[0]->viewtoworldmtxf = c.matrices ? &toWorld_ : nullptr;
        other_->field_488.pos = {-1, -1, -1};
        playerTick(&prop_);
        EXPECT_GT(s.roomUpdates, 0);
        EXPECT_EQ(other_->field_488.pos.x, -1);
        EXPECT_EQ(other_->field_488.pos.y, -1);
        EXPECT_EQ(other_->field_488.pos.z, -1);
    }
}

// Only the program with the debug menu has a free-move view.
TEST_F(BodyTest, FreeMoveViewOfTheDebugMenu) {
    debug_render_raster = 0;
    prop_.pos = {7, 8, 9};
    playerTick(&prop_);
    // The 50 Hz program compiles this same test; there the value 0 changes nothing and the body
    // acts as in normal play.
    if constexpr (kRegion.pal) {
        EXPECT_EQ(s.roomUpdates, 0);
        EXPECT_EQ(chr_.actiontype, ACT_TOLVMULTI);
    } else {
        EXPECT_EQ(s.roomUpdates, 1);
        EXPECT_EQ(other_->field_488.collision_position.x, 7);
    }
}

TEST_F(BodyTest, OnlyTheFirstPlayerOfTheShuffleCountsFrames) {
    frames(3);
    EXPECT_EQ(g_PlayerTickCount, 3);
    set_cur_player(0);
    // Player 1 now leads the shuffle while player 0 still looks, so these two frames must leave
    // the count at 3.
    array_PLAYER_IDs[0] = static_cast<PLAYER_ID>(1);
    array_PLAYER_IDs[1] = static_cast<PLAYER_ID>(0);
    chr_.hidden |= CHRHIDDEN_FREEZE;
    frames(2);
    EXPECT_EQ(g_PlayerTickCount, 3);
}

TEST_F(BodyTest, FourPlayersCountEachFrameOnce) {
    tst::usePlayers(4);
    for (s32 i = 0; i < kMaxPlayers; i++) {
        array_PLAYER_IDs[i] = static_cast<PLAYER_ID>(i);
    }
    PropRecord props[kMaxPlayers]{};
    ChrRecord chrs[kMaxPlayers]{};
    Model models[kMaxPlayers]{};
    // Each body gets its own character and model, so no state passes from one to another within a
    // frame.
    for (s32 i = 0; i < kMaxPlayers; i++) {
        props[i].type = PROP_TYPE_VIEWER;
        props[i].chr = &chrs[i];
        g_playerPointers[i]->prop = &props[i];
        g_playerPointers[i]->bodyModel = &models[i];
        g_playerPointers[i]->crouchpos = 2;
    }
    // Two frames of player 0's view: the three other bodies tick in each.
    for (s32 frame = 0; frame < 2; frame++) {
        // Starts at 1 because player 0 is the viewer. That makes six ticks in two frames, and the
        // count must be 2.
        for (s32 i = 1; i < kMaxPlayers; i++) {
            playerTick(&props[i]);
        }
    }
    EXPECT_EQ(g_PlayerTickCount, 2);
}

} // namespace
