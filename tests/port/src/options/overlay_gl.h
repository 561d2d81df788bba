#pragma once
// The open overlay drawn by the real renderer after an empty game list (SDL's offscreen driver
// over Mesa), with window pixels read back: shared by the 4:3 and the 16:9 window tests, each
// its own process since a process opens one window.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "../../gfx/gl/gl_context.h"
#include "base/config.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "gfx/gl/gl_funcs.h"
#include "kernel/port_addr.h"
#include "options/options_draw.h"
#include "options/options_overlay.h"
#include "options/options_overlay_testhooks.h"
#include "options/options_rows.h"

namespace overlaygl {

using Rgb = std::array<int, 3>;

struct Probe {
    int x, y; // window pixels from the top left
    Rgb seen{-1, -1, -1};
};

inline OverlayDrawEnv& env() {
    static OverlayDrawEnv e{};
    return e;
}
inline void fakeEnv(OverlayDrawEnv* e) {
    *e = env();
}
inline OverlayLevels& levels() {
    static OverlayLevels l{};
    return l;
}
inline void fakeLevels(OverlayLevels* out) {
    *out = levels();
}

// One frame of a game list that only names its frame and depth buffers, with the overlay's root page open at
// HUD 100 on a 320 x 240 console screen; the probes read before the swap.
inline void drawRootPage(u32 windowW, u32 windowH, float aspect, std::vector<Probe>* probes) {
    gltest::openRealBackend(windowW, windowH);
    gfx_sdl_make_context_current();
    // The overlay's list lies in the program's image, which the renderer reads once the
    // start-up has declared it.
    testing::internal::CaptureStderr();
    portAddrInit();
    testing::internal::GetCapturedStderr();
    overlayInit();
    current_menu = MENU_RUN_STAGE;
    configSetValue("Video.DisplayFPS", 0);
    configSetValue("Game.HudScale", 100);
    viSetXY(320, 240);
    env() = OverlayDrawEnv{100, 320, 240, aspect, 10000, 10000000, 0, 0, 0};
    optionsOverlaySetDrawEnv(fakeEnv);
    levels() = OverlayLevels{};
    levels().nowMs = 10000;
    levels().hudScale = 100;
    levels().viW = 320;
    levels().viH = 240;
    optionsOverlaySetLevelSource(fakeLevels);
    optionsOverlayTestReset();
    testing::internal::CaptureStderr();
    optionsOverlayToggle();
    testing::internal::GetCapturedStderr();

    static std::vector<Probe>* s_probes;
    static int s_h;
    s_probes = probes;
    s_h = static_cast<int>(windowH);
    gfx_pre_swap_hook = [] {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl.ReadBuffer(GL_BACK);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        for (Probe& p : *s_probes) {
            u8 px[3] = {};
            gl.ReadPixels(p.x, s_h - 1 - p.y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
            p.seen = {px[0], px[1], px[2]};
        }
    };
    static tst::GfxArena arena;
    tst::DlBuilder game;
    game.colorImage(0x00100000).depthImage(0x00200000).scissor(0, 0, 1280, 960).drawTarget(0).end();
    const u32 list = game.place(arena);
    gfx_start_frame();
    gfx_run(static_cast<const Gfx_le*>(arena.host(list)));
    gfx_end_frame();
    gfx_pre_swap_hook = nullptr;

    testing::internal::CaptureStderr();
    optionsOverlayToggle();
    testing::internal::GetCapturedStderr();
    optionsOverlaySetDrawEnv(nullptr);
    optionsOverlaySetLevelSource(nullptr);
}

// The panel's body (0, 47, 0) at alpha 200 over the black picture; black outside it.
inline bool isBody(const Rgb& c) {
    return c[0] < 8 && c[2] < 8 && c[1] >= 30 && c[1] <= 44;
}
inline bool isBlack(const Rgb& c) {
    return c[0] < 8 && c[1] < 8 && c[2] < 8;
}

} // namespace overlaygl
