/*
 * Interprets one script command at a time by its first byte, changing or testing a field and
 * reporting through the label whether the script should jump. aicmdFlowRun clears the label to
 * kAiNoJump, then isSelfCommand decides the route: runSelf for fields of the running character,
 * runShared for state that can be reached without one. A true result means the command belongs
 * here, even if its target was missing and nothing happened; false lets the caller offer the bytes
 * elsewhere. Operands follow the opcode directly, and a test keeps its label in its last byte.
 */
#include "game/chr/aicmd_flow.h"

#include <algorithm>

#include "base/random.h"
#include "game/chr/ailist.h"
#include "game/chr/aiservices.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/player/player.h"
#include "game/prop/objects.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "region.h"

namespace {

// The numbers are the script format, so they can't be reordered. isSelfCommand also compares them
// as ranges: a value added between 129 and 150, for instance, is at once taken as a command of
// self.
enum : u8 {
    AI_SetNewRandom = 51,
    AI_IFRandomLessThan = 52,
    AI_IFRandomGreaterThan = 53,
    AI_IFMyNumArghsLessThan = 120,
    AI_IFMyNumArghsGreaterThan = 121,
    AI_IFMyNumCloseArghsLessThan = 122,
    AI_IFMyNumCloseArghsGreaterThan = 123,
    AI_IFChrHealthLessThan = 124,
    AI_IFChrHealthGreaterThan = 125,
    AI_IFChrWasDamagedSinceLastCheck = 126,
    AI_IFTolvHealthLessThan = 127,
    AI_IFTolvHealthGreaterThan = 128,
    AI_SetMyMorale = 129,
    AI_AddToMyMorale = 130,
    AI_SubtractFromMyMorale = 131,
    AI_IFMyMoraleLessThan = 132,
    AI_IFMyMoraleLessThanRandom = 133,
    AI_SetMyAlertness = 134,
    AI_AddToMyAlertness = 135,
    AI_SubtractFromMyAlertness = 136,
    AI_IFMyAlertnessLessThan = 137,
    AI_IFMyAlertnessLessThanRandom = 138,
    AI_SetMyHearingScale = 139,
    AI_SetMyVisionRange = 140,
    AI_SetMyGrenadeProbability = 141,
    AI_SetMyChrNum = 142,
    AI_SetMyHealthTotal = 143,
    AI_SetMyArmour = 144,
    AI_SetMySpeedRating = 145,
    AI_SetMyArghRating = 146,
    AI_SetMyAccuracyRating = 147,
    AI_SetMyFlags2 = 148,
    AI_UnsetMyFlags2 = 149,
    AI_IFMyFlags2Has = 150,
    AI_SetChrBitfield = 151,
    AI_UnsetChrBitfield = 152,
    AI_IFChrBitfieldHas = 153,
    AI_SetObjectiveBitfield = 154,
    AI_UnsetObjectiveBitfield = 155,
    AI_IFObjectiveBitfieldHas = 156,
    AI_SetMychrflags = 157,
    AI_UnsetMychrflags = 158,
    AI_IFMychrflagsHas = 159,
    AI_SetChrchrflags = 160,
    AI_UnsetChrchrflags = 161,
    AI_IFChrchrflagsHas = 162,
    AI_SetObjectFlags = 163,
    AI_UnsetObjectFlags = 164,
    AI_IFObjectFlagsHas = 165,
    AI_SetObjectFlags2 = 166,
    AI_UnsetObjectFlags2 = 167,
    AI_IFObjectFlags2Has = 168,
    AI_SetMyChrPreset = 169,
    AI_SetChrChrPreset = 170,
    AI_SetMyPadPreset = 171,
    AI_SetChrPadPreset = 172,
    AI_MyTimerStart = 174,
    AI_MyTimerReset = 175,
    AI_MyTimerPause = 176,
    AI_MyTimerResume = 177,
    AI_IFMyTimerIsNotRunning = 178,
    AI_IFMyTimerLessThanTicks = 179,
    AI_IFMyTimerGreaterThanTicks = 180,
};

// A label is an unsigned byte, 0 to 255, so it can't be mistaken for kAiNoJump, which is -1. Label
// 0 is a real target.
s32 jumpIf(bool cond, u8 label) {
    return cond ? label : kAiNoJump;
}

// The sum is made in int before the clamp, so 250 + 10 gives 255 and not the 4 that a wrapped byte
// would hold.
u8 addSaturated(u8 a, u8 b) {
    return static_cast<u8>(std::min(a + b, 255));
}
// Likewise 5 - 10 is -5 in int and becomes 0, where a byte would wrap to 251.
u8 subSaturated(u8 a, u8 b) {
    return static_cast<u8>(std::max(a - b, 0));
}

// With no player the health reads 0, so a "less than" test with a nonzero operand jumps and a
// "greater than" test does not.
f32 currentPlayerHealth() {
    return g_CurrentPlayer != nullptr ? g_CurrentPlayer->tolvhealth : 0.0f;
}

// The commands that need no character: the stage word, objects and the player.
bool runShared(const AiRunner& r, const u8* c, s32* label) {
    // r.chr may be null in this switch, because a vehicle or aircraft reaches it too. It goes to
    // the lookup helpers as the point of reference and is not dereferenced here without a check.
    switch (c[0]) {
    // The operand is a fraction of 255: 128 tests against about 0.502, and 255 against 1.0.
    case AI_IFTolvHealthLessThan:
        *label = jumpIf(currentPlayerHealth() < c[1] / 255.0f, c[2]);
        return true;
    case AI_IFTolvHealthGreaterThan:
        *label = jumpIf(currentPlayerHealth() > c[1] / 255.0f, c[2]);
        return true;
    case AI_SetObjectiveBitfield:
        chrSetStageFlags(r.chr, aiReadU32(c + 1));
        return true;
    case AI_UnsetObjectiveBitfield:
        chrUnsetStageFlags(r.chr, aiReadU32(c + 1));
        return true;
    case AI_IFObjectiveBitfieldHas:
        *label = jumpIf(chrHasStageFlag(r.chr, aiReadU32(c + 1)) != 0, c[5]);
        return true;
    // Four opcodes share this body. The object word is chosen first, then the bits are set or
    // cleared in it; an unknown tag changes nothing but still counts as handled.
    case AI_SetObjectFlags:
    case AI_UnsetObjectFlags:
    case AI_SetObjectFlags2:
    case AI_UnsetObjectFlags2:
        if (ObjectRecord* obj = aiFindObject(c[1])) {
            const u32 bits = aiReadU32(c + 2);
            // This must stay a reference: the assignment below writes through it into the object's
            // own word.
            u32& word = c[0] == AI_SetObjectFlags || c[0] == AI_UnsetObjectFlags ? obj->flags : obj->flags2;
            word = c[0] == AI_SetObjectFlags || c[0] == AI_SetObjectFlags2 ? word | bits : word & ~bits;
        }
        return true;
    case AI_IFObjectFlagsHas:
    case AI_IFObjectFlags2Has: {
        // The whole mask has to be present: a mask of 6 against a word of 2 does not jump. A mask
        // of 0 jumps for an object that exists, which is why the null check is separate from the
        // word.
        const ObjectRecord* obj = aiFindObject(c[1]);
        const u32 bits = aiReadU32(c + 2);
        const u32 word = obj == nullptr ? 0 : c[0] == AI_IFObjectFlagsHas ? obj->flags : obj->flags2;
        *label = jumpIf(obj != nullptr && (word & bits) == bits, c[6]);
        return true;
    }
    case AI_SetChrBitfield:
        chrSetFlags2ById(r.chr, c[1], c[2]);
        return true;
    case AI_UnsetChrBitfield:
        chrUnsetFlags2ById(r.chr, c[1], c[2]);
        return true;
    case AI_IFChrBitfieldHas:
        *label = jumpIf(chrHasFlags2ById(r.chr, c[1], c[2]) != 0, c[3]);
        return true;
    case AI_SetChrchrflags:
    case AI_UnsetChrchrflags:
        if (ChrRecord* t = chrFindById(r.chr, c[1])) {
            const u32 bits = aiReadU32(c + 2);
            t->chrflags = c[0] == AI_SetChrchrflags ? t->chrflags | bits : t->chrflags & ~bits;
        }
        return true;
    case AI_IFChrchrflagsHas: {
        const ChrRecord* t = chrFindById(r.chr, c[1]);
        const u32 bits = aiReadU32(c + 2);
        *label = jumpIf(t != nullptr && (t->chrflags & bits) == bits, c[6]);
        return true;
    }
    case AI_IFChrHealthLessThan:
    case AI_IFChrHealthGreaterThan: {
        const ChrRecord* t = chrFindById(r.chr, c[1]);
        // Health left is the damage the character can still take. The bound counts in tenths, so
        // operand 25 means 2.5. A missing character jumps for neither test, although its 0 would
        // pass as "less than".
        const f32 left = t != nullptr ? t->maxdamage - t->damage : 0.0f;
        const f32 bound = c[2] * 0.1f;
        const bool cond = c[0] == AI_IFChrHealthLessThan ? left < bound : left > bound;
        *label = jumpIf(t != nullptr && cond, c[3]);
        return true;
    }
    case AI_IFChrWasDamagedSinceLastCheck: {
        ChrRecord* t = chrFindById(r.chr, c[1]);
        const bool hit = t != nullptr && (t->chrflags & CHRFLAG_WAS_DAMAGED) != 0;
        // Asking uses the flag up, so one hit satisfies one check. Two lists that test the same
        // character compete for it.
        if (hit) {
            t->chrflags &= ~static_cast<u32>(CHRFLAG_WAS_DAMAGED);
        }
        *label = jumpIf(hit, c[2]);
        return true;
    }
    case AI_SetChrChrPreset:
        chrSetChrPreset2(r.chr, c[1], c[2]);
        return true;
    case AI_SetChrPadPreset: {
        // kPadIdPreset means the runner's own preset pad, which only a character has. An ordinary
        // pad number still goes through when the runner is an object.
        const u16 pad = aiReadU16(c + 2);
        if (pad == kPadIdPreset && r.chr == nullptr) {
            return true; // no self to copy from
        }
        chrSetPadPresetByChrnum(r.chr, c[1], pad);
        return true;
    }
    // Kept out of runSelf, unlike the character preset, because an aircraft takes a pad too and
    // would be skipped there. Other object types ignore the command.
    case AI_SetMyPadPreset: {
        const u16 pad = aiReadU16(c + 1);
        if (r.chr != nullptr) {
            chrSetPadPreset(r.chr, pad);
        } else if (r.object != nullptr && r.object->header.type == PROPDEF_AIRCRAFT) {
            r.object->pad = static_cast<s16>(pad);
        }
        return true;
    }
    default:
        return false;
    }
}

// The commands of self's own fields.
bool runSelf(ChrRecord* self, const u8* c, s32* label) {
    // self is not null here; aicmdFlowRun checks it and ignores this function's return value.
    switch (c[0]) {
    case AI_SetNewRandom:
        // Only the low byte of the generator's result is kept. It stays until the next such
        // command, so a row of random tests compares one and the same roll, and a list has to roll
        // again for a fresh chance.
        self->random = static_cast<u8>(randomGetNext());
        return true;
    // Both comparisons are strict: a roll equal to the operand jumps for neither this test nor the
    // next.
    case AI_IFRandomLessThan:
        *label = jumpIf(self->random < c[1], c[2]);
        return true;
    case AI_IFRandomGreaterThan:
        *label = jumpIf(self->random > c[1], c[2]);
        return true;
    case AI_IFMyNumArghsLessThan:
        *label = jumpIf(self->numarghs < c[1], c[2]);
        return true;
    case AI_IFMyNumArghsGreaterThan:
        *label = jumpIf(self->numarghs > c[1], c[2]);
        return true;
    case AI_IFMyNumCloseArghsLessThan:
        *label = jumpIf(self->numclosearghs < c[1], c[2]);
        return true;
    case AI_IFMyNumCloseArghsGreaterThan:
        *label = jumpIf(self->numclosearghs > c[1], c[2]);
        return true;
    case AI_SetMyMorale:
        self->morale = c[1];
        return true;
    case AI_AddToMyMorale:
        self->morale = addSaturated(self->morale, c[1]);
        return true;
    case AI_SubtractFromMyMorale:
        self->morale = subSaturated(self->morale, c[1]);
        return true;
    case AI_IFMyMoraleLessThan:
        *label = jumpIf(self->morale < c[1], c[2]);
        return true;
    // The roll is the one already stored, not a new one. With morale 100 the rolls 101 to 255
    // jump, 155 of the 256 values, so higher morale makes the jump rarer.
    case AI_IFMyMoraleLessThanRandom:
        *label = jumpIf(self->morale < self->random, c[1]);
        return true;
    case AI_SetMyAlertness:
        self->alertness = c[1];
        return true;
    case AI_AddToMyAlertness:
        self->alertness = addSaturated(self->alertness, c[1]);
        return true;
    case AI_SubtractFromMyAlertness:
        self->alertness = subSaturated(self->alertness, c[1]);
        return true;
    case AI_IFMyAlertnessLessThan:
        *label = jumpIf(self->alertness < c[1], c[2]);
        return true;
    case AI_IFMyAlertnessLessThanRandom:
        *label = jumpIf(self->alertness < self->random, c[1]);
        return true;
    case AI_SetMyHearingScale:
        // The operand is in thousandths: 1500 stores 1.5.
        self->hearingscale = aiReadU16(c + 1) / 1000.0f;
        return true;
    case AI_SetMyVisionRange:
        self->visionrange = c[1];
        return true;
    case AI_SetMyGrenadeProbability:
        self->grenadeprob = c[1];
        return true;
    case AI_SetMyChrNum:
        self->chrnum = c[1];
        return true;
    case AI_SetMyHealthTotal:
        // Tenths again, but from two bytes, so the range runs to 6553.5.
        chrSetMaxDamage(self, aiReadU16(c + 1) * 0.1f);
        return true;
    case AI_SetMyArmour:
        // Armour has no field of its own in this command; it is passed to chrAddHealth in tenths,
        // 50 giving 5.0.
        chrAddHealth(self, aiReadU16(c + 1) * 0.1f);
        return true;
    case AI_SetMySpeedRating:
        // The ratings are signed, so a script byte of 246 stores -10.
        self->speedrating = static_cast<s8>(c[1]);
        return true;
    case AI_SetMyArghRating:
        self->arghrating = static_cast<s8>(c[1]);
        return true;
    case AI_SetMyAccuracyRating:
        self->accuracyrating = static_cast<s8>(c[1]);
        return true;
    case AI_SetMyFlags2:
        chrSetFlags2(self, c[1]);
        return true;
    case AI_UnsetMyFlags2:
        chrUnsetFlags2(self, c[1]);
        return true;
    case AI_IFMyFlags2Has:
        *label = jumpIf(chrHasFlags2(self, c[1]) != 0, c[2]);
        return true;
    case AI_SetMychrflags:
        self->chrflags |= aiReadU32(c + 1);
        return true;
    case AI_UnsetMychrflags:
        self->chrflags &= ~aiReadU32(c + 1);
        return true;
    case AI_IFMychrflagsHas: {
        const u32 bits = aiReadU32(c + 1);
        *label = jumpIf((self->chrflags & bits) == bits, c[5]);
        return true;
    }
    case AI_SetMyChrPreset:
        chrSetChrPreset(self, c[1]);
        return true;
    case AI_MyTimerStart:
        chrRestartTimer(self);
        return true;
    case AI_MyTimerReset:
        // Only the count is cleared. The active bit is left alone, so a running timer goes on from
        // 0 and a paused one stays paused.
        self->timer60 = 0;
        return true;
    case AI_MyTimerPause:
        // Pausing drops the active bit and keeps timer60, which lets the resume command go on from
        // the same count.
        self->hidden &= static_cast<u16>(~CHRHIDDEN_TIMER_ACTIVE);
        return true;
    case AI_MyTimerResume:
        self->hidden |= CHRHIDDEN_TIMER_ACTIVE;
        return true;
    case AI_IFMyTimerIsNotRunning:
        *label = jumpIf((self->hidden & CHRHIDDEN_TIMER_ACTIVE) == 0, c[1]);
        return true;
    case AI_IFMyTimerLessThanTicks:
        *label = jumpIf(chrGetTimer(self) < aiReadU24(c + 1) / 60.0f, c[4]);
        return true;
    case AI_IFMyTimerGreaterThanTicks:
        *label = jumpIf(chrGetTimer(self) > aiReadU24(c + 1) / 60.0f, c[4]);
        return true;
    default:
        return false;
    }
}

// Must agree with the cases of runSelf: an opcode accepted here without a case there is swallowed
// silently. The gaps between the ranges are the commands that name another character, an object,
// the stage or the player, plus the pad preset.
bool isSelfCommand(u8 op) {
    return op == AI_SetNewRandom || op == AI_IFRandomLessThan || op == AI_IFRandomGreaterThan ||
           (op >= AI_IFMyNumArghsLessThan && op <= AI_IFMyNumCloseArghsGreaterThan) ||
           (op >= AI_SetMyMorale && op <= AI_IFMyFlags2Has) ||
           (op >= AI_SetMychrflags && op <= AI_IFMychrflagsHas) || op == AI_SetMyChrPreset ||
           (op >= AI_MyTimerStart && op <= AI_IFMyTimerGreaterThanTicks);
}

} // namespace

// Requiring the prop here lets callers follow obj->prop after a single null check.
ObjectRecord* aiFindObject(s32 tag) {
    ObjectRecord* obj = objFindByTagId(tag);
    return obj != nullptr && obj->prop != nullptr ? obj : nullptr;
}

bool aicmdFlowRun(const AiRunner& runner, const u8* cmd, s32* label) {
    *label = kAiNoJump;
    // A self command is claimed before the runner is checked, so an object running it moves on to
    // the next command without a jump.
    if (isSelfCommand(cmd[0])) {
        if (runner.chr != nullptr) {
            runSelf(runner.chr, cmd, label);
        }
        return true; // a vehicle or aircraft has no such fields
    }
    return runShared(runner, cmd, label);
}
