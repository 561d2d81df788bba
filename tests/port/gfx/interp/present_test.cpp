// Scheduling of interpolated presents on a fake clock and a fake display.
#include "gfx/interp/present.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/interp/portal_replay.h"
#include "present_fake.h"

using pfake::g;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr s64 kT = 16666;
constexpr s64 kS0 = 20'000'000;

class Present : public testing::Test {
  protected:
    void SetUp() override { pfake::install(); }
    void TearDown() override {
        interpSetClock(nullptr);
        portInterpSetVideo(nullptr);
    }
    void swapDriven(int mhz, int hz) {
        g.mhz = mhz;
        g.hz = hz;
        g.vsync = 1;
        g.swapInterval = 1;
    }
};

// 60 ticks a second on a 144 Hz display with vertical sync: 16,666 / 6,944.4 = 2.39990
// periods a tick, so the ticks ask for 2, 3, 2, 3, 2, ... presents as the fraction is carried
// (2.39990 -> 2 carry .39990; 2.79981 -> 3 carry -.20019; 2.19971 -> 2; 2.59962 -> 3 carry
// -.40038; 1.99952 -> 2 ...). Over 60 ticks 60 x 2.39990 = 143.994, so 144 images in all.
TEST_F(Present, SwapDriven144HzCarriesTheFraction) {
    swapDriven(144000, 144);
    g.presentUs = 300;
    std::vector<int> per;
    for (int i = 0; i < 60; i++) {
        pfake::runTicks(1, kS0 + i * kT, kT, 3000, 144);
        per.push_back(static_cast<int>(g.ticks.back().size()));
        const auto v = pfake::view();
        EXPECT_NEAR(v.gPeriod, 6944.44, 0.01) << "the refresh period, not T / 2 (8,333 is 20 % off)";
        EXPECT_LE(std::abs(v.acc), 0.5) << "tick " << i;
    }
    const std::vector<int> first = {2, 3, 2, 3, 2, 2, 3, 2, 3, 2};
    EXPECT_EQ(std::vector<int>(per.begin(), per.begin() + 10), first);
    int total = 0;
    for (int n : per) {
        EXPECT_TRUE(n == 2 || n == 3);
        total += n;
    }
    EXPECT_EQ(total, 144);
    EXPECT_EQ(pfake::view().dropped, 0u);
    EXPECT_GT(g.presents.size(), 135u) << "the slots are shown as they fall due";
}

// 60 ticks on 120 Hz: two refresh periods a tick (pg = T / 2 = 8,333), two passes a tick. The
// last image lies on the tick's own time and the first half a tick earlier: 0.5 and 1.
TEST_F(Present, SwapDriven120HzDrawsTwoPassesAtHalfAndOne) {
    swapDriven(120000, 120);
    pfake::runTicks(1, kS0, kT, 3000, 120);
    // Fresh tick: picked up at S + 3,000, nothing measured yet: D = now + 500, the first grid
    // point 1,000 later, S + 4,500, and the second one period on.
    auto v = pfake::view();
    EXPECT_EQ(v.lastFresh, 1);
    EXPECT_EQ(v.times[0], kS0 + 4500);
    EXPECT_EQ(v.times[1], kS0 + 4500 + 8333);
    EXPECT_EQ(g.ticks[0], (std::vector<float>{1.0f, 1.0f})) << "a fresh tick shows the new frame";
    EXPECT_EQ(v.lastWhyCodes[0], 3);

    pfake::runTicks(59, kS0 + kT, kT, 3000, 120);
    for (size_t i = 1; i < g.ticks.size(); i++) {
        ASSERT_EQ(g.ticks[i].size(), 2u) << "tick " << i;
        EXPECT_NEAR(g.ticks[i][0], 0.5, 0.01) << "tick " << i;
        EXPECT_NEAR(g.ticks[i][1], 1.0, 0.01) << "tick " << i;
    }
    v = pfake::view();
    EXPECT_NEAR(v.gPeriod, 8333.0, 0.001);
    EXPECT_EQ(v.dropped, 0u);
}

// The lag between due times and the game time shown falls slowly. The first tick is picked up
// 3,000 us after its retrace, the others 1,000 us: the grid keeps the first anchor, so every
// later tick has 2,000 us of slack (its grid point S + 4,500 against the earliest due time
// S + 1,000 + 1,000 + 500). After 60 such ticks the grid is pulled back by
// min(8,333 / 4, 2,000 - 1,000) = 1,000 us; the lag takes only 5 % of that at once, so the
// alphas drop by 950 / 16,666: 0.44300 and 0.94300; the next tick by 902.5: 0.94585.
TEST_F(Present, LagFallsSlowlyAfterATrim) {
    swapDriven(120000, 120);
    pfake::runTicks(1, kS0, kT, 3000, 120);
    pfake::runTicks(61, kS0 + kT, kT, 1000, 120);
    for (int i = 1; i < 60; i++) {
        EXPECT_NEAR(g.ticks[i][0], 0.5, 1e-4) << i;
        EXPECT_NEAR(g.ticks[i][1], 1.0, 1e-4) << i;
    }
    EXPECT_EQ(pfake::view().trims, 1u);
    EXPECT_NEAR(g.ticks[60][0], 0.44300, 1e-4);
    EXPECT_NEAR(g.ticks[60][1], 0.94300, 1e-4);
    EXPECT_NEAR(g.ticks[61][1], 0.94585, 1e-4);
}

TEST_F(Present, OverlayOpenDrawsOnePassOnTheLastGridPoint) {
    swapDriven(120000, 120);
    g.overlay = 1;
    pfake::runTicks(10, kS0, kT, 3000, 120);
    for (const auto& t : g.ticks) {
        ASSERT_EQ(t.size(), 1u);
        EXPECT_FLOAT_EQ(t[0], 1.0f);
    }
    // Two grid points a tick, the single image on the second.
    const auto v = pfake::view();
    EXPECT_EQ(v.lastWant, 2);
}

// A slow pass shrinks the limit: 0.8 x 16,666 / 5,000 = 2.67 -> 2 passes.
TEST_F(Present, PassLimitFollowsThePassTime) {
    g.hz = 240; // timer: 4 presents a tick
    g.passUs = 5000;
    pfake::runTicks(3, kS0, kT, 1000, 240);
    EXPECT_EQ(g.ticks[0].size(), 4u) << "nothing measured yet";
    EXPECT_EQ(g.ticks[1].size(), 2u);
    EXPECT_EQ(g.ticks[2].size(), 2u);
}

