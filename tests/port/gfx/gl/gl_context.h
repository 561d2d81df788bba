#pragma once
// Opens the real window and GL backends once per test process (SDL's offscreen driver over
// Mesa: a real context without a display) through the renderer's start-up.
#include <array>

#include "gfx/gl/gfx_opengl.h"
#include "gfx/gl/gl_funcs.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx_builder.h"

namespace gltest {

// The height of the window the process opened.
inline u32& windowHeight() {
    static u32 h = 240;
    return h;
}

inline void openRealBackend(u32 width = 320, u32 height = 240) {
    static bool opened = false;
    if (opened) {
        return;
    }
    opened = true;
    windowHeight() = height;
    tst::ensureConsoleMemory();
    GfxInitSettings s{
        &gfx_sdl, &gfx_opengl_api, {"tamro test", width, height, 0, 0, false, false, false, false, true}};
    gfx_init(&s);
    gfx_interpreter_reset();
}

// Gives the window the process opened another size: the offscreen surface takes it at the next
// swap, and the renderer reads it at its next frame start.
inline void resizeWindow(u32 width, u32 height) {
    gfx_sdl.set_dimensions(width, height, 0, 0);
    gfx_sdl.swap_buffers_begin();
    gfx_sdl.swap_buffers_end();
    gfx_sdl_update_cached_size();
    windowHeight() = height;
}

using Rgb = std::array<int, 3>;

// Draws one frame of `list` and answers the window's back-buffer pixel at (x, y) from the top
// left, read just before the swap ({-1, -1, -1} when no frame reached the swap).
inline Rgb drawFrameAndReadPixel(const Gfx_le* list, int x, int y) {
    static Rgb seen;
    static int px, py;
    seen = {-1, -1, -1};
    px = x;
    py = y;
    gfx_pre_swap_hook = [] {
        u8 rgb[3] = {};
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl.ReadBuffer(GL_BACK);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(px, static_cast<GLint>(windowHeight()) - 1 - py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        seen = {rgb[0], rgb[1], rgb[2]};
    };
    gfx_start_frame();
    gfx_run(list);
    gfx_end_frame();
    gfx_pre_swap_hook = nullptr;
    return seen;
}

} // namespace gltest
