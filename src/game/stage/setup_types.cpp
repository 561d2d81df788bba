// The type routines of the first pass that go beyond generic placement: doors, cameras,
// autoguns, monitors, ammo crates, armour, tinted glass, vehicles, aircraft, tanks, tags,
// objectives and text overrides; and an object's room list.
#include "game/stage/setup_place.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "core/memp.h"
#include "game/chr/ailist.h"
#include "game/math/matrix.h"
#include "game/menu/frontend.h"
#include "game/menu/mp_weapons.h"
#include "game/model/model.h"
#include "base/system.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/ammo.h"
#include "game/player/gun_aim.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/weapon_change.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/monitor.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/stage/bg.h"
#include "game/stage/bg_ray.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/setup_models.h"
#include "game/stage/setup_records.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"

namespace {

constexpr f32 kTurn = 6.2831855f;
constexpr f32 kHalfPi = 1.5707964f;
// About 21 degrees.
constexpr f32 kHangingMonitorTilt = 0.36651915f;

// The fields are declared f32 but the file stores integers, so the raw bits are copied out before
// conversion: a stored 98304 becomes 1.5. Callers write the result back over the same field, so
// this must run once per field; a second pass would read float bits as an integer.
f32 fixed16(const void* word) {
    s32 v;
    std::memcpy(&v, word, sizeof v);
    return static_cast<f32>(v) / 65536.0f;
}
f32 storedInt(const void* word) {
    s32 v;
    std::memcpy(&v, word, sizeof v);
    return static_cast<f32>(v);
}
// A stored 16384 is a quarter turn and comes out as about 1.5708 radians.
f32 turns16(const void* word) {
    return storedInt(word) * kTurn / 65536.0f;
}

// Records hold pointer slots, so one that is off a pointer boundary must not be used through its
// struct type.
bool aligned(const void* r) {
    return reinterpret_cast<uintptr_t>(r) % alignof(void*) == 0;
}

// The object record `diff` records on from `index`, when it can hold the object fields.
ObjectRecord* objectAt(s32 index, s64 diff) {
    // The sum is taken in 64 bits so that a wild offset from the file cannot wrap round into a
    // valid index.
    const s64 target = index + diff;
    if (target < 0 || target > 0x7FFFFFFF) {
        return nullptr;
    }
    ObjectRecord* r = setupCommandGetObject(0, static_cast<s32>(target));
    // The order matters: the header is not read until the record is known to exist and to be
    // aligned. Callers get null for a bad offset and must handle it.
    return r && aligned(r) && holdsObjectFields(&r->header) ? r : nullptr;
}

// The unit vector of up cross look. With up (0,1,0) and look (0,0,1) it is (1,0,0). If the two are
// parallel the length is zero and the zero vector is returned undivided.
coord3d sideOf(const PadRecord* pad) {
    const coord3d& u = pad->up;
    const coord3d& l = pad->look;
    coord3d s = {{u.y * l.z - u.z * l.y, u.z * l.x - u.x * l.z, u.x * l.y - u.y * l.x}};
    const f32 len = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    if (len > 0.0f) {
        s.x /= len;
        s.y /= len;
        s.z /= len;
    }
    return s;
}

s32 roomOf(const StandTile* tile) {
    return tile ? tile->room : -1;
}

// The model-space origin of a model's switch node n (a group node's), or false.
bool switchOrigin(Model* model, s32 n, coord3d* out) {
    // On failure the output is left untouched, so a caller can preset a default, as setupCctv does
    // with the origin.
    if (!model || !model->obj || !model->obj->Switches || n < 0 || n >= model->obj->numSwitches) {
        return false;
    }
    ModelNode* node = model->obj->Switches[n];
    if (!node || !node->Data) {
        return false;
    }
    const u16 kind = node->Opcode & 0xFF;
    if (kind == MODELNODE_OPCODE_GROUP) {
        *out = node->Data->Group.Origin;
        return true;
    }
    if (kind == MODELNODE_OPCODE_GROUPSIMPLE) {
        *out = node->Data->GroupSimple.Origin;
        return true;
    }
    return false;
}

// The read/write word of a model's switch node n, or null.
ModelRwData_SwitchRecord* switchRwData(Model* model, s32 n) {
    // The number is checked against the model's own switch count, so a model with fewer nodes
    // yields null rather than a read past the table.
    if (!model || !model->obj || !model->obj->Switches || n < 0 || n >= model->obj->numSwitches ||
        !model->obj->Switches[n]) {
        return nullptr;
    }
    return static_cast<ModelRwData_SwitchRecord*>(modelGetNodeRwData(model, model->obj->Switches[n]));
}

const bbox* boxOf(ObjectRecord* obj) {
    auto* rec = static_cast<ModelRoData_BoundingBoxRecord*>(chrobjGetBboxFromObjectRecord(obj));
    return rec ? &rec->Bounds : nullptr;
}

// Applies rotation and scale but not the matrix's translation row; callers add the prop's position
// themselves.
coord3d transform3x3(const Mtxf& m, const coord3d& v) {
    return {{m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z,
             m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
             m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z}};
}

// Diagnostic output to stderr that changes no state. setupCctv calls it when QF_D307 is set in the
// environment, after the camera's fields are final.
void printD307(CCTVRecord* cam, s32 index, const coord3d& pos, const coord3d& sw, const coord3d& lens,
               const PadRecord* pad, const coord3d& target) {
    const Mtxf& m = cam->base.mtx;
    const Mtxf& b = cam->unk84;
    std::fprintf(stderr,
                 "D307: cctv cmd=%d obj=%d pad=%d bound=%d pos=(%.6g,%.6g,%.6g) "
                 "mtx=(%.6g,%.6g,%.6g %.6g,%.6g,%.6g %.6g,%.6g,%.6g) sw=(%.6g,%.6g,%.6g) "
                 "watch=(%.6g,%.6g,%.6g) padpos=(%.6g,%.6g,%.6g) target=(%.6g,%.6g,%.6g) C4=%.6f CC=%.6f "
                 "basis=(%.6g,%.6g,%.6g %.6g,%.6g,%.6g %.6g,%.6g,%.6g)\n",
                 index, cam->base.obj, cam->lookpad, cam->lookpad >= kBoundPadBase ? 1 : 0, pos.x, pos.y,
                 pos.z, m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0],
                 m.m[2][1], m.m[2][2], sw.x, sw.y, sw.z, lens.x, lens.y, lens.z, pad->pos.x, pad->pos.y,
                 pad->pos.z, target.x, target.y, target.z, cam->unkC4, cam->unkCC, b.m[0][0], b.m[0][1],
                 b.m[0][2], b.m[1][0], b.m[1][1], b.m[1][2], b.m[2][0], b.m[2][1], b.m[2][2]);
    if (cam->lookpad == 10018) {
        for (s32 i = 16; i <= 24; i++) {
            BoundPadRecord* bp = setupGetBoundPad(kBoundPadBase + i);
            if (bp) {
                std::fprintf(stderr, "D307: bpad[%d] ptr=%p pos=(%.6g,%.6g,%.6g)\n", i,
                             static_cast<void*>(bp), bp->pad.pos.x, bp->pad.pos.y, bp->pad.pos.z);
            }
        }
    }
}

