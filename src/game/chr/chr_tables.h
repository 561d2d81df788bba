#pragma once
// Tables of the character subsystem that other subsystems read or replace: the character
// model table (its rows are chr_body.cpp's) and the setup file names by stage slot.
#include "types.h"

struct ModelFileHeader;

struct ChrModelFileRecord {
    ModelFileHeader* header; // null ends the table
    char* filename;
    f32 scale;
    f32 pov;
    u8 isMale;
    u8 hasHead;
    u8 pad[2];
};

// The character model table (a mod may point it at a rebuilt one).
extern ChrModelFileRecord* c_item_entries;
// Rows before the first row without a header, at most `cap`.
int chrModelRowsInUse(int cap);

constexpr int kSetupSlots = 59;
// The setup file name of each stage slot (null for none); a mod replaces slots 0 to 56.
extern char* setup_text_pointers[kSetupSlots];

// Body and head numbers random characters are drawn from, each ended by -1; a mod may point
// them at its own lists.
extern s32* list_of_bodies;
extern s32* random_male_heads;
extern s32* random_female_heads;
