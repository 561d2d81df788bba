#pragma once
// The solo watch menu's drawing: the face (gauges, discs, page tabs, the noise line) and the
// five pages, each running its input steps (see watch.h) as its rows are drawn. Game thread,
// from the player's watch drawing, once a frame while the watch shows.
#include "PR/gbi_types.h"
#include "game/player/watch_render.h"
#include "types.h"

// Text ids of each control style: name, then the labels of A, B (0x4000), Z, L, R, the C
// buttons, the D-pad, START and the stick.
enum WatchStyleColumn : s32 {
    STYLE_COL_NAME = 0,
    STYLE_COL_A,
    STYLE_COL_B,
    STYLE_COL_Z,
    STYLE_COL_L,
    STYLE_COL_R,
    STYLE_COL_C,
    STYLE_COL_DPAD,
    STYLE_COL_START,
    STYLE_COL_STICK,
};
extern const u16 game_control_styles[8][10];

// Where the diagram's button labels point: one controller, and each of two.
extern WatchContButtonPositions g_1ContButtonPositions;
extern WatchContButtonPositions g_2ContLeftButtonPositions;
extern WatchContButtonPositions g_2ContRightButtonPositions;

// The watch at `at` (the face's matrix, may be null): transition 1 the watch is fully open and
// the current page shows, 0 it is opening or closing and only the face shows; other values draw
// nothing. Returns the advanced list.
Gfx_le* draw_watch_current_page(Gfx_le* gdl, Mtx* at, s32 transition);
// The face; squash 1 flattens the gauges by the watch animation while it moves.
Gfx_le* draw_background_health_and_armor(Gfx_le* gdl, Mtx* at, s32 squash);
Gfx_le* draw_background_health_and_armor_transitioning(Gfx_le* gdl, Mtx* at);

// The number of line breaks in `text`.
s32 sub_GAME_7F0AC0E8(const char* text);
// The part of `text` after its last line break that a character follows (the whole text when
// there is none).
const char* textAfterLastLineBreak(const char* text);
