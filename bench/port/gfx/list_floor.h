/*
 * Walks a display list command by command, does the arithmetic it calls for and returns how many
 * triangles passed the tests. Matrix commands change the projection or the top of the model-view
 * stack and then refresh their cached product, which vertex loads read. Triangles use the stored
 * results, so a matrix change after a load does not move vertices already loaded. Each frame
 * resets the matrices, segments and geometry flags, while the vertex slots and the position in the
 * output buffer carry over to the next.
 */
#pragma once
// The floor the renderer's benchmarks measure a list against: a minimal interpreter of the same
// list. It follows its calls, branches and segments, converts its fixed-point matrices and
// composes them (a stack of model-views, the projection), transforms each loaded vertex once and,
// for each triangle, tests its facing and writes position, texture coordinates and colour of its
// corners. Any renderer of the list does at least that work.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/addr.h"
#include "gfx/interpreter.h"
#include "gfx/matrix.h"
#include "gfx/triangles.h"

namespace benchfloor {

// triangle() copies the first ten floats as one block, so they must stay together in this order,
// with clip after them.
struct FloorVertex {
    float x, y, z, w, u, v;
    float rgba[4];
    u32 clip;
};

class ListFloor {
  public:
    int frame(const Gfx_le* dl) {
        tris_ = 0;
        geometry_ = 0;
        depth_ = 0;
        std::memset(segments_, 0, sizeof segments_);
        identity(proj_);
        identity(stack_[0]);
        compose();
        run(reinterpret_cast<uintptr_t>(dl), 0);
        // len_ is unsigned, so the index falls back to 0 while nothing has been written.
        benchmark::DoNotOptimize(out_[len_ > 0 ? len_ - 1 : 0]);
        return tris_;
    }

