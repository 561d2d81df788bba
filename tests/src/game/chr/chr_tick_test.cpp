// The character tick's parts: the flinch, the aim blend, the joint adjustments, the debug
// animation index and the QF_D193A speed trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/random.h"
#include "game/chr/chr_tick.h"
#include "game/model/animation_table.h"
#include "game/chr/chrslots.h"
#include "game/lang/language.h"
#include "game/model/model.h"
#include "game/player/cheat.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "players.h"
#include "process.h"
#include "region.h"
#include "tempdir.h"

namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kDeg = kPi / 180.0f;

// A bare character record with no model or prop, enough for the parts that work on its fields
// alone. The two timers are saved here because the aim test changes them.
class ChrTickParts : public testing::Test {
  protected:
    void SetUp() override {
        chr_ = ChrRecord{};
        chr_.flinchcnt = -1;
        savedClock_ = g_ClockTimer;
        savedDelta_ = g_GlobalTimerDelta;
    }
    void TearDown() override {
        g_ClockTimer = savedClock_;
        g_GlobalTimerDelta = savedDelta_;
        // The joint callback works on a remembered character, which would otherwise be this
        // fixture's record after it is gone.
        chrSetJointCharacter(nullptr);
    }
    ChrRecord chr_{};
    s32 savedClock_ = 0;
    f32 savedDelta_ = 0.0f;
};

TEST_F(ChrTickParts, AFlinchRunsItsTicksOnceAndASecondHitDoesNotRestartIt) {
    // The count runs from 1 to this value and the next tick puts it back to -1.
    const s32 last = g_region.pal ? 23 : 29;
    EXPECT_EQ(chrFlinchLastTick(), last);
    chrSetHiddenToRandom(&chr_);
    ASSERT_EQ(chr_.flinchcnt, 1);
    s32 running = 1;
    for (s32 tick = 0; chr_.flinchcnt >= 0; tick++) {
        // Stops the test if the count never gets back to rest, which would otherwise loop for
        // ever.
        ASSERT_LT(tick, 100);
        // Five ticks in, the count is 6; a restart would show as 1.
        if (tick == 5) {
            const s8 before = chr_.flinchcnt;
            chrSetHiddenToRandom(&chr_);
            EXPECT_EQ(chr_.flinchcnt, before) << "a hit during a flinch does not restart it";
        }
        chrAdvanceFlinch(&chr_, 1);
        if (chr_.flinchcnt >= 0) {
            running++;
        }
    }
    EXPECT_EQ(running, last) << "counts 1 to " << last;
    // At rest the count is not advanced: three ticks from -1 must leave -1 and not 2.
    chrAdvanceFlinch(&chr_, 3);
    EXPECT_EQ(chr_.flinchcnt, -1) << "a finished flinch rests";
}

TEST_F(ChrTickParts, TheFlinchAmountRisesThenFalls) {
    struct Case {
        s32 count;
        f32 jpn, pal;
    };
    // JP: sin(c pi / 20) up to 9, then 1 - sin((c - 10) pi / 40). PAL: 8 ticks up, 16 down.
    const Case cases[] = {
        {-1, 0.0f, 0.0f},
        {0, 0.0f, 0.0f},
        {4, 0.5877853f, 0.7071068f},
        {5, 0.7071068f, 0.8314696f},
        {8, 0.9510565f, 1.0f},
        {10, 1.0f, 1.0f - 0.1950903f},
        {16, 1.0f - 0.4539905f, 1.0f - 0.7071068f},
        {20, 1.0f - 0.7071068f, 1.0f - 0.9238795f},
        {29, 1.0f - 0.9969173f, 0.0f}, // past the PAL flinch's end
    };
    for (const Case& c : cases) {
        // The PAL flinch ends at 23, so a higher count does not occur there and the formula is not
        // asked about it.
        if (g_region.pal && c.count > 23) {
            continue;
        }
        chr_.flinchcnt = static_cast<s8>(c.count);
        EXPECT_NEAR(chrGetFlinchAmount(&chr_), g_region.pal ? c.pal : c.jpn, 1e-5f) << c.count;
    }
}

