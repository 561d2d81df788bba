#pragma once
// The end credits that scroll up the view, the bottom message line's text box, and the limits
// that keep a scaled heads-up line inside the view. Game thread only.
#include <cstddef>

#include "PR/gbi_types.h"
#include "types.h"

// One credits line of the setup file: two columns. A table ends with an entry whose two text
// ids are 0.
struct CreditsEntry {
    u16 TextId1, TextId2;       // kCreditsEmptyText: nothing in that column
    s16 Position1, Position2;   // x in pixels; negative keeps the previous one
    u16 Alignment1, Alignment2; // 0 left, 1 right, 2 centred; bit 15 keeps the previous one
};
static_assert(sizeof(CreditsEntry) == 12 && offsetof(CreditsEntry, Position1) == 4 &&
              offsetof(CreditsEntry, Alignment1) == 8);

constexpr u16 kCreditsEmptyText = 20497;
constexpr s32 kCreditsLineHeight = 16;

extern s32 camera_80036438; // the credits scroll counter in frames

// Credits running (credits_state 1) on the credits stage: scrolls one frame and draws the lines
// in view. Past the last line, or at the setup file's end, credits_state becomes 2.
Gfx_le* tolvviewRenderCredits(Gfx_le* gdl);
// The current player's bottom message with its box, without the queue's guards.
Gfx_le* hudmsgBottomDrawLine(Gfx_le* gdl);

// The heads-up scale percent for the top dialogue line and the bottom line: the configured
// scale, lowered (not below 100) so that the line's text stays 60 pixels inside the view width.
s32 portDialogueHudScalePercent(void);
s32 portBottomHudScalePercent(void);
// The limit itself for a line `w` pixels wide at scale `s`.
s32 hudScaleLimitFor(s32 s, s32 w, s32 viewWidth);
