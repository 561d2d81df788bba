/*
 * Answers the graphics interpreter's render and window calls without drawing anything, and keeps
 * most render calls as text for tests to compare. installRecordingBackend hands the interpreter
 * the two function tables held in the single recorder() object; their entries append to its call
 * list, which texts() and draws() later search. Shader programs are fakes cached by key. That
 * cache and the texture and framebuffer counters are file state that an install leaves alone, so
 * ids keep counting through the whole process.
 */
#include "recording_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "gfx/combiner.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx_builder.h"

namespace tst {

namespace {

// The ShaderProgram pointers given to the interpreter really point at this struct and are cast
// back here, so they mean something only to this table's functions.
struct FakeProgram {
    u64 id0;
    u32 id1;
    u8 numInputs;
    bool usedTextures[2];
};

// Entries are never erased, and unload_shader only records, so a program pointer stays valid for
// the rest of the process.
std::map<std::pair<u64, u32>, std::unique_ptr<FakeProgram>> s_programs;
u32 s_nextTexture = 1;
int s_nextFb = 1;

// %g drops trailing zeros, so 320.0 reads "320", but it keeps six significant digits: 1234567
// reads "1.23457e+06".
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%g", v);
    return b;
}

// Writes the name and its arguments as one text: set_viewport with 0, 0, 320, 240 becomes
// "set_viewport(0,0,320,240)", and an empty list leaves "init()". The enabled test comes first so
// that a switched-off recorder builds no string.
void rec(const char* name, std::initializer_list<double> args) {
    if (!recorder().enabled) {
        return;
    }
    std::string t = name;
    t += '(';
    bool first = true;
    for (double a : args) {
        if (!first) {
            t += ',';
        }
        t += num(a);
        first = false;
    }
    t += ')';
    // The empty floats and zero triangle count are what keep this call out of draws().
    recorder().calls.push_back({t, {}, 0});
}

std::string progName(ShaderProgram* p) {
    if (p == nullptr) {
        return "null";
    }
    auto* f = reinterpret_cast<FakeProgram*>(p);
    char b[48];
    std::snprintf(b, sizeof(b), "%016llx:%08x", static_cast<unsigned long long>(f->id0), f->id1);
    return b;
}

// Program calls have their own recorder because a 64-bit key passed through num() would lose
// digits.
void push(const char* name, ShaderProgram* p) {
    if (recorder().enabled) {
        recorder().calls.push_back({std::string(name) + "(" + progName(p) + ")", {}, 0});
    }
}

// The lookup inserts an empty slot for a new key, which is filled once from the combiner's
// features; a repeated key gets the same pointer back.
FakeProgram* makeProgram(u64 id0, u32 id1) {
    auto& slot = s_programs[{id0, id1}];
    if (!slot) {
        CCFeatures cc;
        gfx_cc_get_features(id0, id1, &cc);
        slot = std::make_unique<FakeProgram>(FakeProgram{
            id0, id1, static_cast<u8>(cc.num_inputs), {cc.used_textures[0], cc.used_textures[1]}});
    }
    return slot.get();
}

// The entries are positional and must follow the member order of GfxRenderingAPI. Swapping two of
// the same signature, such as start_frame and end_frame, still compiles but records the wrong
// names. The lambdas capture nothing, so they reach their state through recorder().
const GfxRenderingAPI kRapi = {
    [] { return "recording"; },
    [] { return 8192; },
    [] { return recorder().clip; },
    [](ShaderProgram* p) { push("unload_shader", p); },
    [](ShaderProgram* p) { push("load_shader", p); },
    [](u64 id0, u32 id1) {
        auto* p = reinterpret_cast<ShaderProgram*>(makeProgram(id0, id1));
        // Recorded on every request, even when makeProgram finds the key already cached.
        push("create_and_load_new_shader", p);
        return p;
    },
    [](u64 id0, u32 id1) -> ShaderProgram* {
        // Looks up without recording. Programs made before an install are still found after it.
        auto it = s_programs.find({id0, id1});
        return it == s_programs.end() ? nullptr : reinterpret_cast<ShaderProgram*>(it->second.get());
    },
    [](ShaderProgram* p, u8* n, bool used[2]) {
        auto* f = reinterpret_cast<FakeProgram*>(p);
        *n = f->numInputs;
        used[0] = f->usedTextures[0];
        used[1] = f->usedTextures[1];
    },
    [] { rec("clear_shaders", {}); },
    [] {
        rec("new_texture", {});
        // The counter advances even while recording is off, so the answers stay distinct.
        return s_nextTexture++;
    },
    [](int tile, u32 id, bool linear) {
        rec("select_texture", {double(tile), double(id), double(linear)});
    },
    [](const u8*, u32 w, u32 h, bool mips) {
        rec("upload_texture", {double(w), double(h), double(mips)});
    },
    [](int tile, bool linear, u32 cms, u32 cmt, bool mips) {
        rec("set_sampler_parameters", {double(tile), double(linear), double(cms), double(cmt), double(mips)});
    },
    [](bool test, bool update, bool compare, bool prim, u16 zmode, s16 bias) {
        rec("set_depth_mode",
            {double(test), double(update), double(compare), double(prim), double(zmode), double(bias)});
    },
    [](float n, float f) {
        rec("set_depth_range", {n, f});
    },
    [](int x, int y, int w, int h) {
        rec("set_viewport", {double(x), double(y), double(w), double(h)});
    },
    [](int x, int y, int w, int h) {
        rec("set_scissor", {double(x), double(y), double(w), double(h)});
    },
    [](bool a, bool m, bool ad) {
        rec("set_use_alpha", {double(a), double(m), double(ad)});
    },
    [](float buf[], size_t len, size_t tris) {
        if (!recorder().enabled) {
            return;
        }
        // The first number is the count of floats, not of vertices. The floats are copied, so the
        // record does not depend on the caller's buffer afterwards.
        recorder().calls.push_back({"draw_triangles(" + num(double(len)) + "," + num(double(tris)) + ")",
                                    std::vector<float>(buf, buf + len), tris});
    },
    [] { rec("init", {}); },
    [] { rec("on_resize", {}); },
    [] { rec("start_frame", {}); },
    [] { rec("end_frame", {}); },
    [] { rec("finish_render", {}); },
    [] {
        rec("create_framebuffer", {});
        return s_nextFb++;
    },
    [](int fb, u32 w, u32 h, u32 msaa, bool inv, bool rt, bool depth, bool extract) {
        rec("update_framebuffer_parameters", {double(fb), double(w), double(h), double(msaa), double(inv),
                                              double(rt), double(depth), double(extract)});
    },
    [](int fb, float noise) {
        rec("start_draw_to_framebuffer", {double(fb), noise});
        return true;
    },
    [](int dst, int src, int l, int t, bool flip, bool back) {
        rec("copy_framebuffer", {double(dst), double(src), double(l), double(t), double(flip), double(back)});
    },
    [](bool c, bool d) {
        rec("clear_framebuffer", {double(c), double(d)});
    },
    [](bool c, bool d, int x, int y, int w, int h) {
        rec("clear_region", {double(c), double(d), double(x), double(y), double(w), double(h)});
    },
    [](int t, int s) {
        rec("resolve_msaa_color_buffer", {double(t), double(s)});
    },
    [](int fb) -> uintptr_t {
        rec("get_framebuffer_texture_id", {double(fb)});
        // The offset keeps these ids apart from the small numbers that new_texture hands out:
        // framebuffer 1 answers 1001.
        return static_cast<uintptr_t>(fb) + 1000;
    },
    [](int fb) { rec("select_texture_fb", {double(fb)}); },
    [](u32 id) { rec("delete_texture", {double(id)}); },
    [](FilteringMode m) { rec("set_texture_filter", {double(m)}); },
    [] { return FILTER_LINEAR; },
    [](MipmapFilteringMode m) { rec("set_mipmap_filter", {double(m)}); },
    [](int l) { rec("set_anisotropy_level", {double(l)}); },
    [] { return 16; },
    [](float buf[], size_t len, const u16 idx[], size_t tris) {
        if (!recorder().enabled) {
            return;
        }
        // Recorded as the triangles it draws: each corner written out, in order.
        const size_t vertices = len == 0 ? 0 : [&] {
            // The call does not pass a vertex count, so it is taken as the highest index used plus
            // one.
            size_t n = 0;
            for (size_t i = 0; i < 3 * tris; i++) {
                n = std::max(n, size_t{idx[i]} + 1);
            }
            return n;
        }();
        // Floats per vertex, which comes out right only if the indices use the buffer's last
        // vertex. A quad of 40 floats with indices 0 1 2 0 2 3 has 4 vertices of 10 floats and is
        // recorded as "draw_triangles(60,2)". With no vertices the stride is 0, which avoids
        // dividing by zero.
        const size_t per = vertices == 0 ? 0 : len / vertices;
        GfxCall c{"", {}, tris, true, vertices};
        c.vbo.reserve(3 * tris * per);
        for (size_t i = 0; i < 3 * tris; i++) {
            c.vbo.insert(c.vbo.end(), buf + idx[i] * per, buf + (idx[i] + 1) * per);
        }
        c.text = "draw_triangles(" + num(double(c.vbo.size())) + "," + num(double(tris)) + ")";
        recorder().calls.push_back(std::move(c));
    },
    nullptr, // try_create_and_load_new_shader: the prewarm records its builds as create_and_load_new_shader
};

// Positional like kRapi. Apart from the frame start and the buffer swap, these calls leave no
// record, and most return fixed answers.
const GfxWindowManagerAPI kWapi = {
    [](const GfxWindowInitSettings*) {},
    [] {},
    [](int, int*, int*) { return false; },
    [](int*, int*) { return false; },
    [] { return 0; },
    [] { return s32{0}; },
    [](void (*)(bool)) {},
    [](bool) {},
    [](bool) {},
    [](s32) {},
    [] { return s32{0}; },
    [] { return s32{0}; },
    [](bool) {},
    [](u32* r) { *r = 60; },
    [](bool) {},
    [](s32, s32, bool) {},
    [](u32, u32, s32, s32) {},
    [](u32* w, u32* h, s32* x, s32* y) {
        *w = recorder().windowWidth;
        *h = recorder().windowHeight;
        *x = 0;
        *y = 0;
    },
    [](s32, s32, s32* x, s32* y) { *x = *y = 0; },
    [] {},
    [] {
        rec("wm_start_frame", {});
        // Clearing acceptFrames lets a test have the window refuse a frame.
        return recorder().acceptFrames;
    },
    [] { rec("swap_buffers_begin", {}); },
    [] {},
    [] { return 0.0; },
    [] { return s32{0}; },
    [](int) {},
    [] { return true; },
    []() -> void* { return nullptr; },
    [](const char*) {},
    [] { return 1; },
    [](int) { return true; },
};

} // namespace

