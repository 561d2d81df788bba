// Bullet impacts: making, fading, clearing and drawing the decal ring.
#include "game/prop/impacts.h"

#include <cmath>
#include <cstdint>

#include "base/random.h"
#include "game/chr/chrrecord.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/cheat.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_vis.h"
#include "game/stage/roommtx.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"

// The decals live in a ring of slots: a shot's hit point and normal become a four-corner quad in
// the slot at g_NumImpactEntries, which then moves on to the oldest decal. Each new decal dims the
// ten slots ahead of that cursor and frees the first of them, so the pool needs no separate
// clean-up. Drawing walks the whole ring and picks decals by prop, by pass and by a room of 0 or
// more. Clearing only sets the room to -1. A decal on an object also sets a state bit of that
// object, and a draw that finds nothing for its pass takes the bit away again.
const s_impacttype g_ImpactTypes[kImpactTypeCount] = {
    {10, 10, 1, 2, 8}, {6, 6, 1, 2, 8},   {8, 8, 0, 2, 8},   {20, 20, 1, 2, 8}, {6, 6, 1, 2, 8},
    {8, 8, 1, 2, 8},   {12, 12, 1, 2, 8}, {6, 6, 1, 2, 8},   {20, 20, 1, 2, 8}, {20, 20, 1, 2, 8},
    {20, 20, 1, 2, 8}, {20, 20, 1, 2, 8}, {20, 20, 1, 2, 8}, {24, 24, 1, 2, 8}, {6, 6, 1, 2, 1},
    {6, 6, 1, 2, 1},   {24, 24, 2, 2, 8}, {6, 6, 1, 2, 1},   {8, 8, 1, 2, 1},   {12, 12, 1, 2, 1},
};

