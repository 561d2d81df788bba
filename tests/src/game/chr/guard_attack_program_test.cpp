// Both programs on stage 9 with guard 1 given a pistol by its list, which attacks the player on
// sight: the player stands at the spawn in the guard's view, the guard goes into its attack,
// fires and hurts him: his view flashes white a few frames after a hit, and his health is lower
// in the scripted-damage log line, where the same list without the pistol starts no attack and
// leaves him whole.
#include <gtest/gtest.h>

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
using tst::be32;

constexpr u8 kSetMyAccuracyRating = 147, kTryGiveMeItem = 191, kIfImOnPatrolOrStopped = 47, kIfISeeTolv = 50,
             kTryFireOrAimAtTarget = 20;
constexpr s32 kPistolModel = 205, kPistolItem = 6;
constexpr u8 kAtPlayer = 0x01;
constexpr u8 kSharpshooter = 90; // ten times the chance of a plain guard to hurt
// Under fixed ticks the guard's hits land at frames 96, 129 and 161 (JP) and 80, 110 and 136
// (PAL): at frame 140 both views still flash from the second and third.
constexpr int kQuitFrame = 240, kHealthFrame = 230, kFlashFrame = 140;

// Each tick: while it stands, a sharp-eyed guard that sees the player attacks him; an armed one
// is first given the pistol.
std::vector<u8> attackOnSight(bool armed) {
    std::vector<u8> give;
    if (armed) {
        give = aiAsm({{kTryGiveMeItem}, be16(kPistolModel), {u8(kPistolItem)}, be32(0), {0x01}});
    }
    return aiAsm({give,
                  {AI_Label, 0x01},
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

struct Outcome {
    std::vector<tst::ProcessResult> results;
    std::vector<std::string> shots;
};

Outcome run(bool armed) {
    Outcome out;
    out.results = tst::runGuardList(attackOnSight(armed), kQuitFrame,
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
    }
}

} // namespace
