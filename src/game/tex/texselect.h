#pragma once
// Texture selection: the commands that draw with one image outside a room or model list
// (effects, HUD, menus, sky, glass), and the render-mode prefix they share. Game thread only.
#include "PR/gbi_types.h"
#include "game/tex/tex.h"
#include "types.h"

enum ZBUFMODE { ZBUF_OFF = 0, ZBUF_SURFACE = 1, ZBUF_DECAL = 2 };

// Pipeline sync, cycle type and render mode of `kind` (3 texture edge, 4 cloud surface,
// 2 translucent surface, else opaque surface); advances *gdlptr.
void texSetRenderMode(Gfx_le** gdlptr, s32 kind, s32 numcycles, s32 zbufferMode);
// Everything needed to draw with `image` (null, or an index of 0 or outside console memory:
// untextured). A texture number below rommodTextureCap(3001) is loaded into the global pool
// first and replaced by its address. Returns the new end, also stored in *gdlptr.
Gfx_le* texSelect(Gfx_le** gdlptr, sImageTableEntry* image, s32 kind, s32 zbufferMode, u32 ulst);

s32 is_less_than_certain_power_of_2(s32 n);
s32 ceil8000(s32 w);
s32 ceil4000(s32 w);
s32 ceil2000(s32 w);
s32 ceil1000(s32 w);
s32 sub_GAME_7F0767D8(s32 w, s32 h, s32 levels); // 4-bit
s32 sub_GAME_7F076848(s32 w, s32 h, s32 levels); // 8-bit
s32 sub_GAME_7F0768B8(s32 w, s32 h, s32 levels); // 16-bit
s32 sub_GAME_7F076928(s32 w, s32 h, s32 levels); // 32-bit
void sub_GAME_7F077BB8(void);
