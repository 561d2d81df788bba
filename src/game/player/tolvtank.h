#pragma once
// Driving the tank: getting in and out, the controls' effect on the hull, the turret and the
// gun's elevation, the seating blend, the engine sounds, the move along the heading, and the
// tank body following the driver (its floor, its record's angles, what it runs over). Game
// thread only; works on the current player.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct StandTile;

// The turret angle the driver aims at (radians, relative to the hull) and this frame's turn.
extern f32 g_TankTurretAngle;
extern f32 g_TankTurretTurn;
// The hull's filtered turn input and the slow-down after hitting an object (ticks).
extern f32 g_TankTurnSpeed;
extern s32 g_TankDamagePenaltyTicks;
// The turret angle shown (radians) and the gun's elevation (radians).
extern f32 g_TankTurretOrientationAngleRad;
extern f32 g_TankTurretVerticalAngle;
// The part of the seating blend done, 0..1.
extern f32 g_TankEnteringSitHeight;
// Where, facing where and looking how far up the driver got in.
extern coord3d g_TankEntryPosition;
extern f32 g_TankEntryTheta, g_TankEntryVerta;

// Clears the driving state of a stage (the filters, the sounds' volume, the penalty).
void tolvtankReset(void);
// Gets into the tank in reach; leaves the tank driven.
void tolvviewEnterTank(PropRecord* tank);
void tolvviewLeaveTank(void);
// The tank's replacement of the walking step while the player drives.
void tolvviewTankDriveTick(void);
// Out of the tank: the engine fades and the drive sound stops.
void tolvviewTankSoundsIdle(void);
// The tank's move test from the current position: a line test to the destination, then the
// footprint there; 1 and the tile reached, else 0.
s32 sub_GAME_7F07CDD4(coord3d* dest, f32 heading, StandTile** tile);
s32 isTolvInTank(void);
PropRecord* get_ptr_for_players_tank(void);
// The turret's aim direction and the gun's elevation.
void tolvviewSet3dCoord7F07CEB0(coord3d* out);
f32 tolvviewGet8003646CRad(void);
