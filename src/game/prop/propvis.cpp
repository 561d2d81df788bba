// Prop visibility: the on-screen test, its gameplay verdict, fog fade, far fog and room boxes.
#include "game/prop/propvis.h"

#include <cmath>

#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/proppasses.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_vis.h"
#include "game/stage/fog.h"
#include "options/diagnostics.h"
#include "video/video.h"

namespace {

// Compared with a squared distance in posIsOnScreen, so the range cull needs no square root.
constexpr f32 kMaxDistSq = 1.024e9f; // 32,000 units
constexpr f64 kDegToRad = 3.14159265358979323846 / 180.0;

// The depth of a position along the current view (the camera matrix's first three entries).
bool viewDepth(const coord3d* pos, f32* z) {
    // Either pointer can be null when no view is set up. The false result then makes farFogVisible
    // count the position as visible, so a missing view never hides a prop through the far fog.
    const Mtxf* m = camGetWorldToScreenMtxf();
    const coord3d* eye = tolvviewGetCurrentPlayersPosition();
    if (m == nullptr || eye == nullptr) {
        return false;
    }
    *z = (pos->x - eye->x) * m->m[0][0] + (pos->y - eye->y) * m->m[0][1] + (pos->z - eye->z) * m->m[0][2];
    return true;
}

// Whether the far fog hides a position with the given level-of-detail scale.
s32 farFogVisible(const coord3d* pos, f32 size, f32 lodScale) {
    const auto* nf = fogGetNearFogValuesP();
    f32 z = 0;
    if (nf == nullptr || !viewDepth(pos, &z) || z <= nf->MaxObfuscationRange) {
        return 1;
    }
    const f32 range = lodScale * ((z - nf->MaxObfuscationRange) * 100.0f / size + nf->MaxObfuscationRange);
    return nf->MaxVisRange <= range ? 0 : 1;
}

// The far-fog test at the console's field of view: the scale of a widened vertical view taken
// out, and neither the draw-distance multiplier nor the FOV factor applied.
s32 farFogVisibleGameplay(const coord3d* pos, f32 size) {
    f32 lod = getPlayer_c_lodscalez();
    const f32 v = portFovYScaleFactor();
    const f32 f = g_CurrentPlayer != nullptr ? g_CurrentPlayer->c_perspfovy : 0.0f;
    if (v != 1.0f && f > 0.0f) {
        // The ratio of the two half-angle tangents undoes the widening: a view of 90 degrees with
        // factor 1.5 gives tan 30 / tan 45, about 0.577 of the scale. A factor of 1 or a view
        // angle of 0 skips this, which also avoids dividing by tan 0.
        lod *= static_cast<f32>(std::tan(f * kDegToRad / (2.0 * v)) / std::tan(f * kDegToRad / 2.0));
    }
    return farFogVisible(pos, size, lod);
}

bool drawnForProp(const PropRecord* prop, s32 room) {
    // A character's rooms count by the HD room walk when it runs.
    if (prop->type == PROP_TYPE_CHR || prop->type == PROP_TYPE_VIEWER) {
        return portBgRoomWalkSeen(room) != 0;
    }
    return getROOMID_isRendered(room) != 0;
}

// The gameplay verdict of a position found on screen.
s32 gameplayVerdict(const s32* rooms, coord3d* pos, f32 radius, s32 fogtest) {
    if (!portD466Active()) {
        return 1;
    }
    bool seen = false;
    // One visible room is enough, and an empty list leaves the verdict at 0.
    for (s32 i = 0; rooms[i] >= 0 && !seen; i++) {
        seen = portRoomGameplayVisible(rooms[i]) != 0;
    }
    if (!seen || !portFogPositionVisibleGameplay(pos, radius)) {
        return 0;
    }
    if (fogtest && !farFogVisibleGameplay(pos, radius)) {
        return 0;
    }
    if (portD468ClampActive() && g_CurrentPlayer != nullptr) {
        // Shrinks a copy, so the player's own screen box keeps its size.
        bbox2d box = g_CurrentPlayer->screensize;
        portD468ShrinkBox(&box);
        if (!camIsPosInScreenBox(pos, radius, &box)) {
            return 0;
        }
    }
    return 1;
}

} // namespace

