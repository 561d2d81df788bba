#pragma once
// What the game thread hands the overlay's draw once a frame. Kept apart from the draw so a
// program with its own overlay list (tests) can still run the game's tick.
#include "types.h"

#include "PR/gbi_types.h"

// Game thread, once a frame: publishes what the draw shows of the game (the mission time, the
// front end's cursor, the crosshair image's texture commands), so the draw never reads the
// game's own state.
void optionsOverlayGameTick(void);

constexpr int kOverlayPointerSelectMax = 96;

// The crosshair image's texture commands (n 0: no pointer) and its size in texels.
struct OverlayPointerImage {
    Gfx_le select[kOverlayPointerSelectMax];
    int n;
    int w;
    int h;
};

s32 overlayPublishedMissionTicks(void);
// The front end's cursor over its screen (0-1); false when it has none.
bool overlayPublishedFrontCursor(f32* x, f32* y);
void overlayPublishedPointer(OverlayPointerImage* out);