// The limit counts each pass's present too: N x (pass + present) <= 0.8 x 16,666 = 13,332.8.
// Frames drawn the plain way teach both averages (the draw and the swap); after 200 of them the
// present average is within 0.95^200 (4 parts in 100,000) of the swap.
TEST_F(Present, PassLimitCountsThePresentToo) {
    const struct {
        s64 passUs, presentUs;
        int passes;
    } cases[] = {
        {3000, 0, 4},    // 13,332.8 / 3,000 = 4.4: the four a tick can have
        {3000, 2000, 2}, // 13,332.8 / 5,000 = 2.7
        {1500, 3000, 2}, // 13,332.8 / 4,500 = 2.96
        {500, 6000, 2},  // 13,332.8 / 6,500 = 2.05
        {500, 7000, 1},  // 13,332.8 / 7,500 = 1.78
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.passUs) + " + " + std::to_string(c.presentUs));
        pfake::install();
        g.hz = 240;
        for (int i = 0; i < 200; i++) {
            portInterpPlainDrawn(c.passUs, c.presentUs, 240);
        }
        EXPECT_EQ(portInterpPassLimit(), c.passes);
    }
    // The ticks the limit allows, as drawn: two passes of 3,000 us with 2,000 us presents.
    pfake::install();
    g.hz = 240;
    for (int i = 0; i < 200; i++) {
        portInterpPlainDrawn(3000, 2000, 240);
    }
    g.passUs = 3000;
    pfake::runTicks(1, kS0, kT, 1000, 240);
    EXPECT_EQ(g.ticks[0].size(), 2u);
}

// A slow present (a blit's first use) raises the present average; ticks drawn the plain way then
// bring it down with their swaps, or the limit would stay low for good. A plain frame drawn in
// 3,000 us, then an image shown in 60,000 us: 0.05 x 60,000 = 3,000, so 13,332.8 / 6,000 -> 2.
// Plain frames of 3,000 us with swaps of 100 us take it to 3,000 x 0.95^n + 100 x (1 - 0.95^n),
// at most 333.2 for four passes (13,332.8 / 4 - 3,000) from n = 50 on.
TEST_F(Present, PlainFramesBringThePresentAverageDownAgain) {
    g.hz = 240;
    portInterpPlainDrawn(3000, 0, 240);
    g.presentUs = 60000;
    interpTestPush(g.now, 0, 0);
    portInterpPresentNext();
    ASSERT_NEAR(pfake::view().presentEma, 3000.0, 0.001);
    EXPECT_EQ(portInterpPassLimit(), 2);
    for (int n = 1; n <= 50; n++) {
        portInterpPlainDrawn(3000, 100, 240);
        if (n == 49) {
            EXPECT_EQ(portInterpPassLimit(), 3);
        }
    }
    EXPECT_EQ(portInterpPassLimit(), 4);
}

// What the averages cannot see: a worker that gets to its queue only when the next task comes
// (as when other threads hold the processor). Passes of 500 us, four a tick on the 240 Hz grid,
// due S + 4,500, 8,666, 12,833 and 17,000; at the next pickup, S + 17,666, the first three are
// overdue and dropped, the last shown 666 us late (less than the 4,166 us spacing). The
// first 30 ticks are a start's and are not judged. Over the next 30, 30 x 3 = 90 of 120 were
// missed, so a tick may have 120 x (1 - 90 / 120) / 30 = 1 image, due S + 17,000. The drops of
// tick 60's images spoil the next window; 8 clean ones later (the wait doubled from 4 by the
// lowering), at tick 330, two are tried: one of them dropped each tick (29 in the window, the
// last at the window after), so after 30 ticks it is one again. That last drop leaves the next
// window unclean (1 of 30); the try after waits 16 clean windows: ticks 391 to 870.
TEST_F(Present, ImagesMissedOverAWindowLowerThePassesAndTriesBackOff) {
    g.hz = 240;
    g.passUs = 500;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 900; i++) {
        const s64 S = kS0 + i * kT;
        g.now = std::max(g.now, S + 1000);
        while (portInterpQueueLen() > 0 && portInterpHeadDueUs() <= g.now) {
            portInterpPresentNext();
        }
        portRenderGfxTaskInterp(nullptr, static_cast<u64>(S), 240);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<size_t> per;
    for (const auto& t : g.ticks) {
        per.push_back(t.size());
    }
    const auto count = [&](size_t from, size_t to, size_t n) {
        return static_cast<size_t>(std::count(per.begin() + from, per.begin() + to, n));
    };
    EXPECT_EQ(count(0, 60, 4), 60u);
    EXPECT_EQ(count(60, 330, 1), 270u);
    EXPECT_EQ(count(330, 360, 2), 30u);
    EXPECT_EQ(count(360, 870, 1), 510u);
    EXPECT_EQ(count(870, 900, 2), 30u);
    EXPECT_THAT(err,
                HasSubstr("D583 passes: 90 of 120 images of the last 30 ticks were dropped or late -> at "
                          "most 1 a tick\n"));
    EXPECT_THAT(err, HasSubstr("D583 passes: 8 clean windows -> trying 2 a tick\n"));
    EXPECT_THAT(err, HasSubstr("D583 passes: 29 of 60 images of the last 30 ticks were dropped or late -> at "
                               "most 1 a tick\n"));
    EXPECT_THAT(err, HasSubstr("D583 passes: 16 clean windows -> trying 2 a tick\n"));
    EXPECT_EQ(pfake::view().passCap, 1);
}

// An image shown late but still before the next one's time is only late; one shown later than
// the spacing of its tick's images stands in the next one's place and counts as missed. 120 Hz:
// two images a tick, 8,333 us apart.
TEST_F(Present, AnImageShownInTheNextOnesPlaceCountsAsMissed) {
    g.hz = 120;
    pfake::runTicks(1, kS0, kT, 1000, 120);
    auto v = pfake::view();
    ASSERT_EQ(v.qLen, 2);
    const s64 due1 = v.times[(v.qHead + 1) % 8];
    g.now = v.times[v.qHead] + 8000;
    portInterpPresentNext(); // the next is not due yet: shown 8,000 us late
    EXPECT_EQ(pfake::view().windowMissed, 0u);
    g.now = due1 + 8400;
    portInterpPresentNext(); // the last one, 8,400 us late
    EXPECT_EQ(pfake::view().windowMissed, 1u);
    EXPECT_EQ(pfake::view().dropped, 0u);
}

