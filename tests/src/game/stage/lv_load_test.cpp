// The stage load and the teardown: what they call, in which order, and the state they leave.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "audio/sfx.h"
#include "game/chr/chrai.h"
#include "game/model/model.h"
#include "game/player/hand_state.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/player/tolvbody.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/pickup.h"
#include "game/stage/glass.h"
#include "game/stage/lvdebug.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/prop/explosions.h"
#include "game/prop/smoke.h"
#include "game/stage/frame_trace.h"
#include "lv_fixture.h"
#include "region.h"
#include "alarm_fakes.h"

// Spies: the casing set-up and each freed object are noted (by record type and prop argument)
// so the order of the steps shows; nothing is loaded or freed.
void init_ejected_cartridges(void) {
    frameTraceNote("init_ejected_cartridges");
}
void objFreePermanently(ObjectRecord* obj, s32 freeprop) {
    frameTraceNoteArg("objFreePermanently", obj->header.type * 10 + freeprop);
}

namespace {

using stagetest::loadStage;
using Calls = std::vector<std::string>;

class StageLoad : public stagetest::StageTest {};

TEST_F(StageLoad, TitleStageRunsTheFrontEndSetUpAndSkipsTheGameSteps) {
    loadStage(LEVELID_TITLE, 0, true);
    const Calls expected = {
        // set_mt_tex_alloc runs here: it is the real module, not a stand-in
        // the sparks' reset (bullet_sparks_reset_all) runs here: it is the real module
        // the texture pools' reset (texReset) runs here: it is the real module, not a stand-in
        // init_menus_or_reset runs here: it is the real module, not a stand-in
        // the objectives' reset (something_with_stage_objectives) runs here: it is the real module
        // the match flags are cleared here (mpwatchUnpauseGame): it is the real module
        "sub_GAME_7F09B820",
        // init_load_objpos_table to bodiesReset run here: the real initialisers, not stand-ins
        // the setup's load (proplvreset2) runs here: it is the real module, not a stand-in
        // the HD level's door pass (kelmLevelDoorsReady) runs here: it is the real module
        // alloc_explosion_smoke_casing_scorch_impact_buffers runs here: it is the real module, not a stand-in
        // the shard pool (alloc_shattered_window_pieces) is allocated here: it is the real module
        // sub_GAME_7F007290 to initCheatTextBuffer run here: the real initialisers, not stand-ins
        "disableOnscreenCheatText",
    };
    EXPECT_EQ(frameTraceClose(), expected);
    EXPECT_EQ(lvlGetCurrentStageToLoad(), LEVELID_TITLE);
    EXPECT_EQ(menu_update, MENU_LEGAL_SCREEN) << "the boot value is a pending change and stays";
}

TEST_F(StageLoad, GameStageRunsEveryStepAndEachPlayersStart) {
    g_AppendCheatSinglePlayer = 1;
    g_CheatActivated[CHEAT_ENEMY_ROCKETS] = 1;
    g_CheatActivated[CHEAT_INFINITE_AMMO] = 1;
    gamemode = GAMEMODE_MULTI;
    loadStage(LEVELID_BUNKER1, 2, true);
    // The player's stage start is the real module; the hands (real too) are asked for the start
    // weapons a multiplayer life equips: the left none (0), the right the fist (1).
    const Calls perPlayer = {
        // reinit_gunheld_totaltime and the hands' requests run here: real modules, not stand-ins
        "disableOnscreenCheatText",
    };
    Calls expected = {
        // set_mt_tex_alloc runs here: it is the real module, not a stand-in
        // the sparks' reset (bullet_sparks_reset_all) runs here: it is the real module
        // the texture pools' reset (texReset) runs here: it is the real module, not a stand-in
        // Only the enemy-rockets cheat before the guards exist.
        "cheatButtonTurnOnCheatForPlayers 28",
        // the background's load (load_bg_file) runs here: it is the real module, not a stand-in
        // the sky module (skySetStageNum / skyTick) runs here: it is the real module
        // the watch menu's reset (init_watch_at_start_of_stage) runs here: it is the real module
        // the aim settings' copy (copy_aim_settings_to_playerdata) runs here: it is the real module
        // the objectives' reset (something_with_stage_objectives) runs here: it is the real module
        // the match flags are cleared here (mpwatchUnpauseGame): it is the real module
        "sub_GAME_7F09B820",
        // init_load_objpos_table to bodiesReset run here: the real initialisers, not stand-ins
        // the setup's load (proplvreset2) runs here: it is the real module, not a stand-in
        // the HD level's door pass (kelmLevelDoorsReady) runs here: it is the real module
        // alloc_explosion_smoke_casing_scorch_impact_buffers runs here: it is the real module, not a stand-in
        // the shard pool (alloc_shattered_window_pieces) is allocated here: it is the real module
        // sub_GAME_7F007290 to initCheatTextBuffer run here: the real initialisers, not stand-ins
        // the waypoint check (init_path_table_links) runs here: it is the real module
        "init_ejected_cartridges",
    };
    for (const char* p : {"set_cur_player 0", "set_cur_player 1"}) {
        expected.push_back(p);
        expected.insert(expected.end(), perPlayer.begin(), perPlayer.end());
    }
    expected.push_back("set_cur_player 0");
    EXPECT_EQ(frameTraceClose(), expected);
    for (s32 i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const player* p = g_playerPointers[i];
        EXPECT_EQ(p->hands[0].weapon_current_animation, GUN_ANIM_STATE_SWITCH_LOWER);
        EXPECT_EQ(p->hands[0].weapon_next_weapon, ITEM_FIST);
        EXPECT_EQ(p->hands[1].weapon_current_animation, GUN_ANIM_STATE_SWITCH_LOWER);
        EXPECT_EQ(p->hands[1].weapon_next_weapon, ITEM_UNARMED);
    }
}

// A match leaves the bodies mid-stride, twisted and counted; the next stage must not start
// their animations early or from the old stride.
TEST_F(StageLoad, SecondStageStartsFromCleanBodies) {
    gamemode = GAMEMODE_MULTI;
    loadStage(LEVELID_BUNKER1, 2);
    ModelAnimation stride{};
    g_PlayerTickCount = 40;
    for (PlayerBodyState& st : g_PlayerBodyState) {
        st.players_cur_animation = &stride;
        st.field_1288 = 0.5f;
        st.field_1280 = -90.0f;
        st.field_2A30[0] = st.field_2A30[1] = 39;
    }
    loadStage(LEVELID_BUNKER1, 2);
    EXPECT_EQ(g_PlayerTickCount, 0);
    for (const PlayerBodyState& st : g_PlayerBodyState) {
        EXPECT_EQ(st.players_cur_animation, nullptr);
        EXPECT_EQ(st.field_1288, 0.0f);
        EXPECT_EQ(st.field_1280, 0.0f);
        EXPECT_EQ(st.field_2A30[0], 0);
        EXPECT_EQ(st.field_2A30[1], 0);
    }
}

TEST_F(StageLoad, ClocksAndFlagsStartOverButThePowerOnClocksRunOn) {
    D_800483A8 = 500;
    D_800483B8 = 400;
    g_GlobalTimer = 77;
    D_80048394 = 12;
    D_800483B0 = 9;
    D_80048390 = 1000;
    D_80048388 = 1;
    g_ControlsLockedFlag = 1;
    D_800483C0 = 0;
    g_ClockTimer = 0;
    auto* stale = reinterpret_cast<LvlMpUnknown*>(0x1234);
    D_800483C8 = stale;
    loadStage(LEVELID_BUNKER1, 1);
    EXPECT_EQ(g_ClockTimer, 1);
    EXPECT_EQ(g_GlobalTimer, 0);
    EXPECT_EQ(D_80048394, 0);
    EXPECT_EQ(D_800483B0, 0);
    EXPECT_EQ(D_80048390, 0);
    EXPECT_EQ(D_80048388, 0);
    EXPECT_EQ(g_ControlsLockedFlag, 0);
    EXPECT_EQ(D_800483C0, 1);
    EXPECT_EQ(D_800483A8, 500);
    EXPECT_EQ(D_800483B8, 400);
    EXPECT_EQ(D_800483C8, nullptr) << "the detail-edit table lived in the old stage bank";
    EXPECT_FLOAT_EQ(g_JP_GlobalTimerDelta, 1.0f);
    EXPECT_FLOAT_EQ(g_GlobalTimerDelta, g_region.pal ? 1.2f : 1.0f);
    EXPECT_EQ(viGetX(), 320) << "video mode 1";
    EXPECT_EQ(viGetY(), g_region.pal ? 272 : 240);
}

TEST_F(StageLoad, OnePlayerStageResetsAllFourRowsWhateverMultiplayerLeft) {
    for (player_data& d : g_playerPlayerData) {
        d.handicap = 5.0f;
        d.player_perspective_height = 0.8f;
        d.autoaim = 1;
        d.sight = 1;
        d.kill_counts[2] = 3;
        d.distance_traveled = 10.0f;
        d.min_time_between_kills = 5;
        d.shortest_inning = 5;
        d.longest_inning = 9;
        d.flag_counter = 4;
        d.order_out_in_vandry = 2;
        d.kill_count = 6; // the player's own stage start resets this one
    }
    loadStage(LEVELID_BUNKER1, 1);
    for (const player_data& d : g_playerPlayerData) {
        SCOPED_TRACE(&d - g_playerPlayerData);
        EXPECT_FLOAT_EQ(d.handicap, 1.0f);
        EXPECT_FLOAT_EQ(d.player_perspective_height, 1.0f);
        EXPECT_EQ(d.autoaim, 0);
        EXPECT_EQ(d.sight, 0);
        EXPECT_EQ(d.kill_counts[2], 0);
        EXPECT_FLOAT_EQ(d.distance_traveled, 0.0f);
        EXPECT_EQ(d.min_time_between_kills, INT_MAX);
        EXPECT_EQ(d.shortest_inning, INT_MAX);
        EXPECT_EQ(d.longest_inning, 0);
        EXPECT_EQ(d.flag_counter, 0);
        EXPECT_EQ(d.order_out_in_vandry, 0);
        EXPECT_EQ(d.kill_count, &d == &g_playerPlayerData[0] ? 0 : 6);
    }
}

TEST_F(StageLoad, ScenarioFourGivesEveryPlayerTheHeavyHandicap) {
    gamemode = GAMEMODE_MULTI;
    reset_mp_options_for_scenario(4);
    loadStage(LEVELID_BUNKER1, 3);
    for (const player_data& d : g_playerPlayerData) {
        EXPECT_FLOAT_EQ(d.handicap, 200.0f);
    }
    reset_mp_options_for_scenario(0);
}

// ---- teardown ----

class StageTeardown : public stagetest::StageTest {
  protected:
    void TearDown() override {
        g_ChrSlots = nullptr;
        g_NumChrSlots = 0;
        g_ExplosionBuffer = nullptr;
        g_ExplosionBufferLen = 0;
        g_SmokeBuffer = nullptr;
        g_SmokeBufferLen = 0;
        ptr_shattered_window_pieces = nullptr;
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;
        g_CurrentSetup = {};
        for (auto& o : objective_ptrs) {
            o = nullptr;
        }
        for (auto& s : sfx_related) {
            s.state = nullptr;
        }
        g_MpSoundStateRelated = nullptr;
        StageTest::TearDown();
    }
};

TEST_F(StageTeardown, GameStageStepsInOrderOverWhatTheStageHolds) {
    loadStage(LEVELID_BUNKER1, 1);
    // Three character slots, the middle one empty; one explosion and one smoke slot with a prop.
    // All four props come from the pool and are active.
    PropRecord* props[4];
    for (PropRecord*& p : props) {
        p = chrpropAllocate();
        ASSERT_NE(p, nullptr);
        chrpropActivate(p);
        chrpropEnable(p);
    }
    Model models[2] = {};
    ChrRecord chrs[3] = {};
    chrs[0].prop = props[0];
    chrs[0].model = &models[0];
    chrs[0].chrnum = 5000;
    chrs[2].prop = props[1];
    chrs[2].model = &models[1];
    chrs[2].chrnum = 5001;
    props[0]->chr = &chrs[0];
    props[1]->chr = &chrs[2];
    g_ChrSlots = chrs;
    g_NumChrSlots = 3;
    ExplosionRecord expl[2] = {};
    expl[1].prop = props[2];
    SmokeRecord smoke[1] = {};
    smoke[0].prop = props[3];
    g_ExplosionBuffer = expl;
    g_ExplosionBufferLen = 2;
    g_SmokeBuffer = smoke;
    g_SmokeBufferLen = 1;
    g_NumExplosionEntries = 5;
    // Record list: a door (74 words), a guard (8, stays), a tag (6, stays), a glass pane (36),
    // then the end record.
    std::vector<u32> list(74 + 8 + 6 + 36 + 1, 0);
    auto type = [&](size_t word, u8 t) { reinterpret_cast<u8*>(&list[word])[3] = t; };
    type(0, PROPDEF_DOOR);
    type(74, PROPDEF_GUARD);
    type(82, PROPDEF_TAG);
    type(88, PROPDEF_GLASS);
    type(124, PROPDEF_END);
    g_CurrentSetup.propDefs = reinterpret_cast<PropDefHeaderRecord*>(list.data());

    array_favweapon[0][0] = array_favweapon[0][1] = 99;
    frameTraceOpen();
    lvlUnloadStageTextData();
    // The one player's favourite pair (none held: 0 and 0) is stored.
    EXPECT_EQ(array_favweapon[0][0], 0);
    EXPECT_EQ(array_favweapon[0][1], 0);
    const Calls expected = {
        // favourite weapons of the one player, the current player restored
        "set_cur_player 0", "set_cur_player 0",
        // the toggle cheats, each player made current in turn and the current one restored
        "cheatDisableAllCheats", "set_cur_player 0", "set_cur_player 0", "alarmDeactivate",
        "check_deactivate_gas_sound",
        // objects: the door and the glass pane (type × 10 + the free-prop argument 1)
        "objFreePermanently 11", "objFreePermanently 421",
        // the rooms' teardown (cleanup_rooms) runs last: it is the real module, not a stand-in
    };
    EXPECT_EQ(frameTraceClose(), expected);
    EXPECT_EQ(expl[1].prop, nullptr);
    EXPECT_EQ(smoke[0].prop, nullptr);
    EXPECT_EQ(g_NumExplosionEntries, 0);
    // Guards in slot order, then the explosion and the smoke: all back on the free list (last
    // freed first), none left active or enabled, the two guard slots free. The player's body
    // prop from the stage start stays active: the next stage's pool starts afresh.
    EXPECT_EQ(g_ActivePropsHead, g_playerPointers[0]->prop);
    EXPECT_EQ(g_ActivePropsTail, g_playerPointers[0]->prop);
    const PropRecord* freed = g_FreeProps;
    for (const PropRecord* want : {props[3], props[2], props[1], props[0]}) {
        ASSERT_EQ(freed, want);
        EXPECT_EQ(freed->flags & PROPFLAG_ENABLED, 0);
        freed = freed->prev;
    }
    for (const ChrRecord& c : chrs) {
        EXPECT_EQ(c.model, nullptr);
    }
    EXPECT_EQ(chrs[0].chrnum, -1);
    EXPECT_EQ(chrs[2].chrnum, -1);
}

TEST_F(StageTeardown, TitleStageKeepsItsTextAndFavouriteWeapons) {
    loadStage(LEVELID_TITLE, 0);
    frameTraceOpen();
    lvlUnloadStageTextData();
    // The rooms' teardown (cleanup_rooms) follows; it is the real module, not a stand-in.
    // The front end's one player record is switched to for the toggle cheats.
    const Calls expected = {"cheatDisableAllCheats", "set_cur_player 0", "set_cur_player 0",
                            "alarmDeactivate", "check_deactivate_gas_sound"};
    EXPECT_EQ(frameTraceClose(), expected);
}

TEST_F(StageTeardown, OnlySoundsStillPlayingAreStopped) {
    loadStage(LEVELID_BUNKER1, 2);
    // The audio player is not running, so stopping a sound shows only as its retrigger flag
    // being cleared.
    ALSoundState snd[5] = {};
    const u8 states[5] = {SOUND_STATE_PLAYING, SOUND_STATE_NONE, SOUND_STATE_PLAYING, SOUND_STATE_STOPPING,
                          SOUND_STATE_PLAYING};
    for (int i = 0; i < 5; i++) {
        snd[i].playingState = states[i];
        snd[i].unk3e = SOUND_FLAG_RETRIGGER;
    }
    g_MpSoundStateRelated = &snd[0];
    sfx_related[0].state = &snd[1]; // ended
    sfx_related[7].state = &snd[2];
    g_playerPointers[1]->hands[1].audioHandle = &snd[3];
    g_playerPointers[0]->hands[0].audioHandle = nullptr;
    lvlUnloadStageTextData();
    const bool stopped[5] = {true, false, true, true, false};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ((snd[i].unk3e & SOUND_FLAG_RETRIGGER) == 0, stopped[i]) << i;
    }
    g_playerPointers[1]->hands[1].audioHandle = nullptr;
}

