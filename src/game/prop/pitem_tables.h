#pragma once
// The prop model table: per model number the model's descriptor (filled when its file is
// loaded), the cartridge file name and the default scale. The region's tables hold it; the mod
// layer may put a rebuilt table in its place.
#include "types.h"

struct ModelFileHeader;

struct ItemModelFileRecord {
    ModelFileHeader* header; // null in the closing row and in rows without a model
    char* filename;
    f32 scale;
};

// The table in use and its row count, the closing row included; code runs on an empty table
// (null, 0) and on rows without a descriptor.
extern ItemModelFileRecord* PitemZ_entries;
extern s32 g_PitemZCount;
