// The SDL2 window backend: swap pacing on a fake clock, the automatic window size, the
// context version option, exact refresh rates, fullscreen switching and the renderer-side
// event handling (which takes its events without pumping the queue).
#include "gfx/sdl/gfx_sdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "video/video.h"

namespace {

// A clock in 100 ns units that moves on by one step at every read (the spin) and by the
// requested time plus an oversleep at every sleep.
struct FakeClock {
    u64 t = 1000000000ull;
    u64 step = 100;
    u64 oversleep = 0;
    std::vector<u64> sleeps;
    std::vector<u64> swaps;
};
FakeClock* s_fc = nullptr;

u64 fakeNow() {
    const u64 v = s_fc->t;
    s_fc->t += s_fc->step;
    return v;
}
void fakeSleep(u64 us) {
    s_fc->sleeps.push_back(us);
    s_fc->t += us * 10 + s_fc->oversleep;
}
void recordSwap() {
    s_fc->swaps.push_back(s_fc->t);
}

class Pacing : public ::testing::Test {
  protected:
    void SetUp() override {
        s_fc = &fc;
        const GfxPaceClock c = {fakeNow, fakeSleep};
        gfx_sdl_set_pace_clock(&c);
        gfx_pre_swap_hook = recordSwap;
    }
    void TearDown() override {
        gfx_pre_swap_hook = nullptr;
        gfx_sdl_set_pace_clock(nullptr);
        gfx_sdl.set_target_fps(0);
        s_fc = nullptr;
    }
    FakeClock fc;
};

TEST_F(Pacing, OnTimeFramesAdvanceByWholePeriods) {
    gfx_sdl.set_target_fps(60);
    EXPECT_EQ(gfx_sdl.get_target_fps(), 60);
    const u64 start = fc.t;
    gfx_sdl.swap_buffers_begin(); // the first frame starts the cadence at once
    ASSERT_TRUE(fc.sleeps.empty());
    const u64 first = start; // the time read by the first frame
    for (int k = 1; k <= 5; k++) {
        gfx_sdl.swap_buffers_begin();
        // 10,000,000 / 60 = 166,666 units a frame.
        const u64 deadline = first + 166666ull * static_cast<u64>(k);
        ASSERT_EQ(fc.swaps.size(), static_cast<size_t>(k + 1));
        EXPECT_GE(fc.swaps.back(), deadline) << "frame " << k;
        EXPECT_LE(fc.swaps.back(), deadline + 200) << "frame " << k;
    }
    ASSERT_EQ(fc.sleeps.size(), 5u);
    // The second frame reads 100 units after the first: (166,666 - 100 - 15,000) / 10 us.
    EXPECT_EQ(fc.sleeps[0], 15156u);
}

TEST_F(Pacing, ALateFrameSwapsAtOnceAndRestartsTheCadence) {
    gfx_sdl.set_target_fps(60);
    gfx_sdl.swap_buffers_begin();
    gfx_sdl.swap_buffers_begin();
    const size_t sleepsBefore = fc.sleeps.size();
    fc.t += 500000; // three frames late
    const u64 lateRead = fc.t;
    gfx_sdl.swap_buffers_begin();
    EXPECT_EQ(fc.sleeps.size(), sleepsBefore) << "no sleep for a late frame";
    EXPECT_LE(fc.swaps.back(), lateRead + 100);
    gfx_sdl.swap_buffers_begin();
    EXPECT_GE(fc.swaps.back(), lateRead + 166666) << "the next deadline counts from the late frame";
    EXPECT_LE(fc.swaps.back(), lateRead + 166666 + 200);
}

TEST_F(Pacing, AnOversleptFrameDoesNotKeepItsDeadline) {
    gfx_sdl.set_target_fps(60);
    gfx_sdl.swap_buffers_begin();
    fc.oversleep = 30000; // wakes 3 ms late, more than 9,999 units past the deadline
    gfx_sdl.swap_buffers_begin();
    const u64 woke = fc.swaps.back();
    fc.oversleep = 0;
    gfx_sdl.swap_buffers_begin();
    EXPECT_GE(fc.swaps.back(), woke + 166666 - 200) << "the cadence restarts from the late wake-up";
    EXPECT_LE(fc.swaps.back(), woke + 166666 + 200);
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
    gfx_sdl.swap_buffers_begin();
    gfx_sdl.swap_buffers_begin();
    ASSERT_EQ(fc.sleeps.size(), 1u);
    // 10,000,000 / 30 = 333,333; read 100 later: (333,333 - 100 - 15,000) / 10.
    EXPECT_EQ(fc.sleeps[0], 31823u);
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

TEST(GfxSdl, RendererEventsAreTakenWithoutTheOthers) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    ASSERT_EQ(SDL_PushEvent(&user), 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(videoQuitRequested(), 0);
    gfx_sdl.handle_events();
    EXPECT_EQ(videoQuitRequested(), 1);
    SDL_Event left[4];
    const int n = SDL_PeepEvents(left, 4, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_EQ(n, 1) << "the event meant for the main pump stays queued";
    EXPECT_EQ(left[0].type, static_cast<Uint32>(SDL_USEREVENT));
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
