#pragma once
// Gameplay visibility at an extended draw distance: a second notion of what is visible,
// computed on the console's terms (the authored far distance and the console's screen box),
// which the game's logic asks instead of the drawing state; and the renderer's question of
// which translucent list belongs to a room. Game thread, except qolRoomSecondaryDl (render
// worker, reading the room table the game thread fills at stage load).
#include "types.h"

struct bbox2d;
struct PropRecord;

// Whether the mechanism is on: never with QF_D466_OFF; else with a draw-distance multiplier
// above 1 or the view-box clamp active; else only with QF_D466_FORCE.
s32 portD466Active(void);
// Recomputes the view-box clamp for the current player; first in each frame's visibility.
void portD468UpdateClamp(void);
s32 portD468ClampActive(void);
// Shrinks a screen box about its centre by the clamp factors when the clamp is active.
void portD468ShrinkBox(bbox2d* box);
void portD466SetAuthoredPass(s32 on);
s32 portD466InAuthoredPass(void);
// Stores one room's flags of the authored pass (rooms of the region's room table only).
void portD466StoreRoom(s32 room, u8 rendered, u8 neighbour);
// Whether a room is visible (or neighbours a visible room) in gameplay terms: the stored
// authored pass when the mechanism is on and the table is fresh, else the drawing state.
s32 portRoomGameplayVisible(s32 room);
s32 portRoomGameplayNeighbor(s32 room);
// Whether a drawn prop is on screen in gameplay terms (flag 0x80 clear).
s32 portPropGameplayOnScreen(PropRecord* prop);
// Sets flag 0x80 of a prop drawn but not gameplay-visible (only while the mechanism is on).
void portPropSetGameplayOnScreen(PropRecord* prop, s32 visible);
// The gameplay verdict of the last position test (1 while inactive).
void portD466SetLastPosVerdict(s32 v);
s32 portD466LastPosVerdict(void);
// The QF_D466LOG line every n-th frame.
void portD466FrameLog(void);
// The room whose vertex block is console address seg14 + 0x70000000: its translucent list's
// offset in console memory; 0 when there is none.
u32 qolRoomSecondaryDl(u32 seg14);

// The clamp factors (1 when inactive).
f32 portD468ClampFx(void);
f32 portD468ClampFy(void);
// The room table's capacity of the program's region: 150, or 139 in the PAL program.
s32 portD466RoomCapacity(void);

// Test seams: the video settings the mechanism reads (a negative multiplier or factor: the
// real one; wide view -1: the real one), and forgetting the stored table and the clamp.
struct D466TestInputs {
    f32 drawMultiplier = -1.0f;
    f32 fovYFactor = -1.0f;
    s32 aiWideView = -1;
};
void portD466SetTestInputs(const D466TestInputs& in);
void portD466ResetForTest(void);
