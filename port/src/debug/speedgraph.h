#pragma once
// The speed graph: per-frame timing of the game CPU, the microcode processor and the
// rasteriser from markers set by the threads that run them, with a line of utilisation
// figures. The PAL program has none: every function does nothing there.
#include "PR/gbi_types.h"
#include "types.h"

constexpr s32 SPEEDGRAPH_TRACKS = 3;   // game CPU, microcode processor, rasteriser
constexpr s32 SPEEDGRAPH_MARKERS = 32; // ring per track
constexpr s32 SPEEDGRAPH_DL_COMMANDS = 266;
constexpr u32 SPEEDGRAPH_AUDIO_BIT = 0x8000;

struct SpeedGraphMarker {
    u32 markerFlags; // state 0-4, with SPEEDGRAPH_AUDIO_BIT while audio work overlaps
    u32 osCount;
};

struct SpeedGraphColorSetting {
    s32 index;
    u32 color; // r << 24 | g << 16 | b << 8
    s32 width;
    s32 height;
};

extern SpeedGraphMarker gSpeedGraphMarkers[SPEEDGRAPH_TRACKS][SPEEDGRAPH_MARKERS];
extern s32 gSpeedGraphMarkerHeadIndices[SPEEDGRAPH_TRACKS];
extern s32 gSpeedGraphMarkerNextIndices[SPEEDGRAPH_TRACKS];
extern s32 gSpeedGraphMarkerIndices[SPEEDGRAPH_TRACKS];
extern u32 gSpeedGraphMarkerFlags[SPEEDGRAPH_TRACKS];
extern u32 g_speedGraphCurrentOsCount;
extern u32 g_speedGraphLastOsCount;
extern Gfx_le gSpeedGraphDisplayLists[2][SPEEDGRAPH_DL_COMMANDS];
extern s32 gSpeedGraphDisplayListIndex; // the list being built
extern const SpeedGraphColorSetting gSpeedGraphColorSettings[5];
extern s32 toggleFlag, frameToggle, speedGraphCounterForFrames;
extern s32 g_speedGraphCountAccumulator, g_speedGraphMaxSeenCount;

// The console build's time text.
const char* get_compile_time(void);

void speedgraphInit(void);
// Sets a marker: arg = state << 16 | track. State 3 sets the audio bit on the track's current
// state, 6 clears it. Any thread (the rings have a lock of their own); returns OS_IM_ALL.
u32 speedgraphMarkerHandler(s32 arg);
// Scheduler, each retrace: notes the last written slot of each track and the count clock.
void speedgraphMarkerUpdate(void);
// Game thread, once per frame: what the last retrace noted becomes the next graph's start.
void speedgraphMarkerCommit(void);
// Game thread, once per frame: rebuilds the graph on alternate frames.
void speedgraphRenderGraph(void);
// The utilisation figures into the debug text, and a call of the graph; returns the new
// write position.
Gfx_le* speedgraphDisplayMetrics(Gfx_le* gdl);
// The three figures from the counters c0-c3: all 0 when c0 is 0.
void speedgraphUtilisation(const u32 counters[4], f32 out[3]);
