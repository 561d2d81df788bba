#pragma once
// Display-list commands as the renderer reads them: every console command widened to two
// 64-bit words, the records commands point at, and the opcode numbers of the console's
// commands and of the port's own.
#include <cstddef>

#include "PR/gbi_types.h"
#include "types.h"

// Gfx_le (one command: the opcode is w0 >> 24 and must be below 256, any of bits 32-63 of w0
// set makes the command unknown; w1 is the console's second word or a full host address) and
// Vp (viewport in quarter pixels) are declared with the console types in PR/gbi_types.h.

// Console vertex, host byte order: position, unused flag, texture coordinates in 10.5
// fixed point, then a colour, or with lighting a signed normal and the alpha.
struct Vtx {
    s16 ob[3];
    u16 flag;
    s16 tc[2];
    union {
        u8 cn[4];
        struct {
            s8 n[3];
            u8 a;
        } normal;
    };
};
static_assert(sizeof(Vtx) == 16 && offsetof(Vtx, tc) == 8 && offsetof(Vtx, cn) == 12);

// The port's vertex: position already in clip space, texture coordinates, colour.
struct PortFloatVtx {
    f32 x, y, z, w;
    f32 s, t;
    u8 r, g, b, a;
};
static_assert(sizeof(PortFloatVtx) == 28 && offsetof(PortFloatVtx, s) == 16 &&
              offsetof(PortFloatVtx, r) == 24);


// Opcodes: the console's commands.
constexpr u8 GFX_OP_MATRIX = 0x01;
constexpr u8 GFX_OP_MOVE_MEM = 0x03;
constexpr u8 GFX_OP_VERTEX = 0x04;
constexpr u8 GFX_OP_DL = 0x06;
constexpr u8 GFX_OP_TRI4 = 0xB1;
constexpr u8 GFX_OP_HALF_1 = 0xB2;
constexpr u8 GFX_OP_HALF_2 = 0xB3;
constexpr u8 GFX_OP_HALF_3 = 0xB4;
constexpr u8 GFX_OP_CLEAR_GEOMETRY = 0xB6;
constexpr u8 GFX_OP_SET_GEOMETRY = 0xB7;
constexpr u8 GFX_OP_END = 0xB8;
constexpr u8 GFX_OP_OTHER_MODE_L = 0xB9;
constexpr u8 GFX_OP_OTHER_MODE_H = 0xBA;
constexpr u8 GFX_OP_TEXTURE = 0xBB;
constexpr u8 GFX_OP_MOVE_WORD = 0xBC;
constexpr u8 GFX_OP_POP_MATRIX = 0xBD;
constexpr u8 GFX_OP_TRI1 = 0xBF;
constexpr u8 GFX_OP_NOOP = 0xC0;
constexpr u8 GFX_OP_TEXRECT = 0xE4;
constexpr u8 GFX_OP_TEXRECT_FLIP = 0xE5;
constexpr u8 GFX_OP_SYNC_FIRST = 0xE6;
constexpr u8 GFX_OP_SYNC_LAST = 0xE9;
constexpr u8 GFX_OP_SCISSOR = 0xED;
constexpr u8 GFX_OP_OTHER_MODE = 0xEF;
constexpr u8 GFX_OP_LOAD_PALETTE = 0xF0;
constexpr u8 GFX_OP_TILE_SIZE = 0xF2;
constexpr u8 GFX_OP_LOAD_BLOCK = 0xF3;
constexpr u8 GFX_OP_LOAD_TILE = 0xF4;
constexpr u8 GFX_OP_SET_TILE = 0xF5;
constexpr u8 GFX_OP_FILL_RECT = 0xF6;
constexpr u8 GFX_OP_FILL_COLOR = 0xF7;
constexpr u8 GFX_OP_FOG_COLOR = 0xF8;
constexpr u8 GFX_OP_PRIM_COLOR = 0xFA;
constexpr u8 GFX_OP_ENV_COLOR = 0xFB;
constexpr u8 GFX_OP_COMBINE = 0xFC;
constexpr u8 GFX_OP_TEXTURE_IMAGE = 0xFD;
constexpr u8 GFX_OP_DEPTH_IMAGE = 0xFE;
constexpr u8 GFX_OP_COLOR_IMAGE = 0xFF;

// Opcodes: the port's own commands.
constexpr u8 GFX_OP_VTX_COLOR_TABLE = 0x07;
constexpr u8 GFX_OP_DRAW_TARGET = 0x21;
constexpr u8 GFX_OP_TEXTURE_FROM_FB = 0x23;
constexpr u8 GFX_OP_FORGET_TEXTURES = 0x34;
constexpr u8 GFX_OP_WIDE_TEXRECT = 0x37;
constexpr u8 GFX_OP_WIDE_FILL_RECT = 0x38;
constexpr u8 GFX_OP_GRAYSCALE = 0x39;
constexpr u8 GFX_OP_EXTRA_GEOMETRY = 0x3A;
constexpr u8 GFX_OP_GRAYSCALE_COLOR = 0x40;
constexpr u8 GFX_OP_COPY_FB = 0x41;
constexpr u8 GFX_OP_IMAGE_RECT = 0x42;
constexpr u8 GFX_OP_FLUSH = 0x43;
constexpr u8 GFX_OP_CLEAR_DEPTH = 0x44;
constexpr u8 GFX_OP_SUBPIXEL = 0x45;
constexpr u8 GFX_OP_HUD_SCALE = 0x46;
constexpr u8 GFX_OP_FLOAT_VERTEX = 0x47;
constexpr u8 GFX_OP_DEPTH_BIAS = 0x48;
constexpr u8 GFX_OP_FOG_FACTORS = 0x4B;

// Move-memory indices and move-word indices.
constexpr u8 GFX_MV_VIEWPORT = 0x80;
constexpr u8 GFX_MV_LOOKAT_Y = 0x82;
constexpr u8 GFX_MV_LOOKAT_X = 0x84;
constexpr u8 GFX_MV_LIGHT0 = 0x86;
constexpr u8 GFX_MW_NUM_LIGHTS = 2;
constexpr u8 GFX_MW_SEGMENT = 6;
constexpr u8 GFX_MW_FOG = 8;
constexpr u8 GFX_MW_PERSPNORM = 14;

// Geometry-mode bits.
constexpr u32 GFX_GEO_ZBUFFER = 0x1;
constexpr u32 GFX_GEO_CULL_FRONT = 0x1000;
constexpr u32 GFX_GEO_CULL_BACK = 0x2000;
constexpr u32 GFX_GEO_FOG = 0x10000;
constexpr u32 GFX_GEO_LIGHTING = 0x20000;
constexpr u32 GFX_GEO_TEXGEN = 0x40000;
constexpr u32 GFX_GEO_TEXGEN_LINEAR = 0x80000;

// Matrix command parameters.
constexpr u8 GFX_MTX_PROJECTION = 0x1;
constexpr u8 GFX_MTX_LOAD = 0x2;
constexpr u8 GFX_MTX_PUSH = 0x4;
constexpr u8 GFX_MTX_FLOAT = 0x80;
