// Object records: set-up of one object, its box and collision block, its shade from the floor,
// its placement, the type sets and the damage counters.
#include "game/prop/objects.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/memp.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/prop/chrprop.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "game/prop/propbounds.h"

namespace {

// A record's float counters come from outside data: a value that is not a number counts as 0
// and one past the integers is held at their ends, instead of an undefined conversion.
s32 counterToS32(f32 v) {
    // NaN is the one value that differs from itself, so it leaves here before the range tests,
    // which it would fail on both sides.
    if (!(v == v)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31. The next float up no longer fits an s32, so from
    // this value on the result is INT32_MAX.
    return v >= 2147483520.0f ? INT32_MAX : (v <= -2147483648.0f ? INT32_MIN : static_cast<s32>(v));
}

constexpr u8 kStageBank = 4;

// Holds at most one offer: a later one replaces it, and the next objInit empties it.
collision_data* s_offeredBlock = nullptr;

bool g_PlacementNoting = false;
std::vector<PlacementNote> g_PlacementNotes;

// Both noted placements call this first, so a note keeps the arguments as given, before any
// ceiling or wall rotation. The position, matrix and centre are stored by value, and later changes
// to them don't reach the note.
void notePlacement(ObjectRecord* obj, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* centre, bool wall) {
    if (g_PlacementNoting) {
        g_PlacementNotes.push_back({tagGetCommandIndex(obj), obj->obj, wall, *pos, tile, *mtx, *centre});
    }
}

// Tests only the direct children of the node, not the node itself or deeper levels. The type sits
// in the low byte of Opcode, so the upper bits are masked off. The first box node ends the search
// even when it has no data.
ModelRoData_BoundingBoxRecord* bboxBelow(ModelNode* node) {
    for (ModelNode* n = node ? node->Child : nullptr; n != nullptr; n = n->Next) {
        if ((n->Opcode & 0xFF) == 10) {
            return n->Data ? &n->Data->BoundingBox : nullptr;
        }
    }
    return nullptr;
}

// The 8 corners of the box through the matrix (rotation and scale only).
void boxCorners(const bbox& b, Mtxf* m, coord3d out[8]) {
    // The bits of i choose the ends: bit 0 for x, bit 1 for y, bit 2 for z. So i = 5 gives xmax,
    // ymin, zmax.
    for (s32 i = 0; i < 8; i++) {
        coord3d c = {{(i & 1) ? b.xmax : b.xmin, (i & 2) ? b.ymax : b.ymin, (i & 4) ? b.zmax : b.zmin}};
        matrix_4x4_rotate_vector(m, &c, &out[i]);
    }
}

// Positive when o, a, b turn left, zero when they lie on one line or two neighbours coincide. For
// (0,0), (1,0), (0,1) it is 1.
f32 cross2(const coord2d& o, const coord2d& a, const coord2d& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex outline of up to 8 points, in order around it (monotone chain); at most 8 points.
s32 outline(coord2d* pts, s32 n, coord2d* out) {
    // The chain below needs sorted points. The sort works in place, so the caller's pts come back
    // reordered.
    for (s32 i = 1; i < n; i++) { // insertion sort by x, then y
        coord2d v = pts[i];
        s32 j = i - 1;
        while (j >= 0 && (pts[j].x > v.x || (pts[j].x == v.x && pts[j].y > v.y))) {
            pts[j + 1] = pts[j];
            j--;
        }
        pts[j + 1] = v;
    }
    coord2d hull[16];
    s32 k = 0;
    for (s32 i = 0; i < n; i++) {
        // With <= rather than <, points on a straight edge and duplicates drop out too. An upright
        // box projects its 8 corners onto 4 spots, each twice, and this leaves just the 4.
        while (k >= 2 && cross2(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f) {
            k--;
        }
        hull[k++] = pts[i];
    }
    // The way back starts at n - 2 because the last point is already on the hull. The limit t
    // stops it from popping points of the first chain. Both chains together push at most 8 + 7
    // points, which fits hull[16].
    for (s32 i = n - 2, t = k + 1; i >= 0; i--) {
        while (k >= t && cross2(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f) {
            k--;
        }
        hull[k++] = pts[i];
    }
    s32 count = k > 1 ? k - 1 : k; // the last point repeats the first
    if (count > 8) {
        count = 8;
    }
    for (s32 i = 0; i < count; i++) {
        out[i] = hull[i];
    }
    return count;
}

// Sets the current shade and its target to the same value, so a newly placed object doesn't fade
// in from its old shade. An illuminated object takes whatever nextcol already holds. The prop's
// position and tile must be set beforehand.
void shadeObject(ObjectRecord* obj) {
    if (obj->flags & PROPFLAG_ILLUMINATED) {
        obj->shadecol = obj->nextcol;
        return;
    }
    set_color_shading_from_tile(obj->prop, &obj->nextcol);
    obj->nextcol.r >>= 1;
    obj->nextcol.g >>= 1;
    obj->nextcol.b >>= 1;
    obj->shadecol = obj->nextcol;
}

// Places at the target when the floor walk from the pad reaches it, else at the pad with only
// runtime_pos moved when the flags ask for it.
void placeByWalk(ObjectRecord* obj, coord3d* pos, Mtxf* w, StandTile* tile, coord3d* target,
                 bool keepTarget) {
    // The walk gets a copy of the tile by address, so the fallback below still has the pad's own
    // tile.
    StandTile* t = tile;
    if (!(obj->flags2 & PROPFLAG2_00000001) && t != nullptr &&
        walkTilesBetweenPoints_NoCallback(&t, pos->x, pos->z, target->x, target->z)) {
        objChangeShading(obj, target, w, t);
        return;
    }
    objChangeShading(obj, pos, w, tile);
    // Has to follow objChangeShading, which writes the pad position to runtime_pos. The prop and
    // its tile stay at the pad, while the collision block, built from runtime_pos, ends up at the
    // target.
    if (keepTarget) {
        obj->runtime_pos = *target;
    }
}

} // namespace

void objOfferCollisionBlock(collision_data* block) {
    s_offeredBlock = block;
}

// The record is not written until both prop and model are in hand, so a failed call leaves it as
// it was. The offered block is taken out first, before any return can skip that.
PropRecord* objInit(ObjectRecord* obj, ModelFileHeader* header, PropRecord* prop, Model* model) {
    collision_data* offered = std::exchange(s_offeredBlock, nullptr);
    const bool aircraft = obj->header.type == PROPDEF_AIRCRAFT;
    if (prop == nullptr) {
        prop = chrpropAllocate();
    }
    // Aircraft models are created, and on failure released, by their own pair of functions. With
    // neither a model nor a header, model stays null and the set-up fails below.
    if (model == nullptr && header != nullptr) {
        model = aircraft ? modelmgrInstantiateModelWithAnim(header) : modelmgrInstantiateModel(header);
    }
    if (prop == nullptr || model == nullptr) {
        if (model != nullptr) {
            if (aircraft) {
                clear_aircraft_model_obj(model);
            } else {
                clear_model_obj(model);
            }
        }
        if (prop != nullptr) {
            chrpropFree(prop);
        }
        return nullptr;
    }
    obj->model = model;
    // Cleared first so that no pointer from an earlier use of the record survives when the object
    // has no block.
    obj->ptr_allocated_collisiondata_block = nullptr;
    if (obj->flags & PROPFLAG_00000100) {
        obj->ptr_allocated_collisiondata_block =
            offered != nullptr
                ? offered
                : static_cast<collision_data*>(mempAllocAlignedInBank(sizeof(collision_data), kStageBank, 8));
    }
    // The state bit follows the pointer, so a failed allocation leaves an object without a block
    // instead of failing the set-up. The memset also wipes the old footprint from a reused block.
    if (obj->ptr_allocated_collisiondata_block != nullptr) {
        std::memset(obj->ptr_allocated_collisiondata_block, 0, sizeof(collision_data));
        obj->header.state |= PROPSTATE_EXT_COLISION_BLOCK;
    } else {
        obj->header.state &= ~PROPSTATE_EXT_COLISION_BLOCK;
    }
    obj->prop = prop;
    obj->projectile = nullptr;
    obj->shadecol = {0, 0, 0, 0};
    obj->nextcol = {0, 0, 0, 0};
    // Only the damage taken starts afresh; the strength in `damage` keeps its loaded value.
    obj->maxdamage = 0.0f;
    model->unk00 = -1;
    model->chr = nullptr;
    // Used when the item table is absent or the number lies outside it, which can happen when the
    // caller brings its own header or model.
    f32 scale = 0.1f;
    if (PitemZ_entries != nullptr && obj->obj >= 0 && obj->obj < g_PitemZCount) {
        scale = PitemZ_entries[obj->obj].scale;
    }
    modelSetScale(model, scale);
    prop->type = PROP_TYPE_OBJ;
    prop->obj = obj;
    // The object sits at the origin without a tile until one of the placements moves it through
    // objChangeShading.
    prop->pos = {{0.0f, 0.0f, 0.0f}};
    obj->runtime_pos = {{0.0f, 0.0f, 0.0f}};
    prop->stan = nullptr;
    return prop;
}

PropRecord* objInitWithModelDef(ObjectRecord* obj, ModelFileHeader* header) {
    return objInit(obj, header, nullptr, nullptr);
}

PropRecord* objInitWithAutoModel(ObjectRecord* obj) {
    if (PitemZ_entries == nullptr || obj->obj < 0 || obj->obj >= g_PitemZCount) {
        return nullptr; // the loader has logged the number already
    }
    return objInitWithModelDef(obj, PitemZ_entries[obj->obj].header);
}

ModelRoData_BoundingBoxRecord* chrobjGetBboxFromObjFile(ModelFileHeader* header) {
    if (header == nullptr || header->RootNode == nullptr) {
        return nullptr;
    }
    ModelRoData_BoundingBoxRecord* box = bboxBelow(header->RootNode);
    // Also tried when the first box node below the root had no data.
    if (box == nullptr && header->RootNode->Child != nullptr) {
        box = bboxBelow(header->RootNode->Child);
    }
    return box;
}

void* chrobjGetBboxFromObjectRecord(ObjectRecord* obj) {
    if (obj == nullptr || obj->model == nullptr) {
        return nullptr;
    }
    return chrobjGetBboxFromObjFile(obj->model->obj);
}

// Works from mtx and runtime_pos, so it must run after the placement has written both.
void chrobjCollisionRelated(ObjectRecord* obj) {
    collision_data* c = obj->ptr_allocated_collisiondata_block;
    if (c == nullptr || !(obj->header.state & PROPSTATE_EXT_COLISION_BLOCK)) {
        return;
    }
    auto* box = static_cast<ModelRoData_BoundingBoxRecord*>(chrobjGetBboxFromObjectRecord(obj));
    // Without a box the block becomes an empty outline of zero height at the object's position.
    if (box == nullptr) {
        c->edges = 0;
        c->top = c->bottom = obj->runtime_pos.y;
        return;
    }
    coord3d corners[8];
    boxCorners(box->Bounds, &obj->mtx, corners);
    coord2d pts[8];
    f32 lo = corners[0].y, hi = corners[0].y;
    for (s32 i = 0; i < 8; i++) {
        // The footprint is seen from above: the y of each 2D point holds world z.
        pts[i] = {{corners[i].x + obj->runtime_pos.x, corners[i].z + obj->runtime_pos.z}};
        lo = std::fmin(lo, corners[i].y);
        hi = std::fmax(hi, corners[i].y);
    }
    c->edges = outline(pts, 8, c->polygon);
    // Heights are world heights. With corner heights from -5 to 20 and the object at y 100, bottom
    // is 95 and top 120; an aircraft's bottom then drops to -105.
    c->bottom = obj->runtime_pos.y + lo;
    c->top = obj->runtime_pos.y + hi;
    if (obj->header.type == PROPDEF_AIRCRAFT) {
        c->bottom -= 200.0f;
    }
}

// Position and tile go to the prop before shadeObject, which reads the floor colour through them.
// An object without a prop only has its own record moved.
void objChangeShading(ObjectRecord* obj, coord3d* pos, Mtxf* matrix, StandTile* tile) {
    obj->mtx = *matrix;
    obj->runtime_pos = *pos;
    if (obj->prop != nullptr) {
        obj->prop->pos = *pos;
        obj->prop->stan = tile;
        shadeObject(obj);
    }
}

void set_color_shading_from_tile(PropRecord* prop, rgba_u8* colour) {
    u8 rgb[3] = {0, 0, 0};
    // Without a prop or tile the colour stays black, which gives an alpha of 191.
    if (prop != nullptr && prop->stan != nullptr) {
        copy_tile_RGB_as_24bit(prop->stan, prop->pos.x, prop->pos.z, rgb);
    }
    // The weights add up to 256, so the brightness stays within 0 to 255. A white floor gives
    // alpha 0, and darker floors give more, up to 191.
    const s32 lum = (rgb[0] * 79 + rgb[1] * 156 + rgb[2] * 21) >> 8;
    colour->a = static_cast<u8>(static_cast<s32>((255 - lum) * 0.75f));
    // Largest, middle, smallest; on ties red ranks above green, green above blue.
    s32 order[3] = {0, 1, 2};
    for (s32 i = 0; i < 2; i++) {
        for (s32 j = 0; j < 2 - i; j++) {
            if (rgb[order[j]] < rgb[order[j + 1]]) {
                std::swap(order[j], order[j + 1]);
            }
        }
    }
    s32 c[3] = {rgb[0], rgb[1], rgb[2]};
    const s32 big = c[order[0]], mid = c[order[1]], small = c[order[2]];
    // Takes the grey part out and keeps the hue. For 200, 100, 50 the largest becomes 150, the
    // middle 150 * 100 / 200 = 75 and the smallest 0; halved below, that is 75, 37, 0. A pure grey
    // ends as black. The test avoids dividing by zero.
    if (big != 0) {
        c[order[2]] = 0;
        c[order[1]] = (big - small) * mid / big;
        c[order[0]] = big - small;
    }
    colour->r = static_cast<u8>(c[0] >> 1);
    colour->g = static_cast<u8>(c[1] >> 1);
    colour->b = static_cast<u8>(c[2] >> 1);
}

void sub_GAME_7F0402B4(PropRecord* prop, rgba_u8* colour) {
    // The colour is left untouched for an illuminated object. A null prop is not stopped here and
    // gets the shade of a missing tile.
    if (prop != nullptr && prop->obj != nullptr && (prop->obj->flags & PROPFLAG_ILLUMINATED)) {
        return;
    }
    set_color_shading_from_tile(prop, colour);
    colour->r >>= 1;
    colour->g >>= 1;
    colour->b >>= 1;
}

// The shift rounds towards minus infinity. From 10 to 11 gives (1 + 7) >> 3 = 1, so a rising
// channel reaches its target; a falling one comes to rest up to 7 above it.
void update_color_shading(rgba_u8* current, rgba_u8* target) {
    // Each channel moves an eighth of the way to its target, rounded up.
    auto step = [](u8 c, u8 t) { return static_cast<u8>(c + ((t - c + 7) >> 3)); };
    current->r = step(current->r, target->r);
    current->g = step(current->g, target->g);
    current->b = step(current->b, target->b);
    current->a = step(current->a, target->a);
}

// Because src is scaled in place, the caller must refill r, g and b before passing it again. With
// weight 0.25, a channel at 100 and a tint of 1.0 give 138.
void lerp_rgba_s32_with_rgba_f32(rgba_u8* dest, s32 enable, f32* src) {
    if (enable != 1) {
        return;
    }
    // src holds r, g, b in 0..1 (scaled to 0..255 in place) and the blend weight.
    auto blend = [w = src[3]](u8& d, f32& s) {
        s *= 255.0f;
        d = static_cast<u8>(static_cast<s32>((s - d) * w + d));
    };
    blend(dest->r, src[0]);
    blend(dest->g, src[1]);
    blend(dest->b, src[2]);
    dest->a = static_cast<u8>(static_cast<s32>((255 - dest->a) * src[3] + dest->a));
}

// Each branch shifts the model along its own y axis, row 1 of the matrix, so that the chosen end
// of its box lands on the wanted point. Without a box both ends count as 0 and the model's origin
// lands there.
void sub_GAME_7F04088C(ObjectRecord* obj, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* centre) {
    notePlacement(obj, pos, mtx, tile, centre, false);
    auto* box = static_cast<ModelRoData_BoundingBoxRecord*>(chrobjGetBboxFromObjectRecord(obj));
    const f32 ymin = box ? box->Bounds.ymin : 0.0f;
    const f32 ymax = box ? box->Bounds.ymax : 0.0f;
    Mtxf w = *mtx;
    coord3d target;
    if (obj->flags & PROPFLAG_ENABLED) { // hangs from the ceiling
        Mtxf rot;
        matrix_4x4_set_rotation_around_z(static_cast<f32>(M_PI), &rot);
        matrix_4x4_multiply(mtx, &rot, &w);
        // After the half turn the box's ymax end is the one placed at the centre.
        for (s32 i = 0; i < 3; i++) {
            target.f[i] = centre->f[i] - ymax * w.m[1][i];
        }
    } else if (obj->flags & PROPFLAG_00000008) {
        for (s32 i = 0; i < 3; i++) {
            target.f[i] = centre->f[i] - ymin * w.m[1][i];
        }
    } else {
        const f32 floorY = tile ? stanGetPositionYValue(tile, pos->x, pos->z) : pos->y;
        target.x = centre->x - ymin * w.m[1][0];
        target.z = centre->z - ymin * w.m[1][2];
        // The underside ends up 4 units above the floor. With the floor at 100, ymin -10 and a y
        // scale of 0.5, the origin goes to 109 and the underside to 104.
        target.y = floorY - ymin * w.m[1][1] + 4.0f;
        // Stood on an object of the same room whose footprint holds the pad, when it would not
        // fit beneath it.
        if (obj->prop != nullptr) {
            // The list ends at -1, so without a tile no room is searched.
            s16 rooms[2] = {static_cast<s16>(tile ? getTileRoom(tile) : -1), -1};
            roomGetProps(rooms);
            for (s16* it = ptr_list_object_lookup_indices; it != nullptr && *it >= 0; it++) {
                PropRecord* other = &g_Props[*it];
                if (other == obj->prop || (other->type != PROP_TYPE_OBJ && other->type != PROP_TYPE_DOOR &&
                                           other->type != PROP_TYPE_WEAPON)) {
                    continue;
                }
                ObjectRecord* o = other->obj;
                collision_data* c = o ? o->ptr_allocated_collisiondata_block : nullptr;
                // A support counts only once its collision block has been filled, so it must be
                // placed before whatever stands on it.
                if (c == nullptr || !(o->header.state & PROPSTATE_EXT_COLISION_BLOCK) ||
                    !chrpropTestPointInPolygon(pos, c->polygon, c->edges)) {
                    continue;
                }
                // With the floor at 0 and a scaled height of 40, the object needs 44 units. Under
                // a block whose bottom is at 60 it fits and stays on the floor; with a bottom at
                // 10 and a top at 50 it is stood at 50. The first match wins.
                if (c->top > floorY && floorY + 4.0f + (ymax - ymin) * w.m[1][1] > c->bottom) {
                    target.y = c->top - ymin * w.m[1][1];
                    obj->runtime_bitflags |= RUNTIMEBITFLAG_ON_OBJECT;
                    break;
                }
            }
        }
    }
    placeByWalk(obj, pos, &w, tile, &target,
                (obj->flags2 & PROPFLAG2_00000001) || (obj->flags & PROPFLAG_00001000));
    chrobjCollisionRelated(obj);
}

// Unlike the floor placement, this reads no placement flag of its own and looks for no supporting
// object. The two turns come before the shift, which uses the turned z axis in row 2 to bring the
// zmin face to the centre.
void sub_GAME_7F040BA0(ObjectRecord* obj, coord3d* pos, Mtxf* mtx, StandTile* tile, coord3d* centre) {
    notePlacement(obj, pos, mtx, tile, centre, true);
    auto* box = static_cast<ModelRoData_BoundingBoxRecord*>(chrobjGetBboxFromObjectRecord(obj));
    const f32 zmin = box ? box->Bounds.zmin : 0.0f;
    Mtxf ry, rx, t, w;
    matrix_4x4_set_rotation_around_y(static_cast<f32>(M_PI), &ry);
    matrix_4x4_set_rotation_around_x(static_cast<f32>(M_PI * 1.5), &rx);
    matrix_4x4_multiply(mtx, &ry, &t);
    matrix_4x4_multiply(&t, &rx, &w);
    coord3d target;
    for (s32 i = 0; i < 3; i++) {
        target.f[i] = centre->f[i] - zmin * w.m[2][i];
    }
    // A failed walk keeps the prop at the pad while runtime_pos takes the target.
    placeByWalk(obj, pos, &w, tile, &target, true);
    chrobjCollisionRelated(obj);
}

// Makes no walk and adds no note; x and z stay at the pad. All 8 corners are checked because the
// matrix may tilt the box. With the lowest corner at -12 and the floor at 50, the origin goes to
// 66.
void sub_GAME_7F0407F4(ObjectRecord* obj, coord3d* pos, Mtxf* mtx, StandTile* tile) {
    auto* box = static_cast<ModelRoData_BoundingBoxRecord*>(chrobjGetBboxFromObjectRecord(obj));
    f32 lowest = 0.0f;
    if (box != nullptr) {
        coord3d corners[8];
        boxCorners(box->Bounds, mtx, corners);
        lowest = corners[0].y;
        for (const coord3d& c : corners) {
            lowest = std::fmin(lowest, c.y);
        }
    }
    coord3d at = *pos;
    at.y = (tile ? stanGetPositionYValue(tile, pos->x, pos->z) : pos->y) + 4.0f - lowest;
    objChangeShading(obj, &at, mtx, tile);
    chrobjCollisionRelated(obj);
}

void setupPlacementNotesOpen(void) {
    g_PlacementNotes.clear();
    g_PlacementNoting = true;
}

std::vector<PlacementNote> setupPlacementNotesClose(void) {
    g_PlacementNoting = false;
    // The move leaves the list in an unspecified state, which the clear in setupPlacementNotesOpen
    // resets before the next use.
    return std::move(g_PlacementNotes);
}

// Shares no type with objIsCollectable; a number in neither list gets 0 from both.
s32 check_if_destroyable_object_type(PropDefHeaderRecord* header) {
    switch (header->type) {
    case 1:
    case 3:
    case 5:
    case 6:
    case 10:
    case 11:
    case 12:
    case 13:
    case 36:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 45:
    case 47:
        return 1;
    default:
        return 0;
    }
}

s32 objIsCollectable(PropDefHeaderRecord* header) {
    switch (header->type) {
    case 4:
    case 7:
    case 8:
    case 17:
    case 20:
    case 21:
        return 1;
    default:
        return 0;
    }
}

s32 objIsMortal(ObjectRecord* obj) {
    if (obj->header.type == PROPDEF_DOOR) {
        return 0;
    }
    // The default flips here: collectables can be damaged only with PROPFLAG_FORCEMORTAL, the rest
    // unless PROPFLAG_INVINCIBLE is set. Armour goes with the rest, and doors never get this far.
    if (objIsCollectable(&obj->header) && obj->header.type != PROPDEF_ARMOUR) {
        return (obj->flags & PROPFLAG_FORCEMORTAL) ? 1 : 0;
    }
    return (obj->flags & PROPFLAG_INVINCIBLE) ? 0 : 1;
}

// Once PROPSTATE_DESTROYED is set, maxdamage is read as a hit counter starting at -4, no longer as
// damage. Whole values from -4 to -1 still count as healthy, matching level 0 in
// objGetDestroyedLevel.
s32 objIsHealthy(ObjectRecord* obj) {
    if (!(obj->header.state & PROPSTATE_DESTROYED)) {
        return 1;
    }
    return (counterToS32(obj->maxdamage) >> 2) == -1 ? 1 : 0;
}

s32 objGetShotsTaken(ObjectRecord* obj) {
    if (obj->header.state & PROPSTATE_DESTROYED) {
        // The counter's -4 becomes 0 shots, and 0 becomes 4.
        return counterToS32(obj->maxdamage + 4.0f);
    }
    if (obj->damage == 0.0f) {
        return 0; // a strength of 0 would divide by zero
    }
    // Counts in thirds of the strength: damage 50 of 100 gives 1.5, cut to 1, and damage equal to
    // the strength gives 3.
    return counterToS32(obj->maxdamage * 3.0f / obj->damage);
}

s32 objGetDestroyedLevel(ObjectRecord* obj) {
    if (obj->header.state & PROPSTATE_DESTROYED) {
        // Levels are four hits wide: -4 to -1 is level 0, 0 to 3 level 1, 4 to 7 level 2. The
        // shift matters, since dividing -1 by 4 would give 0 and so level 1.
        return (counterToS32(obj->maxdamage) >> 2) + 1;
    }
    return 0;
}

f32 objGetWidth(ObjectRecord* obj) {
    return obj->header.type == PROPDEF_KEY ? 20.0f : 10.0f;
}
