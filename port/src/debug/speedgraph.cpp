// The speed graph: timing markers from three threads, a graph of the last frame and its figures.
#include "debug/speedgraph.h"

#include <cstdio>
#include <mutex>

#include "PR/os.h"
#include "core/sched.h"
#include "debug/debugdl.h"
#include "debug/debugtext.h"
#include "game/main/frametiming.h"
#include "game/menu/speedgraph_draw.h"
#include "region.h"

// Records timed state changes in one ring per track and turns them into a bar graph and a few
// lines of text. speedgraphMarkerHandler appends markers, speedgraphMarkerUpdate notes where each
// ring stands at a retrace, and speedgraphMarkerCommit makes that the start of the next graph.
// speedgraphRenderGraph then walks each ring from that start to its head and builds one of two
// display lists, while speedgraphDisplayMetrics calls the other. The rings are shared between
// threads, so writing and walking them happens under s_markerLock.
SpeedGraphMarker gSpeedGraphMarkers[SPEEDGRAPH_TRACKS][SPEEDGRAPH_MARKERS];
// The head is the next slot to write. Starting at 1 leaves the zeroed slot 0 as the last written
// marker, with state 0.
s32 gSpeedGraphMarkerHeadIndices[SPEEDGRAPH_TRACKS] = {1, 1, 1};
s32 gSpeedGraphMarkerNextIndices[SPEEDGRAPH_TRACKS];
s32 gSpeedGraphMarkerIndices[SPEEDGRAPH_TRACKS];
u32 gSpeedGraphMarkerFlags[SPEEDGRAPH_TRACKS];
u32 g_speedGraphCurrentOsCount = 0;
u32 g_speedGraphLastOsCount = 0;
Gfx_le gSpeedGraphDisplayLists[2][SPEEDGRAPH_DL_COMMANDS];
s32 gSpeedGraphDisplayListIndex = 0;
const SpeedGraphColorSetting gSpeedGraphColorSettings[5] = {
    {0, 0x00000000u, 2, 0},  {1, 0x00000000u, 2, 0},  {2, 0xFF000000u, 2, 0},
    {3, 0x00009200u, 4, -1}, {4, 0xDB000000u, 4, -1},
};
s32 toggleFlag = 1;
s32 frameToggle = 0;
s32 speedGraphCounterForFrames = 0;
s32 g_speedGraphCountAccumulator = 0;
s32 g_speedGraphMaxSeenCount = 0;

namespace {

std::mutex s_markerLock;
constexpr s32 kGapState = 1;
constexpr s32 kAudioState = 3;
constexpr s32 kAudioEndState = 6;
// A segment takes at most a bar split over three rows (a colour and three rectangles) and a
// pipe sync; the ruler (a colour and 11 ticks on each of three rows) and the end need 35.
constexpr s32 kSegmentCommands = 5;
constexpr s32 kTailCommands = 35;

// The audio bit hides the state beneath it: 0x8002 draws as 3, and as 2 again once the bit is
// cleared.
s32 drawnState(u32 flags) {
    return (flags & SPEEDGRAPH_AUDIO_BIT) ? kAudioState : static_cast<s32>(flags & 0x7FFF);
}

} // namespace

const char* get_compile_time(void) {
    if constexpr (kRegion.pal) {
        return "Jul 31 1997 14:53:03";
    } else {
        return "Jul 10 1997 14:53:37";
    }
}

void speedgraphInit(void) {}

u32 speedgraphMarkerHandler(s32 arg) {
    if constexpr (kRegion.pal) {
        (void)arg;
        return 0;
    } else {
        const s32 track = arg & 0xFFFF;
        const u32 state = static_cast<u32>(arg) >> 16;
        // A lock of the ring's own: under the process-wide interrupt lock the game thread's
        // two markers a frame contend with the scheduler's retrace work.
        std::lock_guard<std::mutex> lock(s_markerLock);
        if (track >= 0 && track < SPEEDGRAPH_TRACKS) {
            u32 flags;
            // States 3 and 6 modify the track's current state instead of replacing it: during
            // state 2 they give 0x8002 and then 2. A plain state replaces the flags whole, audio
            // bit included.
            if (state == kAudioState) {
                flags = gSpeedGraphMarkerFlags[track] | SPEEDGRAPH_AUDIO_BIT;
            } else if (state == kAudioEndState) {
                flags = gSpeedGraphMarkerFlags[track] & ~SPEEDGRAPH_AUDIO_BIT;
            } else {
                flags = state;
            }
            const s32 slot = gSpeedGraphMarkerHeadIndices[track];
            // The clock is read under the lock, so slots in a ring are filled in the order of
            // their counts.
            gSpeedGraphMarkers[track][slot] = {flags, osGetCount()};
            gSpeedGraphMarkerFlags[track] = flags;
            gSpeedGraphMarkerHeadIndices[track] = (slot + 1) % SPEEDGRAPH_MARKERS;
        }
        return OS_IM_ALL; // nothing masked: markers never run with interrupts off here
    }
}

