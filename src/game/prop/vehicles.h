#pragma once
// Ground vehicles, aircraft and tanks: the vehicle driving its path on the stand tiles, the
// aircraft playing its flight animation, their engine sounds, and the matrices of wheels,
// rotors and the tank's turret. The object tick calls the ticks in the simulation owner's call
// and the matrices in every visible call. Game thread only.
#include <cstddef>

#include "game/stage/setup_records.h"
#include "types.h"

union RenderPosView;

constexpr s16 TRUCK_RUN_SFX = 65;
constexpr s16 HELI_RUN_SFX = 58;

// A linear speed change: with *time >= 0, *value reaches `aim` when this frame's step covers the
// time left, else moves its share of the way; *time then falls by the step.
void vehicleRampSpeed(f32* value, f32 aim, f32* time);

// One tick of a ground vehicle: its AI list, speed, engine sound, turning and the move.
void vehicleTick(VehichleRecord* v);
// The wheel matrices after matrix 0; `owner` rolls the wheels.
void vehicleMatrices(VehichleRecord* v, RenderPosView* mtxs, s32 count, bool owner);

// One tick of an aircraft: its AI list, the flight animation, speeds and engine sound.
void aircraftTick(AircraftRecord* a);
// Matrix 1 (animated or matrix 0) and the rotors; `owner` turns the rotors.
void aircraftMatrices(AircraftRecord* a, RenderPosView* mtxs, s32 count, Mtxf* world, bool owner);

// The turret and gun matrices after matrix 0, the turret's floor outline and the muzzle flash.
void tankMatrices(TankRecord* t, RenderPosView* mtxs, s32 count);

// The stored layouts the ticks read in place.
static_assert(sizeof(VehichleRecord) == 208 && offsetof(VehichleRecord, ailist) == 144 &&
              offsetof(VehichleRecord, aioffset) == 152 && offsetof(VehichleRecord, speedaim) == 168 &&
              offsetof(VehichleRecord, roty) == 180 && offsetof(VehichleRecord, path) == 184);
static_assert(sizeof(AircraftRecord) == 208 && offsetof(AircraftRecord, rotaryspeed) == 160 &&
              offsetof(AircraftRecord, speedtime60) == 180 && offsetof(AircraftRecord, Sound) == 200);
static_assert(sizeof(TankRecord) == 248 && offsetof(TankRecord, collision) == 144 &&
              offsetof(TankRecord, rect) == 152 && offsetof(TankRecord, is_firing_tank) == 216 &&
              offsetof(TankRecord, turret_vertical_angle) == 220);