// A tick five ticks after the previous one starts over: alpha 1, the queue dropped, the
// passes' previous tick forgotten. Four ticks later still continues (with at most 2 passes,
// the gap being over 1.5 ticks).
TEST_F(Present, LateTickStartsFresh) {
    g.hz = 240;
    pfake::runTicks(3, kS0, kT, 1000, 240);
    const int resets = g.resets;
    EXPECT_EQ(resets, 1);
    auto v = pfake::view();
    ASSERT_GT(v.qLen, 0);
    const int queued = v.qLen;
    const u32 dropped = v.dropped;

    const s64 S = kS0 + 2 * kT + 4 * kT; // four ticks on: continues
    g.now = S + 1000;
    portRenderGfxTaskInterp(nullptr, S, 240);
    v = pfake::view();
    EXPECT_EQ(v.lastFresh, 0);
    EXPECT_EQ(v.lastN, 2);
    EXPECT_EQ(v.prevS, kS0 + 2 * kT);
    EXPECT_EQ(g.resets, 1);

    const s64 S2 = S + 5 * kT;
    g.now = S2 + 1000;
    const int before = v.qLen;
    portRenderGfxTaskInterp(nullptr, S2, 240);
    v = pfake::view();
    EXPECT_EQ(v.lastFresh, 1);
    EXPECT_EQ(g.resets, 2);
    EXPECT_EQ(v.prevS, S2 - kT);
    EXPECT_EQ(v.dropped, dropped + static_cast<u32>(before));
    EXPECT_EQ(v.qLen, 4) << "only the new tick's slots";
    for (float a : g.ticks.back()) {
        EXPECT_FLOAT_EQ(a, 1.0f);
    }
    (void)queued;
}

// Seven presents queued and a tick of three passes: the two oldest go, five stay, the passes
// are stored after them.
TEST_F(Present, QueueOverflowDropsTheOldest) {
    g.hz = 180; // 16,666 / 5,555.6 = 3 presents a tick
    pfake::runTicks(1, kS0, kT, 1000, 180);
    auto v = pfake::view();
    ASSERT_EQ(v.qLen, 3);
    for (int i = 0; i < 4; i++) {
        interpTestPush(kS0 + 1'000'000 + i, 0.0, 0);
    }
    ASSERT_EQ(pfake::view().qLen, 7);
    const s64 oldestKept = pfake::view().times[2];
    g.now = kS0 + kT + 1000;
    portRenderGfxTaskInterp(nullptr, kS0 + kT, 180);
    v = pfake::view();
    EXPECT_EQ(v.lastN, 3);
    EXPECT_EQ(v.dropped, 2u);
    EXPECT_EQ(v.qHead, 2);
    EXPECT_EQ(v.qLen, 8);
    EXPECT_EQ(g.bases.back(), 7);
    EXPECT_EQ(v.times[v.qHead], oldestKept);
}

TEST_F(Present, RendererThatDropsTheFrameLeavesTheQueue) {
    g.hz = 120;
    pfake::runTicks(1, kS0, kT, 1000, 120);
    g.storeLimit = 0;
    const auto before = pfake::view();
    g.now = kS0 + kT + 1000;
    portRenderGfxTaskInterp(nullptr, kS0 + kT, 120);
    const auto after = pfake::view();
    EXPECT_EQ(after.qLen, before.qLen);
    EXPECT_EQ(after.qHead, before.qHead);
}

// A renderer answering more passes than it was asked for cannot grow the queue past its eight
// slots: only the N due times exist.
TEST_F(Present, RendererOverclaimingIsHeldToThePassesAsked) {
    g.hz = 120;
    g.claim = 12;
    pfake::runTicks(1, kS0, kT, 1000, 120);
    EXPECT_EQ(pfake::view().qLen, 2);
    g.now = kS0 + kT + 1000;
    portRenderGfxTaskInterp(nullptr, kS0 + kT, 120);
    EXPECT_EQ(pfake::view().qLen, 4);
}

// Present period by the timer: 120 and 121 Hz are within 1 % of T / 2 (8,333); 144 Hz
// (6,944.4) and 100 Hz (10,000) are not, and keep their own period.
TEST_F(Present, TimerPeriodSnapsToAWholeFractionOfTheTick) {
    struct Case {
        int hz;
        double pg;
    };
    for (const Case c :
         {Case{120, 8333.0}, Case{121, 8333.0}, Case{144, 6944.444}, Case{100, 10000.0}, Case{60, 16666.0}}) {
        pfake::install();
        g.hz = c.hz;
        pfake::runTicks(1, kS0, kT, 1000, c.hz);
        EXPECT_NEAR(pfake::view().gPeriod, c.pg, 0.001) << c.hz;
    }
}

// A grid that fell behind (negative slack) is re-anchored, but never before the last queued
// slot: 0.75 of a period after it. Tick 1 (picked up at +1,000) puts its grid point at
// S + 2,500 and the next at S + 19,166; tick 2 is picked up at +5,000, its earliest due time
// is S + 16,666 + 5,000 + 1,000 + 500 = S + 23,166: slack -4,000. A slot queued for
// S + 40,000 then puts the new anchor at 40,000 + 0.75 x 8,333 = 46,249.75 -> 46,250.
TEST_F(Present, ReanchorWaitsForTheLastQueuedSlot) {
    g.hz = 120;
    pfake::runTicks(1, kS0, kT, 1000, 120);
    EXPECT_EQ(pfake::view().times[0], kS0 + 2500);
    interpTestPush(kS0 + 40000, 0, 0);
    g.now = kS0 + kT + 5000;
    portRenderGfxTaskInterp(nullptr, kS0 + kT, 120);
    const auto v = pfake::view();
    EXPECT_EQ(v.reanchors, 1u);
    EXPECT_EQ(v.times[3], kS0 + 46250);
    EXPECT_EQ(v.times[4], kS0 + 46250 + 8333);
}

// Too much slack for ten ticks: the grid is pulled back by all but 1,000 us of it, the lag
// with it (so the alphas stay 0.5 and 1), and a queued slot now later than the new grid is
// dropped. Tick 1 is picked up at +12,000 (grid S + 13,500), the others at +1,000 (earliest
// due S + 2,500): 11,000 us of slack, pulled back by 10,000 on the tenth continuing tick.
TEST_F(Present, LargeSlackIsTrimmedAfterTenTicks) {
    g.hz = 120;
    pfake::runTicks(1, kS0, kT, 12000, 120);
    pfake::runTicks(9, kS0 + kT, kT, 1000, 120);
    auto v = pfake::view();
    EXPECT_EQ(v.trims, 0u);
    EXPECT_EQ(v.times[(v.qHead + v.qLen - 2) % 8], kS0 + 9 * kT + 13500);
    pfake::runTicks(1, kS0 + 10 * kT, kT, 1000, 120);
    v = pfake::view();
    EXPECT_EQ(v.trims, 1u);
    EXPECT_EQ(v.dropped, 1u) << "the previous tick's last slot, due S + 5,167";
    EXPECT_EQ(v.qLen, 2);
    EXPECT_EQ(v.times[v.qHead], kS0 + 10 * kT + 3500);
    EXPECT_EQ(v.times[(v.qHead + 1) % 8], kS0 + 10 * kT + 3500 + 8333);
    EXPECT_NEAR(g.ticks.back()[0], 0.5, 1e-6);
    EXPECT_NEAR(g.ticks.back()[1], 1.0, 1e-6);
}