// The damage word, the multiplayer respawn bit and the model, as generic placement does them,
// for an object created outside it (doors, hanging monitors).
void prepareUnplaced(ObjectRecord* obj) {
    modelLoad(obj->obj);
    // Converted in place, so an object must go through either this routine or generic placement,
    // not both.
    obj->damage = fixed16(&obj->damage);
    if (getPlayerCount() >= 2) {
        obj->flags2 |= 0x4;
    }
}

} // namespace

// Finds the rooms on the two sides of a bound pad by walking the floor tiles 50 units each way
// along the side vector. The end points are returned too, for the portal search. A room that
// cannot be found is -1.
void sub_GAME_7F00324C(BoundPadRecord* pad, s32* room1, s32* room2, coord3d* out1, coord3d* out2) {
    *room1 = -1;
    *room2 = -1;
    coord3d from;
    sub_GAME_7F001BD4(pad, &from);
    StandTile* tile = pad->pad.stan;
    // The walk moves the tile pointer it is given, so when it fails both the point and the tile go
    // back to the pad's own, keeping the pair consistent.
    if (!tile || !walkTilesBetweenPoints_NoCallback(&tile, pad->pad.pos.x, pad->pad.pos.z, from.x, from.z)) {
        from = pad->pad.pos;
        tile = pad->pad.stan;
    }
    const coord3d side = sideOf(&pad->pad);
    *out1 = {{from.x + side.x * 50.0f, from.y + side.y * 50.0f, from.z + side.z * 50.0f}};
    *out2 = {{from.x - side.x * 50.0f, from.y - side.y * 50.0f, from.z - side.z * 50.0f}};
    // Without a tile the two points are still valid, but both rooms stay -1.
    if (!tile) {
        return;
    }
    // Each direction starts from its own copy of the tile. The walk's result is not tested: the
    // room is that of whichever tile the pointer is left on.
    StandTile* a = tile;
    walkTilesBetweenPoints_NoCallback(&a, from.x, from.z, out1->x, out1->z);
    StandTile* b = tile;
    walkTilesBetweenPoints_NoCallback(&b, from.x, from.z, out2->x, out2->z);
    *room1 = roomOf(a);
    *room2 = roomOf(b);
    // When both ends lie in one room, say 12 and 12, the answer is 12 and -1, which stops
    // setupDoor from looking for a portal.
    if (*room2 == *room1) {
        *room2 = -1;
    }
}

