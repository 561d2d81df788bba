// The presentation's switches, each read once: every test runs in its own process and sets its
// switch before the first use.
#include "gfx/interp/present.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "present_fake.h"

using pfake::g;
using testing::HasSubstr;

namespace {

constexpr s64 kT = 16666;
constexpr s64 kS0 = 20'000'000;

// Every alpha is 1, but the why codes still tell what the alpha would have been.
TEST(PresentSwitches, Alpha1ShowsTheNewestTickInEveryPass) {
    setenv("QF_INTERP_ALPHA1", "1", 1);
    pfake::install();
    g.hz = 120;
    pfake::runTicks(3, kS0, kT, 1000, 120);
    EXPECT_EQ(g.ticks.back(), (std::vector<float>{1.0f, 1.0f}));
    const auto v = pfake::view();
    EXPECT_EQ(v.lastWhyCodes[0], 0);
    EXPECT_EQ(v.lastWhyCodes[1], 0);
}

// Extrapolated presents: the first image shows the tick itself and the next one runs half a
// tick ahead (1 + 8,333 / 16,666 = 1.5, under the 1.75 top).
TEST(PresentSwitches, ExtrapolatedPresentsRunAhead) {
    setenv("QF_INTERP_EXTRAP", "1", 1);
    pfake::install();
    g.hz = 120;
    testing::internal::CaptureStderr();
    pfake::runTicks(3, kS0, kT, 1000, 120);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NEAR(g.ticks.back()[0], 1.0, 1e-6);
    EXPECT_NEAR(g.ticks.back()[1], 1.5, 1e-6);
    EXPECT_THAT(err,
                HasSubstr("D578 interp start: target 120 Hz, refresh 0 Hz, swap interval 1, timer pacing, "
                          "extrapolated presents (D1187)"));
}

TEST(PresentSwitches, NoLatticeTakesNoScanSamples) {
    setenv("QF_NOLATTICE", "1", 1);
    pfake::install();
    g.hz = 240;
    g.mhz = 119880;
    g.scanKnown = true;
    testing::internal::CaptureStderr();
    s64 t = 1'000'000;
    for (int i = 0; i < 40; i++) {
        interpTestPush(t, 0, 0);
        g.now = t;
        portInterpPresentNext();
        t += 16'683;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pfake::view().latSamples, 0u);
    EXPECT_THAT(err, HasSubstr("D1188: display lattice lock disabled"));
    EXPECT_EQ(err.find("lock disabled"), err.rfind("lock disabled")) << "noted once";
    portTickFollowDisplay(1);
    EXPECT_EQ(g_tickIntervalUs.load(), 16666u);
}

TEST(PresentSwitches, NoPresentFinish) {
    setenv("QF_NOPRESENTFINISH", "1", 1);
    EXPECT_EQ(portInterpNoPresentFinish(), 1);
}

TEST(PresentSwitches, EmptyValueCountsAsUnset) {
    setenv("QF_NOPRESENTFINISH", "", 1);
    EXPECT_EQ(portInterpNoPresentFinish(), 0);
}

} // namespace
