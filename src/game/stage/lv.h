#pragma once
// Stand-in for the stage module: the boot hooks, the stage load, the per-frame logic, move and
// render steps and the teardown the main loop calls. It keeps the calls a stage load makes into
// other modules (mod swap, music, text banks, video mode) and draws an empty view.
#include "PR/gbi_types.h"
#include "types.h"

constexpr s32 LEVELID_TITLE_STAGE = 90;

// Boot hooks, in the order the main loop's initialisation calls them.
void image_entries_load(void);
void bgInit(void);
void stanInit(void);
void lvInit(void);
void casingsInit(void);
void alloc_load_expand_ani_table(void);
void init_weapon_animation_groups_maybe(void);
void reset_counter_rand_body_head(void);
void init_player_gait_object(void);
void initGameData(void);

void lvlStageLoad(s32 stage);
void lvlManageMpGame(void);
void lvlViewMoveTick(void);
Gfx_le* lvlRender(Gfx_le* gdl);
void lvlUnloadStageTextData(void);

void lvlSetSelectedDifficulty(s32 difficulty);
s32 lvlGetSelectedDifficulty(void);
void display_objective_status_text_on_status_change(void);
void objectivestatusDisableStatusDisplay(void);
bool objectiveIsAllComplete(void);