TEST_F(ChrTickParts, TheFlinchDirectionsComeFromTwoRandomDraws) {
    for (u32 seed : {1u, 2u, 3u, 77u, 1000u}) {
        randomSetSeed(seed);
        // The order of the draws matters: the first settles flinch 1 or 2 and the second 4 or 8.
        // In each, 0 and 1 pick a direction and 2 picks neither, so a flinch may have no sideways
        // turn at all.
        const u32 r1 = randomGetNext() % 3;
        const u32 r2 = randomGetNext() % 3;
        const u16 want = static_cast<u16>((r1 == 0   ? CHRHIDDEN_RAND_FLINCH_1
                                           : r1 == 1 ? CHRHIDDEN_RAND_FLINCH_2
                                                     : 0) |
                                          (r2 == 0   ? CHRHIDDEN_RAND_FLINCH_4
                                           : r2 == 1 ? CHRHIDDEN_RAND_FLINCH_8
                                                     : 0));
        // Seeding again replays the same two numbers for the call under test.
        randomSetSeed(seed);
        // The seed before left a flinch running, and a hit during a flinch is ignored, so the
        // count goes back to rest first.
        chr_.flinchcnt = -1;
        // All four direction bits start set, which shows that the call clears those it does not
        // choose, while the unrelated moving bit must survive.
        chr_.hidden = CHRHIDDEN_RAND_FLINCH_1 | CHRHIDDEN_RAND_FLINCH_2 | CHRHIDDEN_RAND_FLINCH_4 |
                      CHRHIDDEN_RAND_FLINCH_8 | CHRHIDDEN_MOVING;
        chrSetHiddenToRandom(&chr_);
        EXPECT_EQ(chr_.hidden, want | CHRHIDDEN_MOVING) << seed;
    }
}

TEST_F(ChrTickParts, TheAimBlendsTowardsItsTargetsOverTheCount) {
    struct Case {
        s8 count;
        s32 ticks;
        f32 delta;
        f32 after; // aimupback, from 0 towards 8
        s8 countAfter;
    };
    // The share covered is the delta over the count, at most 1, and the count then falls by whole
    // ticks. With count 2, one tick and a delta of 1.2, the share is 0.6, so 0.6 x 8 = 4.8 and the
    // count is 1. With count 3 and 6 ticks the share stops at 1 and the count goes on to -3. A
    // count of 1 or less jumps to the targets and is not lowered.
    const Case cases[] = {
        {4, 1, 1.0f, 2.0f, 3},  // a quarter of the way
        {4, 2, 2.0f, 4.0f, 2},  // half
        {2, 1, 1.2f, 4.8f, 1},  // 0.6 of the way
        {3, 6, 6.0f, 8.0f, -3}, // at most all the way
        {1, 1, 1.0f, 8.0f, 1},  // 1 or less: at the targets at once
        {0, 1, 1.0f, 8.0f, 0},
    };
    for (const Case& c : cases) {
        chr_.aimendcount = c.count;
        chr_.aimupback = 0.0f;
        chr_.aimuplshoulder = 0.0f;
        chr_.aimendback = 8.0f;
        // The opposite sign to the back's target, so each angle is seen to follow its own target.
        chr_.aimendlshoulder = -8.0f;
        g_ClockTimer = c.ticks;
        g_GlobalTimerDelta = c.delta;
        chrUpdateAimProperties(&chr_);
        EXPECT_FLOAT_EQ(chr_.aimupback, c.after) << int{c.count};
        EXPECT_FLOAT_EQ(chr_.aimuplshoulder, -c.after);
        EXPECT_EQ(chr_.aimendcount, c.countAfter);
    }
}

// ---- joints ----

// A rotation matrix from its three columns (images of x, y and z).
Mtxf columns(const f32 x[3], const f32 y[3], const f32 z[3], f32 tx, f32 ty, f32 tz) {
    Mtxf m{};
    for (int r = 0; r < 3; r++) {
        m.m[0][r] = x[r];
        m.m[1][r] = y[r];
        m.m[2][r] = z[r];
    }
    m.m[3][0] = tx;
    m.m[3][1] = ty;
    m.m[3][2] = tz;
    m.m[3][3] = 1.0f;
    return m;
}

