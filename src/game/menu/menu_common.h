#pragma once
// What every menu shares: front-end text, the START / NEXT / PREVIOUS tabs, and whether the
// selected folder has earned a cheat.
#include "PR/gbi_types.h"
#include "game/menu/text.h"
#include "types.h"

constexpr u32 FRONT_TEXT_GLOW = 0xA096288C; // the outline of front-end text in Japanese mode
constexpr s32 TITLE_TEXT_BANK = 39;

// Title text `n`, or null when the title bank is not loaded or lacks the slot (a slot whose
// table entry would lie in the bank's strings), so that a short bank draws nothing there.
const char* frontGetTitleText(s32 n);

// Front-end text: outlined in FRONT_TEXT_GLOW while the text banks are Japanese, else plain.
Gfx_le* frontPrintText(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* chars, font* fnt, s32 colour,
                       s32 width, s32 height, s32 yOffset, s32 lineHeight);

Gfx_le* frontAddStartTabText(Gfx_le* gdl);
Gfx_le* frontAddNextTabText(Gfx_le* gdl);
Gfx_le* frontAddPreviousTabText(Gfx_le* gdl);
Gfx_le* frontAddNextTabMoreText(Gfx_le* gdl); // NEXT in the START tab's place

// Whether `selected_folder_num` has earned cheat `cheat` (0 outside 1 to 74).
s32 frontCheckIfCheatIsUnlocked(s32 cheat);

// The long name of the weapon player 0-3 held longest in hand 0 (right) or 1 (left) in the last
// match; an empty text for any other player or hand.
char* frontGetPlayersFavoriteWeaponInHand(s32 player, s32 hand);
