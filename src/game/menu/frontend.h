#pragma once
// Front-end state other modules read or set.
#include "types.h"

extern s32 num_chars_selectable_mp;
extern s32 g_GlobalTimer;
