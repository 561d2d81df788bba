// The render pass's words and per-player order, and the move step's view selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <string>
#include <vector>

#include "game/chr/chr_tick.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/beam.h"
#include "game/player/tank_sound.h"
#include "game/player/player.h"
#include "game/player/player_data.h"
#include "game/player/hud.h"
#include "game/player/tolv.h"
#include "core/token.h"
#include "game/prop/chrprop.h"
#include "game/prop/monitor.h"
#include "game/stage/stan.h"
#include "stan_builder.h"
#include "kernel/port_addr.h"
#include "lv_fixture.h"
#include "region.h"
#include "alarm_fakes.h"

void chrpropUpdateAutoaimTarget(void) {
    frameTraceNote("chrpropUpdateAutoaimTarget");
}

// The pass's order is what these tests read: the overlay and the tracers are replaced by
// recording ones.
Gfx_le* maybe_mp_interface(Gfx_le* gdl) {
    frameTraceNote("maybe_mp_interface");
    return gdl;
}
Gfx_le* weaponRenderTracers(Gfx_le* gdl) {
    frameTraceNote("weaponRenderTracers");
    return gdl;
}

namespace {

using stagetest::loadStage;
using Calls = std::vector<std::string>;

class RenderPass : public stagetest::StageTest {
  protected:
    std::vector<Gfx_le> buf = std::vector<Gfx_le>(4096);
    Gfx_le* end = nullptr;
    void render() { end = lvlRender(buf.data()); }
    size_t written() const { return static_cast<size_t>(end - buf.data()); }
};

void expectWord(const Gfx_le& g, u64 w0, u64 w1, const char* what) {
    EXPECT_EQ(g.w0, w0) << what;
    EXPECT_EQ(g.w1, w1) << what;
}

void expectHead(const std::vector<Gfx_le>& buf) {
    // Segment 0 = 0, segment 1 = the font list, then the two fixed lists.
    expectWord(buf[0], 0xBC000006u, 0, "segment 0");
    expectWord(buf[1], 0xBC000406u, osVirtualToPhysical(ptr_font_DL), "segment 1");
    expectWord(buf[2], 0x06000000u, reinterpret_cast<uintptr_t>(dlFastPipelineSetup), "fast pipeline");
    expectWord(buf[3], 0x06000000u, reinterpret_cast<uintptr_t>(dlZBufferGeometry), "depth geometry");
}

// The fast-pipeline list is a bare end; the depth-geometry list turns the z-buffer bit on first.
TEST_F(RenderPass, FixedListsSetOnlyTheZBufferBit) {
    expectWord(dlFastPipelineSetup[0], 0xB8000000u, 0, "fast pipeline");
    expectWord(dlZBufferGeometry[0], 0xB7000000u, 0x1, "depth geometry: set the z-buffer bit");
    expectWord(dlZBufferGeometry[1], 0xB8000000u, 0, "depth geometry: end");
}

TEST_F(RenderPass, GameStageHeadClipRatioAndClosingScissor) {
    lvInit();
    struct Case {
        s16 w, h;
        u64 scissor; // (w × 4) << 12 | (h × 4)
    };
    for (const Case& c : {Case{320, 240, 0x5003C0}, Case{320, 272, 0x500440}}) {
        loadStage(LEVELID_BUNKER1, 1);
        viSetXY(c.w, c.h);
        render();
        expectHead(buf);
        expectWord(buf[4], 0xBC000404u, 2, "clip -x");
        expectWord(buf[5], 0xBC000C04u, 2, "clip -y");
        expectWord(buf[6], 0xBC001404u, 0xFFFE, "clip +x");
        expectWord(buf[7], 0xBC001C04u, 0xFFFE, "clip +y");
        ASSERT_GT(written(), 8u);
        expectWord(end[-1], 0xED000000u, c.scissor, "closing scissor");
    }
}

TEST_F(RenderPass, TitleStageDrawsTheFrontEndBetweenTwoScissors) {
    lvInit();
    loadStage(LEVELID_TITLE, 0);
    frameTraceOpen();
    render();
    expectHead(buf);
    EXPECT_NE(buf[4].w0, 0xBC000404u) << "no clip ratio on the title stage";
    ASSERT_GT(written(), 6u);
    // Video mode 1: 320 × 240, or 320 × 272 at 50 Hz.
    const u64 scissor = g_region.pal ? 0x500440 : 0x5003C0;
    expectWord(end[-1], 0xED000000u, scissor, "closing scissor");
    expectWord(end[-2], 0xED000000u, scissor, "full-screen scissor before the front end");
    EXPECT_TRUE(frameTraceClose().empty()) << "no menu has been entered yet";
}

TEST_F(RenderPass, EachPlayerInTheShuffledOrderWithItsWholePass) {
    gamemode = GAMEMODE_MULTI;
    loadStage(LEVELID_BUNKER1, 3);
    const PLAYER_ID order[4] = {PLAYER_3, PLAYER_4, PLAYER_1, PLAYER_2}; // slot 3 is empty
    std::copy(std::begin(order), std::end(order), array_PLAYER_IDs);
    frameTraceOpen();
    render();
    Calls onePass = {
        "tolvviewRenderDebugTolvView", "skyRender",
        // the room visibility (bgRoomVisibilityRelated) runs here: it is the real module
        // the per-player prop pass (propsTick) and the on-screen rebuild run here: they are
        // the real modules; the first player's pass also runs the alarm update
        "chrpropUpdateAutoaimTarget",
        // the held-item use (chraiCheckUseHeldItems) and the reload query
        // (tolv_pressed_reload_activate) run here: they are the real modules
        // the pickup pass (propsTickPlayer) runs here: it is the real module
        "bgLevelRender",
        // the characters' debug animation switch (setanimationdebugflag) is set here: it is the
        // real module
        "weaponRenderTracers",
        // the sparks (bullet_sparks_render_all) are drawn here: it is the real module
    };
    if (g_region.pal) {
        onePass.push_back("bullet_moving_sparks_update");
    }
    // the shards (glassRenderShards) are drawn here: it is the real module
    // the debris (explosionRenderFlyingParticles) is drawn here: it is the real module
    onePass.push_back("maybe_mp_interface");
    // the multiplayer overlay (mp_watch_menu_display) is drawn here: it is the real module
    Calls expected;
    bool first = true;
    for (const char* p : {"set_cur_player 2", "set_cur_player 0", "set_cur_player 1"}) {
        expected.push_back(p);
        for (const std::string& c : onePass) {
            expected.push_back(c);
            if (first && c == "skyRender") {
                expected.push_back("handle_alarm_gas_timer_calldamage"); // once a frame
            }
        }
        first = false;
    }
    EXPECT_EQ(frameTraceClose(), expected);
}

// The calls after `from` up to the first that begins with `to`, both included.
Calls passOf(const Calls& calls, const char* from, const std::string& to) {
    Calls out;
    bool in = false;
    for (const std::string& c : calls) {
        if (c == from) {
            in = true;
            continue;
        }
        if (in) {
            out.push_back(c);
            if (c.rfind(to, 0) == 0) {
                break;
            }
        }
    }
    return out;
}

TEST_F(RenderPass, DebugSelectionsChooseTheCameraOverlaysAndHud) {
    if (g_region.pal) {
        GTEST_SKIP() << "the PAL program has no debug menu: its selections stay as in normal play";
    }
    struct Case {
        const char* what;
        DebugSelectionsForTest sel;
        Calls camera;       // first call of the pass
        Calls overlays;     // between the rooms and the tracers
        s32 debugAnimation; // every character plays the debug animation
        bool hud;
    };
    DebugSelectionsForTest freeCam;
    freeCam.raster = 0;
    DebugSelectionsForTest stanView;
    stanView.raster = 1;
    stanView.mode = 8;
    DebugSelectionsForTest flags;
    flags.portal = flags.stanProblems = flags.stanHit = flags.stanRegion = 1;
    const Case cases[] = {
        {"normal", {}, {"tolvviewRenderDebugTolvView"}, {"weaponRenderTracers"}, 0, true},
        {"free camera", freeCam, {"sub_GAME_7F091580"}, {"weaponRenderTracers"}, 0, false},
        {"stand-tile view, mode 8", stanView, {"stanRenderDebugStanView"}, {"weaponRenderTracers"}, 1, false},
        {"every overlay",
         flags,
         {"tolvviewRenderDebugTolvView"},
         // the portal inspector's draw step (lvlPortalDebug7F0BDF10) runs first: it is the real module
         {"sub_GAME_7F0B303C", "sub_GAME_7F0B3034", "write_stan_tiles_in_yellow", "sub_GAME_7F0B3034",
          "sub_GAME_7F0B312C", "weaponRenderTracers"},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadStage(LEVELID_BUNKER1, 1);
        debugSetSelectionsForTest(c.sel);
        frameTraceOpen();
        render();
        const Calls calls = frameTraceClose();
        debugSetSelectionsForTest({});
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[1], c.camera[0]);
        EXPECT_EQ(passOf(calls, "bgLevelRender", "weaponRenderTracers"), c.overlays);
        EXPECT_EQ(D_8002C904, c.debugAnimation);
        const bool hud = std::find(calls.begin(), calls.end(), "maybe_mp_interface") != calls.end();
        EXPECT_EQ(hud, c.hud);
    }
}

TEST_F(RenderPass, StandTileNamedByTheNthShowTokenIsOutlinedInItsColour) {
    struct Case {
        const char* tokens;
        const char* tile; // the file's one tile
        Calls outline;
    };
    const Case cases[] = {
        {"-stanshow_p1a -stanshow_p2a -stanshow_p3a",
         "p1a",
         {"sub_GAME_7F0B3034", "sub_GAME_7F0B3024 -16776961"}},
        {"-stanshow_p9a -stanshow_p2a -stanshow_p9b",
         "p2a",
         {"sub_GAME_7F0B3034", "sub_GAME_7F0B3024 16711935"}},
        {"-stanshow_p9a -stanshow_p9b -stanshow_p3a",
         "p3a",
         {"sub_GAME_7F0B3034", "sub_GAME_7F0B3024 65535"}},
        {"-stanshow_p9a -stanshow_p9b -stanshow_p9c -stanshow_p4a", "p4a", {}}, // a fourth is not read
        {"-stanshow_p9z", "p8a", {}},                                           // no such tile
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens);
        loadStage(LEVELID_BUNKER1, 1);
        tst::StanFileBuilder b;
        b.rect(c.tile, 1, 0, 0, 10, 10);
        tst::StanFile stan(b);
        tokenSetString(c.tokens);
        frameTraceOpen();
        render();
        const Calls calls = frameTraceClose();
        Calls outline = passOf(calls, "bgLevelRender", "weaponRenderTracers");
        outline.pop_back();
        EXPECT_EQ(outline, c.outline);
    }
    tokenSetString("");
}

