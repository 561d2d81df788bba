// Hit-scan shots: the background search, the prop tests nearest first, hit recording with
// penetration and blocking, and the marks a shot leaves on the background.
#include "game/prop/hitscan.h"

#include <cmath>
#include <vector>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/chr/chr_hits.h"
#include "game/math/matrix.h"
#include "game/player/combat_stats.h"
#include "game/player/gun_aim.h"
#include "game/player/gun_projectiles.h"
#include "game/player/hand_state.h"
#include "game/player/impact_sounds.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/movetolv.h"
#include "game/player/tolvintro.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvview.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/impacts.h"
#include "game/prop/objhit.h"
#include "game/prop/objhittest.h"
#include "game/chr/chr_senses.h"
#include "game/prop/propbounds.h"
#include "game/stage/bg.h"
#include "game/stage/bg_ray.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_vis.h"
#include "game/stage/objective.h"
#include "game/stage/lights.h"
#include "game/stage/sparks.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "game/tex/texpool.h"
#include "game/prop/explosions.h"

namespace {

// Turns a fired hand into hits. chraiUseHeldItem picks the action for the item, and for guns
// chraiFireHitScanRay moves the aim from view to world space and follows the stand tiles and rooms
// to find where the background stops the shot. That depth goes into shot.maxdist before the props
// are tested, and each prop test may record a hit through chrpropAddBulletHit, which shortens
// maxdist further. Only after the tests are the recorded hits applied, and the background is
// marked last, if the shot still gets that far. The room searches share one visited array, so no
// room is tested twice for a shot.
constexpr f32 kFarReach = 65536.0f;
// Compared with depth along the view, not with the straight distance.
constexpr f32 kWatchLaserReach = 300.0f;
constexpr s32 kMaxListedRooms = 100;

s32 shootThrough(s32 weapon) {
    WeaponStats* s = get_ptr_item_statistics(weapon);
    return s != nullptr ? s->ObjectsShootThrough : 0;
}

// Room 0 counts as "no room" throughout, which is why the searches start at 1 and use 0 as their
// "nothing hit" result.
bool roomHasGeometry(s32 room) {
    return g_BgRoomInfo != nullptr && g_BgRoomTable != nullptr && room > 0 && room < getMaxNumRooms() &&
           g_BgRoomTable[room].pPointTableBin != 0;
}

bool isLight(s32 texture) {
    return texture >= 0 && check_if_imageID_is_light(texture);
}

// Background tests report positions in the rooms' own scale. This must be applied exactly once to
// a hit: the two first-pass searches leave it to the caller, while
// chrpropFindCloserBgHitInVisibleRooms converts its own candidates.
void toWorld(HitThing* hit) {
    const f32 k = get_room_data_float2();
    for (f32& v : hit->hitpos.f) {
        v *= k;
    }
}

// One room test of the searches: marks the room, skips rooms without geometry or missed boxes.
bool testRoom(s32 room, coord3d* from, coord3d* to, coord3d* dir, coord3d* scaled, u8* visited,
              HitThing* hit) {
    // Marked before the box test, so a room that is missed is not tried again either. The index is
    // not checked here; callers pass rooms within the array.
    visited[room] = 1;
    if (!chrpropRayIntersectsRoomBbox(room, scaled, dir)) {
        return false;
    }
    return bgTestBulletHitBackground(from, to, room, hit) != 0;
}

// The view looks along negative z, so the sign is turned to make depth grow away from the viewer.
f32 viewDepth(const coord3d& world) {
    coord3d p = world;
    coord3d out;
    matrix_4x4_transform_vector(camGetWorldToScreenMtxf(), &p, &out);
    return -out.z;
}

// A shot without a texture (-1) ends up as HIT_DEFAULT, so the result can be used as an index into
// the sound table.
s32 surfaceClass(s32 texture) {
    if (texture < 0 || g_Textures == nullptr || texture >= g_TexturesCount) {
        return HIT_DEFAULT;
    }
    return static_cast<s32>(imageEntryHitTexture(g_Textures[texture]));
}

// Where the line from `start` along `dir` meets the stand-tile edge the last walk stopped at.
void floorEdgeStop(coord3d* start, coord3d* dir, coord3d* out) {
    coord3d a, b;
    // Without an edge the stop is the start itself, which gives the shot no length.
    if (!getCollisionEdge_maybe(&a, &b)) {
        *out = *start;
        return;
    }
    chrlvLineLineIntersection(&a, &b, start, dir, out);
}

} // namespace