void speedgraphMarkerUpdate(void) {
    if constexpr (kRegion.pal) {
        return;
    }
    // The audio thread adds markers while the game thread reads the ring.
    std::lock_guard<std::mutex> lock(s_markerLock);
    for (s32 t = 0; t < SPEEDGRAPH_TRACKS; t++) {
        // One slot back from the head, the marker whose state is in force at this retrace. Adding
        // the ring size first keeps the remainder from going negative: head 0 gives 31.
        gSpeedGraphMarkerNextIndices[t] =
            (gSpeedGraphMarkerHeadIndices[t] + SPEEDGRAPH_MARKERS - 1) % SPEEDGRAPH_MARKERS;
    }
    g_speedGraphCurrentOsCount = osGetCount();
}

void speedgraphMarkerCommit(void) {
    if constexpr (kRegion.pal) {
        return;
    }
    for (s32 t = 0; t < SPEEDGRAPH_TRACKS; t++) {
        // Copying in a separate step keeps the start fixed while the game thread draws, even if
        // another retrace updates the noted values meanwhile.
        gSpeedGraphMarkerIndices[t] = gSpeedGraphMarkerNextIndices[t];
    }
    g_speedGraphLastOsCount = g_speedGraphCurrentOsCount;
}

void speedgraphRenderGraph(void) {
    if constexpr (kRegion.pal) {
        return;
    }
    speedGraphCounterForFrames += speedgraphframes;
    // Every 200 ticks or so the parity of the frames that are skipped flips, so the graph does not
    // sample only odd or only even frames. Subtracting 200 carries the excess over.
    if (speedGraphCounterForFrames > 200) {
        speedGraphCounterForFrames -= 200;
        toggleFlag ^= 1;
    }
    frameToggle++;
    if ((frameToggle & 1) == toggleFlag) {
        return;
    }

    Gfx_le* const start = gSpeedGraphDisplayLists[gSpeedGraphDisplayListIndex];
    // Stops the segments 35 commands short of the end, so the ruler and the end command still fit.
    Gfx_le* const limit = start + SPEEDGRAPH_DL_COMMANDS - kTailCommands;
    Gfx_le* gdl = InitializeSpeedGraphDL(start);
    const u32 frameStart = g_speedGraphLastOsCount;
    const f32 countsPerUnit = static_cast<f32>(g_region.countsPerTick);
    std::lock_guard<std::mutex> lock(s_markerLock);
    for (s32 t = 0; t < SPEEDGRAPH_TRACKS; t++) {
        s32 current = 0;
        u32 previous = frameStart;
        for (s32 i = gSpeedGraphMarkerIndices[t]; i != gSpeedGraphMarkerHeadIndices[t];
             i = (i + 1) % SPEEDGRAPH_MARKERS) {
            const SpeedGraphMarker& m = gSpeedGraphMarkers[t][i];
            // A bar ends at this marker and has the state of the one before it, clipped to the
            // frame start. With a start of 1000 and markers at 900 (state 2) and 1300, the first
            // draws nothing but sets the state, and the second draws state 2 for 300 counts.
            const u32 b = previous > frameStart ? previous : frameStart;
            // The list has a fixed size: a frame with more segments than fit loses its tail.
            if (m.osCount >= b && gdl + kSegmentCommands <= limit) {
                const f32 x = static_cast<f32>(m.osCount - b) / countsPerUnit;
                // Gaps move the position without a bar; the range test also keeps other states
                // from indexing past the five colour settings.
                if (current == kGapState || current < 0 || current > 4) {
                    UpdateGraphPosition(x);
                } else {
                    const SpeedGraphColorSetting& c = gSpeedGraphColorSettings[current];
                    gdl = DrawGraphBar(gdl, x, static_cast<s32>(c.color >> 24),
                                       static_cast<s32>(c.color >> 16 & 0xFF),
                                       static_cast<s32>(c.color >> 8 & 0xFF), c.width, c.height);
                }
                gdl = debugdl::put(gdl, debugdl::OP_RDPPIPESYNC, 0, 0);
            }
            current = drawnState(m.markerFlags);
            previous = m.osCount;
        }
        AlignGraphPosition();
    }
    gdl = DrawVerticalLines(gdl, 255, 255, 255);
    debugdl::put(gdl, debugdl::OP_ENDDL, 0, 0);
    // Flipped only after the end command is in place, so the list just built becomes the one that
    // is called, and is called again on frames that skip the rebuild.
    gSpeedGraphDisplayListIndex ^= 1;
}

