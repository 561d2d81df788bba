#include "game/chr/aicmd_actions.h"

#include <cmath>

#include "game/chr/ailist.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_course.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/player/cheat.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propids.h"
#include "game/stage/path.h"
#include "game/stage/setup.h"

namespace {

enum : u8 {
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
    AI_RunToPad = 28,
    AI_RunToPadPreset = 29,
    AI_WalkToPad = 30,
    AI_SprintToPad = 31,
    AI_StartPatrol = 32,
    AI_ChrRemoveInstant = 35,
    AI_TRYGiveMeItem = 191,
    AI_TRYGiveMeHat = 192,
    AI_HideAllChrs = 221,
    AI_ShowAllChrs = 222,
    AI_ChrRemoveItemInHand = 224,
};

constexpr s32 kRightHand = 0, kLeftHand = 1;

s32 jumpIf(bool cond, u8 label) {
    return cond ? label : kAiNoJump;
}

u32 readU32(const u8* p) {
    return aiReadU32(p);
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
bool rocketsReplace(s32 item) {
    return (item >= ITEM_KNIFE && item <= ITEM_WATCHLASER) || (item >= ITEM_REMOTEMINE && item <= ITEM_TASER);
}

PropRecord* giveWeapon(ChrRecord* chr, s32 model, s32 item, u32 flags) {
    if (!isPropModel(model) || !isItem(item)) {
        return nullptr;
    }
    return chrGiveWeapon(chr, model, item, flags);
}

// A pad operand naming a pad beyond its table makes the go-to rows do nothing.
void goToPad(ChrRecord* self, s32 pad, s32 speed) {
    if (chraiGetPad(self, pad) != nullptr) {
        chrGoToPad(self, pad, speed);
    }
}

// The moves and attacks of self: each jumps when its action started.
bool runSelfMoves(ChrRecord* self, const u8* cmd, s32* label) {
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

// Items and places of self.
bool runSelfItemsAndPlaces(ChrRecord* self, const u8* cmd, s32* label) {
    switch (cmd[0]) {
    case AI_TRYGiveMeItem: {
        if (!hasPropAndModel(self)) {
            return true;
        }
        const s32 model = aiReadU16(cmd + 1);
        const s32 item = cmd[3];
        const u32 flags = readU32(cmd + 4);
        if (cheatIsActive(CHEAT_ENEMY_ROCKETS) && rocketsReplace(item)) {
            giveWeapon(self, PROP_CHRROCKETLAUNCH, ITEM_ROCKETLAUNCH, flags);
        }
        *label = jumpIf(giveWeapon(self, model, item, flags) != nullptr, cmd[8]);
        return true;
    }
    case AI_TRYGiveMeHat: {
        const s32 model = aiReadU16(cmd + 1);
        if (hasPropAndModel(self) && isPropModel(model)) {
            *label = jumpIf(hatCreateForChr(self, model, readU32(cmd + 3)) != nullptr, cmd[7]);
        }
        return true;
    }
    case AI_RunToPad:
        goToPad(self, aiReadU16(cmd + 1), SPEED_RUN);
        return true;
    case AI_RunToPadPreset:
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
        if (self == nullptr) {
            return true;
        }
        return runSelfMoves(self, cmd, label) || runSelfItemsAndPlaces(self, cmd, label);
    default:
        return false;
    }
}

// Rows that act on other characters or on everyone.
bool runOthers(ChrRecord* self, const u8* cmd) {
    switch (cmd[0]) {
    case AI_ChrRemoveInstant:
        if (ChrRecord* target = chrFindById(self, cmd[1]); target != nullptr && target->prop != nullptr) {
            target->hidden |= CHRHIDDEN_REMOVE;
        }
        return true;
    case AI_HitChrWithItem: {
        ChrRecord* target = chrFindById(self, cmd[1]);
        const s32 item = cmd[3];
        if (target != nullptr && target->prop != nullptr && isItem(item)) {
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
        PropRecord* gun = from->weapons_held[kRightHand] != nullptr ? from->weapons_held[kRightHand]
                                                                    : from->weapons_held[kLeftHand];
        if (gun == nullptr || gun->weapon == nullptr) {
            return true;
        }
        const coord3d& a = from->prop->pos;
        const coord3d& b = to->prop->pos;
        coord3d dir = {{b.x - a.x, b.y - a.y, b.z - a.z}};
        const f32 len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        if (len > 0.0f) {
            dir.x /= len;
            dir.y /= len;
            dir.z /= len;
        }
        handles_shot_actors(to, static_cast<s8>(cmd[3]), &dir, gun->weapon->weaponnum, 0);
        return true;
    }
    case AI_ChrRemoveItemInHand:
        if (ChrRecord* target = chrFindById(self, cmd[1]); target != nullptr && cmd[2] <= kLeftHand) {
            chrSetWeaponFlag4(target, cmd[2]);
        }
        return true;
    case AI_HideAllChrs:
    case AI_ShowAllChrs: {
        const s32 count = g_ChrSlots != nullptr ? get_numguards() : 0;
        for (s32 i = 0; i < count; i++) {
            ChrRecord& chr = g_ChrSlots[i];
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

bool aicmdActionsRun(const AiRunner& runner, const u8* cmd, s32* label) {
    *label = kAiNoJump;
    return runSelf(runner.chr, cmd, label) || runOthers(runner.chr, cmd);
}