// Records one hit while keeping the list within what the weapon can pass through. Slots are reused
// as soon as their prop is null, so the list is not in order of distance.
void chrpropAddBulletHit(ShotData* shot, PropRecord* prop, f32 dist, s32 hitpart, ModelNode* node,
                         HitThing* hit, s32 room, s32 unk44, Model* model, s32 countsAsPenetration,
                         s32 blocksFurtherHits) {
    BulletHit* hits = shot->hits;
    if (countsAsPenetration) {
        s32 n = 0, iF = -1;
        f32 top = 0.0f, before = 0.0f;
        // Counts the recorded penetrating hits and finds the farthest one, the first to go when a
        // new hit needs its place.
        for (s32 i = 0; i < kShotHits; i++) {
            if (hits[i].prop == nullptr || !hits[i].countsAsPenetration) {
                continue;
            }
            n++;
            if (iF < 0 || hits[i].dist > top) {
                before = iF < 0 ? 0.0f : top;
                top = hits[i].dist;
                iF = i;
            }
        }
        const s32 limit = shootThrough(shot->weapon);
        // The allowance is used up, so the farthest penetrating hit is dropped in favour of the
        // new one. With an allowance of 1, a hit recorded at 500 and a new one at 300, the 500
        // goes and maxdist becomes 300. With an allowance of 2, hits at 200 and 600 and a new one
        // at 400, the 600 goes and maxdist becomes 400.
        if (n >= limit && iF >= 0) {
            hits[iF].prop = nullptr;
            shot->maxdist = dist > before ? dist : before;
            for (s32 i = 0; i < kShotHits; i++) {
                if (hits[i].prop != nullptr && !hits[i].countsAsPenetration && hits[i].dist > before) {
                    hits[i].prop = nullptr;
                }
            }
        } else if (n + 1 == limit && shot->maxdist > dist) {
            // This hit uses the last of the allowance, so nothing behind it needs to be recorded.
            shot->maxdist = dist;
        }
    }
    // Something solid: hits already recorded behind it are withdrawn and the reach ends here. The
    // two weapons named are exempt and carry on through it.
    if (blocksFurtherHits && shot->weapon != ITEM_RUGER && shot->weapon != ITEM_SILVERWPPK) {
        for (s32 i = 0; i < kShotHits; i++) {
            if (hits[i].prop != nullptr && hits[i].dist > dist) {
                hits[i].prop = nullptr;
            }
        }
        shot->maxdist = dist;
    }
    // Takes the first free slot; when all are taken the hit is lost without notice. The HitThing
    // is copied, so the caller can reuse its own.
    for (s32 i = 0; i < kShotHits; i++) {
        if (hits[i].prop == nullptr) {
            BulletHit& h = hits[i];
            h.dist = dist;
            h.prop = prop;
            h.hitpart = hitpart;
            h.node = node;
            h.hit = *hit;
            h.room = room;
            h.unk44 = reinterpret_cast<ModelNode*>(static_cast<intptr_t>(unk44));
            h.model = model;
            h.countsAsPenetration = countsAsPenetration;
            return;
        }
    }
}

// start must be in the same scale as the room bounds, which is why the searches pass their scaled
// start here and the unscaled one to the triangle test. The bounds are cut to whole numbers
// towards zero. Rooms without geometry count as missed.
s32 chrpropRayIntersectsRoomBbox(s32 room, coord3d* start, coord3d* dir) {
    if (!roomHasGeometry(room)) {
        return 0;
    }
    const s_room_info& ri = g_BgRoomInfo[room];
    const s32 lo[3] = {static_cast<s32>(ri.minbounds.x), static_cast<s32>(ri.minbounds.y),
                       static_cast<s32>(ri.minbounds.z)};
    const s32 hi[3] = {static_cast<s32>(ri.maxbounds.x), static_cast<s32>(ri.maxbounds.y),
                       static_cast<s32>(ri.maxbounds.z)};
    return bgTestRayIntersectsBbox(start, dir, lo, hi);
}