// The worker presents the head before drawing only when it is within the draw estimate
// (max(draw peak 1,000, 2 x pass 500) = 1,000) + 300 us, and waiting for it keeps the draw
// inside 0.6 of a tick (9,999.6 us) of the task's retrace.
// With an image shown since the tick was drawn, the next one is shown before the next draw only
// when it is near (draw estimate 1,000 + 300 us) and waiting for it keeps the draw within 0.6 of
// a tick (9,999.6 us after the retrace, with the draw estimate).
TEST_F(Present, DrainBeforeDrawWindow) {
    g.hz = 120;
    pfake::runTicks(1, kS0, kT, 1000, 120); // due S + 2,500 and S + 10,833
    g.now = kS0 + 2500;
    portInterpPresentNext();
    s64 due = 0;
    g.now = kS0 + 9500;
    EXPECT_EQ(portInterpDrainBeforeDraw(kS0 + kT, &due), 0) << "1,333 us away";
    g.now = kS0 + 9600;
    EXPECT_EQ(portInterpDrainBeforeDraw(kS0 + kT, &due), 1);
    EXPECT_EQ(due, kS0 + 10833);
    EXPECT_EQ(portInterpDrainBeforeDraw(kS0 + 2000, &due), 1) << "8,833 + 1,000 after the retrace";
    EXPECT_EQ(portInterpDrainBeforeDraw(kS0 + 1800, &due), 0) << "9,033 + 1,000 after it";
}

// Nothing shown since the tick was drawn: the head goes before the next draw whatever the
// window says (here the draw would start 12,500 us into the tick), at its due time or, when
// that is further off, after the draw estimate + 300 us.
TEST_F(Present, DrainBeforeDrawShowsOneImageOfEachTickDrawn) {
    g.hz = 120;
    pfake::runTicks(1, kS0, kT, 1000, 120); // due S + 2,500 and S + 10,833; draw estimate 1,000
    s64 due = 0;
    g.now = kS0 + 500;
    ASSERT_EQ(portInterpDrainBeforeDraw(kS0 - 10000, &due), 1);
    EXPECT_EQ(due, kS0 + 1800);
    g.now = kS0 + 2000;
    ASSERT_EQ(portInterpDrainBeforeDraw(kS0 - 10000, &due), 1);
    EXPECT_EQ(due, kS0 + 2500);
    g.now = due;
    portInterpPresentNext();
    EXPECT_EQ(portInterpDrainBeforeDraw(kS0 - 10000, &due), 0) << "one shown: the window decides again";
}

// A renderer whose two passes take most of a tick (6,500 us each) and a game whose next task is
// always waiting when a tick is drawn: the worker never idles, so only the drain before each draw
// can show anything. Every tick drawn shows at least one image, in order.
TEST_F(Present, SlowPassesStillShowAnImageOfEveryTick) {
    g.hz = 240;
    g.passUs = 6500;
    const int ticks = 30;
    for (int i = 0; i < ticks; i++) {
        const s64 S = kS0 + i * kT;
        g.now = std::max(g.now, S + 200);
        s64 due = 0;
        while (portInterpDrainBeforeDraw(static_cast<u64>(S), &due) != 0) {
            g.now = std::max(g.now, due);
            portInterpPresentNext();
        }
        portRenderGfxTaskInterp(nullptr, static_cast<u64>(S), 240);
    }
    EXPECT_EQ(pfake::view().lastN, 2) << "two passes fit";
    EXPECT_GE(g.presents.size(), static_cast<size_t>(ticks - 1));
    for (size_t k = 1; k < g.presents.size(); k++) {
        EXPECT_GT(g.presents[k].start, g.presents[k - 1].start);
    }
}

// A task drawn without interpolation ends the run: the queue and the estimates go, the passes
// forget their previous tick, and the next interpolated tick starts fresh.
TEST_F(Present, PlainTaskMakesTheNextTickFresh) {
    g.hz = 120;
    EXPECT_EQ(portInterpPlainTask(), 0) << "nothing ran yet";
    pfake::runTicks(2, kS0, kT, 1000, 120);
    ASSERT_GT(portInterpQueueLen(), 0);
    const int resets = g.resets;
    EXPECT_EQ(portInterpPlainTask(), 1);
    EXPECT_EQ(portInterpQueueLen(), 0);
    EXPECT_EQ(g.resets, resets + 1);
    EXPECT_EQ(portInterpPlainTask(), 0);
    pfake::runTicks(1, kS0 + 2 * kT, kT, 1000, 120);
    EXPECT_EQ(pfake::view().lastFresh, 1) << "one tick later, but after a plain one";
}

// Ticks drawn the plain way end the peak of the slow passes before them: once passes fit again,
// the first images are due as soon as their passes can be drawn. A tick of two 6,000 us passes
// leaves a peak of 0.4 x 16,666 = 6,666 us; forty plain frames of 2,000 us take the pass average
// to 2,000 + 4,000 x 0.9^40 = 2,059 us, so the fresh tick after them is due 2 x 2,059 + 500 +
// 1,000 = 5,618 us after its pickup (not 6,666 + 1,500).
TEST_F(Present, AfterThePlainWayTheFirstImagesAreDueWhenTheirPassesAreDrawn) {
    g.hz = 120;
    g.passUs = 6000;
    pfake::runTicks(1, kS0, kT, 1000, 120);
    ASSERT_NEAR(pfake::view().drawPk, 6666.4, 0.01);
    portInterpPlainTask();
    for (int i = 0; i < 40; i++) {
        portInterpPlainDrawn(2000, 0, 120);
    }
    g.passUs = 2000;
    const s64 pickup = kS0 + 41 * kT + 1000;
    g.now = pickup;
    portRenderGfxTaskInterp(nullptr, static_cast<u64>(kS0 + 41 * kT), 120);
    const auto v = pfake::view();
    EXPECT_EQ(v.lastFresh, 1);
    EXPECT_EQ(v.times[v.qHead], pickup + 5618);
}

// The game and the drawing on one processor, 120 presents a second on the timer. The game's
// frame starts at the first retrace it reaches with the processor free and at least half a tick
// after its last start, and works there for `workUs`; then the worker shows what fell due, asks
// the pass limit and draws the tick in passes (4,500 us each, 1,500 us a present) or the plain
// way (4,000 us). A frame that starts a tick or more after the one before it covers more ticks
// than one: the game lost those in between.
struct OneProcessor {
    static constexpr s64 kPlainUs = 4000;
    s64 lastStart = kS0 - kT;
    int blended = 0, plain = 0, lost = 0;

