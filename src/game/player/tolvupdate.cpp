// The current player's frame: viewport, options, the step, timers and the camera mode request.
#include "game/player/tolvupdate.h"

#include "core/vi.h"
#include "game/main/frametiming.h"
#include "game/menu/game_settings.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/gun_hud.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/tolvinput.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/player/tolv.h"
#include "game/player/playerview.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvfade.h"
#include "game/main/boss.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "region.h"
#include "video/video.h"

namespace {

// Works out the current player's viewport from the player count, the screen setting, the high
// resolution switch and the watch's opening, and passes it to the video and camera state each
// frame. The same step then copies the options into the player, runs either MoveTolv or the frozen
// step depending on the camera mode, and handles the fades and deaths that lead back to the title.
// Size and position come from separate functions whose numbers have to match. The buttons are
// stored last, as the next call compares against them.
constexpr bool kPal = kRegion.pal;

bool highRes() {
    return cameraBufferToggle == 1;
}

// The watch letterbox opening: the counter's share of `span`, truncated toward zero.
s32 opening(s32 span) {
    const player* p = g_CurrentPlayer;
    return static_cast<s32>(static_cast<f32>(span) * p->pause_animation_counter / 20.0f);
}

bool watchMoving() {
    const s32 s = g_CurrentPlayer->step_in_view_watch_animation;
    return s == 1 || s == 2;
}

} // namespace

s32 getWidth320or440(void) {
    return highRes() ? 440 : 320;
}

s32 getHeight330or240(void) {
    return highRes() ? 330 : (kPal ? 272 : 240);
}

// With three or four players each view is 159 wide and the right column starts at 161, which fills
// 320 with a gap of 2. Two players are stacked, so each has the full 320.
s32 tolvviewGetCurrentPlayerViewportWidth(void) {
    if (getPlayerCount() >= 3) {
        return 159;
    }
    return getPlayerCount() == 2 ? 320 : getWidth320or440();
}

s32 get_curplayer_viewport_ulx(void) {
    const s32 n = get_cur_playernum();
    return getPlayerCount() >= 3 && (n == 1 || n == 3) ? 161 : 0;
}

s32 tolvviewGetCurrentPlayerViewportHeight(void) {
    // Split views ignore the screen setting and the watch. The rows fit the tops below: 10 + 109 =
    // 119 with the second row at 121, or for PAL 135 and 137.
    if (getPlayerCount() >= 2) {
        return kPal ? 135 : 109;
    }
    const s32 screen = cur_player_get_screen_setting();
    if (highRes()) {
        return screen == SCREEN_SIZE_WIDESCREEN ? 248 : (screen == SCREEN_SIZE_CINEMA ? 190 : 304);
    }
    const s32 state = g_CurrentPlayer->step_in_view_watch_animation;
    if (state == 3) {
        return kPal ? 272 : 220;
    }
    if (screen == SCREEN_SIZE_WIDESCREEN) {
        return (kPal ? 216 : 180) + (watchMoving() ? opening(kPal ? 56 : 40) : 0);
    }
    if (screen == SCREEN_SIZE_CINEMA) {
        return (kPal ? 162 : 136) + (watchMoving() ? opening(kPal ? 110 : 84) : 0);
    }
    return kPal ? 272 : 220;
}

s32 tolvviewGetCurrentPlayerViewportUly(void) {
    const s32 n = get_cur_playernum();
    const s32 count = getPlayerCount();
    const s32 first = kPal ? 0 : 10, second = kPal ? 137 : 121;
    if (count == 2) {
        return n == 0 ? first : second;
    }
    if (count >= 3) {
        return n <= 1 ? first : second;
    }
    const s32 screen = cur_player_get_screen_setting();
    if (highRes()) {
        // These tops centre the heights above on 330 lines: 41 + 248 + 41, 70 + 190 + 70 and 13 +
        // 304 + 13.
        return screen == SCREEN_SIZE_WIDESCREEN ? 41 : (screen == SCREEN_SIZE_CINEMA ? 70 : 13);
    }
    const s32 state = g_CurrentPlayer->step_in_view_watch_animation;
    if (state == 3) {
        return first;
    }
    if (screen == SCREEN_SIZE_WIDESCREEN) {
        return (kPal ? 29 : 30) - (watchMoving() ? opening(kPal ? 29 : 20) : 0);
    }
    if (screen == SCREEN_SIZE_CINEMA) {
        return (kPal ? 52 : 52) - (watchMoving() ? opening(kPal ? 52 : 42) : 0);
    }
    return first;
}