// A 1 means the room can be skipped, so afterwards only rooms whose box the ray meets still hold
// 0. Marks that were already set are kept, and room 0 is not touched. The array needs at least
// count bytes, and from is handed on unscaled.
void chrpropFlagRoomsFromRayTest(s32 /*ignored*/, coord3d* from, coord3d* to, u8* rooms, s32 count) {
    coord3d dir = {{to->x - from->x, to->y - from->y, to->z - from->z}};
    for (s32 room = 1; room < count; room++) {
        if (rooms[room] == 0 && !chrpropRayIntersectsRoomBbox(room, from, &dir)) {
            rooms[room] = 1;
        }
    }
}

// Walks outwards from the start room through connected rooms and returns the first room with a
// hit. That is the first in order of connection, not necessarily the nearest, so the caller
// follows up with the visible rooms.
s32 chrpropFindFirstBgHitInConnectedRooms(s32 startroom, coord3d* from, coord3d* to, coord3d* dir,
                                          coord3d* scaled, u8* visited, HitThing* hit) {
    const s32 count = getMaxNumRooms();
    if (startroom <= 0 || startroom >= count) {
        return 0;
    }
    std::vector<u8> queued(static_cast<size_t>(count), 0);
    std::vector<s32> queue;
    queue.reserve(static_cast<size_t>(count));
    queue.push_back(startroom);
    queued[static_cast<size_t>(startroom)] = 1;
    for (size_t at = 0; at < queue.size(); at++) {
        const s32 room = queue[at];
        // A room tested before is not tested again, but its neighbours are still followed;
        // otherwise the search would end at once at a start room that is already marked.
        if (!visited[room] && testRoom(room, from, to, dir, scaled, visited, hit)) {
            return room;
        }
        s32 next[kMaxListedRooms];
        const s32 n = bgGetConnectedRooms(room, next, kMaxListedRooms);
        for (s32 i = 0; i < n; i++) {
            // The separate queued marks put each room in the queue once, so loops of connected
            // rooms come to an end.
            if (next[i] > 0 && next[i] < count && !queued[static_cast<size_t>(next[i])]) {
                queued[static_cast<size_t>(next[i])] = 1;
                queue.push_back(next[i]);
            }
        }
    }
    return 0;
}

// Used when the stage has no portals to follow. It tests every room and compares squared world
// distances, so no square root is needed. The output hit is written only when a room is found.
s32 chrpropFindClosestBgHitRoom(s32 /*room*/, coord3d* from, coord3d* to, coord3d* dir, coord3d* scaled,
                                u8* visited, HitThing* hit) {
    const f32 k = get_room_data_float2();
    f32 best = kShotReachAll;
    s32 bestroom = 0;
    const s32 count = getMaxNumRooms();
    for (s32 room = 1; room < count; room++) {
        // Fresh for each room, so nothing from an earlier candidate is carried over.
        HitThing h{};
        if (visited[room] || !testRoom(room, from, to, dir, scaled, visited, &h)) {
            continue;
        }
        const f32 dx = h.hitpos.x * k - from->x, dy = h.hitpos.y * k - from->y, dz = h.hitpos.z * k - from->z;
        f32 d = dx * dx + dy * dy + dz * dz;
        if (isLight(h.texturenum)) {
            // A light wins over a surface in nearly the same place. With the wall at a squared
            // distance of 100 and the lamp at 103, the lamp counts as 99 and is chosen.
            d -= 4.0f;
        }
        if (d < best) {
            best = d;
            bestroom = room;
            *hit = h;
        }
    }
    return bestroom;
}

