// The HD skydome: the build into arena lists and the per-view drawing.
#include "kelm/kelm_sky.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "PR/gu.h"
#include "base/system.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/bg_draw.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "kelm/kelm_dl.h"
#include "kelm/kelm.h"
#include "kelm/kelmcaff.h"
#include "kelm/kelmmesh.h"
#include "kelm/kelmpics.h"

namespace {

using kelmdl::addr;
using kelmdl::put;

// Builds a textured sky dome once for its stage, then writes the commands that draw it for each
// view. kelmSkyRender checks the stage, environment and player, builds on first use, and hands two
// newly allocated matrices to kelmSkyDraw. The build decodes a container's mesh, and kelmSkyFill
// sorts its triangles by picture into vertex arrays and display lists in arena memory. Both halves
// meet in the single record s_sky, which must be cleared before a fill and is only read while
// drawing.
constexpr s32 kDomeStage = 36; // the surface stage
constexpr const char* kDomeName = "surface";

KSky s_sky = {-2, 0, 0, {}};

// Truncated toward zero within the s16 range; NaN gives 0.
s16 truncS16(f32 v) {
    // NaN is the one value unequal to itself; it would pass through the clamp below, and
    // converting it to an integer is undefined.
    if (!(v == v)) {
        return 0;
    }
    v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v);
    return static_cast<s16>(static_cast<s32>(v));
}

f32 dist(const f32* p) {
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

// Drops the list pointers without releasing their arena memory, and leaves ok at 0 so nothing
// draws until a fill succeeds.
void clearRecord(s32 stage) {
    std::memset(&s_sky, 0, sizeof s_sky);
    s_sky.stage = stage;
}

int picFromContainer(void* ctx, int index, KelmPic* out) {
    return kelmPicLoad(static_cast<const KlCaff*>(ctx), index, 0, 0, out);
}

// Points the texture state at one proxy: tile0 describes the tile used for loading, tile1 the one
// drawn from. The sync commands keep the load apart from the tile changes around it.
Gfx_le* loadProxy(Gfx_le* g, const void* stand, u32 tile0, u32 tile1) {
    g = put(g, 0xE7000000, 0);
    g = put(g, 0xFD100000, addr(stand));
    g = put(g, 0xF5100000, tile0);
    g = put(g, 0xE6000000, 0);
    g = put(g, 0xF3000000, 0x73FF100);
    g = put(g, 0xE7000000, 0);
    g = put(g, 0xF5101000, tile1);
    return put(g, 0xF2000000, 0x7C07C);
}

} // namespace

u8 kelmSkyAlpha(s32 picture, s32 cls, f32 u, f32 v) {
    if (cls != 0 || picture == 0) {
        return 255;
    }
    const f32 d = std::hypot(u - 0.5f, v - 0.5f);
    if (d <= 0.33f) {
        return 255;
    }
    if (d >= 0.475f) {
        return 0;
    }
    // Smoothstep from 255 at radius 0.33 down to 0 at 0.475. At d = 0.4025, x is about 0.5 and the
    // alpha is 2 * 255 * 0.25, cut to 127.
    const f32 x = (0.475f - d) / 0.145f;
    return static_cast<u8>(static_cast<s32>((3.0f - 2.0f * x) * 255.0f * x * x));
}