// The player's body goes on without control: damage, explosions, head motion and collision still
// run, but the stick is ignored and the buttons reach only the camera.
void tolvviewFrozenMoveTolv(s8 /*stickx*/, s8 /*sticky*/, u16 buttons, u16 oldbuttons) {
    player* p = g_CurrentPlayer;
    tolvviewPlayerTickDamageAndHealth();
    tolvviewPlayerTickExplode();
    tolvviewProcessInput(0, 0, 0, 0);
    tolvviewApplyVertaTheta();
    tolvviewMoveAnimationTick(0, 0, 0);
    const f32 t = g_GlobalTimerDelta;
    const f32 fx = -p->vv_sintheta, fz = p->vv_costheta;
    const coord3d& s = p->headpos;
    // Turns the head's sideways and forward motion from the player's facing into world axes, per
    // tick. With a sine of 0 and a cosine of 1 the move is (-s.x, s.z). It is read after the
    // animation tick above.
    coord3d move = {{(fx * s.z - fz * s.x) * t, 0, (fz * s.z + fx * s.x) * t}};
    move.x += g_ForceTolvMoveOffset.x * t;
    move.z += g_ForceTolvMoveOffset.z * t;
    if (p->field_488.current_tile_ptr) {
        tolvviewCalcUpdatePlayerCollision(&move, 1);
    }
    tolvviewUpdatePlayerY(0, 0);
    tolvviewUpdatePlayerCollisionPositionFields();
    tolvviewUpdatePlayerCollisionBounds();
    // First person and the fade to the title keep the player's own view.
    if (g_CameraMode == CAMERAMODE_FP || g_CameraMode == CAMERAMODE_FP_NOBODY ||
        g_CameraMode == CAMERAMODE_TITLE_FADE) {
        p->cameramode = 0;
        return;
    }
    coord3d pos, target, up, tilepos;
    StandTile* tile = nullptr;
    tolvviewFrozenCameraTick(buttons, oldbuttons, &pos, &target, &up, &tile, &tilepos);
    p->cameramode = 1;
    tolvviewSetCurrentPlayerPosition(&pos, &target, &up, tile, &tilepos);
}

