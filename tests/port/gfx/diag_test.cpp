// Render diagnostics: the tall-triangle and depth-fight traces behind their switches, the
// tick statistics and the camera slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "gfx/diag.h"
#include "gfx_test_common.h"
#include "video/video_internal.h"

using gfxtest::fv;
using tst::DlBuilder;

namespace {
// A reference to the live counter, so a test picks the frame that the traces see. SetUp below does
// not set it, so a test that checks a frame number must store one first.
std::atomic<u32>& s_frame = videoTestFrameCounter(); // the video code's frame counter
} // namespace

namespace {

// Moves on by one character after a match, which counts lines correctly because the prefixes
// searched for cannot overlap themselves.
size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

class Diag : public gfxtest::GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        // Environment variables last for the whole process, so a switch set by one test would
        // still be on in the next.
        for (const char* v : {"QF_QOLGRATE", "QF_PERFSTAT", "QF_D75D", "QF_ZF", "QF_D303", "QF_D526",
                              "QF_ZFTOL", "QF_ZFBOX", "QF_D526MAX", "QF_D526BOX"}) {
            unsetenv(v);
        }
    }
    // Draws each triangle of three float vertices, repeated n times, and returns standard error.
    std::string draw(const std::vector<std::vector<PortFloatVtx>>& tris, int n = 1, bool capture = true) {
        DlBuilder b = shadeList();
        for (const auto& t : tris) {
            // One vertex load per triangle, then n draws from the same three slots; the frame
            // records below count these as V and T commands.
            b.floatVertices(3, 0, floatVerts(t));
            for (int i = 0; i < n; i++) {
                b.tri1(0, 1, 2);
            }
        }
        // The exit test needs this path: it matches the child's own standard error, which a
        // capture would take away.
        if (!capture) {
            run(b.end());
            gfx_flush();
            return "";
        }
        testing::internal::CaptureStderr();
        run(b.end());
        // Flushed before the text is collected, so what is printed when the last batch is drawn is
        // included.
        gfx_flush();
        return testing::internal::GetCapturedStderr();
    }
    // 0.1 wide and 0.6 high. Only the first vertex is given a colour, which lets a trace show that
    // it read that vertex.
    static std::vector<PortFloatVtx> tall() {
        return {fv(0, 0, 0, 1, 10, 20, 30), fv(0.1f, 0, 0, 1), fv(0, 0.6f, 0, 1)};
    }
    // A small triangle near the centre at depth d / 255 (half a step above, so the floor is d).
    static std::vector<PortFloatVtx> atDepth(int d) {
        // Without the half step, rounding in the division could put d just below its own value and
        // the floor would give d - 1.
        const float z = (static_cast<float>(d) + 0.5f) / 255.0f;
        // The corners are the same for every depth, so all these triangles share the centroid
        // (0.107, 0.107), from 0.32 / 3, and fall into one cell of the depth history.
        return {fv(0.1f, 0.1f, z, 1), fv(0.12f, 0.1f, z, 1), fv(0.1f, 0.12f, z, 1)};
    }
};

TEST_F(Diag, AllOffPrintsNothing) {
    // The tall triangle would print a D303 line if that switch were on.
    const std::string err = draw({tall(), atDepth(100), atDepth(103), atDepth(101)}, 3);
    EXPECT_FALSE(gfx_tri_dbg());
    EXPECT_EQ(err.find("D303:"), std::string::npos) << err;
    EXPECT_EQ(err.find("ZF:"), std::string::npos) << err;
}

TEST_F(Diag, EmptySwitchLeavesTracesOff) {
    // Set but empty is not the same as unset: getenv returns a pointer to an empty string, so
    // testing for null alone would switch the trace on.
    setenv("QF_D75D", "", 1);
    setenv("QF_D303", "", 1);
    const std::string err = draw({tall()});
    EXPECT_FALSE(gfx_tri_dbg());
    EXPECT_EQ(err.find("D303:"), std::string::npos) << err;
}

TEST_F(Diag, D526AloneSwitchesTheTriangleTracesOn) {
    // SetUp has cleared the other switches, so this one has to open the gate by itself.
    setenv("QF_D526", "5", 1);
    EXPECT_TRUE(gfx_tri_dbg());
}

