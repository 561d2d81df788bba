// Stand-tile walks and collision tests over the loaded tile file.
#include "game/stage/stanwalk.h"

#include <cmath>

#include "game/prop/chrprop.h"
#include "game/prop/prop_limits.h"
#include "game/prop/roomblocks.h"
#include "game/prop/propinteract.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"

// Follows the links between floor tiles along a segment, outward from a circle or breadth-first,
// and tests the walls and prop outlines met on the way. The segment and circle tests first search
// the tiles, collecting the rooms they touch through a callback, then test the props of those
// rooms. Tile tests run in file units and prop tests in world units. What stopped a test is left
// in the globals below, so it has to be read before another walk or search overwrites it.
StandTile* stanSavedColl_tile = nullptr;
s32 stanSavedColl_pointI = 0;
// Nonzero once the two points below describe an edge; getCollisionEdge_maybe uses them only while
// the saved tile is null.
s32 D_800413BC = 0;
coord2d stanSavedColl_pntA = {};
coord2d stanSavedColl_pntB = {};
PropRecord* stanSavedColl_posData = nullptr;
// Fraction of the last tested line that was free, from 0 to 1; it is 1 when nothing stopped the
// line.
f32 stanSavedColl_someMin = 1.0f;
StandTile* dword_CODE_bss_8007BA0C = nullptr;
// stanFillSearch stops adding at kFillLimit, so its list stays inside these 352 slots.
StandTile* bfsTileStack[352];

namespace {

// The largest finite f32, returned for "never touches", so it loses each comparison with a real
// travel length.
constexpr f32 kFarAway = 3.4028235e38f;
// The walk counts down from this to 1, which allows 501 steps across edges; a line still leaving
// the 502nd tile is reported as stopped.
constexpr s32 kWalkSteps = 502;
constexpr s32 kLocusLimit = 40;
// The limit is tested only after a whole tile has been handled. A tile can start with 40 entries
// listed and add one per edge, and a checked file has at most 10 points per tile, so 50 slots can
// be filled.
constexpr s32 kLocusList = kLocusLimit + 10 + 2; // the limit plus one tile's neighbours
constexpr s32 kFillLimit = 350;
constexpr s32 kPropRooms = 20;

// A number from the room lists names a record of the pool; anything else is no prop.
PropRecord* propByIndex(s16 index) {
    return index >= 0 && index < g_MaxProps ? &g_Props[index] : nullptr;
}
s16* lookupList() {
    return ptr_list_object_lookup_indices;
}
const StanPropSource kPropServices = {roomGetProps, lookupList, propByIndex, propIsOfCdType,
                                      chraiGetCollisionBounds};
// Never null: the setter puts the default source back when given null. forEachProp compares this
// address to choose between direct and indirect calls.
const StanPropSource* s_props = &kPropServices;

// The y member of a coord2d holds z throughout these tests.
coord2d pt2(f32 x, f32 z) {
    coord2d p;
    p.x = x;
    p.y = z;
    return p;
}

// The walks and crossings ask these for every edge they pass: kept inline in them.
[[gnu::always_inline]] inline s32 rotDir(f32 ux, f32 uz, f32 vx, f32 vz) {
    // The sign of a - b is the side of u on which v lies; the two products are compared rather
    // than subtracted.
    const f32 a = ux * vz;
    const f32 b = uz * vx;
    if (a > b) {
        return 1;
    }
    // Here u and v are parallel. For u = (4, 0), v = (-1, 0) gives -1 (behind), (6, 0) gives 1
    // (past the tip) and (2, 0) gives 0 (on u). Collinear points off opposite ends thus get
    // opposite signs, just like points on two sides.
    if (a < b || ux * vx < 0.0f || uz * vz < 0.0f) {
        return -1;
    }
    return vx * vx + vz * vz > ux * ux + uz * uz ? 1 : 0;
}

// Each product is negative when the ends of one segment lie on opposite sides of the other, and 0
// when an end lies on it. A passable edge also accepts 0; a wall needs both products negative.
// With a = (0, 0), b = (4, 0), p = (4, 0) and q = (4, 3) both products are 0: the line meets a
// linked edge there but does not hit a wall.
[[gnu::always_inline]] inline bool segmentsMeet(const coord2d* a, const coord2d* b, const coord2d* p,
                                                const coord2d* q, bool passable) {
    const f32 abx = b->x - a->x, abz = b->y - a->y;
    const s32 e = rotDir(abx, abz, p->x - a->x, p->y - a->y) * rotDir(abx, abz, q->x - a->x, q->y - a->y);
    // The answer is the larger of the two products below a bound: a first product at or above it
    // (p and q on one side of ab, the usual case) decides alone.
    if (e >= (passable ? 1 : 0)) {
        return false;
    }
    const f32 pqx = q->x - p->x, pqz = q->y - p->y;
    const s32 h = rotDir(pqx, pqz, a->x - p->x, a->y - p->y) * rotDir(pqx, pqz, b->x - p->x, b->y - p->y);
    const s32 m = e > h ? e : h;
    return passable ? m < 1 : m < 0;
}

// The prop services called directly (the usual case) or through a test's source.
struct DirectProps {
    static void getProps(const s16* rooms) { roomGetProps(rooms); }
    static s16* list() { return lookupList(); }
    static PropRecord* prop(s16 index) { return propByIndex(index); }
    static s32 isOfCdType(PropRecord* prop, u32 kinds) { return propIsOfCdType(prop, kinds); }
    static void bounds(PropRecord* prop, coord2d** outline, s32* count, f32* top, f32* bottom) {
        chraiGetCollisionBounds(prop, outline, count, top, bottom);
    }
};
struct SourceProps {
    static void getProps(const s16* rooms) { s_props->getProps(rooms); }
    static s16* list() { return s_props->list(); }
    static PropRecord* prop(s16 index) { return s_props->prop(index); }
    static s32 isOfCdType(PropRecord* prop, u32 kinds) { return s_props->isOfCdType(prop, kinds); }
    static void bounds(PropRecord* prop, coord2d** outline, s32* count, f32* top, f32* bottom) {
        s_props->bounds(prop, outline, count, top, bottom);
    }
};

// getProps returns nothing itself; its answer is picked up through list(), so the order of the two
// calls matters. Rooms past the first kPropRooms are not searched.
template <class Props, class F> void forEachPropOf(const s32* rooms, s32 count, u32 cdtypes, F& f) {
    s16 list[kPropRooms + 1];
    s32 n = 0;
    for (; n < count && n < kPropRooms; n++) {
        list[n] = static_cast<s16>(rooms[n]);
    }
    // The array has one slot more than kPropRooms, so the end mark fits even when the room list is
    // full.
    list[n] = -1;
    Props::getProps(list);
    const s16* indices = Props::list();
    for (s32 k = 0; indices && indices[k] >= 0; k++) {
        PropRecord* prop = Props::prop(indices[k]);
        if (!prop || !Props::isOfCdType(prop, cdtypes)) {
            continue;
        }
        // These defaults drop a prop whose bounds call writes nothing. Requiring points > 0 also
        // keeps the remainder by points valid in the callbacks.
        coord2d* outline = nullptr;
        s32 points = 0;
        f32 top = 0.0f;
        f32 bottom = 0.0f;
        Props::bounds(prop, &outline, &points, &top, &bottom);
        if (outline && points > 0) {
            f(prop, outline, points, top, bottom);
        }
    }
}

// The props of the rooms (ended by -1), one call per prop of the kinds with an outline.
template <class F> void forEachProp(const s32* rooms, s32 count, u32 cdtypes, F&& f) {
    if (s_props == &kPropServices) {
        forEachPropOf<DirectProps>(rooms, count, cdtypes, f);
    } else {
        forEachPropOf<SourceProps>(rooms, count, cdtypes, f);
    }
}

// Each edge of a closed outline that the segment s->e crosses, with the crossing's fraction
// along s->e.
template <class F>
void forEachCrossing(const coord2d* outline, s32 points, const coord2d& s, const coord2d& e, F&& f) {
    for (s32 j = 0; j < points; j++) {
        const coord2d& a = outline[j];
        // The remainder closes the outline: with 4 points, j = 3 joins point 3 to point 0.
        const coord2d& b = outline[(j + 1) % points];
        // Passing true makes a mere touch of the outline count as a crossing.
        if (segmentsMeet(&s, &e, &a, &b, true)) {
            f(a, b, calculateSegmentIntersectionFraction(&s, &e, &a, &b));
        }
    }
}

// The collision record names a prop's outline edge a->b.
void recordPropEdge(const coord2d& a, const coord2d& b, PropRecord* prop) {
    // The tile is set to null because getCollisionEdge_maybe prefers it; a wall left from an
    // earlier walk would otherwise hide this prop edge.
    D_800413BC = 1;
    stanSavedColl_tile = nullptr;
    stanSavedColl_pointI = 0;
    stanSavedColl_pntA = a;
    stanSavedColl_pntB = b;
    stanSavedColl_posData = prop;
}

} // namespace