TEST_F(RenderPass, InfiniteAmmoFillsUpExceptWhileTheWatchLaserFires) {
    struct Case {
        bool cheat;
        s32 item;
        s32 trigger;
        bool filled;
    };
    const Case cases[] = {
        {false, ITEM_UNARMED, 0, false},
        {true, ITEM_UNARMED, 1, true},
        {true, ITEM_WATCHLASER, 0, true},
        {true, ITEM_WATCHLASER, 1, false},
    };
    for (const Case& c : cases) {
        loadStage(LEVELID_BUNKER1, 1);
        cheatDisableAllCheats();
        if (c.cheat) {
            cheatButtonTurnOnCheatForPlayers(CHEAT_INFINITE_AMMO);
        }
        g_playerPointers[0]->hands[0].weaponnum = c.item;
        g_playerPointers[0]->hands[0].weapon_hold_time = c.trigger;
        g_playerPointers[0]->ammoheldarr[AMMO_9MM] = 0;
        render();
        const bool filled = g_playerPointers[0]->ammoheldarr[AMMO_9MM] == 800;
        EXPECT_EQ(filled, c.filled) << "cheat " << c.cheat << " item " << c.item << " trigger " << c.trigger;
    }
    cheatDisableAllCheats();
}

// ---- move step ----

