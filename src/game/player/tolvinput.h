#pragma once
// The controller read into the current player's movement and view speeds: dead zone, who may
// act, look and turn ramps, the squared analog response, aim mode, the eight control styles,
// use, fire, zooms, walking speeds with lean, crouch and sprint, the pitch with its automatic
// centring, the yaw speed and the aim pointer. Game thread only.
#include "types.h"

struct StandTile;

// One frame of input for the current player (stick, buttons, last frame's buttons).
void tolvviewProcessInput(s8 stickx, s8 sticky, u16 buttons, u16 oldbuttons);
// Ramp the pitch or yaw speed towards the target of a digital amount (0 decays).
void tolvviewCurrentPlayerUpdateSpeedVerta(f32 value);
void tolvviewCurrentPlayerUpdateSpeedTheta(f32 value);
// The ramp target of an amount at the current field of view.
f32 sub_GAME_7F080228(f32 value);
// A stick axis with the dead zone of 5 taken off.
s32 tolvviewDeadZone(s32 raw);
// The activate request of this frame.
s32 tolvviewGetActivateRequest(void);

// Controller bits.
constexpr u16 kBtnA = 0x8000, kBtnB = 0x4000, kBtnZ = 0x2000, kBtnStart = 0x1000;
constexpr u16 kBtnUp = 0x0808, kBtnDown = 0x0404, kBtnLeft = 0x0202, kBtnRight = 0x0101;
constexpr u16 kBtnShoulders = 0x0030;