// Works in a fixed order: find rooms and portal, rescale the pad, build the matrix, convert the
// stored numbers, create the prop, then register its rooms and link it. The early returns leave
// the door with its links null and no prop registered here.
void setupDoor(DoorRecord* door, s32 index) {
    ObjectRecord* obj = &door->base;
    // What the file leaves in the runtime slots is not ours to follow.
    door->linkedDoor = nullptr;
    door->unkcc = nullptr;
    door->openSoundState = nullptr;
    door->closeSoundState = nullptr;
    door->portalNumber = -1;
    // A door stores its pad number without the bound pad base, so the base is added here. Tinted
    // glass stores the number with the base already included.
    BoundPadRecord* bound = obj->pad >= 0 ? setupGetBoundPad(kBoundPadBase + obj->pad) : nullptr;
    if (!bound) {
        return;
    }
    PadRecord* pad = &bound->pad;
    s32 room1 = -1, room2 = -1, portal = -1;
    // The mask covers two flags, 0x40000000 and 0x10000000. Either one asks for the rooms, but the
    // portal is looked up for 0x10000000 alone, and then if both sides have a room.
    if (obj->flags & 0x50000000) {
        coord3d p1, p2;
        sub_GAME_7F00324C(bound, &room1, &room2, &p1, &p2);
        if ((obj->flags & 0x10000000) && room1 >= 0 && room2 >= 0) {
            portal = bgGetPortalBetweenRooms(room1, room2, &p1, &p2);
        }
    }
    // The scaled extents are written into the bound pad itself, so this must come before the
    // centre and the scale factors are worked out from it. These two extents are the pair matched
    // to the model's z below.
    if (g_DoorScale != 1.0f) {
        bound->bbox[0] *= g_DoorScale;
        bound->bbox[1] *= g_DoorScale;
        if (portal >= 0) {
            // Keep the door's distance to the portal plane in proportion.
            f32 plane[5];
            sub_GAME_7F0B96CC(portal, plane);
            // The portal's points are in the background file's units; pads are in room units.
            const f32 mid = (plane[3] + plane[4]) * 0.5f * get_room_data_float2();
            // Signed distance from the middle of the portal's two plane values. With a unit
            // normal, a distance of 20 and a door scale of 1.5, the pad moves 10 further out and
            // ends 30 from the plane.
            const f32 dist = plane[0] * pad->pos.x + plane[1] * pad->pos.y + plane[2] * pad->pos.z - mid;
            const f32 move = dist * (g_DoorScale - 1.0f);
            const coord3d to = {
                {pad->pos.x + plane[0] * move, pad->pos.y + plane[1] * move, pad->pos.z + plane[2] * move}};
            StandTile* t = pad->stan;
            // The pad moves only if the tile walk gets there, and position and tile change
            // together so that the tile stays the one under the pad.
            if (t && walkTilesBetweenPoints_NoCallback(&t, pad->pos.x, pad->pos.z, to.x, to.z)) {
                pad->pos = to;
                pad->stan = t;
            }
        }
    }
    if (!pad->stan) {
        return;
    }
    prepareUnplaced(obj);

    // Turned so the model's x runs along up, its y along look and its z along side.
    Mtxf rx, rz, basis, turned, mtx;
    matrix_4x4_set_rotation_around_x(kHalfPi, &rx);
    matrix_4x4_set_rotation_around_z(kHalfPi, &rz);
    matrix_4x4_set_basis_and_position_target(&basis, 0, 0, 0, -pad->look.x, -pad->look.y, -pad->look.z,
                                             pad->up.x, pad->up.y, pad->up.z);
    matrix_4x4_multiply(&rz, &rx, &turned);
    matrix_4x4_multiply(&basis, &turned, &mtx);
    f32 scale[3] = {1.0f, 1.0f, 1.0f};
    // Stretches the model to fill the pad's box, axis by axis: a pad extent of 200 over a model
    // extent of 100 gives 2. The pad's extents are reordered to match the model axes described
    // above. A door without a bounding box keeps scale 1.
    if (const bbox* box = boxOf(obj)) {
        const f32 padExt[3] = {bound->bbox[3] - bound->bbox[2], bound->bbox[5] - bound->bbox[4],
                               bound->bbox[1] - bound->bbox[0]};
        const f32 modelExt[3] = {box->xmax - box->xmin, box->ymax - box->ymin, box->zmax - box->zmin};
        for (s32 i = 0; i < 3; i++) {
            // A model that is flat along an axis would divide by zero, so that axis keeps its
            // size.
            scale[i] = modelExt[i] > 0.0f ? padExt[i] / modelExt[i] : 1.0f;
        }
        // An empty or inverted pad extent would collapse or mirror the matrix, so one bad axis
        // resets all three.
        if (scale[0] <= 1e-6f || scale[1] <= 1e-6f || scale[2] <= 1e-6f) {
            scale[0] = scale[1] = scale[2] = 1.0f;
        }
    }
    matrix_column_1_scalar_multiply(scale[0], &mtx.m[0][0]);
    matrix_column_2_scalar_multiply(scale[1], &mtx.m[0][0]);
    matrix_column_3_scalar_multiply_2(scale[2], &mtx.m[0][0]);

    coord3d centre;
    sub_GAME_7F001BD4(bound, &centre);
    coord3d pos = pad->pos;
    StandTile* tile = pad->stan;
    // With flags2 bit 0x1 clear the door stands at the box's centre, provided the walk ends on a
    // tile there; otherwise it stays at the pad's position and tile.
    if (!(obj->flags2 & 0x1)) {
        StandTile* t = pad->stan;
        if (walkTilesBetweenPoints_NoCallback(&t, pad->pos.x, pad->pos.z, centre.x, centre.z) && t) {
            pos = centre;
            tile = t;
        }
    }
    // Vertical and fall-away doors travel along the pad's look vector; the other types slide along
    // its side.
    const bool alongLook = door->doorType == DOORTYPE_VERTICAL || door->doorType == DOORTYPE_FALLAWAY;
    coord3d slide = alongLook ? pad->look : sideOf(pad);
    // These five are 16.16 in the file and are converted in place before doorInit receives the
    // door.
    door->maxFrac = fixed16(&door->maxFrac);
    door->perimFrac = fixed16(&door->perimFrac);
    door->accel = fixed16(&door->accel);
    door->decel = fixed16(&door->decel);
    door->maxSpeed = fixed16(&door->maxSpeed);

    PropRecord* prop = doorInit(door, &pos, &mtx, tile, &slide, &centre);
    if (!prop) {
        return;
    }
    if (obj->flags & 0x10000000) {
        door->portalNumber = portal;
        // A door that starts at position 0 has its portal shut off straight away, rather than at
        // its first movement.
        if (door->openPosition == 0.0f) {
            doorDeactivatePortal(door);
        }
    }
    // The tile's room, and the room on the door's other side.
    const s32 own = roomOf(tile);
    // Picks whichever of the two rooms is not the tile's own. With rooms 7 and 9, a door on a tile
    // in 7 gets 9, and one in 9 gets 7. If the rooms were not looked up, the result is -1 and is
    // skipped below.
    const s32 other = room1 >= 0 && room1 != own ? room1 : (room2 != own ? room2 : -1);
    prop->rooms[0] = kPropRoomsEnd;
    s32 n = 0;
    for (s32 room : {own, other}) {
        // Room numbers are stored as bytes and the end marker is itself a byte value, so a number
        // at or above the marker cannot be listed.
        if (room >= 0 && room < kPropRoomsEnd) {
            prop->rooms[n++] = static_cast<u8>(room);
        }
    }
    prop->rooms[n] = kPropRoomsEnd;
    // Registration reads the list just built, so the terminator has to be in place first.
    chrpropRegisterRooms(prop);
    if (obj->model) {
        // The model has a single scale value while the matrix has three, so it takes the largest
        // of them.
        modelSetScale(obj->model, obj->model->scale * std::fmax(scale[0], std::fmax(scale[1], scale[2])));
    }
    chrpropActivate(prop);
    chrpropEnable(prop);
    // The offset counts records from this door, and 0 means no partner. The target's type is
    // checked before the cast, so an offset that lands on another kind of object leaves the link
    // null.
    if (door->linkedDoorOffset != 0) {
        ObjectRecord* next = objectAt(index, door->linkedDoorOffset);
        door->linkedDoor =
            next && next->header.type == PROPDEF_DOOR ? reinterpret_cast<DoorRecord*>(next) : nullptr;
    }
}

