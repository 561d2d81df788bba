#pragma once
// The sky hook of every player's view, and the far backdrop drawn after the sky on a stage with
// HD rooms: the scenery beyond every room, drawn without the depth buffer, farthest triangles
// first, squeezed toward the eye so it stays inside the far plane and looks the same from the
// eye. A converter blob of backdrop geometry is drawn only on request (QF_KLBD=1). Game thread.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct KlmTri;

// One kept backdrop triangle: corners in HD level units, uvs, colours (A in the top byte) and
// the picture's proxy texture.
struct bdRt {
    f32 pos[3][3];
    f32 uv[3][2];
    u32 argb[3];
    void* stand;
};

// Replaces the runtime backdrop with the triangles that have a picture and a proxy
// (stand[tri.tex]); stage -1 and no triangles clear it.
void kelmBackdropSetRuntime(int stage, const KlmTri* tris, int num, void** stand);
// The sky, then the backdrop, for the current player's view; the new end of the list.
Gfx_le* portSkyRenderHook(Gfx_le* gdl);
// Drawing order of two backdrop triangles: the farther first, equal keys by lower index.
int bdRtFar(const int* a, const int* b);
// out[i] = sum over k of p[k] * m[4k + i].
void bdMul4(const float* p, const float* m, float* out);

// What one view of the backdrop needs: world-to-view and projection matrices, the level scale
// (game units per HD unit), the depth range, and where the list may end (null: no limit).
struct BdView {
    const Mtxf* w;
    const Mtxf* p;
    f32 k;
    f32 near, far;
    const Gfx_le* end;
};
// The runtime backdrop for one view, its vertices (3 per kept triangle) and its two matrices
// written to the memory given. The list unchanged when nothing is drawn.
Gfx_le* kelmBackdropRuntimeView(Gfx_le* gdl, const BdView* v, Vertex* vtx, Mtx* mv, Mtx* proj);
// A "KBD1" blob drawn for one view from the model position `eye` (game units).
Gfx_le* kelmBackdropBlobView(Gfx_le* gdl, const u8* blob, u32 size, const BdView* v, const f32 eye[3],
                             Vertex* vtx, s32 nvtx, Mtx* mv, Mtx* proj);
// The runtime backdrop's kept triangles and the last view's drawing order.
const bdRt* kelmBackdropRuntime(s32* count, s32* stage);
const s32* kelmBackdropOrder(void);
// Forgets the runtime backdrop, the blob lookup and the cached switches.
void kelmBackdropResetForTest(void);
