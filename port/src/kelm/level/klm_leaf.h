#pragma once
// The display-list writer: classified HD triangles into the port's 16-byte commands and console
// vertices, state grouped by picture and material, vertices loaded in batches of 16.
#include "PR/gbi_types.h"
#include "kelm/level/klm_tri.h"
#include "types.h"

// One console vertex as the renderer reads it, in host byte order.
struct KlmVtx {
    s16 ob[3];
    u16 flag;
    s16 tc[2];
    u8 cn[4]; // red, green, blue, alpha
};
static_assert(sizeof(KlmVtx) == 16);

// Growing command and vertex arrays. A vertex load's second word holds the byte offset of its
// first vertex in `vtx`; the conversions relocate it.
struct KlmLeaf {
    Gfx_le* cmd;
    s32 ncmd, capcmd;
    KlmVtx* vtx;
    s32 nvtx, capvtx;
    s32 ntris;
    s32 oom; // a growth failed: the caller must discard the leaf
};

struct KlmLeafParams {
    const KlmPics* pics;
    const f32* origin; // subtracted from every position; null = (0, 0, 0)
    f32 vscale;        // multiplies positions; <= 0 counts as 1
    s32 xlu;           // 1: translucent pass, 0: opaque pass
    s32 flipv;         // 1: T = shift - v, 0: T = v - shift
    s32 propModes;     // 1: prop models (render modes field by field, culling cleared)
    u32 cc[2];         // combine words for pictures without transparency
    u32 ccAlpha[2];    // and with
    // Appends a picture's texture commands; nonzero when it also changed the combine state.
    s32 (*bind)(void* ctx, KlmLeaf* leaf, s32 tex, s32 clampV, s32 alphaState);
    // May change the S and T scales of a picture (both 1,024 before the call); may be null.
    void (*scale)(void* ctx, s32 tex, f32* ss, f32* ts);
    void* ctx;
    const u32* rmodes; // opaque, cut-out, translucent, opaque decal, cut-out decal; null: defaults
};

constexpr u32 KLM_RM_DEFAULT[5] = {0x0C182078, 0x0C183078, 0x0C184DD8, 0x00552D78, 0x00504DD8};

void klmLeafInit(KlmLeaf* leaf);
void klmLeafFree(KlmLeaf* leaf);
void klmLeafEmit(KlmLeaf* leaf, u64 w0, u64 w1);
// Writes the num triangles of tris named by list (sorted in place); *dropped grows by the
// triangles that could not be brought into 16-bit range. 0 (nothing written) when num is 0.
s32 klmLeafWrite(KlmLeaf* leaf, const KlmTri* tris, s32* list, s32 num, const KlmLeafParams* params,
                 s32* dropped);
// Appends to growing native arrays; vertex loads become segment-14 addresses into *vtx.
s32 klmLeafToRoomNative(const KlmLeaf* leaf, Gfx_le** gfx, s32* ngfx, KlmVtx** vtx, s32* nvtx);
// Copies into caller buffers, vertex loads pointing at vtx; returns the command bytes.
s32 klmLeafToGfx(const KlmLeaf* leaf, Gfx_le* gfx, KlmVtx* vtx);
// Appends the console room form (8-byte big-endian commands, 16-byte big-endian vertices).
s32 klmLeafToRoom(const KlmLeaf* leaf, u8** dl, s32* dllen, u8** vbuf, s32* vlen);