void speedgraphUtilisation(const u32 counters[4], f32 out[3]) {
    const u32 c0 = counters[0], c1 = counters[1], c3 = counters[3];
    if (c0 == 0) { // the host's counters are always zero
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const f32 whole = static_cast<f32>(c0);
    // Converting before subtracting avoids unsigned wrap when c3 exceeds c1. Counters c0 = 1000,
    // c1 = 700 and c3 = 200 give 50, 30 and 20, which add up to 100.
    out[0] = (static_cast<f32>(c1) - static_cast<f32>(c3)) * 100.0f / whole;
    out[1] = (static_cast<f32>(c0) - static_cast<f32>(c1)) * 100.0f / whole;
    out[2] = static_cast<f32>(c3) * 100.0f / whole;
}

Gfx_le* speedgraphDisplayMetrics(Gfx_le* gdl) {
    if constexpr (kRegion.pal) {
        return gdl;
    }
    const s32 ticks = speedgraphframes;
    g_speedGraphCountAccumulator += ticks;
    if (ticks > g_speedGraphMaxSeenCount) {
        g_speedGraphMaxSeenCount = ticks;
    }
    // The text is rewritten only once more than 20 ticks have built up, about every tenth frame at
    // 2 ticks each; in between, the characters already in the debug buffer remain.
    if (g_speedGraphCountAccumulator > 20) {
        while (g_speedGraphCountAccumulator > 20) {
            g_speedGraphCountAccumulator -= 20;
        }
        f32 use[3];
        speedgraphUtilisation(get_counters(), use);
        char line[40];
        debmenuSetFgColour(255, 255, 255, 255);
        debmenuSetEnvColor(0, 0, 0, 255);
        snprintf(line, sizeof line, "utz %2.0f%%\n", static_cast<double>(use[0]));
        debmenuSetPositionAndWriteString(8, 5, line);
        snprintf(line, sizeof line, "rsp %2.0f%%\n", static_cast<double>(use[1]));
        debmenuSetPositionAndWriteString(8, 6, line);
        snprintf(line, sizeof line, "tex %2.0f%%", static_cast<double>(use[2]));
        debmenuSetPositionAndWriteString(8, 7, line);
        snprintf(line, sizeof line, "%2d hz", ticks != 0 ? 60 / ticks : 0);
        debmenuSetPositionAndWriteString(28, 5, line);
        snprintf(line, sizeof line, "%2d frames", ticks);
        debmenuSetPositionAndWriteString(28, 6, line);
        // The longest frame since the last rewrite is shown only if it differs from the current
        // one. Otherwise five spaces overwrite an earlier bracketed figure of the same width,
        // which would stay in the buffer. Both continue at the cursor left by the frames text.
        if (g_speedGraphMaxSeenCount != ticks) {
            snprintf(line, sizeof line, " [%2d]", g_speedGraphMaxSeenCount);
        } else {
            snprintf(line, sizeof line, "     ");
        }
        debmenuPrintString(line);
        g_speedGraphMaxSeenCount = 0;
    }
    return debugdl::call(gdl, gSpeedGraphDisplayLists[gSpeedGraphDisplayListIndex ^ 1]);
}
