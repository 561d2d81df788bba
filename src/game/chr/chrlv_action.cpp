#include "game/chr/chrlv_action.h"

#include "game/chr/ailist.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrai.h"
#include "game/chr/chrlv_stand.h"
#include "game/chr/chrlv_states.h"
#include "game/chr/chrlv_travel.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"

namespace {

using TickHandler = void (*)(ChrRecord*);

// By action; null where an action has no handler (surrender is handled apart).
constexpr TickHandler kTickHandlers[ACT_TYPE_MAX] = {
    nullptr,               // ACT_INIT: handled before the AI runs
    chrlvTickStand,        // ACT_STAND
    chrlvTickKneel,        // ACT_KNEEL
    chrlvTickAnim,         // ACT_ANIM
    chrlvTickDie,          // ACT_DIE
    chrlvTickDead,         // ACT_DEAD
    chrlvTickArgh,         // ACT_ARGH
    chrlvTickPreArgh,      // ACT_PREARGH
    chrlvTickAttack,       // ACT_ATTACK
    chrlvTickAttackWalk,   // ACT_ATTACKWALK
    chrlvTickAttackRoll,   // ACT_ATTACKROLL
    chrlvTickSidestep,     // ACT_SIDESTEP
    chrlvTickJumpout,      // ACT_JUMPOUT
    chrlvTickRunPos,       // ACT_RUNPOS
    chrlvTickPatrol,       // ACT_PATROL
    chrlvTickGoPos,        // ACT_GOPOS
    nullptr,               // ACT_SURRENDER
    nullptr,               // ACT_LOOKATTARGET
    chrlvTickSurprised,    // ACT_SURPRISED
    chrlvTickStartAlarm,   // ACT_STARTALARM
    chrlvTickThrowGrenade, // ACT_THROWGRENADE
    nullptr,               // ACT_TURNDIR
    chrlvTickTest,         // ACT_TEST
    chrlvTickTolvIntro,    // ACT_TOLVINTRO
    nullptr,               // ACT_TOLVDIE
    nullptr,               // ACT_TOLVMULTI
    nullptr,               // ACT_NULL
};

void dispatch(ChrRecord* chr, s32 ticks) {
    s32 sleep = chr->sleep;
    if (chr->actiontype == ACT_INIT) {
        chr->chrflags |= CHRFLAG_INIT;
        chrlvMergeKneelToStand(chr, 0);
        sleep = 0;
    }
    if (chr->hidden & CHRHIDDEN_TIMER_ACTIVE) {
        chr->timer60 += ticks; // the timer runs while the character sleeps
    }
    const s8 left = static_cast<s8>(sleep - ticks);
    if (left >= 0 && (chr->chrflags & CHRFLAG_00040000) == 0) {
        chr->sleep = left;
        return;
    }
    chr->sleep = 0;
    ai(chr, PROP_TYPE_CHR);
    if (chr->actiontype == ACT_SURRENDER) {
        if (chr->sleep <= 0) {
            chrlvTickSurrender(chr);
        }
    } else if (chr->actiontype < ACT_TYPE_MAX && kTickHandlers[chr->actiontype] != nullptr) {
        kTickHandlers[chr->actiontype](chr);
    }
    // Signals raised during the frame are seen by exactly one AI run.
    chr->chrflags &= ~static_cast<u32>(CHRFLAG_NEAR_MISS);
    chr->hidden &= static_cast<u16>(~(CHRHIDDEN_ALERT_GUARD_RELATED | CHRHIDDEN_BACKGROUND_AI));
    chr->chrseeshot = -1;
    chr->chrseedie = -1;
}

} // namespace

void chrlvActionTick(ChrRecord* chr) {
    if (g_ClockTimer <= 0) {
        return;
    }
    dispatch(chr, g_ClockTimer);
}

void chrlvAllChrTick(void) {
    chraiCountPlayTicks(g_ClockTimer);
    for (s32 i = 0; i < g_ActiveChrsCount && g_ClockTimer > 0; i++) {
        dispatch(&g_ActiveChrs[i], g_ClockTimer);
    }
    g_SeenTolvRecentlyGuardCount = 0;
    s32 count = 0;
    const s32 slots = get_numguards();
    for (s32 i = 0; g_ChrSlots != nullptr && i < slots; i++) {
        const ChrRecord* chr = &g_ChrSlots[i];
        if (chr->model != nullptr && chr->lastseetarget60 > 0 &&
            g_GlobalTimer - chr->lastseetarget60 <= kChaseSeenTicks) {
            count++;
        }
    }
    if (count > 0) {
        g_SeenTolvRecentlyGuardCount = count;
    }
}
