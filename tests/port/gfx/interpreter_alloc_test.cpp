// The interpreter allocates nothing per command: once its combiners and programs exist, a
// whole frame runs without a single heap allocation. This program counts every allocation.
#include <gtest/gtest.h>

#include <cstdlib>

#include "alloc_count.h"
#include "gfx_test_common.h"

namespace {

using gfxtest::fv;
using tst::DlBuilder;

class NoAllocation : public gfxtest::GfxTest {};

TEST_F(NoAllocation, ASecondFrameAllocatesNothing) {
    // 600 triangles of 1/800 of the view each: a frame's fill well inside its bound.
    const u32 verts =
        floatVerts({fv(0, 0, 0, 1), fv(0.1f, 0, 0, 1), fv(0, 0.1f, 0, 1), fv(0.1f, 0.1f, 0, 1)});
    const u32 inner = (DlBuilder().floatVertices(4, 0, verts).tri1(0, 1, 2).tri1(1, 3, 2).end()).place(arena);
    DlBuilder b = shadeList();
    b.colorImage(0x00200000).fillColor(0xFFFF);
    for (int i = 0; i < 300; i++) {
        b.call(inner).depthBias(static_cast<s16>(i % 2));
    }
    b.texRect(0, 0, 100, 100, 0, 0, 0, 1024, 1024).fillRect(0, 0, 40, 40).scissor(0, 0, 400, 400);
    const u32 list = b.end().place(arena);
    gfx_run_dl(list);
    gfx_flush();
    rec().enabled = false;
    const int64_t blocks = tst::allocationsDuring([&] {
        for (int f = 0; f < 3; f++) {
            gfx_run_dl(list);
            gfx_flush();
        }
    });
    rec().enabled = true;
    EXPECT_EQ(blocks, 0);
    EXPECT_GT(s_perf_tris, 4u * 600) << "the frames did draw";
}

} // namespace
