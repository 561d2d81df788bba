// The global camera mode: entering, advancing and the scripted cameras of the frozen step.
#include "game/player/tolvcammode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/music.h"
#include "audio/sfx.h"
#include "game/main/boss.h"
#include "game/menu/frontend.h"
#include "game/menu/frontend_services.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/hudmsg.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/movetolv.h"
#include "game/player/player_input.h"
#include "game/player/tolvcollide.h"
#include "game/player/player.h"
#include "game/player/tolvcamhelp.h"
#include "game/player/tolvfade.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/prop/chrprop.h"
#include "game/stage/setup.h"
#include "game/prop/prop_standins.h"
#include "game/prop/explosions.h"
#include "kernel/port_addr.h"
#include "video/video.h"

// Runs the global camera mode: entering a mode, computing its camera on each frozen step and
// choosing its successor. tolvviewFrozenCameraTick fills in the eye, look-at point and tile, and
// raises g_CameraAfterCinema when a mode is done; tolvviewAdvanceCameraMode then names the next
// mode and tolvviewSetCameraMode does its entry work, both clearing that flag. The intro goes from
// camera to fade to swirl to first person, while the death camera and its fade alternate for a
// limited number of passes or until a button ends them. The timer camera_transition_timer is
// shared by the modes, so those that use it reset it on entry.
f32 g_MpSwirlDistance = 80, g_MpSwirlForwardSpeed = 0, g_MpSwirlAngleDegrees = -90, g_MpSwirlRotateSpeed = 0;
// Makes enterDeathCamera frame and blow up the player's tank instead of showing the player's body.
s32 g_ExplodeTankOnDeathFlag = 0;
// Index of the current swirl point, counted from g_IntroSwirl; the tick advances it and entering
// the swirl resets it.
s32 g_IntroSwirlPoint = 0;
// First choice of the mission-end camera; the cutscene record is used when this is null, and the
// orbit when both are.
PadRecord* g_CameraLookAtTolvPad = nullptr;
CameraPosRecord* gTolvViewCutscene = nullptr;
s32 g_CutsceneLookAtTolv = 0;
s32 g_CutsceneUnusedFlag = 0;
s32 g_CameraOrbitPad = 0;
f32 g_CameraOrbitHeight = 0, g_CameraOrbitCameraHeight = 0, g_CameraOrbitDistance = 0;
// Radians per tick and radians; the tick keeps the angle from 0 up to a full turn.
f32 g_CameraOrbitSpeed = 0, g_CameraOrbitAngle = 0;

namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr u16 kSkipButtons = 0xF030; // A, B, Z, START, L, R

// Sets the screen to full black and lets it clear over 60 ticks.
void fadeIn() {
    currentPlayerSetFadeColour(0, 0, 0, 1);
    currentPlayerSetFadeFrac(60, 0);
}

// Starts from a clear screen and reaches black after 60 ticks; the fade modes end when this
// completes.
void fadeOut() {
    currentPlayerSetFadeColour(0, 0, 0, 0);
    currentPlayerSetFadeFrac(60, 1);
}

// Either flag makes tolvviewSetCameraMode pass over the intro camera and the swirl, straight to
// first person.
bool demoRunning() {
    return get_recording_ramrom_flag() || get_is_ramrom_flag();
}

s32 stage() {
    return lvlGetCurrentStageToLoad();
}

// The one-player death camera that runs until a button is pressed.
bool endless() {
    return portEndlessDeathCam() != 0 && getPlayerCount() == 1;
}

// A bottom text of the intro camera: the console address its record holds.
void showIntroText(u32 address) {
    if (address == 0) {
        return;
    }
    if (char* text = static_cast<char*>(portConToHost(address))) {
        jp_hudmsgBottomShow(text);
    }
}

// Direction of a yaw and pitch in radians, as the setup's cameras give them.
coord3d along(f32 yaw, f32 pitch) {
    // Yaw 0 and pitch 0 look along -z; a yaw of a quarter turn looks along +x. The result has
    // length 1.
    return {{std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(pitch) * std::cos(yaw)}};
}

// Counts only buttons that went down on this step, so one held from before doesn't skip the
// camera.
bool skipPressed(u16 buttons, u16 oldbuttons) {
    return !lvlGetControlsLockedFlag() && (buttons & ~oldbuttons & kSkipButtons) != 0;
}