// Both view matrices are the identity, so a joint's view-space matrix is also its world matrix and
// the expected rotations can be written directly in world axes.
class ChrJoints : public ChrTickParts {
  protected:
    void SetUp() override {
        ChrTickParts::SetUp();
        tst::usePlayers(1);
        for (Mtxf* m : {&toScreen_, &toWorld_}) {
            *m = Mtxf{};
            for (int i = 0; i < 4; i++) {
                m->m[i][i] = 1.0f;
            }
        }
        currentPlayerSetMatrix10CC(&toScreen_);
        currentPlayerSetViewToWorldMtxf(&toWorld_);
        chrSetJointCharacter(&chr_);
    }
    // Passes an unturned joint at (5, 6, 7) through the callback. The expected matrices keep that
    // position, so each adjustment must act about the joint's own origin and not the world's.
    Mtxf adjusted(s32 part) {
        const f32 x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        Mtxf m = columns(x, y, z, 5.0f, 6.0f, 7.0f);
        chrHandleJointPositioned(part, &m);
        return m;
    }
    static void expectMatrix(const Mtxf& got, const Mtxf& want) {
        for (int c = 0; c < 4; c++) {
            for (int r = 0; r < 4; r++) {
                EXPECT_NEAR(got.m[c][r], want.m[c][r], 1e-5f) << "column " << c << " row " << r;
            }
        }
    }
    Mtxf toScreen_{};
    Mtxf toWorld_{};
};

TEST_F(ChrJoints, AnArmPitchesAboutTheCharactersSideAxis) {
    // Facing +z: -90 degrees about x takes y to -z and z to y.
    chr_.aimuplshoulder = 90.0f * kDeg;
    {
        const f32 x[3] = {1, 0, 0}, y[3] = {0, 0, -1}, z[3] = {0, 1, 0};
        expectMatrix(adjusted(CHR_RENDER_LEFT_ARM), columns(x, y, z, 5, 6, 7));
    }
    // Facing +x (turned 90 degrees): the same pitch turns about -z, which is +90 about z.
    chr_.aimuplshoulder = 0.0f;
    // The left shoulder goes back to 0 and the right one is raised, so each arm is seen to read
    // its own angle.
    chr_.aimuprshoulder = 90.0f * kDeg;
    // For an arm this angle only turns the axis of the pitch. The expected matrix holds the pitch
    // alone, with no turn of 90 degrees added to the arm.
    chr_.aimsideback = 90.0f * kDeg;
    {
        const f32 x[3] = {0, 1, 0}, y[3] = {-1, 0, 0}, z[3] = {0, 0, 1};
        expectMatrix(adjusted(CHR_RENDER_RIGHT_ARM), columns(x, y, z, 5, 6, 7));
    }
}

TEST_F(ChrJoints, AFlinchingTorsoPitchesYawsAndRolls) {
    // At the flinch's peak (amount 1): pitch 15, yaw 15 (flinch 1), roll 10 (flinch 4)
    // degrees, facing +z: Rz(10) Rx(-15) Ry(15), multiplied out by hand.
    chr_.flinchcnt = static_cast<s8>(g_region.pal ? 8 : 10);
    chr_.hidden = CHRHIDDEN_RAND_FLINCH_1 | CHRHIDDEN_RAND_FLINCH_4;
    const f32 cz = std::cos(10 * kDeg), sz = std::sin(10 * kDeg);
    // The cosine is the same for 15 and -15 degrees; only the sine carries the sign.
    const f32 cx = std::cos(15 * kDeg), sx = std::sin(-15 * kDeg);
    const f32 cy = std::cos(15 * kDeg), sy = std::sin(15 * kDeg);
    // Ry(15) columns: (cy, 0, -sy), (0, 1, 0), (sy, 0, cy); then Rx(-15), then Rz(10).
    auto rx = [&](const f32 v[3], f32 out[3]) {
        out[0] = v[0];
        out[1] = cx * v[1] - sx * v[2];
        out[2] = sx * v[1] + cx * v[2];
    };
    auto rz = [&](const f32 v[3], f32 out[3]) {
        out[0] = cz * v[0] - sz * v[1];
        out[1] = sz * v[0] + cz * v[1];
        out[2] = v[2];
    };
    const f32 ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
    f32 cols[3][3];
    // The columns of the product are the images of the three axes, so each column of the yaw goes
    // through the pitch and then the roll. The order counts, as rotations do not commute. The
    // pitch goes into a separate t because the roll reads both x and y after writing its first
    // result.
    for (int i = 0; i < 3; i++) {
        f32 t[3];
        rx(ry[i], t);
        rz(t, cols[i]);
    }
    expectMatrix(adjusted(CHR_RENDER_TORSO), columns(cols[0], cols[1], cols[2], 5, 6, 7));
}

TEST_F(ChrJoints, NothingToAdjustLeavesTheMatrixAloneAndOtherJointsAreUntouched) {
    const f32 x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const Mtxf same = columns(x, y, z, 5, 6, 7);
    // With no view-to-world matrix in place, both calls below must manage without one: the torso
    // because its angles are all 0, joint 7 because it is not one of the adjusted parts.
    currentPlayerSetViewToWorldMtxf(nullptr);
    expectMatrix(adjusted(CHR_RENDER_TORSO), same);
    chr_.aimupback = 30.0f * kDeg;
    expectMatrix(adjusted(7), same);
}

