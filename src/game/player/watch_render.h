#pragma once
// The watch menu's 3D pictures: the selected item's first-person model, and the controller
// whose buttons and stick follow a real controller. Both draw the model loaded into the right
// hand's slot with matrices from the frame's memory, from a base matrix the watch passes. Game
// thread, while the watch menu is drawn.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

// Where the controller's parts sit for the animated picture (from the watch's settings page).
struct WatchContButtonPositions {
    f32 unk[19]; // not read here
    coord3d start, joystick, dPad, cUp, cDown, cLeft, cRight, a, b, l, r, z;
};
static_assert(sizeof(WatchContButtonPositions) == 220);

// Each part's press offset, read as f32 bits: the integers 1 and 3 in the first two words.
extern const u32 watchControllerButtonBases[48];

// The item's model at `base` (items 23 and 30 show item 60's), opaque at alpha 255 or more,
// else translucent with `colour` (its top three bytes) and alpha. Returns the advanced list,
// or gdl itself when nothing is drawn (no model loaded yet, no model record, flag 0x4000).
Gfx_le* set_enviro_fog_for_items_in_solo_watch_menu(Gfx_le* gdl, s32 item, Mtxf* base, s32 alpha, s32 colour);
Gfx_le* sub_GAME_7F0634D8(Gfx_le* gdl, s32 item, Mtxf* base, s32 alpha); // colour -256
Gfx_le* sub_GAME_7F0634FC(Gfx_le* gdl, s32 item, Mtxf* base);            // alpha 255, colour -256

// out = m4 · T(p2) · m3 · m2 · m1 · T(p1).
void sub_GAME_7F06351C(coord3d* p1, Mtxf* m1, Mtxf* m2, Mtxf* m3, coord3d* p2, Mtxf* m4, Mtxf* out);

// The controller (item 85) at `base`, its stick tilted by controller *controller's stick; with
// `animatebuttons` drawn a second time with every part placed from `positions` and moved by
// its button. A model lacking some of the switch nodes draws without those parts.
Gfx_le* watchRenderController(Gfx_le* gdl, Mtxf* base, s32 alpha, s32 animatebuttons,
                              WatchContButtonPositions* positions, s8* controller);
Gfx_le* watchRenderControllerOpaque(Gfx_le* gdl, Mtxf* base, s32 animatebuttons,
                                    WatchContButtonPositions* positions, s8* controller);
