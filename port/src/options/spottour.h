#pragma once
// The screenshot tour for visual checks: a list of camera views (QF_SHOTLIST) taken one after
// another through the fixed camera, each saved as a PNG with a JSON line about it, then the
// program quits. It can also dump the stage's props as JSON lines, hide one character and take
// a single HUD screenshot. Inert unless its variables are set (read once, on the first tick).
// Game thread, except portSpotShotDone (the video layer's thread).
#include "types.h"

constexpr s32 kSpotMaxViews = 512;

struct SpotView {
    char name[64];
    f32 eye[3];
    f32 at[3];
    s32 room; // -1 none
    s32 prop; // -1 none
    f32 snap; // above 0: the eye is put this high above the floor below it
    s32 hasfloor;
    f32 floory;
    s32 tileroom;
};

// Every frame, from the fixed-camera tick: 1 with the camera filled when the tour wants its
// view in place this frame, else 0.
s32 portSpotTick(f32 eye[3], f32 at[3], s32* room);
// The video layer wrote (ok 1) or failed to write a screenshot the tour asked for.
void portSpotShotDone(int ok);
// Appends the view's JSON line to QF_SHOTINFO (when set).
void spotInfo(const SpotView* view, const char* why, s32 shot);

// Parses one line of a view list: 1 with the view filled, 0 for a line to ignore (empty or a
// comment), -1 for a bad line (fewer than six numbers, a name too long or one that would leave
// the output folder).
s32 spotParseLine(const char* line, SpotView* out);
// The views read and the current one (tests).
s32 spotViewCount(void);
s32 spotCurrentView(void);
const SpotView* spotView(s32 i);
// Test seams: where screenshots and quits go (null: the video layer) and the floor lookup.
struct SpotHooks {
    void (*shot)(const char* path) = nullptr;
    void (*quit)(const char* why) = nullptr;
    // The floor below a point: 1 with its height and room (null: the stage's stand tiles).
    s32 (*floor)(const f32 eye[3], s32 room, f32* y, s32* tileroom) = nullptr;
};
void spotSetHooksForTest(const SpotHooks& hooks);