void tolvviewMovePlayerUpdateViewport(s8 stickx, s8 sticky, u16 buttons) {
    frameTraceNoteArg("tolvviewMovePlayerUpdateViewport", buttons); // the frame's move step
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // 1
    set_cur_player_fovy(60.0f);
    viSetFovY(60.0f);
    // 2: the host renderer has no second frame buffer to wait for, only the switch's timing.
    if (cameraFrameCounter1 && ++cameraFrameCounter1 > 3) {
        cameraBufferToggle = 1;
        cameraFrameCounter1 = 0;
    }
    if (cameraFrameCounter2 && ++cameraFrameCounter2 >= 4) {
        cameraBufferToggle = 0;
        cameraFrameCounter2 = 0;
    }
    // 3, 4
    const s32 w = tolvviewGetCurrentPlayerViewportWidth(), h = tolvviewGetCurrentPlayerViewportHeight();
    const s32 left = get_curplayer_viewport_ulx(), top = tolvviewGetCurrentPlayerViewportUly();
    const f32 ratio = static_cast<f32>(w) / static_cast<f32>(h);
    const f32 native = portNativeAspect();
    f32 aspect = ratio;
    // ratio * 0.75 is the viewport's shape relative to 4:3, and a positive native aspect takes
    // precedence over the player's 16:9 option. A 320 by 220 view gives 1.4545 * 0.75 = 1.0909,
    // and with 16:9 about 1.94.
    if (native > 0) {
        aspect = native * (ratio * 0.75f);
    } else if (get_screen_ratio() == SCREEN_RATIO_16_9) {
        aspect = ratio * 0.75f * 1.7777778f;
    }
    set_cur_player_aspect(aspect);
    viSetAspect(aspect);
    p->viewx = static_cast<s16>(w);
    p->viewy = static_cast<s16>(h);
    p->viewleft = static_cast<s16>(left);
    p->viewtop = static_cast<s16>(top);
    set_cur_player_screen_size(static_cast<u16>(w), static_cast<u16>(h));
    set_cur_player_viewport_size(static_cast<u16>(left), static_cast<u16>(top));
    viSetViewSize(static_cast<s16>(w), static_cast<s16>(h));
    viSetViewPosition(static_cast<s16>(left), static_cast<s16>(top));
    viSetXY(static_cast<s16>(getWidth320or440()), static_cast<s16>(getHeight330or240()));
    viSetBuf(static_cast<s16>(getWidth320or440()), static_cast<s16>(getHeight330or240()));
    f32 zrange[2];
    viGetZRange(zrange);
    currentPlayerSetScreenSize(static_cast<f32>(w), static_cast<f32>(h));
    currentPlayerSetScreenPosition(static_cast<f32>(left), static_cast<f32>(top));
    currentPlayerSetPerspective(zrange[0], 60.0f, aspect);
    currentPlayerSetCameraScale();
    // 5
    currentPlayerUpdateColourScreenProperties();
    currentPlayerTickChrFade();
    // 6
    p->autoyaimenabled = p->autoxaimenabled = cur_player_get_autoaim();
    p->automovecentreenabled = cur_player_get_lookahead() != 0;
    gunSetGunAmmoVisible(1, cur_player_get_ammo_onscreen_setting() != 0);
    // Alone, the player's own option decides about the sight; with more players it is the setting
    // in g_playerPerm.
    gunSetSightVisible(1, getPlayerCount() == 1 ? cur_player_get_sight_onscreen_control() != 0
                                                : g_playerPerm->sight != 0);
    // 7
    if (g_CameraMode == 0 || g_CameraMode == 10 || (g_CameraMode == 4 && is_timer_active)) {
        // Only the first player adds the ticks, otherwise the mission clock would run once for
        // each player in a split screen.
        if (get_cur_playernum() == 0) {
            mission_timer += g_ClockTimer;
        }
        MoveTolv(stickx, sticky, buttons, p->buttons_pressed);
    } else {
        tolvviewFrozenMoveTolv(stickx, sticky, buttons, p->buttons_pressed);
    }
    // 8
    watch_time_0 += jpD_800484D0;
    // 9
    if (stop_time_flag && !lvlGetControlsLockedFlag() && (buttons & ~p->buttons_pressed & 0xF030)) {
        stop_time_flag = 2;
        if (currentPlayerIsFadeComplete()) {
            if (p->colourscreenfrac >= 1.0f) {
                bossReturnTitleStage();
            } else {
                // Starting from the fraction already on screen keeps the picture from jumping. A
                // fade already heading for full cover is left to finish.
                currentPlayerSetFadeColour(0, 0, 0, p->colourscreenfrac);
                currentPlayerSetFadeFrac(60, 1);
            }
        } else if (p->colourfadefracnew < p->colourfadefracold) {
            // A fade heading for clear turns back to black over its own length.
            const f32 length = p->colourfadetimemax60;
            currentPlayerSetFadeColour(0, 0, 0, p->colourscreenfrac);
            currentPlayerSetFadeFrac(length, 1);
        }
    }
    // Runs without a new press, so the return to the title happens on whichever later frame the
    // fade reaches full cover.
    if (stop_time_flag == 2 && currentPlayerIsFadeComplete() && p->colourscreenfrac >= 1.0f) {
        bossReturnTitleStage();
    }
    // 10
    if (g_CameraAfterCinema) {
        tolvviewAdvanceCameraMode();
    }
    // 11
    if (p->tolvdead && !p->redbloodfinished) {
        currentPlayerEquipWeaponWrapper(0, ITEM_UNARMED);
        currentPlayerEquipWeaponWrapper(1, ITEM_UNARMED);
    }
    if (p->tolvdead && p->deathanimfinished && camera_mode > 2) {
        bossRunTitleStage();
    }
    // 12
    if (g_CameraMode == CAMERAMODE_TITLE_FADE && currentPlayerIsFadeComplete()) {
        bossRunTitleStage();
    }
    // 13
    p->buttons_pressed = buttons;
}