// Created on first use and never deleted, so the table addresses given to gfx_init stay valid
// until the process ends. The object holds copies of the constant tables.
RecordingBackend& recorder() {
    static RecordingBackend* r = [] {
        auto* b = new RecordingBackend;
        b->rapi = kRapi;
        b->wapi = kWapi;
        return b;
    }();
    return *r;
}

// The result follows the order of the calls, not the order of the names.
std::vector<std::string> RecordingBackend::texts(std::initializer_list<const char*> names) const {
    std::vector<std::string> out;
    for (const GfxCall& c : calls) {
        for (const char* n : names) {
            const size_t len = std::strlen(n);
            // The bracket must follow the name directly, so "select_texture" does not also match
            // "select_texture_fb(1)".
            if (c.text.compare(0, len, n) == 0 && c.text.size() > len && c.text[len] == '(') {
                out.push_back(c.text);
                // Stops a name listed twice from adding the call twice.
                break;
            }
        }
    }
    return out;
}

// The pointers lead into calls, so another recorded call or clear() can leave them dangling.
std::vector<const GfxCall*> RecordingBackend::draws() const {
    std::vector<const GfxCall*> out;
    for (const GfxCall& c : calls) {
        if (!c.vbo.empty() || c.tris != 0) {
            out.push_back(&c);
        }
    }
    return out;
}

void installRecordingBackend(u32 width, u32 height) {
    ensureConsoleMemory();
    RecordingBackend& r = recorder();
    // Set before gfx_init so that a size query during start-up already gets the requested window.
    r.windowWidth = width;
    r.windowHeight = height;
    GfxInitSettings settings{&r.wapi, &r.rapi, {}};
    gfx_init(&settings);
    gfx_interpreter_reset();
    // Comes last to drop whatever the set-up itself recorded. The clip, acceptFrames and enabled
    // knobs keep their earlier values.
    r.clear();
}

} // namespace tst
