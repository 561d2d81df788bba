// The guards' movement paces and the branches that tell animations apart by name, over the
// synthetic twin's animation rows (synth_anim.h works the root motions): the averages measured
// at start-up, the unarmed walk's pace, the jog's run time, the distance per tick, the leg-hit
// stumble and its fall backwards, the two kneels and the surrender backed against a wall; and an aircraft's
// list setting its flight animation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets_synth/synth_anim.h"
#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/ailist.h"
#include "game/chr/chrlv_speeds.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrrecord.h"
#include "game/model/animation_table.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/setup.h"
#include "game/stage/stage_init.h"
#include "game/stage/stanwalk.h"
#include "region.h"
#include "stan_builder.h"
#include "weapon_rows.h"

namespace {

// Picks both the cartridge the fixture maps and the tick counts the run cases expect, so the same
// cases serve the 50 Hz program and the other.
const bool kPal = g_region.pal;

// A copy of the parts of an animation request these tests compare. The name is held as a string,
// so a comparison is by text and doesn't depend on the request still existing after the observer
// returns.
struct Request {
    std::string name;
    s32 mirror;
    f32 start, speed, blend, end;
};
std::vector<Request> s_requests;

// No props in the line tests.
s16 s_noProps[1] = {-1};
// The prop list holds just its -1 and the lookup gives null, so in the surrender test only the
// floor's own edges can stop the probe behind the guard.
const StanPropSource kNoProps = {
    [](const s16*) {},
    []() { return s_noProps; },
    [](s16) -> PropRecord* { return nullptr; },
    [](PropRecord*, u32) -> s32 { return 0; },
    [](PropRecord*, coord2d**, s32*, f32*, f32*) {},
};

// Installed as the request observer in SetUp. It only notes the request; the animation is still
// set on the model, which is why the tests can check both the note and model.anim.
void record(ChrRecord*, const ChrAnimRequest& r) {
    s_requests.push_back({r.name, r.mirror, r.start, r.speed, r.blend, r.end});
}

// Gives each test a mapped cartridge with the synthetic files, one guard with a model at scale
// 0.1, and a rifle prop that a test puts in a hand when it needs one. The guard and his prop point
// at each other, and he starts at the origin with empty hands.
class Paces : public testing::Test {
  protected:
    // The order matters: the memory banks come first, then the animation table is loaded, and only
    // then can the paces be measured, since measuring looks the animations up in that table. The
    // observer goes in last, so a test starts with an empty list of requests.
    void SetUp() override {
        tst::setUpMemoryBanks();
        alloc_load_expand_ani_table();
        init_weapon_animation_groups_maybe(); // the start-up step that measures the paces
        tst::neutralWeaponRows();             // every weapon two-handed: a single one is a rifle
        rifleObj_.weaponnum = ITEM_AK47;
        rifle_.weapon = &rifleObj_;
        chr_.model = &facing_.model;
        chr_.prop = &prop_;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        facing_.model.scale = 0.1f;
        facing_.model.anim_translation_scale = 1.0f;
        s_requests.clear();
        g_ChrAnimRequestObserver = record;
    }
    // The observer and the weapon rows are global, so both are put back here; otherwise a later
    // test would go on adding to this list or read the neutral rows.
    void TearDown() override {
        g_ChrAnimRequestObserver = nullptr;
        tst::restoreWeaponRows();
    }
    // The model plays the named animation at `frame`, its end frame `end`.
    void playing(const char* name, f32 frame, f32 end) {
        // Looks the animation up by name and stops this helper if it is absent, but the calling
        // test carries on. Passing the same number for frame and end, as the hit and death tests
        // do, stands for an animation that has run out.
        facing_.model.anim = chrlvAnimByName(name);
        ASSERT_NE(facing_.model.anim, nullptr) << name;
        facing_.model.animframe1 = frame;
        facing_.model.endframe = end;
    }

    tst::DataFolder folder_;
    // Built from folder_, so folder_ has to be declared before it: members are constructed in the
    // order of their declaration.
    tst::MappedCartridge cart_{folder_, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); },
                               kPal ? tst::kCartPal : tst::kCartJpn};
    tst::FacingModel facing_{1.0f};
    ChrRecord chr_{};
    PropRecord prop_{};
    WeaponObjRecord rifleObj_{};
    PropRecord rifle_{};
};