TEST_F(Diag, TallTriangleIsReported) {
    setenv("QF_D303", "1", 1);
    s_frame = 42;
    const std::string err = draw({tall()});
    // Bounds (0,0)-(0.1,0.6): h 0.6, w 0.1, aspect 6; the first vertex's colour.
    EXPECT_NE(
        err.find("D303: f=42 ndc=(0.000,0.000)-(0.100,0.600) h=0.600 w=0.100 asp=6.0 bl=0 blc=0 oml=0x"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find(" wavg=1.0 c0=(10,20,30)\n"), std::string::npos) << err;
    EXPECT_EQ(countOf(err, "D303:"), 1u);
}

TEST_F(Diag, TallTriangleLimits) {
    setenv("QF_D303", "1", 1);
    // Too wide (aspect 2), too short (0.4), and wholly above 0.9.
    const std::string err = draw({{fv(0, 0, 0, 1), fv(0.3f, 0, 0, 1), fv(0, 0.6f, 0, 1)},
                                  {fv(0, 0, 0, 1), fv(0.1f, 0, 0, 1), fv(0, 0.4f, 0, 1)},
                                  {fv(0, 0.92f, 0, 1), fv(0.05f, 0.92f, 0, 1), fv(0, 1.5f, 0, 1)}});
    // The first keeps the 0.6 height of tall() but is 0.3 wide, and the second keeps its 0.1 width
    // but is 0.4 high, so each differs from the reported shape in one respect.
    EXPECT_EQ(err.find("D303:"), std::string::npos) << err;
    // At most 200 lines in a run.
    EXPECT_EQ(countOf(draw({tall()}, 230), "D303:"), 200u);
}

TEST_F(Diag, DepthFightIsReportedAtTheFifthOscillation) {
    setenv("QF_ZF", "1", 1);
    s_frame = 9;
    // Depth history of one cell, tolerance 2: the fifth oscillation comes with depth 100 after
    // 100 103 101 102 99 104 98 101, against the history value 101.
    std::vector<std::vector<PortFloatVtx>> tris;
    for (int d : {100, 103, 101, 102, 99, 104, 98, 101}) {
        tris.push_back(atDepth(d));
    }
    // Eight depths are still one short of a report. The ninth comes in a separate run, so the cell
    // must keep its history across runs and flushes.
    EXPECT_EQ(draw(tris).find("ZF:"), std::string::npos);
    const std::string err = draw({atDepth(100)});
    // dprev is the new depth minus the history value, 100 - 101 = -1.
    EXPECT_NE(err.find("ZF: f=9 z24=100 dprev=-1 osc=5 ndc=(0.107,0.107) oml=0x"), std::string::npos) << err;
    EXPECT_NE(err.find(" wavg=1.0\n"), std::string::npos) << err;
    EXPECT_EQ(countOf(err, "ZF:"), 1u);
}

TEST_F(Diag, DepthFightToleranceAndBox) {
    setenv("QF_ZF", "1", 1);
    // The nine depths are those that print a line with the tolerance of 2, so silence here is due
    // to this setting alone.
    setenv("QF_ZFTOL", "0", 1);
    std::vector<std::vector<PortFloatVtx>> tris;
    for (int d : {100, 103, 101, 102, 99, 104, 98, 101, 100}) {
        tris.push_back(atDepth(d));
    }
    EXPECT_EQ(draw(tris).find("ZF:"), std::string::npos) << "no difference is within a tolerance of 0";
}

TEST_F(Diag, DepthFightOutsideTheBoxIsIgnored) {
    setenv("QF_ZF", "1", 1);
    // The box reaches from -0.5 to 0 on both axes, and the centroid at (0.107, 0.107) lies outside
    // it.
    setenv("QF_ZFBOX", "-0.5 -0.5 0 0", 1);
    std::vector<std::vector<PortFloatVtx>> tris;
    for (int d : {100, 103, 101, 102, 99, 104, 98, 101, 100}) {
        tris.push_back(atDepth(d));
    }
    EXPECT_EQ(draw(tris).find("ZF:"), std::string::npos);
}

TEST_F(Diag, NonFiniteOrHugeDepthHasNoCell) {
    setenv("QF_ZF", "1", 1);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<PortFloatVtx>> tris;
    for (int d : {100, 103, 101, 102, 99, 104, 98, 101}) {
        tris.push_back(atDepth(d));
    }
    // Between them, triangles whose centroid depth is infinite, NaN or beyond any cell value,
    // and one whose centroid x is NaN: none may enter a cell (the sanitizers watch the casts).
    for (float z : {inf, nan, 1e30f, -1e30f}) {
        // One bad corner is enough to spoil the average of the three. Apart from depth these
        // corners match atDepth, so a triangle wrongly let through would land in the same cell and
        // disturb its history.
        tris.push_back({fv(0.1f, 0.1f, z, 1), fv(0.12f, 0.1f, 0.5f, 1), fv(0.1f, 0.12f, 0.5f, 1)});
    }
    tris.push_back({fv(nan, 0.1f, 0.5f, 1), fv(0.12f, 0.1f, 0.5f, 1), fv(0.1f, 0.12f, 0.5f, 1)});
    EXPECT_EQ(draw(tris).find("ZF:"), std::string::npos);
    // The cell's history is as before: depth 100 is still the fifth oscillation.
    const std::string err = draw({atDepth(100)});
    // The same values as without the bad triangles in between, which shows that they left no mark
    // on the cell.
    EXPECT_NE(err.find("z24=100 dprev=-1 osc=5 "), std::string::npos) << err;
}

TEST_F(Diag, NonFiniteTallTriangleIsNotReported) {
    setenv("QF_D303", "1", 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with NaN are false, so a check that only rejects shapes below a limit would let
    // this one through.
    const std::string err = draw({{fv(nan, nan, 0, 1), fv(nan, 0, 0, 1), fv(0, nan, 0, 1)}});
    EXPECT_EQ(err.find("D303:"), std::string::npos) << err;
}

TEST_F(Diag, CensusOfTheFrameWindow) {
    setenv("QF_D526", "5-6", 1);
    s_frame = 4;
    // Compared with the empty string, so before the window nothing at all may be printed.
    EXPECT_EQ(draw({tall()}), "");
    s_frame = 5;
    std::string err = draw({tall()}, 2);
    EXPECT_EQ(countOf(err, "D526: f=5 ndc=(0.000,0.000)-(0.100,0.600) zw=0.0000 gm=0x"), 2u) << err;
    EXPECT_NE(err.find(" fi=0 tile0[tmem=0 fmt=0 siz=0] pa="), std::string::npos) << err;
    EXPECT_NE(err.find(" va=[255,255] alpha=0 mod=0 inv=0 2cyc=0\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("tile1["), std::string::npos) << "one-cycle mode names one tile";
    EXPECT_EQ(err.find("D526F"), std::string::npos);
    // The first triangle of frame 6 prints the two of frame 5 under one signature.
    s_frame = 6;
    // The summary is printed late and carries the number of the frame that triggers it: f=6 here,
    // with the two triangles of frame 5.
    err = draw({tall()});
    const size_t sum = err.find("D526F: f=6 inbox=2 sigs: (comb=0x");
    ASSERT_NE(sum, std::string::npos) << err;
    // The summary has to come before frame 6's own first line.
    EXPECT_NE(err.find(" a=0)x2 \nD526: f=6 "), std::string::npos) << err;
    s_frame = 7;
    // Frame 6's triangle is still uncounted in any summary, but a draw past the window does not
    // print one.
    EXPECT_EQ(draw({tall()}), "") << "after the window";
}

TEST_F(Diag, CensusLimitAndBox) {
    // A lone number does not mean that frame only: frame 1 is inside the window here.
    setenv("QF_D526", "0", 1);
    setenv("QF_D526MAX", "3", 1);
    setenv("QF_D526BOX", "0.5 0.5 1 1", 1);
    s_frame = 1;
    const std::vector<PortFloatVtx> inBox = {fv(0.6f, 0.6f, 0, 1), fv(0.7f, 0.6f, 0, 1),
                                             fv(0.6f, 0.7f, 0, 1)};
    const std::string err = draw({tall(), inBox}, 5);
    // The five tall triangles are drawn first; if those outside the box used up the limit of 3,
    // none of the later ones would be printed.
    EXPECT_EQ(countOf(err, "D526: "), 3u) << err;
    EXPECT_EQ(err.find("ndc=(0.000,"), std::string::npos) << "outside the box";
}

TEST_F(Diag, CensusSummaryAtExit) {
    // No later frame comes to print the four triangles of frame 3, so their summary is left to the
    // exit handling. That needs std::exit, which runs exit handlers. The frame number printed is
    // the largest 32-bit value, 4294967295, not a real frame, and the brackets are escaped because
    // the text is a regular expression.
    EXPECT_EXIT(
        {
            setenv("QF_D526", "1", 1);
            s_frame = 3;
            draw({tall()}, 4, false);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "D526F: f=4294967295 inbox=4 sigs: \\(comb=0x[0-9a-f]+ oml=0x[0-9a-f]+ omh=0x[0-9a-f]+ a=0\\)x4 ");
}

TEST_F(Diag, FrameRecordsOfTheWindow) {
    setenv("QF_D75D", "100-102", 1);
    // From x = 2 to 3 with w = 1, so all of it lies beyond the right edge and it is rejected as a
    // whole.
    const std::vector<PortFloatVtx> right = {fv(2, 0, 0, 1), fv(3, 0, 0, 1), fv(2, 1, 0, 1)};
    std::string err;
    // One frame before the window and one after it, to check both ends.
    for (u32 f = 99; f <= 103; f++) {
        s_frame = f;
        // Gathered over all frames because a frame's record only appears during the next frame's
        // draws.
        err += draw({tall()}, 2);
        if (f == 101) {
            err += draw({right});
        }
    }
    // Records come out at frames 101 and 102, for frames 100 and 101. Frame 99 is before the
    // window, and frame 102's record would be due at 103, after it.
    EXPECT_EQ(countOf(err, "D75D: "), 2u) << err;
    // Frame 100's record, printed when frame 101 begins.
    EXPECT_NE(
        err.find("D75D: f=101 nv=1 nt=2 maxtri=2 vtxloaded=3 batchhi=2 rej_triv=0 rej_cull=0 emitted=2 "
                 "emit_on=2 emit_off=0 ndc_x=[0.000,0.100] ndc_y=[0.000,0.600] invis=0 col=[10,255] oml=0x"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find(" z=[0.0000,0.0000] znan=0 "), std::string::npos) << err;
    EXPECT_NE(err.find(" seq=VTT\n"), std::string::npos) << err;
    // Frame 101's: two vertex commands, three triangles, one wholly outside.
    EXPECT_NE(
        err.find("D75D: f=102 nv=2 nt=3 maxtri=2 vtxloaded=6 batchhi=2 rej_triv=1 rej_cull=0 emitted=2 "),
        std::string::npos)
        << err;
    EXPECT_NE(err.find(" seq=VTTVT\n"), std::string::npos) << err;
}

TEST_F(Diag, FrameRecordSequenceIsTruncated) {
    setenv("QF_D75D", "1-2", 1);
    s_frame = 1;
    std::string err = draw({atDepth(0)}, 4100); // small: 4,100 of them fill well under a screen
    s_frame = 2;
    err += draw({tall()});
    // The count still covers all 4,100 triangles although the sequence is cut. The message is
    // shortened to keep a failure readable.
    EXPECT_NE(err.find("D75D: f=2 nv=1 nt=4100 "), std::string::npos) << err.substr(0, 300);
    // Only the first eight commands, one V and seven T, stand before the mark.
    EXPECT_NE(err.find(" seq=VTTTTTTT...[trunc]\n"), std::string::npos) << err.substr(0, 600);
}

TEST_F(Diag, PresentationStatisticsEvery300Frames) {
    setenv("QF_PERFSTAT", "1", 1);
    // An empty list, so the triangle and batch sums in the report must be 0.
    const u32 list = tst::DlBuilder().end().place(arena);
    auto frames = [&](int n) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < n; i++) {
            gfx_run(static_cast<const Gfx_le*>(arena.host(list)));
            gfx_end_frame();
        }
        return testing::internal::GetCapturedStderr();
    };
    // 299 frames are one short; the single frame after them is the 300th and prints the report.
    EXPECT_EQ(frames(299).find("PERFSTAT"), std::string::npos);
    std::string err = frames(1);
    EXPECT_EQ(countOf(err, "PERFSTAT pre="), 1u) << err;
    EXPECT_NE(err.find(" | frames=300 dl="), std::string::npos) << err;
    EXPECT_NE(err.find(" tris=0 batches=0\nPERFSTAT spikes: max="), std::string::npos) << err;
    // The sums start again; the frame count goes on.
    EXPECT_EQ(frames(299).find("PERFSTAT"), std::string::npos);
    err = frames(1);
    EXPECT_NE(err.find(" | frames=600 dl="), std::string::npos) << err;
}

TEST_F(Diag, ClipProbeReportEvery100Frames) {
    setenv("QF_QOLGRATE", "1", 1);
    g_safe_area_crop_enabled = false;
    // Viewport values are in quarter pixels: 640 / 4 = 160 and 480 / 4 = 120 are half of a 320 x
    // 240 screen, and also its centre.
    const Vp full = {{{640, 480, 511, 0}, {640, 480, 511, 0}}};
    const u32 verts = floatVerts({fv(0, 0, 0, 1), fv(0.5f, 0, 0, 1), fv(0, 0.5f, 0, 1)});
    DlBuilder b = shadeList();
    b.moveMem(0x80, arena.put(full));
    // A scissor that keeps off column 0 clips every draw under it: one other-mode key, drawn twice.
    b.scissor(0, 0, 1280, 960).floatVertices(3, 0, verts).tri1(0, 1, 2);
    b.scissor(0, 0, 1280, 960).tri1(0, 1, 2);
    run(b.end());
    // The clipped draws are counted as their batch is drawn, so it must be out before a frame end
    // reports them.
    gfx_flush();
    auto frameEnd = [&](u32 f) {
        // The report goes by this counter, so frames 99, 100 and 200 can be tried without running
        // those in between.
        s_frame = f;
        testing::internal::CaptureStderr();
        gfx_end_frame();
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(frameEnd(99).find("D1122QOL"), std::string::npos);
    std::string err = frameEnd(100);
    EXPECT_NE(err.find("D1122QOL f=100 portal_scissors=2 clipped_draws=2 "), std::string::npos) << err;
    EXPECT_NE(err.find("D1122QOL f=100 clip_draws_total=2 window_hist:"), std::string::npos) << err;
    EXPECT_NE(err.find("D1122QOL f=100 clipmode 0x0000 n=2"), std::string::npos) << err;
    // The histogram entry was emptied.
    err = frameEnd(200);
    // With no draws since the last report, the key is left out rather than listed with a count of
    // 0.
    EXPECT_EQ(err.find("clipmode"), std::string::npos) << err;
}

TEST_F(Diag, TickCountsAreReadAndZeroed) {
    u32 b, t, tl, tm, db, us;
    // Reading also zeroes, so this first call only discards what earlier drawing left behind.
    gfx_tick_counts(&b, &t, &tl, &tm, &db, &us);
    draw({tall()}, 3);
    draw({tall()}, 2);
    gfx_tick_counts(&b, &t, &tl, &tm, &db, &us);
    // Each draw() flushes once, giving two batches, with 3 + 2 = 5 triangles between them.
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(t, 5u);
    gfx_tick_counts(&b, &t, &tl, &tm, &db, &us);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(t, 0u);
}

TEST_F(Diag, CameraSlotsWrapAtEight) {
    gfx_camtrace_record(3, 1.5f, -0.25f);
    gfx_camtrace_record(12, 2.0f, 0.5f);
    float yaw = 0, pitch = 0;
    // Slot 11 is 11 - 8 = 3, the first record. The record for 12 went to slot 4 and must not have
    // touched it.
    gfx_camtrace_slot(11, &yaw, &pitch);
    EXPECT_EQ(yaw, 1.5f);
    EXPECT_EQ(pitch, -0.25f);
    gfx_camtrace_slot(4, &yaw, &pitch);
    EXPECT_EQ(yaw, 2.0f);
    EXPECT_EQ(pitch, 0.5f);
}

} // namespace