void stanSetPropSourceForTest(const StanPropSource* source) {
    // Only the pointer is kept, so the source must outlive its use here. Null restores the real
    // services.
    s_props = source ? source : &kPropServices;
}

// ---- planar helpers ----

s32 getRotationalDirectionBetween(f32 ux, f32 uz, f32 vx, f32 vz) {
    return rotDir(ux, uz, vx, vz);
}

bool sub_GAME_7F0B07BC(const coord2d* a, const coord2d* b, const coord2d* p, const coord2d* q,
                       bool passable) {
    return segmentsMeet(a, b, p, q, passable);
}

bool doSegmentsIntersect(f32 s1x, f32 s1z, f32 e1x, f32 e1z, f32 s2x, f32 s2z, f32 e2x, f32 e2z) {
    const coord2d a = pt2(s1x, s1z), b = pt2(e1x, e1z), p = pt2(s2x, s2z), q = pt2(e2x, e2z);
    return segmentsMeet(&a, &b, &p, &q, true);
}

// Only the position along the first segment is checked, so callers establish first that the
// segments meet. From (0, 0) to (10, 0) against (4, -1) to (4, 1), den is -20 and the numerator
// -8, giving 0.4.
f32 calculateSegmentIntersectionFraction(const coord2d* s1, const coord2d* e1, const coord2d* s2,
                                         const coord2d* e2) {
    const f32 den = (e1->y - s1->y) * (e2->x - s2->x) + (e1->x - s1->x) * (s2->y - e2->y);
    // Parallel segments have no single crossing point; 1 means the whole first segment is free.
    if (den == 0.0f) {
        return 1.0f;
    }
    const f32 t = ((s2->y - s1->y) * (e2->x - s2->x) + (s2->x - s1->x) * (s2->y - e2->y)) / den;
    // A crossing behind the start also yields 1, not 0, so it never shortens the line.
    if (t < 0.0f) {
        return 1.0f;
    }
    return t < 1.0f ? t : 1.0f;
}

