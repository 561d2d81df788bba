// Stand-in for the stage module.
#include "game/stage/lv.h"

#include "audio/music_standin.h"
#include "core/vi.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/player/player_context.h"
#include "game/stage/stage_context.h"
#include "game/lang/language.h"
#include "mods/rommod.h"
#include "weak_refs.h"

namespace {

s32 s_difficulty = 0;
s32 s_stage = LEVELID_TITLE_STAGE;

// View values of the empty stand-in view; the front end and the players set their own.
constexpr f32 kStandInFovY = 60.0f;
constexpr f32 kStandInAspect = 4.0f / 3.0f;
constexpr f32 kStandInNear = 10.0f;
constexpr f32 kStandInFar = 10000.0f;

bool titleStage() {
    return s_stage == LEVELID_TITLE_STAGE;
}

s32 stageTextBank() {
    return langGetLangBankIndexFromStagenum(static_cast<LEVELID>(s_stage));
}

Gfx_le* fullScreenScissor(Gfx_le* gdl) {
    const u64 w = static_cast<u64>(static_cast<s32>(viGetX() * 4.0f)) << 12 & 0xFFF000;
    const u64 h = static_cast<u64>(static_cast<s32>(viGetY() * 4.0f)) & 0xFFF;
    gdl->w0 = 0xED000000u;
    gdl->w1 = w | h;
    return gdl + 1;
}

} // namespace

void image_entries_load(void) {}
void bgInit(void) {}
void stanInit(void) {}
void lvInit(void) {}
void casingsInit(void) {}
void alloc_load_expand_ani_table(void) {}
void init_weapon_animation_groups_maybe(void) {}
void reset_counter_rand_body_head(void) {}
void init_player_gait_object(void) {}
void initGameData(void) {}

void lvlStageLoad(s32 stage) {
    s_stage = stage;
    stageContextSetCurrentStage(stage);
    rommodSwapApply();
    g_GlobalTimer = 0;
    sndSetScalerApplyVolumeAllSfxSlot(1.0f);
    musicTrack1ApplySeqpVol(0x7FFF);
    musicTrack2ApplySeqpVol(0x7FFF);
    musicTrack3ApplySeqpVol(0x7FFF);
    sub_GAME_7F0C1364();
    if (!titleStage()) {
        sub_GAME_7F0C11FC(stage);
        const s32 bank = stageTextBank();
        if (bank >= 0) {
            langLoadToAddr(static_cast<u32>(bank));
        }
    }
    current_menu = titleStage() ? -1 : MENU_RUN_STAGE;
    viSetVideoMode(1);
    viSetViewSize(viGetX(), viGetY());
    viSetViewPosition(0, 0);
    viSetFovY(kStandInFovY);
    viSetAspect(kStandInAspect);
    viSetZRange(kStandInNear, kStandInFar);
}

void lvlManageMpGame(void) {
    g_GlobalTimer += speedgraphframes;
    viSetUseZBuf(1);
    if (titleStage()) {
        langTick();
    }
}

void lvlViewMoveTick(void) {}

Gfx_le* lvlRender(Gfx_le* gdl) {
    if (titleStage()) {
        gdl = viClearZBufCurrentPlayer(gdl);
        gdl = viSetupCurrentPlayerView(gdl);
        return fullScreenScissor(gdl);
    }
    const s32 count = getPlayerCount();
    for (s32 i = 0; i < count; i++) {
        set_cur_player(get_nth_player_from_shuffled(i));
        gdl = viSetupScreensForNumPlayers(gdl);
        gdl = viClearZBufCurrentPlayer(gdl);
        gdl = viSetupCurrentPlayerView(gdl);
    }
    return fullScreenScissor(gdl);
}

void lvlUnloadStageTextData(void) {
    if (!titleStage()) {
        const s32 bank = stageTextBank();
        if (bank >= 0) {
            langClearBank(bank);
        }
    }
    set_missionstate_zero();
}

void lvlSetSelectedDifficulty(s32 difficulty) {
    s_difficulty = difficulty;
}

s32 lvlGetSelectedDifficulty(void) {
    return s_difficulty;
}

void display_objective_status_text_on_status_change(void) {}
void objectivestatusDisableStatusDisplay(void) {}

bool objectiveIsAllComplete(void) {
    return false;
}
