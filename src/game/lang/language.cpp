// Stand-in for the text banks: the region's text switches, no banks.
#include "game/lang/language.h"

#include "region.h"

s32 j_text_trigger = g_region.japaneseText ? 1 : 0;
u32* g_JpnCharCachePixels = nullptr;
u16* g_JpnCacheCacheItems = nullptr;
