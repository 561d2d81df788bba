#pragma once
// The game's shared geometry types: float and fixed-point matrices, vectors, the display-list
// vertex and the ray-hit record. Every game module includes this one header for them.
//
// Matrix convention (the whole game relies on it): `Mtxf` is read as m[c][r], the first index
// the column. Points are column vectors, p'[r] = m[0][r]*x + m[1][r]*y + m[2][r]*z + m[3][r],
// so m[0..2] are the images of the X, Y and Z axes and m[3][0..2] the translation. This is the
// same memory as the graphics utilities' row-vector form, so their matrices need no transpose.
// Angles are float radians; rotations follow the right-hand rule.
//
// `Mtx` is the console's 16.16 fixed-point matrix: elements in the same order as `Mtxf`
// (element e = 4c + r); words 0-7 hold the integer halves and words 8-15 the fraction halves,
// two elements per word, the even element in the upper half.
#include <cstddef>

#include "PR/gbi_types.h"
#include "types.h"

// A display-list command; the renderer defines it.
struct Gfx_le;

typedef union {
    struct {
        f32 x, y, z;
    };
    f32 f[3];
} coord3d;
static_assert(sizeof(coord3d) == 12);

typedef coord3d vec3d;

typedef union {
    struct {
        f32 x, y;
    };
    f32 f[2];
} coord2d;
static_assert(sizeof(coord2d) == 8);

typedef union {
    struct {
        s16 x, y, z;
    };
    s16 s[3];
} coord16;
static_assert(sizeof(coord16) == 6);

// The 16-byte vertex of model and room display lists.
typedef struct {
    coord16 coord;
    s16 index;
    union {
        struct {
            s16 s, t; // texture coordinates
        };
        u32 LinkedTo;
        u32 CollisionRelatedNode;
    };
    union {
        struct {
            u8 r, g, b, a;
        };
        struct {
            s8 nx, ny, nz;
            u8 nflag;
        };
        struct {
            s16 CollisionRelatedIndex;
            s16 CollisionReserved;
        };
    };
} Vertex;
static_assert(sizeof(Vertex) == 16);
static_assert(offsetof(Vertex, coord) == 0 && offsetof(Vertex, index) == 6);
static_assert(offsetof(Vertex, LinkedTo) == 8 && offsetof(Vertex, CollisionRelatedIndex) == 12);

// Where a shot or trace met a triangle. The ray-triangle test fills `hitpos`, `normal`
// (not normalised) and `texturenum`; its callers fill the rest.
typedef struct {
    coord3d hitpos;
    coord3d normal;
    Vertex* vtx0;
    Vertex* vtx1;
    Vertex* vtx2;
    Gfx_le* tricmd; // the triangle command in its display list
    s16 unk28;      // 0 for a one-triangle command, else the triangle's place (1-4) in its command
    s16 texturenum;
    s16 tileformat;
    s16 tilesize;
} HitThing;