// Works in two passes: the first counts triangles per picture and finds the farthest vertex, the
// second writes each picture's list. It adds to s_sky without clearing it, so the record must be
// empty on entry.
const KSky* kelmSkyFill(const KlMesh* m, int (*pic)(void* ctx, int index, KelmPic* out), void* ctx) {
    f32 extent = 0.0f;
    s32 ntris[4] = {0, 0, 0, 0};
    for (u32 i = 0; i < m->n; i++) {
        const s32 t = m->tex[i];
        if (t < 0 || t > 3) {
            continue;
        }
        ntris[t]++;
        if (s_sky.count < t + 1) {
            s_sky.count = t + 1;
        }
        for (int j = 0; j < 3; j++) {
            // The extent covers all accepted triangles, even those of a picture dropped later, so
            // the lists share one scale and their edges still meet.
            const f32 d = dist(m->pos[i][j]);
            extent = d > extent ? d : extent;
        }
    }
    if (extent > 0.0f) {
        for (s32 t = 0; t < s_sky.count; t++) {
            KSkyList& l = s_sky.lists[t];
            if (ntris[t] == 0) {
                continue;
            }
            KelmPic p{};
            if (!pic(ctx, t, &p) || p.stand == nullptr) {
                continue; // no picture: the list is dropped
            }
            l.stand = p.stand;
            l.alpha = p.cls != 0 ? 1 : 0;
            const u64 nv = 3ull * static_cast<u64>(ntris[t]);
            l.vtx = static_cast<Vertex*>(kelmArenaAlloc(nv * sizeof(Vertex)));
            // Each batch of up to 15 vertices takes one vertex command and at most five triangle
            // commands, 96 bytes in all, and the last 16 bytes hold the end command. Seven
            // triangles give 21 vertices, two batches and 208 bytes.
            l.gdl = static_cast<Gfx_le*>(kelmArenaAlloc((nv + 14) / 15 * 96 + 16));
            if (l.vtx == nullptr || l.gdl == nullptr) {
                l.vtx = nullptr;
                l.gdl = nullptr;
                continue;
            }
            u64 at = 0;
            for (u32 i = 0; i < m->n; i++) {
                if (m->tex[i] != t) {
                    continue;
                }
                for (int j = 0; j < 3; j++) {
                    Vertex& o = l.vtx[at++];
                    const f32* q = m->pos[i][j];
                    // Scales the farthest vertex to a length of 30000, inside the s16 range. With
                    // an extent of 600, x = 300 becomes 15000; kelmSkyDraw's matrix undoes the
                    // scale.
                    o.coord.x = truncS16(q[0] * 30000.0f / extent);
                    o.coord.y = truncS16(q[1] * 30000.0f / extent);
                    o.coord.z = truncS16(q[2] * 30000.0f / extent);
                    o.index = 0;
                    const f32 u = m->uv[i][j][0], v = m->uv[i][j][1];
                    o.s = truncS16(u * 1024.0f);
                    // v is flipped: 0.25 is stored as 768.
                    o.t = truncS16((1.0f - v) * 1024.0f);
                    o.r = o.g = o.b = 255;
                    o.a = kelmSkyAlpha(t, p.cls, u, v);
                }
            }
            Gfx_le* g = l.gdl;
            // Batches start at multiples of 15, itself a multiple of 3, so no triangle is split
            // between two vertex loads.
            for (u64 b = 0; b < nv; b += 15) {
                const u32 n = static_cast<u32>(nv - b < 15 ? nv - b : 15);
                g = put(g, 0x04000000u | (((n - 1) << 20) & 0xFF0000u) | (16 * n), addr(l.vtx + b));
                for (u32 k = 0; k < n / 3; k++) {
                    // Vertex indices are stored times 10, so the second triangle of a batch is 30,
                    // 40, 50. The largest, 140, still fits its byte.
                    g = put(g, 0xBF000000,
                            static_cast<u64>(30 * k) << 16 | static_cast<u64>(30 * k + 10) << 8 |
                                static_cast<u64>(30 * k + 20));
                }
            }
            put(g, 0xB8000000, 0);
            // Set only once the list is complete; a list dropped earlier keeps 0 here and
            // kelmSkyDraw skips it.
            l.ntris = ntris[t];
            s_sky.ok = 1;
        }
    }
    const s32 t0 = s_sky.lists[0].ntris, t1 = s_sky.count >= 2 ? s_sky.lists[1].ntris : 0;
    sysLogPrintf(s_sky.ok ? LOG_NOTE : LOG_WARNING,
                 "kelmsky: stage %d: %s: %d pictures, %d + %d triangles, extent %.0f%s", kDomeStage,
                 kDomeName, s_sky.count, t0, t1, extent, s_sky.ok ? "" : " - not drawn, Quillfern's sky");
    return &s_sky;
}

void kelmsky::build(s32 stage) {
    // Stamps the stage before anything can fail, so a failed build is not tried again on every
    // view.
    clearRecord(stage);
    const char* files = kelmDumpFiles();
    if (stage != kDomeStage || files == nullptr) {
        return;
    }
    char path[1024];
    std::snprintf(path, sizeof path, "%s/new/skydome/%s/default.bin", files, kDomeName);
    KlCaff c{};
    if (!klcaffOpen(&c, path)) {
        sysLogPrintf(LOG_WARNING, "kelmsky: no sky at %s: Quillfern's sky", path);
        return;
    }
    KlMesh m{};
    klmeshBuild(&m, &c, 0x4000, 0); // on failure the mesh is empty and the dome not drawn
    // The container must stay open until this returns, because the pictures are read from it
    // during the fill.
    kelmSkyFill(&m, picFromContainer, &c);
    klmeshFree(&m);
    klcaffFree(&c);
}

