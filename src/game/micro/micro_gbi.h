#pragma once
// Display-list commands of the emulator screen in the renderer's 16-byte form (Gfx_le): the
// first word carries the console command word in its low 32 bits, the second the argument or
// a full host address.
#include "PR/gbi_types.h"
#include "types.h"

enum : u32 {
    kMicroG_TEXTURE = 0xBB,
    kMicroG_SETOTHERMODE_L = 0xB9,
    kMicroG_SETOTHERMODE_H = 0xBA,
    kMicroG_RDPHALF_1 = 0xB4,
    kMicroG_RDPHALF_2 = 0xB3,
    kMicroG_TEXRECT = 0xE4,
    kMicroG_RDPLOADSYNC = 0xE6,
    kMicroG_RDPPIPESYNC = 0xE7,
    kMicroG_RDPTILESYNC = 0xE8,
    kMicroG_LOADTLUT = 0xF0,
    kMicroG_SETTILESIZE = 0xF2,
    kMicroG_LOADBLOCK = 0xF3,
    kMicroG_SETTILE = 0xF5,
    kMicroG_SETCOMBINE = 0xFC,
    kMicroG_SETTIMG = 0xFD,
};

inline Gfx_le* microGfxPut(Gfx_le* gdl, u32 w0, u64 w1) {
    gdl->w0 = w0;
    gdl->w1 = w1;
    return gdl + 1;
}
