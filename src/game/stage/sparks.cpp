// Bullet impact sparks: creation, aging and drawing.
#include "game/stage/sparks.h"

#include <cmath>
#include <cstdint>

#include "base/random.h"
#include "game/main/dyn.h"
#include "game/player/playerview.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/roommtx.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"

// Keeps a fixed pool of sparks in which a lifetime of 0 marks a free slot. Creation claims the
// first free slot and fixes its animation, colour, size and random turn; the update adds the
// frame's ticks and frees a spark once its age reaches its lifetime. Drawing relies on that, since
// the age picks the animation image. Each visible spark becomes a square along the camera's axes,
// stored in per-frame vertex memory in the units of its room.
s_bullet_spark g_BulletSparkArray[kBulletSparks];

const u8 g_BulletSparkColors[8][4] = {
    {255, 255, 255, 255}, {255, 255, 200, 255}, {255, 0, 0, 255}, {255, 255, 255, 255},
    {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 0},     {0, 0, 0, 0},
};

namespace {

f32 rnd() {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

using gbi::put;

using gbi::hostAddr;

bool drawableRoom(s32 room) {
    // The room indexes g_BgRoomTable during drawing, so both tables and both limits are checked
    // first.
    return g_BgRoomInfo != nullptr && g_BgRoomTable != nullptr && room >= 0 && room < g_MaxNumRooms &&
           room < bgRoomTableRows();
}

// World units to the room's file units, truncated; held to the vertex range.
s16 toRoom(f32 world, f32 origin) {
    const f32 f = world * room_data_float1 - origin;
    // Converting a float outside the s16 range is undefined, so the value is limited before the
    // cast.
    return static_cast<s16>(f >= 32767.0f ? 32767.0f : f > -32768.0f ? f : -32768.0f);
}

} // namespace

void bullet_sparks_reset_all(void) {
    for (s_bullet_spark& s : g_BulletSparkArray) {
        s.lifetime = 0;
    }
}

s_bullet_spark* bullet_spark_create(coord3d* pos, s32 kind, f32 size, s32 room) {
    for (s_bullet_spark& s : g_BulletSparkArray) {
        if (s.lifetime != 0) {
            continue;
        }
        s.age = 0;
        s.room = static_cast<s16>(room);
        // Each case sets a lifetime other than 0, which is what marks the slot as taken. Age stays
        // below lifetime while drawn, so kind 3 runs through images 0 to 4 (8 x 0.5) and the
        // default through 0 to 5.
        switch (kind) {
        case 3:
            s.lifetime = 9;
            s.framefactor = 0.5f;
            s.images = scattered_explosions;
            break;
        case 4:
            s.lifetime = 1;
            s.framefactor = 1.0f;
            s.images = flareimage1;
            break;
        case 6:
            s.lifetime = 100;
            s.framefactor = 0.0f;
            s.images = flareimage1;
            break;
        default:
            s.lifetime = 11;
            s.framefactor = 0.5f;
            s.images = explosion_smokeimages;
            break;
        }
        const f32 a = rnd() * 6.2831855f;
        const u8* c = g_BulletSparkColors[kind >= 0 && kind < 8 ? kind : 0];
        for (int i = 0; i < 4; i++) {
            s.colour[i] = c[i];
        }
        s.pos = *pos;
        // The factor is close to the square root of 2 and makes radius the half diagonal: size 10
        // with a draw of 0 gives 14.14, a square of side 20. The random part enlarges it by up to
        // a quarter.
        s.radius = (0.25f * rnd() + 1.0f) * size * 1.41412f;
        s.offset1 = std::cos(a) * s.radius;
        s.offset2 = std::sin(a) * s.radius;
        return &s;
    }
    return nullptr;
}

void bullet_sparks_update_all(void) {
    for (s_bullet_spark& s : g_BulletSparkArray) {
        if (s.lifetime == 0) {
            continue;
        }
        s.age += g_ClockTimer;
        if (s.age >= s.lifetime) {
            s.lifetime = 0;
        }
    }
}

void bullet_sparks_render_all(Gfx_le** gdlptr, s32 zbufmode) {
    Gfx_le* gdl = *gdlptr;
    for (s_bullet_spark& s : g_BulletSparkArray) {
        if (s.lifetime == 0 || s.age < 0 || !drawableRoom(s.room) || !camIsPosInScreen(&s.pos, s.radius)) {
            continue;
        }
        // 1
        const Mtxf* v2w = currentPlayerGetViewToWorldMtxf();
        auto* v = static_cast<Vertex*>(dynAllocateVertices(4));
        // Ends the loop, but the sparks already written are kept, because the list pointer is
        // still stored at the end.
        if (v2w == nullptr || v == nullptr) {
            break;
        }
        const f32* r = v2w->m[0];
        const f32* u = v2w->m[1];
        const f32 o1 = s.offset1, o2 = s.offset2;
        // 2
        const f32 corner[4][2] = {{-o1, -o2}, {o2, -o1}, {o1, o2}, {-o2, o1}}; // along R, along U
        sImageTableEntry* image = nullptr;
        if (s.images != nullptr) {
            image = &s.images[static_cast<s32>(static_cast<f32>(s.age) * s.framefactor)];
        }
        // Vertex texture coordinates count 32 to a texel, so an image 32 wide spans 1024.
        const s16 w = image != nullptr ? static_cast<s16>(image->width * 32) : 0;
        const s16 h = image != nullptr ? static_cast<s16>(image->height * 32) : 0;
        const s16 st[4][2] = {{w, 0}, {0, 0}, {0, h}, {w, h}};
        const coord3d& origin = g_BgRoomTable[s.room].pos;
        for (int i = 0; i < 4; i++) {
            v[i] = {};
            for (int a = 0; a < 3; a++) {
                v[i].coord.s[a] = toRoom(s.pos.f[a] + r[a] * corner[i][0] + u[a] * corner[i][1], origin.f[a]);
            }
            v[i].s = st[i][0];
            v[i].t = st[i][1];
            v[i].r = s.colour[0];
            v[i].g = s.colour[1];
            v[i].b = s.colour[2];
            v[i].a = s.colour[3];
        }
        // 3
        gdl = put(gdl, 0xB7000000u, 0x2000u);
        gdl = put(gdl, 0x01030040u, hostAddr(get_TOLVdata_field_10E0()));
        gdl = applyRoomMatrixToDisplayList(gdl, s.room);
        texSelect(&gdl, image, 4, zbufmode, 0);
        gdl = put(gdl, 0x04300040u, hostAddr(v));
        gdl = put(gdl, 0xB1000032u, 0x00002010u);
        // Loaded again after each spark, since the same command above put another matrix in its
        // place.
        gdl = put(gdl, 0x01030040u, hostAddr(currentPlayerGetProjectionMatrix()));
    }
    *gdlptr = gdl;
}