TEST_F(Paces, EachMovementAnimationAveragesItsRootsZAtTheCharacterScale) {
    struct Case {
        const char* name;
        f32 average;
    };
    // Each average is the mean root z times 0.1. For walking, (4 + 4 + 8 + 4) / 4 = 5 gives 0.5;
    // for the one-handed run, (10 + 20 + 15) / 3 = 15 gives 1.5. The two zero rows show that a
    // name without a measured pace yields 0 and not an error.
    const Case cases[] = {
        {"walking", 0.5f},                     // z 4, 4, 8, 4: x and the height of 100 left out
        {"walking_unarmed", 1.0f},             // 8 and 12 after the value offset
        {"running", 2.0f},                     // constant z 20; the quarter turn left out
        {"running_one_handed_weapon", 1.5f},   // 10, 20, 15
        {"walking_female", 0.0f},              // not carried
        {"sprinting", 3.0f},                   // constant 30
        {"sprinting_one_handed_weapon", 2.5f}, // 20, 30
        {"death_left_leg", 0.0f},              // carried, but no movement animation
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(chrlvAverageAnimSpeed(c.name), c.average) << c.name;
    }
    // Measures the animation directly, without the lookup by name among the stored averages. A
    // root that doesn't move and a null animation both come out as exactly 0.
    EXPECT_EQ(chrlvMeasureRootSpeed(chrlvAnimByName("death_forward_face_down")), 0.0f) << "a root that stays";
    EXPECT_EQ(chrlvMeasureRootSpeed(nullptr), 0.0f);
}

// The unarmed animation covers twice the ground per frame, 1.0 against 0.5, so it is played at
// half the speed. Both walks then advance 0.5 x 0.5 = 0.25 x 1.0 = 0.25, and a guard patrols
// equally fast with or without a rifle.
TEST_F(Paces, ThePatrolWalkKeepsTheArmedWalksPaceUnarmed) {
    chrlvWalkingAnimationRelated(&chr_);
    // The first call ran with both hands empty. The rifle now goes in the left hand, which both
    // selects the armed walk and mirrors it.
    chr_.weapons_held[1] = &rifle_;
    chrlvWalkingAnimationRelated(&chr_);
    ASSERT_EQ(s_requests.size(), 2u);
    EXPECT_EQ(s_requests[0].name, "walking_unarmed");
    EXPECT_FLOAT_EQ(s_requests[0].speed, 0.25f) << "0.5 x 0.5 / 1";
    EXPECT_EQ(s_requests[0].blend, 16.0f);
    EXPECT_EQ(s_requests[1].name, "walking");
    EXPECT_FLOAT_EQ(s_requests[1].speed, 0.5f);
    EXPECT_EQ(s_requests[1].mirror, 1) << "the rifle in the left hand";
    EXPECT_EQ(facing_.model.anim, chrlvAnimByName("walking")) << "the walk plays";
}

