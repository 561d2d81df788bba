#pragma once
// The heads-up display's ammunition counters (icon, magazine and reserve of each hand), the
// same counter on the watch's item page, the crosshair sight, and the HUD text they use. All
// act on the current player; game thread only.
#include "PR/gbi_types.h"
#include "game/tex/tex.h"
#include "types.h"

// Tags around the sight: a no-op command the renderer reads as "the sight starts / ends".
constexpr u32 kSightTagOp = 0xC0000000;
constexpr u32 kSightTagEnter = 0x51465848; // "QFXH"
constexpr u32 kSightTagLeave = 0x51465845; // "QFXE"

// Reasons are bits: the counters / the sight stay hidden while any reason is set.
void gunSetGunAmmoVisible(s32 reason, s32 visible);
void gunSetSightVisible(s32 reason, s32 visible);

// Text in the HUD font over a black box. halign 1: left edge at x, 0: right edge, 2: centred;
// valign 1: top at y, 0: bottom, 2: centred. Outlined grey on black, else plain green.
Gfx_le* gunDrawHudString(Gfx_le* gdl, const char* text, s32 x, s32 halign, s32 y, s32 valign, s32 outline);
// The same for a number ("%d\n").
Gfx_le* gunDrawHudInteger(Gfx_le* gdl, s32 value, s32 x, s32 halign, s32 y, s32 valign, s32 outline);
// An icon image centred at (x, y), white at full alpha; nothing for a missing image.
Gfx_le* set_rgba_redirect_generate_microcode(Gfx_le* gdl, sImageTableEntry* image, f32 x, f32 y);
// The icon of ammunition kind `kind` centred at (x, y + its IconYOffset).
Gfx_le* microcode_generation_ammo_related(Gfx_le* gdl, s32 kind, f32 x, f32 y);
// The image record a segment-2 address of the global image table names, or null.
sImageTableEntry* gunHudImageAt(u32 segmentAddress);

// Both hands' counters; nothing while a reason hides them or the player's menu is open.
Gfx_le* generate_ammo_total_microcode(Gfx_le* gdl);
// The right hand's counter on the watch screen.
Gfx_le* gunDrawWatchAmmoDisplay(Gfx_le* gdl);
// The crosshair at crosshair_angle, between the two sight tags.
Gfx_le* gunDrawSight(Gfx_le* gdl);