Gfx_le* kelmSkyDraw(Gfx_le* gdl, const Mtxf* w, const Mtxf* p, f32 far, Mtx* mv, Mtx* proj) {
    const EnvironmentRecord* env = fogGetCurrentEnvironmentp();
    // Every refusal comes before the first command is written, so the caller's list is untouched
    // when null is returned.
    if (env == nullptr || w == nullptr || p == nullptr || mv == nullptr || proj == nullptr || !s_sky.ok) {
        return nullptr;
    }
    gdl = put(gdl, 0xE7000000, 0);
    gdl = put(gdl, 0xBA001402, 0x300000);
    gdl = viSetFillColor(gdl, env->Sky.Red, env->Sky.Green, env->Sky.Blue);
    gdl = put(gdl, 0xB900031D, 0);
    const u32 x0 = static_cast<u32>(viGetViewLeft()), y0 = static_cast<u32>(viGetViewTop());
    // The corners are inclusive, hence the - 1, and are packed in quarter pixels: x1 = 319 and y1
    // = 239 give 0xF64FC3BC.
    const u32 x1 = x0 + static_cast<u32>(viGetViewWidth()) - 1,
              y1 = y0 + static_cast<u32>(viGetViewHeight()) - 1;
    gdl = put(gdl, 0xF6000000 | ((x1 << 14) & 0xFFC000) | ((y1 << 2) & 0xFFC),
              ((x0 << 14) & 0xFFC000) | ((y0 << 2) & 0xFFC));
    gdl = put(gdl, 0xE7000000, 0);

    Mtxf m{};
    // Puts the farthest vertex at half the far distance when w itself does not scale: far = 12000
    // gives s = 0.2, and 30000 becomes 6000.
    const f32 s = 0.5f * far / 30000.0f;
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            // Only the 3x3 part of w is taken. Its translation is left out, so the dome stays
            // centred on the eye however the player moves.
            m.m[c][r] = w->m[c][r] * s;
        }
    }
    m.m[3][3] = 1.0f;
    guMtxF2L(m.m, mv);
    Mtxf pc = *p;
    guMtxF2L(pc.m, proj);

    gdl = bgScissorCurrentPlayerViewDefault(gdl);
    gdl = put(gdl, 0xBA001402, 0);
    gdl = put(gdl, 0xBA001301, 0x80000);
    gdl = put(gdl, 0xBA001001, 0);
    gdl = put(gdl, 0xBA000903, 0xC00);
    gdl = put(gdl, 0xBA000C02, 0x2000);
    gdl = put(gdl, 0xB9000002, 0);
    gdl = put(gdl, 0xB6000000, 0xF3001);
    gdl = put(gdl, 0xB7000000, 0x204);
    // The list holds the addresses of both matrices, not copies, so they must stay valid until it
    // has been run.
    gdl = put(gdl, 0x01030040, addr(proj));
    gdl = put(gdl, 0x01020040, addr(mv));
    gdl = put(gdl, 0xBB000001, 0xFFFFFFFF);
    // Pictures are drawn in index order, so later ones go over picture 0, which has its own render
    // mode and combiner.
    for (s32 t = 0; t < s_sky.count; t++) {
        const KSkyList& l = s_sky.lists[t];
        if (l.ntris == 0) {
            continue;
        }
        gdl = put(gdl, 0xE7000000, 0);
        if (t == 0) {
            gdl = put(gdl, 0xB900031D, 0xF0A4000);
            gdl = put(gdl, 0xFCFFFFFF, 0xFFFCF87C);
            gdl = loadProxy(gdl, l.stand, 0x7094050, 0x94050);
        } else {
            gdl = put(gdl, 0xB900031D, 0x504240);
            gdl = put(gdl, 0xFCFF99FF, 0xFF30FE7F);
            gdl = loadProxy(gdl, l.stand, 0x7094250, 0x94250);
        }
        gdl = put(gdl, 0x06000000, addr(l.gdl));
    }
    // Turns back on geometry mode bit 1, which the 0xB6 command above cleared; the other bits
    // cleared there stay off for whatever is drawn next.
    gdl = put(gdl, 0xB7000000, 1);
    return put(gdl, 0xE7000000, 0);
}

Gfx_le* kelmSkyRender(Gfx_le* gdl) {
    const s32 stage = lvlGetCurrentStageToLoad();
    if (stage != kDomeStage || !kelmLevelRouteWanted(stage)) {
        return nullptr;
    }
    const EnvironmentRecord* env = fogGetCurrentEnvironmentp();
    if (env == nullptr || env->Sky.IsWater) {
        return nullptr;
    }
    // True on the first view, or after a reset.
    if (s_sky.stage != stage) {
        kelmsky::build(stage);
    }
    if (!s_sky.ok || g_CurrentPlayer == nullptr) {
        return nullptr;
    }
    f32 z[2];
    viGetZRange(z);
    // Allocated only after all checks have passed, so views without a dome use no matrix memory.
    Mtx* mv = dynAllocateMatrix();
    Mtx* proj = dynAllocateMatrix();
    return kelmSkyDraw(gdl, camGetWorldToScreenMtxf(), currentPlayerGetProjectionMatrixF(), z[1], mv, proj);
}

const KSky* kelmSkyRecord(void) {
    return &s_sky;
}

void kelmSkyResetForTest(void) {
    // -2 never equals kDomeStage, so the next render of that stage builds again.
    clearRecord(-2);
}