void setupCctv(CCTVRecord* cam, s32 index) {
    // Placement comes first because the lens position below depends on the prop, matrix and model
    // it sets up.
    domakedefaultobj(&cam->base, index);
    PropRecord* prop = cam->base.prop;
    PadRecord* pad = cam->lookpad >= 0 ? setupGetPad(cam->lookpad) : nullptr;
    // A camera with no prop or no pad to look at leaves here before the conversion, so
    // convert_to_f32 keeps its stored value.
    if (!prop || !pad) {
        return;
    }
    // A model without a usable first switch node keeps this zero offset, and the lens then sits at
    // the prop's own position.
    coord3d sw = {{0, 0, 0}};
    switchOrigin(cam->base.model, 0, &sw);
    const coord3d turned = transform3x3(cam->base.mtx, sw);
    const coord3d lens = {{turned.x + prop->pos.x, turned.y + prop->pos.y, turned.z + prop->pos.z}};
    coord3d target = pad->pos;
    if (cam->lookpad >= kBoundPadBase) {
        sub_GAME_7F001BD4(setupGetBoundPad(cam->lookpad), &target);
    }
    // The direction passed runs from the pad to the lens, the reverse of the line of sight, with
    // world y as up. The base yaw unkC4 is taken from the same vector and must stay in step with
    // it.
    matrix_4x4_set_basis_and_position(&cam->unk84, 0, 0, 0, lens.x - pad->pos.x, lens.y - pad->pos.y,
                                      lens.z - pad->pos.z, 0, 1, 0);
    matrix_scalar_multiply_2(cam->base.model ? cam->base.model->scale : 1.0f, &cam->unk84.m[0][0]);
    // The flag makes the in-place conversion happen once, since a repeat would treat the converted
    // floats as stored integers.
    if (cam->convert_to_f32 == 0) {
        cam->convert_to_f32 = 1;
        cam->unkCC = turns16(&cam->unkCC);
        cam->unkD0 = turns16(&cam->unkD0);
        cam->unkDC = turns16(&cam->unkDC);
        cam->unkE8 = storedInt(&cam->unkE8);
    }
    // The sweep begins at its first end, so this must follow the conversion of unkCC.
    cam->unkC8 = cam->unkCC;
    cam->unkD4 = 0;
    cam->unkD8 = 0.0f;
    cam->timer = 0;
    // Yaw is measured from +z towards +x: a lens 100 units along +x from the pad gives about
    // 1.5708.
    cam->unkC4 = std::atan2(lens.x - pad->pos.x, lens.z - pad->pos.z);
    if (std::getenv("QF_D307")) {
        printD307(cam, index, prop->pos, sw, lens, pad, target);
    }
}

