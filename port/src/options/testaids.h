#pragma once
// The options overlay's own test aids, switched on by environment variables (read once): the
// settings cycler with its screenshots and restore check, the scripted navigation steps, and
// the save-setting probes of the game thread. Unset, none of them changes anything.
#include "types.h"

// Every controller poll: one step of the settings cycler when its time has come (QF_SETTINGSCYCLE).
void optionsSettingsCycleTick(void);
// 1 while the cycler walks a row taking screenshots: the stage then runs with zero ticks, so
// every screenshot shows the same game moment.
s32 optionsSettingsCycleFreeze(void);
// One scripted navigation step under the overlay lock: "O" toggles, "D"/"U" move, "A" opens the
// selected header or link, "B" goes back, "P" logs the page state; others only refresh.
void optionsOverlayTestStep(char letter);
// Every draw request: at the QF_OPTIONSOVERLAY_ATFRAME-th one the root page and the start-up
// test request again.
void optionsOverlayAtFrame(void);
// The key capture test (QF_BINDCAPTUREPROBE, after the start-up auto-open): a capture begun on
// a binding row and a synthetic press pushed to the window's event queue.
void optionsBindCaptureProbe(void);
// The display-mode preset self-test (QF_PRESETPROBE at start-up): the number of failed checks.
int optionsPresetProbe(void);
// The page-tree self-test (QF_OPTIONTREEPROBE at start-up): the number of failed checks; the
// page state is kept.
int optionsPageTreeProbe(void);
// Game thread, from the save-setting tick: the QF_WSPROBE, QF_WSPROBE_FRONT and QF_WSPROBE_RESET
// probes.
void optionsWatchProbeTick(int inMission);
// The input pass's aids (QF_D314, QF_WSPROBE_F10FRONT); caller holds the overlay lock.
void optionsTestAidsInputPass(void);

// Test seams: the cycler's clock in milliseconds since start (null: SDL's), its screenshot and
// quit sinks (null: the video layer), the frame counter (null: frames rendered), and forcing
// the freeze answer (the stage's tests).
struct CycleHooks {
    u64 (*nowMs)(void) = nullptr;
    void (*shot)(const char* path) = nullptr;
    void (*quit)(const char* why) = nullptr;
    s32 (*frames)(void) = nullptr;
};
void optionsSettingsCycleSetHooksForTest(const CycleHooks& hooks);
void optionsSetSettingsCycleFreezeForTest(s32 on);
// The cycler has finished (and how many restores failed).
s32 optionsSettingsCycleDone(void);
s32 optionsSettingsCycleFailures(void);