// Holds when the hit lies between start and best on each axis the shot moves along. From 0 towards
// a best of 100, a hit at 60 is closer, while another at exactly 100 is refused, so on a tie the
// earlier hit stays.
bool chrpropBgHitIsCloser(const coord3d* start, const coord3d* hit, const coord3d* best) {
    for (s32 a = 0; a < 3; a++) {
        const f32 s = start->f[a], nw = hit->f[a], b = best->f[a];
        // Along an axis the shot does not move no hit can lie strictly between: it would refuse
        // every closer hit of a level or axis-aligned shot.
        if (b == s) {
            continue;
        }
        if (!((s <= nw && nw < b) || (b < nw && nw <= s))) {
            return false;
        }
    }
    return true;
}

// besthit must already be in world units if bestroom is above 0, because it is compared with
// converted candidates. With no hit so far the first candidate is taken as it is. Without a closer
// one, both besthit and bestroom come back unchanged.
s32 chrpropFindCloserBgHitInVisibleRooms(coord3d* from, coord3d* to, coord3d* dir, coord3d* scaled,
                                         u8* visited, HitThing* besthit, s32 bestroom) {
    u8 list[kMaxListedRooms];
    const s32 n = bgCopyVisibleRoomsToList(list, kMaxListedRooms);
    const s32 count = getMaxNumRooms();
    for (s32 i = 0; i < n; i++) {
        const s32 room = list[i];
        HitThing h{};
        if (room <= 0 || room >= count || visited[room] ||
            !testRoom(room, from, to, dir, scaled, visited, &h)) {
            continue;
        }
        toWorld(&h);
        if (bestroom <= 0 || chrpropBgHitIsCloser(from, &h.hitpos, &besthit->hitpos)) {
            *besthit = h;
            bestroom = room;
        }
    }
    return bestroom;
}

void chraiDefaultWeaponFireHandler(s32 hand) {
    coord3d origin, dir;
    // Origin and direction are in view space; chraiFireHitScanRay turns them into world space.
    bullet_path_from_screen_center(&origin, &dir, hand);
    chraiFireHitScanRay(hand, &origin, &dir);
}

