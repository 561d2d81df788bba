#pragma once
// Text banks and the Japanese glyph cache.
#include "types.h"

extern s32 j_text_trigger;
extern u32* g_JpnCharCachePixels;
extern u16* g_JpnCacheCacheItems;
