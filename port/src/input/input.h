#pragma once
// PC input turned into console controller readings: keyboard, mouse and up to four SDL game
// controllers on seats 0-3, their bindings and layouts, and the look and aim aids.
//
// Threads: the poll side (inputUpdate, contSnapshotFromKeyboard, inputComputePad, rumble)
// runs on the scheduler thread; the event side (inputHandleEvent and the calls it makes,
// inputApplyMouseRequests) on the main thread; the overlay queries on the scheduler thread
// (the overlay's input handler runs inside the poll). None of them blocks.
#include <SDL2/SDL_events.h>

#include "types.h"

// ---- start and configuration ----------------------------------------------------------
// Registers every Input.* key (runs from a static initialiser; calling it again is harmless).
void inputConfigInit(void);
// Start-up (main thread, once, after the configuration is loaded): opens SDL's
// game-controller subsystem and the pads, migrates and parses bindings, upgrades dead zones.
// Returns the connected mask.
unsigned inputInit(void);
// Controllers reporting connected (bit n = controller n).
unsigned inputConnectedMask(void);
// Highest connected controller + 1.
int inputGetNumControllers(void);

// ---- devices, from the main thread's event pump -----------------------------------------
// Routes one SDL event as the main thread's pump does for input: focus to inputSetMouseGrab;
// keys first to the overlay's binding capture, then F10 toggles the overlay and Escape steps
// it back or releases the capture; a click (not captured by the overlay) to inputNotifyClick;
// the wheel to the open overlay or inputPostWheel; pad hot-plug to inputRequestRescan; gyro
// samples to inputGyroEvent. Main thread.
void inputHandleEvent(const SDL_Event* ev);
void inputRequestRescan(void);
void inputSetMouseGrab(int on);
void inputNotifyClick(void);
// Escape with the overlay closed: drops capture and motion; 1 when capture was on.
int inputReleaseCapture(void);
void inputPostWheel(int notches);
void inputGyroEvent(s32 instanceId, const f32 rates[3], u64 timestampUs);
// Applies pending capture and cursor requests; window (main) thread only.
void inputApplyMouseRequests(void);
// Per-poll device update (scheduler thread): rescans, re-seats, collects mouse motion.
void inputUpdate(void);
// The rescan step of the poll on its own.
void inputRescanPads(void);
// Closes every pad and shuts the game-controller subsystem down.
void inputDestroy(void);

// ---- keyboard and mouse bindings ---------------------------------------------------------
constexpr int kNumBinds = 14;
enum BindId {
    BIND_FORWARD,
    BIND_BACK,
    BIND_STRAFELEFT,
    BIND_STRAFERIGHT,
    BIND_TURNLEFT,
    BIND_TURNRIGHT,
    BIND_FIRE,
    BIND_AIM,
    BIND_ACTION,
    BIND_CANCEL,
    BIND_LEANLEFT,
    BIND_START,
    BIND_RELOAD,
    BIND_CROUCH,
};
extern char g_bindStr[kNumBinds][64];
extern int g_bind[kNumBinds][2]; // 0 empty, 1-511 scancode, 513-517 mouse button 1-5

// Display text of one slot ("Mouse n", SDL's name, "SC:%d", or "NONE"); per-thread buffer.
const char* inputBindingSlot(const char* key, int slot);
// Sets one slot to a code (0 clears); 1 on success, 0 for a bad key, slot or code or a text
// that would not fit.
int inputBindingSetSlot(const char* key, int slot, int code);
// Writes the key's registered default back; 1 if the key exists.
int inputBindingResetKey(const char* key);
// Re-parses every key after edits (drops the crouch latch of the current seat).
void inputBindingsApply(void);
// Parses every binding text into g_bind, warning about bad pieces.
void inputRebuildBinds(void);
// Start-up migration by Input.BindingsVersion; saves the configuration when it changed.
void inputMigrateBindings(void);

// ---- pad layouts -------------------------------------------------------------------------
constexpr int kNumPadSrc = 15;
constexpr int kNumPadAct = 9;
constexpr int kNumConBtn = 14;
enum PadAct {
    ACT_FIRE,
    ACT_AIM,
    ACT_USE,
    ACT_RELOAD,
    ACT_CROUCH,
    ACT_NEXTWEAPON,
    ACT_PREVWEAPON,
    ACT_GADGET,
    ACT_START
};

