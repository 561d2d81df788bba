/*
 * Answers the scripts' questions about characters, the player, objects, doors, pads and the
 * mission, giving back a label to jump to when the answer is yes. aicmdTestsRun presets the label
 * to kAiNoJump and sends the command to runSelf if isSelfTest lists it, otherwise to runShared, so
 * a branch that returns early means "no jump". Not every test is a pure read: some clear the flag
 * they report, one stores a character preset, and one may renumber a dead body. Missing targets
 * usually give no jump, but a few tests count absence as a yes, so check the branch before relying
 * on it.
 */
#include "game/chr/aicmd_tests.h"

#include <algorithm>
#include <cmath>

#include "game/chr/ailist.h"
#include "game/chr/aiservices.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/main/boss.h"
#include "game/menu/mission_result.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvinv.h"
#include "game/player/items.h"
#include "game/player/ammo.h"
#include "game/player/combat_stats.h"
#include "game/player/tolvtank.h"
#include "game/player/tolvview.h"
#include "game/player/weapon_change.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/stage/bg.h"
#include "game/stage/stan.h"
#include "options/diagnostics.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "region.h"
#include "video/video.h"
#include "weak_refs.h"

namespace {

// Fixed by the script format. The four angle opcodes, 71 to 74, are also compared by order in
// runSelf, so their sequence matters to the code as well.
enum : u8 {
    AI_IFPlayingAnimation = 11,
    AI_IFImOnPatrolOrStopped = 47,
    AI_IFChrDyingOrDead = 48,
    AI_IFChrDoesNotExist = 49,
    AI_IFISeeTolv = 50,
    AI_IFICanHearAlarm = 54,
    AI_IFAlarmIsOn = 55,
    AI_IFGasIsLeaking = 56,
    AI_IFIHeardTolv = 57,
    AI_IFISeeSomeoneShot = 58,
    AI_IFISeeSomeoneDie = 59,
    AI_IFICouldSeeTolv = 60,
    AI_IFICouldSeeTolvsStan = 61,
    AI_IFIWasShotRecently = 62,
    AI_IFIHeardTolvRecently = 63,
    AI_IFImInRoomWithChr = 64,
    AI_IFIveNotBeenSeen = 65,
    AI_IFImTargetedByTolv = 69,
    AI_IFTolvMissedMe = 70,
    AI_IFMyAngleToTolvLessThan = 71,
    AI_IFMyAngleToTolvGreaterThan = 72,
    AI_IFMyAngleFromTolvLessThan = 73,
    AI_IFMyAngleFromTolvGreaterThan = 74,
    AI_IFMyDistanceToTolvLessThanDecimeter = 75,
    AI_IFMyDistanceToTolvGreaterThanDecimeter = 76,
    AI_IFChrDistanceToPadLessThanDecimeter = 77,
    AI_IFChrDistanceToPadGreaterThanDecimeter = 78,
    AI_IFMyDistanceToChrLessThanDecimeter = 79,
    AI_IFMyDistanceToChrGreaterThanDecimeter = 80,
    AI_TRYSettingMyPresetToChrWithinDistanceDecimeter = 81,
    AI_IFTolvDistanceToPadLessThanDecimeter = 82,
    AI_IFTolvDistanceToPadGreaterThanDecimeter = 83,
    AI_IFChrInRoomWithPad = 84,
    AI_IFImOnScreen = 66,
    AI_IFMyRoomIsOnScreen = 67,
    AI_IFRoomWithPadIsOnScreen = 68,
    AI_IFTolvInRoomWithPad = 85,
    AI_IFTolvCollectedObject = 86,
    AI_IFKeyDropped = 87,
    AI_IFItemIsAttachedToObject = 88,
    AI_IFTolvHasItemEquipped = 89,
    AI_IFObjectExists = 90,
    AI_IFObjectNotDestroyed = 91,
    AI_IFObjectWasActivated = 92,
    AI_IFTolvUsedGadgetOnObject = 93,
    AI_IFDoorStateEqual = 104,
    AI_IFDoorHasBeenOpenedBefore = 105,
    AI_IFDoorLockEqual = 108,
    AI_IFObjectiveNumComplete = 109,
    AI_IFGameDifficultyLessThan = 112,
    AI_IFGameDifficultyGreaterThan = 113,
    AI_IFMissionTimeLessThan = 114,
    AI_IFMissionTimeGreaterThan = 115,
    AI_IFSystemPowerTimeLessThan = 116,
    AI_IFSystemPowerTimeGreaterThan = 117,
    AI_IFLevelIdLessThan = 118,
    AI_IFLevelIdGreaterThan = 119,
    AI_IFCameraIsInIntro = 206,
    AI_IFCameraIsInTolvSwirl = 207,
    AI_IFTolvInTank = 209,
    AI_IFTolvYPosLessThan = 214,
    AI_IFScreenFadeCompleted = 220,
    AI_IfNumberOfActivePlayersLessThan = 225,
    AI_IFTolvItemTotalAmmoLessThan = 226,
    AI_IFObjectInRoomWithPad = 230,
    AI_IFImFiringAndLockedForward = 231,
    AI_IFImFiring = 232,
    AI_IFTolvIsDead = 235,
    AI_IFCreditsHasCompleted = 240,
    AI_IFObjectiveAllCompleted = 241,
    AI_IFFolderActorIsEqual = 242,
    AI_IFTolvDamageAndPickupsDisabled = 243,
    AI_IFKilledCiviliansGreaterThan = 247,
    AI_IFChrWasShotSinceLastCheck = 248,
};

constexpr f32 kTwoPi = 6.2831855f;
// The two "activated" bits live in different fields: this one in runtime_bitflags,
// kPropStateActivated in the state byte of the object's header.
constexpr u32 kRuntimeActivated = 0x4000;
constexpr u32 kRuntimeBeenOpened = 0x200;
constexpr u8 kPropStateActivated = 0x40;
// Well above 255, the highest number a one-byte script operand can name. Adding the slot index
// must still fit a signed 16-bit chrnum, which leaves room for indexes up to 2767.
constexpr s32 kRenumberedBodyFirst = 30000;
constexpr u32 kAttackLockedForward = 0x40;
// A kept body is gone once its dead counter passes this.
constexpr s32 kKeptBodyTicks = kRegion.pal ? 74 : 89;

s32 jumpIf(bool cond, u8 label) {
    return cond ? label : kAiNoJump;
}

// Reads two bytes and gives world units, ten to the decimetre: an operand of 25 becomes 250.
f32 decimetres(const u8* p) {
    return aiReadU16(p) * 10.0f;
}

// A target that is missing or has no model counts as not there.
bool chrExists(ChrRecord* target) {
    return target != nullptr && target->model != nullptr;
}

// A kept body past its dead counter is renumbered out of the scripts' reach; true when it was.
bool keptBodyGone(ChrRecord* target) {
    // act_dead is read only after the action type shows the character is dead. The limit itself
    // still counts as present: with 89 the body goes at 90.
    if (!portBodiesStay() || target->actiontype != ACT_DEAD || target->act_dead.allowfade <= kKeptBodyTicks) {
        return false;
    }
    // This has to come before the renumbering below, since it passes on the number the body is
    // still known by.
    portBodiesStayDetached(target->chrnum);
    // The slot index is only meaningful for a record inside the slot table. A record elsewhere
    // keeps its number but is reported as gone all the same.
    if (g_ChrSlots != nullptr && target >= g_ChrSlots && target < g_ChrSlots + g_NumChrSlots) {
        // The index makes the new number unique among the slots: the body in slot 12 becomes
        // 30012.
        target->chrnum = static_cast<s16>(kRenumberedBodyFirst + (target - g_ChrSlots));
    }
    return true;
}

// The room of a pad's stand tile, or -1 when the pad lies beyond its table or has no tile.
s32 padRoom(s32 pad) {
    // The number goes straight to the pad table, with no character to resolve a preset against.
    const PadRecord* p = setupGetPad(static_cast<u16>(pad));
    return p != nullptr && p->stan != nullptr ? p->stan->room : -1;
}

// Returns -1 for a missing prop or tile, as padRoom does. Callers must test for room >= 0 before
// comparing, or two unknown rooms would count as the same one.
s32 propRoom(const PropRecord* prop) {
    return prop != nullptr && prop->stan != nullptr ? prop->stan->room : -1;
}

// The bit of a door's state in the state mask.
u8 doorStateBit(const DoorRecord* door) {
    // One bit per state lets a script ask for several at once: mask 3 accepts a door at rest in
    // either position, mask 12 one that is opening, waiting or closing. An unlisted state gives 0
    // and matches no mask.
    switch (door->openstate) {
    case DOORSTATE_STATIONARY:
        return door->openPosition <= 0.0f ? 0x01 : 0x02;
    case DOORSTATE_CLOSING:
        return 0x04;
    case DOORSTATE_OPENING:
    case DOORSTATE_WAITING:
        return 0x08;
    default:
        return 0;
    }
}

// Tests that need a running character.
bool runSelf(ChrRecord* self, const u8* c, s32* label) {
    // self is not null here, but its prop may be, so branches that need a position or a room check
    // it. Tests without an operand have their label in byte 1.
    switch (c[0]) {
    case AI_IFPlayingAnimation:
        *label = jumpIf(self->actiontype == ACT_ANIM, c[1]);
        return true;
    case AI_IFImOnPatrolOrStopped:
        *label = jumpIf(chrHasStoppedOrPatroling(self), c[1]);
        return true;
    case AI_IFISeeTolv:
        *label = jumpIf(chrCheckTargetInSight(self), c[1]);
        return true;
    case AI_IFIHeardTolv:
        *label = jumpIf(chrIsHearingTolv(self) != 0, c[1]);
        return true;
    case AI_IFISeeSomeoneShot:
        *label = jumpIf(chrSawInjury(self) != 0, c[1]);
        return true;
    case AI_IFISeeSomeoneDie:
        *label = jumpIf(chrSawDeath(self) != 0, c[1]);
        return true;
    case AI_IFICouldSeeTolv:
        *label = jumpIf(chrCanSeeTolv(self), c[1]);
        return true;
    case AI_IFIWasShotRecently:
        *label = jumpIf(chrSawTargetRecently(self) != 0, c[1]);
        return true;
    case AI_IFIHeardTolvRecently:
        *label = jumpIf(chrHeardTargetRecently(self) != 0, c[1]);
        return true;
    // The target needs a prop before its position and tile can be passed on. An unknown character
    // is in no room, so there is no jump.
    case AI_IFImInRoomWithChr: {
        ChrRecord* t = chrFindById(self, c[1]);
        const bool in = t != nullptr && t->prop != nullptr &&
                        check_if_position_in_same_room(self, &t->prop->pos, t->prop->stan);
        *label = jumpIf(in, c[2]);
        return true;
    }
    // The flag is only read, so the answer stays the same until something else changes it.
    case AI_IFIveNotBeenSeen:
        *label = jumpIf((self->chrflags & CHRFLAG_HAS_BEEN_ON_SCREEN) == 0, c[1]);
        return true;
    case AI_IFTolvMissedMe:
        *label = jumpIf(chrIfNearMiss(self) != 0, c[1]);
        return true;
    case AI_IFImFiring:
        *label = jumpIf(self->actiontype == ACT_ATTACK, c[1]);
        return true;
    case AI_IFICouldSeeTolvsStan:
        *label = jumpIf(chrIsTargetNearlyInSight(self) != 0, c[1]);
        return true;
    case AI_IFImTargetedByTolv:
        *label = jumpIf(chrIsTargetedByTolv(self) != 0, c[1]);
        return true;
    // The attack data is looked at only once the action type says an attack is running. Both the
    // motion type of 0 and the flag are needed; AI_IFImFiring asks for the action type alone.
    case AI_IFImFiringAndLockedForward:
        *label = jumpIf(self->actiontype == ACT_ATTACK && self->act_attack.type_of_motion == 0 &&
                            (self->act_attack.attacktype & kAttackLockedForward) != 0,
                        c[1]);
        return true;
    // The search itself does the work: the helper tries to store a nearby character as self's
    // preset, and the jump tells the script that it succeeded. Distance is in bytes 1 and 2.
    case AI_TRYSettingMyPresetToChrWithinDistanceDecimeter:
        *label = jumpIf(chrSetChrPresetToChrNearSelf(self, decimetres(c + 1)) != 0, c[3]);
        return true;
    case AI_IFImOnScreen:
        *label = jumpIf(self->prop != nullptr && portPropGameplayOnScreen(self->prop) != 0, c[1]);
        return true;
    case AI_IFMyRoomIsOnScreen: {
        // A character without a prop or tile has room -1, which must not reach the visibility
        // query.
        const s32 room = propRoom(self->prop);
        *label = jumpIf(room >= 0 && portRoomGameplayVisible(room) != 0, c[1]);
        return true;
    }
    case AI_IFMyAngleToTolvLessThan:
    case AI_IFMyAngleToTolvGreaterThan:
    case AI_IFMyAngleFromTolvLessThan:
    case AI_IFMyAngleFromTolvGreaterThan: {
        // Without both ends there is no angle to measure. Returning true leaves the preset "no
        // jump" in place for "less" and "greater" alike.
        if (getCurrentPlayerProp() == nullptr || self->prop == nullptr) {
            return true;
        }
        // Relies on the numbering: 71 and 72 measure the angle to the player, 73 and 74 the angle
        // from the player.
        const bool to = c[0] <= AI_IFMyAngleToTolvGreaterThan;
        const f32 angle = to ? chrGetAngleToTolv(self) : chrGetAngleFromTolv(self);
        // A byte divides the full turn into 256 steps, so 64 is a quarter turn, about 1.571
        // radians.
        const f32 bound = c[1] * kTwoPi / 256.0f;
        const bool less = c[0] == AI_IFMyAngleToTolvLessThan || c[0] == AI_IFMyAngleFromTolvLessThan;
        *label = jumpIf(less ? angle < bound : angle > bound, c[2]);
        return true;
    }
    case AI_IFMyDistanceToTolvLessThanDecimeter:
    case AI_IFMyDistanceToTolvGreaterThanDecimeter: {
        // Here a missing end jumps for neither test, unlike the distance to another character
        // below.
        if (getCurrentPlayerProp() == nullptr || self->prop == nullptr) {
            return true;
        }
        const f32 d = chrGetDistanceToTolv(self);
        const f32 bound = decimetres(c + 1);
        *label = jumpIf(c[0] == AI_IFMyDistanceToTolvLessThanDecimeter ? d < bound : d > bound, c[3]);
        return true;
    }
    case AI_IFMyDistanceToChrLessThanDecimeter:
    case AI_IFMyDistanceToChrGreaterThanDecimeter: {
        // A missing target reads as distance 0: "less" jumps, "greater" never does.
        const f32 d = chrGetDistanceToChr(self, c[3]);
        // The distance comes first in the bytes and the character's number after it. With a bound
        // of 0 a missing target does not jump for "less" either, since 0 < 0 is false.
        const f32 bound = decimetres(c + 1);
        *label = jumpIf(c[0] == AI_IFMyDistanceToChrLessThanDecimeter ? d < bound : d > bound, c[4]);
        return true;
    }
    default:
        return false;
    }
}

bool isSelfTest(u8 op) {
    // Has to list the same opcodes as runSelf. One left out here goes to runShared, which doesn't
    // know it and reports the command as not taken; one listed without a case is accepted and does
    // nothing.
    switch (op) {
    case AI_IFPlayingAnimation:
    case AI_IFImOnPatrolOrStopped:
    case AI_IFISeeTolv:
    case AI_IFIHeardTolv:
    case AI_IFISeeSomeoneShot:
    case AI_IFISeeSomeoneDie:
    case AI_IFICouldSeeTolv:
    case AI_IFIWasShotRecently:
    case AI_IFIHeardTolvRecently:
    case AI_IFImInRoomWithChr:
    case AI_IFIveNotBeenSeen:
    case AI_IFTolvMissedMe:
    case AI_IFImFiring:
    case AI_IFImOnScreen:
    case AI_IFMyRoomIsOnScreen:
    case AI_IFICouldSeeTolvsStan:
    case AI_IFImTargetedByTolv:
    case AI_IFImFiringAndLockedForward:
    case AI_TRYSettingMyPresetToChrWithinDistanceDecimeter:
    case AI_IFMyAngleToTolvLessThan:
    case AI_IFMyAngleToTolvGreaterThan:
    case AI_IFMyAngleFromTolvLessThan:
    case AI_IFMyAngleFromTolvGreaterThan:
    case AI_IFMyDistanceToTolvLessThanDecimeter:
    case AI_IFMyDistanceToTolvGreaterThanDecimeter:
    case AI_IFMyDistanceToChrLessThanDecimeter:
    case AI_IFMyDistanceToChrGreaterThanDecimeter:
        return true;
    default:
        return false;
    }
}

bool runShared(const AiRunner& r, const u8* c, s32* label) {
    // r.chr is null when an object runs the list, and it is handed to the helpers unchecked. A
    // branch added here must not dereference it without a test.
    switch (c[0]) {
    // A number that finds nobody counts as dead, so a script waiting for a death still moves on
    // after the character's record is gone.
    case AI_IFChrDyingOrDead: {
        const ChrRecord* t = chrFindById(r.chr, c[1]);
        *label = jumpIf(t == nullptr || t->actiontype == ACT_DIE || t->actiontype == ACT_DEAD, c[2]);
        return true;
    }
    case AI_IFChrDoesNotExist: {
        ChrRecord* t = chrFindById(r.chr, c[1]);
        *label = jumpIf(!chrExists(t) || keptBodyGone(t), c[2]);
        return true;
    }
    case AI_IFChrDistanceToPadLessThanDecimeter:
    case AI_IFChrDistanceToPadGreaterThanDecimeter: {
        ChrRecord* t = chrFindById(r.chr, c[1]);
        const s32 pad = aiReadU16(c + 4);
        // The pad is resolved through the character being measured, not the runner, so a preset
        // pad would be that character's. If the character, its prop or the pad is missing, neither
        // test jumps.
        if (t == nullptr || t->prop == nullptr || chraiGetPad(t, pad) == nullptr) {
            return true;
        }
        const f32 d = chrGetDistanceToPad(t, pad);
        const f32 bound = decimetres(c + 2);
        *label = jumpIf(c[0] == AI_IFChrDistanceToPadLessThanDecimeter ? d < bound : d > bound, c[6]);
        return true;
    }
    case AI_IFTolvDistanceToPadLessThanDecimeter:
    case AI_IFTolvDistanceToPadGreaterThanDecimeter: {
        const s32 pad = aiReadU16(c + 3);
        // Here the pad is resolved through the runner, as the player has no script presets to draw
        // on in this call.
        if (getCurrentPlayerProp() == nullptr || chraiGetPad(r.chr, pad) == nullptr) {
            return true;
        }
        const f32 d = chrGetDistanceFromTolvToPad(r.chr, pad);
        const f32 bound = decimetres(c + 1);
        *label = jumpIf(c[0] == AI_IFTolvDistanceToPadLessThanDecimeter ? d < bound : d > bound, c[5]);
        return true;
    }
    // Either hand is enough; 0 and 1 select the two hands.
    case AI_IFTolvHasItemEquipped:
        *label = jumpIf(g_CurrentPlayer != nullptr &&
                            (getCurrentPlayerWeaponId(0) == c[1] || getCurrentPlayerWeaponId(1) == c[1]),
                        c[2]);
        return true;
    case AI_IFObjectExists:
        *label = jumpIf(aiFindObject(c[1]) != nullptr, c[2]);
        return true;
    case AI_IFObjectNotDestroyed: {
        ObjectRecord* obj = aiFindObject(c[1]);
        *label = jumpIf(obj != nullptr && objIsHealthy(obj), c[2]);
        return true;
    }
    case AI_IFObjectWasActivated: {
        ObjectRecord* obj = aiFindObject(c[1]);
        // Reading clears the bit, so one activation answers one test. A script that needs the fact
        // later has to record it itself, for instance in a flag.
        const bool on = obj != nullptr && (obj->runtime_bitflags & kRuntimeActivated) != 0;
        if (on) {
            obj->runtime_bitflags &= ~kRuntimeActivated;
        }
        *label = jumpIf(on, c[2]);
        return true;
    }
    case AI_IFTolvUsedGadgetOnObject: {
        ObjectRecord* obj = aiFindObject(c[1]);
        // Consumed in the same way, but from the header's state byte, so this test and the
        // previous one do not use up each other's signal.
        const bool on = obj != nullptr && (obj->header.state & kPropStateActivated) != 0;
        if (on) {
            obj->header.state &= static_cast<u8>(~kPropStateActivated);
        }
        *label = jumpIf(on, c[2]);
        return true;
    }
    case AI_IFDoorHasBeenOpenedBefore: {
        // Unlike the two tests above, this leaves its bit set, so it keeps answering yes. The type
        // is checked because the tag may belong to an object that is not a door.
        const ObjectRecord* obj = aiFindObject(c[1]);
        *label = jumpIf(obj != nullptr && obj->header.type == PROPDEF_DOOR &&
                            (obj->runtime_bitflags & kRuntimeBeenOpened) != 0,
                        c[2]);
        return true;
    }
    case AI_IFGameDifficultyLessThan:
        *label = jumpIf(lvlGetSelectedDifficulty() < c[1], c[2]);
        return true;
    case AI_IFGameDifficultyGreaterThan:
        *label = jumpIf(lvlGetSelectedDifficulty() > c[1], c[2]);
        return true;
    // The operand is compared as it stands, in two bytes. The system power tests below multiply
    // theirs by 60 first, so an operand of 2 there tests against 120.
    case AI_IFMissionTimeLessThan:
        *label = jumpIf(lvlGetCurrentMultiPlayerSec() < aiReadU16(c + 1), c[3]);
        return true;
    case AI_IFMissionTimeGreaterThan:
        *label = jumpIf(lvlGetCurrentMultiPlayerSec() > aiReadU16(c + 1), c[3]);
        return true;
    case AI_IFSystemPowerTimeLessThan:
        *label = jumpIf(lvlGetCurrentMultiPlayerMin() < aiReadU16(c + 1) * 60.0f, c[3]);
        return true;
    case AI_IFSystemPowerTimeGreaterThan:
        *label = jumpIf(lvlGetCurrentMultiPlayerMin() > aiReadU16(c + 1) * 60.0f, c[3]);
        return true;
    case AI_IFLevelIdLessThan:
        *label = jumpIf(bossGetStageNum() < c[1], c[2]);
        return true;
    case AI_IFLevelIdGreaterThan:
        *label = jumpIf(bossGetStageNum() > c[1], c[2]);
        return true;
    case AI_IFTolvInTank:
        *label = jumpIf(isTolvInTank() == 1, c[1]);
        return true;
    case AI_IFTolvYPosLessThan: {
        // The height is signed and in world units, not decimetres: the bytes for 65436 read as
        // -100, which lets a script test for levels below zero.
        const PropRecord* p = getCurrentPlayerProp();
        *label = jumpIf(p != nullptr && p->pos.y < static_cast<s16>(aiReadU16(c + 1)), c[3]);
        return true;
    }
    // Only a negative colourfadetimemax60 counts as completed; 0 does not.
    case AI_IFScreenFadeCompleted:
        *label = jumpIf(g_CurrentPlayer != nullptr && g_CurrentPlayer->colourfadetimemax60 < 0.0f, c[1]);
        return true;
    case AI_IfNumberOfActivePlayersLessThan:
        *label = jumpIf(getPlayerCount() < static_cast<s8>(c[1]), c[2]);
        return true;
    case AI_IFTolvIsDead:
        *label = jumpIf(g_CurrentPlayer != nullptr && g_CurrentPlayer->tolvdead != 0, c[1]);
        return true;
    case AI_IFCreditsHasCompleted:
        *label = jumpIf(credits_state == 2, c[1]);
        return true;
    case AI_IFObjectiveAllCompleted:
        *label = jumpIf(objectiveIsAllComplete(), c[1]);
        return true;
    case AI_IFFolderActorIsEqual:
        *label = jumpIf(fileGetTolvForCurrentFolder() == static_cast<s8>(c[1]), c[2]);
        return true;
    case AI_IFTolvDamageAndPickupsDisabled:
        *label = jumpIf(g_PlayerInvincible != 0, c[1]);
        return true;
    case AI_IFRoomWithPadIsOnScreen:
        *label = jumpIf(check_if_room_for_preset_loaded(r.chr, aiReadU16(c + 1)) != 0, c[3]);
        return true;
    case AI_IFTolvInRoomWithPad:
        *label = jumpIf(check_if_actor_is_at_preset(r.chr, aiReadU16(c + 1)) != 0, c[3]);
        return true;
    case AI_IFObjectInRoomWithPad: {
        // An unresolved pad gives -1, and the room >= 0 check below keeps it from matching an
        // object that has no tile.
        const s32 room = padRoom(aiReadU16(c + 2)); // 9000 stays a pad number here
        const ObjectRecord* obj = aiFindObject(c[1]);
        *label = jumpIf(room >= 0 && obj != nullptr && propRoom(obj->prop) == room, c[4]);
        return true;
    }
    case AI_IFDoorStateEqual: {
        const ObjectRecord* obj = aiFindObject(c[1]);
        // The cast to DoorRecord below is valid only for this record type, so the check must come
        // first. One shared bit between the door's state and the mask is enough to jump.
        const bool door = obj != nullptr && obj->header.type == PROPDEF_DOOR;
        *label = jumpIf(door && (doorStateBit(reinterpret_cast<const DoorRecord*>(obj)) & c[2]) != 0, c[3]);
        return true;
    }
    case AI_IFDoorLockEqual: {
        const ObjectRecord* obj = aiFindObject(c[1]);
        // aiFindObject has made sure that the prop is there. Unlike the state test, every key bit
        // in the operand must be set: keyflags of 5 pass for mask 4 but not for mask 6, and a mask
        // of 0 passes for any door.
        const bool door = obj != nullptr && obj->prop->type == PROP_TYPE_DOOR;
        const u32 keys = door ? reinterpret_cast<const DoorRecord*>(obj)->keyflags : 0;
        *label = jumpIf(door && (keys & c[2]) == c[2], c[3]);
        return true;
    }
    case AI_IFObjectiveNumComplete: {
        // Only objectives the stage has; a number past them never completes.
        const s32 n = c[1];
        const bool done = n < objectiveGetCount() && get_status_of_objective(n) == OBJECTIVESTATUS_COMPLETE;
        *label = jumpIf(done, c[2]);
        return true;
    }
    // Stands among the shared tests although it speaks of "I", so the helper may be given a null
    // character.
    case AI_IFICanHearAlarm:
        *label = jumpIf(chrCanHearAlarm(r.chr) != 0, c[1]);
        return true;
    case AI_IFAlarmIsOn:
        *label = jumpIf(alarmIsActive() != 0, c[1]);
        return true;
    case AI_IFGasIsLeaking:
        *label = jumpIf(toxic_gas_sound_timer > 0.0f, c[1]); // the gas is out
        return true;
    case AI_IFChrInRoomWithPad:
        *label = jumpIf(chrIfInPadRoom(r.chr, c[1], aiReadU16(c + 2)) != 0, c[4]);
        return true;
    case AI_IFTolvCollectedObject: {
        ObjectRecord* obj = aiFindObject(c[1]);
        // The inventory is searched by prop, so this asks for that very object and not for another
        // of the same kind.
        const bool carried =
            obj != nullptr && g_CurrentPlayer != nullptr && tolvinvHasPropInInv(obj->prop) != 0;
        *label = jumpIf(carried, c[2]);
        return true;
    }
    case AI_IFKeyDropped:
        *label = jumpIf(weaponFindThrown(c[1]) != nullptr, c[2]);
        return true;
    case AI_IFItemIsAttachedToObject: {
        const ObjectRecord* obj = aiFindObject(c[2]);
        bool attached = false;
        // Walks the props attached to the object, starting at child and linked by prev, and stops
        // at the first weapon with the wanted number. The item is in byte 1 and the object's tag
        // in byte 2. A missing object starts the loop at null, so nothing is attached.
        for (const PropRecord* child = obj != nullptr ? obj->prop->child : nullptr;
             child != nullptr && !attached; child = child->prev) {
            attached = child->type == PROP_TYPE_WEAPON && child->weapon != nullptr &&
                       child->weapon->weaponnum == c[1];
        }
        *label = jumpIf(attached, c[3]);
        return true;
    }
    // Camera modes 1 and 2 are both the intro; mode 3 is left to the swirl test below, so the two
    // never jump together.
    case AI_IFCameraIsInIntro:
        *label = jumpIf(g_CameraMode == 1 || g_CameraMode == 2, c[1]);
        return true;
    case AI_IFCameraIsInTolvSwirl:
        *label = jumpIf(g_CameraMode == 3, c[1]);
        return true;
    case AI_IFTolvItemTotalAmmoLessThan: {
        // A kind outside the ammunition table is no test at all.
        const s32 kind = static_cast<s8>(c[1]);
        // The range check guards the ammunition lookup: a byte of 200 reads as -56 and is refused.
        // The amount is a signed byte too, so the highest bound a script can give is 127.
        const bool known = kind >= 0 && kind < kAmmoTypes && g_CurrentPlayer != nullptr;
        *label = jumpIf(known && currentPlayerGetAmmoCount(kind) < static_cast<s8>(c[2]), c[3]);
        return true;
    }
    case AI_IFKilledCiviliansGreaterThan:
        *label = jumpIf(get_civilian_casualties() > c[1], c[2]);
        return true;
    case AI_IFChrWasShotSinceLastCheck: {
        ChrRecord* t = chrFindById(r.chr, c[1]);
        // CHRFLAG_WAS_HIT is separate from the CHRFLAG_WAS_DAMAGED that aicmd_flow.cpp tests. Each
        // check clears only its own bit, so a script can ask both about the same shot.
        const bool hit = t != nullptr && (t->chrflags & CHRFLAG_WAS_HIT) != 0;
        if (hit) {
            t->chrflags &= ~static_cast<u32>(CHRFLAG_WAS_HIT);
        }
        *label = jumpIf(hit, c[2]);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool aicmdTestsRun(const AiRunner& runner, const u8* cmd, s32* label) {
    *label = kAiNoJump;
    // A self test run by an object is taken but never jumps, so the list goes on with its next
    // command.
    if (isSelfTest(cmd[0])) {
        if (runner.chr != nullptr) {
            runSelf(runner.chr, cmd, label);
        }
        return true;
    }
    // A false result means the opcode is unknown here too; the label is then still kAiNoJump.
    return runShared(runner, cmd, label);
}