s32 sub_GAME_7F054C58(coord3d* pos, f32 size) {
    return farFogVisible(pos, size,
                         portLodScaleOwnFov() * (getPlayer_c_lodscalez() / portDrawDistanceMultiplier()));
}

// Relies on prop->zDepth being current, since the depth is not worked out here. The fade is linear
// between NearFog and MaxVisRange: with 1000 and 2000, a scaled range of 1750 gives 0.25. Testing
// MaxVisRange first means the division is only reached when MaxVisRange exceeds NearFog, so its
// divisor is positive.
f32 chrobjFogVisRangeRelated(PropRecord* prop, f32 size) {
    const auto* nf = fogGetNearFogValuesP();
    if (nf == nullptr || prop->zDepth <= nf->MaxObfuscationRange) {
        return 1.0f;
    }
    const f32 range = (nf->MaxObfuscationRange + (prop->zDepth - nf->MaxObfuscationRange) * 100.0f / size) *
                      getPlayer_c_lodscalez() / portDrawDistanceMultiplier() * portLodScaleOwnFov();
    if (range >= nf->MaxVisRange) {
        return 0.0f;
    }
    if (range > nf->NearFog) {
        return (nf->MaxVisRange - range) / (nf->MaxVisRange - nf->NearFog);
    }
    return 1.0f;
}

s32 getPropCombinedRoomsBBox2D(PropRecord* prop, bbox2d* box) {
    s32 rooms[kPropRoomsLen + 1];
    chraiGetPropRoomIds(prop, rooms);
    s32 found = 0;
    for (s32 i = 0; rooms[i] >= 0; i++) {
        bbox2d b;
        if (!bgGet2dBboxByRoomId(rooms[i], &b)) {
            continue;
        }
        // The first box found is copied whole, so the caller need not initialise `box`; it stays
        // untouched when 0 is returned.
        if (!found) {
            *box = b;
        } else {
            box->minx = std::fmin(box->minx, b.minx);
            box->miny = std::fmin(box->miny, b.miny);
            box->maxx = std::fmax(box->maxx, b.maxx);
            box->maxy = std::fmax(box->maxy, b.maxy);
        }
        found = 1;
    }
    return found;
}

s32 posIsOnScreen(PropRecord* prop, coord3d* pos, f32 radius, s32 fogtest) {
    // With portD466Active off the stored verdict is 1 on every path, whatever this function
    // returns. With it on, a position that is not seen stores 0.
    const s32 notSeen = portD466Active() ? 0 : 1;
    s32 rooms[kPropRoomsLen + 1];
    chraiGetPropRoomIds(prop, rooms);
    bool drawn = false;
    for (s32 i = 0; rooms[i] >= 0 && !drawn; i++) {
        drawn = drawnForProp(prop, rooms[i]);
    }
    if (!drawn || !fogPositionIsVisibleThroughFog(pos, radius) ||
        (fogtest && !sub_GAME_7F054C58(pos, radius))) {
        portD466SetLastPosVerdict(notSeen);
        return 0;
    }
    bbox2d box;
    // When none of the rooms has a screen box the test falls back to the whole view.
    const s32 inView = getPropCombinedRoomsBBox2D(prop, &box) ? camIsPosInScreenBox(pos, radius, &box)
                                                              : camIsPosInScreen(pos, radius);
    const coord3d* eye = tolvviewGetCurrentPlayersPosition();
    bool near = true;
    if (eye != nullptr) {
        const f32 dx = pos->x - eye->x;
        const f32 dy = pos->y - eye->y;
        const f32 dz = pos->z - eye->z;
        near = dx * dx + dy * dy + dz * dz <= kMaxDistSq;
    }
    if (!inView || !near) {
        portD466SetLastPosVerdict(notSeen);
        return 0;
    }
    // The two answers can differ: the function returns 1 because the sphere can be drawn, while
    // the stored verdict may be 0 because gameplay is not to count it as seen.
    portD466SetLastPosVerdict(gameplayVerdict(rooms, pos, radius, fogtest));
    return 1;
}
