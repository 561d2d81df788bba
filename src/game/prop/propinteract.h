#pragma once
// The use button's target search and its dispatch, padlocks and switches on doors, the
// collision-kind filter of props, the padded bound-pad test and the object searches. Game
// thread only.
#include "game/chr/chr_senses.h" // CDTYPE
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct DoorRecord;
struct ObjectRecord;

// The collision kinds the shared enum leaves out.
constexpr u32 CDTYPE_BG = 0x20;
constexpr u32 CDTYPE_ALL = 0x3F;
constexpr u32 CDTYPE_OBJSIMMUNETOGUNFIRE = 0x80;
constexpr u32 CDTYPE_OBJSIMMUNETOEXPLOSIONS = 0x200;
constexpr u32 CDTYPE_OBJSNOTSAFEORHELI = 0x400;
constexpr u32 CDTYPE_DOORSWITHOUTFLAG = 0x800;
constexpr u32 CDTYPE_CLOSEDDOORS = 0x1000;
constexpr u32 CDTYPE_OPENDOORS = 0x2000;
constexpr u32 CDTYPE_AJARDOORS = 0x4000;
constexpr u32 CDTYPE_DOORSLOCKEDTOAI = 0x8000;

// Object flag bits the filter reads.
constexpr u32 PROPFLAG_PATHBLOCKER = 0x800;
constexpr u32 PROPFLAG_04000000 = 0x04000000;  // not opaque to guards' sight
constexpr u32 PROPFLAG2_20000000 = 0x20000000; // guards may not open it
// Runtime bits: a switch object; a padlocked door.
constexpr u32 RUNTIMEBITFLAG_SWITCH = 0x1;
constexpr u32 RUNTIMEBITFLAG_PADLOCKED = 0x2000;

// The use target the interaction search has chosen this frame (null: none yet).
extern PropRecord* g_InteractProp;

// The on-screen props nearest first: the first whose test settles a target; null for none.
PropRecord* propFindForInteract(void);
// The current player's use: 1 when there was nothing to use.
s32 tolv_interact_object(void);
// Called with every use and its target (null: none); tests count uses through it.
extern void (*g_InteractObserver)(PropRecord* target);

// Closed, open or ajar, and locked to guards.
u32 propDoorGetCdTypes(PropRecord* prop);
// Whether the prop counts for a collision query of those kinds.
s32 propIsOfCdType(PropRecord* prop, u32 cdtypes);
// 1 unless a padlock object that still stands holds the door.
s32 doorIsPadlockFree(DoorRecord* door);
// 1 unless the object lies in a safe whose door is open halfway or less.
s32 objCanPickupFromSafe(ObjectRecord* obj);
// A used switch opens or closes the doors it is linked to.
void sub_GAME_7F03E6A0(PropRecord* prop);
// The prop's collision outline and heights by its type (none for weapons and other types).
void chraiGetCollisionBounds(PropRecord* prop, coord2d** outline, s32* count, f32* top, f32* bottom);
void chraiGetCollisionBoundsWithoutY(PropRecord* prop, coord2d** outline, s32* count);
// 1 when the point lies in the bound pad's box grown by `padding` on every side.
s32 chrpropTestPointInPaddedBoundPad(coord3d* point, s32 padnum, f32 padding);
// The object of the newest object prop (type OBJ only) placed on pad `pad`, or null.
ObjectRecord* scan_position_data_table_for_normal_object_at_preset(s32 pad);
// A character's or player's collision radius, height and step; other props get radius 0.
void chrpropGetCollisionBounds(PropRecord* prop, f32* radius, f32* height, f32* third);
// Marks a prop as the mover the collision tests leave out (unset 0), or clears the mark (1).
void sub_GAME_7F03D058(PropRecord* prop, s32 unset);
// The ground height under a character or player; 0 for other props.
f32 sub_GAME_7F03CFE8(PropRecord* prop);
void sub_GAME_7F03E830(ObjectRecord* obj);
// The newest object standing in `room` whose floor outline holds `pos` (height not tested).
ObjectRecord* sub_GAME_7F03FAB0(coord3d* pos, s32 room);
