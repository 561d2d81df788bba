#pragma once
// Shared set-up of the renderer tests: a recording backend, console memory for lists, and a
// state in which a triangle of float vertices is drawn with the shade colour.
#include <gtest/gtest.h>

#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/state.h"
#include "gfx/triangles.h"
#include "gfx_builder.h"
#include "recording_backend.h"

namespace gfxtest {

// Colour = shade, alpha = shade: (0 - 0) * 0 + shade in both.
constexpr tst::CombineSel kShade = {15, 15, 31, 4, 7, 7, 7, 4};
constexpr tst::CombineSel kNone = {15, 15, 31, 7, 7, 7, 7, 7};
constexpr u32 kPersp = 1u << 19; // other-mode high: perspective correction

class GfxTest : public ::testing::Test {
  protected:
    void SetUp() override { tst::installRecordingBackend(640, 480); }
    tst::RecordingBackend& rec() { return tst::recorder(); }
    // Runs a list placed in console memory.
    u32 run(const tst::DlBuilder& b) {
        const u32 a = b.place(arena);
        gfx_run_dl(a);
        return a;
    }
    // Float vertices (already clip space) into slots first...
    u32 floatVerts(const std::vector<PortFloatVtx>& v) { return arena.putArray(v); }
    // Opens a list with the shade combiner and perspective on, nothing culled or depth-tested.
    static tst::DlBuilder shadeList() {
        tst::DlBuilder b;
        b.combine(kShade, kNone).otherMode(kPersp, 0).texture(0xFFFF, 0xFFFF, 0, 0);
        return b;
    }
    size_t drawnTris() {
        gfx_flush();
        size_t n = 0;
        for (const tst::GfxCall* c : rec().draws()) {
            n += c->tris;
        }
        return n;
    }
    tst::GfxArena arena;
};

inline PortFloatVtx fv(float x, float y, float z, float w, u8 r = 255, u8 g = 255, u8 b = 255, u8 a = 255) {
    return {x, y, z, w, 0, 0, r, g, b, a};
}

} // namespace gfxtest
