#pragma once
// Colour combiners: a combine mode and its option word reduced to a shader id of sixteen
// nibbles, the inputs the vertices carry, and the features the shader generator reads.
// Render worker only.
#include "gfx/rendering_api.h"
#include "types.h"

struct ColorCombinerKey {
    u64 combine_mode;
    u64 options; // low 32 bits become the shader's second id
    bool operator<(const ColorCombinerKey& o) const {
        return combine_mode != o.combine_mode ? combine_mode < o.combine_mode : options < o.options;
    }
    bool operator==(const ColorCombinerKey& o) const = default;
};

// Nibble codes of shader_id0.
enum : u8 {
    SHADER_0 = 0,
    SHADER_INPUT_1 = 1, // .. SHADER_INPUT_1 + 6
    SHADER_TEXEL0 = 8,
    SHADER_TEXEL0A = 9,
    SHADER_TEXEL1 = 10,
    SHADER_TEXEL1A = 11,
    SHADER_1 = 12,
    SHADER_COMBINED = 13,
    SHADER_NOISE = 14,
};

// Option word bits (shader_id1).
constexpr u32 SHADER_OPT_ALPHA = 1u << 0;
constexpr u32 SHADER_OPT_FOG = 1u << 1;
constexpr u32 SHADER_OPT_TEXTURE_EDGE = 1u << 2;
constexpr u32 SHADER_OPT_NOISE = 1u << 3;
constexpr u32 SHADER_OPT_2CYC = 1u << 4;
constexpr u32 SHADER_OPT_ALPHA_THRESHOLD = 1u << 5;
constexpr u32 SHADER_OPT_INVISIBLE = 1u << 6;
constexpr u32 SHADER_OPT_GRAYSCALE = 1u << 7;
constexpr u32 SHADER_OPT_CLAMP_SHIFT = 8; // 4 bits: tex0 s, tex0 t, tex1 s, tex1 t
constexpr u32 SHADER_OPT_BLUR = 1u << 12;
constexpr u32 SHADER_OPT_ZUPD_EDGE = 1u << 13;
constexpr u32 SHADER_OPT_QOL_SOLID = 1u << 14;
constexpr u32 SHADER_OPT_FOG_FADE = 1u << 15;
constexpr u32 SHADER_OPT_FOG_LINEAR = 1u << 28;
constexpr u32 SHADER_OPT_QOL_FRINGE = 1u << 29;

// Input sources of shader_input_mapping.
enum : u8 {
    CC_SRC_ZERO = 0,
    CC_SRC_PRIM = 3,
    CC_SRC_SHADE = 4,
    CC_SRC_ENV = 5,
    CC_SRC_PRIM_LOD_FRAC_ALPHA = 6,
    CC_SRC_PRIM_ALPHA = 10,
    CC_SRC_SHADE_ALPHA = 11,
    CC_SRC_ENV_ALPHA = 12,
    CC_SRC_LOD_FRAC = 13,
    CC_SRC_PRIM_LOD_FRAC = 14,
};

struct ColorCombiner {
    u64 shader_id0;
    u32 shader_id1;
    bool used_textures[2];
    ShaderProgram* prg[16];        // one per combination of the four clamp bits, filled on first use
    u8 shader_input_mapping[2][7]; // [0] colour source, [1] alpha source of inputs 1-7
};

struct CCFeatures {
    u8 c[2][2][4]; // cycle, colour/alpha, a-d
    bool opt_alpha, opt_fog, opt_texture_edge, opt_noise, opt_2cyc, opt_alpha_threshold, opt_invisible,
        opt_grayscale, opt_blur, opt_zupd_edge, opt_qol_solid, opt_fog_fade, opt_fog_linear, opt_qol_fringe;
    bool used_textures[2];
    bool clamp[2][2]; // texture, s/t
    int num_inputs;
    bool do_single[2][2];
    bool do_multiply[2][2];
    bool do_mix[2][2];
    bool color_alpha_same[2];
};

// The combiner of a key; created (after flushing the pending batch) on first use and kept
// for the process's life. Never null.
ColorCombiner* gfx_lookup_or_create_color_combiner(const ColorCombinerKey& key);

// Decodes a shader id and option word.
void gfx_cc_get_features(u64 shader_id0, u32 shader_id1, CCFeatures* out);

// Forgets every combiner: their programs went with the backend's pool.
void gfx_cc_pool_clear(void);
// Number of combiners made so far (diagnostics).
size_t gfx_cc_pool_size(void);
