#pragma once
// Input scripts, recording and replay of controller 0, and the small test aids around them
// (forced stick, fake gyro, forced two players). Everything is off unless its QF_ variable is
// set; each variable is read once.
#include <string>
#include <vector>

#include "PR/os_hw.h"
#include "types.h"

constexpr int kScriptMaxEntries = 64;

struct scriptEntry {
    s32 frame; // poll count, or milliseconds in ms mode
    u32 mask;  // buttons pulsed
    s32 sx, sy, hasStick;
    s32 hasMouse, mdx, mdy, mlb, mrb;
    s32 hasHold, hold; // 0 released, 1 R, 2 L
    s32 hasZHold, zhold;
    s32 hasCHold;
    u32 chold;
    s32 hasCrouch, crouch;
    s32 hasUse, use;
    s32 hasReload, reload;
};

struct scriptSlot {
    scriptEntry entries[kScriptMaxEntries];
    s32 count; // -1 before the first parse
    s32 frame; // script clock
    s32 curSX, curSY;
    s32 mouseOn, mdx, mdy, mlb, mrb;
    s32 hold, zhold, crouch, use, reload;
    u32 chold;
    s32 ignoredWarned; // bit 0 mouse tokens, bit 1 crouch tokens (slots 1-3)
    // The fixed-tick mode's clock (inputscript.cpp): started, the frame it last saw, its value.
    s32 determStarted;
    u32 determFrame;
    s32 determClock;
};

extern scriptSlot scriptSlots[4];

// Parses the script of a controller from its variable (first computation of the controller).
void scriptParse(int slot);
// Parses `text` into the slot; `name` is the variable named in warnings. Returns the count.
int scriptParseText(int slot, const char* name, const char* text);
// The hold states at the slot's clock.
void scriptRefreshHolds(int slot);
// The script's buttons and stick at the slot's clock (replaces the controller's result).
void scriptApply(int slot, u16* buttons, int* sx, int* sy);

// Fixed-tick mode, on the game thread as it reads the controllers for a frame: the pads the
// frame-counted scripts give on this very frame (the fixed frame count), whatever the poll has
// seen by then. `pads` comes in as the newest polled sample; bit n of the result is set when
// pads[n] now holds controller n's scripted buttons and stick. 0 outside the fixed-tick mode.
u32 inputScriptFramePads(OSContPad pads[4]);

// One recording line. `fields` is how many were read (15 for a whole line).
struct inputRecordLine {
    u32 buttons;
    s32 sx, sy, lookX, lookY, direct, use, reload;
    double gyroYaw, gyroPitch, mouseX, mouseY;
    u32 mouseButtons, mouseFlags;
    double lookScale;
    int fields;
};
// Writes a line in the record format into `out` (at least 256 bytes); returns its length.
int inputRecordFormat(const inputRecordLine& l, char* out, size_t size);
// Reads a line of the record format; the field count is in `fields` (0-15).
inputRecordLine inputRecordParse(const char* line);
// The next replay line of controller 0 (null when no replay runs or it has ended).
const inputRecordLine* replayFetch(void);

// Fake gyro: parses QF_GYROFAKE once; 1 when it is set and valid.
int gyroFakeInit(void);

// Before each stage load: QF_FORCE2P may force a two-player multiplayer game.
void inputForceNumPlayers(s32 stage);

// Early hook of the computation: the script's and the replay's Use, Reload and crouch inputs
// replace the live ones of controller 0 (and Use and Reload of the other controllers).
void inputAidsLiveInputs(int controller, bool* use, bool* reload, bool* crouch);

// Start-up self-tests (QF_PADMAPTEST, QF_BINDPROBE): log PASS or FAIL, return 1 on PASS.
int padMapSelfTest(void);
int inputBindProbe(void);

// ---- test seams ----
struct PadBinds;
struct PadMapIn;
struct PadMapOut;
// Replaces the mapping the pad self-test checks (null: the real one).
void padMapSelfTestSetMapper(PadMapOut (*fn)(const PadBinds&, const PadMapIn&));
// On: the pad self-test sweeps a sample of the raw source words (every word with at most two
// sources and every 61st other) instead of all 32,768, for builds where the full sweep is slow.
void padMapSelfTestSampleSweep(int on);
// Forgets every cached variable, closes record and replay files and clears the slots.
void inputScriptTestReset(void);
// While set, every line this module logs is also appended here.
void inputScriptTestCaptureLog(std::vector<std::string>* sink);
