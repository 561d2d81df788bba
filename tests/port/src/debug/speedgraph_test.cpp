// The speed graph: marker rings, the graph's segments and the utilisation figures.
#include "debug/speedgraph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/vi.h"
#include "debug/debugtext.h"
#include "game/main/frametiming.h"

namespace {

void resetMarkers() {
    memset(gSpeedGraphMarkers, 0, sizeof gSpeedGraphMarkers);
    for (s32 t = 0; t < SPEEDGRAPH_TRACKS; t++) {
        gSpeedGraphMarkerHeadIndices[t] = 1;
        gSpeedGraphMarkerNextIndices[t] = 0;
        gSpeedGraphMarkerIndices[t] = 0;
        gSpeedGraphMarkerFlags[t] = 0;
    }
}

TEST(SpeedGraph, AudioBitIsSetAndClearedOnTheCurrentState) {
    resetMarkers();
    speedgraphMarkerHandler(0x40001); // state 4 on track 1
    speedgraphMarkerHandler(0x30001); // audio starts
    speedgraphMarkerHandler(0x60001); // audio ends
    EXPECT_EQ(gSpeedGraphMarkers[1][1].markerFlags, 4u);
    EXPECT_EQ(gSpeedGraphMarkers[1][2].markerFlags, 0x8004u);
    EXPECT_EQ(gSpeedGraphMarkers[1][3].markerFlags, 4u);
    EXPECT_EQ(gSpeedGraphMarkerHeadIndices[1], 4);
    EXPECT_EQ(gSpeedGraphMarkerHeadIndices[0], 1); // other tracks untouched
}

TEST(SpeedGraph, ThirtyTwoMarkersWithoutACommitOverwriteTheOldest) {
    resetMarkers();
    for (s32 i = 0; i < 33; i++) {
        speedgraphMarkerHandler(0x20000 | 2);
    }
    // Slots 1..31, then 0, then 1 again.
    EXPECT_EQ(gSpeedGraphMarkerHeadIndices[2], 2);
    speedgraphMarkerHandler(0x10002);
    EXPECT_EQ(gSpeedGraphMarkers[2][2].markerFlags, 1u);
    EXPECT_EQ(gSpeedGraphMarkerHeadIndices[2], 3);
}

TEST(SpeedGraph, AnUnknownTrackIsIgnored) {
    resetMarkers();
    speedgraphMarkerHandler(0x20003);
    speedgraphMarkerHandler(0x2FFFF);
    for (s32 t = 0; t < SPEEDGRAPH_TRACKS; t++) {
        EXPECT_EQ(gSpeedGraphMarkerHeadIndices[t], 1);
    }
}

TEST(SpeedGraph, UpdateAndCommitTakeTheLastWrittenSlot) {
    resetMarkers();
    speedgraphMarkerHandler(0x20000);
    speedgraphMarkerHandler(0x10000);
    speedgraphMarkerUpdate();
    EXPECT_EQ(gSpeedGraphMarkerNextIndices[0], 2);
    EXPECT_EQ(gSpeedGraphMarkerNextIndices[1], 0); // head 1: the slot before it
    EXPECT_EQ(gSpeedGraphMarkerIndices[0], 0);
    speedgraphMarkerCommit();
    EXPECT_EQ(gSpeedGraphMarkerIndices[0], 2);
    EXPECT_EQ(g_speedGraphLastOsCount, g_speedGraphCurrentOsCount);
}

TEST(SpeedGraph, TheGraphHasOneBarPerDrawnSegmentAndStaysInsideItsList) {
    resetMarkers();
    // Track 0: from the frame start, state 0 for 1 tick, state 2 for 2 ticks, a gap of 1 tick
    // (state 1), then state 4 for half a tick.
    const u32 start = 1000000;
    const u32 tick = 775875;
    gSpeedGraphMarkers[0][0] = {2, start + tick};
    gSpeedGraphMarkers[0][1] = {1, start + 3 * tick};
    gSpeedGraphMarkers[0][2] = {4, start + 4 * tick};
    gSpeedGraphMarkers[0][3] = {0, start + 4 * tick + tick / 2};
    gSpeedGraphMarkerHeadIndices[0] = 4;
    g_speedGraphLastOsCount = start;
    for (s32 t = 1; t < SPEEDGRAPH_TRACKS; t++) {
        gSpeedGraphMarkerHeadIndices[t] = gSpeedGraphMarkerIndices[t] = 0;
    }
    // Rebuild on this call: parity of the call differs from the flag.
    speedGraphCounterForFrames = 0;
    speedgraphframes = 1;
    toggleFlag = 1;
    frameToggle = 1; // becomes 2: parity 0 differs from 1
    const s32 built = gSpeedGraphDisplayListIndex;
    speedgraphRenderGraph();
    EXPECT_EQ(gSpeedGraphDisplayListIndex, built ^ 1);
    int fills = 0, syncs = 0;
    bool ended = false;
    u32 colours[8];
    for (const Gfx_le& g : gSpeedGraphDisplayLists[built]) {
        const u32 op = static_cast<u32>(g.w0 >> 24);
        if (op == 0xF7 && fills < 8) {
            colours[fills++] = static_cast<u32>(g.w1);
        }
        if (op == 0xE7) {
            syncs++;
        }
        if (op == 0xB8) {
            ended = true;
            break;
        }
    }
    EXPECT_TRUE(ended);
    // Bars: black (state 0), red (2), red (4); the gap draws none; then the three grid lines.
    ASSERT_GE(fills, 3);
    EXPECT_EQ(colours[0], 0x00010001u); // black, 5-5-5-1
    EXPECT_EQ(colours[1], 0xF801F801u); // (255, 0, 0)
    EXPECT_EQ(colours[2], 0xD801D801u); // (219, 0, 0) -> 27 << 11
    EXPECT_EQ(syncs, 1 + 4);            // the set-up's and one per segment
    // Not rebuilt on the next call.
    speedgraphRenderGraph();
    EXPECT_EQ(gSpeedGraphDisplayListIndex, built ^ 1);
}

TEST(SpeedGraph, AFullRingOfMarkersOnEveryTrackFitsTheList) {
    resetMarkers();
    for (s32 t = 0; t < SPEEDGRAPH_TRACKS; t++) {
        for (s32 i = 0; i < SPEEDGRAPH_MARKERS; i++) {
            gSpeedGraphMarkers[t][i] = {static_cast<u32>(i % 2 ? 2 : 4), 100u + 1000u * static_cast<u32>(i)};
        }
        gSpeedGraphMarkerIndices[t] = 1;
        gSpeedGraphMarkerHeadIndices[t] = 0; // 31 markers to walk
    }
    g_speedGraphLastOsCount = 0;
    frameToggle = toggleFlag == 1 ? 1 : 0;
    const s32 built = gSpeedGraphDisplayListIndex;
    speedgraphRenderGraph();
    ASSERT_EQ(gSpeedGraphDisplayListIndex, built ^ 1);
    bool ended = false;
    for (const Gfx_le& g : gSpeedGraphDisplayLists[built]) {
        if ((g.w0 >> 24) == 0xB8) {
            ended = true;
        }
    }
    EXPECT_TRUE(ended);
}

struct Use {
    u32 c[4];
    f32 utz, rsp, tex;
};

TEST(SpeedGraph, UtilisationFiguresAndTheZeroCounter) {
    const Use cases[] = {
        {{0, 0, 0, 0}, 0, 0, 0},         // the host's counters
        {{0, 50, 7, 20}, 0, 0, 0},       // never divides by c0 = 0
        {{200, 150, 0, 50}, 50, 25, 25}, // (150-50)*100/200, (200-150)*100/200, 50*100/200
        {{1000, 1000, 0, 0}, 100, 0, 0},
    };
    for (const Use& u : cases) {
        f32 out[3];
        speedgraphUtilisation(u.c, out);
        EXPECT_EQ(out[0], u.utz);
        EXPECT_EQ(out[1], u.rsp);
        EXPECT_EQ(out[2], u.tex);
    }
}

std::string cells(s32 x, s32 y, s32 n) {
    std::string s;
    for (s32 i = 0; i < n; i++) {
        const u8 c = g_DebugMenuTextBuffer[x + i][y][0];
        s += c ? static_cast<char>(c) : '.';
    }
    return s;
}

TEST(SpeedGraph, MetricsTextEveryTwentyTicks) {
    viSetXY(320, 240);
    debmenuResetBuffer();
    g_speedGraphCountAccumulator = 0;
    g_speedGraphMaxSeenCount = 0;
    Gfx_le list[4];
    speedgraphframes = 3;
    for (int i = 0; i < 6; i++) { // 18 ticks: no text yet
        EXPECT_EQ(speedgraphDisplayMetrics(list), list + 1);
        EXPECT_EQ(list[0].w0 >> 24, 0x06u);
    }
    EXPECT_EQ(g_DebugMenuTextBuffer[13][6][0], 0);
    speedgraphframes = 4; // 22 ticks, largest 4 = this frame
    speedgraphDisplayMetrics(list);
    // (8, 5) from the origin (5, 1) is cell (13, 6).
    EXPECT_EQ(cells(13, 6, 7), "utz  0%");
    EXPECT_EQ(cells(13, 7, 7), "rsp  0%");
    EXPECT_EQ(cells(13, 8, 7), "tex  0%");
    EXPECT_EQ(cells(33, 6, 5), "15 hz");
    EXPECT_EQ(cells(33, 7, 9), " 4 frames");
    EXPECT_EQ(g_speedGraphCountAccumulator, 2);
    EXPECT_EQ(g_speedGraphMaxSeenCount, 0);
    // A slow frame among fast ones shows the largest in brackets.
    for (int i = 0; i < 8; i++) { // 2 + 6 + 7 x 2 = 22
        speedgraphframes = i == 0 ? 6 : 2;
        speedgraphDisplayMetrics(list);
    }
    EXPECT_EQ(cells(33, 7, 14), " 2 frames [ 6]");
}

TEST(SpeedGraph, CompileTime) {
    EXPECT_STREQ(get_compile_time(), "Jul 10 1997 14:53:37");
}

} // namespace