TEST_F(ChrJoints, UnderTheBigHeadCheatTheHeadIsFourTimesAndTheArmsTwoAndAHalfTimesAsLarge) {
    struct Case {
        s32 part;
        u32 flags;
        s32 body;
        bool jp;
        f32 scale;
    };
    // The last two rows differ only in the text language, which shows that body 16 is spared by
    // the Japanese text and not by its number alone. The flagged right arm keeps its size as well.
    const Case cases[] = {
        {CHR_RENDER_HEAD, 0, 0, false, 4.0f},      {CHR_RENDER_LEFT_ARM, 0, 0, false, 2.5f},
        {CHR_RENDER_RIGHT_ARM, 0, 0, false, 2.5f}, {CHR_RENDER_RIGHT_ARM, CHRFLAG_08000000, 0, false, 1.0f},
        {CHR_RENDER_HEAD, 0, 16, true, 1.0f}, // spared under Japanese text
        {CHR_RENDER_HEAD, 0, 16, false, 4.0f},
    };
    cheatButtonTurnOnCheatForPlayers(12);
    const s32 savedJp = j_text_trigger;
    for (const Case& c : cases) {
        chr_.chrflags = c.flags;
        chr_.bodynum = static_cast<s8>(c.body);
        chr_.headnum = 42;
        j_text_trigger = c.jp ? 1 : 0;
        const f32 s = c.scale;
        const f32 x[3] = {s, 0, 0}, y[3] = {0, s, 0}, z[3] = {0, 0, s};
        // The aim angles are 0 here, so the scale is the only change. It goes on the three axes
        // and leaves the joint's position as it was.
        expectMatrix(adjusted(c.part), columns(x, y, z, 5, 6, 7));
    }
    j_text_trigger = savedJp;
    cheatDisableAllCheats();
}

TEST(ChrAnimationRate, EveryLiveCharacterBlendsToTheRateOver600Ticks) {
    Model models[2] = {};
    // The middle slot has no model and stands for a free one between two live characters, so the
    // loop has to skip it and carry on.
    ChrRecord slots[3] = {};
    slots[0].model = &models[0];
    slots[2].model = &models[1];
    ChrRecord* savedSlots = g_ChrSlots;
    const s32 savedCount = g_NumChrSlots;
    g_ChrSlots = slots;
    g_NumChrSlots = 3;
    setAnimationRate(2.0f);
    // The getter gives back the rate as it was set. Only the models get the adjusted one, 2.0 x
    // 1.2 = 2.4 at 50 Hz.
    EXPECT_EQ(getAnimationRate(), 2.0f);
    for (const Model& m : models) {
        EXPECT_FLOAT_EQ(m.animrate, g_region.pal ? 2.4f : 2.0f) << "the 50 Hz program's ticks are longer";
        EXPECT_EQ(m.unkb0, 600.0f);
    }
    g_ChrSlots = savedSlots;
    g_NumChrSlots = savedCount;
    // The rate is a global setting, so it returns to 1, after the real slots are back and the
    // local models are out of reach.
    setAnimationRate(1.0f);

    const u8 red[3] = {200, 10, 20};
    chrSetgBloodColour(red);
    u8 got[3] = {};
    chrGetgBloodColour(got);
    EXPECT_EQ(std::vector<u8>(got, got + 3), std::vector<u8>(red, red + 3));
}

// ---- the hat placement table ----

TEST(ChrHats, EveryPlacementOfHeads42To69StartsNeutral) {
    // Heads 42 to 69 make 28 rows, each with 6 hats of 6 floats. A change to the table's shape
    // stops the build here.
    static_assert(sizeof(headHat_array_8003E464) == 28 * 6 * 6 * sizeof(f32));
    for (const auto& head : headHat_array_8003E464) {
        for (const headHat& h : head) {
            EXPECT_EQ(h.xoffset, 0.0f);
            EXPECT_EQ(h.yoffset, 0.0f);
            EXPECT_EQ(h.zoffset, 0.0f);
            EXPECT_EQ(h.xsize, 1.0f);
            EXPECT_EQ(h.ysize, 1.0f);
            EXPECT_EQ(h.zsize, 1.0f);
        }
    }
}

// ---- debug index ----

