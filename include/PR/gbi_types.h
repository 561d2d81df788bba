#pragma once
// Matrix and light records that display lists point at. Layouts are the console's:
// they are read by the renderer from console memory, so sizes and offsets are fixed.
#include <cstddef>

#include "types.h"

// Fixed-point matrix: sixteen signed 16.16 elements, integer halves in words 0-7 and
// fraction halves in words 8-15, two elements per word (the even element in the high half).
typedef s32 Mtx_t[4][4];
typedef union {
    Mtx_t m;
    s64 force_structure_alignment;
} Mtx;
static_assert(sizeof(Mtx) == 64 && alignof(Mtx) == 8);

// Float matrix as the graphics utilities take it: mf[i][j] is row i, column j; row vectors
// multiply from the left and row 3 holds the translation.
typedef f32 Mf[4][4];

// The same 64 bytes as a record, also viewable as integer words.
typedef union {
    Mf m;
    s32 l[4][4];
} Mtxf;
static_assert(sizeof(Mtxf) == 64);

// One light: colour, its copy and a direction of signed bytes (127 stands for 1).
typedef struct {
    u8 col[3];
    s8 pad1;
    u8 colc[3];
    s8 pad2;
    s8 dir[3];
    s8 pad3;
} Light_t;
static_assert(sizeof(Light_t) == 12);
static_assert(offsetof(Light_t, col) == 0 && offsetof(Light_t, colc) == 4 && offsetof(Light_t, dir) == 8);

typedef union {
    Light_t l;
    s64 force_structure_alignment[2];
} Light;
static_assert(sizeof(Light) == 16);

// Texture-generation directions: the first light's direction is the view's right vector,
// the second's its up vector.
typedef struct {
    Light l[2];
} LookAt;
static_assert(sizeof(LookAt) == 32 && offsetof(LookAt, l) == 0);

// One display-list command as the port's renderer reads it: the console command's two words
// widened to 64 bits each, in host byte order. The opcode is w0 >> 24.
struct Gfx_le {
    u64 w0;
    u64 w1;
};
static_assert(sizeof(Gfx_le) == 16 && offsetof(Gfx_le, w1) == 8);

namespace gbi {
// Writes one command and returns the next free one.
inline Gfx_le* put(Gfx_le* gdl, u64 w0, u64 w1) {
    gdl->w0 = w0;
    gdl->w1 = w1;
    return gdl + 1;
}
// A host pointer as a command's address word: the port's renderer reads host addresses.
inline u64 hostAddr(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}
} // namespace gbi

// Console viewport in quarter pixels: scale and translation of x, y, z and a pad.
typedef struct {
    s16 vscale[4];
    s16 vtrans[4];
} Vp_t;
typedef union {
    Vp_t vp;
    s64 force_structure_alignment[2];
} Vp;
static_assert(sizeof(Vp) == 16 && offsetof(Vp_t, vtrans) == 8);