void setupAutogun(AutogunRecord* gun, s32 index) {
    domakedefaultobj(&gun->base, index);
    gun->unkC4 = nullptr;
    gun->unkC8 = nullptr;
    gun->rot_related = gun->unk90 = gun->unk94 = gun->unk98 = gun->unk9C = gun->unkA0 = 0.0f;
    gun->unkAC = 0;
    gun->unkB0 = gun->unkB4 = 0.0f;
    gun->is_active = 0;
    gun->unkD4 = 0;
    gun->unkB8 = gun->unkBC = gun->unkC0 = -1;
    gun->speed = turns16(&gun->speed);
    // A stored 655360 becomes 1000 units.
    gun->aimdist = storedInt(&gun->aimdist) * 100.0f / 65536.0f;
    gun->unk88 = turns16(&gun->unk88);
    gun->unk8C = turns16(&gun->unk8C);
    // The block belongs to the stage bank, so nothing here frees it. If the allocation fails, beam
    // stays null and setup carries on.
    gun->beam = static_cast<u8*>(mempAllocAlignedInBank(48, MEMPOOL_STAGE, 8));
    if (gun->beam) {
        std::memset(gun->beam, 0, 48);
        gun->beam[0] = 255;
    }
    PropRecord* prop = gun->base.prop;
    PadRecord* pad = gun->padID >= 0 ? setupGetPad(gun->padID) : nullptr;
    if (prop && pad) {
        const f32 dx = pad->pos.x - prop->pos.x;
        const f32 dy = pad->pos.y - prop->pos.y;
        const f32 dz = pad->pos.z - prop->pos.z;
        // Yaw and pitch towards the pad, with pitch positive when the pad is higher. A pad 100
        // ahead along +z and 100 up gives yaw 0 and pitch about 0.785. Without a pad both keep the
        // zero set above.
        gun->rot_related = std::atan2(dx, dz);
        gun->unk98 = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
    }
}