    s64 nextRetrace(s64 at) const { return kS0 + (at - kS0 + kT - 1) / kT * kT; }

    void frames(int count, s64 workUs) {
        for (int f = 0; f < count; f++) {
            s64 start = nextRetrace(std::max(g.now, lastStart + kT / 2));
            // The idle worker shows the images that fall due before the game gets the processor.
            while (portInterpQueueLen() > 0 && portInterpHeadDueUs() <= start) {
                g.now = std::max(g.now, portInterpHeadDueUs());
                portInterpPresentNext();
                start = nextRetrace(std::max(g.now, start));
            }
            lost += static_cast<int>((start - lastStart + kT / 2) / kT) - 1;
            lastStart = start;
            g.now = start + workUs;
            portInterpTaskTimes(static_cast<u64>(start), g.now, g.now);
            s64 due = 0;
            while (portInterpDrainBeforeDraw(static_cast<u64>(start), &due) != 0) {
                g.now = std::max(g.now, due);
                portInterpPresentNext();
            }
            if (portInterpPassLimit() > 1) {
                portRenderGfxTaskInterp(nullptr, static_cast<u64>(start), 120);
                blended++;
            } else {
                portInterpPlainTask();
                g.now += kPlainUs;
                portInterpPlainDrawn(kPlainUs, 0, 120);
                plain++;
            }
        }
    }
};

// With 1,000 us of game work two passes and their presents (2 x 6,000 us) fit beside it into
// 0.8 x 16,666 = 13,332.8 us, and the whole tick, 13,000 us, into the tick. At 5,000 us they
// would still fit into 0.8 of the tick alone, but not beside the game's work: 17,000 us, each
// tick would run into the next. The tick is drawn the plain way (9,000 us) and no tick is lost;
// the frames drawn so stand for passes of 6,000 / 4,000 = 1.5 times theirs, so the blending
// does not come back while the game's work leaves no room for two of those. When the work
// falls back to 1,000 us (the game's work is held at its peak, which falls 5 % of the way a
// tick) the passes return once 2 x 6,000 fit again: at 1,332.8 us of work, 1,000 + 4,000 x
// 0.95^k from the k-th frame on, k >= ln(332.8 / 4,000) / ln(0.95) = 48.5: 48 more plain frames.
TEST_F(Present, APassThatDoesNotFitBesideTheGameTickDrawsThePlainWayAndNoTickIsLost) {
    g.hz = 120;
    g.passUs = 4500;
    g.presentUs = 1500;
    g.now = kS0;
    OneProcessor cpu;
    cpu.frames(120, 1000);
    EXPECT_EQ(cpu.blended, 120);
    EXPECT_EQ(cpu.lost, 0);

    cpu.frames(300, 5000);
    EXPECT_EQ(cpu.lost, 0) << cpu.blended - 120 << " ticks drawn in passes beside 5,000 us of game work";
    EXPECT_EQ(cpu.plain, 300);

    cpu.frames(120, 1000);
    EXPECT_EQ(cpu.lost, 0);
    EXPECT_EQ(cpu.plain, 300 + 48);
    EXPECT_EQ(cpu.blended, 120 + 72);
}

// A focus change re-measures: the queue, the refresh estimate, the lag and the draw estimates
// go; the run itself continues.
TEST_F(Present, FocusResetForgetsTheEstimates) {
    swapDriven(120000, 120);
    pfake::runTicks(5, kS0, kT, 1000, 120);
    auto v = pfake::view();
    ASSERT_GT(v.passEma, 0);
    ASSERT_GT(v.vbP, 0);
    testing::internal::CaptureStderr();
    portInterpFocusReset();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("D974 focus change: present pacing re-measured"));
    v = pfake::view();
    EXPECT_EQ(v.qLen, 0);
    EXPECT_EQ(v.vbP, 0);
    EXPECT_EQ(v.vbLast, 0);
    EXPECT_EQ(v.lag, 0);
    EXPECT_EQ(v.passEma, 0);
    EXPECT_EQ(v.drawPk, 0);
    EXPECT_EQ(v.gNext, 0);
    pfake::runTicks(1, kS0 + 5 * kT, kT, 1000, 120);
    EXPECT_EQ(pfake::view().lastFresh, 0);
}

TEST_F(Present, ExactTickShowsTheNewestFrameInEverySlot) {
    g.hz = 120;
    pfake::runTicks(2, kS0, kT, 1000, 120);
    g.exact = 1;
    pfake::runTicks(1, kS0 + 2 * kT, kT, 1000, 120);
    const auto v = pfake::view();
    for (int j = 0; j < 2; j++) {
        const int slot = (v.qHead + v.qLen - 2 + j) % 8;
        EXPECT_EQ(v.why[slot], 1);
        EXPECT_DOUBLE_EQ(portInterpSlotSim(slot), static_cast<double>(kS0 + 2 * kT));
    }
    EXPECT_EQ(portInterpSlotSim(8), 0.0);
    EXPECT_EQ(portInterpSlotSim(-1), 0.0);
}

// Presenting: slots whose successor is already due are dropped, never shown out of order.
TEST_F(Present, OverdueSlotsAreSkipped) {
    g.hz = 120;
    interpTestPush(1000, 1.0, 0);
    interpTestPush(2000, 2.0, 0);
    interpTestPush(3000, 3.0, 0);
    g.now = 2500;
    portInterpPresentNext();
    ASSERT_EQ(g.presents.size(), 1u);
    EXPECT_EQ(g.presents[0].slot, 1);
    const auto v = pfake::view();
    EXPECT_EQ(v.dropped, 1u);
    EXPECT_EQ(v.qLen, 1);
}