void chraiFireHitScanRay(s32 hand, coord3d* viewOrigin, coord3d* viewDir) {
    if (g_CurrentPlayer == nullptr) {
        return;
    }
    ShotData shot{};
    shot.viewOrigin = *viewOrigin;
    shot.viewDir = *viewDir;
    shot.weapon = getCurrentPlayerWeaponId(hand);
    shot.maxdist = kShotReachAll;
    Mtxf* v2w = currentPlayerGetViewToWorldMtxf();
    // The origin is a point and gets the full transform, while the direction is only rotated.
    matrix_4x4_transform_vector(v2w, &shot.viewOrigin, &shot.gunpos);
    matrix_4x4_rotate_vector(v2w, &shot.viewDir, &shot.dir);

    coord3d* me = tolvviewGetCurrentPlayersPosition();
    StandTile* tile = g_CurrentPlayer->field_488.current_tile_ptr;
    bool bgHit = false, edgeStop = false;
    HitThing bg{};
    s32 room = 0;
    f32 depth = kShotReachAll;
    coord3d end = shot.gunpos;
    StandTile* endTile = nullptr;
    // First walks the floor from the player to the gun. If that is blocked, the gun pokes through
    // an edge: the background search is skipped and no mark is left, but props are still tested
    // with unlimited reach.
    if (tile != nullptr &&
        walkTilesBetweenPoints_NoCallback(&tile, me->x, me->z, shot.gunpos.x, shot.gunpos.z)) {
        for (s32 i = 0; i < 3; i++) {
            end.f[i] = shot.gunpos.f[i] + kFarReach * shot.dir.f[i];
        }
        // The walk moves tile along, so afterwards it is the last tile under the shot. If it stops
        // early, end is pulled in to the edge where the floor ran out.
        if (!walkTilesBetweenPoints_NoCallback(&tile, shot.gunpos.x, shot.gunpos.z, end.x, end.z)) {
            floorEdgeStop(&shot.gunpos, &shot.dir, &end);
            edgeStop = true;
        }
        endTile = tile;
        const s32 startroom = endTile != nullptr ? getTileRoom(endTile) : 0;

        // The rooms the search has tested, one byte for every room the stage has.
        std::vector<u8> visited(static_cast<size_t>(getMaxNumRooms() > 256 ? getMaxNumRooms() : 256), 0);
        stanResetHits();
        coord3d from = *me;
        coord3d segdir = {{end.x - from.x, end.y - from.y, end.z - from.z}};
        const f32 sc = get_room_data_float1() * bgGetLevelVisibilityScale();
        coord3d scaled = {{from.x * sc, from.y * sc, from.z * sc}};
        if (startroom >= 0 && startroom < static_cast<s32>(visited.size())) {
            // Marked by hand because the next test calls the background function directly instead
            // of testRoom.
            visited[static_cast<size_t>(startroom)] = 1;
        }
        // The room where the walk ended is tried first. If that fails, the search spreads from the
        // player's own room through the portals, or tries all rooms when there are none.
        if (bgTestBulletHitBackground(&from, &end, startroom, &bg) && startroom > 0) {
            room = startroom;
        } else if (g_BgPortalCount > 0) {
            StandTile* own = g_CurrentPlayer->field_488.current_tile_ptr;
            room = chrpropFindFirstBgHitInConnectedRooms(own ? getTileRoom(own) : 0, &from, &end, &segdir,
                                                         &scaled, visited.data(), &bg);
        } else {
            room = chrpropFindClosestBgHitRoom(startroom, &from, &end, &segdir, &scaled, visited.data(), &bg);
        }
        // Converted before the visible rooms are searched, since that search compares in world
        // units.
        if (room > 0) {
            toWorld(&bg);
        }
        room = chrpropFindCloserBgHitInVisibleRooms(&from, &end, &segdir, &scaled, visited.data(), &bg, room);
        if (room > 0) {
            bgHit = true;
            depth = viewDepth(bg.hitpos);
            shot.maxdist = depth;
        } else if (edgeStop) {
            depth = viewDepth(end);
            shot.maxdist = depth;
        }
        if (shot.weapon == ITEM_WATCHLASER && shot.maxdist > kWatchLaserReach) {
            shot.maxdist = kWatchLaserReach;
        }
        if (!bgHit && edgeStop) {
            // Gives the puff and spark a room when no background hit supplied one.
            room = startroom;
        }
    }

    // Nearest first: the on-screen list is sorted far to near.
    for (PropRecord** it = g_LastOnScreenProp; it != nullptr && it > g_OnScreenPropList;) {
        // Going from near to far lets each recorded hit shorten maxdist for the props behind it.
        // The shooter's own prop is left out, and other players count only when they have a
        // character.
        PropRecord* prop = *--it;
        if (prop == nullptr) {
            continue;
        }
        if (prop->type == PROP_TYPE_CHR ||
            (prop->type == PROP_TYPE_VIEWER && prop != g_CurrentPlayer->prop && prop->chr != nullptr)) {
            chrTestHit(prop, &shot);
        } else if (prop->type == PROP_TYPE_OBJ || prop->type == PROP_TYPE_DOOR ||
                   prop->type == PROP_TYPE_WEAPON) {
            sub_GAME_7F04E9BC(prop, &shot);
        }
    }

    const s32 limit = shootThrough(shot.weapon);
    s32 through = 0;
    // Applied after all tests, because a later test may still withdraw a hit recorded earlier. A
    // withdrawn hit shows as a null prop.
    for (BulletHit& h : shot.hits) {
        if (h.prop == nullptr) {
            continue;
        }
        if (h.prop->type == PROP_TYPE_CHR || h.prop->type == PROP_TYPE_VIEWER) {
            chrHandleBulletHit(&shot, &h);
        } else if (h.prop->type == PROP_TYPE_OBJ || h.prop->type == PROP_TYPE_DOOR ||
                   h.prop->type == PROP_TYPE_WEAPON) {
            objHit(&shot, &h);
        }
        // Once as many penetrating hits were applied as the weapon can pass through, the shot
        // never reaches the background, so neither a mark nor a puff is made there.
        if (h.countsAsPenetration && ++through == limit) {
            bgHit = false;
            edgeStop = false;
        }
    }
    if (!bgHit && !edgeStop) {
        return;
    }

    coord3d point;
    s32 texture = -1;
    if (bgHit) {
        point = bg.hitpos;
        texture = bg.texturenum;
    } else {
        // Without a surface the point lies at the far end of the ray, not at the floor edge, and
        // texture stays -1.
        for (s32 i = 0; i < 3; i++) {
            point.f[i] = shot.gunpos.f[i] + kFarReach * shot.dir.f[i];
        }
    }
    // Out of the laser's reach: the beam is still shown by its tracer, but no impact, puff or
    // spark is created.
    if (shot.weapon == ITEM_WATCHLASER && depth > kWatchLaserReach) {
        for (s32 i = 0; i < 3; i++) {
            point.f[i] -= 26.0f * shot.dir.f[i];
        }
        gunSetTracerTarget(&point);
        return;
    }
    const s32 cls = surfaceClass(texture);
    if (bgHit) {
        image_sound* snd = g_HitTypeSounds[cls];
        // The length is tested because it is the divisor that picks a random impact type from the
        // list.
        if (snd != nullptr && snd->thing2 != nullptr && snd->thing2_len > 0 &&
            shot.weapon != ITEM_WATCHLASER) {
            const s16 type = snd->thing2[randomGetNext() % static_cast<u32>(snd->thing2_len)];
            explosionCreateBulletImpact(&point, &bg.normal, type, static_cast<s16>(room), nullptr, -1, 0);
        }
        if (isLight(texture)) {
            lightFixtureBreak(bg.tricmd, bg.unk28, room);
        }
    }
    recall_joy2_hits_edit_flag(shot.weapon, &point, texture);
    // Water and snow get no puff. Elsewhere it is explosion type 1 without scorch, credited to the
    // shooter, with a room list of one entry and its end marker.
    if (cls != HIT_WATER && cls != HIT_SNOW) {
        u8 rooms[2] = {static_cast<u8>(room), 255};
        explosionCreate(nullptr, &point, endTile, 1, 0, get_cur_playernum(), rooms, 0);
    }
    // Pulls the point 26 units back along the shot, so that the tracer and spark end in front of
    // the surface. This has to follow the impact and the puff, which use the exact point.
    for (s32 i = 0; i < 3; i++) {
        point.f[i] -= 26.0f * shot.dir.f[i];
    }
    gunSetTracerTarget(&point);
    bullet_spark_create(&point, 1, 26.0f, room);
}