// The swirl record after `rec`, or null when `rec` is the last: its last-point bit is set, or
// no swirl record follows it inside the intro section.
SetupIntroSwirl* nextSwirl(SetupIntroSwirl* rec) {
    if (rec->bitflags & 1) {
        return nullptr;
    }
    SetupIntroSwirl* next = rec + 1;
    const s32* end = introSectionEnd();
    // The following record must lie whole inside the section before its type is read. An unknown
    // end is treated as no next point.
    if (!end || reinterpret_cast<const s32*>(next + 1) > end || next->type != INTROTYPE_SWIRL) {
        return nullptr;
    }
    return next;
}

// Prepares what the camera looks at, then searches for a place to look from. It runs again on
// every pass of the death camera, so the body's death replays and a new position is sought each
// time.
void enterDeathCamera(player* p) {
    camera_transition_timer = 0;
    if (!p) {
        return;
    }
    fadeIn();
    PropRecord* subject = p->prop;
    coord3d centre = {{p->field_3C4, p->field_3C8, p->field_3CC}};
    // Least distance of the camera from the centre; the tank gets 500 below.
    f32 distance = 200.0f;
    if (g_ExplodeTankOnDeathFlag && g_PlayerTankProp) {
        subject = g_PlayerTankProp;
        centre = g_PlayerTankProp->pos;
        distance = 500.0f;
    } else {
        // The body shows the moment of death: the view turns back to the yaw and pitch then.
        g_PlayerIsInTank = 0;
        p->vv_theta = p->thetadie;
        p->vv_verta = p->vertadie;
        // The order matters: the restored angles are applied first, the zero-input move tick and
        // collision update follow, and the body is then loaded from the settled state.
        tolvviewApplyVertaTheta();
        tolvviewMoveAnimationTick(0, 0, 0);
        tolvviewUpdatePlayerCollisionPositionFields();
        currentPlayerStartChrFade(0, 1);
        // The body must exist before its death starts, since tolvviewBodyStartDeath returns early
        // without a character.
        solo_char_load();
        tolvviewBodyStartDeath();
        // Read again because the steps above may have moved the view position.
        centre = {{p->field_3C4, p->field_3C8, p->field_3CC}};
    }
    coord3d from = p->field_488.collision_position;
    const bool found =
        pickDeathCameraAngles(subject, &centre, p->prop, &from, p->field_488.current_tile_ptr, distance) != 0;
    if (found) {
        // Music and the lowered sound volume belong to the first pass; camera_mode has left 0 by
        // the next one.
        if (camera_mode == 0) {
            musicTrack1Play(44);
            sndSetScalerApplyVolumeAllSfxSlot(0.5f);
        }
        // Needs a found camera position, so the explosion is created only when there is a view of
        // it.
        if (subject == g_PlayerTankProp && g_PlayerTankProp) {
            explosionCreate(nullptr, &g_PlayerTankProp->pos, g_PlayerTankProp->stan, 13, 0,
                            get_cur_playernum(), g_PlayerTankProp->rooms, 0);
        }
    } else if (!endless() || camera_mode == 2) {
        // No death camera: the title follows.
        bossRunTitleStage();
    }
}

} // namespace