TEST_F(StageTeardown, ShardsGoInactiveAndMarkedObjectivesComplete) {
    loadStage(LEVELID_BUNKER1, 1);
    s_shattered_window_piece shards[3] = {};
    shards[0].active = 4;
    shards[2].active = 1;
    ptr_shattered_window_pieces = shards;
    SHATTERED_WINDOW_PIECES_BUFFER_LEN = 3;
    objective_entry marked{}, plain{}, markedFailed{};
    marked.unkD = 1;
    markedFailed.unkD = 3;
    objective_ptrs[0] = &marked;
    objective_ptrs[1] = &plain;
    objective_ptrs[4] = &markedFailed;
    objectiveStatuses[0] = OBJECTIVESTATUS_INCOMPLETE;
    objectiveStatuses[1] = OBJECTIVESTATUS_INCOMPLETE;
    objectiveStatuses[4] = OBJECTIVESTATUS_FAILED;
    objectiveStatuses[6] = OBJECTIVESTATUS_INCOMPLETE; // no record
    lvlUnloadStageTextData();
    for (const auto& s : shards) {
        EXPECT_EQ(s.active, 0);
    }
    EXPECT_EQ(objectiveStatuses[0], OBJECTIVESTATUS_COMPLETE);
    EXPECT_EQ(objectiveStatuses[1], OBJECTIVESTATUS_INCOMPLETE);
    EXPECT_EQ(objectiveStatuses[4], OBJECTIVESTATUS_FAILED);
    EXPECT_EQ(objectiveStatuses[6], OBJECTIVESTATUS_INCOMPLETE);
}

} // namespace
