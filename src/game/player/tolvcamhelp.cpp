// Stand-in for the death and swirl camera helpers and the tank's footprint.
#include "game/player/tolvcamhelp.h"

#include "game/player/player.h"
#include "game/stage/standin_trace.h"
#include "game/chr/chrrecord.h"

coord3d g_DeathCameraPos = {};
coord3d g_TankModelPositionOffset = {};

s32 pickDeathCameraAngles(PropRecord* /*target*/, coord3d* /*centre*/, PropRecord* /*own*/,
                          coord3d* /*lineStart*/, StandTile* /*startTile*/, f32 /*minDistance*/) {
    standinNote("pickDeathCameraAngles");
    return 0;
}

void tolvviewCalcIntroSwirlCamera(s32 /*index*/, f32 /*time*/, coord3d* eye, coord3d* lookat) {
    const collision434& col = g_CurrentPlayer->field_488;
    *eye = col.pos;
    *lookat = {{col.pos.x + col.theta_transform.x, col.pos.y, col.pos.z + col.theta_transform.z}};
}

void tolvviewGetTankCollisionBounds(rect4f* out, coord3d* position, f32 /*heading*/) {
    for (auto& c : out->corner) {
        c = {{position->x, position->z}};
    }
}

s32 tolvviewTankCollisionStatus(coord3d* /*position*/, StandTile* /*tile*/, f32 /*heading*/,
                                coord3d* /*edgeStart*/, coord3d* /*edgeEnd*/) {
    return 1;
}

s32 tolvviewCallTankCollisionStatus(coord3d* position, StandTile* tile, f32 heading) {
    return tolvviewTankCollisionStatus(position, tile, heading, nullptr, nullptr);
}

void tolvviewTankModelRotationRelated(void) {
    g_TankModelPositionOffset = {};
}