namespace {

constexpr u64 kClearGeometry = 0xB6000000u;
// Lighting and texture generation off: the corners' own colours shade the decal.
constexpr u64 kDecalGeometryOff = 0x00060000u;
constexpr u64 kModelViewLoad = 0x01020040u;
constexpr u64 kVertexLoad4 = 0x04300040u;
constexpr u64 kTwoTriangles = 0xB1000032u;
constexpr u64 kTrianglesQuad = 0x00002010u; // (0, 1, 2) and (0, 2, 3)
constexpr u32 kDecalTile = 2;

using gbi::put;

using gbi::hostAddr;

// Guards every index into g_ImpactTypes, both for a type passed in and for one read back from a
// slot.
bool typeOk(s32 type) {
    return type >= 0 && type < kImpactTypeCount;
}

// Gives null for characters and players, which have no object record and so carry no decal state
// bits. The prop itself must not be null.
ObjectRecord* objectOf(PropRecord* prop) {
    switch (prop->type) {
    case PROP_TYPE_WEAPON:
        return prop->weapon != nullptr ? &prop->weapon->base : nullptr;
    case PROP_TYPE_OBJ:
    case PROP_TYPE_DOOR:
        return prop->obj;
    default:
        return nullptr;
    }
}

Model* modelOf(PropRecord* prop) {
    if (prop->type == PROP_TYPE_CHR || prop->type == PROP_TYPE_VIEWER) {
        return prop->chr != nullptr ? prop->chr->model : nullptr;
    }
    ObjectRecord* obj = objectOf(prop);
    return obj != nullptr ? obj->model : nullptr;
}

// The prop model's render matrix `index`, or null when the model has no such matrix.
RenderPosView* nodeMatrix(PropRecord* prop, s32 index) {
    // The checks run at creation and again at every draw, because the prop's model or its matrices
    // may be gone by then. The pointer leads into the model's own matrix array.
    Model* model = modelOf(prop);
    if (model == nullptr || model->render_pos == nullptr || model->obj == nullptr || index < 0 ||
        index >= model->obj->numMatrices) {
        return nullptr;
    }
    return &model->render_pos[index];
}

bool roomOk(s32 room) {
    // Both the stage's room count and the rows of the room table bound the index, since either may
    // be the smaller.
    return g_BgRoomInfo != nullptr && g_BgRoomTable != nullptr && room >= 0 && room < g_MaxNumRooms &&
           room < bgRoomTableRows();
}

f32 length(const coord3d& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The decal's axes on the surface: a normal with no horizontal part (or none at all) lays it
// along x and z.
void orient(const coord3d& normal, coord3d* tangent, coord3d* bitangent) {
    // The normal need not be unit length. For a wall facing +z, normal (0, 0, 1), k is 1, the
    // tangent is (1, 0, 0) and the bitangent (0, -1, 0). Both are unit vectors at right angles to
    // the normal, which the size correction in explosionCreateBulletImpact relies on.
    const f32 len = length(normal);
    if (len > 0.0f && std::isfinite(len)) {
        const f32 nx = normal.x / len, ny = normal.y / len, nz = normal.z / len;
        if (nx != 0.0f || nz != 0.0f) {
            const f32 k = std::sqrt(nx * nx + nz * nz);
            *tangent = {{nz / k, 0.0f, -nx / k}};
            *bitangent = {{nx * ny / k, -k, ny * nz / k}};
            return;
        }
    }
    *tangent = {{1.0f, 0.0f, 0.0f}};
    *bitangent = {{0.0f, 0.0f, 1.0f}};
}

// Half away from zero, held to the vertex range (NaN to 0).
s16 vertexCoord(f32 f) {
    // Only NaN differs from itself. It has to go first, because converting NaN or an out-of-range
    // float to s16 is undefined.
    if (!(f == f)) {
        return 0;
    }
    const f32 r = std::round(f);
    return static_cast<s16>(r >= 32767.0f ? 32767.0f : r <= -32768.0f ? -32768.0f : r);
}

// Called once per corner, so the corners differ and the hardware blends between them. Type 0 gives
// greys from 0 to 39, type 1 from 216 to 255; the default draws each channel separately as 0 or
// 255.
void colour(Vertex* v, u8 apptype) {
    switch (apptype) {
    case 0: {
        const u8 g = static_cast<u8>(randomGetNext() % 40);
        v->r = v->g = v->b = g;
        break;
    }
    case 1: {
        const u8 g = static_cast<u8>(255 - randomGetNext() % 40);
        v->r = v->g = v->b = g;
        break;
    }
    default:
        v->r = (randomGetNext() & 1) ? 255 : 0;
        v->g = (randomGetNext() & 1) ? 255 : 0;
        v->b = (randomGetNext() & 1) ? 255 : 0;
        break;
    }
    v->a = 255;
}

sImageTableEntry* imageOf(s32 type) {
    return impactimages != nullptr ? &impactimages[type] : nullptr;
}

} // namespace

BulletImpact* bulletImpactSlots(void) {
    return reinterpret_cast<BulletImpact*>(g_BulletImpactBuffer);
}

bool bulletImpactIsTranslucent(s32 type) {
    // In the table this holds for types 14, 15, 17, 18 and 19, whose unk2 is 1. An unknown type
    // counts as opaque.
    return typeOk(type) && g_ImpactTypes[type].unk1 == 2 && g_ImpactTypes[type].unk2 < 2;
}

void explosionSetBulletImpactAlpha(s32 index) {
    BulletImpact* slots = bulletImpactSlots();
    if (slots == nullptr) {
        return;
    }
    // C++ remainders keep the sign, so a negative index needs the second step: -1 gives -1, then
    // 99, the last slot.
    index = (index % kImpactCount + kImpactCount) % kImpactCount;
    for (s32 i = 0; i < kImpactFadeCount; i++) {
        const u8 a = static_cast<u8>(static_cast<f32>(i) / 10.0f * 255.0f);
        for (Vertex& v : slots[(index + i) % kImpactCount].vertex_list) {
            v.a = a;
        }
    }
}

void explosionCreateBulletImpact(coord3d* pos, coord3d* normal, s16 impactType, s16 room, PropRecord* prop,
                                 s8 modelRenderPosIndex, s8 roomClearFlag) {
    BulletImpact* slots = bulletImpactSlots();
    if (slots == nullptr || pos == nullptr || normal == nullptr) {
        return;
    }
    // The cheat's type replaces the caller's before the range check, so under it even an unknown
    // type leaves a decal.
    const s32 type = cheatIsActive(CHEAT_PAINTBALL) ? kImpactPaintballType : impactType;
    if (!typeOk(type)) {
        return;
    }
    f32 w = g_ImpactTypes[type].width;
    f32 h = g_ImpactTypes[type].height;
    coord3d t, b;
    orient(*normal, &t, &b);
    coord3d at = *pos;
    if (prop != nullptr) {
        RenderPosView* m = nodeMatrix(prop, modelRenderPosIndex);
        if (m == nullptr) {
            return;
        }
        // Sized in the world whatever the node's scale.
        coord3d rt = t, rb = b;
        // The axes are unit vectors, so their length after the matrix is the node's scale along
        // them. With a scale of 0.1, a half-width of 10 becomes 100 in the node's frame and is
        // drawn as 10 again. A zero length leaves the size alone rather than divide by it.
        mtx4RotateVecInPlace(&m->mtx, &rt);
        mtx4RotateVecInPlace(&m->mtx, &rb);
        const f32 lt = length(rt), lb = length(rb);
        if (lt > 0.0f) {
            w /= lt;
        }
        if (lb > 0.0f) {
            h /= lb;
        }
        // Bit 1 stands for opaque decals and bit 2 for translucent ones.
        if (ObjectRecord* obj = objectOf(prop)) {
            obj->header.state |= bulletImpactIsTranslucent(type) ? 2 : 1;
        }
    } else {
        if (!roomOk(room)) {
            return;
        }
        // The point is scaled before the room's origin is taken off, so the origin must already be
        // in room units: with a scale of 0.5, x 200 and origin 60 give 40. The half-sizes shrink
        // by the same factor.
        const f32 ls = get_room_data_float1();
        const coord3d* origin = getRoomPositionByIndex(room);
        for (s32 i = 0; i < 3; i++) {
            at.f[i] = pos->f[i] * ls - origin->f[i];
        }
        w *= ls;
        h *= ls;
    }

    if (g_NumImpactEntries < 0 || g_NumImpactEntries >= kImpactCount) {
        g_NumImpactEntries = 0;
    }
    BulletImpact& s = slots[g_NumImpactEntries];
    s.prop = prop;
    // Drawing skips a negative room even for a prop decal, so the caller must pass 0 or more there
    // too.
    s.room = room;
    s.model_render_pos_index = modelRenderPosIndex;
    s.room_clear_flag = roomClearFlag;
    s.impact_type = static_cast<s16>(type);

    const sImageTableEntry* image = imageOf(type);
    const s16 tw = image != nullptr ? static_cast<s16>(image->width * 32) : 0;
    const s16 th = image != nullptr ? static_cast<s16>(image->height * 32) : 0;
    // The corners go round the quad in order, which the triangles (0, 1, 2) and (0, 2, 3) need to
    // cover it. The offsets are half-sizes, so a width of 10 spans 20.
    const f32 side[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}; // along T, along B
    const s16 st[4][2] = {{0, th}, {0, 0}, {tw, 0}, {tw, th}};
    for (s32 c = 0; c < 4; c++) {
        Vertex& v = s.vertex_list[c];
        v = Vertex{};
        for (s32 i = 0; i < 3; i++) {
            v.coord.s[i] = vertexCoord(at.f[i] + side[c][0] * w * t.f[i] + side[c][1] * h * b.f[i]);
        }
        v.s = st[c][0];
        v.t = st[c][1];
        colour(&v, g_ImpactTypes[type].apptype);
    }

    // The order matters: the cursor moves first, so the fade starts at the oldest slot and leaves
    // the new decal at 255. After slot 99 is written the cursor is 0, slots 0 to 9 are dimmed and
    // slot 0 is freed.
    g_NumImpactEntries = (g_NumImpactEntries + 1) % kImpactCount;
    explosionSetBulletImpactAlpha(g_NumImpactEntries);
    slots[g_NumImpactEntries].room = -1;
}

Gfx_le* explosionRenderBulletImpactOnProp(Gfx_le* gdl, PropRecord* prop, s32 pass) {
    BulletImpact* slots = bulletImpactSlots();
    if (slots == nullptr || gdl == nullptr) {
        return gdl;
    }
    const bool translucent = pass != 0;
    bool drawn = false;
    // No drawable decal has a negative room, matrix index or type, so the first one always sends
    // its matrix and texture. Later ones send them only on a change.
    s32 lastRoom = -1, lastIndex = -1, lastType = -1;
    for (s32 i = 0; i < kImpactCount; i++) {
        BulletImpact& s = slots[i];
        if (s.prop != prop || s.room < 0 || !typeOk(s.impact_type) ||
            bulletImpactIsTranslucent(s.impact_type) != translucent) {
            continue;
        }
        RenderPosView* m = nullptr;
        if (prop == nullptr) {
            if (!roomOk(s.room) || !getROOMID_isRendered(s.room)) {
                continue;
            }
        } else if ((m = nodeMatrix(prop, s.model_render_pos_index)) == nullptr) {
            continue;
        }
        // Done at the first decal only, so a call that draws nothing adds no commands.
        if (!drawn) {
            gdl = put(gdl, kClearGeometry, kDecalGeometryOff);
            drawn = true;
        }
        if (prop == nullptr) {
            if (s.room != lastRoom) {
                gdl = applyRoomMatrixToDisplayList(gdl, s.room);
                lastRoom = s.room;
            }
        } else if (s.model_render_pos_index != lastIndex) {
            gdl = put(gdl, kModelViewLoad, hostAddr(m));
            lastIndex = s.model_render_pos_index;
        }
        if (s.impact_type != lastType) {
            const s_impacttype& k = g_ImpactTypes[s.impact_type];
            texSelect(&gdl, imageOf(s.impact_type), k.unk1, k.unk2, kDecalTile);
            lastType = s.impact_type;
        }
        // The command refers to the corners inside the slot; they are not copied here.
        gdl = put(gdl, kVertexLoad4, hostAddr(s.vertex_list));
        gdl = put(gdl, kTwoTriangles, kTrianglesQuad);
    }
    if (prop != nullptr && !drawn) {
        if (ObjectRecord* obj = objectOf(prop)) {
            obj->header.state &= static_cast<u8>(~(translucent ? 2 : 1));
        }
    }
    return gdl;
}

Gfx_le* explosionCallRenderBulletImpactOnProp(Gfx_le* gdl) {
    return explosionRenderBulletImpactOnProp(gdl, nullptr, 0);
}

void explosionClearBulletImpactRoomByFlag(PropRecord* prop, s32 flag) {
    BulletImpact* slots = bulletImpactSlots();
    for (s32 i = 0; slots != nullptr && i < kImpactCount; i++) {
        if (slots[i].prop == prop && slots[i].room_clear_flag == flag) {
            // The cursor stays put, so a freed slot is filled again only when the ring comes round
            // to it.
            slots[i].room = -1;
        }
    }
}

void explosionClearBulletImpactRoom(PropRecord* prop) {
    BulletImpact* slots = bulletImpactSlots();
    for (s32 i = 0; slots != nullptr && i < kImpactCount; i++) {
        if (slots[i].prop == prop && typeOk(slots[i].impact_type) &&
            g_ImpactTypes[slots[i].impact_type].unk1 == 2) {
            slots[i].room = -1;
        }
    }
}
