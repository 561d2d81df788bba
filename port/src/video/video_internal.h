#pragma once
// What the video module's files share among themselves, and the plain decisions its tests
// call directly. Not for other areas.
#include <atomic>

#include "types.h"

// Live-change bits, applied by the render worker at its next frame start.
enum : int {
    kLiveVSync = 1,
    kLiveFpsCap = 2,
    kLiveTexFilter = 4,
    kLiveFovScale = 8,
    kLiveAnisotropy = 16,
    kLiveSafeArea = 32,
    kLiveTexturePack = 64,
};

extern std::atomic<int> g_videoInitDone; // video started (window and renderer up)
// The window's drawable size as the main thread last read it: other threads read these
// instead of calling into the window, which the exit path may be destroying.
extern std::atomic<int> g_videoWinW, g_videoWinH;
// Re-reads the window size into the two above (main thread).
void videoRefreshWindowSize(void);
extern std::atomic<int> liveCfgDirty;
extern std::atomic<u32> liveCfgFilterTicks; // ms of the last texture-filter request

// Settings the frame side reads.
extern int s_cfgVSync;
extern int s_cfgFpsCap;
extern int s_cfgTextureFilter;
extern int s_cfgAnisotropy;
extern int s_cfgSafeAreaCrop;
extern int s_cfgAspectMode;
extern float s_cfgFovScale;

// Re-applies "Video.TextureFilter" through the renderer (empties its caches).
void videoApplyTexFilter(void);
// The capture step before each swap (installed as the window's pre-swap hook).
void videoPreSwapCapture(void);
// Milliseconds of a monotonic clock (for the filter settle time).
u32 videoNowMs(void);

// ---- decisions open to tests -------------------------------------------------------------
// Whether a GL renderer string names a low-end renderer; `why` gets the reason.
bool videoLowEndMatch(const char* renderer, const char** why);

// The pacing choice for a cap (after the automatic rule) on a display of `refreshHz` (0
// unknown). interpHz 0 means interpolation off; heldAtV is set when a cap above V was held.
struct VideoPaceChoice {
    int cap;      // effective cap after the automatic rule (1-29 held at 30)
    int interpHz; // presents per second, 0: off
    int ownCadence;
    int target;     // the window pacer's target (0: none)
    bool heldAtV;   // a cap above V was held for want of a fast display
    bool tickPaces; // the kernel tick is the sole pacer
};
VideoPaceChoice videoPaceDecide(int cfgCap, int refreshHz, bool interpForce, bool tickOwns,
                                bool interpAvailable);

// The crosshair colour for a health-and-armour amount (0-2).
void videoHealthTint(f32 x, s32* r, s32* g, s32* b);

// The vertical field-of-view factor and the scaled field of view for a window aspect.
f32 videoFovYFactorFor(f32 aspect);
f32 videoScaleFovYFor(f32 fovy, s32 isTitleScreen, f32 aspect);
// The horizontal field of view for a window aspect (0: unknown).
f32 videoFovHorizFor(s32 pct, f32 aspect);
// The window aspect (0 when unknown).
f32 videoWindowAspect(void);

// Window-request queue inspection for tests: copies up to 8 waiting requests (kind, a, b)
// and returns how many wait.
int videoTestPeekWindowRequests(int out[8][3]);
// The frame counter videoGetFrameCount reads, for tests that need a given frame number.
std::atomic<u32>& videoTestFrameCounter(void);
// A window aspect to use instead of the window's (0: the window's again).
void videoTestSetWindowAspect(float aspect);
// Marks the render worker inside a frame (1) or not (0), as a frame start and end do.
void videoTestSetInFrame(int on);
// Takes a screenshot request the next frame end would act on: 1 when one was waiting.
int videoTestTakeScreenshotRequest(void);
// Forgets the pacing and window state between tests.
void videoTestReset(void);
