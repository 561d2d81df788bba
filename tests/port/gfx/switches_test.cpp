// Environment switches of the interpreter and triangle set-up; each is read once per
// process, so every case sets its switch before the first command that reads it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <string>

#include "gfx_test_common.h"

using gfxtest::fv;
using tst::DlBuilder;

namespace {

// Shared by the cases below: each sets its variable first, runs a display list, then reads the
// interpreter's state, the recorded backend calls or the log.
class Switches : public gfxtest::GfxTest {
  protected:
    // Returns how many triangles reached the backend, 0 when the one drawn was dropped. It flushes
    // before counting so that a triangle still held in a batch is included, and sums over the
    // draws so that their number does not matter.
    size_t drawOne(const std::vector<PortFloatVtx>& v, u32 geometry) {
        DlBuilder b = shadeList();
        b.setGeometry(geometry).floatVertices(3, 0, floatVerts(v)).tri1(0, 1, 2);
        run(b.end());
        gfx_flush();
        size_t n = 0;
        for (const auto* d : rec().draws()) {
            n += d->tris;
        }
        return n;
    }
};

TEST_F(Switches, NoFogZeroesTheFogFactors) {
    setenv("QF_NOFOG", "1", 1);
    // Nonzero fog values go in by both commands, so the zeros read back cannot simply be what was
    // sent.
    run(DlBuilder().fog(100, 20).fogFactor(false, false, 3.0f).end());
    EXPECT_EQ(g_rsp.fog_mul, 0.0f);
    EXPECT_EQ(g_rsp.fog_offset, 0.0f);
}

TEST_F(Switches, NoCullDrawsBackFacesAndKeepsFarVertices) {
    setenv("QF_NOCULL", "1", 1);
    // The winding is clockwise with y up: edges (0, 0.5) and (0.5, 0) give a cross product of
    // -0.25, so back-face culling would drop it.
    EXPECT_EQ(drawOne({fv(0, 0, 0, 1), fv(0, 0.5f, 0, 1), fv(0.5f, 0, 0, 1)}, GFX_GEO_CULL_BACK), 1u);
    run(DlBuilder().floatVertices(1, 0, floatVerts({fv(0, 0, 2, 1)})).end());
    EXPECT_EQ(g_rsp.loaded_vertices[0].clip_rej, 32) << "float vertices always flag z > w";
    Vtx v{};
    v.ob[2] = 2;
    // An identity projection, so z = 2 against w = 1 repeats the float vertex's case above through
    // the console vertex path.
    const float p[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    run(DlBuilder()
            .matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, arena.putBytes(p, sizeof(p)))
            .vertices(1, 0, arena.put(v))
            .end());
    EXPECT_EQ(g_rsp.loaded_vertices[0].clip_rej, 0) << "console vertices do not with QF_NOCULL";
}

TEST_F(Switches, NoNearClipDrawsTrianglesBehindTheCamera) {
    setenv("QF_NEARCLIP", "0", 1);
    // Every w is -1, and geometry 0 asks for no culling, so facing cannot decide the count. Here
    // the value "0" turns the clipping off.
    EXPECT_EQ(drawOne({fv(0, 0, 0, -1), fv(0.5f, 0, 0, -1), fv(0, 0.5f, 0, -1)}, 0), 1u);
}

TEST_F(Switches, NoDepthTurnsTheDepthTestOff) {
    setenv("QF_NODEPTH", "1", 1);
    drawOne({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)}, GFX_GEO_ZBUFFER);
    // Comparing the whole list also fails on a second depth call, not just on a wrong first one.
    const std::vector<std::string> expected = {"set_depth_mode(0,0,0,0,0,0)"};
    EXPECT_EQ(rec().texts({"set_depth_mode"}), expected);
}

TEST_F(Switches, CombineTraceLogsEachDistinctPairOnce) {
    setenv("QF_D172", "1", 1);
    testing::internal::CaptureStderr();
    run(DlBuilder()
            .raw(0xFC1219FFull, 0xFFFFFFFFull)
            .raw(0xFC1219FFull, 0xFFFFFFFFull)
            .otherMode(0x300000, 0)
            .raw(0xFC121824ull, 0xFF5BFFF8ull)
            .end());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("D172: SETCOMBINE w0=fc1219ff w1=ffffffff  cycletype=0 (1CYC)"), std::string::npos)
        << err;
    EXPECT_NE(err.find("D172: SETCOMBINE w0=fc121824 w1=ff5bfff8  cycletype=3 (FILL)"), std::string::npos)
        << err;
    // The second search starts one past the first hit, so finding nothing means the repeated pair
    // added no line.
    EXPECT_EQ(err.find("w0=fc1219ff", err.find("w0=fc1219ff") + 1), std::string::npos) << "logged once";
}

TEST_F(Switches, PerfStatTimesFrames) {
    setenv("QF_PERFSTAT", "1", 1);
    const auto* list = static_cast<const Gfx_le*>(arena.host(DlBuilder().end().place(arena)));
    gfx_run(list);
    gfx_run(list);
    // Three runs leave two gaps; this one alone exceeds 20 ms. A slow machine may stretch the
    // other too, hence at least 1.
    usleep(25000);
    gfx_run(list);
    EXPECT_EQ(g_gfx_perf.frames, 3u);
    EXPECT_GE(g_gfx_perf.over20, 1u) << "the 25 ms gap";
    EXPECT_GE(g_gfx_perf.interval_max_ms, 25.0);
    EXPECT_GE(g_gfx_perf.run_ms, g_gfx_perf.list_ms);
}

TEST_F(Switches, NoPerfStatWithoutTheSwitch) {
    // The variable may be inherited from the environment the test is started in.
    unsetenv("QF_PERFSTAT");
    gfx_run(static_cast<const Gfx_le*>(arena.host(DlBuilder().end().place(arena))));
    EXPECT_EQ(g_gfx_perf.frames, 0u);
}

class VertexTrace : public Switches {
  protected:
    std::string loadTwo() {
        Vtx v[2] = {};
        v[0].ob[0] = 1, v[0].ob[1] = 2, v[0].ob[2] = 3;
        v[1].ob[0] = -4, v[1].ob[1] = 5, v[1].ob[2] = 6;
        const u32 a = arena.putBytes(v, sizeof(v));
        testing::internal::CaptureStderr();
        run(DlBuilder().vertices(2, 0, a).end());
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(VertexTrace, LogsVertexCommandsInsideTheFrameRange) {
    setenv("QF_D75V", "0-3", 1);
    const std::string err = loadTwo();
    // Each range spans both vertices: x is 1 and -4, giving [-4,1], while raw0 is the first vertex
    // alone.
    EXPECT_NE(err.find(" n=2 di=0 raw0=(1,2,3) x[-4,1] y[2,5] z[3,6] w[1,1] MPt=(0.0,0.0,0.0)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("D75V: f=0 vtx=0x704"), std::string::npos) << err;
}

TEST_F(VertexTrace, SilentOutsideTheFrameRange) {
    // The load happens in frame 0, as the case above shows, which lies below 5.
    setenv("QF_D75V", "5-9", 1);
    EXPECT_EQ(loadTwo().find("D75V"), std::string::npos);
}

} // namespace