TEST(ChrDebugAnimation, TheIndexWrapsAtTheTablesEnd) {
    // The programs' table is empty: the index stays at 0 both ways.
    g_AnimationTablePointerCountRelated = 0;
    // With no entries, stepping up lands past the end and stepping down falls below 0; both must
    // come back to 0.
    chrIncrementAnimationTablePointerCount();
    EXPECT_EQ(g_AnimationTablePointerCountRelated, 0);
    chrDecrementAnimationTablePointerCount();
    EXPECT_EQ(g_AnimationTablePointerCountRelated, 0);
    chrToggleD_8002C90C();
    EXPECT_EQ(D_8002C90C, 1);
    chrToggleD_8002C90C();
    EXPECT_EQ(D_8002C90C, 0);
    sub_GAME_7F022EE0(1);
    EXPECT_EQ(D_8002C910, 1);
    // Leaves the global at 0 for the tests after this one.
    sub_GAME_7F022EE0(0);
}

// ---- the QF_D193A trace ----

u64 g_fakeNow = 0;
OSTime fakeClock(void) {
    return g_fakeNow;
}

// Ticks a hidden character (no action, no animation) nine times, 10 units a tick and a quarter
// second apart, in a child with the switches set; what it printed.
std::string traceOf(const char* only) {
    tst::TempDir dir;
    const std::string path = dir.file("err.txt");
    const int rc = tst::runForked([&] {
        setenv("QF_D193A", "1", 1);
        if (only) {
            setenv("QF_D193A_CHR", only, 1);
        } else {
            // The child inherits the environment, and a name left in it would filter the trace.
            unsetenv("QF_D193A_CHR");
        }
        if (!std::freopen(path.c_str(), "w", stderr)) {
            return 2;
        }
        chrD193aSetClockForTest(fakeClock);
        g_GlobalTimerDelta = g_region.pal ? 1.2f : 1.0f;
        g_ClockTimer = 1;
        static Model model{};
        model.scale = 0.1f;
        model.anim_translation_scale = 1.0f;
        model.animrate = 1.0f;
        model.playspeed = 1.0f;
        model.speed = 0.5f;
        model.endframe = -1.0f;
        static ChrRecord chr{};
        static PropRecord prop{};
        chr.chrnum = 7;
        chr.actiontype = ACT_STAND;
        // A hidden character's tick does not animate, so this bare model without a file or an
        // animation is enough. It also gives the hid=1 in the expected line.
        chr.chrflags = CHRFLAG_HIDDEN;
        chr.flinchcnt = -1;
        chr.model = &model;
        chr.prop = &prop;
        prop.type = PROP_TYPE_CHR;
        prop.chr = &chr;
        for (int i = 0; i < 9; i++) {
            g_fakeNow = 1000000 + 250000 * static_cast<u64>(i);
            prop.pos.x = 10.0f * static_cast<f32>(i);
            chrTick(&prop);
        }
        // The text may still sit in the stream's buffer, and the parent can read only what has
        // reached the file.
        std::fflush(stderr);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ChrD193a, OneLinePerSecondWithTheDistanceOverTheTimeThenTheCountsRestart) {
    const std::string gtd = g_region.pal ? "1.20" : "1.00";
    // The "(nil)" is how glibc prints a null pointer with %p, so this text depends on the C
    // library.
    const std::string tail =
        " move=0 frz=0 hid=1 | scale=0.1000 xlscale=1.0000 animrate=1.0000 playspeed=1.0000 "
        "mspeed=0.5000 endframe=-1.0 anim=(nil) aidx=-1\n";
    // The first tick starts the clock; the fifth is a second later with 40 units walked; the
    // ninth another second later after four more ticks.
    const std::string first =
        "[D193A] chr=7 act=1 speed=40.0u/s gtd=" + gtd + " | tier=-1 gspd=-1.00 | typ=3 tick=5" + tail;
    const std::string second =
        "[D193A] chr=7 act=1 speed=40.0u/s gtd=" + gtd + " | tier=-1 gspd=-1.00 | typ=3 tick=4" + tail;
    // The ticks fall at 1.0, 1.25 and so on to 3.0 seconds. The fifth, at 2.0, has moved from x =
    // 0 to 40, which is 40 units over one second, and counts 5 ticks. The ninth, at 3.0, has moved
    // from 40 to 80 and counts 4, since the fifth belonged to the first line. The speed uses clock
    // time, so it is 40.0 in both programs while gtd differs.
    EXPECT_EQ(traceOf(nullptr), first + second);
    EXPECT_EQ(traceOf("7"), first + second);
    EXPECT_EQ(traceOf("8"), "") << "only the named character is traced";
}

} // namespace
