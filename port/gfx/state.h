#pragma once
// The renderer's two state records: geometry (RSP) and raster and texture (RDP), written by
// display-list commands and read by vertex, triangle and rectangle set-up. Render worker only.
#include "PR/gbi.h"
#include "types.h"

struct RGBA {
    u8 r, g, b, a;
};

// A rectangle: with the console's downward coordinates y is the lower edge.
struct XYWidthHeight {
    s16 x, y;
    u32 width, height;
};

struct GfxDimensions {
    float internal_mul;
    u32 width, height;
    float aspect_ratio;
};

// One vertex-buffer slot: clip-space position, texture coordinates in 1/32 texel.
struct LoadedVertex {
    float x, y, z, w;
    float u, v;
    RGBA color;
    u8 fog;
    u8 clip_rej; // bit 0 x<-w, 1 x>w, 2 y<-w, 3 y>w, 5 z>w
    float fog_n;
};

constexpr int GFX_VERTEX_SLOTS = 132; // 0-127 for vertex commands, 128-131 for rectangles
constexpr int GFX_RECT_SLOT = 128;
constexpr int GFX_MATRIX_STACK = 11;

struct RSP {
    float modelview_matrix_stack[GFX_MATRIX_STACK][4][4];
    u8 modelview_matrix_stack_size;
    float MP_matrix[4][4];
    float P_matrix[4][4];
    Light_t lookat[2];
    bool lookat_enabled;
    Light_t current_lights[5];
    float current_lights_coeffs[4][3];
    float current_lookat_coeffs[2][3];
    u8 current_num_lights; // directional lights plus one ambient
    bool lights_changed;
    u32 geometry_mode;
    float fog_mul, fog_offset;
    bool fog_linear;
    u32 extra_geometry_mode;
    u32 aspect_mode;
    float aspect_ofs, aspect_scale;
    struct {
        u16 s, t;
    } texture_scaling_factor;
    LoadedVertex loaded_vertices[GFX_VERTEX_SLOTS];
};

struct RawTexMetadata {
    u16 width, height;
    float h_byte_scale, v_pixel_scale;
};

// What a texture load placed at one texture-memory word address.
struct LoadedTexture {
    u64 addr; // console or host address as resolved
    u32 orig_size_bytes;
    u32 full_size_bytes;
    u32 size_bytes;
    u32 full_image_line_size_bytes;
    u32 line_size_bytes;
    u32 tex_flags;
    RawTexMetadata raw_tex_metadata;
    u8 src_fmt; // 0xFF until first loaded
    bool dxt0;
};

struct TextureTile {
    u8 fmt, siz, cms, cmt, masks, maskt, shifts, shiftt;
    u16 uls, ult, lrs, lrt; // 10.2 fixed point
    u16 width, height;      // texels
    u16 tmem;               // 64-bit words
    u32 line_size_bytes;
    u8 palette;
};

constexpr int GFX_TMEM_WORDS = 512;

struct RDP {
    u16 palette[256];
    u64 palette_addrs[2];
    u32 palette_fmt;
    u32 palette_hash;
    struct {
        u64 addr;
        u8 fmt, siz;
        u32 width; // the console's width minus one
        u32 tex_flags;
        RawTexMetadata raw_tex_metadata;
    } texture_to_load;
    TextureTile texture_tile[8];
    LoadedTexture loaded_texture[GFX_TMEM_WORDS];
    bool textures_changed[2];
    u8 first_tile_index;
    u8 tex_min_lod, tex_max_lod, prim_lod_fraction;
    u32 other_mode_l, other_mode_h;
    u64 combine_mode;
    bool grayscale, tex_lod, tex_detail;
    RGBA env_color, prim_color, fog_color, fill_color, grayscale_color;
    XYWidthHeight viewport, scissor;
    bool viewport_or_scissor_changed;
    u64 z_buf_address, color_image_address;
    s16 subpixel_ofs_x, subpixel_ofs_y, depth_bias;
};

extern RSP g_rsp;
extern RDP g_rdp;

// Other-mode fields the set-up code reads.
constexpr u32 GFX_CYCLE_1CYC = 0, GFX_CYCLE_2CYC = 1, GFX_CYCLE_COPY = 2, GFX_CYCLE_FILL = 3;
inline u32 gfx_cycle_type() {
    return (g_rdp.other_mode_h >> 20) & 3;
}

// The record's start-up values (zeroed geometry, one matrix, unloaded texture memory).
void gfx_state_reset(void);
