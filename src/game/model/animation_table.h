#pragma once
// The two animation tables (characters, aircraft): s32 offsets into the animation data
// segment, ended by 0, an entry 1 meaning "skip"; the boot makes each entry the console address
// of its record. Their rows and the segment's place on the cartridge are data of the game this
// program does not carry: the region's asset library holds them (empty tables and an empty
// segment in the programs; the synthetic twin gives rows for tests).
#include "types.h"

extern s32 animation_table_ptrs1[];
extern s32 animation_table_ptrs2[];

// The animation records (cartridge start and end; start = end: none) and the frame data their
// first words are offsets into.
extern const u32 _animation_dataSegmentRomStart;
extern const u32 _animation_dataSegmentRomEnd;
extern const u32 _animation_entriesSegmentRomStart;

constexpr u32 ANIMATION_DATA_SIZE = 59360; // the animation data segment of the game's cartridge

// The character animations the hit reactions and explosion deaths play, by name (the names of
// the game's animation list without their prefix): entry `animID` of animation_table_ptrs1.
// Ended by a null name; the programs know no row (none), the synthetic twin gives rows.
struct ChrAnimName {
    const char* name;
    s32 animID;
};
extern const ChrAnimName chr_anim_names[];
