#pragma once
// Stand-in until the stage table is built: its row shape, as far as the mod layer writes it.
#include "game/stage/levelid.h"
#include "types.h"

struct levelentry {
    s32 levelID;
    char* bg_seg_filename;
    char* bg_stan_filename;
    f32 levelscale;
    f32 visibility;
    f32 unknownfloat;
};

constexpr s32 kLevelInfoRows = 38;
// The stage table; its last row is the closing row of LEVELID_MAX. Rows not known here hold
// LEVELID_NONE, which no stage number matches.
extern levelentry levelinfotable[kLevelInfoRows];
