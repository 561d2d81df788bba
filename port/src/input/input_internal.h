#pragma once
// State shared by the input modules: the configuration values, the seats and the hooks the
// computation steps use among themselves. Not for other areas.
#include <SDL2/SDL_gamecontroller.h>

#include <atomic>

#include "input/input.h"
#include "types.h"

struct player;

// A spin lock for the few words the main thread and the poll exchange; never held across a
// call that can block.
class InputSpinLock {
  public:
    void lock() {
        while (flag_.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { flag_.clear(std::memory_order_release); }

  private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// ---- configuration (registered by inputConfigInit) ----
extern int g_inPadPreset[4];
extern char g_inPadStr[4][kNumPadAct][32];
extern char g_inConStr[4][kNumConBtn][32];
extern int g_inControlScheme, g_inConStickFeel, g_inNaturalPitch, g_inMPMode;
extern int g_inPadDeadzone, g_inPadDeadzoneL, g_inPadDeadzoneR, g_inDefaultsRev;
extern int g_inPadLookSensX, g_inPadLookSensY, g_inPadSouthpaw, g_inPadLookSmooth;
extern int g_inPadTriggerPct, g_inPadLookInvertY;
extern float g_inRumbleScale;
extern int g_inMouseEnabled, g_inMouseInvertY, g_inCrosshairCursor, g_inMouseYScale;
extern int g_inMouseAimSpeed, g_inMouseSmoothing, g_inOrvMouseAim, g_inMouseRawInput;
extern int g_inAimStyle, g_inMouseDtDecouple, g_inAimMode, g_inMouseSensitivity;
extern int g_inAimLegacyQforv, g_inMouseAimCurve, g_inAimRange, g_inGunSwivel;
extern int g_inAimAbsolute, g_inMouseTurnSpeed, g_inMouseDirectLook, g_inSensLink;
extern int g_inQforvSens, g_inHipfirePitchSpeed, g_inTankAimScale, g_inAimBand, g_inCrouchMode;
extern int g_inGyroMode, g_inGyroSensitivity, g_inGyroInvertY, g_inGyroDeadzone;
extern int g_inGyroToggleButton, g_inBindingsVersion;

// Applies the legacy aim keys (AimStyle 2 → AimMode 1; both legacy keys back to 0) and
// returns Input.AimMode. Poll thread; inputAimModeRead gives the same answer without writing.
int inputAimMode(void);
int inputAimModeRead(void);

// ---- tables ----
struct BindDef {
    const char* key;
    const char* base;
    const char* preset; // null: none
};
extern const BindDef kBindDefs[kNumBinds];
struct PadSrcDef {
    const char* name;
    int sdl; // button, or axis for rows 13-14
};
extern const PadSrcDef kPadSrc[kNumPadSrc];
struct PadActDef {
    const char* key;
    const char* label;
    const char* def;
};
extern const PadActDef kPadAct[kNumPadAct];
struct ConBtnDef {
    const char* key;
    const char* def;
    u16 bit;
};
extern const ConBtnDef kConBtn[kNumConBtn];
// The registered default of a binding: the preset value when the row has one.
const char* bindDefault(int i);
// Drops the published pad table so that the next padTabGet rebuilds it.
void padTabInvalidate(void);
// 1 for natural-look stick roles on this seat (preset 4, presets 0 and 3 by NaturalPitch).
int stickEbrila(int seat);

// ---- seats ----
extern SDL_GameController* g_pads[4];
extern SDL_JoystickID g_padInst[4];
extern int g_padRumbleOn[4];
extern u8 g_padFamily[4];
extern int g_nRealPads;
extern u32 s_matchSeatMask;
extern std::atomic<unsigned> g_connectedMask;
extern std::atomic<int> g_numControllers;
extern std::atomic<int> g_overlayOwner; // -1 none
extern std::atomic<int> g_rumbleStopped;
void inputOpenPads(void);
// The family of an SDL controller type: 1 for types 3, 4 and 7, 2 for 5, 11, 12 and 13, else 0.
int inputPadFamilyOfType(int sdlType);
// The current menu means a multiplayer match / menu mode.
bool inputInMatch(void);
bool inputMenuMode(void);

// ---- mouse ----
extern std::atomic<int> g_mouseGrabbed;
extern std::atomic<int> g_appRelative;
extern double g_mouseDX, g_mouseDY; // poll thread only
extern std::atomic<int> g_wheelFwd, g_wheelBack;
// Re-evaluates capture and cursor (every poll and on focus or click).
void reconcileGrab(void);

// ---- computation hooks ----
// The controller being computed (-1 outside) and the player it drives (null: none).
extern int s_slot;
player* slotPlayer(void);
void inputDropCrouch(int seat);
void inputResetPadSmoothing(void);
// Look and aim steps: controller 0's mouse in play (aimHeld: Aim or LeanLeft held), the pad's
// direct look, the gyro step.
void lookMouseInPlay(u16* buttons, int* sx, int* sy, bool aimHeld, bool aimBind, bool leanBind);
// The same for one game frame's motion (dx, dy) in the fixed-tick mode: no poll-rate scale, no
// poll timing; the game thread calls it once a frame.
void lookMouseFrame(u16* buttons, int* sx, int* sy, bool aimHeld, double dx, double dy);
// A frame's scripted mouse motion on controller 0's frame input, where the poll's conditions
// let the mouse act (in play, mouse on, the overlay closed).
void inputFrameMouse(u16* buttons, s8* sx, s8* sy, double dx, double dy);
int padDirectCompute(int dx, int dy);
void lookGyroStep(int controller, int seat);
// A calibration request for a seat without a gyro pad is dropped, so none stays pending.
void lookGyroDropIdleRequests(void);
// Marks the last look device (0 keyboard or pad, 1 mouse).
void lookSetMouseLast(bool mouse);
// The clock the computation reads: milliseconds and microseconds (tests replace it).
u32 inputTicksMs(void);
u64 inputNowUs(void);
// The field of view the look code uses (zoom in a match when positive, else the screen's).
f32 lookFovY(void);
// Forgets the computation's per-seat memory (tests).
void inputComputeResetState(void);

// ---- controller 0's per-poll look values (the input recording) and replay overrides ----
struct LookPollValues {
    s32 padLookX, padLookY, padDirect; // the pad's look stick and whether it turned directly
    double gyroYaw, gyroPitch;         // degrees applied
    double mouseX, mouseY;             // accumulated motion at the mouse step
    u32 mouseButtons;                  // SDL mouse button mask
    u32 mouseFlags;                    // bit 0 Aim held, bit 1 LeanLeft held, bit 2 captured
    double lookScale;                  // poll-rate scale (1 when the look step did not run)
};
const LookPollValues& lookPollValues(void);
// Clears the per-poll values and the one-poll overrides (after the record line).
void lookPollClear(void);
// Notes the mouse inputs of controller 0's poll, with the accumulated motion as it stands.
void lookNoteMouseInputs(u32 buttons, u32 flags);
void lookNotePadLook(int x, int y, int direct);
// The next look step takes this poll-rate scale instead of the measured one.
void lookSetScaleOverride(double scale);
// Capture as the look step sees it: -1 the real one, else forced off or on (a script or a
// replay drives the mouse). Kept until the next poll of controller 0 sets it again.
void lookSetCaptureOverride(int on);
bool lookCaptured(void);
// A replayed gyro turn for controller 0, applied as a live one would be.
void lookReplayGyro(double yaw, double pitch);
// The aim state of a seat for the aim diagnostic line: the last look device (1 mouse), the
// crosshair X drawn (the free crosshair's when it is active, else the player's) and the
// seat's crosshair X in crosshair units.
void lookAimState(int seat, int* mouseLast, double* drawX, double* seatCrossX);