// Measures to the infinite line through a and b, with the sign giving the side: for a = (0, 0), b
// = (4, 0), p = (1, 3) the result is -3. When a and b coincide there is no side, and the plain
// distance to the point is returned.
f32 stanGetSignedPointLineDistance(const coord2d* a, const coord2d* b, const coord2d* p) {
    const f32 ex = b->x - a->x, ez = b->y - a->y;
    const f32 len = std::sqrt(ex * ex + ez * ez);
    if (len == 0.0f) {
        return distBetweenPoints2d(b, p);
    }
    return ((p->x - a->x) * ez - ex * (p->y - a->y)) / len;
}

f32 distBetweenPoints2d(const coord2d* o, const coord2d* p) {
    const f32 dx = p->x - o->x, dz = p->y - o->y;
    return std::sqrt(dx * dx + dz * dz);
}

// Comparing the dot product with the squared edge length avoids a division. Both bounds are
// strict, so a foot exactly on an end gives false, as does an edge of zero length.
bool stanPointProjectsOntoEdge(const coord2d* a, const coord2d* b, const coord2d* p) {
    const f32 ex = b->x - a->x, ez = b->y - a->y;
    const f32 dot = (p->x - a->x) * ex + (p->y - a->y) * ez;
    return dot > 0.0f && dot < ex * ex + ez * ez;
}

// The circle is packed as radius in x and centre in y and z, and dir must have length 1. The
// result is how far the centre travels before the rim meets the point: radius 5 at the origin,
// moving along (1, 0) towards (10, 3), gives d = 3 and 10 - 4 = 6.
f32 pointLineDistanceWithRadius(const coord3d* circle, const coord2d* dir, const coord2d* point) {
    const f32 r = circle->x;
    const f32 cx = circle->y, cz = circle->z;
    const f32 d = dir->x * (point->y - cz) - dir->y * (point->x - cx);
    const f32 rest = r * r - d * d;
    // The point lies farther than the radius from the line of travel, so the rim passes it by.
    if (rest < 0.0f) {
        return kFarAway;
    }
    const f32 s = dir->x * (point->x - cx) + dir->y * (point->y - cz) - std::sqrt(rest);
    // A negative s blocks at once only if the point is in the circle and not behind its centre.
    // With radius 5 and d = 0, a point 3 ahead gives s = -2 and returns 0; a point 1 behind gives
    // s = -6, and 36 > 25 returns kFarAway, so the circle can move off it.
    if (s < 0.0f) {
        return s * s + d * d <= r * r ? 0.0f : kFarAway;
    }
    return s;
}

// Gives the fraction of the move at which the circle first meets the segment, 1 meaning it is not
// met. The segment is shifted by the radius towards the circle, and the sideways position of the
// centre then decides whether the flat side or one of the end points is tested.
f32 calculateRayToSegmentIntersectionNormalized(const coord3d* circle, const coord2d* a, const coord2d* b,
                                                const coord2d* move) {
    const f32 r = circle->x;
    const coord2d c = pt2(circle->y, circle->z);
    const f32 len = std::sqrt(move->x * move->x + move->y * move->y);
    if (len == 0.0f) {
        return 1.0f;
    }
    const coord2d u = pt2(move->x / len, move->y / len);
    auto pointTest = [&](const coord2d* end) {
        const f32 t = pointLineDistanceWithRadius(circle, &u, end);
        return t <= len ? t / len : 1.0f;
    };
    coord2d A = *a, B = *b;
    // A segment of zero length has no normal, and the division by slen below would fail, so it is
    // handled as a point.
    if (A.x == B.x && A.y == B.y) {
        return pointTest(&B);
    }
    const f32 sx = B.x - A.x, sz = B.y - A.y;
    const f32 slen = std::sqrt(sx * sx + sz * sz);
    coord2d n = pt2(sz / slen, -sx / slen);
    coord2d o = pt2(r * n.x, r * n.y);
    // Turns the offset to the side of the segment on which the centre lies.
    if ((c.x - A.x) * o.x + (c.y - A.y) * o.y < 0.0f) {
        o = pt2(-o.x, -o.y);
    }
    // Sideways position relative to the direction of travel; it stays constant along the move, so
    // the centre can be compared with the shifted ends.
    auto cross = [&](f32 x, f32 z) { return x * u.y - z * u.x; };
    f32 k1 = cross(A.x + o.x, A.y + o.y);
    f32 k2 = cross(B.x + o.x, B.y + o.y);
    // The segment runs parallel to the move, so only its ends can be met and the nearer one
    // counts.
    if (k1 == k2) {
        const f32 ta = pointLineDistanceWithRadius(circle, &u, &A);
        const f32 tb = pointLineDistanceWithRadius(circle, &u, &B);
        const f32 t = ta < tb ? ta : tb;
        return t > len ? 1.0f : t / len;
    }
    // Both branches leave k1 as the larger value, belonging to A, and n facing against the move.
    // The tests below rely on this, and it makes p0 - p1 positive.
    if (k1 > k2) {
        n = pt2(-n.x, -n.y);
    } else {
        const coord2d ends = A;
        A = B;
        B = ends;
        const f32 k = k1;
        k1 = k2;
        k2 = k;
    }
    const f32 kc = cross(c.x, c.y);
    // The centre passes outside the shifted end at A, so only the corner at A can be met; the next
    // test does the same for B.
    if (k1 < kc) {
        return pointTest(&A);
    }
    if (k2 > kc) {
        const f32 t = pointLineDistanceWithRadius(circle, &u, &B);
        return t > len ? 1.0f : t / len;
    }
    // Distances of the centre from the segment's line before and after the move. Radius 1 moving
    // from (0, 0) by (10, 0) at a wall on x = 5 gives p0 = 5 and p1 = -5, so t = 4 and the result
    // is 0.4.
    const f32 p0 = (c.x - B.x) * n.x + (c.y - B.y) * n.y;
    const f32 p1 = (c.x + move->x - B.x) * n.x + (c.y + move->y - B.y) * n.y;
    if (p0 == p1) {
        return 1.0f;
    }
    const f32 t = (p0 - r) * len / (p0 - p1);
    if (t > len) {
        return 1.0f;
    }
    if (t < 0.0f) {
        return 0.0f;
    }
    return t / len;
}