// Needs nothing beyond generic placement.
void setupHangingMonitors(ObjectRecord* record, s32 index) {
    domakedefaultobj(record, index);
}

void setupSingleMonitor(MonitorObjRecord* mon, s32 index) {
    ObjectRecord* obj = &mon->base;
    // The shared controller is copied whole, so the image has to be chosen after the copy or it
    // would be overwritten.
    mon->Monitor = g_MonitorAnimController;
    monitorSetImageByNum(&mon->Monitor, mon->ImageNum);
    // A monitor with a pad of its own, or with flag 0x8000, is placed like any other object. The
    // rest take their position from an owner found by record offset.
    if (obj->pad >= 0 || (obj->flags & 0x8000)) {
        domakedefaultobj(obj, index);
    } else {
        // It hangs on its owner's model.
        ObjectRecord* owner = objectAt(index, mon->OwnerOffset);
        // A missing owner is logged but does not end the setup: the monitor's prop is still
        // created, just not attached to anything.
        if (owner == nullptr) {
            sysLogPrintf(LOG_WARNING,
                         "setup: monitor record %d hangs on record %+d, which is no object; left unowned",
                         index, mon->OwnerOffset);
        }
        prepareUnplaced(obj);
        PropRecord* prop = objInitWithAutoModel(obj);
        Embedment* embedment = prop ? embedmentAllocate() : nullptr;
        if (prop && embedment && owner && owner->prop) {
            obj->runtime_bitflags |= 0x40;
            obj->projectile = embedment;
            if (obj->model) {
                // The extra scale is in 1/256 units, so 256 keeps the size and 128 halves it. It
                // is applied before the model's scale is read for the embedment matrix below.
                modelSetScale(obj->model, obj->model->scale * (obj->header.extrascale / 256.0f));
                Model* host = owner->model;
                // The part number comes from the file, so it is checked against both the format's
                // four parts and the owner's actual switch count. If it fails, the monitor is
                // still parented to the owner but tied to no node.
                if (host && host->obj && host->obj->Switches && mon->OwnerPart >= 0 && mon->OwnerPart < 4 &&
                    mon->OwnerPart < host->obj->numSwitches) {
                    obj->model->attachedto = host;
                    obj->model->attachedto_objinst = host->obj->Switches[mon->OwnerPart];
                }
            }
            chrpropReparent(prop, owner->prop);
            // Tilted forward on its node, at its own size whatever the owner's.
            const f32 own = obj->model ? obj->model->scale : 1.0f;
            const f32 host = owner->model ? owner->model->scale : 1.0f;
            matrix_4x4_set_rotation_around_x(kHangingMonitorTilt, &embedment->matrix);
            // Dividing by the owner's scale cancels what is inherited from it: a monitor at 0.5 on
            // an owner at 2 gets a factor of 0.25.
            matrix_scalar_multiply_2(host > 0.0f ? own / host : 1.0f, &embedment->matrix.m[0][0]);
        } else {
            // Reached when the prop, the embedment or a placed owner was lacking; the monitor then
            // has no parent.
            embedmentFree(embedment);
        }
    }
    // Applies to both ways of placing the monitor, either of which may have left it without a
    // prop.
    if (obj->prop && (obj->flags & 0x40000000)) {
        obj->prop->flags |= PROPFLAG_RENDERPOSTBG;
    }
}

void setupMultiMonitor(MultiMonitorObjRecord* mon, s32 index) {
    // All four screens get their own copy of the controller and their own image before the object
    // is placed.
    for (s32 i = 0; i < 4; i++) {
        mon->Monitors[i] = g_MonitorAnimController;
        monitorSetImageByNum(&mon->Monitors[i], mon->ImageNums[i]);
    }
    domakedefaultobj(&mon->base, index);
}

void setupAmmoCrate(MultiAmmoCrateRecord* crate, s32 index) {
    if (getPlayerCount() >= 2) {
        // In multiplayer the crate takes its contents from the chosen weapon set. With no valid
        // entry, or an entry without ammunition, the crate is not placed at all.
        if (lastmpweaponnum < 0 || lastmpweaponnum >= MP_WEAPON_SET_ENTRIES) {
            return;
        }
        const s_mp_weapon_set& row = getPtrMPWeaponSetData()[lastmpweaponnum];
        if (row.ammoamount == 0) {
            return;
        }
        // Ammunition types count from 1, so type 1 fills slot 0 and type 13 fills slot 12. A type
        // outside that range changes no slot, and the crate keeps its stored quantities.
        const s32 slot = row.ammotype - 1;
        if (slot >= 0 && slot < kAmmoCrateSlots) {
            crate->slots[slot].quantity = static_cast<u16>(row.ammoamount);
        }
    }
    // Runs after the multiplayer quantity is written, so a slot filled just above has its model
    // loaded too. Empty slots and those marked as having no model are skipped.
    for (const multiammocrateslot& slot : crate->slots) {
        if (slot.quantity != 0 && slot.modelnum != 0xFFFF) {
            modelLoad(slot.modelnum);
        }
    }
    domakedefaultobj(&crate->base, index);
}