class MoveStep : public stagetest::StageTest {};

TEST_F(MoveStep, ViewSelectionAndWhoseButtonsPass) {
    if (g_region.pal) {
        GTEST_SKIP() << "the PAL program has no debug menu: its selections stay as in normal play";
    }
    struct Case {
        s32 freeze, mode, playerValue;
        Calls calls;
    };
    const Case cases[] = {
        // The player's view runs the first-person step (Start newly pressed opens the watch,
        // checked below); the hands, the damage ticks and the watch are real.
        // The overlay's input (mpwatchMenuTick) follows: it is the real module.
        {2, 2, 0, {"tolvviewMovePlayerUpdateViewport 36864"}},
        {2, 0, 0, {"tolvviewMovePlayerUpdateViewport 0"}},
        {1, 1, 0, {"debugStanView 36864"}},
        {1, 2, 0, {"debugStanView 0"}},
        {0, 0, 0, {"debugFreeCamera 36864"}},
        {0, 59, -1, {"debugFreeCamera 36864"}},
        {0, 59, 0, {"debugFreeCamera 0"}},
        {3, 3, 0, {}},
    };
    loadStage(LEVELID_BUNKER1, 1);
    g_ContDataPtr->samples[g_ContDataPtr->curlast].pads[0].button = 0x9000; // A and Start held
    for (const Case& c : cases) {
        DebugSelectionsForTest sel;
        sel.freeze = c.freeze;
        sel.mode = c.mode;
        debugSetSelectionsForTest(sel);
        D_80036ABC = c.playerValue;
        frameTraceOpen();
        lvlViewMoveTick();
        Calls calls = frameTraceClose();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "cheat_buttons_mp_related");
        calls.erase(calls.begin());
        EXPECT_EQ(calls, c.calls) << "freeze " << c.freeze << " mode " << c.mode;
    }
    // Only the player's view ran the first-person step, and its Start opened the watch.
    EXPECT_NE(g_playerPointers[0]->watch_animation_state, 0);
    g_playerPointers[0]->watch_animation_state = 0;
    debugSetSelectionsForTest({});
    D_80036ABC = 0;
    g_ContDataPtr->samples[g_ContDataPtr->curlast].pads[0].button = 0;
}