// ---- walking ----

bool sub_GAME_7F0B0914(StandTile** tilep, f32 sx, f32 sz, f32 dx, f32 dz, StanWalkCallback callback,
                       StandTileWalkCallbackRecord* data) {
    // Steps from tile to tile through the edges the line leaves by. True means the line ends in
    // the tile now in *tilep; false means it was stopped, with the tile and edge saved. *tilep
    // advances at each crossing, so after a stop it names the last tile reached. A null start
    // returns true and changes nothing.
    StandTile* tile = *tilep;
    if (!tile) {
        return true;
    }
    const coord2d start = pt2(sx * level_scale, sz * level_scale);
    const coord2d dest = pt2(dx * level_scale, dz * level_scale);
    const f32 deltaX = dest.x - start.x;
    const f32 deltaZ = dest.y - start.y;
    // The last two tiles left behind. Touching a linked edge counts as crossing it, so a line
    // through a shared corner could otherwise step back to one of them.
    StandTile* prev1 = tile;
    StandTile* prev2 = tile;
    StandTile* next = nullptr;
    s32 hitEdge = 0;
    for (s32 n = kWalkSteps;; n--) {
        if (callback) {
            callback(tile, prev1, data);
        }
        const s32 count = stanPointCount(tile);
        if (count == 0) {
            return true;
        }
        StandTilePoint* points = stanPoints(tile);
        s32 crossed = 0;
        for (s32 i = 0; i < count; i++) {
            const StandTilePoint* p = points + i;
            const StandTilePoint* q = points + (i + 1 == count ? 0 : i + 1);
            // The line runs inward across this edge, so it cannot leave the tile here.
            if (f32(q->x - p->x) * deltaZ - f32(q->z - p->z) * deltaX < 0.0f) {
                continue;
            }
            const coord2d pp = pt2(p->x, p->z);
            const coord2d qq = pt2(q->x, q->z);
            // A linked edge counts when merely touched, while a wall must be truly crossed, so a
            // line ending exactly on a wall is not stopped by it.
            if (!segmentsMeet(&start, &dest, &pp, &qq, p->link > 15)) {
                continue;
            }
            crossed++;
            StandTile* across = stanLinkedTile(p);
            // A wall gives null here, which differs from both earlier tiles, so next becomes null
            // and the walk stops below. If several edges qualify, the last one in point order
            // wins.
            if (across != prev1 && across != prev2) {
                next = across;
                hitEdge = i;
            }
        }
        // next still holds the current tile when this pass chose no new edge, which means the line
        // ends here.
        if (next == tile || crossed == 0) {
            return true;
        }
        if (n == 1 || !next) {
            stanSavedColl_tile = tile;
            stanSavedColl_pointI = hitEdge;
            return false;
        }
        *tilep = next;
        prev2 = prev1;
        prev1 = tile;
        tile = next;
    }
}

bool walkTilesBetweenPoints_NoCallback(StandTile** tile, f32 sx, f32 sz, f32 dx, f32 dz) {
    return sub_GAME_7F0B0914(tile, sx, sz, dx, dz, nullptr, nullptr);
}

// Compares only with the room noted last, so a line through rooms 3, 3, 5, 3 records 3, 5, 3. The
// starting value -1 matches no room, so the first tile's room is noted whenever the buffer has
// space.
void noteTileRoomIfDifferentToPrev(StandTile* tile, StandTile* /*prev*/, StandTileWalkCallbackRecord* data) {
    const s32 room = tile->room;
    if (room != data->lastRoom && data->count < data->bufMax) {
        *data->roomBuf++ = room;
        data->count++;
        data->lastRoom = room;
    }
}

void noteTileRoomIfDifferentToPrev_2(StandTile* tile, StandTile* prev, StandTileWalkCallbackRecord* data) {
    noteTileRoomIfDifferentToPrev(tile, prev, data);
}

bool sub_GAME_7F0B0C24(StandTile** tile, f32 sx, f32 sz, f32 dx, f32 dz, s32* rooms, s32* count, s32 max) {
    // The count is handed back even when the walk is stopped, so the rooms up to the wall remain
    // usable.
    StandTileWalkCallbackRecord data = {rooms, 0, max, -1};
    const bool result = sub_GAME_7F0B0914(tile, sx, sz, dx, dz, noteTileRoomIfDifferentToPrev, &data);
    *count = data.count;
    return result;
}

s32 sub_GAME_7F0B0D0C(StandTile* tile, f32 sx, f32 sz, StandTile** destTile, f32 dx, f32 dz, s32* rooms,
                      s32 max) {
    // A known destination in the same room, or in one sharing a portal, is answered without
    // walking, so walls are not considered there. This path writes up to two rooms without
    // consulting max, so the buffer must hold two.
    if (*destTile) {
        if ((*destTile)->room == tile->room) {
            rooms[0] = tile->room;
            return 1;
        }
        if (bgRoomsSharePortal(tile->room, (*destTile)->room)) {
            rooms[0] = tile->room;
            rooms[1] = (*destTile)->room;
            return 2;
        }
    }
    StandTile* reached = tile;
    s32 count = 0;
    if (!sub_GAME_7F0B0C24(&reached, sx, sz, dx, dz, rooms, &count, max)) {
        return 0;
    }
    // The line ended on another tile than the one asked for, which counts as not reached. A null
    // *destTile accepts any tile and receives it.
    if (*destTile && *destTile != reached) {
        return 0;
    }
    if (!*destTile) {
        *destTile = reached;
    }
    return count < max ? count : max;
}

