#pragma once
// Opens the real window and GL backends once per test process (SDL's offscreen driver over
// Mesa: a real context without a display) through the renderer's start-up.
#include "gfx/gl/gfx_opengl.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx_builder.h"

namespace gltest {

inline void openRealBackend(u32 width = 320, u32 height = 240) {
    static bool opened = false;
    if (opened) {
        return;
    }
    opened = true;
    tst::ensureConsoleMemory();
    GfxInitSettings s{
        &gfx_sdl, &gfx_opengl_api, {"tamro test", width, height, 0, 0, false, false, false, false, true}};
    gfx_init(&s);
    gfx_interpreter_reset();
}

} // namespace gltest
