// The multiplayer stage list; stand-ins for the settings-cycle freeze and the watchdog.
#include "options/mpstages.h"

#include "base/system.h"
#include "game/stage/standin_trace.h"
#include "video/video.h"

namespace {

mp_stage_setup s_Stages[64];
s32 s_Count = 0;
s32 s_Built = 0;
s32 s_freeze = 0;

} // namespace

void mpStagesRebuild(void) {
    s32 n = 0;
    for (const mp_stage_setup& row : multi_stage_setups) {
        s_Stages[n++] = row;
    }
    if (portCutContent == 1) {
        for (const mp_stage_setup& row : port_cut_stage_setups) {
            s_Stages[n++] = row;
        }
    }
    s_Count = n;
    s_Built = 1;
    sysLogPrintf(LOG_INFO, "mpstages: %d stages (Game.CutContent=%d), %d page(s)", s_Count, portCutContent,
                 (s_Count + 11) / 12);
}

mp_stage_setup* mpStagesTable(void) {
    if (!s_Built) {
        mpStagesRebuild();
    }
    return s_Stages;
}

s32 mpStagesCount(void) {
    if (!s_Built) {
        mpStagesRebuild();
    }
    return s_Count;
}

s32 optionsSettingsCycleFreeze(void) {
    return s_freeze;
}

void d318WatchdogTick(void) {
    standinNote("d318WatchdogTick");
}

void optionsSetSettingsCycleFreezeForTest(s32 on) {
    s_freeze = on;
}