struct PadBinds {
    u32 mask[kNumPadAct]; // source mask per action
    u32 con[kNumConBtn];  // source mask per console button
};
struct PadTable {
    PadBinds seat[4];
};
// The published pad table, rebuilt when its inputs changed. Never null.
const PadTable* padTabGet(void);
// The signature the table is built from (FNV-1a over scheme, presets and the texts in use).
u32 padTabSignature(void);
// Parses a source list ("a,b" or "a b"; "none" adds nothing); unknown names are counted.
u32 padParseSources(const char* text, int* unknown);

const char* inputPadActionLabel(int act);
int inputPadActionForKey(const char* key);
int inputPadActionCount(void);
int inputPadSourceCount(void);
const char* inputPadSourceName(int src);
void inputPadBindingText(int seat, int act, int slot, char* out, int n);
int inputPadBindingSet(int seat, int act, int slot, int src);
int inputPadBindingReset(int act);
int inputPadBindingConflict(int seat, int act, int slot);
int* inputPadPresetPtr(int seat);
int inputPadPresetStep(int cur, int dir);
// The seat's pad texts and the console-button texts (configuration buffers, 32 bytes).
char* inputPadText(int seat, int act);
char* inputConText(int seat, int btn);

// ---- pads --------------------------------------------------------------------------------
int inputPadSeatPresent(int seat);
u32 inputPadHeldSources(int seat);
int inputPadButton(int seat, int sdlButton);
int inputPadAxis(int seat, int sdlAxis);
int inputOverlayOwnerPad(void);
int inputPadFamily(int seat);
void inputPadHelpFmt(char* out, int n, const char* tmpl);
void inputPadHelpFmtFam(char* out, int n, const char* tmpl, int family);
const char* inputPadSourceFamilyName(int seat, const char* sourceName);

// Seat routing: 0, or bit 1 (pads as controllers 1-3), or bit 2 (one pad per controller).
int mpRoute(void);
// The pad seat that plays a controller (-1 none), and whether that controller has a pad.
int padSeatForSlot(int controller);
int slotPad(int controller);

// ---- mouse and overlay -------------------------------------------------------------------
void inputSuspendForOverlay(void);
int inputCrosshairCursorOn(void);
int inputFrontEndCursorUiFrac(f32* fx, f32* fy, f32 xscale);
int inputMouseCaptured(void);

// ---- settings mirrored by the save-file screen -------------------------------------------
int inputControlScheme(void);
int inputPadLookInvert(void);
void inputSetPadLookInvert(int v);

// ---- rumble ------------------------------------------------------------------------------
int inputRumbleSupported(int controller);
void inputRumble(int controller, f32 strength, f32 seconds);
void inputRumbleStopAll(void);
f32 inputRumbleGetScale(void);
void inputRumbleSetScale(f32 v);

// ---- pad computation (scheduler thread) --------------------------------------------------
// Fills the console snapshot (g_contPad, g_contStatus, g_contConnected).
void contSnapshotFromKeyboard(void);
// One controller's buttons and stick.
u16 inputComputePad(int controller, s8* stick_x, s8* stick_y);
int inputCanUseGameplayActions(int menuMode);
f32 portCrosshairHealthRatio(void);
// Raw SDL axis value to a console stick value (-80..80).
int padStickAxis(int v, int deadzone);

// The inputs of the pad's action mapping and its result.
struct PadMapIn {
    u32 held;     // held sources
    u32 prevActs; // actions held at the previous poll
    u16 buttons;  // buttons so far (the keyboard's on controller 0)
    bool play;    // play actions allowed
    bool ownSlot; // the pad plays a controller of its own
    bool southpaw;
    bool tank;
    bool menu; // menu mode
    bool match;
};
struct PadMapOut {
    u16 buttons;
    u32 acts;     // held actions (next poll's previous)
    bool crouch;  // Crouch held (play)
    bool useEdge; // Use pressed on controller 0 (dedicated path)
    bool reloadEdge;
    bool gadgetEdge; // Gadget pressed outside a match
};
PadMapOut padMapPure(const PadBinds& b, const PadMapIn& in);

// ---- look and aim ------------------------------------------------------------------------
f32 portGunSwivelTheta(f32 dt);
f32 portGunSwayTheta(f32 dt);
int portMouseAimOrvGetTurn(f32* tx, f32* ty);
int portMouseAimOrvActive(void);
int inputGyroAvailable(void);
void inputGyroCalibrate(void);
int inputGyroCalibrating(void);
