#pragma once
// Loading model files: the file into the stage bank or a caller's buffer, its segment-5
// addresses turned into pointers, its display lists moved to the buffer's end and expanded
// back in place with their textures, the rest of the buffer given back, and the numbering of
// the per-instance read/write words. Game thread only.
//
// Model files are outside input (sidecars, mods): before anything is written the load checks
// every slot, table, index and count it will follow against the file, and refuses the file
// (RootNode stays null, logged with the file's name) rather than follow anything out of it.
#include "game/model/modelfile.h"
#include "game/tex/tex.h"

// Loads `name` for `desc`: into bank 4 when `dest` is null, else into `dest` of `size` bytes
// (console memory only). Textures go to `pool` (null: the global pool). Afterwards RootNode,
// Switches and Textures point into the file; on refusal all three are null.
void load_object_fill_header(ModelFileHeader* desc, char* name, u8* dest, s32 size, texpool* pool);
// The stage-bank load with the global pool.
void fileLoad(ModelFileHeader* desc, char* name);
void load_object_into_memory_unused_maybe(ModelFileHeader* desc, char* name, u8* dest, s32 size);

// Relocation of a loaded file: the switch slots, then the tree from RootNode. The base is
// always 0x05000000. Trusts the file: the load runs it only on a file it has checked.
void sub_GAME_7F075A90(ModelFileHeader* desc, u32 base, u8* load);
void modelPromoteNodeOffsetsToPointers(ModelNode* start, u32 base, u8* load);

// After relocation: moves and expands the display lists, loads the textures, trims the buffer.
void sub_GAME_7F0762E0(ModelFileHeader* desc, char* name, u8* dest, texpool* pool);

// Display lists of a file in iteration order: start with *node null; each call leaves the next
// node and list address (segment 5) in the two outputs, both null (0) at the end.
void modelIterateDisplayLists(ModelFileHeader* desc, ModelNode** node, ModelGdlAddr* gdl);
// Kinds 4 and 24: Primary when it equals `oldaddr`, else Secondary when it does; kind 22:
// Primary when it equals `oldaddr`; other kinds unchanged.
void modelNodeReplaceGdl(u32 unused, ModelNode* node, ModelGdlAddr oldaddr, ModelGdlAddr newaddr);

// Numbers the read/write slots from `start` (and its later siblings); the words used.
s32 modelCalculateRwDataIndexes(ModelNode* start);
// numRecords = the count from RootNode; the JP build also sets isLoaded.
void modelCalculateRwDataLen(ModelFileHeader* desc);
void REMOVED_sub_GAME_7F075B08(void* a, void* b, void* c, void* d);

// Loads the entries of the descriptor's texture table below the texture cap.
void texLoadFromModelFileHeader(ModelFileHeader* desc, texpool* pool);

// BSP node: its first side's chain (left when `visible`), then the other's.
void modelApplyReorderRelationsByArg(ModelNode* node, s32 visible);