PropRecord* sub_GAME_7F0B1410(StandTile* tile, f32 sx, f32 sz, f32 ex, f32 ez, u32 cdtypes) {
    s32 rooms[kPropRooms];
    s32 count = 0;
    StandTile* reached = tile;
    // The result is ignored on purpose of the search: when a wall stops the walk, the rooms
    // entered up to it are still searched.
    sub_GAME_7F0B0C24(&reached, sx, sz, ex, ez, rooms, &count, kPropRooms);
    PropRecord* found = nullptr;
    // Starting at 1 with a strict comparison leaves out a crossing at the very end of the segment,
    // and parallel edges, whose fraction is 1.
    f32 best = 1.0f;
    const coord2d s = pt2(sx, sz), e = pt2(ex, ez);
    forEachProp(rooms, count, cdtypes, [&](PropRecord* prop, coord2d* outline, s32 points, f32, f32) {
        forEachCrossing(outline, points, s, e, [&](const coord2d&, const coord2d&, f32 g) {
            if (g < best) {
                best = g;
                found = prop;
            }
        });
    });
    return found;
}

// ---- line and volume tests ----

s32 stanTestLineUnobstructed(StandTile** tile, f32 x, f32 z, f32 dx, f32 dz, u32 cdtypes, f32 startTop,
                             f32 startBottom, f32 endTop, f32 endBottom) {
    // Walls come first: the walk yields the rooms and the fraction f at which the line stops. A
    // prop then counts only if crossed before f, and each hit lowers f, so the nearest obstacle
    // remains in the record. Returns 1 for a clear line and 0 otherwise.
    StandTile* const startTile = *tile;
    s32 rooms[kPropRooms];
    StandTileWalkCallbackRecord data = {rooms, 0, kPropRooms, -1};
    StandTile* reached = startTile;
    s32 result = sub_GAME_7F0B0914(&reached, x, z, dx, dz, noteTileRoomIfDifferentToPrev, &data) ? 1 : 0;
    const coord2d s = pt2(x, z), e = pt2(dx, dz);
    f32 f = 1.0f;
    if (!result) {
        coord3d a, b;
        // The saved edge is converted to world units because s and e are in world units too.
        getTileEdgePoints(stanSavedColl_tile, stanSavedColl_pointI, &a, &b);
        D_800413BC = 1;
        stanSavedColl_pntA = pt2(a.x, a.z);
        stanSavedColl_pntB = pt2(b.x, b.z);
        f = calculateSegmentIntersectionFraction(&s, &e, &stanSavedColl_pntA, &stanSavedColl_pntB);
    }
    stanSavedColl_posData = nullptr;
    bool propHit = false;
    if (cdtypes != 0) {
        // A top below the bottom switches the height test off, and outlines then stop the line at
        // any height.
        const bool band = startTop >= startBottom;
        bool sloped = false;
        f32 sb = 0.0f, st = 0.0f;
        // The band's slopes are fixed at the first crossing that counts.
        auto slopes = [&] {
            // With ordered end values the band runs straight between the given heights. Otherwise
            // the start values are offsets from the floor.
            if (endTop >= endBottom) {
                sb = endBottom - startBottom;
                st = endTop - startTop;
                return;
            }
            // The band follows the floor from the start to where the line stops.
            const f32 floor0 = stanGetPositionYValue(startTile, x, z);
            const f32 floor1 = stanGetPositionYValue(reached, x + (dx - x) * f, z + (dz - z) * f);
            startTop += floor0;
            startBottom += floor0;
            // Dividing by f turns the rise up to the stopping point into a rise per whole line: 20
            // units over f = 0.5 gives 40, so at g = 0.25 the band is 10 higher. f is above 0
            // here, because this runs only after some g of at least 0 was below it.
            sb = st = (floor1 - floor0) / f;
        };
        forEachProp(rooms, data.count, cdtypes,
                    [&](PropRecord* prop, coord2d* outline, s32 points, f32 top, f32 bottom) {
                        forEachCrossing(
                            outline, points, s, e, [&](const coord2d& a, const coord2d& b, f32 g) {
                                if (!(g < f)) {
                                    return;
                                }
                                if (band) {
                                    // Must run only once: it adds the floor height to the start
                                    // values, and f gets smaller with later hits.
                                    if (!sloped) {
                                        sloped = true;
                                        slopes();
                                    }
                                    // A prop that only touches the band's top or bottom height
                                    // does not stop the line.
                                    if (top <= startBottom + sb * g || bottom >= startTop + st * g) {
                                        return;
                                    }
                                }
                                recordPropEdge(a, b, prop);
                                f = g;
                                result = 0;
                                propHit = true;
                            });
                    });
    }
    if (propHit) {
        // The first walk may have gone past the prop, so the line is walked again to the crossing
        // point to find the tile there.
        reached = startTile;
        walkTilesBetweenPoints_NoCallback(&reached, x, z, x + (dx - x) * f, z + (dz - z) * f);
    }
    *tile = reached;
    stanSavedColl_someMin = f;
    return result;
}

s32 sub_GAME_7F0B3138(StandTile* /*tile*/, StandTile** pTile, f32 x, f32 z, f32 dx, f32 dz, u32 cdtypes,
                      f32 startTop, f32 startBottom) {
    // An end top of 0 below an end bottom of 1 selects the band that follows the floor.
    return stanTestLineUnobstructed(pTile, x, z, dx, dz, cdtypes, startTop, startBottom, 0.0f, 1.0f);
}

