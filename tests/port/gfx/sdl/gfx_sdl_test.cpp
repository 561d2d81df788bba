// The SDL2 window backend: swap pacing on a fake clock, the automatic window size, the
// context version option, exact refresh rates, fullscreen switching and the renderer-side
// event handling (which takes its events without pumping the queue).
#include "gfx/sdl/gfx_sdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../interp/fake_clock.h"
#include "gfx/interp/clock_seam.h"

#include "video/video.h"

namespace {

// The presentation clock in microseconds: still unless the code sleeps or spins. A spin step
// is 1 us; a sleep wakes `oversleep` after the moment it asked for. Sleeps and swaps are noted.
struct FakeClock {
    s64 t = 100'000'000;
    s64 oversleep = 0;
    u64 spins = 0;
    std::vector<s64> sleeps; // the moments asked for
    std::vector<s64> swaps;
};
FakeClock* s_fc = nullptr;

s64 fakeNow() {
    return s_fc->t;
}
void fakeSleepUntil(s64 due) {
    s_fc->sleeps.push_back(due);
    s_fc->t = std::max(s_fc->t, due) + s_fc->oversleep;
}
void fakeRelax() {
    s_fc->spins++;
    s_fc->t += 1;
}
void recordSwap() {
    s_fc->swaps.push_back(s_fc->t);
}

class Pacing : public ::testing::Test {
  protected:
    void SetUp() override {
        s_fc = &fc;
        const InterpClock c = {fakeNow,       fakeSleepUntil, fakeRelax, ifc::fakeRefreshNone,
                               ifc::fakeScan, ifc::fakeSwap};
        interpSetClock(&c);
        gfx_sdl_pace_restart();
        gfx_pre_swap_hook = recordSwap;
    }
    void TearDown() override {
        gfx_pre_swap_hook = nullptr;
        interpSetClock(nullptr);
        gfx_sdl_pace_restart();
        gfx_sdl.set_target_fps(0);
        s_fc = nullptr;
    }
    FakeClock fc;
};

// 10,000,000 / 60 = 166,666 units of 100 ns a frame: the k-th deadline lies 16,666.6 k us after
// the first frame, and each swap lands on the first microsecond at or after it.
TEST_F(Pacing, OnTimeFramesAdvanceByWholePeriods) {
    gfx_sdl.set_target_fps(60);
    EXPECT_EQ(gfx_sdl.get_target_fps(), 60);
    const s64 first = fc.t;
    gfx_sdl.swap_buffers_begin(); // the first frame starts the cadence at once
    ASSERT_TRUE(fc.sleeps.empty());
    for (int k = 1; k <= 5; k++) {
        fc.t += 3000; // the next frame is drawn in 3 ms
        gfx_sdl.swap_buffers_begin();
        const s64 deadline = first + (166666 * k + 9) / 10;
        ASSERT_EQ(fc.swaps.size(), static_cast<size_t>(k + 1));
        EXPECT_EQ(fc.swaps.back(), deadline) << "frame " << k;
    }
    EXPECT_EQ(fc.sleeps.size(), 5u) << "one sleep a frame, to a moment";
}

// The wait sleeps to a moment short of the deadline and spins only the stretch after it: with
// wake-ups on time the stretch settles at its floor of 100 us (it starts at 2 x 100 + 50).
TEST_F(Pacing, TheWaitSleepsToAMomentAndSpinsOnlyTheLastStretch) {
    gfx_sdl.set_target_fps(60);
    gfx_sdl.swap_buffers_begin();
    fc.t += 3000;
    fc.spins = 0;
    gfx_sdl.swap_buffers_begin();
    EXPECT_EQ(fc.sleeps.at(0), fc.swaps.back() - 250);
    EXPECT_EQ(fc.spins, 250u);
    for (int k = 0; k < 40; k++) {
        fc.t += 3000;
        gfx_sdl.swap_buffers_begin();
    }
    fc.t += 3000;
    fc.spins = 0;
    gfx_sdl.swap_buffers_begin();
    EXPECT_EQ(fc.spins, 100u);
    EXPECT_EQ(fc.sleeps.back(), fc.swaps.back() - 100);
}

TEST_F(Pacing, ALateFrameSwapsAtOnceAndRestartsTheCadence) {
    gfx_sdl.set_target_fps(60);
    gfx_sdl.swap_buffers_begin();
    gfx_sdl.swap_buffers_begin();
    const size_t sleepsBefore = fc.sleeps.size();
    fc.t += 50000; // three frames late
    const s64 lateRead = fc.t;
    gfx_sdl.swap_buffers_begin();
    EXPECT_EQ(fc.sleeps.size(), sleepsBefore) << "no sleep for a late frame";
    EXPECT_EQ(fc.swaps.back(), lateRead);
    gfx_sdl.swap_buffers_begin();
    EXPECT_EQ(fc.swaps.back(), lateRead + 16667) << "the next deadline counts from the late frame";
}

TEST_F(Pacing, AnOversleptFrameDoesNotKeepItsDeadline) {
    gfx_sdl.set_target_fps(60);
    gfx_sdl.swap_buffers_begin();
    fc.oversleep = 3000; // wakes 3 ms late, more than 9,999 units past the deadline
    gfx_sdl.swap_buffers_begin();
    const s64 woke = fc.swaps.back();
    fc.oversleep = 0;
    gfx_sdl.swap_buffers_begin();
    EXPECT_EQ(fc.swaps.back(), woke + 16667) << "the cadence restarts from the late wake-up";
}

TEST_F(Pacing, TargetsBelowThirtyAreIgnored) {
    gfx_sdl.set_target_fps(20);
    EXPECT_EQ(gfx_sdl.get_target_fps(), 0);
    for (int i = 0; i < 3; i++) {
        gfx_sdl.swap_buffers_begin();
    }
    EXPECT_TRUE(fc.sleeps.empty());
    EXPECT_EQ(fc.swaps.size(), 3u) << "swaps still run their hook";
    gfx_sdl.set_target_fps(30);
    EXPECT_EQ(gfx_sdl.get_target_fps(), 30);
    const s64 first = fc.t;
    gfx_sdl.swap_buffers_begin();
    gfx_sdl.swap_buffers_begin();
    ASSERT_EQ(fc.sleeps.size(), 1u);
    // 10,000,000 / 30 = 333,333 units: 33,333.3 us after the frame that started the cadence.
    EXPECT_EQ(fc.swaps.back(), first + 33334);
}

// The swap's own length (pacing wait, hook and swap) is kept for the presentation's measures.
TEST_F(Pacing, TheLastSwapsLengthIsKept) {
    gfx_sdl.set_target_fps(60);
    gfx_sdl.swap_buffers_begin();
    EXPECT_EQ(gfx_sdl_last_swap_us(), 0u);
    fc.t += 6000;
    gfx_sdl.swap_buffers_begin();
    EXPECT_EQ(gfx_sdl_last_swap_us(), 16667u - 6000u);
}

TEST(GfxSdl, AutomaticWindowSize) {
    struct Row {
        int dw, dh, w, h;
    };
    const Row rows[] = {
        {1920, 1080, 1224, 918},                       // 1632 x 918, fitted to 4:3 by height
        {2560, 1080, 1224, 918}, {800, 600, 680, 510}, // exactly 4:3: width decides
        {1024, 1280, 870, 652},  {700, 500, 640, 480}, // too small
        {0, 0, 640, 480},
    };
    for (const Row& r : rows) {
        int w = 0, h = 0;
        gfx_sdl_auto_size(r.dw, r.dh, &w, &h);
        EXPECT_EQ(w, r.w) << r.dw << "x" << r.dh;
        EXPECT_EQ(h, r.h) << r.dw << "x" << r.dh;
    }
}

TEST(GfxSdl, ContextVersionOption) {
    struct Row {
        const char* text;
        bool ok;
        GfxGlVersion v;
    };
    const Row rows[] = {
        {"3.3 core", true, {3, 3, 1}},
        {"3.0 es", true, {3, 0, 4}},
        {"2.1", true, {2, 1, 2}},
        {"4.6", true, {4, 6, 2}},
        {"5.0", false, {}},
        {"4.9", false, {}},
        {"0.5", false, {}},
        {"core", false, {}},
    };
    for (const Row& r : rows) {
        GfxGlVersion v{};
        EXPECT_EQ(gfx_sdl_parse_gl_version(r.text, &v), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(v.major, r.v.major) << r.text;
            EXPECT_EQ(v.minor, r.v.minor) << r.text;
            EXPECT_EQ(v.profile, r.v.profile) << r.text;
        }
    }
}

TEST(GfxSdl, ExactRefreshRates) {
    struct Row {
        int hz;
        u64 num, den;
        int mhz;
    };
    const Row rows[] = {
        {59, 60000, 1001, 59940}, // 59.94 Hz reported as 59
        {60, 60000, 1001, 59940},
        {63, 60000, 1001, 0},                   // 3 Hz away
        {62, 60000, 1001, 0},                   // 2.06 Hz away
        {60, 148500000, 2200ull * 1125, 60000}, // dot clock over the line and frame totals
        {60, 60, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(gfx_sdl_exact_mhz(r.hz, r.num, r.den), r.mhz) << r.hz << " " << r.num << "/" << r.den;
    }
}

std::vector<bool> s_fsCalls;

TEST(GfxSdl, FullscreenKindSwitching) {
    s_fsCalls.clear();
    gfx_sdl.set_fullscreen_changed_callback([](bool on) { s_fsCalls.push_back(on); });
    gfx_sdl.set_fullscreen_flag(0);
    EXPECT_EQ(gfx_sdl.get_fullscreen_flag_mode(), 0);
    gfx_sdl.set_fullscreen_flag(7); // ignored
    EXPECT_EQ(gfx_sdl.get_fullscreen_flag_mode(), 0);
    gfx_sdl.set_fullscreen(true);
    EXPECT_EQ(gfx_sdl.get_fullscreen_state(), 1);

    gfx_sdl.set_fullscreen_exclusive(false); // already borderless: nothing
    EXPECT_EQ(s_fsCalls, (std::vector<bool>{true}));
    gfx_sdl.set_fullscreen_exclusive(true); // re-enters, exclusively
    EXPECT_EQ(gfx_sdl.get_fullscreen_flag_mode(), 1);
    EXPECT_EQ(gfx_sdl.get_fullscreen_state(), 1);
    EXPECT_EQ(s_fsCalls, (std::vector<bool>{true, true}));
    gfx_sdl.set_fullscreen_exclusive(false); // borderless while fullscreen leaves it
    EXPECT_EQ(gfx_sdl.get_fullscreen_flag_mode(), 0);
    EXPECT_EQ(gfx_sdl.get_fullscreen_state(), 0);
    EXPECT_EQ(s_fsCalls, (std::vector<bool>{true, true, false}));
    gfx_sdl.set_fullscreen_changed_callback(nullptr);
}

// The main thread's pump is the program's one pump: the renderer's handle_events leaves every
// event queued for it, a quit as much as one meant for nobody here.
TEST(GfxSdl, TheRenderersEventStepTakesNoEvent) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&user), 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RETURN;
    key.key.keysym.mod = KMOD_LALT;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    gfx_sdl.handle_events();
    EXPECT_EQ(videoQuitRequested(), 0);
    EXPECT_EQ(gfx_sdl.get_fullscreen_state(), 0);
    SDL_Event left[4];
    const int n = SDL_PeepEvents(left, 4, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(n, 3) << "all three stay queued for the main pump";
    EXPECT_EQ(left[0].type, static_cast<Uint32>(SDL_USEREVENT));
    EXPECT_EQ(left[1].type, static_cast<Uint32>(SDL_QUIT));
    EXPECT_EQ(left[2].type, static_cast<Uint32>(SDL_KEYDOWN));
    // Of those the window layer acts on none: its part is a size change alone.
    for (int i = 0; i < n; i++) {
        EXPECT_FALSE(gfx_sdl_handle_event(&left[i]));
    }
}

TEST(GfxSdl, MeasurementsWithoutAWindow) {
    gfx_sdl_poll_refresh_rate();
    EXPECT_EQ(gfx_sdl_get_refresh_rate(), 0);
    EXPECT_EQ(gfx_sdl_get_refresh_mhz(), 0);
    EXPECT_EQ(gfx_sdl_scanline_frac(), -1.0);
    EXPECT_TRUE(gfx_sdl.start_frame());
    EXPECT_TRUE(gfx_sdl.can_disable_vsync());
    EXPECT_EQ(gfx_sdl.get_window_handle(), nullptr);
}

} // namespace