// Swap-driven, a present starts no earlier than 0.7 of a refresh after the previous one ended
// (144 Hz: 0.7 x 6,944.4 = 4,861.1 us); the 1 ms lead lets a slot due 1 ms ahead go.
TEST_F(Present, SwapDrivenWaitsSevenTenthsOfARefresh) {
    swapDriven(144000, 144);
    g.presentUs = 100;
    interpTestPush(100'000, 0, 0);
    interpTestPush(105'000, 0, 0);
    g.now = 100'000;
    portInterpPresentNext(); // ends at 100,100
    ASSERT_EQ(pfake::view().qLen, 1);
    portInterpPresentNext();
    ASSERT_EQ(g.presents.size(), 2u);
    EXPECT_GE(g.presents[1].start, 100'100 + 4861);
    EXPECT_LE(g.presents[1].start, 100'100 + 4863);

    // With the lead, a slot due at 210,000 next to a head counts as due from 209,000.
    pfake::install();
    swapDriven(144000, 144);
    interpTestPush(200'000, 0, 0);
    interpTestPush(210'000, 0, 0);
    g.now = 209'000;
    portInterpPresentNext();
    EXPECT_EQ(g.presents[0].slot, 1);
}

// The refresh estimate: gaps near the period move it 5 %; 16 outliers in a row replace it with
// the middle of the last eight.
TEST_F(Present, RefreshEstimateFollowsOutliers) {
    swapDriven(0, 100); // no rate from the window
    g.presentUs = 0;
    auto presentAt = [](s64 t) {
        interpTestPush(t, 0, 0);
        g.now = t;
        portInterpPresentNext();
    };
    // No period known before a tick has run: the wait is a flat 11,666 us, so the gaps here
    // are longer.
    presentAt(1'000'000);
    presentAt(1'012'000); // first gap seeds the estimate: 12,000
    EXPECT_DOUBLE_EQ(pfake::view().vbP, 12000.0);
    presentAt(1'025'000); // 13,000: 0.95 x 12,000 + 0.05 x 13,000 = 12,050
    EXPECT_DOUBLE_EQ(pfake::view().vbP, 12050.0);
    // Gaps of 25,000 .. 25,015 (over 1.3 x): 16 outliers. The last eight are 25,008 .. 25,015;
    // their 4th and 5th are 25,011 and 25,012.
    s64 t = 1'025'000;
    for (int i = 0; i < 16; i++) {
        t += 25000 + i;
        presentAt(t);
        if (i < 15) {
            EXPECT_DOUBLE_EQ(pfake::view().vbP, 12050.0);
        }
    }
    EXPECT_DOUBLE_EQ(pfake::view().vbP, 25011.5);
}

// With a reported rate the estimate never stays above 1.1 of its period.
TEST_F(Present, RefreshEstimateCappedByTheReportedRate) {
    swapDriven(100000, 100); // 10,000 us
    g.presentUs = 0;
    s64 t = 1'000'000;
    for (int i = 0; i < 20; i++) {
        interpTestPush(t, 0, 0);
        g.now = t;
        portInterpPresentNext();
        t += 12'500;
    }
    EXPECT_LE(pfake::view().vbP, 11000.0);
}

// ---- display lattice ------------------------------------------------------------------

void presentAt(s64 t) {
    interpTestPush(t, 0, 0);
    g.now = t;
    portInterpPresentNext();
}

// A display whose scan restarts when a present arrives after a pause: twice is variable
// refresh. On 120 Hz (8,333.3 us), 16,666 / 8,333.3 rounds to 2 periods, so the tick becomes
// 2 x 8,333.3 x 1.002 = 16,700 us.
TEST_F(Present, ScanRestartingAfterPausesIsVariableRefresh) {
    g.hz = 240;
    g.mhz = 120000;
    g.scanKnown = true;
    const s64 t0 = 1'000'000;
    g.scanOrigin = t0;
    testing::internal::CaptureStderr();
    presentAt(t0);
    // A jump after a short gap (10,000 < 2.5 x 8,333) is no evidence.
    g.scanOrigin = t0 + 10'000;
    presentAt(t0 + 10'000);
    EXPECT_EQ(pfake::view().latVrrEvid, 0);
    EXPECT_EQ(pfake::view().latJumps, 1u);
    // 30,000 later the scan restarts: 3.6 periods, off by 3,333 us.
    g.scanOrigin = t0 + 40'000;
    presentAt(t0 + 40'000);
    EXPECT_EQ(pfake::view().latVrrEvid, 1);
    EXPECT_EQ(portDisplayIsVrr(), 0);
    // 26,000 later: 3.12 periods, off by 1,000 us.
    g.scanOrigin = t0 + 66'000;
    presentAt(t0 + 66'000);
    EXPECT_EQ(portDisplayIsVrr(), 1);
    portTickFollowDisplay(1);
    EXPECT_EQ(g_tickIntervalUs.load(), 16700u);
    portTickFollowDisplay(0);
    EXPECT_EQ(g_tickIntervalUs.load(), 16666u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err,
                HasSubstr("D1188: VRR display (its scan restarts after a pause) -> presents 0.2% under its "
                          "top rate"));
    EXPECT_THAT(err, HasSubstr("D1188: game tick 16700 us (VRR: 0.2% under the top rate)"));
    EXPECT_THAT(err, HasSubstr("D1188: game tick 16666 us (nominal)"));
    EXPECT_THAT(err, Not(HasSubstr("display lattice"))) << "a variable-refresh display changes silently";
}

// A variable-refresh display whose rate is not near a whole fraction of the tick keeps the
// nominal tick: 144 Hz gives 2.4 periods a tick.
TEST_F(Present, VariableRefreshAt144HzKeepsTheNominalTick) {
    g.hz = 240;
    g.mhz = 144000;
    g.scanKnown = true;
    const s64 t0 = 1'000'000;
    for (s64 t : {t0, t0 + 30'000, t0 + 56'000}) {
        g.scanOrigin = static_cast<double>(t);
        presentAt(t);
    }
    ASSERT_EQ(portDisplayIsVrr(), 1);
    portTickFollowDisplay(1);
    EXPECT_EQ(g_tickIntervalUs.load(), 16666u);
}

// A steady 119.88 Hz scan (8,341.675 us): after the first sample and 30 good ones the lattice
// is locked, the tick becomes two lattice periods (16,683 us) and is nudged toward the scan.
TEST_F(Present, LatticeLocksTheTickAndNudgesIt) {
    g.hz = 240;
    g.mhz = 119880;
    g.scanKnown = true;
    g.scanOrigin = 0;
    testing::internal::CaptureStderr();
    s64 t = 1'000'000;
    for (int i = 0; i < 30; i++) {
        presentAt(t);
        t += 16'683 + (i % 3) * 7; // presents anywhere inside a scan
    }
    EXPECT_EQ(pfake::view().latValid, 0) << "30 samples: the first only starts the lattice";
    portTickFollowDisplay(1);
    EXPECT_EQ(g_tickIntervalUs.load(), 16666u) << "no lock without a valid lattice";
    presentAt(t);
    auto v = pfake::view();
    EXPECT_EQ(v.latValid, 1);
    EXPECT_NEAR(v.latP, 8341.675, 0.01);
    portTickFollowDisplay(1);
    EXPECT_EQ(g_tickIntervalUs.load(), 16683u);

    // Nudge: next tick 404 us after a scan start: -404 / 8 = -50.5 -> -50; 2,000 us before
    // one: +250, held to +150; 4,000 after: -500, held to -150; 84 before: +10.5 -> 10.
    const double ref = pfake::view().latRef;
    struct Case {
        double off;
        s64 nudge;
    };
    for (const Case c : {Case{404, -50}, Case{-2000, 150}, Case{4000, -150}, Case{-84, 10}}) {
        g_nextTickUs.store(static_cast<u64>(std::llround(ref + 100 * 8341.675 + c.off)));
        portTickFollowDisplay(1);
        EXPECT_EQ(g_tickNudgeUs.load(), c.nudge) << c.off;
    }
    g_tickNudgeUs.store(0);
    portTickFollowDisplay(0);
    EXPECT_EQ(g_tickIntervalUs.load(), 16666u);
    EXPECT_EQ(g_tickNudgeUs.load(), 0) << "no nudge once unlocked";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(
        err, HasSubstr("D1188: display lattice 8341.675 us (119.8800 Hz, nominal 8341.675), sample error 0 "
                       "us, 0 phase jumps, 0 presents missed their refresh -> locked"));
    EXPECT_THAT(err, HasSubstr("D1188: game tick 16683 us (locked to the display lattice)"));
}

// In lattice mode the present period is the lattice's and a fresh tick's first image is put
// 2,500 us before a scan start.
// A locked lattice tolerates two far-off samples in a row; the third drops it.
TEST_F(Present, ThreeFarOffSamplesInvalidateTheLattice) {
    g.hz = 240;
    g.mhz = 119880;
    g.scanKnown = true;
    s64 t = 1'000'000;
    for (int i = 0; i < 31; i++) {
        presentAt(t);
        t += 16'683;
    }
    ASSERT_EQ(pfake::view().latValid, 1);
    g.scanOrigin = 2000; // the scan now starts 2,000 us later than the lattice says
    for (int i = 0; i < 2; i++) {
        presentAt(t);
        t += 16'683;
        EXPECT_EQ(pfake::view().latValid, 1) << i;
    }
    presentAt(t);
    const auto v = pfake::view();
    EXPECT_EQ(v.latValid, 0);
    EXPECT_EQ(v.latGood, 0);
    EXPECT_EQ(v.latJumps, 0u) << "the status line reported and cleared them";
}

TEST_F(Present, LatticeModeAlignsTheGrid) {
    swapDriven(119880, 120);
    g.scanKnown = true;
    s64 t = 1'000'000;
    for (int i = 0; i < 31; i++) {
        presentAt(t);
        t += 16'683;
    }
    portTickFollowDisplay(1);
    ASSERT_EQ(g_tickIntervalUs.load(), 16683u);
    const s64 S = 3'000'000;
    g.now = S + 2000;
    portRenderGfxTaskInterp(nullptr, S, 120);
    const auto v = pfake::view();
    EXPECT_NEAR(v.gPeriod, v.latP, 1e-9);
    const int first = (v.qHead + v.qLen - 2) % 8;
    double e = std::fmod(static_cast<double>(v.times[first]) - (v.latRef - 2500), v.latP);
    if (e > v.latP / 2) {
        e -= v.latP;
    }
    EXPECT_NEAR(e, 0.0, 1.0);
}

// In lattice mode a present that starts more than 1,300 us after its due time is a missed
// refresh, and the next present skips one slot that is not yet due.
TEST_F(Present, LateLatticePresentSkipsTheNext) {
    swapDriven(119880, 120);
    g.scanKnown = true;
    s64 t = 1'000'000;
    for (int i = 0; i < 31; i++) {
        presentAt(t);
        t += 16'683;
    }
    portTickFollowDisplay(1);
    t += 16'683;
    interpTestPush(t - 1400, 0, 0);
    interpTestPush(t + 8000, 0, 0);
    interpTestPush(t + 16000, 0, 0);
    g.now = t;
    portInterpPresentNext();
    auto v = pfake::view();
    EXPECT_EQ(v.latSkip, 1);
    const u32 dropped = v.dropped;
    g.now = t + 6000;
    portInterpPresentNext();
    v = pfake::view();
    EXPECT_EQ(v.dropped, dropped + 1);
    EXPECT_EQ(v.latSkip, 0);
    EXPECT_EQ(v.qLen, 0);
}

TEST_F(Present, NoScanPositionLeavesTheLatticeOff) {
    g.hz = 240;
    g.mhz = 120000;
    s64 t = 1'000'000;
    for (int i = 0; i < 40; i++) {
        presentAt(t);
        t += 16'666;
    }
    const auto v = pfake::view();
    EXPECT_EQ(v.latInit, 0);
    EXPECT_EQ(v.latSamples, 0u);
    portTickFollowDisplay(1);
    EXPECT_EQ(g_tickIntervalUs.load(), 16666u);
}

TEST_F(Present, SwapDrivenNeedsVsyncRateAndInterval) {
    struct Case {
        int vsync, hz, interval, want;
    };
    for (const Case c : {Case{1, 120, 1, 1}, Case{0, 120, 1, 0}, Case{1, 0, 1, 0}, Case{1, 120, 0, 0},
                         Case{1, 120, -1, 1}}) {
        pfake::install();
        g.vsync = c.vsync;
        g.hz = c.hz;
        g.swapInterval = c.interval;
        EXPECT_EQ(portInterpSwapDriven(), c.want) << c.vsync << " " << c.hz << " " << c.interval;
    }
    // The interval is re-read at most once a second.
    pfake::install();
    g.vsync = 1;
    g.hz = 120;
    EXPECT_EQ(portInterpSwapDriven(), 1);
    g.swapInterval = 0;
    g.now += 999'000;
    EXPECT_EQ(portInterpSwapDriven(), 1);
    g.now += 1000;
    EXPECT_EQ(portInterpSwapDriven(), 0);
}

// A swap that returns at once (offscreen, remote and virtual displays, drivers that ignore the
// interval) on a display that reports no rate: the measured period is wherever the worker's own
// presents fell, here 2,000 us (left by presents that followed a display reporting 500 Hz, which
// then stopped reporting). The presents still come no faster than the cap of 144:
// the grid on 1,000,000 / 144 = 6,944.4 us, two or three images a tick (never the four of a
// 2,000 us grid crowded into 6 ms), each at least 0.7 x 6,944.4 = 4,861.1 us after the one
// before, and the start line names the pacing in force.
TEST_F(Present, ASwapThatReturnsAtOnceIsStillHeldToTheCap) {
    swapDriven(500000, 144);
    g.presentUs = 0;
    for (int i = 0; i < 20; i++) {
        presentAt(kS0 - 100'000 + 2000 * i);
    }
    g.mhz = 0;
    ASSERT_DOUBLE_EQ(pfake::view().vbP, 2000.0);
    g.presents.clear();
    testing::internal::CaptureStderr();
    pfake::runTicks(120, kS0, kT, 1000, 144);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err,
                HasSubstr("D578 interp start: target 144 Hz, refresh 0 Hz, swap interval 1, swap-driven, "
                          "held to the cap's 6944 us a present (the swap's period is 2000 us) pacing\n"));
    EXPECT_NEAR(pfake::view().gPeriod, 6944.44, 0.01);
    for (size_t i = 1; i < g.ticks.size(); i++) {
        EXPECT_TRUE(g.ticks[i].size() == 2 || g.ticks[i].size() == 3) << "tick " << i;
    }
    ASSERT_GT(g.presents.size(), 200u);
    size_t inLastSecond = 0;
    for (size_t i = 1; i < g.presents.size(); i++) {
        EXPECT_GE(g.presents[i].start - g.presents[i - 1].start, 4861) << "present " << i;
        inLastSecond += g.presents[i].start >= kS0 + 60 * kT ? 1 : 0;
    }
    EXPECT_LE(inLastSecond, 145u) << "the last 60 ticks, one second of game time";

    // Ten seconds on, the estimate has only the worker's own pace to measure, the cap's: the
    // report still names the cap as what paces.
    testing::internal::CaptureStderr();
    pfake::runTicks(600, kS0 + 120 * kT, kT, 1000, 144);
    const std::string later = testing::internal::GetCapturedStderr();
    EXPECT_THAT(later, HasSubstr("swap interval 1, swap-driven, held to the cap's 6944 us a present, vblank "
                                 "period "));
}

// The swap-driven grid follows the display's refresh, but never runs faster than the present
// rate asked for: 120 a second on a 144 Hz display is T / 2 = 8,333 us (6,944.4 would show 144).
TEST_F(Present, SwapDrivenGridFollowsTheRefreshNeverFasterThanTheRate) {
    const struct {
        int mhz, hz;
        double pg;
    } cases[] = {
        {144000, 144, 6944.44}, // the refresh itself
        {144000, 120, 8333.0},  // the rate's period, snapped to half the tick
        {60000, 144, 16666.0},  // a slower display: its own period (the tick)
        {240000, 100, 10000.0}, // 100 a second: 10,000 us, 1.67 a tick
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mhz) + " mHz, " + std::to_string(c.hz) + " Hz");
        pfake::install();
        swapDriven(c.mhz, c.hz);
        pfake::runTicks(3, kS0, kT, 1000, c.hz);
        EXPECT_NEAR(pfake::view().gPeriod, c.pg, 0.01);
    }
}

TEST_F(Present, FrameNotesAndReports) {
    g.hz = 120;
    testing::internal::CaptureStderr();
    pfake::runTicks(7, kS0, kT, 1000, 120);
    g.now += 10'000'000;
    pfake::runTicks(1, g.now, kT, 1000, 120);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err,
                HasSubstr("D578 interp start: target 120 Hz, refresh 0 Hz, swap interval 1, timer pacing\n"));
    EXPECT_THAT(err, HasSubstr("(2 interp pass(es), 500 us each, 120 Hz presents)"));
    EXPECT_THAT(err, HasSubstr("D578 interp triggers: 0 turn-exact"));
    EXPECT_THAT(err, HasSubstr("D578 cadence: gaps"));
    EXPECT_THAT(err, HasSubstr("D583 game side: work avg"));
    EXPECT_THAT(err, Not(HasSubstr("D578 portal replay"))) << "no portal replay counters";
    EXPECT_THAT(err, Not(HasSubstr("D583 SLOW"))) << "a late tick starts fresh, one tick long";
}

// Trace lines with a budget: a fresh tick picked up 1,000 us after its retrace has its grid
// points 1,500 and 9,833 us ahead; the first present is shown 500 us late.
TEST_F(Present, TraceLinesOfTicksAndPresents) {
    g.hz = 120;
    g.iplog = 1;
    testing::internal::CaptureStderr();
    pfake::runTicks(1, kS0, kT, 1000, 120);
    g.now = kS0 + 3000;
    portInterpPresentNext();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("IPLOG tick S=20000000 dS=16666 delay=1000 n=2: 1.000@+1500 1.000@+9833\n"));
    EXPECT_THAT(err, HasSubstr("IPLOG present k=0 at=20003000 late=500 swap=0 sim=20000000\n"));
}

TEST_F(Present, PortalReplayCountersJoinTheReport) {
    static u32 calls = 0;
    InterpVideo v = {pfake::interpHz,
                     pfake::vsyncOn,
                     pfake::overlayOpen,
                     pfake::frameNop,
                     pfake::frameNop,
                     pfake::present,
                     pfake::passes,
                     pfake::passReset,
                     pfake::lastExact,
                     pfake::bodyRuns,
                     pfake::triggers,
                     pfake::iplog,
                     [](u32 out[9]) {
                         calls++;
                         for (u32 i = 0; i < 9; i++) {
                             out[i] = i + 1;
                         }
                     }};
    portInterpSetVideo(&v);
    g.hz = 120;
    testing::internal::CaptureStderr();
    pfake::runTicks(1, kS0, kT, 1000, 120);
    g.now += 10'000'000;
    pfake::runTicks(1, g.now, kT, 1000, 120);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("D578 portal replay: replaced 1, replays 2, fullview 3, gatefail 4, noroom 5, "
                               "unreached 6, nocam 7, nosnap 8, undrawn-room replays 9\n"));
    EXPECT_EQ(calls, 1u);
}

// The program's own table gives the report the portal replay's counts, each report those since
// the one before (a scissor asked for without a snapshot counts as nosnap).
TEST(PresentProgramTable, ReportTakesThePortalReplaysCountsSinceTheLastReport) {
    interpPortalResetForTest();
    const InterpVideo* v = interpTestProgramVideo();
    ASSERT_NE(v->portalCounts, nullptr);
    float box[4];
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(interpPortalScissor(0x1000, 0, 0, 320, 240, 1, &box[0], &box[1], &box[2], &box[3]), 0);
    }
    u32 out[9];
    v->portalCounts(out);
    EXPECT_EQ(std::vector<u32>(out, out + 9), (std::vector<u32>{0, 0, 0, 0, 0, 0, 0, 3, 0}));
    EXPECT_EQ(interpPortalScissor(0x1000, 0, 0, 320, 240, 1, &box[0], &box[1], &box[2], &box[3]), 0);
    v->portalCounts(out);
    EXPECT_EQ(std::vector<u32>(out, out + 9), (std::vector<u32>{0, 0, 0, 0, 0, 0, 0, 1, 0}));
}

TEST_F(Present, SlowFrameIsReported) {
    g.hz = 120;
    testing::internal::CaptureStderr();
    pfake::runTicks(2, kS0, kT, 1000, 120);
    // Picked up 15,000 us after its retrace: over 5/6 of a tick.
    pfake::runTicks(1, kS0 + 2 * kT, kT, 15000, 120);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr(": dS 16666 us, submit delay 15000 us"));
    EXPECT_EQ(err.find("D583 SLOW"), err.rfind("D583 SLOW"));
}

} // namespace