StanCollisionResult stanTestVolume(StandTile** tile, f32 x, f32 z, f32 radius, u32 cdtypes, f32 top,
                                   f32 bottom) {
    // Walls are tested first, and any wall near the circle decides the result before props are
    // looked at. The same search gathers the rooms whose props are tested afterwards.
    s32 rooms[kPropRooms];
    StandTileLocusCallbackRecord record = {};
    record.rooms = rooms;
    record.bufMax = kPropRooms;
    const StanCollisionResult search =
        sub_GAME_7F0B1DDC(tile, x, z, radius, stanLocusAddTileRoomIfNew, nullptr, incrNearEdgeCount, &record);
    // incrNearEdgeCount is called for each blocking edge and once more when the search completes,
    // so a completed search without walls leaves exactly 1.
    if (record.nearEdgeCount > 1) {
        return STAN_COLLISION_FOUND;
    }
    if (search == STAN_COLLISION_TRAVERSAL_LIMIT) {
        return STAN_COLLISION_TRAVERSAL_LIMIT;
    }
    stanSavedColl_posData = nullptr;
    if (cdtypes == 0) {
        return STAN_COLLISION_NONE;
    }
    const bool band = top >= bottom;
    if (band) {
        // top and bottom are offsets from the floor under the centre; they become absolute heights
        // before being compared with the props.
        const f32 floor = stanGetPositionYValue(*tile, x, z);
        top += floor;
        bottom += floor;
    }
    const coord2d p = pt2(x, z);
    bool found = false;
    forEachProp(rooms, record.count, cdtypes,
                [&](PropRecord* prop, coord2d* outline, s32 points, f32 ptop, f32 pbottom) {
                    if (found || (band && !(top >= pbottom && ptop >= bottom))) {
                        return;
                    }
                    // Starting below 0 lets an edge passing exactly through the centre count.
                    // Among the touched edges of one prop, the one whose line is farthest from the
                    // centre ends up recorded.
                    f32 recorded = -1.0f;
                    for (s32 j = 0; j < points; j++) {
                        const coord2d& a = outline[j];
                        const coord2d& b = outline[(j + 1) % points];
                        const f32 d = std::fabs(stanGetSignedPointLineDistance(&a, &b, &p));
                        // d is measured to the infinite line, so an end must also lie inside the
                        // circle or the centre must project between the ends.
                        if (d > recorded && radius > d &&
                            (radius > distBetweenPoints2d(&p, &a) || radius > distBetweenPoints2d(&p, &b) ||
                             stanPointProjectsOntoEdge(&a, &b, &p))) {
                            recordPropEdge(a, b, prop);
                            recorded = d;
                        }
                    }
                    found = recorded >= 0.0f;
                });
    return found ? STAN_COLLISION_FOUND : STAN_COLLISION_NONE;
}

StanCollisionResult sub_GAME_7F0B31A4(s32 /*n*/, StandTile** tile, f32 x, f32 z, f32 radius, u32 cdtypes,
                                      f32 top, f32 bottom) {
    return stanTestVolume(tile, x, z, radius, cdtypes, top, bottom);
}

// ---- radius searches ----

StanCollisionResult sub_GAME_7F0B1DDC(StandTile** start, f32 x, f32 z, f32 radius,
                                      StanLocusTileCallback callbackA, StanLocusEdgeCallback callbackB,
                                      StanLocusDoneCallback callbackC, StandTileLocusCallbackRecord* record) {
    // Spreads from the start tile through each linked edge the circle reaches, appending
    // neighbours to the list while looping over it. callbackA sees each tile visited, callbackB
    // can refuse an edge by returning nonzero, and callbackC decides at a blocking edge whether to
    // go on. Without callbackC the first blocking edge ends the search.
    const f32 fx = x * level_scale;
    const f32 fz = z * level_scale;
    const f32 fr = radius * level_scale;
    StandTile* list[kLocusList];
    list[0] = *start;
    s32 count = 1;
    for (s32 cur = 0; cur < count; cur++) {
        StandTile* tile = list[cur];
        if (callbackA) {
            callbackA(tile, record);
        }
        const s32 points = stanPointCount(tile);
        const StandTilePoint* pts = stanPoints(tile);
        for (s32 i = 0; i < points; i++) {
            // getShortest2dDispToInfTileEdge, distToTilePnt2D and stanPointProjectsOntoTileEdge
            // worked in place, the same steps in the same order.
            const StandTilePoint* ps = pts + i;
            const StandTilePoint* pe = pts + (i + 1) % points;
            const f32 sx = ps->x, sz = ps->z, ex = pe->x, ez = pe->z;
            const f32 edx = ex - sx, edz = ez - sz;
            const f32 len = std::sqrt(edx * edx + edz * edz);
            f32 d;
            // An edge between two equal points has no direction, so the distance to the point
            // replaces the signed one.
            if (len == 0.0f) {
                const f32 dx = fx - ex, dz = fz - ez;
                d = std::sqrt(dx * dx + dz * dz);
            } else {
                d = ((fx - sx) * edz - (fz - sz) * edx) / len;
            }
            // d is negative when the centre lies beyond the edge, so such edges stay in the
            // search.
            if (!(fr > d)) {
                continue;
            }
            const f32 dax = fx - sx, daz = fz - sz;
            const f32 da = std::sqrt(dax * dax + daz * daz);
            const f32 dbx = fx - ex, dbz = fz - ez;
            const f32 db = std::sqrt(dbx * dbx + dbz * dbz);
            // The edge's line is near enough, but the edge itself may not be. With neither end
            // inside the circle, the centre must project between the ends.
            if (!(fr > da || fr > db)) {
                const f32 dot = (fx - sx) * edx + (fz - sz) * edz;
                if (!(dot > 0.0f && dot < edx * edx + edz * edz)) {
                    continue;
                }
            }
            const s32 m = callbackB ? callbackB(tile, i, d, da, db, record) : 0;
            StandTile* across = stanLinkedTile(stanPoints(tile) + i);
            // An edge blocks when it has no neighbour, even if callbackB returned 0.
            if (m == 0 && across) {
                bool listed = false;
                // Tiles link back to each other; without this check the list would fill with
                // repeats.
                for (s32 k = 0; k < count && !listed; k++) {
                    listed = list[k] == across;
                }
                if (!listed) {
                    list[count++] = across;
                }
                continue;
            }
            // Saved before callbackC runs, so if the search goes on, the record holds the last
            // blocking edge met.
            stanSavedColl_tile = tile;
            stanSavedColl_pointI = i;
            if (!callbackC || callbackC(list, count, record) != 1) {
                return STAN_COLLISION_FOUND;
            }
        }
        if (count > kLocusLimit) {
            return STAN_COLLISION_TRAVERSAL_LIMIT;
        }
    }
    if (callbackC) {
        // The completed search reports once more; nearEdgeCount is interpreted with this extra
        // call in mind.
        callbackC(list, count, record);
    }
    return STAN_COLLISION_NONE;
}

