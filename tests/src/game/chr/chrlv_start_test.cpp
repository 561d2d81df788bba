// Action starters: who may be interrupted, the return to standing and its sleep in both
// regions, the animation an AI list orders (its frames, bits and blend; an empty table entry
// still enters the action), turning towards a point in both regions, and the two geometric
// tests of movement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai_asm.h"
#include "base/random.h"
#include "game/chr/ailist.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "base/config.h"
#include "region.h"

namespace {

using tst::aiAsm;
using tst::be16;

// The opcode byte that opens the list command under test. Its operands follow it in the byte list
// that the list command test builds.
constexpr u8 kPlayAnimation = 10;

// Two questions are kept apart here. Only ACT_DIE and ACT_DEAD count as dead, while a character in
// ACT_PREARGH or ACT_ARGH is alive but still may not be given a new action. CHRFLAG_00000200 lifts
// the ban for ACT_ARGH and does nothing for ACT_DIE.
TEST(ChrInterrupt, DyingDeadAndHitCharactersAreNotFreeToAct) {
    struct Case {
        ACT_TYPE act;
        u32 flags;
        bool free;
    };
    const Case cases[] = {
        {ACT_STAND, 0, true},
        {ACT_ANIM, 0, true},
        {ACT_ATTACK, 0, true},
        {ACT_GOPOS, 0, true},
        {ACT_DIE, 0, false},
        {ACT_DEAD, 0, false},
        {ACT_PREARGH, 0, false},
        {ACT_ARGH, 0, false},
        {ACT_ARGH, CHRFLAG_00000200, true},
        {ACT_DIE, CHRFLAG_00000200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.act << " " << c.flags);
        ChrRecord chr{};
        chr.actiontype = c.act;
        chr.chrflags = c.flags;
        // Both questions are asked before the starter runs, because a successful start overwrites
        // actiontype. The flagged ACT_ARGH case would be an ACT_ANIM by then, and the answers
        // would no longer be about the hit state.
        EXPECT_EQ(chrIsNotDeadOrShot(&chr), c.free);
        EXPECT_EQ(chrIsDead(&chr), c.act == ACT_DIE || c.act == ACT_DEAD);
        EXPECT_EQ(check_if_able_to_then_perform_animation(&chr, 0, 0, -1, 0, 16), c.free ? 1 : 0);
        // A refused start must leave the action as it was, not just return 0.
        EXPECT_EQ(chr.actiontype, c.free ? ACT_ANIM : c.act);
    }
}

// A character standing with its aim blend under way and the sneeze flag set.
ChrRecord standing() {
    ChrRecord chr{};
    chr.actiontype = ACT_STAND;
    // CHRFLAG_CLONE is set only to survive. A starter that wiped the whole flag word instead of
    // one bit would lose it, and the exact flag comparison would fail.
    chr.chrflags = CHRFLAG_02000000 | CHRFLAG_CLONE;
    chr.aimendcount = 3;
    chr.aimendlshoulder = chr.aimendrshoulder = chr.aimendback = chr.aimendsideback = 0.5f;
    // 7 is a sleep that no case expects, so a starter that forgets to write the field is noticed.
    chr.sleep = 7;
    return chr;
}

// Each bit drives one field of the action: 0x02 unk02c, 0x04 hold, 0x08 sound, 0x10 idle at the
// end, 0x40 no movement. 0x10 also makes the AI sleep for the blend's 24 ticks, and without it the
// sleep becomes 0, so 0x18 gives sound, idle and a sleep of 24.
TEST(ChrOrderedAnimation, TheBitsBecomeTheActionsFieldsAndTheBlendItsSleep) {
    struct Case {
        u8 bits;
        u32 unk02c, hold, sfx, idle, still;
        s8 sleep;
    };
    const Case cases[] = {
        {0x00, 0, 0, 0, 0, 0, 0},  {0x02, 1, 0, 0, 0, 0, 0},  {0x04, 0, 1, 0, 0, 0, 0},
        {0x08, 0, 0, 1, 0, 0, 0},  {0x10, 0, 0, 0, 1, 0, 24}, {0x40, 0, 0, 0, 0, 1, 0},
        {0xFF, 1, 1, 1, 1, 1, 24}, {0x18, 0, 0, 1, 1, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<int>(c.bits));
        ChrRecord chr = standing();
        // The arguments are animation 5, frames 12 to 40, the bits and a blend of 24 ticks. The
        // record has no model, and the expected sleep of 24 is the same in both regions.
        chrlvPerformAnimationForActor(&chr, 5, 12, 40, c.bits, 24);
        EXPECT_EQ(chr.actiontype, ACT_ANIM);
        EXPECT_EQ(chr.act_anim.unk02c, c.unk02c);
        EXPECT_EQ(chr.act_anim.holdLastFrame, c.hold);
        EXPECT_EQ(chr.act_anim.playSfx, c.sfx);
        EXPECT_EQ(chr.act_anim.idleOnEnd, c.idle);
        EXPECT_EQ(chr.act_anim.noTranslate, c.still);
        EXPECT_EQ(chr.sleep, c.sleep);
        EXPECT_EQ(chr.chrflags, static_cast<u32>(CHRFLAG_CLONE)) << "the sneeze flag is cleared";
        EXPECT_EQ(chr.aimendcount, 10) << "firing stopped, the aim blend reset";
        // The four angles start at 0.5 each, so one that was left alone would make this sum 0.5
        // instead of 0.
        EXPECT_EQ(chr.aimendlshoulder + chr.aimendrshoulder + chr.aimendback + chr.aimendsideback, 0.0f);
    }
}

TEST(ChrOrderedAnimation, TheListCommandReadsItsFramesAndStepsOnForAnyone) {
    struct Case {
        u16 start, end;
        ACT_TYPE act;
        f32 wantStart, wantEnd;
        ACT_TYPE wantAct;
    };
    // 0xFFFF in a frame operand means the animation's own bound: the start becomes 0 and the end
    // becomes -1. Other values pass through as plain frame numbers, such as 10 and 137.
    const Case cases[] = {
        {0xFFFF, 0xFFFF, ACT_STAND, 0.0f, -1.0f, ACT_ANIM}, // the whole animation from frame 0
        {10, 137, ACT_STAND, 10.0f, 137.0f, ACT_ANIM},
        {0, 0xFFFF, ACT_GOPOS, 0.0f, -1.0f, ACT_ANIM},
        {10, 137, ACT_DEAD, 0.0f, 0.0f, ACT_DEAD}, // not free to act: stays dead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.act);
        // The command is nine bytes: the opcode, three big-endian 16-bit values (animation, start,
        // end), the bits 0x04 for holding the last frame, and a blend of 16. The yield then sits
        // at offset 9.
        std::vector<u8> list = aiAsm(
            {{kPlayAnimation}, be16(0), be16(c.start), be16(c.end), {0x04, 16}, {AI_Yield}, {AI_EndList}});
        ChrRecord chr = standing();
        chr.actiontype = c.act;
        // The character keeps a bare pointer into the vector, so the list has to stay alive and
        // unchanged until the run below is over.
        chr.ailist = reinterpret_cast<AIRecord*>(list.data());
        aiRunEntity(&chr, &chr.ailist, &chr.aioffset, &chr.aireturnlist);
        // The offset is 9 + 1 = 10 for the dead character too. The command steps over its operands
        // even when the order is refused, otherwise the list would stay stuck on it.
        EXPECT_EQ(chr.aioffset, 10) << "past the nine bytes and the yield";
        EXPECT_EQ(chr.actiontype, c.wantAct);
        if (c.wantAct == ACT_ANIM) {
            EXPECT_EQ(chr.act_anim.startframe, c.wantStart);
            EXPECT_EQ(chr.act_anim.endframe, c.wantEnd);
            EXPECT_EQ(chr.act_anim.holdLastFrame, 1u);
            EXPECT_EQ(chr.act_anim.animnum, 0);
        }
    }
}

// The sleep is the blend divided by the play speed relative to the region's rate, so that the AI
// wakes when the blend is over. It is capped at 127, the most an s8 holds, and a play speed of 0
// leaves the blend as it is instead of dividing by it.
TEST(ChrReturnToStanding, TheAiSleepsWhileTheBlendRunsAtTheModelsSpeed) {
    struct Case {
        s32 blend;
        f32 speed;
        s8 sleep;
    };
    // The region's own rate is 1 (60 Hz) or 1.2 (50 Hz): at it the blend's ticks stand.
    const Case jpn[] = {{16, 0.5f, 32},   {200, 1.0f, 127}, {16, 1.0f, 16}, {10, 2.0f, 5},
                        {100, 0.5f, 127}, {0, 0.5f, 0},     {16, 0.0f, 16}};
    // At 50 Hz a speed of 1.2 is the normal one. A blend of 16 at speed 1.0 therefore lasts 16 x
    // 1.2 / 1.0 = 19.2 ticks and is stored as 19, while 10 at 2.4 gives 5.
    const Case pal[] = {{16, 0.6f, 32}, {200, 1.2f, 127}, {16, 1.2f, 16}, {10, 2.4f, 5},
                        {16, 1.0f, 19}, {0, 0.6f, 0},     {16, 0.0f, 16}};
    const auto run = [](const Case& c) {
        SCOPED_TRACE(testing::Message() << c.blend << " ticks at " << c.speed);
        Model model{};
        model.playspeed = c.speed;
        ChrRecord chr{};
        chr.model = &model;
        chr.actiontype = ACT_ATTACK;
        chr.aimendcount = 2;
        chr.aimendback = 0.3f;
        // The stand fields start non-zero so that the checks below can tell a real reset from a
        // field that was never touched.
        chr.act_stand.prestand = 1;
        chr.act_stand.checkfacingwall = 1;
        // The seed is set twice: once to work out the expected wall count from the first draw,
        // then again so that the call sees the same sequence. This holds only while the wall count
        // takes the call's first draw, and it lies in 180 to 299.
        randomSetSeed(77);
        const s32 wall = 180 + static_cast<s32>(randomGetNext() % 120);
        randomSetSeed(77);
        chrlvMergeKneelToStand(&chr, c.blend);
        EXPECT_EQ(chr.actiontype, ACT_STAND);
        EXPECT_EQ(chr.sleep, c.sleep);
        EXPECT_EQ(chr.act_stand.prestand, 0);
        EXPECT_EQ(chr.act_stand.turning, 2);
        EXPECT_EQ(chr.act_stand.checkfacingwall, 0u);
        EXPECT_EQ(chr.act_stand.wallcount, wall);
        EXPECT_EQ(chr.aimendcount, 10);
        EXPECT_EQ(chr.aimendback, 0.0f);
    };
    if (g_region.pal) {
        for (const Case& c : pal) {
            run(c);
        }
    } else {
        for (const Case& c : jpn) {
            run(c);
        }
    }
}

// The fade lasts 90 ticks at 60 Hz and 75 at 50 Hz. A count of -1 means not started, and the first
// tick only moves it to 0 whatever the clock says. After that the clock's ticks are added, and
// reaching the full length marks the body for removal.
TEST(ChrDeadBody, FadesOverTheRegionsTicksThenGoesUnlessBodiesStay) {
    struct Case {
        s32 count, ticks;
        bool stay;
        s32 wantCount, wantAlpha;
        bool removed;
    };
    // 255 x (n - c) / n in integers; the alpha starts at 200 to show where it is left alone.
    const Case jpn[] = {
        {-1, 1, false, 0, 200, false}, {0, 1, false, 1, 252, false},  {60, 3, false, 63, 76, false},
        {88, 1, false, 89, 2, false},  {89, 1, false, 90, 200, true}, {-1, 1, true, 0, 200, false},
        {88, 1, true, 89, 200, false}, {89, 1, true, 90, 200, false}, {90, 1, true, 90, 200, false}};
    // With n = 75, a count of 74 gives 255 x 1 / 75 = 3.4, cut to 3. The last row starts at the
    // full 75 and shows that two more ticks do not push the count past it.
    const Case pal[] = {{-1, 1, false, 0, 200, false}, {0, 1, false, 1, 251, false},
                        {73, 1, false, 74, 3, false},  {74, 1, false, 75, 200, true},
                        {73, 1, true, 74, 200, false}, {74, 1, true, 75, 200, false},
                        {75, 2, true, 75, 200, false}};
    const s32 savedClock = g_ClockTimer;
    const auto run = [](const Case& c) {
        SCOPED_TRACE(testing::Message() << c.count << " + " << c.ticks << (c.stay ? " bodies stay" : ""));
        // A failed assertion here returns from the lambda only, so the remaining cases still run.
        ASSERT_EQ(configSetValue("Game.BodiesStay", c.stay ? 1 : 0), 1);
        ChrRecord chr{};
        chr.actiontype = ACT_DEAD;
        chr.act_dead.allowfade = c.count;
        chr.fadealpha = 200;
        g_ClockTimer = c.ticks;
        chrlvTickDead(&chr);
        EXPECT_EQ(chr.act_dead.allowfade, c.wantCount);
        EXPECT_EQ(chr.fadealpha, c.wantAlpha);
        EXPECT_EQ((chr.hidden & CHRHIDDEN_REMOVE) != 0, c.removed);
    };
    if (g_region.pal) {
        for (const Case& c : pal) {
            run(c);
        }
    } else {
        for (const Case& c : jpn) {
            run(c);
        }
    }
    // The setting and the clock are global. Without these two lines the tests that run later would
    // see the values of the last case.
    configSetValue("Game.BodiesStay", 0);
    g_ClockTimer = savedClock;
}

// Calling the starter again on a body that is already fading must not set the count back to -1, or
// a caller that repeats the call every tick would keep the body from ever disappearing.
TEST(ChrDeadBody, FadingAwayStartsTheDeadStateOnce) {
    ChrRecord chr{};
    chr.actiontype = ACT_ATTACK;
    chr.sleep = 9;
    chr.aimendcount = 1;
    chrlvActorFadeAway(&chr);
    EXPECT_EQ(chr.actiontype, ACT_DEAD);
    EXPECT_EQ(chr.act_dead.allowfade, -1);
    EXPECT_EQ(chr.sleep, 0);
    EXPECT_EQ(chr.aimendcount, 10) << "firing stopped";
    chr.act_dead.allowfade = 40;
    chrlvActorFadeAway(&chr);
    EXPECT_EQ(chr.act_dead.allowfade, 40) << "already dead: the fade goes on";
}

// The distance is measured from the point to the ray in the x/z plane, and equality with the
// radius counts as a pass. Without a direction in that plane the test falls back to the distance
// from the origin: the point (3, 4) is 5 away, inside 5 but outside 4.9.
TEST(ChrGeometry, ARayPassesAPointWithinTheRadiusAheadOfIt) {
    struct Case {
        coord3d dir, point;
        f32 radius;
        bool passes;
    };
    const Case cases[] = {
        {{{1, 0, 0}}, {{10, 0, 3}}, 5, true},   // 3 off the ray
        {{{1, 0, 0}}, {{10, 0, 6}}, 5, false},  // 6 off
        {{{1, 0, 0}}, {{10, 0, 5}}, 5, true},   // just touching
        {{{2, 0, 0}}, {{10, 0, 3}}, 5, true},   // the direction's length does not matter
        {{{1, 0, 0}}, {{-10, 0, 0}}, 5, false}, // behind
        {{{0, 7, 0}}, {{3, 0, 4}}, 5, true},    // no direction in x/z: within the radius
        {{{0, 0, 0}}, {{3, 0, 4}}, 4.9f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.z << " r " << c.radius);
        // The origin is 50 above the points, more than any radius used, so the cases pass only
        // because height is ignored.
        coord3d origin = {{0, 50, 0}};
        coord3d dir = c.dir, point = c.point;
        EXPECT_EQ(chrlvGeometryRelated7F02FC34(&origin, &dir, &point, c.radius), c.passes);
    }
}

TEST(ChrGeometry, ArrivingNeedsTheStepNearTheTargetOnBothAxes) {
    struct Case {
        coord3d prev, cur, target;
        bool arrives;
    };
    // In the first case both ends of the step are sqrt(25 + 9) = 5.8 from the target, beyond the
    // range of 4. It still arrives, because the step passes x = 5 only 3 to the side. Looking at
    // the end points alone would let a fast character run past its target.
    const Case cases[] = {
        {{{0, 0, 0}}, {{10, 0, 0}}, {{5, 0, 3}}, true},
        {{{0, 0, 0}}, {{10, 0, 0}}, {{20, 0, 0}}, false}, // ahead on the ray, but not reached
        {{{0, 0, 0}}, {{10, 0, 0}}, {{5, 0, 4.5f}}, false},
        {{{10, 0, 0}}, {{0, 0, 0}}, {{5, 0, -3.5f}}, true},
        {{{0, 0, 0}}, {{0, 0, 0}}, {{3, 0, 0}}, true}, // standing within range
        {{{0, 0, 0}}, {{0, 0, 0}}, {{5, 0, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prev.x << "," << c.prev.z << " -> " << c.cur.x << "," << c.cur.z
                                        << " to " << c.target.x << "," << c.target.z);
        coord3d prev = c.prev, cur = c.cur, target = c.target;
        EXPECT_EQ(chrlvIsArrivingLaterallyAtPos(&prev, &cur, &target, 4.0f), c.arrives);
    }
}

// A character at the origin whose model's root header slot carries its facing.
struct TurningChr {
    ModelFileHeader hdr{};
    ModelNode root{};
    ModelRoData ro{};
    u32 words[32] = {};
    Model model{};
    PropRecord prop{};
    ChrRecord chr{};
    // The members point at each other, so a copied or moved object would still refer to the old
    // one. Declare it in place and use it there.
    TurningChr() {
        root.Opcode = MODELNODE_OPCODE_HEADER;
        root.Data = &ro;
        hdr.RootNode = &root;
        model.obj = &hdr;
        model.datas = words;
        // This has to match the number of elements in words, which is the model's writable data
        // and includes the facing.
        model.rwdatalen = 32;
        model.playspeed = 1.0f;
        model.chr = &chr;
        chr.model = &model;
        chr.prop = &prop;
        prop.type = PROP_TYPE_CHR;
        prop.chr = &chr;
    }
};

// The turn per tick, the shorter way round.
f32 turned(f32 from, f32 to) {
    // A change that crosses the full circle comes out almost a whole turn too large. From 6.2 to
    // 0.1 the difference is -6.1, and adding 6.2832 gives the real step of about 0.18. One
    // correction is enough only when both angles lie within a single turn.
    f32 d = to - from;
    if (d > 3.14159265f) {
        d -= 6.2831853f;
    } else if (d < -3.14159265f) {
        d += 6.2831853f;
    }
    return d;
}

// The speed grows by one acceleration step per tick up to a limit that depends on how much is left
// to turn: 72 degrees or more, less than that, or less than 22.5. Mode 1 uses larger steps and
// limits. The final tick must land on the target heading without overshooting.
TEST(ChrTurning, TurnsByTheModesAccelerationUpToItsLimitForWhatIsLeftAndArrivesExactly) {
    struct Case {
        s32 mode;
        f32 playspeed, degrees;
        f32 accel, limit; // per tick at 60 Hz and play speed 1
    };
    // The 90 degree case in numbers: a step is 0.5625 degrees, so 8 ticks turn 0.5625 x 36 = 20.25
    // and leave 69.75, below 72. At 50 Hz each tick turns 1.2 times as far, and 7 ticks turn 0.675
    // x 28 = 18.9, leaving 71.1. The peak speed is thus 8 or 7 steps.
    const Case cases[] = {
        {0, 1.0f, 170, 0.009817477f, 0.12566371f}, // 72 degrees or more to turn
        // Under 72 degrees left after 8 ticks (7 at 50 Hz): the speed stops growing there.
        {0, 1.0f, 90, 0.009817477f, g_region.pal ? 7 * 0.009817477f : 8 * 0.009817477f},
        {0, 1.0f, 60, 0.009817477f, 0.049087387f}, // under 72
        {0, 1.0f, 20, 0.009817477f, 0.009817477f}, // under 22.5
        {0, 0.5f, 170, 0.009817477f, 0.12566371f},
        {1, 1.0f, 170, 0.014959966f, 0.19634955f},
        {1, 1.0f, 60, 0.014959966f, 0.09817477f},
        {1, 1.0f, 20, 0.014959966f, 0.019634955f},
        {0, 1.0f, -170, 0.009817477f, 0.12566371f}, // the other way
    };
    const f32 rate = g_region.pal ? 1.2f : 1.0f;
    s32 savedClock = g_ClockTimer;
    // One tick per call, so that each measured step is the turn of a single tick.
    g_ClockTimer = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << ", " << c.degrees << " degrees, speed " << c.playspeed);
        TurningChr t;
        t.model.playspeed = c.playspeed;
        const f32 a = c.degrees * 3.14159265f / 180.0f;
        // A yaw of 0 looks along +z and 90 degrees along +x, so the sine goes into x and the
        // cosine into z.
        coord3d target = {{100.0f * std::sin(a), 0.0f, 100.0f * std::cos(a)}};
        f32 speed = 0.0f;
        f32 yaw = getsubroty(&t.model);
        f32 largest = 0.0f;
        bool arrived = false;
        s32 ticks = 0;
        // The cap makes a turn that never arrives fail the check below instead of hanging the
        // test.
        for (; ticks < 2000 && !arrived; ticks++) {
            // The caller owns the speed and hands it back on every call. It has to start at 0 for
            // a turn from rest, and arriving sets it back to 0.
            arrived = chrlvApplySpeed(&t.chr, &target, c.mode, &speed);
            const f32 now = getsubroty(&t.model);
            const f32 step = std::fabs(turned(yaw, now));
            if (ticks == 0) {
                EXPECT_NEAR(step, c.accel * rate * c.playspeed, 1e-6f) << "the first tick's turn";
            }
            largest = std::max(largest, step);
            yaw = now;
        }
        EXPECT_TRUE(arrived) << ticks;
        EXPECT_EQ(speed, 0.0f);
        EXPECT_NEAR(largest, c.limit * rate * c.playspeed, 1e-5f);
        // A negative heading is moved into the range of one turn before it is compared, so -170
        // degrees is checked as 190.
        EXPECT_NEAR(turned(yaw, a < 0 ? a + 6.2831853f : a), 0.0f, 1e-5f);
        EXPECT_TRUE(chrlvApplySpeed(&t.chr, &target, c.mode, &speed)) << "stays facing it";
    }
    g_ClockTimer = savedClock;
}

TEST(ChrRatings, RatingsScaleBetweenTheirBoundsAndTheIntegerFormFallsWithTheRating) {
    struct Case {
        s8 rating;
        f32 min, max, want;
        s32 scale, wantInt;
    };
    // The float form is min + (max - min) x rating / 100, so 40 gives 0.5 + 0.3 x 0.4 = 0.62. The
    // integer form runs the other way, (100 - rating) x scale / 100, which gives 60 x 30 / 100 =
    // 18.
    const Case cases[] = {
        {0, 0.5f, 0.8f, 0.5f, 30, 30},
        {100, 0.5f, 0.8f, 0.8f, 30, 0},
        {40, 0.5f, 0.8f, 0.62f, 30, 18},
        {33, 38.0f, 8.0f, 28.1f, 7, 4}, // a falling range; 67 x 7 / 100 = 4.69 truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.rating});
        ChrRecord chr{};
        chr.speedrating = c.rating;
        // The second rating is the mirror image of the first, so its result must be as far from
        // max as the other is from min. For 40 that is 0.5 + 0.8 - 0.62 = 0.68. Reading the wrong
        // rating would give 0.62 instead.
        chr.arghrating = static_cast<s8>(100 - c.rating);
        EXPECT_NEAR(chrlvGetGuardVexSpeedRating(&chr, c.min, c.max), c.want, 1e-5f);
        EXPECT_NEAR(chrlvGetGuardVexArghRating(&chr, c.min, c.max), c.min + c.max - c.want, 1e-5f);
        EXPECT_EQ(chrlvGetGuardVexSpeedRatingInt(&chr, c.scale), c.wantInt);
    }
}

// Hand 1 is the left and hand 0 the right, and each owns one bit that can be set or cleared
// without touching the other. The aim-up angle is the sum of the shoulder and back parts, kept
// from going negative: 0.25 - 0.5 = -0.25 becomes a full turn less 0.25.
TEST(ChrFiring, TogglingAHandMarksItsFireBitAndTheAimUpWraps) {
    ChrRecord chr{};
    chrlvToggleHiddenRelated(&chr, 1, 1);
    EXPECT_EQ(chr.hidden, u16{CHRHIDDEN_FIRE_WEAPON_LEFT});
    chrlvToggleHiddenRelated(&chr, 0, 1);
    EXPECT_EQ(chr.hidden, u16{CHRHIDDEN_FIRE_WEAPON_LEFT | CHRHIDDEN_FIRE_WEAPON_RIGHT});
    chrlvToggleHiddenRelated(&chr, 1, 0);
    EXPECT_EQ(chr.hidden, u16{CHRHIDDEN_FIRE_WEAPON_RIGHT});
    chr.aimuprshoulder = 0.25f;
    chr.aimupback = 0.5f;
    EXPECT_FLOAT_EQ(sub_GAME_7F02C27C(&chr), 0.75f);
    chr.aimupback = -0.5f;
    EXPECT_FLOAT_EQ(sub_GAME_7F02C27C(&chr), 6.2831855f - 0.25f);
}

} // namespace
