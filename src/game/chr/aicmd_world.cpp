/*
 * Carries out the AI script commands that change the world: objects and doors, alarm and HUD,
 * sound, camera, vehicles, and the player and stage. aicmdWorldRun offers the command to six group
 * runners in turn; a runner switches on the opcode in byte 0 and reads its operands from the bytes
 * behind it. A runner returns true once it knows the opcode, even if the target was not found and
 * nothing happened, so false from all six means the opcode is not handled here. The conditional
 * commands answer through the label pointer, which is set to no jump before a runner sees the
 * command.
 */
#include "game/chr/aicmd_world.h"

#include <cmath>

#include "audio/mission.h"
#include "game/chr/ailist.h"
#include "game/chr/aisound.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrrecord.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/player/gun_hud.h"
#include "game/player/hand_model.h"
#include "game/player/hudmsg.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolv.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvfade.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/player/weapon_change.h"
#include "game/math/matrix.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/objdestroy.h"
#include "game/prop/door.h"
#include "game/prop/door_sound.h"
#include "game/prop/monitor.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objects.h"
#include "game/prop/pickup.h"
#include "game/prop/posvolume.h"
#include "game/prop/projectile.h"
#include "game/prop/prop_standins.h"
#include "game/prop/roomblocks.h"
#include "game/stage/fog.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/path.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "region.h"