StanCollisionResult sub_GAME_7F0B20D0(StandTile** tile, f32 x, f32 z, f32 radius) {
    return sub_GAME_7F0B1DDC(tile, x, z, radius, nullptr, nullptr, nullptr, nullptr);
}

// Checks the whole list, unlike the line walk's callback, so each room appears once. Rooms that no
// longer fit are dropped silently.
void stanLocusAddTileRoomIfNew(StandTile* tile, StandTileLocusCallbackRecord* record) {
    for (s32 k = 0; k < record->count; k++) {
        if (record->rooms[k] == tile->room) {
            return;
        }
    }
    if (record->count < record->bufMax) {
        record->rooms[record->count++] = tile->room;
    }
}

s32 incrNearEdgeCount(StandTile** /*list*/, s32 /*count*/, StandTileLocusCallbackRecord* record) {
    record->nearEdgeCount++;
    // Returning 1 keeps the search going past walls, so rooms on the far side of the circle are
    // still collected.
    return 1;
}

s32 sub_GAME_7F0B21B0(StandTile** tile, f32 x, f32 z, f32 radius, s32* rooms, s32* count, s32 max) {
    StandTileLocusCallbackRecord record = {};
    record.rooms = rooms;
    record.bufMax = max;
    const StanCollisionResult result =
        sub_GAME_7F0B1DDC(tile, x, z, radius, stanLocusAddTileRoomIfNew, nullptr, incrNearEdgeCount, &record);
    *count = record.count;
    // One call comes from the completed search itself, so only a count of 2 or more proves a
    // blocking edge.
    return record.nearEdgeCount >= 2 ? 2 : result;
}

namespace {
f32 s_locusY = 0.0f; // the height stanLocusEdgeIsAboveY compares with, in file units
} // namespace

s32 stanLocusEdgeIsAboveY(StandTile* tile, s32 edge, f32 /*dist*/, f32 /*distA*/, f32 /*distB*/,
                          StandTileLocusCallbackRecord* /*record*/) {
    const s32 points = stanPointCount(tile);
    const StandTilePoint* a = stanPoints(tile) + edge;
    const StandTilePoint* b = stanPoints(tile) + (edge + 1) % points;
    // Both ends must be above the height: a sloping edge with one end at or below it lets the
    // search through.
    return a->y > s_locusY && b->y > s_locusY ? 1 : 0;
}

StanCollisionResult stanTestLocusEdgeAboveY(StandTile** tile, f32 x, f32 z, f32 radius, f32 y) {
    // The callback has no parameter for the height, so it must be set before the search begins.
    s_locusY = y * level_scale;
    return sub_GAME_7F0B1DDC(tile, x, z, radius, nullptr, stanLocusEdgeIsAboveY, nullptr, nullptr);
}

void stanIsSpecialBit1Set(StandTile* tile, StandTileLocusCallbackRecord* record) {
    if (g_StanTileSpecialFlags[stanSpecial(tile)] & 0x02) {
        record->field0 = 1;
    }
}

s32 stanCheckLinkedSpecialTile(StandTile* tile, s32 edge, f32 /*dist*/, f32 /*distA*/, f32 /*distB*/,
                               StandTileLocusCallbackRecord* record) {
    // A wall returns 0 here because the search already blocks on an edge without a neighbour.
    StandTile* across = stanLinkedTile(stanPoints(tile) + edge);
    if (!across) {
        return 0;
    }
    const u8 flags = g_StanTileSpecialFlags[stanSpecial(across)];
    // A 0x02 tile marks the record and refuses the edge, which ends the search. A 0x40 tile is
    // only remembered, and the search continues across it.
    if (flags & 0x02) {
        record->field0 = 1;
        return 1;
    }
    if (flags & 0x40) {
        dword_CODE_bss_8007BA0C = across;
        record->count = 1;
    }
    return 0;
}

StanCollisionResult stanTileDistanceRelated(StandTile** tile, f32 x, f32 z, f32 radius,
                                            StandTileLocusCallbackRecord* record) {
    *record = {};
    return sub_GAME_7F0B1DDC(tile, x, z, radius, stanIsSpecialBit1Set, stanCheckLinkedSpecialTile, nullptr,
                             record);
}

s32 stanGetLocusField0(StandTileLocusCallbackRecord* record) {
    return record->field0;
}

s32 stanGetLocusCount(StandTileLocusCallbackRecord* record) {
    return record->count;
}

