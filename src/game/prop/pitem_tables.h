#pragma once
// Stand-in until the prop model table is built: its row shape and the table in use. Its rows
// are data of the original program not known here: the table is empty (g_PitemZCount 0).
#include "types.h"

struct ModelFileHeader;

struct ItemModelFileRecord {
    ModelFileHeader* header; // null ends the table
    char* filename;
    f32 scale;
};

// The prop model table and its row count (g_PitemZCount, in chrprop.h); a mod may replace both.
extern ItemModelFileRecord* PitemZ_entries;
