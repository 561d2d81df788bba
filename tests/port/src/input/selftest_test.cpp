// The start-up self-tests: the pad mapping against its second formulation, and the binding
// editor probe. Both must pass on the real code, and the pad test must fail on a broken rule
// (a wide one and one that touches only the Start source's 128 cases).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/config.h"

#include "input/input.h"
#include "input/input_internal.h"
#include "input/inputscript.h"

namespace {

// The full sweep (20,971,520 cases) takes most of a minute under the sanitizers: there the
// tests sweep the sample, which holds every word the broken rules below touch.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSampled = 1;
#else
constexpr int kSampled = 0;
#endif

class PadMapSelfTest : public testing::Test {
  protected:
    void SetUp() override { padMapSelfTestSampleSweep(kSampled); }
    void TearDown() override {
        padMapSelfTestSampleSweep(0);
        padMapSelfTestSetMapper(nullptr);
    }
};

PadMapOut noSouthpaw(const PadBinds& b, const PadMapIn& in) {
    PadMapIn m = in;
    m.southpaw = false;
    return padMapPure(b, m);
}

PadMapOut startDropped(const PadBinds& b, const PadMapIn& in) {
    PadMapOut o = padMapPure(b, in);
    if (in.held == (1u << 8) && in.buttons == 0) {
        o.buttons &= static_cast<u16>(~0x1000);
    }
    return o;
}

TEST_F(PadMapSelfTest, PassesOnTheRealMapping) {
    padMapSelfTestSetMapper(nullptr);
    EXPECT_EQ(padMapSelfTest(), 1);
}

TEST_F(PadMapSelfTest, FailsWhenARuleIsBroken) {
    for (auto fn : {noSouthpaw, startDropped}) {
        padMapSelfTestSetMapper(fn);
        EXPECT_EQ(padMapSelfTest(), 0);
    }
    padMapSelfTestSetMapper(nullptr);
}

// The layout checks set up what they need whatever the configuration holds, and put the
// scheme, presets and texts back afterwards; the published table is rebuilt from them.
TEST_F(PadMapSelfTest, LeavesAnUnusualLayoutAsItFoundIt) {
    padMapSelfTestSetMapper(nullptr);
    ASSERT_EQ(configSetValue("Input.ControlScheme", 1), 1);
    ASSERT_EQ(configSetValue("Input.PadPreset3", 3), 1);
    ASSERT_EQ(configSetValue("Input.ConStickFeel", 0), 1);
    snprintf(inputPadText(2, ACT_FIRE), 32, "%s", "dpleft");
    snprintf(inputConText(0, 0), 32, "%s", "y");
    const u32 sig = padTabSignature();
    EXPECT_EQ(padMapSelfTest(), 1);
    EXPECT_EQ(g_inControlScheme, 1);
    EXPECT_EQ(g_inConStickFeel, 0);
    EXPECT_EQ(g_inPadPreset[0], 0);
    EXPECT_EQ(g_inPadPreset[2], 3);
    EXPECT_STREQ(inputPadText(2, ACT_FIRE), "dpleft");
    EXPECT_STREQ(inputConText(0, 0), "y");
    EXPECT_STREQ(inputPadText(3, ACT_RELOAD), kPadAct[ACT_RELOAD].def);
    EXPECT_EQ(padTabSignature(), sig);
    EXPECT_EQ(padTabGet()->seat[0].con[0], 1u << 3);    // A on y, as configured
    EXPECT_EQ(padTabGet()->seat[2].mask[ACT_FIRE], 0u); // scheme 1 clears the action masks

    ASSERT_EQ(configSetValue("Input.ControlScheme", 0), 1);
    ASSERT_EQ(configSetValue("Input.PadPreset3", 0), 1);
    ASSERT_EQ(configSetValue("Input.ConStickFeel", 1), 1);
    snprintf(inputPadText(2, ACT_FIRE), 32, "%s", kPadAct[ACT_FIRE].def);
    snprintf(inputConText(0, 0), 32, "%s", kConBtn[0].def);
    EXPECT_EQ(padTabGet()->seat[2].mask[ACT_FIRE], 1u << 14);
}

TEST(BindProbe, PassesAndRestoresTheTexts) {
    inputRebuildBinds();
    const std::string crouch = g_bindStr[BIND_CROUCH];
    const std::string fire = g_bindStr[BIND_FIRE];
    EXPECT_EQ(inputBindProbe(), 1);
    EXPECT_EQ(g_bindStr[BIND_CROUCH], crouch);
    EXPECT_EQ(g_bindStr[BIND_FIRE], fire);
}

} // namespace
