// Both programs on stage 9 with guard 1 given a pistol by its list, which attacks the player on
// sight: the player stands at the spawn in the guard's view, the guard goes into its attack,
// fires and hurts him (his health lower in the scripted-damage log line), where the same list
// without the pistol starts no attack and leaves him whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "guard_list_run.h"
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
constexpr int kQuitFrame = 240, kHealthFrame = 230;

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

std::vector<tst::ProcessResult> run(bool armed) {
    return tst::runGuardList(attackOnSight(armed), kQuitFrame,
                             {{"QF_DAMAGESCRIPT", std::to_string(kHealthFrame) + ":0:0"}});
}

TEST(GuardAttackProgram, AnArmedGuardFiresAtThePlayerInViewAndHurtsHim) {
    const std::vector<tst::ProcessResult> armed = run(true);
    const std::vector<tst::ProcessResult> unarmed = run(false);
    ASSERT_EQ(armed.size(), std::size(tst::kSynthPrograms));
    ASSERT_EQ(unarmed.size(), armed.size());
    for (size_t i = 0; i < armed.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& a = armed[i];
        const tst::ProcessResult& u = unarmed[i];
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
    }
}

} // namespace
