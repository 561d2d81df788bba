#pragma once
// GLSL text of one combiner program: the vertex and fragment shaders a feature set needs and
// the vertex attributes the batch buffer carries for it. Pure text, no GL calls, so any
// thread may use it.
#include <string>

#include "gfx/combiner.h"
#include "types.h"

// The facts about the context and the switches the text depends on, fixed at build time.
struct GlslTarget {
    const char* version_str; // "130", "410 core", "300 es", ...
    int version;             // 130, 410, 300, ...
    bool es;
    bool depth_clamp;
    bool three_point; // the texture filter is three-point
    int rdp_affine;   // 1: shade colours interpolated without perspective
    int fog_vertex;   // 1: fog interpolated per vertex
    bool uv_debug;    // QF_UVDEBUG
    bool fog_snap;    // QF_FOGSNAP
};

constexpr int GLSL_MAX_ATTRIBS = 16;

// The vertex attributes of a program in batch-record order.
struct GlslAttribs {
    int count;
    char names[GLSL_MAX_ATTRIBS][20];
    u8 sizes[GLSL_MAX_ATTRIBS];
    int num_floats;
};

// The GLSL text of one combiner item.
const char* shader_item_to_str(u32 item, bool with_alpha, bool only_alpha, bool inputs_have_alpha,
                               bool hint_single_element);
// Appends one combiner formula (colour half, or alpha half with only_alpha) of one cycle.
void append_formula(std::string& buf, const u8 c[2][4], bool do_single, bool do_multiply, bool do_mix,
                    bool with_alpha, bool only_alpha, bool opt_alpha);
// The two shader texts and the attribute layout of a feature set.
void gfx_glsl_generate(const CCFeatures& cc, const GlslTarget& target, std::string* vertex,
                       std::string* fragment, GlslAttribs* attribs);