void setupArmour(BodyArmourRecord* armour, s32 index) {
    armour->initialamount = fixed16(&armour->initialamount);
    // Copied after the conversion, so both amounts start equal; a stored 32768 gives 0.5.
    armour->amount = armour->initialamount;
    domakedefaultobj(&armour->base, index);
}

void setupTintedGlass(TintedGlassRecord* glass, s32 index) {
    ObjectRecord* obj = &glass->base;
    BoundPadRecord* bound = obj->pad >= kBoundPadBase ? setupGetBoundPad(obj->pad) : nullptr;
    if ((obj->flags & 0x10000000) && bound) {
        coord3d c;
        sub_GAME_7F001BD4(bound, &c);
        const coord3d& up = bound->pad.up;
        // Two points 10 units either side of the pane's centre along the pad's up vector give the
        // portal search a short line through the glass.
        coord3d a = {{c.x + up.x * 10.0f, c.y + up.y * 10.0f, c.z + up.z * 10.0f}};
        coord3d b = {{c.x - up.x * 10.0f, c.y - up.y * 10.0f, c.z - up.z * 10.0f}};
        glass->portalnum = sub_GAME_7F0B9E04(&a, &b);
        glass->unk90 = fixed16(&glass->unk90);
    }
    domakedefaultobj(obj, index);
}

void setupVehicle(VehichleRecord* v, s32 index) {
    domakedefaultobj(&v->base, index);
    // Node 5 of the model is hidden by flag 0x10000000 and shown otherwise. A model without that
    // node is left alone.
    if (ModelRwData_SwitchRecord* sw = switchRwData(v->base.model, 5)) {
        sw->visible = (v->base.flags & 0x10000000) ? 0 : 1;
    }
    v->speed = v->wheelxrot = v->wheelyrot = v->speedaim = v->turnrot60 = v->roty = 0.0f;
    v->speedtime60 = -1.0f;
    s32 id;
    // The pointer slot still holds the list's ID, so the ID must be read out before the slot is
    // overwritten with the list's address. Running this twice would take part of a pointer for an
    // ID.
    std::memcpy(&id, &v->ailist, sizeof id);
    v->ailist = ailistFindById(id);
    v->aioffset = 0;
    v->aireturnlist = -1;
    v->path = nullptr;
    v->nextstep = 0;
    v->Sound = nullptr;
}

void setupAircraft(AircraftRecord* a, s32 index) {
    domakedefaultobj(&a->base, index);
    a->rotoryrot = a->rotaryspeed = a->rotaryspeedaim = a->speed = a->speedaim = a->yrot = 0.0f;
    // The two times start at -1, unlike the speeds and angles, which start at 0.
    a->rotaryspeedtime = a->speedtime60 = -1.0f;
    s32 id;
    // As for vehicles, the ID is taken from the slot before the pointer replaces it.
    std::memcpy(&id, &a->ailist, sizeof id);
    a->ailist = ailistFindById(id);
    a->aioffset = 0;
    a->aireturnlist = -1;
    a->nextstep = 0;
    a->path = nullptr;
    a->Sound = nullptr;
}

void setupTank(TankRecord* t, s32 index) {
    weaponLoadProjectileModels(ITEM_TANKSHELLS);
    domakedefaultobj(&t->base, index);
    t->turret_vertical_angle = 0.0f;
    t->turret_orientation_angle = 0.0f;
    // Taken from the matrix that placement has just built, so it must follow domakedefaultobj. A z
    // axis along world +x gives 4.712, and one along +z gives a full turn rather than 0.
    t->tank_orientation_angle = kTurn - std::atan2(t->base.mtx.m[2][0], t->base.mtx.m[2][2]);
    PropRecord* prop = t->base.prop;
    // The ground height needs a floor tile; a tank without a prop or tile starts with both heights
    // at zero. A height of 17 makes unkD0 100.
    if (prop && prop->stan) {
        t->stan_y = stanGetPositionYValue(prop->stan, prop->pos.x, prop->pos.z);
        t->unkD0 = t->stan_y / 0.17f;
    } else {
        t->stan_y = 0.0f;
        t->unkD0 = 0.0f;
    }
}

