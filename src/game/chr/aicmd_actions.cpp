/*
 * Carries out the AI list commands that make a character act and those that spawn, clone,
 * teleport, hide, remove or hit characters. aicmdActionsRun clears the jump label, then offers the
 * command to runSelf for rows about the list's own character and to runOthers for the rest. The
 * helpers return whether the opcode was theirs, not whether the action worked; success shows only
 * in the label, which a conditional row sets to its jump operand. Operands are read from the bytes
 * after the opcode at positions fixed for each row, and numbers that index tables are checked
 * before use.
 */
#include "game/chr/aicmd_actions.h"

#include <cmath>

#include "game/chr/ailist.h"
#include "game/chr/aiservices.h"
#include "game/chr/chr_collision.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_course.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/player/cheat.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propinteract.h"
#include "game/prop/propids.h"
#include "game/stage/path.h"
#include "game/stage/setup.h"

namespace {

// The values are the first byte of each command as the lists store it, so they must not be
// renumbered.
enum : u8 {
    AI_Stop = 8,
    AI_Kneel = 9,
    AI_PointAtTolv = 12,
    AI_LookSurprised = 13,
    AI_TRYSidestepping = 14,
    AI_TRYSideHopping = 15,
    AI_TRYSideRunning = 16,
    AI_TRYFiringWalk = 17,
    AI_TRYFiringRun = 18,
    AI_TRYFiringRoll = 19,
    AI_TRYFireOrAimAtTarget = 20,
    AI_TRYFireOrAimAtTargetKneel = 21,
    AI_TRYFireOrAimAtTargetUpdate = 22,
    AI_TRYFacingTarget = 23,
    AI_HitChrWithItem = 24,
    AI_ChrHitChr = 25,
    AI_TRYThrowingGrenade = 26,
    AI_TRYDroppingItem = 27,
    AI_RunToPad = 28,
    AI_RunToPadPreset = 29,
    AI_WalkToPad = 30,
    AI_SprintToPad = 31,
    AI_StartPatrol = 32,
    AI_Surrender = 33,
    AI_RemoveMe = 34,
    AI_ChrRemoveInstant = 35,
    AI_TRYTriggeringAlarmAtPad = 36,
    AI_TRYRunFromTolv = 39,
    AI_TRYRunToTolv = 40,
    AI_TRYWalkToTolv = 41,
    AI_TRYSprintToTolv = 42,
    AI_TRYFindCover = 43,
    AI_TRYRunToChr = 44,
    AI_TRYWalkToChr = 45,
    AI_TRYSprintToChr = 46,
    AI_TRYUnknown6e = 110,
    AI_TRYUnknown6f = 111,
    AI_TRYSpawningChrAtPad = 189,
    AI_TRYSpawningChrNextToChr = 190,
    AI_TRYGiveMeItem = 191,
    AI_TRYGiveMeHat = 192,
    AI_TRYCloningChr = 193,
    AI_TRYTeleportingChrToPad = 217,
    AI_HideAllChrs = 221,
    AI_ShowAllChrs = 222,
    AI_ChrRemoveItemInHand = 224,
    AI_RaiseArms = 250,
};

// These index weapons_held, and AI_ChrRemoveItemInHand takes the same numbers as its hand operand.
constexpr s32 kRightHand = 0, kLeftHand = 1;
// A clone answers to its source's number plus this, so that id 249 in the source's list finds it.
constexpr s32 kCloneNumberOffset = 10000;
constexpr s32 kChrModelRowsCap = 256; // body and head numbers are bytes

// Turns an outcome into the value for the caller's label: the row's label byte on success,
// otherwise the marker for carrying on with the next command.
s32 jumpIf(bool cond, u8 label) {
    return cond ? label : kAiNoJump;
}

bool hasPropAndModel(const ChrRecord* chr) {
    return chr != nullptr && chr->prop != nullptr && chr->model != nullptr;
}

// Numbers from a list index tables; one beyond its table makes nothing.
bool isItem(s32 item) {
    return item >= 0 && item < ITEM_IDS_MAX;
}
bool isPropModel(s32 model) {
    return model >= 0 && model < g_PitemZCount;
}

// Items the enemy-rockets cheat gives a rocket launcher before: the knives, the guns, the remote
// mine, its trigger and the taser.
bool rocketLauncherFirst(s32 item) {
    // Both ranges include their ends and depend on the order of the item numbers, so an item
    // inserted between these ends joins the group.
    return (item >= ITEM_KNIFE && item <= ITEM_WATCHLASER) || (item >= ITEM_REMOTEMINE && item <= ITEM_TASER);
}

// Null means that nothing was given, either because a number was out of range or because
// chrGiveWeapon made nothing.
PropRecord* giveWeapon(ChrRecord* chr, s32 model, s32 item, u32 flags) {
    if (!isPropModel(model) || !isItem(item)) {
        return nullptr;
    }
    return chrGiveWeapon(chr, model, item, flags);
}

// A body or head beyond the character model table refuses the spawn; a negative head is chosen
// for the body.
bool isBodyAndHead(s32 body, s32 head) {
    // Only the upper limit is tested for the head, so that -1 passes; the body must be a real row.
    const s32 rows = chrModelRowsInUse(kChrModelRowsCap);
    return body >= 0 && body < rows && head < rows;
}

// Operands: body in byte 1, head in 2, pad in 3 and 4, list in 5 and 6, flags in 7 to 10. The
// caller reads the label from byte 11.
PropRecord* spawnAtPad(ChrRecord* self, const u8* cmd) {
    const s32 body = cmd[1];
    // The head byte is signed: 255 in the list becomes -1, which asks for a head to be chosen.
    const s32 head = static_cast<s8>(cmd[2]);
    AIRecord* list = ailistFindById(aiReadU16(cmd + 5));
    if (!isBodyAndHead(body, head)) {
        return nullptr;
    }
    return chrSpawnAtPad(self, body, head, aiReadU16(cmd + 3), list, aiReadU32(cmd + 7));
}

// As spawnAtPad, but a one-byte character number replaces the two-byte pad, so the later operands
// and the label sit one byte earlier.
PropRecord* spawnNextToChr(ChrRecord* self, const u8* cmd) {
    const s32 body = cmd[1];
    const s32 head = static_cast<s8>(cmd[2]);
    AIRecord* list = ailistFindById(aiReadU16(cmd + 4));
    if (!isBodyAndHead(body, head)) {
        return nullptr;
    }
    return chrSpawnAtChr(self, body, head, cmd[3], list, aiReadU32(cmd + 6));
}

// The type is tested before the weapon member is read, so a prop of another kind gives null just
// as an empty hand does.
WeaponObjRecord* weaponIn(PropRecord* prop) {
    return prop != nullptr && prop->type == PROP_TYPE_WEAPON ? prop->weapon : nullptr;
}

// A clone of the source: its body with a head chosen for it where it stands, its weapons (a
// dual pair stays one), its hat, and the source's number plus 10000 while no one holds that.
bool cloneChr(ChrRecord* self, s32 id, s32 listId) {
    AIRecord* list = ailistFindById(listId);
    ChrRecord* source = chrFindById(self, id);
    // Only characters flagged for cloning can be copied. The -1 skips the head test, since the
    // clone gets a head of its own.
    if (source == nullptr || !(source->chrflags & CHRFLAG_CLONE) || !isBodyAndHead(source->bodynum, -1)) {
        return false;
    }
    PropRecord* prop = chrSpawnAtChr(self, source->bodynum, -1, source->chrnum, list, 0);
    if (prop == nullptr || prop->chr == nullptr) {
        return false;
    }
    ChrRecord* clone = prop->chr;
    // Character 12 yields a clone numbered 10012. If that number is taken, as when the same source
    // is cloned twice, the clone keeps the number it got at spawning.
    const s32 number = source->chrnum + kCloneNumberOffset;
    if (chrFindById(self, number) == nullptr) {
        clone->chrnum = static_cast<s16>(number);
    }
    WeaponObjRecord* right = weaponIn(source->weapons_held[kRightHand]);
    WeaponObjRecord* left = weaponIn(source->weapons_held[kLeftHand]);
    // The clone gets new weapons made from the source's model and weapon numbers; the source's own
    // records are not shared.
    PropRecord* newRight =
        right != nullptr ? chrGiveWeapon(clone, right->base.obj, right->weaponnum, 0) : nullptr;
    PropRecord* newLeft =
        left != nullptr ? chrGiveWeapon(clone, left->base.obj, left->weaponnum, PROPFLAG_WEAPON_LEFTHANDED)
                        : nullptr;
    // The pair is linked only if the source's weapons point at each other and both copies were
    // made. Otherwise the clone holds them as separate weapons.
    if (right != nullptr && left != nullptr && right->dualweapon == left && left->dualweapon == right &&
        weaponIn(newRight) != nullptr && weaponIn(newLeft) != nullptr) {
        propweaponSetDual(weaponIn(newLeft), weaponIn(newRight));
    }
    PropRecord* hat = source->handle_positiondata_hat;
    if (hat != nullptr && hat->obj != nullptr) {
        hatCreateForChr(clone, hat->obj->obj, 0);
    }
    // The clone counts as made once it has spawned; a weapon or hat that could not be created does
    // not change the result.
    return true;
}

// Places the target on the pad, or next to it, clear of other props; false when there is no room.
bool teleportChr(ChrRecord* self, s32 id, s32 padId) {
    ChrRecord* target = chrFindById(self, id);
    PadRecord* pad = chraiGetPad(self, padId);
    if (target == nullptr || target->prop == nullptr || pad == nullptr) {
        return false;
    }
    // The placement works on copies, because chrAdjustPosForSpawn takes the position and tile by
    // address and the pad itself must stay as it is.
    coord3d pos = pad->pos;
    StandTile* tile = pad->stan;
    // The angle is measured from the z axis: a look of (0, 0, 1) gives 0 and (1, 0, 0) gives a
    // quarter turn.
    const f32 facing = std::atan2(pad->look.x, pad->look.z);
    PropRecord* prop = target->prop;
    // This call with 0 is paired with the one with 1 at the end, which runs whether or not a place
    // was found. Do not return between the two.
    sub_GAME_7F03D058(prop, 0);
    const bool placed = chrAdjustPosForSpawn(&pos, &tile, facing, 1) != 0;
    if (placed) {
        // The target is written to only after a place has been found, so a failed teleport leaves
        // its position, tile and model as they were.
        prop->pos = pos;
        prop->stan = tile;
        target->chrflags |= CHRFLAG_INIT;
        if (target->model != nullptr) {
            setsubroty(target->model, facing);
            setsuboffset(target->model, &pos);
        }
        // Comes after the new position and tile are stored on the prop, so the rooms are worked
        // out for the new place.
        chrDetectRooms(target);
        // The current player keeps its own tile and collision position. If the target is that
        // player, they must move with the prop or the two would disagree.
        if (g_CurrentPlayer != nullptr && g_CurrentPlayer->prop == prop) {
            g_CurrentPlayer->field_488.current_tile_ptr = tile;
            g_CurrentPlayer->field_488.collision_position = pos;
        }
    }
    sub_GAME_7F03D058(prop, 1);
    return placed;
}

// A pad operand naming a pad beyond its table makes the go-to rows do nothing.
void goToPad(ChrRecord* self, s32 pad, s32 speed) {
    if (chraiGetPad(self, pad) != nullptr) {
        chrGoToPad(self, pad, speed);
    }
}

// The moves and attacks of self: each jumps when its action started.
bool runSelfMoves(ChrRecord* self, const u8* cmd, s32* label) {
    // Returns false for an opcode that belongs to another helper, leaving the label alone. In
    // these one-operand rows byte 1 is the label.
    switch (cmd[0]) {
    case AI_TRYSidestepping:
        *label = jumpIf(actor_steps_sideways(self) != 0, cmd[1]);
        return true;
    case AI_TRYSideHopping:
        *label = jumpIf(actor_hops_sideways(self) != 0, cmd[1]);
        return true;
    case AI_TRYSideRunning:
        *label = jumpIf(actor_jogs_sideways(self) != 0, cmd[1]);
        return true;
    case AI_TRYFiringWalk:
        *label = jumpIf(actor_walks_and_fires(self) != 0, cmd[1]);
        return true;
    case AI_TRYFiringRun:
        *label = jumpIf(actor_runs_and_fires(self) != 0, cmd[1]);
        return true;
    case AI_TRYFiringRoll:
        *label = jumpIf(actor_rolls_fires_crouched(self) != 0, cmd[1]);
        return true;
    case AI_TRYFireOrAimAtTarget:
    case AI_TRYFireOrAimAtTargetKneel:
    case AI_TRYFireOrAimAtTargetUpdate:
    case AI_TRYFacingTarget: {
        // The four aiming rows share one layout: option bits in bytes 1 and 2, the target in 3 and
        // 4, the label in 5.
        const u32 bits = aiReadU16(cmd + 1);
        const s32 target = aiReadU16(cmd + 3);
        bool started = false;
        switch (cmd[0]) {
        case AI_TRYFireOrAimAtTarget:
            started = actor_aim_at_actor(self, bits, target) != 0;
            break;
        case AI_TRYFireOrAimAtTargetKneel:
            started = actor_kneel_aim_at_actor(self, bits, target) != 0;
            break;
        case AI_TRYFireOrAimAtTargetUpdate:
            started = actor_fire_or_aim_at_target_update(self, bits, static_cast<u32>(target));
            break;
        // Only AI_TRYFacingTarget can get here, because the outer cases admit just these four
        // opcodes.
        default:
            started = check_set_actor_standing_still(self, static_cast<s32>(bits), target);
            break;
        }
        *label = jumpIf(started, cmd[5]);
        return true;
    }
    default:
        return false;
    }
}

// Postures, reactions and the end of self.
bool runSelfReactions(ChrRecord* self, const u8* cmd) {
    // These rows have no label operand, so the list cannot branch on whether the action was
    // possible.
    switch (cmd[0]) {
    case AI_Stop:
        chraiStopAnimation(self);
        return true;
    case AI_Kneel:
        check_if_able_to_then_kneel(self);
        return true;
    case AI_PointAtTolv:
        chrTrySurprisedOneHand(self);
        return true;
    case AI_LookSurprised:
        chrTrySurprisedLookAround(self);
        return true;
    case AI_RaiseArms:
        chrTrySurprisedSurrender(self);
        return true;
    case AI_Surrender:
        chrTrySurrender(self);
        return true;
    case AI_RemoveMe:
        chrFadeOut(self);
        return true;
    default:
        return false;
    }
}

// Going after the player or a character, the alarm and the waypoint presets: each a TRY.
bool runSelfChases(ChrRecord* self, const u8* cmd, s32* label) {
    switch (cmd[0]) {
    case AI_TRYRunFromTolv:
        *label = jumpIf(removed_animation_routine_27(self) != 0, cmd[1]);
        return true;
    case AI_TRYFindCover:
        *label = jumpIf(removed_animation_routine_2B(self) != 0, cmd[1]);
        return true;
    case AI_TRYRunToTolv:
    case AI_TRYWalkToTolv:
    case AI_TRYSprintToTolv: {
        // The three rows differ only in speed, which is taken from the opcode itself.
        const s32 speed = cmd[0] == AI_TRYRunToTolv    ? SPEED_RUN
                          : cmd[0] == AI_TRYWalkToTolv ? SPEED_WALK
                                                       : SPEED_SPRINT;
        *label = jumpIf(chrGoToTolv(self, speed) != 0, cmd[1]);
        return true;
    }
    case AI_TRYRunToChr:
    case AI_TRYWalkToChr:
    case AI_TRYSprintToChr: {
        // Here byte 1 names the character to follow, which moves the label to byte 2.
        const s32 speed = cmd[0] == AI_TRYRunToChr    ? SPEED_RUN
                          : cmd[0] == AI_TRYWalkToChr ? SPEED_WALK
                                                      : SPEED_SPRINT;
        *label = jumpIf(chrGoToChr(self, cmd[1], speed) != 0, cmd[2]);
        return true;
    }
    case AI_TRYTriggeringAlarmAtPad: {
        // The pad is looked up before the alarm is tried, so a number beyond the table counts as a
        // failed attempt and does not jump.
        const s32 pad = aiReadU16(cmd + 1);
        *label = jumpIf(chraiGetPad(self, pad) != nullptr && chrTryStartAlarm(self, pad) != 0, cmd[3]);
        return true;
    }
    case AI_TRYUnknown6e:
        *label = jumpIf(check_2328_preset_set_with_method(self, cmd[1]) != 0, cmd[2]);
        return true;
    case AI_TRYUnknown6f:
        *label = jumpIf(check_2328_preset_set_with_method_around_tolv(self, cmd[1]) != 0, cmd[2]);
        return true;
    case AI_TRYThrowingGrenade:
        *label = jumpIf(actor_draws_throws_grenade_at_player_if_possible(self) != 0, cmd[1]);
        return true;
    default:
        return false;
    }
}

// Items and places of self.
bool runSelfItemsAndPlaces(ChrRecord* self, const u8* cmd, s32* label) {
    switch (cmd[0]) {
    case AI_TRYDroppingItem: {
        // The model takes two bytes and the item one. Both must be in range before anything is
        // dropped, and the label follows in byte 4.
        const s32 model = aiReadU16(cmd + 1);
        const s32 item = cmd[3];
        *label = jumpIf(isPropModel(model) && isItem(item) && chrDropItem(self, model, item) != 0, cmd[4]);
        return true;
    }
    case AI_TRYGiveMeItem: {
        // A character without a prop or model cannot hold anything. The row still counts as
        // handled, and the list goes on without a jump.
        if (!hasPropAndModel(self)) {
            return true;
        }
        const s32 model = aiReadU16(cmd + 1);
        const s32 item = cmd[3];
        const u32 flags = aiReadU32(cmd + 4);
        // With the cheat on, the launcher is an extra given first, using the row's own flags. The
        // listed item is still given afterwards, and it alone decides the jump.
        if (cheatIsActive(CHEAT_ENEMY_ROCKETS) && rocketLauncherFirst(item)) {
            giveWeapon(self, PROP_CHRROCKETLAUNCH, ITEM_ROCKETLAUNCH, flags);
        }
        *label = jumpIf(giveWeapon(self, model, item, flags) != nullptr, cmd[8]);
        return true;
    }
    case AI_TRYGiveMeHat: {
        const s32 model = aiReadU16(cmd + 1);
        // If either test fails, the label keeps the no-jump value set by aicmdActionsRun.
        if (hasPropAndModel(self) && isPropModel(model)) {
            *label = jumpIf(hatCreateForChr(self, model, aiReadU32(cmd + 3)) != nullptr, cmd[7]);
        }
        return true;
    }
    case AI_RunToPad:
        // The go-to rows carry no label, so a pad that does not exist is passed over without the
        // list being told.
        goToPad(self, aiReadU16(cmd + 1), SPEED_RUN);
        return true;
    case AI_RunToPadPreset:
        // The pad comes from the character's stored preset instead of an operand.
        goToPad(self, self->padpreset1, SPEED_RUN);
        return true;
    case AI_WalkToPad:
        goToPad(self, aiReadU16(cmd + 1), SPEED_WALK);
        return true;
    case AI_SprintToPad:
        goToPad(self, aiReadU16(cmd + 1), SPEED_SPRINT);
        return true;
    case AI_StartPatrol:
        if_actor_able_set_on_path(self, pathFindById(cmd[1]));
        return true;
    default:
        return false;
    }
}

// Rows that act on self, stepped over in a vehicle's or aircraft's list.
bool runSelf(ChrRecord* self, const u8* cmd, s32* label) {
    // This list decides which opcodes need a character. A new row about self has to be added here
    // as well as to one of the four helpers, or it will be passed on to runOthers and never reach
    // its helper.
    switch (cmd[0]) {
    case AI_TRYSidestepping:
    case AI_TRYSideHopping:
    case AI_TRYSideRunning:
    case AI_TRYFiringWalk:
    case AI_TRYFiringRun:
    case AI_TRYFiringRoll:
    case AI_TRYFireOrAimAtTarget:
    case AI_TRYFireOrAimAtTargetKneel:
    case AI_TRYFireOrAimAtTargetUpdate:
    case AI_TRYFacingTarget:
    case AI_TRYGiveMeItem:
    case AI_TRYGiveMeHat:
    case AI_RunToPad:
    case AI_RunToPadPreset:
    case AI_WalkToPad:
    case AI_SprintToPad:
    case AI_StartPatrol:
    case AI_Stop:
    case AI_Kneel:
    case AI_PointAtTolv:
    case AI_LookSurprised:
    case AI_RaiseArms:
    case AI_Surrender:
    case AI_RemoveMe:
    case AI_TRYRunFromTolv:
    case AI_TRYFindCover:
    case AI_TRYRunToTolv:
    case AI_TRYWalkToTolv:
    case AI_TRYSprintToTolv:
    case AI_TRYRunToChr:
    case AI_TRYWalkToChr:
    case AI_TRYSprintToChr:
    case AI_TRYTriggeringAlarmAtPad:
    case AI_TRYUnknown6e:
    case AI_TRYUnknown6f:
    case AI_TRYThrowingGrenade:
    case AI_TRYDroppingItem:
        // Without a character the row is reported as handled, so it is skipped with no jump and
        // the helpers can use self without a null test.
        if (self == nullptr) {
            return true;
        }
        // The helpers are tried in turn, and the first one that knows the opcode ends the search.
        return runSelfMoves(self, cmd, label) || runSelfReactions(self, cmd) ||
               runSelfChases(self, cmd, label) || runSelfItemsAndPlaces(self, cmd, label);
    default:
        return false;
    }
}

// Rows that act on other characters or on everyone.
bool runOthers(ChrRecord* self, const u8* cmd, s32* label) {
    // Unlike the rows in runSelf, these also run when self is null; it is simply passed on to the
    // lookups and spawns.
    switch (cmd[0]) {
    case AI_TRYSpawningChrAtPad:
        *label = jumpIf(spawnAtPad(self, cmd) != nullptr, cmd[11]);
        return true;
    case AI_TRYSpawningChrNextToChr:
        *label = jumpIf(spawnNextToChr(self, cmd) != nullptr, cmd[10]);
        return true;
    case AI_TRYCloningChr:
        *label = jumpIf(cloneChr(self, cmd[1], aiReadU16(cmd + 2)), cmd[4]);
        return true;
    case AI_TRYTeleportingChrToPad:
        *label = jumpIf(teleportChr(self, cmd[1], aiReadU16(cmd + 2)), cmd[4]);
        return true;
    case AI_ChrRemoveInstant:
        // Removal is only requested here by setting a flag; the record and its prop are still in
        // place when the command ends.
        if (ChrRecord* target = chrFindById(self, cmd[1]); target != nullptr && target->prop != nullptr) {
            target->hidden |= CHRHIDDEN_REMOVE;
        }
        return true;
    case AI_HitChrWithItem: {
        ChrRecord* target = chrFindById(self, cmd[1]);
        const s32 item = cmd[3];
        if (target != nullptr && target->prop != nullptr && isItem(item)) {
            // No shooter is involved, so the hit is given a zero direction.
            coord3d none = {{0.0f, 0.0f, 0.0f}};
            handles_shot_actors(target, static_cast<s8>(cmd[2]), &none, item, 0);
        }
        return true;
    }
    case AI_ChrHitChr: {
        ChrRecord* from = chrFindById(self, cmd[1]);
        ChrRecord* to = chrFindById(self, cmd[2]);
        if (from == nullptr || to == nullptr || from->prop == nullptr || to->prop == nullptr) {
            return true;
        }
        // The right hand's weapon is used if there is one, otherwise the left's. With both hands
        // empty the row does nothing.
        PropRecord* gun = from->weapons_held[kRightHand] != nullptr ? from->weapons_held[kRightHand]
                                                                    : from->weapons_held[kLeftHand];
        if (gun == nullptr || gun->weapon == nullptr) {
            return true;
        }
        const coord3d& a = from->prop->pos;
        const coord3d& b = to->prop->pos;
        // The shot points from one prop to the other at unit length: an offset of (3, 0, 4) has
        // length 5 and becomes (0.6, 0, 0.8).
        coord3d dir = {{b.x - a.x, b.y - a.y, b.z - a.z}};
        const f32 len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        // Two characters at the same spot leave the direction at zero instead of dividing by zero.
        if (len > 0.0f) {
            dir.x /= len;
            dir.y /= len;
            dir.z /= len;
        }
        handles_shot_actors(to, static_cast<s8>(cmd[3]), &dir, gun->weapon->weaponnum, 0);
        return true;
    }
    case AI_ChrRemoveItemInHand:
        // A hand operand above 1 is ignored, since only hands 0 and 1 exist.
        if (ChrRecord* target = chrFindById(self, cmd[1]); target != nullptr && cmd[2] <= kLeftHand) {
            chrSetWeaponFlag4(target, cmd[2]);
        }
        return true;
    case AI_HideAllChrs:
    case AI_ShowAllChrs: {
        // The count is taken as 0 while no slots are allocated, so the loop never touches a null
        // array.
        const s32 count = g_ChrSlots != nullptr ? get_numguards() : 0;
        for (s32 i = 0; i < count; i++) {
            ChrRecord& chr = g_ChrSlots[i];
            // Showing clears the flag in every slot, used or not, while hiding marks only slots
            // that have a model. A character that loses its model while hidden is therefore still
            // reset by a later show.
            if (cmd[0] == AI_ShowAllChrs) {
                chr.chrflags &= ~static_cast<u32>(CHRFLAG_HIDDEN);
            } else if (chr.model != nullptr) {
                chr.chrflags |= CHRFLAG_HIDDEN;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Answers from the opcode alone, before anything runs: true means the row may create a prop or
// character, not that it will. Keep it in step when a row that creates something is added.
bool aicmdActionsCreates(u8 op) {
    switch (op) {
    case AI_TRYDroppingItem:
    case AI_TRYGiveMeItem:
    case AI_TRYGiveMeHat:
    case AI_TRYSpawningChrAtPad:
    case AI_TRYSpawningChrNextToChr:
    case AI_TRYCloningChr:
        return true;
    default:
        return false;
    }
}

bool aicmdActionsRun(const AiRunner& runner, const u8* cmd, s32* label) {
    *label = kAiNoJump;
    // The second group is tried only if the first does not know the opcode. False means that
    // neither handles it, and the label then still says no jump.
    return runSelf(runner.chr, cmd, label) || runOthers(runner.chr, cmd, label);
}