TEST_F(MoveStep, DistanceGrowsByTheHorizontalStep) {
    loadStage(LEVELID_BUNKER1, 1);
    PropRecord body{};
    body.pos = {13.0f, 50.0f, -6.0f};
    player* p = g_playerPointers[0];
    p->prop = &body;
    p->tolvprevpos = {10.0f, -7.0f, -2.0f}; // 3 across, 4 along: 5
    // The first-person step puts the body at the collision position; without a floor tile the
    // player does not move, so the step stays the same each frame.
    p->field_488.collision_position = body.pos;
    p->field_488.current_tile_ptr = nullptr;
    lvlViewMoveTick();
    lvlViewMoveTick();
    EXPECT_FLOAT_EQ(g_playerPlayerData[0].distance_traveled, 10.0f);
    p->prop = nullptr;
}

TEST_F(MoveStep, FlagScenarioClearsTheMarkOfAPlayerWithoutTheToken) {
    gamemode = GAMEMODE_MULTI;
    reset_mp_options_for_scenario(2);
    loadStage(LEVELID_BUNKER1, 2);
    g_playerPlayerData[0].have_token_or_zorvicgun = 1;
    lvlViewMoveTick();
    EXPECT_EQ(g_playerPlayerData[0].have_token_or_zorvicgun, 0);
    reset_mp_options_for_scenario(0);
}

} // namespace