// Stores the mode and does its entry work. A mode whose data is missing calls this again with the
// next one, so g_CameraMode may differ from the argument on return.
void tolvviewSetCameraMode(s32 mode) {
    // The environment is read once, on the first call; setting the variable later has no effect.
    static const bool d160 = std::getenv("QF_D160") != nullptr;
    if (d160) {
        std::fprintf(stderr,
                     "D160: tolvviewSetCameraMode(%d) stage=%d IntroSwirl=%d introAnimIdx=%d caller=%p\n",
                     mode, stage(), g_IntroSwirl != nullptr ? 1 : 0, g_IntroAnimationIndex,
                     __builtin_return_address(0));
    }
    g_CameraMode = mode;
    g_CameraAfterCinema = 0;
    player* p = g_CurrentPlayer;
    switch (mode) {
    case CAMERAMODE_INTRO_CAM:
        // Goes directly to the swirl, so CAMERAMODE_INTRO_FADE is passed over as well.
        if (!ptr_random06cam_entry || demoRunning()) {
            tolvviewSetCameraMode(CAMERAMODE_SWIRL);
            return;
        }
        camera_transition_timer = 0;
        if (p) {
            fadeIn();
            p->cameratile = nullptr;
        }
        fogLoadLevelEnvironment(stage(), 1);
        break;
    case CAMERAMODE_SWIRL:
        // Cleared before the possible jump to first person, which would otherwise start a second
        // fade on top of the one begun here.
        camera_fade_active = 0;
        if (p) {
            fadeIn();
        }
        // Loaded before the check below, so the level's normal environment replaces the intro
        // camera's even when the swirl is skipped.
        fogLoadLevelEnvironment(stage(), 0);
        if (!g_IntroSwirl || demoRunning()) {
            tolvviewSetCameraMode(CAMERAMODE_FP);
            return;
        }
        camera_transition_timer = 0;
        g_IntroSwirlPoint = 0;
        if (p) {
            currentPlayerStartChrFade(0, 1);
            solo_char_load();
            p->cameratile = nullptr;
        }
        break;
    case CAMERAMODE_FP:
        if (p) {
            if (stage() == 54) {
                currentPlayerSetFadeColour(0, 0, 0, 0);
                // A time of 0 makes the screen black at once on this stage.
                currentPlayerSetFadeFrac(0, 1);
            } else if (camera_fade_active) {
                // The swirl was skipped by a button and ended in black, so the view has to clear
                // again.
                fadeIn();
            }
            // Loading the body with one player takes the items out of both hands; equipping the
            // starting weapons puts them back.
            if (p->watch_animation_state == 0) {
                currentPlayerEquipWeaponWrapper(1, starting_weapon[1]);
                currentPlayerEquipWeaponWrapper(0, starting_weapon[0]);
            }
        }
        if (getPlayerCount() > 1) {
            fogLoadLevelEnvironment(stage(), 0);
        }
        stop_time_flag = 0;
        break;
    case CAMERAMODE_DEATH_CAM:
        enterDeathCamera(p);
        break;
    case CAMERAMODE_MISSION_END:
        solo_char_load();
        if (p) {
            p->cameratile = nullptr;
        }
        break;
    case CAMERAMODE_FP_NOBODY:
        // Drops the body and then counts as plain first person, without the weapons and fades of
        // the CAMERAMODE_FP entry.
        tolvviewRemovePlayerBody();
        g_CameraMode = CAMERAMODE_FP;
        break;
    case CAMERAMODE_MP_START:
        // These are the same values the variables start with, so every match start plays the full
        // swing.
        g_MpSwirlRotateSpeed = 0;
        g_MpSwirlAngleDegrees = -90;
        g_MpSwirlForwardSpeed = 0;
        g_MpSwirlDistance = 80;
        fogLoadLevelEnvironment(stage(), 0);
        break;
    case CAMERAMODE_TITLE_FADE: {
        // The fade acts on the current player, so each is selected in turn and the original one
        // restored.
        const s32 current = get_cur_playernum();
        for (s32 i = 0; i < getPlayerCount(); i++) {
            set_cur_player(i);
            fadeOut();
        }
        set_cur_player(current);
        break;
    }
    // CAMERAMODE_INTRO_FADE and CAMERAMODE_DEATH_FADE arrive here and fade to black.
    default:
        if (p) {
            fadeOut();
        }
        break;
    }
}