void chraiCheckUseHeldItems(void) {
    chraiCheckUseHeldItem(GUNRIGHT);
    chraiCheckUseHeldItem(GUNLEFT);
}

void chraiCheckUseHeldItem(s32 hand) {
    if (!get_hands_firing_status(hand)) {
        return;
    }
    chraiUseHeldItem(hand, getCurrentPlayerWeaponId(hand));
}

// Chooses what firing does for each item. Items that fall to the default are counted as one shot
// and traced as one ray, so a new item that should not shoot needs a case of its own.
void chraiUseHeldItem(s32 hand, s32 item) {
    switch (item) {
    case ITEM_FIST:
    case ITEM_KNIFE:
        chraiFistAttackHandler(hand, item);
        return;
    case ITEM_SHOTGUN:
    case ITEM_AUTOSHOT:
        inc_curplayer_hitcount_with_weapon(item, SHOT_REGISTER_TOTAL);
        // Five separate rays, each with its own path, but only one shot is counted for the
        // statistics.
        for (s32 i = 0; i < 5; i++) {
            chraiDefaultWeaponFireHandler(hand);
        }
        return;
    case ITEM_TRIGGER:
        trigger_remote_mine_detonation();
        return;
    case ITEM_TANKSHELLS:
        gunFireTankShell(hand);
        return;
    case ITEM_CAMERA:
        objectiveTakePictureHandler();
        return;
    case ITEM_WATCHMAGNETATTRACT:
        g_CurrentPlayer->magnetattracttime = 0;
        return;
    // These items do nothing at this point; the cases are there to keep them from being fired as
    // guns.
    case ITEM_THROWKNIFE:
    case ITEM_ROCKETLAUNCH:
    case ITEM_GRENADE:
    case ITEM_TIMEDMINE:
    case ITEM_PROXIMITYMINE:
    case ITEM_REMOTEMINE:
    case ITEM_BOMBCASE:
    case ITEM_PLASTIQUE:
    case ITEM_FLAREPISTOL:
    case ITEM_PITONGUN:
    case ITEM_BUG:
    case ITEM_MICROCAMERA:
    case ITEM_QUILLFERNKEY:
    case ITEM_TOKEN:
        return;
    default:
        inc_curplayer_hitcount_with_weapon(item, SHOT_REGISTER_TOTAL);
        chraiDefaultWeaponFireHandler(hand);
        return;
    }
}