// The target is 60 across and 80 along from the origin, so the distance is sqrt(3600 + 6400) =
// 100. The pace per tick is the animation's average times the playing speed of 0.5, and the
// expected count is the whole part of the quotient. The third row raises the target by 50 and
// expects the same count, so height plays no part in the distance.
TEST_F(Paces, ARunToAPointGetsTheTicksItsAnimationsPaceNeedsForTheDistance) {
    struct Case {
        const char* what;
        bool rifle;
        coord3d to;
        s32 eta60;
        const char* anim;
    };
    const Case cases[] = {
        // 100 away: / (2 x 0.5) with the rifle's run, / (1.5 x 0.5) = 133.3 with the other;
        // in 50 Hz ticks 5/6 of those, 83.3 and 111.1.
        {"rifle, 100 away", true, {{60.0f, 0.0f, 80.0f}}, kPal ? 83 : 100, "running"},
        {"unarmed, 100 away", false, {{60.0f, 0.0f, 80.0f}}, kPal ? 111 : 133, "running_one_handed_weapon"},
        {"unarmed, 100 away and 50 up",
         false,
         {{60.0f, 50.0f, 80.0f}},
         kPal ? 111 : 133,
         "running_one_handed_weapon"},
        {"rifle, on the spot", true, {{0.0f, 0.0f, 0.0f}}, 0, "running"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_requests.clear();
        // Set or cleared on each pass, because the guard is shared by all the cases and the hand
        // decides which run is chosen.
        chr_.weapons_held[0] = c.rifle ? &rifle_ : nullptr;
        coord3d to = c.to;
        sub_GAME_7F024CF8(&chr_, &to);
        EXPECT_EQ(chr_.actiontype, ACT_RUNPOS);
        EXPECT_EQ(chr_.act_runpos.eta60, c.eta60);
        ASSERT_EQ(s_requests.size(), 1u);
        EXPECT_EQ(s_requests[0].name, c.anim);
        EXPECT_FLOAT_EQ(s_requests[0].speed, 0.5f);
    }
}

// The result is average x model scale x 9.999999. At scale 0.1 the last two nearly cancel, leaving
// about the average itself, 2.0 for running; at 0.2 the same run gives about 4.0. An animation
// that isn't a movement, and no animation at all, both fall back to the walking average of 0.5.
TEST_F(Paces, TheDistancePerTickIsThePlayingMovementsAverageAtTheModelsScale) {
    struct Case {
        const char* anim; // null: nothing plays
        f32 scale, perTick;
    };
    const Case cases[] = {
        {"walking_unarmed", 0.1f, 1.0f * 0.1f * 9.999999f},
        {"running", 0.1f, 2.0f * 0.1f * 9.999999f},
        {"running", 0.2f, 2.0f * 0.2f * 9.999999f},
        {"death_left_leg", 0.1f, 0.5f * 0.1f * 9.999999f}, // any other counts as walking
        {nullptr, 0.1f, 0.5f * 0.1f * 9.999999f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anim ? c.anim : "none");
        facing_.model.anim = c.anim ? chrlvAnimByName(c.anim) : nullptr;
        facing_.model.scale = c.scale;
        EXPECT_FLOAT_EQ(chrlvModelScaleAnimationRelated(&chr_), c.perTick);
    }
    // Comes last because the model isn't put back afterwards. Without a model there is no scale to
    // read, and the distance is 0.
    chr_.model = nullptr;
    EXPECT_EQ(chrlvModelScaleAnimationRelated(&chr_), 0.0f);
}

TEST_F(Paces, AHitGuardAfterTheLegStumbleStandsOverALongerBlendWithoutTheWallCheck) {
    struct Case {
        const char* anim;
        f32 blend;
        u8 wallCheck;
    };
    // Only the animation that has just ended differs between the rows. After the leg stumble the
    // guard takes 26 to blend into standing and his wall check stays off; after the arm hit he
    // takes 16 and the check is armed.
    const Case cases[] = {{"death_left_leg", 26, 0}, {"hit_left_arm", 16, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.anim);
        s_requests.clear();
        // The previous pass left the guard standing, so the action has to be set again before the
        // tick.
        chr_.actiontype = ACT_ARGH;
        playing(c.anim, 39.0f, 39.0f);
        chrlvTickArgh(&chr_);
        EXPECT_EQ(chr_.actiontype, ACT_STAND);
        EXPECT_EQ(chr_.act_stand.checkfacingwall, c.wallCheck);
        // Looks at the last request, the one that ends up as the standing pose, without fixing how
        // many the change of action makes.
        ASSERT_FALSE(s_requests.empty());
        EXPECT_EQ(s_requests.back().name, "idle_unarmed");
        EXPECT_EQ(s_requests.back().blend, c.blend);
    }
}

TEST_F(Paces, ADyingGuardFallsBackwardsAfterTheLegStumbleElseLiesDead) {
    struct Case {
        const char* anim;
        s32 gunhand;
        bool falls;
        s32 mirror;
    };
    // The fall is mirrored by the hand that holds the gun: right gives 1, left gives 0. The third
    // row ends a death that has no second part, so one tick is enough to lie dead.
    const Case cases[] = {
        {"death_left_leg", GUNRIGHT, true, 1},
        {"death_left_leg", GUNLEFT, true, 0},
        {"death_forward_face_down", GUNRIGHT, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anim << " " << c.gunhand);
        s_requests.clear();
        chr_.actiontype = ACT_DIE;
        chr_.act_die.thudframe1 = chr_.act_die.thudframe2 = -1.0f;
        playing(c.anim, 39.0f, 39.0f);
        facing_.model.gunhand = static_cast<u8>(c.gunhand);
        chrlvTickDie(&chr_);
        if (!c.falls) {
            EXPECT_EQ(chr_.actiontype, ACT_DEAD);
            continue;
        }
        EXPECT_EQ(chr_.actiontype, ACT_DIE);
        ASSERT_EQ(s_requests.size(), 1u);
        const Request& r = s_requests[0];
        EXPECT_EQ(r.name, "jump_backwards");
        EXPECT_EQ(r.mirror, c.mirror);
        EXPECT_EQ(r.start, 50.0f);
        EXPECT_FLOAT_EQ(r.speed, 0.3f);
        // The last of the 70 frames is 69, and 69 - 50 = 19. The blend and the easing of the speed
        // from 0.3 to 0.5 both take that span.
        EXPECT_EQ(r.blend, 19.0f) << "its 70 frames' rest after frame 50";
        EXPECT_EQ(facing_.model.anim, chrlvAnimByName("jump_backwards"));
        EXPECT_FLOAT_EQ(facing_.model.newspeed, 0.5f) << "the speed eases to 0.5";
        EXPECT_FLOAT_EQ(facing_.model.timespeed, 19.0f) << "over the same span";
        // At the fall's end the guard lies dead.
        facing_.model.animframe1 = 69.0f;
        // This time the fall itself is what plays, so reaching its last frame leads to lying dead
        // and not to another fall.
        chrlvTickDie(&chr_);
        EXPECT_EQ(chr_.actiontype, ACT_DEAD);
    }
}

TEST_F(Paces, StandingUpFromAKneelFinishesTheKneelThatPlays) {
    struct Case {
        const char* kneel;
        const char* wants;
        f32 start, end;
    };
    // Each rise is the closing 31 frames of a kneel, 109 to 140 or 120 to 151. The last row plays
    // neither kneel and still expects the left-leg one, which shows it is the default.
    const Case cases[] = {
        {"fire_kneel_forward_one_handed_weapon_slow", "fire_kneel_forward_one_handed_weapon_slow", 109, 140},
        {"fire_kneel_left_leg", "fire_kneel_left_leg", 120, 151},
        {"death_left_leg", "fire_kneel_left_leg", 120, 151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kneel);
        s_requests.clear();
        chr_.actiontype = ACT_KNEEL;
        playing(c.kneel, 20.0f, 27.0f);
        chrlvKneelingAnimationRelated(&chr_);
        EXPECT_EQ(chr_.actiontype, ACT_STAND);
        // The guard already counts as standing while the rest of the kneel plays; this mark tells
        // the standing action that the rise is still to be finished.
        EXPECT_EQ(chr_.act_stand.prestand, 1);
        ASSERT_EQ(s_requests.size(), 1u);
        EXPECT_EQ(s_requests[0].name, c.wants);
        EXPECT_EQ(s_requests[0].start, c.start);
        EXPECT_EQ(s_requests[0].end, c.end);
        EXPECT_EQ(facing_.model.anim, chrlvAnimByName(c.wants));
    }
}

// The probe reaches 20 + 24 = 44 units behind the guard, towards z 0. At z 30 it ends at -14, off
// the floor, which counts as a wall; at z 100 it ends at 56 and finds room. The other rows hold
// him at z 30 and change the frame or the animation, so each condition fails alone.
TEST_F(Paces, ASurrenderingGuardBackedAgainstAWallGivesUpDroppingTheWeapon) {
    // A floor 0..400 by 0..400; facing north, the 20 units behind reach 24 beyond their end.
    tst::StanFileBuilder b;
    b.rect("p1a", 1, 0, 0, 400, 400);
    tst::StanFile file(b);
    stanSetPropSourceForTest(&kNoProps);
    chr_.chrwidth = 20.0f;
    chr_.chrheight = 100.0f;
    facing_.face(0.0f);
    struct Case {
        const char* what;
        const char* anim;
        f32 frame, z;
        const char* wants; // null: nothing new plays
    };
    const Case cases[] = {
        {"backed against the wall at frame 80", "surrendering_armed_drop_weapon", 80, 30,
         "surrendering_armed"},
        {"room behind", "surrendering_armed_drop_weapon", 80, 100, nullptr},
        {"before frame 80", "surrendering_armed_drop_weapon", 79, 30, nullptr},
        {"already the plain pose", "surrendering_armed", 80, 30, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_requests.clear();
        chr_.actiontype = ACT_SURRENDER;
        // A tick does its work only for a guard who is awake, and it sets the sleep to 16 itself,
        // so every case has to start from 0.
        chr_.sleep = 0;
        prop_.pos = {{200.0f, 0.0f, c.z}};
        prop_.stan = file.tile(0);
        playing(c.anim, c.frame, 99.0f);
        chrlvTickSurrender(&chr_);
        EXPECT_EQ(chr_.sleep, 16);
        EXPECT_EQ(chr_.actiontype, ACT_SURRENDER);
        if (c.wants == nullptr) {
            EXPECT_TRUE(s_requests.empty());
            EXPECT_EQ(facing_.model.anim, chrlvAnimByName(c.anim));
            continue;
        }
        ASSERT_EQ(s_requests.size(), 1u);
        EXPECT_EQ(s_requests[0].name, c.wants);
        EXPECT_EQ(s_requests[0].start, 30.0f);
        EXPECT_EQ(facing_.model.anim, chrlvAnimByName(c.wants));
        // The plain pose starts at frame 30 and loops back to 30, so he keeps his hands up without
        // repeating the opening frames.
        EXPECT_EQ(facing_.model.animlooping, 1);
        EXPECT_FLOAT_EQ(facing_.model.animloopframe, 30.0f);
    }
    // The prop source is global, so the normal one is put back for the tests that follow.
    stanSetPropSourceForTest(nullptr);
}

TEST_F(Paces, AnAircraftsListSetsItsFlightAnimationAndAVehiclesDoesNot) {
    tst::FacingModel plane{1.0f};
    ObjectRecord aircraft{};
    aircraft.header.type = PROPDEF_AIRCRAFT;
    aircraft.model = &plane.model;
    // AI_PlayAnimation 0 from frame 1 to frame 2, blended over 8 ticks; then an entry past the
    // table's end.
    aircraftPlayAnimation(&aircraft, 0, 1, 2, 8);
    ModelAnimation* flight = chrlvAnimationTableEntry(animation_table_ptrs2, 0);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->unk04, 4) << "the twin's aircraft record";
    EXPECT_EQ(plane.model.anim, flight);
    EXPECT_FLOAT_EQ(plane.model.animframe1, 1.0f);
    EXPECT_FLOAT_EQ(plane.model.speed, 0.5f);
    EXPECT_FLOAT_EQ(plane.model.endframe, 2.0f);
    EXPECT_EQ(plane.model.gunhand, 0);
    // The table has one entry, so number 1 lies past its end. The call must leave the animation
    // from the call before in place.
    aircraftPlayAnimation(&aircraft, 1, 0, -1, 0);
    EXPECT_EQ(plane.model.anim, flight) << "no entry 1: unchanged";

    // Through the aircraft's own list: AI_PlayAnimation 0 with frames 0xFFFF (from the start,
    // to the end), then the list's end.
    tst::FacingModel listed{1.0f};
    aircraft.model = &listed.model;
    // Command 10, the animation number 0 in two bytes, then start and end frames of 0xFFFF. Those
    // read as -1: the start becomes frame 0, and the end stays -1, meaning the animation's own
    // end.
    u8 bytes[] = {10, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, AI_EndList};
    AIRecord* list = reinterpret_cast<AIRecord*>(bytes);
    u16 offset = 0;
    s16 ret = -1;
    // No guard is passed, only the object, so the command has to act on the aircraft. The list
    // pointer and the offset go in by address.
    aiRunEntity(nullptr, &list, &offset, &ret, &aircraft);
    EXPECT_EQ(listed.model.anim, flight);
    EXPECT_FLOAT_EQ(listed.model.animframe1, 0.0f);
    EXPECT_FLOAT_EQ(listed.model.endframe, -1.0f);

    tst::FacingModel truck{1.0f};
    ObjectRecord vehicle{};
    vehicle.header.type = PROPDEF_VEHICHLE;
    vehicle.model = &truck.model;
    // The same call with a valid entry, on an object of another type. The model began without an
    // animation and must still have none.
    aircraftPlayAnimation(&vehicle, 0, 0, -1, 0);
    EXPECT_EQ(truck.model.anim, nullptr);
}

} // namespace
