#pragma once
// The per-room prop lists: every placed prop is registered in each room of its `rooms` list,
// in chains of 15-number blocks taken from 256 fixed blocks of the stage bank, and a shared
// scratch list collects the distinct props of a set of rooms. Nothing is allocated after the
// stage load. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;

// Entries 0 to 14: prop numbers, -1 empty; entry 15: the next block of the chain, -1 at the
// end. A block in no chain has -2 in entry 0.
struct roomproplistblock {
    s16 propnums[16];
};
constexpr s32 kRoomPropListBlocks = 256;
constexpr s32 kRoomPropsPerBlock = 15;
constexpr s16 kRoomBlockFree = -2;

// The scratch list holds 511 prop numbers and the terminator.
constexpr s32 kPropLookupEntries = 512;

extern roomproplistblock* RoomPropListBlocks; // kRoomPropListBlocks
extern s16* RoomPropListBlockIndices;         // first block per room, -1 none
extern s16* ptr_list_object_lookup_indices;   // props of the rooms asked for, ended by -1
extern u32 num_obj_position_data_entries;     // entries written there, the terminator included

// Stage load: the blocks (all free), one first-block index per room of the loaded background
// (all -1) and the scratch list (empty), from the stage bank.
void alloc_lookup_buffers(void);

// Appends the prop to the room's chain, taking a new block when the chain is full. A negative
// room, or one the stage does not have, is ignored; with every block in use the registration
// is dropped and logged once per stage.
void chrpropRegisterRoom(PropRecord* prop, s16 room);
// A free block, cleared and linked as the room's first block (prevblock < 0) or after
// prevblock; -1 when none is free.
s32 chrpropInitializeNewChunkForRoom(s32 room, s32 prevblock);
// 1 when the number went into the block's first empty slot, 0 when the block is full.
s32 chrpropInsertPropnum(s16 propnum, s32 block);
// Empties the prop's slots of the room's chain up to the first block that held it, freeing
// and unlinking each block left without a prop on the way.
void chrpropDeregisterRoom(PropRecord* prop, s16 room);
void chrpropRegisterRooms(PropRecord* prop);
// Then empties `rooms` unless the prop keeps its rooms (PROPFLAG_KEEPROOMS).
void chrpropDeregisterRooms(PropRecord* prop);
// Recomputes the prop's `rooms` (at most 7): the fixed seed or the stand tiles within `radius`,
// then the rooms whose bounds meet the box. Registers nothing.
void chrpropUpdateRoomList(PropRecord* prop, coord3d* bbmin, coord3d* bbmax, f32 radius);
// Fills ptr_list_object_lookup_indices with each prop of the rooms (ended by a negative
// value) once, in room and chain order, at most 511 of them.
void roomGetProps(const s16* rooms);
// Once a frame: moves each room's props towards the first blocks of its chain and frees the
// blocks left empty.
void propsDefragRoomProps(void);
// 1 when the two room lists (ended by a negative value) share a room.
s32 sub_GAME_7F03DB70(const s32* roomids1, const s32* roomids2);
// Recomputes and re-registers the rooms of an object, weapon or character prop.
void sub_GAME_7F03E134(PropRecord* prop);
// The debug menu still calls it; it does nothing.
void removed_debug_roomblocks_feature(void);