void tolvviewAdvanceCameraMode(void) {
    const s32 mode = g_CameraMode;
    // Modes without a successor below, such as CAMERAMODE_MISSION_END, therefore end in
    // CAMERAMODE_NONE.
    g_CameraMode = CAMERAMODE_NONE;
    g_CameraAfterCinema = 0;
    player* p = g_CurrentPlayer;
    switch (mode) {
    case CAMERAMODE_INTRO_CAM:
        tolvviewSetCameraMode(CAMERAMODE_INTRO_FADE);
        break;
    case CAMERAMODE_INTRO_FADE:
        if (p) {
            p->hudmessoff = 0;
            p->tolvmesscnt = -1;
        }
        tolvviewSetCameraMode(CAMERAMODE_SWIRL);
        break;
    case CAMERAMODE_SWIRL:
        // First person must not start with the body still on the player's prop.
        tolvviewRemovePlayerBody();
        if (p) {
            // Undoes the character fade to 0 that the tick starts near the swirl's end.
            p->tolvfadefracnew = 1;
        }
        tolvviewSetCameraMode(CAMERAMODE_FP);
        break;
    case CAMERAMODE_DEATH_CAM:
        tolvviewSetCameraMode(CAMERAMODE_DEATH_FADE);
        break;
    case CAMERAMODE_MP_START:
        tolvviewSetCameraMode(CAMERAMODE_FP);
        break;
    case CAMERAMODE_DEATH_FADE: {
        if (endless()) {
            // Round again until a button ends it.
            if (camera_mode == 2) {
                // A button has set 2, so no further pass starts and the mode stays
                // CAMERAMODE_NONE.
                camera_mode = 3;
                break;
            }
            if (camera_mode == 0) {
                // Leaving 0 keeps enterDeathCamera from starting the music again on the next pass.
                camera_mode = 1;
            }
            tolvviewSetCameraMode(CAMERAMODE_DEATH_CAM);
            break;
        }
        // At most three passes.
        const s32 before = camera_mode++;
        // Starting from 0, the values 0 and 1 allow a second and third pass and 2 stops. A button
        // press sets 2, which ends the sequence at the next advance.
        if (before >= -1 && before <= 1) {
            tolvviewSetCameraMode(CAMERAMODE_DEATH_CAM);
        }
        break;
    }
    default:
        break;
    }
}

