#pragma once
// The HD skydome of the surface stage: its mesh and pictures made once per stage into ready
// lists, drawn per view around the eye (rotation only) at half the far distance after the view
// is filled with the fog colour. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct KlMesh;
struct KelmPic;

// One picture's part of the dome.
struct KSkyList {
    void* stand; // the picture's proxy
    s32 alpha;   // the picture's class is not 0
    s32 ntris;   // 0: not drawn
    Gfx_le* gdl;
    Vertex* vtx;
};

struct KSky {
    s32 stage;
    s32 ok;
    s32 count;
    KSkyList lists[4];
};

// The dome for the current view; null when it draws nothing (the caller draws the game's sky).
Gfx_le* kelmSkyRender(Gfx_le* gdl);
// Fills the dome record for a stage (only the surface stage gets a dome).
namespace kelmsky {
void build(s32 stage);
}

// The steps of the build after the container is open: lists from a decoded mesh, with the
// picture of each index from `pic` (1 when it gave one). Returns the record.
const KSky* kelmSkyFill(const KlMesh* m, int (*pic)(void* ctx, int index, KelmPic* out), void* ctx);
// The vertex alpha of a dome picture at texture coordinate (u, v).
u8 kelmSkyAlpha(s32 picture, s32 cls, f32 u, f32 v);
// The per-view list (fill, matrices and the lists' calls) for given matrices and far distance;
// the two matrices are written to mv and proj.
Gfx_le* kelmSkyDraw(Gfx_le* gdl, const Mtxf* w, const Mtxf* p, f32 far, Mtx* mv, Mtx* proj);
// The record as it stands, and a way to forget it.
const KSky* kelmSkyRecord(void);
void kelmSkyResetForTest(void);
