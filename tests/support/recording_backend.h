#pragma once
// A rendering backend that records every call it gets, so tests compare the calls a display
// list produces with a table, and a window backend that accepts every frame. Programs are
// fakes that carry the combiner features of their key.
#include <string>
#include <vector>

#include "gfx/rendering_api.h"
#include "gfx/window_api.h"
#include "types.h"

namespace tst {

struct GfxCall {
    std::string text;       // "name(arg,arg,...)", integers and bools as numbers
    std::vector<float> vbo; // draw_triangles: the floats, each corner written out
    size_t tris = 0;        // draw_triangles: the triangle count
    // An indexed draw is recorded as the draw_triangles call of the same triangles (its text,
    // floats and count), marked here with the vertices its floats held, each once.
    bool indexed = false;
    size_t vertices = 0;
};

struct RecordingBackend {
    GfxRenderingAPI rapi;
    GfxWindowManagerAPI wapi;
    std::vector<GfxCall> calls;
    // Knobs.
    GfxClipParameters clip = {false, false};
    bool acceptFrames = true;
    bool enabled = true; // false: calls are answered but not recorded (allocates nothing)
    u32 windowWidth = 640, windowHeight = 480;

    // Only the calls whose name is one of `names`, as texts.
    std::vector<std::string> texts(std::initializer_list<const char*> names) const;
    // All draw_triangles calls.
    std::vector<const GfxCall*> draws() const;
    void clear() { calls.clear(); }
};

// The one recording backend of the process (the tables hold plain function pointers).
RecordingBackend& recorder();

// Installs the recording backends with a window of the given size (drawing at that size),
// resets the interpreter's state and the recorded calls. Also maps console memory.
void installRecordingBackend(u32 width = 640, u32 height = 480);

} // namespace tst
