#pragma once
// The solo menus after the file select: mode (6), mission grid (7), difficulty (8) and the
// hardest difficulty's custom sliders (9); the mission-table look-ups every solo page reads,
// and the close-up of the selected folder that the folder pages draw behind their text.
#include <initializer_list>

#include "PR/gbi_types.h"
#include "types.h"

// The highlighted mode, mission part or difficulty; -1 none.
extern s32 mission_difficulty_highlighted;
extern s32 is_cheat_menu_available;
extern u8 cheat_available[75];
extern s32 highlight_enemy_reaction, highlight_enemy_health, highlight_enemy_damage, highlight_enemy_accuracy;

// Grid cells: column x by part mod 5, row y by part div 5.
extern const s32 cursor_xpos_table_mission_select[5];
extern const s32 cursor_ypos_table_mission_select[4];

// The highest difficulty 0-3 at which the selected folder may play mission part `part`, or -1
// (no such part, or nothing counts). With a solo cheat on only completed difficulties count.
s32 get_highest_unlocked_difficulty_for_level(s32 part);
// The mission-table row of mission part `part`, or -1.
s32 pull_and_display_text_for_folder_a0(s32 part);
// The nearest header row at or before `row`; -1 for a negative row or none before it.
s32 get_chapter_briefing_entry(s32 row);
// 0 for a header row (or a row outside the table), else the part's stage status at
// `difficulty` for the selected folder.
s32 check_if_stage_completed_on_difficulty(s32 row, s32 difficulty);

// Pointer placements: beside a mode, on a part's grid cell, beside a difficulty.
void setCursorPOSforMode(s32 mode);
void set_cursor_to_stage_solo(s32 part);
void set_cursor_pos_difficulty(s32 difficulty);

// The selected folder up close (first folder instance), both passes, no depth buffer; nothing
// while the folder model is not loaded.
Gfx_le* frontSetupMenuBackground(Gfx_le* gdl);
// The folder as a page shows it: every switch hidden but the given ones.
void frontShowFolder(std::initializer_list<s32> switches);
// A page's first commands: the screen cleared, the folder drawn, the 2D state set.
Gfx_le* frontPageStart(Gfx_le* gdl);

// The grid part under the pointer on the mission select, after the availability rules; -1
// when no part of the top row is available.
s32 missionGridPartAtCursor(void);