void stanGetMoveTolvCollisionTiles(StandTile** tile1, StandTile** tile2, coord3d coords[4]) {
    // Uses the 0x40 tile remembered by the last search and looks for its first edge leading to
    // another 0x40 tile. If either is absent, the outputs stay unchanged, so callers need to
    // preset them.
    StandTile* special = dword_CODE_bss_8007BA0C;
    if (!special) {
        return;
    }
    const s32 points = stanPointCount(special);
    s32 edge = -1;
    StandTile* neighbour = nullptr;
    for (s32 i = 0; i < points && edge < 0; i++) {
        StandTile* across = stanLinkedTile(stanPoints(special) + i);
        if (across && (g_StanTileSpecialFlags[stanSpecial(across)] & 0x40)) {
            edge = i;
            neighbour = across;
        }
    }
    if (edge < 0) {
        return;
    }
    *tile1 = special;
    *tile2 = neighbour;
    // Tries 12 arrangements: four slots for the special tile's point times three rotations of the
    // neighbour's triple. For j = 5, points 1, 2, 0 go to slots 1, 2, 3 and the special tile's
    // point to slot 0. It stops once slots 2 and 3 are at least as high as slots 0 and 1; if none
    // fits, the last arrangement remains.
    for (s32 j = 0; j < 12; j++) {
        for (s32 k = j; k <= j + 2; k++) {
            stanGetTileOrderedPointWorldPos(neighbour, (j / 4 + k - j) % 3, &coords[k % 4]);
        }
        stanGetTileOrderedPointWorldPos(special, (edge + 2) % 3, &coords[(j + 3) % 4]);
        if (coords[2].y >= coords[0].y && coords[2].y >= coords[1].y && coords[3].y >= coords[0].y &&
            coords[3].y >= coords[1].y) {
            return;
        }
    }
}

// ---- breadth-first searches ----

StandTile* stanFillSearch(StandTile* start, s32 (*predicate)(StandTile*)) {
    // Tests the start, then each tile as it is first reached, so the match found is among the
    // fewest links away. Null can also mean that the list reached 350 tiles before a match turned
    // up.
    if (predicate(start)) {
        return start;
    }
    bfsTileStack[0] = start;
    s32 count = 1;
    for (;;) {
        const s32 before = count;
        // count grows inside the loop, so newly added tiles are expanded in the same pass. A pass
        // that adds nothing ends the search.
        for (s32 k = 0; k < count; k++) {
            StandTile* tile = bfsTileStack[k];
            const s32 points = stanPointCount(tile);
            for (s32 i = 0; i < points; i++) {
                StandTile* across = stanLinkedTile(stanPoints(tile) + i);
                if (!across) {
                    continue;
                }
                bool listed = false;
                for (s32 m = 0; m < count && !listed; m++) {
                    listed = bfsTileStack[m] == across;
                }
                if (listed) {
                    continue;
                }
                // Tested before the size check, so a match is still returned when the list is
                // already full.
                if (predicate(across)) {
                    return across;
                }
                if (count >= kFillLimit) {
                    return nullptr;
                }
                bfsTileStack[count++] = across;
            }
        }
        if (count == before) {
            return nullptr;
        }
    }
}

s32 stanFillin(StandTile* start, u8 targetbit, StandTile** stack) {
    // Bit 15 of idhi doubles as the visited mark, so filling also changes the p or q letter of the
    // tiles' names. A start tile that already has the wanted bit returns 0 at once.
    const u16 bit = targetbit ? 0x8000 : 0;
    if ((start->idhi & 0x8000) == bit) {
        return 0;
    }
    // The stack supplied by the caller needs room for this many entries.
    const s32 limit = stanGetTileCount();
    s32 top = 0;
    s32 marked = 0;
    start->idhi = static_cast<u16>((start->idhi & 0x7FFF) | bit);
    stack[top++] = start;
    while (top > 0) {
        StandTile* tile = stack[--top];
        // Tiles of zero area are marked and passed through but left out of the returned number.
        if (!stanTileHasZeroArea(tile)) {
            marked++;
        }
        const s32 points = stanPointCount(tile);
        for (s32 i = 0; i < points; i++) {
            StandTile* across = stanLinkedTile(stanPoints(tile) + i);
            if (!across || (across->idhi & 0x8000) == bit || top >= limit) {
                continue;
            }
            // Marking before pushing keeps a tile from being pushed again through another
            // neighbour.
            across->idhi = static_cast<u16>((across->idhi & 0x7FFF) | bit);
            stack[top++] = across;
        }
    }
    return marked;
}

// ---- the collision record ----

void stanResetHits(void) {
    // Clears exactly what getCollisionEdge_maybe tests, so it returns false until a new hit. The
    // saved points, prop and fraction keep their old values.
    stanSavedColl_tile = nullptr;
    stanSavedColl_pointI = 0;
    D_800413BC = 0;
}

StandTile* sub_GAME_7F0B1CE0(void) {
    return stanSavedColl_tile;
}

s32 sub_GAME_7F0B1CEC(void) {
    return stanSavedColl_pointI;
}

bool getCollisionEdge_maybe(coord3d* a, coord3d* b) {
    // The tile edge takes precedence over the saved points. Saved points carry no height, so y is
    // 0 in that case; when nothing is recorded, a and b are left untouched.
    if (stanSavedColl_tile) {
        getTileEdgePoints(stanSavedColl_tile, stanSavedColl_pointI, a, b);
        return true;
    }
    if (D_800413BC) {
        *a = {{stanSavedColl_pntA.x, 0.0f, stanSavedColl_pntA.y}};
        *b = {{stanSavedColl_pntB.x, 0.0f, stanSavedColl_pntB.y}};
        return true;
    }
    return false;
}
