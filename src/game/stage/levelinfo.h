#pragma once
// The level table: for each stage its background and stand-tile files, its scale (file units
// per world unit) and its visibility scale. A mod may rewrite rows.
#include "game/stage/levelid.h"
#include "types.h"

struct levelentry {
    s32 levelID;
    char* bg_seg_filename;
    char* bg_stan_filename;
    f32 levelscale;
    f32 visibility;
    f32 unknownfloat; // carried; nothing reads it
};

constexpr s32 kLevelInfoRows = 38;
// The rows, the same in both regions; the last is the closing row of LEVELID_MAX.
extern levelentry levelinfotable[kLevelInfoRows];