namespace {

// These values are the first byte of a command in the script data, so renumbering one would make
// existing scripts run something else. An opcode that is not in the list falls through every
// runner and comes back as false.
enum : u8 {
    AI_AlarmOn = 37,
    AI_AlarmOff = 38,
    AI_ActivateObject = 94,
    AI_DestroyObject = 95,
    AI_DropObject = 96,
    AI_ChrDropAllConcealedItems = 97,
    AI_ChrDropAllHeldItems = 98,
    AI_TolvCollectObject = 99,
    AI_ChrEquipObject = 100,
    AI_MoveObject = 101,
    AI_DoorOpen = 102,
    AI_DoorClose = 103,
    AI_DoorSetLock = 106,
    AI_DoorUnsetLock = 107,
    AI_HudCountdownShow = 181,
    AI_HudCountdownHide = 182,
    AI_HudCountdownSet = 183,
    AI_HudCountdownStop = 184,
    AI_HudCountdownStart = 185,
    AI_IFHudCountdownIsNotRunning = 186,
    AI_IFHudCountdownLessThan = 187,
    AI_IFHudCountdownGreaterThan = 188,
    AI_TextPrintBottom = 194,
    AI_TextPrintTop = 195,
    AI_SfxPlay = 196,
    AI_SfxEmitFromObject = 197,
    AI_SfxEmitFromPad = 198,
    AI_SfxSetChannelVolume = 199,
    AI_SfxFadeChannelVolume = 200,
    AI_SfxStopChannel = 201,
    AI_IFSfxChannelVolumeLessThan = 202,
    AI_VehicleStartPath = 203,
    AI_VehicleSpeed = 204,
    AI_AircraftRotorSpeed = 205,
    AI_TvChangeScreenBank = 208,
    AI_EndLevel = 210,
    AI_CameraReturnToTolv = 211,
    AI_CameraLookAtTolvFromPad = 212,
    AI_CameraSwitch = 213,
    AI_TolvDisableControl = 215,
    AI_TolvEnableControl = 216,
    AI_ScreenFadeToBlack = 218,
    AI_ScreenFadeFromBlack = 219,
    AI_DoorOpenInstant = 223,
    AI_TolvEquipItem = 227,
    AI_TolvEquipItemCinema = 228,
    AI_TolvSetLockedVelocity = 229,
    AI_SwitchSky = 233,
    AI_TriggerFadeAndExitLevelOnButtonPress = 234,
    AI_TolvDisableDamageAndPickups = 236,
    AI_TolvHideWeapons = 237,
    AI_CameraOrbitPad = 238,
    AI_CreditsRoll = 239,
    AI_MusicPlaySlot = 244,
    AI_MusicStopSlot = 245,
    AI_TriggerExplosionsAroundTolv = 246,
    AI_TolvKilledInAction = 249,
    AI_GasLeakAndFadeFog = 251,
    AI_ObjectRocketLaunch = 252,
};

constexpr f32 kTwoPi = 6.2831855f;
// The look-from-pad, camera switch and orbit commands all share this mode; they differ in which of
// the pad and cutscene pointers they leave set.
constexpr s32 kCameraScripted = 7;
constexpr s32 kCameraReturn = 8;
constexpr s32 kFadeTicks = 60;
constexpr s32 kStopTimeExiting = 2;
// The reason bits the control commands hide and show things under.
constexpr s32 kSightReason = 4, kAmmoReason = 2, kHudMsgReason = 2, kCountdownReason = 16;
// Operand bits of AI_TolvDisableControl; a set bit leaves that thing alone. An operand of 0x05
// keeps control and the countdown but turns the HUD messages off.
constexpr u8 kKeepControl = 0x01, kKeepHudMsgs = 0x02, kKeepCountdown = 0x04;
// The countdown rows count seconds of 60 ticks in both builds.
constexpr f32 kCountdownTicksPerSecond = 60.0f;
constexpr f32 kRemoteMineDamageUnit = 250.0f;
constexpr s32 kRightHand = 0, kLeftHand = 1;
constexpr s32 kMultiMonitorScreens = 4;
// A vehicle's top speed operand counts 15360ths of 100 units a tick; a rotor's, tenths of a
// degree a tick.
constexpr f32 kVehicleSpeedUnit = 100.0f / 15360.0f;
constexpr f32 kRotorSpeedUnit = kTwoPi / 3600.0f;
// A launched object rises and speeds up by these a tick.
constexpr u32 kRocketLaunchFlags = 0x601;
constexpr f32 kRocketRise = 0.0166667f;
constexpr f32 kRocketPush = 0.2916667f;

// Gives the value for *label: the command's label byte when the test holds, otherwise kAiNoJump,
// so that the script carries on with the next command.
s32 jumpIf(bool cond, u8 label) {
    return cond ? label : kAiNoJump;
}

// Reads the same two bytes as aiReadU16 but as a signed number, so 0xFF38 gives -200 rather than
// 65336.
s16 readS16(const u8* p) {
    return static_cast<s16>(aiReadU16(p));
}

// Accepts null, so a lookup result can be passed straight in. The prop type is tested before the
// cast because a door record has fields that other objects lack.
DoorRecord* doorOf(ObjectRecord* obj) {
    if (obj == nullptr || obj->prop == nullptr || obj->prop->type != PROP_TYPE_DOOR) {
        return nullptr;
    }
    return reinterpret_cast<DoorRecord*>(obj);
}

// Slots come from signed script bytes, so an operand of 0xFF arrives as -1; both ends are checked
// before the array is indexed. Some callers use the result only as a range test.
sfxRecord* channel(s32 slot) {
    return slot >= 0 && slot < kObjectSoundSlots ? &sfx_related[slot] : nullptr;
}

// A new target and fade for a channel; fade 0 steps the channel now.
void setChannel(s32 slot, s32 volume, coord3d* pos, ObjectRecord* obj, s16 fade) {
    // The slot must already have passed channel(). All four fields are overwritten, so a null pos
    // or obj drops the emitter the channel had before.
    sfxRecord& ch = sfx_related[slot];
    ch.Volume = volume;
    ch.pos = pos;
    ch.Obj = obj;
    ch.sfxID = fade;
    // The call is given only the slot, so the record has to be filled in first.
    if (fade == 0) {
        audioPlayFromProp2(slot);
    }
}

// A text id with no text shows nothing.
void showText(s32 id, void (*show)(char*)) {
    if (u8* text = langGet(id)) {
        show(reinterpret_cast<char*>(text));
    }
}

// The object leaves where it is (its parent, or its rooms and the active list) for the
// character: a weapon pickup the character can take up is equipped, anything else carried.
void equipObject(ObjectRecord* obj, ChrRecord* target) {
    PropRecord* prop = obj->prop;
    if (prop->parent != nullptr) {
        objDetach(prop);
    } else {
        chrpropDeregisterRooms(prop);
        chrpropDelist(prop);
        chrpropDisable(prop);
    }
    // The type is tested first because only a collectable may be cast to a weapon record. When
    // chrEquipWeapon returns true the weapon has been taken up, and reparenting it below as a
    // carried object would be a second attachment.
    if (obj->header.type == PROPDEF_COLLECTABLE &&
        chrEquipWeapon(reinterpret_cast<WeaponObjRecord*>(obj), target)) {
        return;
    }
    chrpropReparent(prop, target->prop);
}

void moveObjectToPad(ObjectRecord* obj, PadRecord* pad) {
    // Builds only the orientation: the position in the matrix is zero, and the pad's place is
    // passed separately. The look vector is negated, while the up vector is used as it stands.
    Mtxf mtx;
    matrix_4x4_set_basis_and_position_target(&mtx, 0, 0, 0, -pad->look.x, -pad->look.y, -pad->look.z,
                                             pad->up.x, pad->up.y, pad->up.z);
    // The fresh basis carries no scale, so the model's own is multiplied in; without it a scaled
    // object would change size when moved.
    if (obj->model != nullptr) {
        matrix_scalar_multiply_2(obj->model->scale, &mtx.m[0][0]);
    }
    // Local copies are handed over by pointer, so the pad in the stage's table cannot be altered
    // through them.
    coord3d pos = pad->pos;
    coord3d centre = pad->pos;
    sub_GAME_7F04088C(obj, &pos, &mtx, pad->stan, &centre);
    // The rooms follow from the position, so this has to come after the move.
    setupUpdateObjectRoomPosition(obj);
}

void launchObject(ObjectRecord* obj) {
    if (!(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE)) {
        sub_GAME_7F03FDA8(obj->prop);
    }
    // The flag is tested again because the call above may not have given the object a projectile.
    // In that case the object is left where it is.
    if (!(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) || obj->projectile == nullptr) {
        return;
    }
    auto* proj = static_cast<Projectile*>(obj->projectile);
    // The flags are added to those already set, whereas the matrix, speed and unk10 below are
    // replaced outright. An object that was already flying loses its earlier sideways motion and
    // rotation.
    proj->flags |= kRocketLaunchFlags;
    projectileSetSticky(obj->prop);
    matrix_4x4_set_identity(&proj->mtx);
    proj->speed = coord3d{{0.0f, kRocketRise, 0.0f}};
    proj->unk10 = coord3d{{0.0f, kRocketPush, 0.0f}};
}

bool runObjects(const AiRunner& runner, const u8* cmd) {
    switch (cmd[0]) {
    case AI_ActivateObject:
        if (ObjectRecord* obj = aiFindObject(cmd[1])) {
            if (obj->prop->type == PROP_TYPE_OBJ || obj->prop->type == PROP_TYPE_WEAPON) {
                propobjInteract(obj->prop);
            } else if (obj->prop->type == PROP_TYPE_DOOR) {
                doorActivateWrapper(obj->prop);
            }
        }
        return true;
    case AI_DestroyObject:
        // An object with a destroyed level above zero is skipped, so repeating the command does
        // not damage it again.
        if (ObjectRecord* obj = aiFindObject(cmd[1]); obj != nullptr && objGetDestroyedLevel(obj) == 0) {
            // One more than the gap between damage and maxdamage, so that the blow goes just past
            // it, then divided by the mine's unit. With damage 1000 and maxdamage 250 this is 751
            // / 250 = 3.004.
            const f32 damage = (obj->damage - obj->maxdamage + 1.0f) / kRemoteMineDamageUnit;
            objApplyDamage(obj, damage, &obj->runtime_pos, ITEM_REMOTEMINE, -1);
        }
        return true;
    case AI_DropObject:
        if (ObjectRecord* obj = aiFindObject(cmd[1])) {
            PropRecord* holder = obj->prop->parent;
            // Only an object whose parent is a character is dropped; one lying free or attached to
            // another object stays as it is.
            if (holder != nullptr && holder->type == PROP_TYPE_CHR && holder->chr != nullptr) {
                propobjSetDropped(obj->prop, DROPTYPE_SURRENDER);
                holder->chr->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
            }
        }
        return true;
    case AI_ChrDropAllConcealedItems:
        if (ChrRecord* target = chrFindById(runner.chr, cmd[1]);
            target != nullptr && target->prop != nullptr) {
            chrDropItems(target);
        }
        return true;
    case AI_ChrDropAllHeldItems:
        if (ChrRecord* target = chrFindById(runner.chr, cmd[1]);
            target != nullptr && target->prop != nullptr) {
            for (s32 hand : {kRightHand, kLeftHand}) {
                if (target->weapons_held[hand] != nullptr) {
                    propobjSetDropped(target->weapons_held[hand], DROPTYPE_DEFAULT);
                }
            }
            // Raised even when both hands were empty, since the loop only skips the marking of a
            // missing weapon.
            target->hidden |= CHRHIDDEN_DROP_HELD_ITEMS;
        }
        return true;
    case AI_TolvCollectObject:
        if (ObjectRecord* obj = aiFindObject(cmd[1]); obj != nullptr && g_CurrentPlayer != nullptr) {
            // The pickup returns the operation to carry out on the prop, and the outer call
            // performs it, so both are needed.
            propExecuteTickOperation(obj->prop, propPickupByPlayer(obj->prop, 0));
        }
        return true;
    case AI_ChrEquipObject:
        if (ObjectRecord* obj = aiFindObject(cmd[1])) {
            ChrRecord* target = chrFindById(runner.chr, cmd[2]);
            if (target != nullptr && target->prop != nullptr) {
                equipObject(obj, target);
            }
        }
        return true;
    case AI_MoveObject:
        if (ObjectRecord* obj = aiFindObject(cmd[1])) {
            // A pad beyond its table leaves the object where it is.
            if (PadRecord* pad = setupGetPad(aiReadU16(cmd + 2))) {
                moveObjectToPad(obj, pad);
            }
        }
        return true;
    case AI_ObjectRocketLaunch:
        if (ObjectRecord* obj = aiFindObject(cmd[1])) {
            launchObject(obj);
        }
        return true;
    case AI_TvChangeScreenBank:
        if (ObjectRecord* obj = aiFindObject(cmd[1])) {
            const s32 screen = cmd[2];
            const s32 image = cmd[3];
            // A single monitor ignores the screen operand. For a multi monitor it indexes the
            // array, so a number of 4 or more changes nothing.
            if (obj->header.type == PROPDEF_MONITOR) {
                monitorSetImageByNum(&reinterpret_cast<MonitorObjRecord*>(obj)->Monitor, image);
            } else if (obj->header.type == PROPDEF_MULTI_MONITOR && screen < kMultiMonitorScreens) {
                monitorSetImageByNum(&reinterpret_cast<MultiMonitorObjRecord*>(obj)->Monitors[screen], image);
            }
        }
        return true;
    case AI_DoorOpen:
    case AI_DoorClose:
        if (DoorRecord* door = doorOf(aiFindObject(cmd[1]))) {
            doorActivate(door, cmd[0] == AI_DoorOpen ? DOORSTATE_OPENING : DOORSTATE_CLOSING);
        }
        return true;
    case AI_DoorSetLock:
    case AI_DoorUnsetLock:
        if (DoorRecord* door = doorOf(aiFindObject(cmd[1]))) {
            // Locking adds the operand's bits and unlocking clears just those bits. From keyflags
            // 0x06, setting 0x01 gives 0x07, and then unsetting 0x02 gives 0x05. The operand is
            // widened to u32 before it is inverted, so the upper 24 bits survive.
            if (cmd[0] == AI_DoorSetLock) {
                door->keyflags |= cmd[2];
            } else {
                door->keyflags &= ~static_cast<u32>(cmd[2]);
            }
        }
        return true;
    case AI_DoorOpenInstant:
        // Whatever its prop's type, but only a door record has the fields: anything else is left
        // alone rather than written past its end.
        if (ObjectRecord* obj = aiFindObject(cmd[1]); obj != nullptr && obj->header.type == PROPDEF_DOOR) {
            auto* door = reinterpret_cast<DoorRecord*>(obj);
            // Puts the door in the state of one that has just finished opening: fully open, at
            // rest, and stamped with the current time. The calls after the field writes work on
            // the new position, so they must stay last.
            door->openPosition = door->maxFrac;
            door->speed = 0.0f;
            door->openstate = DOORSTATE_STATIONARY;
            door->openedTime = static_cast<u32>(g_GlobalTimer);
            doorUpdateBbox(door);
            doorActivatePortal(door);
            door7F053B10(door);
        }
        return true;
    default:
        return false;
    }
}

bool runAlarmAndHud(const u8* cmd, s32* label) {
    switch (cmd[0]) {
    case AI_AlarmOn:
        alarmActivate();
        return true;
    case AI_AlarmOff:
        alarmDeactivate();
        return true;
    case AI_GasLeakAndFadeFog: {
        coord3d origin = {{0.0f, 0.0f, 0.0f}};
        init_trigger_toxic_gas_effect(&origin);
        return true;
    }
    case AI_HudCountdownShow:
    case AI_HudCountdownHide:
        // These commands use reason 1, while the control commands use 16, so a script's own choice
        // to hide the countdown is kept apart from a cutscene hiding it.
        countdownTimerSetVisible(1, cmd[0] == AI_HudCountdownShow);
        return true;
    case AI_HudCountdownSet:
        // The operand is whole seconds: 90 is stored as 5400 ticks.
        countdownTimerSetValue(static_cast<f32>(aiReadU16(cmd + 1)) * kCountdownTicksPerSecond);
        return true;
    case AI_HudCountdownStop:
    case AI_HudCountdownStart:
        countdownTimerSetRunning(cmd[0] == AI_HudCountdownStart);
        return true;
    case AI_IFHudCountdownIsNotRunning:
        *label = jumpIf(!countdownTimerIsRunning(), cmd[1]);
        return true;
    case AI_IFHudCountdownLessThan:
    case AI_IFHudCountdownGreaterThan: {
        // The limit is converted to ticks to match the timer. Both comparisons are strict, so with
        // an operand of 30 and a timer at exactly 1800 neither command jumps.
        const f32 limit = static_cast<f32>(aiReadU16(cmd + 1)) * kCountdownTicksPerSecond;
        const f32 value = countdownTimerGetValue();
        *label = jumpIf(cmd[0] == AI_IFHudCountdownLessThan ? value < limit : value > limit, cmd[3]);
        return true;
    }
    case AI_TextPrintBottom:
        showText(aiReadU16(cmd + 1), jp_hudmsgBottomShow);
        return true;
    case AI_TextPrintTop:
        showText(aiReadU16(cmd + 1), hudmsgTopShow);
        return true;
    default:
        return false;
    }
}

bool runSound(const u8* cmd, s32* label) {
    switch (cmd[0]) {
    case AI_SfxPlay:
        audioPlayFromProp(static_cast<s8>(cmd[3]), readS16(cmd + 1));
        return true;
    case AI_SfxEmitFromObject: {
        const s32 slot = static_cast<s8>(cmd[1]);
        ObjectRecord* obj = objFindByTagId(cmd[2]);
        if (channel(slot) != nullptr && obj != nullptr) {
            // The channel's present target volume is passed back in, so only the emitter and the
            // fade change.
            setChannel(slot, sfx_related[slot].Volume, nullptr, obj, readS16(cmd + 3));
        }
        return true;
    }
    case AI_SfxEmitFromPad: {
        const s32 slot = static_cast<s8>(cmd[1]);
        PadRecord* pad = setupGetPad(static_cast<u16>(aiReadU16(cmd + 2)));
        if (channel(slot) != nullptr && pad != nullptr) {
            // The channel keeps a pointer into the pad table rather than a copy, so the pad must
            // stay valid for as long as the channel refers to it.
            setChannel(slot, sfx_related[slot].Volume, &pad->pos, nullptr, readS16(cmd + 4));
        }
        return true;
    }
    case AI_SfxSetChannelVolume:
    case AI_SfxFadeChannelVolume: {
        const s32 slot = static_cast<s8>(cmd[1]);
        if (channel(slot) != nullptr) {
            // One command gives the volume directly as a signed number; the other has
            // sub_GAME_7F0539B8 work it out from an unsigned operand.
            const s32 volume = cmd[0] == AI_SfxSetChannelVolume
                                   ? readS16(cmd + 2)
                                   : sub_GAME_7F0539B8(static_cast<f32>(aiReadU16(cmd + 2)));
            // Passing null twice releases the channel from its pad or object, so a script that
            // wants a placed sound has to emit it again after changing the volume.
            setChannel(slot, volume, nullptr, nullptr, readS16(cmd + 4));
        }
        return true;
    }
    case AI_SfxStopChannel:
        audioStopFromProp(static_cast<s8>(cmd[1]));
        return true;
    case AI_IFSfxChannelVolumeLessThan:
        // This compares Volume2, not the target that setChannel writes to Volume, so giving a
        // channel a new target with a non-zero fade does not change the answer at once. A slot out
        // of range never jumps.
        if (sfxRecord* ch = channel(static_cast<s8>(cmd[1]))) {
            *label = jumpIf(ch->Volume2 < readS16(cmd + 2), cmd[4]);
        }
        return true;
    case AI_MusicPlaySlot:
    case AI_MusicStopSlot: {
        const s32 slot = static_cast<s8>(cmd[1]);
        if (cmd[0] == AI_MusicPlaySlot) {
            musicPlaySlot(slot, cmd[2], cmd[3]);
        } else {
            musicStopSlot(slot);
        }
        return true;
    }
    default:
        return false;
    }
}

// The stage's tag record with that id, or null.
TagObjectRecord* tagFindById(s32 id) {
    // The first match wins if two tags share an id.
    for (TagObjectRecord* tag = ptr_last_tag_entry_type16; tag != nullptr; tag = tag->NextTag) {
        if (tag->ID == id) {
            return tag;
        }
    }
    return nullptr;
}

bool runCamera(const u8* cmd) {
    // This first switch consumes the commands that need a player when there is none. The sky and
    // credits commands are not in it and run either way.
    switch (cmd[0]) {
    case AI_CameraReturnToTolv:
    case AI_CameraLookAtTolvFromPad:
    case AI_CameraSwitch:
    case AI_CameraOrbitPad:
    case AI_ScreenFadeToBlack:
    case AI_ScreenFadeFromBlack:
        if (g_CurrentPlayer == nullptr) {
            return true; // no view to change before the players exist
        }
        break;
    default:
        break;
    }
    switch (cmd[0]) {
    case AI_CameraReturnToTolv:
        tolvviewSetCameraMode(kCameraReturn);
        return true;
    case AI_CameraLookAtTolvFromPad:
        // A pad beyond its table leaves the camera as it is.
        if (PadRecord* pad = setupGetPad(aiReadU16(cmd + 1))) {
            // Set before the mode changes, so the scripted camera does not start with the previous
            // pad.
            g_CameraLookAtTolvPad = pad;
            tolvviewSetCameraMode(kCameraScripted);
        }
        return true;
    case AI_CameraSwitch:
        // The camera record lies the tag's offset on from the tag in the setup; one past the
        // setup's end leaves the camera as it is.
        if (TagObjectRecord* tag = tagFindById(cmd[1])) {
            // The tag's place in the setup plus its offset gives the record: a tag at index 40
            // with an offset of 3 leads to command 43. A negative index means the tag was not
            // located, and the camera is left alone.
            const s32 index = tagGetCommandIndex(reinterpret_cast<ObjectRecord*>(tag));
            ObjectRecord* record =
                index >= 0 ? setupGetPtrToCommandByIndex(index + tag->OffsetToObj) : nullptr;
            if (record != nullptr) {
                // Cleared so that an earlier look-from-pad shot does not stay in force beside the
                // new camera record.
                g_CameraLookAtTolvPad = nullptr;
                gTolvViewCutscene = reinterpret_cast<CameraPosRecord*>(record);
                g_CutsceneLookAtTolv = readS16(cmd + 2);
                g_CutsceneUnusedFlag = readS16(cmd + 4);
                tolvviewSetCameraMode(kCameraScripted);
            }
        }
        return true;
    case AI_CameraOrbitPad:
        // Both pointers are cleared, which leaves the orbit values below as the only description
        // of the shot.
        g_CameraLookAtTolvPad = nullptr;
        gTolvViewCutscene = nullptr;
        // Angles count 65536 to a full turn, so 16384 is a quarter turn, about 1.571 radians. The
        // speed below uses the same scale but is signed, so a script can orbit either way; -182 is
        // close to one degree backwards.
        g_CameraOrbitAngle = static_cast<f32>(aiReadU16(cmd + 11)) * kTwoPi / 65536.0f;
        g_CameraOrbitSpeed = static_cast<f32>(readS16(cmd + 5)) * kTwoPi / 65536.0f;
        g_CameraOrbitDistance = static_cast<f32>(aiReadU16(cmd + 1));
        g_CameraOrbitCameraHeight = static_cast<f32>(readS16(cmd + 3));
        g_CameraOrbitHeight = static_cast<f32>(readS16(cmd + 9));
        // Stored as a number and not looked up here, unlike the pad of the look-from-pad command.
        g_CameraOrbitPad = aiReadU16(cmd + 7);
        tolvviewSetCameraMode(kCameraScripted);
        return true;
    case AI_ScreenFadeToBlack:
    case AI_ScreenFadeFromBlack:
        // Once the level is exiting, script fades are ignored so that they cannot replace the fade
        // already on screen.
        if (stop_time_flag != kStopTimeExiting) {
            const bool toBlack = cmd[0] == AI_ScreenFadeToBlack;
            // The starting opacity is set first and the fade then runs to the opposite end over 60
            // ticks. Fading from black therefore begins fully black, whatever was on screen
            // before.
            currentPlayerSetFadeColour(0, 0, 0, toBlack ? 0.0f : 1.0f);
            currentPlayerSetFadeFrac(static_cast<f32>(kFadeTicks), toBlack ? 1.0f : 0.0f);
        }
        return true;
    case AI_SwitchSky:
        fogSwitchToSolosky2(1.0f);
        return true;
    case AI_CreditsRoll:
        credits_state = 1;
        return true;
    default:
        return false;
    }
}

// Vehicle and aircraft rows: each acts only in a list of its own kind.
bool runVehicles(const AiRunner& runner, const u8* cmd) {
    // Type stays 0 when a character runs the list or there is no object, so the commands below are
    // consumed without touching a record of the wrong kind.
    const u8 type = runner.chr == nullptr && runner.object != nullptr ? runner.object->header.type : 0;
    switch (cmd[0]) {
    case AI_VehicleStartPath:
        if (type == PROPDEF_VEHICHLE) {
            auto* vehicle = reinterpret_cast<VehichleRecord*>(runner.object);
            vehicle->path = pathFindById(cmd[1]);
            // Starts the vehicle at the beginning of the path, even when it is given the path it
            // is already on.
            vehicle->nextstep = 0;
        }
        return true;
    case AI_VehicleSpeed:
        if (type == PROPDEF_VEHICHLE) {
            auto* vehicle = reinterpret_cast<VehichleRecord*>(runner.object);
            // Sets the speed to aim for and the time to reach it, not the present speed. An
            // operand of 1536 gives 10 units a tick.
            vehicle->speedaim = static_cast<f32>(aiReadU16(cmd + 1)) * kVehicleSpeedUnit;
            vehicle->speedtime60 = static_cast<f32>(aiReadU16(cmd + 3));
        }
        return true;
    case AI_AircraftRotorSpeed:
        if (type == PROPDEF_AIRCRAFT) {
            auto* aircraft = reinterpret_cast<AircraftRecord*>(runner.object);
            // An operand of 100 is 10 degrees a tick, about 0.1745 radians.
            aircraft->rotaryspeedaim = static_cast<f32>(aiReadU16(cmd + 1)) * kRotorSpeedUnit;
            aircraft->rotaryspeedtime = static_cast<f32>(aiReadU16(cmd + 3));
        }
        return true;
    default:
        return false;
    }
}

bool runPlayerAndStage(const u8* cmd) {
    // These five act on the current player, so without one they are consumed with no effect.
    switch (cmd[0]) {
    case AI_TolvDisableControl:
    case AI_TolvEnableControl:
    case AI_TolvEquipItem:
    case AI_TolvEquipItemCinema:
    case AI_TolvHideWeapons:
        if (g_CurrentPlayer == nullptr) {
            return true;
        }
        break;
    default:
        break;
    }
    switch (cmd[0]) {
    case AI_TolvDisableControl: {
        const u8 keep = cmd[1];
        // The sight and ammo display have no keep bit and are hidden whatever the operand says.
        gunSetSightVisible(kSightReason, 0);
        gunSetGunAmmoVisible(kAmmoReason, 0);
        if (!(keep & kKeepHudMsgs)) {
            hudmsgsSetOff(kHudMsgReason);
        }
        if (!(keep & kKeepControl)) {
            tolvviewSetUpperTextDisplayFlag(PLAYERFLAG_NOCONTROL);
        }
        if (!(keep & kKeepCountdown)) {
            countdownTimerSetVisible(kCountdownReason, false);
        }
        is_timer_active = 0;
        return true;
    }
    case AI_TolvEnableControl:
        // Undoes everything the disable command can hide, with no regard to what was kept. The
        // reasons must match the ones used there, or the sight, ammo, messages and countdown would
        // stay hidden.
        gunSetSightVisible(kSightReason, 1);
        gunSetGunAmmoVisible(kAmmoReason, 1);
        hudmsgsSetOn(kHudMsgReason);
        tolvviewClearUpperTextDisplayFlag(PLAYERFLAG_NOCONTROL);
        countdownTimerSetVisible(kCountdownReason, true);
        is_timer_active = 1;
        return true;
    case AI_TolvEquipItem:
        currentPlayerEquipWeaponWrapper(kRightHand, static_cast<s8>(cmd[1]));
        // The left hand is emptied as well, so that a second weapon from a pair does not stay in
        // view.
        currentPlayerEquipWeaponWrapper(kLeftHand, ITEM_UNARMED);
        return true;
    case AI_TolvEquipItemCinema:
        currentPlayerUnEquipWeaponWrapper(kRightHand, static_cast<s8>(cmd[1]));
        currentPlayerUnEquipWeaponWrapper(kLeftHand, ITEM_UNARMED);
        return true;
    case AI_TolvSetLockedVelocity:
        // The operands are signed bytes for x and z, so 0xFB means -5; y stays zero. Two zero
        // operands take the push away again.
        g_ForceTolvMoveOffset = coord3d{
            {static_cast<f32>(static_cast<s8>(cmd[1])), 0.0f, static_cast<f32>(static_cast<s8>(cmd[2]))}};
        return true;
    case AI_TolvDisableDamageAndPickups:
        // No command in this group sets it back to 0.
        g_PlayerInvincible = 1;
        return true;
    case AI_TolvHideWeapons:
        remove_item_in_hand(kRightHand);
        remove_item_in_hand(kLeftHand);
        return true;
    case AI_TriggerExplosionsAroundTolv:
        SurroundWithExplosions(0);
        return true;
    case AI_TolvKilledInAction:
        g_isTolvKIA = 1;
        return true;
    case AI_EndLevel:
        // With the toggle clear the stage ends at once. Otherwise the frame counter is started,
        // but only from zero, so a script that repeats the command does not restart a count in
        // progress.
        if (cameraBufferToggle == 0) {
            bossReturnTitleStage();
        } else if (cameraFrameCounter2 == 0) {
            cameraFrameCounter2 = 1;
        }
        return true;
    case AI_TriggerFadeAndExitLevelOnButtonPress:
        // Moves the flag only from 0 to 1, so repeating the command cannot pull a level that is
        // already exiting (2) back to waiting.
        if (stop_time_flag == 0) {
            stop_time_flag = 1;
        }
        return true;
    default:
        return false;
    }
}

} // namespace

bool aicmdWorldRun(const AiRunner& runner, const u8* cmd, s32* label) {
    *label = kAiNoJump;
    // The chain stops at the first runner that knows the opcode. Each opcode is handled by a
    // single runner, so the order does not affect the result; a new one should keep to that.
    return runObjects(runner, cmd) || runAlarmAndHud(cmd, label) || runSound(cmd, label) || runCamera(cmd) ||
           runVehicles(runner, cmd) || runPlayerAndStage(cmd);
}