void setupTag(TagObjectRecord* tag, s32 index) {
    if (!aligned(tag)) {
        return;
    }
    // An offset that leads to no object leaves this null, yet the tag is still added to the list,
    // so users of a tag must expect a null object.
    tag->TaggedObject = objectAt(index, tag->OffsetToObj);
    if (tag->TaggedObject) {
        tag->TaggedObject->runtime_bitflags |= 0x10;
    }
    set_parent_cur_tag_entry(tag);
}

void setupRename(RenameObjectRecord* rename, s32 index) {
    if (!aligned(rename)) {
        return;
    }
    // Handled like a tag: the override is registered even when its object is not found, with a
    // null pointer. Bit 0x400 marks an object that has one.
    rename->obj = objectAt(index, rename->objoffset);
    if (rename->obj) {
        rename->obj->runtime_bitflags |= 0x400;
    }
    tolvinvAddTextOverride(rename);
}

void setupObjectiveRecord(PropDefHeaderRecord* r) {
    // An objective's start record is registered before the alignment test; the criteria and
    // briefing records below have to pass it.
    if (r->type == PROPDEF_OBJECTIVE_START) {
        add_ptr_to_objective(reinterpret_cast<objective_entry*>(r));
        return;
    }
    if (!aligned(r)) {
        return; // the list link would not sit on its boundary
    }
    switch (r->type) {
    case PROPDEF_OBJECTIVE_PHOTOGRAPH:
        set_parent_cur_obj_photograph(reinterpret_cast<criteria_picture*>(r));
        break;
    case PROPDEF_OBJECTIVE_ENTER_ROOM:
        set_parent_cur_obj_enter_room(reinterpret_cast<criteria_roomentered*>(r));
        break;
    case PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM:
        set_parent_cur_obj_deposited_in_room(reinterpret_cast<criteria_deposit*>(r));
        break;
    case PROPDEF_WATCH_MENU_OBJECTIVE_TEXT:
        setup_briefing_text_entry_parent(reinterpret_cast<watchMenuObjectiveText*>(r));
        break;
    default:
        break;
    }
}

// Rebuilds the room list from the object's current position and matrix. The prop is deregistered
// while the old list is intact and registered again once the new one is complete; changing the
// list in between would leave the old rooms still holding the prop.
void setupUpdateObjectRoomPosition(ObjectRecord* obj) {
    PropRecord* prop = obj->prop;
    if (!prop) {
        return;
    }
    chrpropDeregisterRooms(prop);
    // Bit 0x2 of flags2 asks for the tile's room alone, even when the model has a box.
    const bbox* box = (obj->flags2 & 0x2) ? nullptr : boxOf(obj);
    if (!box) {
        // The tile's room alone (none without a tile).
        const s32 room = roomOf(prop->stan);
        prop->rooms[0] = room >= 0 && room < kPropRoomsEnd ? static_cast<u8>(room) : kPropRoomsEnd;
        prop->rooms[1] = kPropRoomsEnd;
    } else {
        // The box turned by the object's matrix, grown by 30 across.
        coord3d lo = {{1e30f, 1e30f, 1e30f}}, hi = {{-1e30f, -1e30f, -1e30f}};
        // The bits of i choose the corner: 5 is xmax, ymin, zmax. All eight are needed because any
        // of them may become the extreme once the box is turned.
        for (s32 i = 0; i < 8; i++) {
            const coord3d corner = {{(i & 1) ? box->xmax : box->xmin, (i & 2) ? box->ymax : box->ymin,
                                     (i & 4) ? box->zmax : box->zmin}};
            const coord3d w = transform3x3(obj->mtx, corner);
            for (s32 k = 0; k < 3; k++) {
                lo.f[k] = std::fmin(lo.f[k], w.f[k] + prop->pos.f[k]);
                hi.f[k] = std::fmax(hi.f[k], w.f[k] + prop->pos.f[k]);
            }
        }
        lo.x -= 30.0f;
        lo.z -= 30.0f;
        hi.x += 30.0f;
        hi.z += 30.0f;
        // Half the longer horizontal side. A turned box of 100 by 40 grows to 160 by 100 and gives
        // a radius of 80.
        const f32 radius = std::fmax(hi.x - lo.x, hi.z - lo.z) * 0.5f;
        chrpropUpdateRoomList(prop, &lo, &hi, radius);
    }
    chrpropRegisterRooms(prop);
}