  private:
    static void identity(float m[4][4]) {
        std::memset(m, 0, 16 * sizeof(float));
        for (int i = 0; i < 4; i++) {
            m[i][i] = 1.0f;
        }
    }
    // The result is built in a local array because callers pass one matrix as both input and
    // output, as in mul(m, proj_, proj_). Vertices are row vectors, so the product applies a
    // first, then b.
    static void mul(const float a[4][4], const float b[4][4], float out[4][4]) {
        float r[4][4];
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
            }
        }
        std::memcpy(out, r, sizeof r);
    }
    // With segments_[5] at 0x80200000, 0x05000100 becomes 0x80200100. A segment whose base is 0
    // counts as unset and goes to seg_addr, as does any wider address.
    u64 resolve(u64 w1) const {
        const u32 v = static_cast<u32>(w1);
        const u32 seg = v >> 24;
        if (w1 < 0x100000000ull && seg >= 1 && seg <= 15 && segments_[seg] != 0) {
            return segments_[seg] + (v & 0xFFFFFF);
        }
        return seg_addr(w1);
    }
    void compose() { mul(stack_[depth_], proj_, mp_); }
    void vertices(const u8* src, int n, int dest) {
        // A load that would run past slot 63 is cut short there.
        for (int i = 0; i < n && dest + i < 64; i++) {
            Vtx v;
            std::memcpy(&v, src + i * sizeof(Vtx), sizeof(v));
            FloorVertex& d = vtx_[dest + i];
            const float ox = v.ob[0], oy = v.ob[1], oz = v.ob[2];
            d.x = ox * mp_[0][0] + oy * mp_[1][0] + oz * mp_[2][0] + mp_[3][0];
            d.y = ox * mp_[0][1] + oy * mp_[1][1] + oz * mp_[2][1] + mp_[3][1];
            d.z = ox * mp_[0][2] + oy * mp_[1][2] + oz * mp_[2][2] + mp_[3][2];
            d.w = ox * mp_[0][3] + oy * mp_[1][3] + oz * mp_[2][3] + mp_[3][3];
            d.u = v.tc[0] / 32.0f;
            d.v = v.tc[1] / 32.0f;
            for (int c = 0; c < 4; c++) {
                d.rgba[c] = v.cn[c] / 255.0f;
            }
            // One bit per side of the view that the vertex lies beyond; depth is not tested.
            d.clip = (d.x < -d.w ? 1u : 0u) | (d.x > d.w ? 2u : 0u) | (d.y < -d.w ? 4u : 0u) |
                     (d.y > d.w ? 8u : 0u);
        }
    }
    void triangle(int a, int b, int c) {
        const FloorVertex* p[3] = {&vtx_[a], &vtx_[b], &vtx_[c]};
        for (const FloorVertex* q : p) {
            // One corner with w at or below zero drops the whole triangle, which also keeps the
            // divisions below from dividing by zero.
            if (q->w <= 0.0f) {
                return;
            }
        }
        // Dropped only if all three corners are beyond the same side: 1, 1 and 5 share bit 1,
        // while 1, 2 and 4 share none and go on.
        if (p[0]->clip & p[1]->clip & p[2]->clip) {
            return;
        }
        const float dx1 = p[0]->x / p[0]->w - p[1]->x / p[1]->w, dy1 = p[0]->y / p[0]->w - p[1]->y / p[1]->w;
        const float dx2 = p[2]->x / p[2]->w - p[1]->x / p[1]->w, dy2 = p[2]->y / p[2]->w - p[1]->y / p[1]->w;
        // Corners (0,0), (1,0), (0,1) give -1, so with y up a counter-clockwise triangle survives
        // back culling. Zero area is dropped by either flag.
        const float cross = dx1 * dy2 - dy1 * dx2;
        if (((geometry_ & GFX_GEO_CULL_BACK) && cross >= 0.0f) ||
            ((geometry_ & GFX_GEO_CULL_FRONT) && cross <= 0.0f)) {
            return;
        }
        // The buffer is reused from its start once another 30 floats would not fit.
        if (len_ + 30 > sizeof(out_) / sizeof(out_[0])) {
            len_ = 0;
        }
        for (const FloorVertex* q : p) {
            std::memcpy(out_ + len_, q, 10 * sizeof(float));
            len_ += 10;
        }
        tris_++;
    }
    void run(u64 pc, int nesting) {
        if (nesting > 16) {
            return;
        }
        for (;;) {
            const void* cp = gfx_mem(pc, sizeof(Gfx_le));
            if (cp == nullptr) {
                return;
            }
            Gfx_le c;
            std::memcpy(&c, cp, sizeof(c));
            const u8 op = static_cast<u8>(c.w0 >> 24);
            // Advanced before the switch, so a called list returns to the next command and a
            // branch can simply replace pc.
            pc += sizeof(Gfx_le);
            switch (op) {
            case GFX_OP_END:
                return;
            case GFX_OP_DL:
                // A branch does not add to the nesting; only a call does.
                if ((c.w0 >> 16) & 1) {
                    pc = resolve(c.w1);
                } else {
                    run(resolve(c.w1), nesting + 1);
                }
                break;
            case GFX_OP_VERTEX: {
                const int n = static_cast<int>((c.w0 >> 4) & 0xFFF);
                const auto* src = static_cast<const u8*>(gfx_mem(resolve(c.w1), n * sizeof(Vtx)));
                if (src != nullptr) {
                    vertices(src, n, static_cast<int>((c.w0 >> 16) & 15));
                }
                break;
            }
            case GFX_OP_TRI4:
                for (int k = 0; k < 4; k++) {
                    // For k = 0, a low byte of 0x10 in w1 and a low digit of 2 in w0 give corners
                    // 0, 1, 2. All zeros marks an unused place.
                    const int a = (c.w1 >> (8 * k)) & 15, b = (c.w1 >> (8 * k + 4)) & 15,
                              cc = (c.w0 >> (4 * k)) & 15;
                    if (a != 0 || b != 0 || cc != 0) {
                        triangle(a, b, cc);
                    }
                }
                break;
            case GFX_OP_TRI1:
                // Indices are stored times ten: 0x14 is slot 2. The largest byte gives 25, within
                // the 64 slots.
                triangle(static_cast<int>((c.w1 >> 16) & 0xFF) / 10,
                         static_cast<int>((c.w1 >> 8) & 0xFF) / 10, static_cast<int>(c.w1 & 0xFF) / 10);
                break;
            case GFX_OP_MATRIX: {
                const void* at = gfx_mem(resolve(c.w1), sizeof(Mtx));
                if (at == nullptr) {
                    break;
                }
                Mtx fixed;
                std::memcpy(&fixed, at, sizeof(fixed));
                float m[4][4];
                gfx_mtx_to_float(&fixed, m);
                const u32 flags = (c.w0 >> 16) & 0xFF;
                if (flags & GFX_MTX_PROJECTION) {
                    if (flags & GFX_MTX_LOAD) {
                        std::memcpy(proj_, m, sizeof m);
                    } else {
                        mul(m, proj_, proj_);
                    }
                } else {
                    // With the stack full the push is skipped, and the load or multiply below
                    // changes the current top instead.
                    if ((flags & GFX_MTX_PUSH) && depth_ + 1 < kStack) {
                        std::memcpy(stack_[depth_ + 1], stack_[depth_], sizeof stack_[0]);
                        depth_++;
                    }
                    if (flags & GFX_MTX_LOAD) {
                        std::memcpy(stack_[depth_], m, sizeof m);
                    } else {
                        mul(m, stack_[depth_], stack_[depth_]);
                    }
                }
                compose();
                break;
            }
            case GFX_OP_POP_MATRIX:
                if (depth_ > 0) {
                    depth_--;
                    compose();
                }
                break;
            case GFX_OP_MOVE_WORD:
                if ((c.w0 & 0xFF) == GFX_MW_SEGMENT) {
                    const u32 v = static_cast<u32>(c.w1);
                    // The field is a byte offset: 0x14 selects segment 5. A small non-zero base
                    // such as 0x200000 is stored as 0x80200000, and 0 stays 0 so that resolve()
                    // sees it as unset.
                    segments_[((c.w0 >> 8) & 0xFFFF) / 4 & 15] =
                        v != 0 && v <= 0xFFFFFF ? 0x80000000u + v : v;
                }
                break;
            case GFX_OP_SET_GEOMETRY:
                geometry_ |= static_cast<u32>(c.w1);
                break;
            case GFX_OP_CLEAR_GEOMETRY:
                geometry_ &= ~static_cast<u32>(c.w1);
                break;
            default:
                break;
            }
        }
    }

    static constexpr int kStack = 11;
    float proj_[4][4], stack_[kStack][4][4], mp_[4][4];
    int depth_ = 0;
    u32 segments_[16] = {};
    u32 geometry_ = 0;
    FloorVertex vtx_[64];
    float out_[4096 * 30];
    size_t len_ = 0;
    int tris_ = 0;
};

} // namespace benchfloor