void tolvviewFrozenCameraTick(u16 buttons, u16 oldbuttons, coord3d* pos, coord3d* pos2, coord3d* up,
                              StandTile** tile, coord3d* tilepos) {
    player* p = g_CurrentPlayer;
    const collision434& col = p->field_488;
    // Fills every output with the first-person view before the switch, so a mode overrides only
    // what it knows. The current player must exist.
    const f32 ticks = g_GlobalTimerDelta;
    *up = {{0, 1, 0}};
    *tile = col.current_tile_ptr;
    *tilepos = col.collision_position;
    *pos = col.pos;
    *pos2 = {{col.pos.x + col.theta_transform.x, col.pos.y, col.pos.z + col.theta_transform.z}};
    switch (g_CameraMode) {
    case CAMERAMODE_INTRO_CAM: {
        const SetupIntroCamera* cam = ptr_random06cam_entry;
        // Without a record the mode is done at once and the first-person view stands.
        if (!cam) {
            g_CameraAfterCinema = 1;
            break;
        }
        const coord3d dir = along(cam->unk10, cam->unk14);
        *pos = {{cam->coords[0], cam->coords[1], cam->coords[2]}};
        *pos2 = {{pos->x + dir.x, pos->y + dir.y, pos->z + dir.z}};
        if (PadRecord* pad = setupGetPad(cam->unk18); pad && pad->stan) {
            *tile = pad->stan;
            *tilepos = pad->pos;
        }
        const f32 before = camera_transition_timer;
        camera_transition_timer += ticks;
        // Testing that the timer crossed 120 shows the text once however large the step is: 119
        // plus 4 ticks gives 123 and triggers, the next step does not.
        if (before <= 120 && camera_transition_timer > 120) {
            showIntroText(cam->lang1c);
        }
        if (before <= 300 && camera_transition_timer > 300) {
            showIntroText(cam->lang20);
        }
        // A second text, shown at 300, extends the shot by 180 ticks; without one it ends at 300.
        const f32 length = cam->lang20 != 0 ? 480.0f : 300.0f;
        if (camera_transition_timer > length || skipPressed(buttons, oldbuttons)) {
            g_CameraAfterCinema = 1;
        }
        break;
    }
    case CAMERAMODE_INTRO_FADE:
        if (currentPlayerIsFadeComplete()) {
            g_CameraAfterCinema = 1;
        }
        break;
    case CAMERAMODE_SWIRL: {
        camera_transition_timer += ticks;
        SetupIntroSwirl* rec = g_IntroSwirl;
        // Finds the current point's record again by walking from the first, as only its index is
        // kept between steps.
        for (s32 i = 0; rec && i < g_IntroSwirlPoint; i++) {
            SetupIntroSwirl* next = nextSwirl(rec);
            if (!next) {
                break;
            }
            rec = next;
        }
        // Move on while the timer is past the current point's duration; the last holds.
        while (rec && camera_transition_timer > rec->duration) {
            SetupIntroSwirl* next = nextSwirl(rec);
            if (!next) {
                // The last point has run out. The index stays on it, so the camera still has a
                // valid point.
                g_CameraAfterCinema = 1;
                break;
            }
            // The surplus carries into the next point: a duration of 100 with the timer at 103
            // starts the next one at 3.
            camera_transition_timer -= rec->duration;
            rec = next;
            g_IntroSwirlPoint++;
        }
        // Ticks left in the whole swirl: the rest of this point plus the durations of all that
        // follow. It is negative once the last point has run over.
        f32 left = rec ? rec->duration - camera_transition_timer : 0;
        for (SetupIntroSwirl* r = rec ? nextSwirl(rec) : nullptr; r; r = nextSwirl(r)) {
            left += r->duration;
        }
        // Fades the character out over the last 30 ticks, unless a character fade is already
        // running or has been set to 0.
        if (left < 30 && p->tolvfadetimemax60 < 0 && p->tolvfadefracnew != 0) {
            currentPlayerStartChrFade(30, 0);
        }
        if (camera_fade_active && currentPlayerIsFadeComplete()) {
            // A skip is accepted only with more than 60 ticks left, since the default fade takes
            // that long and the swirl would end by itself.
            g_CameraAfterCinema = 1;
        } else if (left > 60 && !camera_fade_active && skipPressed(buttons, oldbuttons)) {
            camera_fade_active = 1;
            // Starts from the current darkness so the screen doesn't jump if the opening fade is
            // still running.
            currentPlayerSetFadeColour(0, 0, 0, p->colourscreenfrac);
            currentPlayerSetFadeFrac(p->colourfadetimemax60 > 0 ? p->colourfadetimemax60 : 60.0f, 1);
        }
        // Called after the loop above, so the index and the timer belong to the same point.
        tolvviewCalcIntroSwirlCamera(g_IntroSwirlPoint, camera_transition_timer, pos, pos2);
        if (rec && rec->pad >= 0) {
            if (PadRecord* pad = setupGetPad(rec->pad); pad && pad->stan) {
                *tile = pad->stan;
                *tilepos = pad->pos;
            }
        }
        break;
    }
    case CAMERAMODE_DEATH_CAM:
    case CAMERAMODE_DEATH_FADE: {
        camera_transition_timer += ticks;
        if (g_CameraMode == CAMERAMODE_DEATH_CAM) {
            // The pass ends with the body's death animation; a body without one to play
            // counts as none.
            const s32 played = tolvviewBodyDeathPlayed();
            // When there is no death animation to follow, the result is -1 and the pass ends after
            // 180 ticks instead.
            if (played >= 0 ? played != 0 : camera_transition_timer > 180) {
                g_CameraAfterCinema = 1;
            }
        }
        if (g_CameraMode == CAMERAMODE_DEATH_FADE && currentPlayerIsFadeComplete()) {
            g_CameraAfterCinema = 1;
        }
        const u16 newly = buttons & ~oldbuttons;
        // The endless camera takes any newly pressed button; otherwise one of the top four bits is
        // needed.
        const bool pressed = (newly & 0xF000) != 0 || (endless() && newly != 0);
        // Outside the endless camera, a press counts only after both the blood effect and the
        // death animation have finished.
        if (pressed && p->tolvdead && (endless() || (p->redbloodfinished && p->deathanimfinished))) {
            // Tells tolvviewAdvanceCameraMode to start no further pass. A fade already under way
            // still runs to its end.
            camera_mode = 2;
            if (g_CameraMode == CAMERAMODE_DEATH_CAM) {
                g_CameraAfterCinema = 1;
            }
        }
        *pos = g_DeathCameraPos;
        *pos2 = {{p->field_3C4, p->field_3C8, p->field_3CC}};
        break;
    }
    case CAMERAMODE_MISSION_END: {
        // This mode never raises g_CameraAfterCinema, so the tick doesn't end it.
        const coord3d view = {{p->field_3C4, p->field_3C8, p->field_3CC}};
        if (PadRecord* from = g_CameraLookAtTolvPad) {
            *pos = from->pos;
            *pos2 = view;
            // A pad without a tile still places the eye, while the tile stays the player's.
            if (from->stan) {
                *tile = from->stan;
                *tilepos = from->pos;
            }
        } else if (const CameraPosRecord* cut = gTolvViewCutscene) {
            *pos = {{cut->x, cut->y, cut->z}};
            if (g_CutsceneLookAtTolv) {
                *pos2 = view;
            } else {
                const coord3d dir = along(cut->theta, cut->verta);
                *pos2 = {{pos->x + dir.x, pos->y + dir.y, pos->z + dir.z}};
            }
        } else if (PadRecord* centre = setupGetPad(g_CameraOrbitPad)) {
            // This step's position uses the angle before it advances below.
            const f32 a = g_CameraOrbitAngle;
            *pos2 = {{centre->pos.x, centre->pos.y + g_CameraOrbitHeight, centre->pos.z}};
            *pos = {{centre->pos.x + std::sin(a) * g_CameraOrbitDistance,
                     centre->pos.y + g_CameraOrbitHeight + g_CameraOrbitCameraHeight,
                     centre->pos.z + std::cos(a) * g_CameraOrbitDistance}};
            if (centre->stan) {
                *tile = centre->stan;
                *tilepos = centre->pos;
            }
            g_CameraOrbitAngle = std::fmod(a + g_CameraOrbitSpeed * ticks, 2 * kPi);
            // The remainder keeps the sign of its input, so a negative speed can leave -0.1, which
            // becomes about 6.18 here.
            if (g_CameraOrbitAngle < 0) {
                g_CameraOrbitAngle += 2 * kPi;
            }
        }
        break;
    }
    case CAMERAMODE_MP_START: {
        // The swing is shared by all players but this tick works for one, so only the first in the
        // shuffled order advances it.
        if (get_nth_player_from_shuffled(0) == get_cur_playernum()) {
            // Steps once per clock tick, which keeps the swing's shape independent of the frame
            // rate.
            for (s32 i = 0; i < g_ClockTimer; i++) {
                if (g_MpSwirlAngleDegrees < 179.5f) {
                    // Speeds up from -90 to -20 degrees, coasts to 110, then slows towards 180.
                    // The speed grows 0.1 a tick, so after 37 ticks the angle is about -19.7 and
                    // the speed 3.7.
                    if (g_MpSwirlAngleDegrees < -20) {
                        g_MpSwirlRotateSpeed += 0.1f;
                    } else if (g_MpSwirlAngleDegrees > 110) {
                        g_MpSwirlRotateSpeed -= 0.1f;
                    }
                    g_MpSwirlAngleDegrees += g_MpSwirlRotateSpeed;
                } else {
                    g_MpSwirlAngleDegrees = 180;
                }
                // The approach starts while the swing is still turning. From 80 units the pull
                // grows 0.1 a tick and reaches about 59 after 20 ticks, then eases off by 0.015 a
                // tick.
                if (g_MpSwirlAngleDegrees > 80) {
                    if (g_MpSwirlDistance > 60) {
                        g_MpSwirlForwardSpeed -= 0.1f;
                    } else {
                        g_MpSwirlForwardSpeed += 0.015f;
                    }
                    g_MpSwirlDistance += g_MpSwirlForwardSpeed;
                    if (g_MpSwirlDistance < 1) {
                        g_MpSwirlDistance = 1;
                    }
                }
            }
        }
        // The swing is measured against the player's own yaw, so the same shared angle suits each
        // player's view.
        const f32 a = (g_MpSwirlAngleDegrees - p->vv_theta) * kPi / 180.0f;
        *pos = {{col.pos.x + std::sin(a) * g_MpSwirlDistance, col.pos.y + 0.08f * g_MpSwirlDistance,
                 col.pos.z + std::cos(a) * g_MpSwirlDistance}};
        *pos2 = col.pos;
        // Close enough to the eyes to hand over to first person; the floor of 1 above keeps the
        // distance positive until then.
        if (g_MpSwirlDistance < 5) {
            g_CameraAfterCinema = 1;
        }
        break;
    }
    default:
        break;
    }
}