// Strikes every body that passes the tests, not just the nearest, since the loop does not stop at
// the first.
void chraiFistAttackHandler(s32 hand, s32 item) {
    constexpr s16 PUNCHING_AIR_SFX = 105;
    const s32 me = get_cur_playernum();
    const f32 h = tolvviewGetPlayerDuckingHeightRelated(me);
    const s32 held = getCurrentWeaponOrItem();
    // Depends on the item currently held, not on the item passed in for the attack.
    const f32 reach = held == ITEM_SNIPERRIFLE ? 100.0f : 50.0f;
    bool struck = false;
    for (PropRecord** it = g_LastOnScreenProp; it != nullptr && it > g_OnScreenPropList;) {
        PropRecord* prop = *--it;
        // A cheap first cut by depth before the model's extents are worked out.
        if (prop == nullptr || prop->zDepth >= 500.0f) {
            continue;
        }
        const bool body =
            prop->type == PROP_TYPE_CHR ||
            (prop->type == PROP_TYPE_VIEWER && prop != g_CurrentPlayer->prop && prop->chr != nullptr);
        if (!body || prop->chr == nullptr || prop->chr->model == nullptr) {
            continue;
        }
        f32 lo[3], hi[3];
        for (s32 axis = 0; axis < 3; axis++) {
            modelGetAxisExtents(prop->chr->model, &hi[axis], &lo[axis], axis);
        }
        // The model's box must enclose the centre line of the view on x and y, and its near face
        // may be no farther ahead than reach. Ahead is negative z, so with a reach of 50 a near
        // face at -40 is struck and one at -60 is not.
        if (!(lo[0] <= 0.0f && hi[0] >= 0.0f && lo[1] <= 0.0f && hi[1] >= 0.0f && lo[2] <= 0.0f &&
              hi[2] >= -reach)) {
            continue;
        }
        StandTile* tile = g_CurrentPlayer->field_488.current_tile_ptr;
        coord3d* from = tolvviewGetCurrentPlayersPosition();
        // The line test moves the local tile along, so comparing it with the target's tile
        // afterwards confirms that the walk really ended where the target stands.
        if (tile == nullptr ||
            !stanTestLineUnobstructed(&tile, from->x, from->z, prop->pos.x, prop->pos.z, 19, h, h, h, h) ||
            tile != prop->stan) {
            continue;
        }
        const s32 crouch = currentPlayerGetCrouchPos();
        // The body part follows from the attacker's stance, not from where the blow lands.
        const s32 part = crouch == 1 ? HIT_GENERAL : crouch == 0 ? HIT_GENERALHALF : HIT_CHEST;
        coord3d origin, vdir, wdir;
        bullet_path_from_screen_center(&origin, &vdir, hand);
        matrix_4x4_rotate_vector(currentPlayerGetViewToWorldMtxf(), &vdir, &wdir);
        if (handles_shot_actors(prop->chr, part, &wdir, item, 1)) {
            recall_joy2_hits_edit_detail_edit_flag(item, prop, -1);
        }
        // Set even when the blow has no effect, because the air sound below is for swings that met
        // nobody.
        struck = true;
    }
    if (item == ITEM_FIST && !struck && g_musicSfxBufferPtr != nullptr) {
        sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), PUNCHING_AIR_SFX, nullptr);
    }
}
