#pragma once
// The pages around a solo mission: the briefing folder of the chosen part (menu 10), the
// hand-over of stage and difficulty to the stage loader (menu 11), and, back on the title stage,
// the mission status with its objectives (menu 12) and the statistics page (menu 13). They share
// the part's briefing file, the stage's text bank, the objective list and the header lines.
// Game thread only.
#include <cstddef>

#include "PR/gbi_types.h"
#include "game/stage/objective.h"
#include "types.h"

struct BriefingObjective {
    u16 textid;             // 0: empty slot
    u16 enabled_difficulty; // applies when the selected difficulty is at least this
};
// A briefing file as loaded (host order once fixed up).
struct BriefingData {
    u16 brief[4]; // text ids: background, the service chief, the equipment officer, the secretary
    BriefingObjective objective[10];
};
static_assert(sizeof(BriefingData) == 48 && offsetof(BriefingData, objective) == 8);

constexpr s32 BRIEFING_FILE_BYTES = 48;
constexpr u32 BRIEFING_BUFFER_OFFSET = 94208; // in the front-end buffer
constexpr s32 BRIEFING_BUFFER_BYTES = 512;
constexpr u32 BRIEFING_TEXTBANK_OFFSET = 95232;
constexpr s32 BRIEFING_TEXTBANK_BYTES = 450048;
constexpr s32 BRIEFING_TEXT_BUF = 3000; // the callers' text buffer

// The loaded briefing of row `briefingpage`; null when the file is missing or too short (the
// pages then list no objectives and the objectives count as complete).
extern BriefingData* ptrbriefingdata;
extern s32 current_menu_briefing_page; // 0 objectives, 1-4 the entries of `brief`
extern s32 final_menu_briefing_page;   // the page count
// The mission just played was failed or aborted (the solo watch writes it).
extern s32 mission_failed_or_aborted;

// The briefing of a file of `loaded` bytes at `at`, fixed up in place; null when shorter than
// a briefing.
BriefingData* briefingFromLoad(u8* at, s32 loaded);
// A pending mod switched in, then the briefing file of row `briefingpage` and its stage's text
// bank loaded into the front-end buffer.
void load_briefing_text_for_stage(void);
void set_briefing_page(WATCH_BRIEFING_PAGE page);

// The three header lines of the briefing-family pages, built in `buf` (BRIEFING_TEXT_BUF bytes).
Gfx_le* print_current_solo_briefing_stage_name(Gfx_le* gdl, char* buf);
// The objectives in force at `selected_difficulty`, lettered from "a", from y down; with
// `withstatus` each shows completed or failed.
Gfx_le* print_objectives_and_status_to_menu(Gfx_le* gdl, s32 y, char* buf, s32 withstatus);
// 1 when the mission was neither failed nor aborted, the player lives, and every objective in
// force at the stage's difficulty is complete.
s32 frontCompleteAllObjectivesAliveSuccess(void);
