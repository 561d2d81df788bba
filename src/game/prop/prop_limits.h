#pragma once
// The prop limit: how many props the pool may hold.
#include "types.h"

constexpr s32 kDefaultMaxProps = 600;
// 600 at start and after a mod reset; an active mod raises it.
extern s32 g_MaxProps;
