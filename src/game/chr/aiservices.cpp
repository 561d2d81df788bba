// Stand-in for the AI services not built yet.
#include "game/chr/aiservices.h"

#include "game/stage/standin_trace.h"

s32 chrIsTargetNearlyInSight(ChrRecord* /*chr*/) {
    standinNote("chrIsTargetNearlyInSight");
    return 0;
}
s32 chrIsTargetedByTolv(ChrRecord* /*chr*/) {
    standinNote("chrIsTargetedByTolv");
    return 0;
}
