// The AI animation-pin watchdog: known stuck attack signatures, confirmed and reported.
#include "options/d318w.h"

#include <cstdlib>

#include "base/system.h"
#include "game/chr/ailist.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/stage/lv.h"

namespace {

// Counts how long a character keeps matching one of the table's stuck-attack rows and logs when
// the match lasts. Each row owns the slot of its own index in five counter arrays and goes from
// counting to confirmed to re-armed. A row follows the signature, not one character, so a
// different character matching on the next tick continues the same count. Characters are read and
// counters changed; the log is the output.
constexpr s32 kConfirmTicks = 600;
constexpr s32 kReportTicks = 360;
constexpr s32 kRearmTicks = 600;

const D318WEntry s_wEntries[] = {
    {0x417, 321, 333, 67, 67, "D318 Facility ai_22"},
    {0x414, 480, 548, -1, -1, "D320 Facility ai_19"},
    {0x40A, 60, 86, -1, -1, "D320 Control ai_9"},
};
constexpr s32 kEntries = sizeof s_wEntries / sizeof s_wEntries[0];

// Ticks matched in a row before confirmation; the arrays after it hold the confirmed flag, the
// ticks since the last report, the number of reports and the ticks without a match.
s32 s_run[kEntries];
s32 s_fired[kEntries];
s32 s_cool[kEntries];
s32 s_fires[kEntries];
s32 s_absent[kEntries];

bool disabled() {
    static const bool off = [] {
        const char* v = getenv("QF_D318W");
        return v != nullptr && v[0] == '0';
    }();
    return off;
}

// Returns the first match, slots before the active list, so several matching characters count as
// one.
ChrRecord* findMatch(const D318WEntry* e) {
    for (s32 i = 0; g_ChrSlots != nullptr && i < g_NumChrSlots; i++) {
        if (d318wMatches(e, &g_ChrSlots[i])) {
            return &g_ChrSlots[i];
        }
    }
    for (s32 i = 0; g_ActiveChrs != nullptr && i < g_ActiveChrsCount; i++) {
        if (d318wMatches(e, &g_ActiveChrs[i])) {
            return &g_ActiveChrs[i];
        }
    }
    return nullptr;
}

// A slot without a model is passed over here, while the active list is searched by number alone.
ChrRecord* findNumber(s32 num) {
    for (s32 i = 0; g_ChrSlots != nullptr && i < g_NumChrSlots; i++) {
        if (g_ChrSlots[i].model != nullptr && g_ChrSlots[i].chrnum == num) {
            return &g_ChrSlots[i];
        }
    }
    for (s32 i = 0; g_ActiveChrs != nullptr && i < g_ActiveChrsCount; i++) {
        if (g_ActiveChrs[i].chrnum == num) {
            return &g_ActiveChrs[i];
        }
    }
    return nullptr;
}

} // namespace

s32 d318wMatches(const D318WEntry* e, ChrRecord* chr) {
    if (e == nullptr || chr == nullptr || chr->ailist == nullptr) {
        return 0;
    }
    s32 builtin = 0;
    if (chraiGetAIListID(chr->ailist, &builtin) != static_cast<s32>(e->listid)) {
        return 0;
    }
    const s32 off = chr->aioffset;
    // The range is half open: the first row accepts offsets 321 to 332.
    if (off < e->off_min || off >= e->off_max || chr->actiontype != ACT_ATTACK) {
        return 0;
    }
    if ((chr->act_attack.attacktype & 0x20) != 0) {
        return 0;
    }
    return e->ent == -1 || static_cast<s32>(chr->act_attack.entityid) == e->ent ? 1 : 0;
}

void d318WatchdogTick(void) {
    if (disabled()) {
        return;
    }
    for (s32 k = 0; k < kEntries; k++) {
        const D318WEntry* e = &s_wEntries[k];
        ChrRecord* chr = findMatch(e);
        // The first row counts only while character 67 is found, has a prop and is not dead;
        // otherwise the tick is treated as one without a match.
        if (chr != nullptr && e->target_alive_chr >= 0) {
            ChrRecord* target = findNumber(e->target_alive_chr);
            if (target == nullptr || target->prop == nullptr || chrIsDead(target)) {
                chr = nullptr;
            }
        }
        const s32 t = g_GlobalTimer;
        if (chr == nullptr) {
            // One tick without a match restarts the confirmation count, so the 600 ticks must be
            // unbroken.
            s_run[k] = 0;
            s_cool[k] = 0;
            // Absence counts only after a confirmation, and a match sets it back to 0, so
            // re-arming needs 600 absent ticks in a row.
            if (s_fired[k] && ++s_absent[k] >= kRearmTicks) {
                s_absent[k] = 0;
                s_fired[k] = 0;
                s_fires[k] = 0;
                osSyncPrintf("D318W: t=%d [%s] signature clear for %d ticks -- watchdog re-armed\n", t,
                             e->tag, kRearmTicks);
            }
            continue;
        }
        s_absent[k] = 0;
        const u32 atk = chr->act_attack.attacktype;
        const s32 ent = static_cast<s32>(chr->act_attack.entityid);
        if (s_fired[k]) {
            if (++s_cool[k] >= kReportTicks) {
                s_cool[k] = 0;
                // The confirmation counted as report 1, so the first repeat prints 2.
                osSyncPrintf("D318W: t=%d [%s] pin still held (report %d) -- c%d off=%d atk=0x%x ent=%d\n", t,
                             e->tag, s_fires[k] + 1, chr->chrnum, chr->aioffset, atk, ent);
                s_fires[k]++;
            }
            continue;
        }
        s_run[k]++;
        // Waiting for the second tick keeps a single-tick match out of the log.
        if (s_run[k] == 2) {
            osSyncPrintf("D318W: t=%d [%s] pin signature detected (c%d off=%d ACT_ATTACK atk=0x%x ent=%d) -- "
                         "starting %d-tick confirmation window\n",
                         t, e->tag, chr->chrnum, chr->aioffset, atk, ent, kConfirmTicks);
        }
        if (s_run[k] >= kConfirmTicks) {
            osSyncPrintf("D318W: t=%d [%s] anim pin CONFIRMED on c%d (atk=0x%x ent=%d) -- detect-only, no "
                         "recovery; D329 should prevent this, please report\n",
                         t, e->tag, chr->chrnum, atk, ent);
            s_fired[k] = 1;
            s_fires[k] = 1;
            s_cool[k] = 0;
        }
    }
}

const D318WEntry* d318wEntry(s32 i) {
    return i >= 0 && i < kEntries ? &s_wEntries[i] : nullptr;
}

s32 d318wEntryCount(void) {
    return kEntries;
}

void d318wResetForTest(void) {
    for (s32 k = 0; k < kEntries; k++) {
        s_run[k] = s_fired[k] = s_cool[k] = s_fires[k] = s_absent[k] = 0;
    }
}
