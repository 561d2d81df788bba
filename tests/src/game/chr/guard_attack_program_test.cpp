// Both programs on stage 9 with guard 1 given a pistol by its list, which attacks the player on
// sight: the player stands at the spawn in the guard's view, the guard goes into its attack,
// fires and hurts him: his view flashes white a few frames after a hit, the pistol's muzzle
// flash shows white at the guard's hand, and his health is lower in the scripted-damage log
// line, where the same list without the pistol starts no attack and leaves him whole. A guard
// first turned away from the player turns back to him before it fires.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "guard_list_run.h"
#include "program_trace.h"
#include "process.h"

namespace {

using tst::aiAsm;
using tst::be16;
using tst::be24;
using tst::be32;

constexpr u8 kSetMyAccuracyRating = 147, kTryGiveMeItem = 191, kIfImOnPatrolOrStopped = 47, kIfISeeTolv = 50,
             kTryFireOrAimAtTarget = 20, kTryFacingTarget = 23, kMyTimerStart = 174,
             kIfMyTimerGreaterThanTicks = 180;
constexpr s32 kPistolModel = 205, kPistolItem = 6;
constexpr u8 kAtPlayer = 0x01, kAtDirection = 0x10;
constexpr int kActStand = 1, kActAttack = 8;
// The guard stands at (-100, 180) looking at the spawn (0, 0), where the player stands: the
// bearing atan2(100, -180). Turned a sixth of a turn away first, it faces 1.5873 rad
// (16553 of 65536) and still sees him.
constexpr float kBearing = 2.6344941f, kAway = 1.5873466f;
constexpr int kAwayDirection = 16553, kAwayTicks = 60, kReorderTicks = 3;
constexpr u8 kSharpshooter = 90; // ten times the chance of a plain guard to hurt
// Under fixed ticks the guard's hits land at frames 96, 129 and 161 (JP) and 80, 110 and 136
// (PAL): at frame 140 both views still flash from the second and third.
constexpr int kQuitFrame = 240, kHealthFrame = 230, kFlashFrame = 140;

// Each tick: while it stands, a sharp-eyed guard that sees the player attacks him; an armed one
// is first given the pistol. Turned away first, it faces kAway for kAwayTicks before it looks.
std::vector<u8> attackOnSight(bool armed, bool turnedAway = false) {
    std::vector<u8> give, away;
    if (armed) {
        give = aiAsm({{kTryGiveMeItem}, be16(kPistolModel), {u8(kPistolItem)}, be32(0), {0x01}});
    }
    if (turnedAway) {
        // The order is given again every few ticks: each turn lasts only as long as the
        // turning animation, and ends the order.
        away = aiAsm({{kMyTimerStart},
                      {AI_Label, 0x04},
                      {kIfMyTimerGreaterThanTicks},
                      be24(kAwayTicks),
                      {0x05},
                      {kTryFacingTarget},
                      be16(kAtDirection),
                      be16(kAwayDirection),
                      {0x06},
                      {AI_Label, 0x06},
                      std::vector<u8>(kReorderTicks, AI_Yield),
                      {AI_GotoFirst, 0x04},
                      {AI_Label, 0x05}});
    }
    return aiAsm({give,
                  {AI_Label, 0x01},
                  away,
                  {kSetMyAccuracyRating, kSharpshooter},
                  {AI_Label, 0x02}, // each tick
                  {kIfImOnPatrolOrStopped, 0x03},
                  {AI_Yield, AI_GotoFirst, 0x02}, // busy
                  {AI_Label, 0x03},
                  {kIfISeeTolv, 0x10},
                  {AI_Yield, AI_GotoFirst, 0x02},
                  {AI_Label, 0x10},
                  {kTryFireOrAimAtTarget},
                  be16(kAtPlayer),
                  be16(0),
                  {0x11},
                  {AI_Label, 0x11},
                  {AI_Yield, AI_GotoFirst, 0x02}});
}

// The health the scripted 0 damage logs at kHealthFrame; -1 without the line.
float loggedHealth(const std::string& err) {
    const std::string key = "QF_DAMAGESCRIPT: frame ";
    const size_t at = err.find(key);
    const size_t h = at == std::string::npos ? at : err.find("health ", at);
    float v = -1.0f;
    if (h == std::string::npos || std::sscanf(err.c_str() + h, "health %f", &v) != 1) {
        return -1.0f;
    }
    return v;
}

// The mean of every channel of a picture.
double brightness(const std::string& rgb) {
    double sum = 0;
    for (const char c : rgb) {
        sum += static_cast<unsigned char>(c);
    }
    return rgb.empty() ? 0.0 : sum / static_cast<double>(rgb.size());
}

// The pixels of a picture that `is` picks: how many, their mean column and row, and the columns
// they span.
struct Spots {
    int count = 0;
    double x = 0, y = 0;
    int minX = tst::kShotW, maxX = -1;
};
template <class Pick> Spots spots(const std::string& rgb, Pick is) {
    Spots s;
    for (int i = 0; i + 2 < static_cast<int>(rgb.size()); i += 3) {
        const int r = static_cast<unsigned char>(rgb[i]), g = static_cast<unsigned char>(rgb[i + 1]),
                  b = static_cast<unsigned char>(rgb[i + 2]);
        if (!is(r, g, b)) {
            continue;
        }
        const int px = i / 3 % tst::kShotW, py = i / 3 / tst::kShotW;
        s.count++;
        s.x += px;
        s.y += py;
        s.minX = std::min(s.minX, px);
        s.maxX = std::max(s.maxX, px);
    }
    if (s.count > 0) {
        s.x /= s.count;
        s.y /= s.count;
    }
    return s;
}
// The muzzle flash: white in every channel (nothing else on the stage is).
Spots flash(const std::string& rgb) {
    return spots(rgb, [](int r, int g, int b) { return r >= 240 && g >= 240 && b >= 240; });
}
// The guard's orange slab.
Spots guard(const std::string& rgb) {
    return spots(rgb, [](int r, int g, int b) { return r >= 160 && g >= 70 && g <= 170 && b <= 80; });
}

// Guard 1's facing lines (the twin's, one after each speed report) in order: the action and
// the facing of each.
struct Facing {
    int act;
    float yaw;
};
std::vector<Facing> facings(const std::string& err) {
    std::vector<Facing> out;
    const std::string key = "[FACING] chr=1 ";
    for (size_t at = err.find(key); at != std::string::npos; at = err.find(key, at + 1)) {
        Facing f{};
        if (std::sscanf(err.c_str() + at + key.size(), "act=%d yaw=%f", &f.act, &f.yaw) == 2) {
            out.push_back(f);
        }
    }
    return out;
}
// How far a facing is from another, either way round.
float apart(float a, float b) {
    const float d = std::fabs(std::remainder(a - b, 6.2831855f));
    return d;
}

struct Outcome {
    std::vector<tst::ProcessResult> results;
    std::vector<std::string> shots;
};

Outcome run(bool armed, bool turnedAway = false) {
    Outcome out;
    out.results = tst::runGuardList(attackOnSight(armed, turnedAway), kQuitFrame,
                                    {{"QF_WINRECT", "0,0,320,240"},
                                     {"QF_SHOTFRAME", std::to_string(kFlashFrame)},
                                     {"QF_DAMAGESCRIPT", std::to_string(kHealthFrame) + ":0:0"}},
                                    &out.shots);
    return out;
}

TEST(GuardAttackProgram, AnArmedGuardFiresAtThePlayerInViewAndHurtsHim) {
    const Outcome armed = run(true);
    const Outcome unarmed = run(false);
    ASSERT_EQ(armed.results.size(), std::size(tst::kSynthPrograms));
    ASSERT_EQ(unarmed.results.size(), armed.results.size());
    ASSERT_EQ(armed.shots.size(), armed.results.size());
    ASSERT_EQ(unarmed.shots.size(), armed.results.size());
    for (size_t i = 0; i < armed.results.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& a = armed.results[i];
        const tst::ProcessResult& u = unarmed.results[i];
        ASSERT_EQ(a.exitCode, 0) << a.err;
        ASSERT_EQ(u.exitCode, 0) << u.err;
        EXPECT_EQ(a.err.find("runtime error"), std::string::npos) << a.err;
        EXPECT_EQ(u.err.find("runtime error"), std::string::npos) << u.err;
        EXPECT_NE(a.err.find("[D193A] chr=1 act=8 "), std::string::npos) << "attacks\n" << a.err;
        EXPECT_EQ(u.err.find("[D193A] chr=1 act=8 "), std::string::npos) << "no attack unarmed\n" << u.err;
        const float whole = loggedHealth(u.err), hurt = loggedHealth(a.err);
        EXPECT_FLOAT_EQ(whole, 1.0f) << u.err;
        EXPECT_GE(hurt, 0.0f) << a.err;
        EXPECT_LT(hurt, whole) << a.err;
        constexpr size_t kShotBytes = tst::kShotW * tst::kShotH * 3;
        ASSERT_EQ(armed.shots[i].size(), kShotBytes) << a.err;
        ASSERT_EQ(unarmed.shots[i].size(), kShotBytes) << u.err;
        EXPECT_GT(brightness(armed.shots[i]), brightness(unarmed.shots[i]) + 20.0) << "the damage flash";
        // The muzzle flash at the guard's right hand: beside his slab on the viewer's left, low
        // down where the hand hangs (the arm reaches about 30 pixels out at this distance).
        const Spots slab = guard(unarmed.shots[i]);
        const Spots fire = flash(armed.shots[i]);
        ASSERT_GT(slab.count, 100) << "the guard in view";
        EXPECT_EQ(flash(unarmed.shots[i]).count, 0) << "no flash without the pistol";
        EXPECT_GE(fire.count, 40) << "the muzzle flash";
        EXPECT_GT(fire.x, slab.minX - 80.0);
        EXPECT_LT(fire.x, slab.maxX);
        EXPECT_GT(fire.y, tst::kShotH / 2.0);
    }
}

TEST(GuardAttackProgram, AGuardTurnedAwayTurnsToThePlayerBeforeItFiresAndHurtsHim) {
    const Outcome turned = run(true, true);
    ASSERT_EQ(turned.results.size(), std::size(tst::kSynthPrograms));
    for (size_t i = 0; i < turned.results.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& r = turned.results[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const std::vector<Facing> f = facings(r.err);
        ASSERT_GE(f.size(), 3u) << r.err;
        // A second in, it still stands turned away; by the end it attacks facing the player.
        EXPECT_EQ(f.front().act, kActStand) << r.err;
        EXPECT_GT(apart(f.front().yaw, kBearing), 0.5f) << f.front().yaw;
        EXPECT_EQ(f.back().act, kActAttack) << r.err;
        EXPECT_LT(apart(f.back().yaw, kBearing), 0.35f) << f.back().yaw;
        const float hurt = loggedHealth(r.err);
        EXPECT_GE(hurt, 0.0f) << r.err;
        EXPECT_LT(hurt, 1.0f) << r.err;
    }
}

} // namespace
