// Object records: the input is a run of 144-byte object records as a setup file stores them
// (header, model number, pad, flags, the slots the file may fill with anything, damage and
// colours), each followed by one byte choosing how it is placed. Each record is set up through
// objInit with a prop and a model of its own when it asks for a model of the table, placed on
// the floor, the ceiling, the pad's height, another object or a wall of a small two-tile floor,
// refreshed, shaded and asked its counters. The model table has a few rows with boxes of
// different sizes; a number outside it must be refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/memp.h"
#include "fixtures.h"
#include "game/math/matrix.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"
#include "players.h"
#include "prop_models.h"
#include "stan_builder.h"

namespace {

constexpr size_t kRecord = sizeof(ObjectRecord);
constexpr size_t kMaxRecords = 64;

tst::StanFileBuilder floor2() {
    tst::StanFileBuilder b;
    const int a = b.rect("p1a", 1, -100, -100, 100, 100);
    const int c = b.rect("p2a", 2, 100, -100, 300, 100);
    b.link(a, 2, c, 0);
    b[c].r = 9;
    b[c].g = 3;
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tst::StanFile* stan = new tst::StanFile(floor2());
    static const bool banks = [] {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        return true;
    }();
    (void)banks;
    mempResetBank(MEMPOOL_STAGE);
    g_MaxNumRooms = 4;
    init_load_objpos_table();
    // Twelve rows sharing one model, then the table ends; boxes by the input's first byte.
    const f32 k = size > 0 ? static_cast<f32>(data[0] % 50) : 1.0f;
    tst::PropModelTable models(bbox{-k, k, -k / 2, k * 2, -k, k}, 12, 0.1f, 32);

    static ObjectRecord records[kMaxRecords];
    size_t count = 0;
    for (size_t at = 1; at + kRecord + 1 <= size && count < kMaxRecords; at += kRecord + 1, count++) {
        ObjectRecord* obj = &records[count];
        std::memcpy(obj, data + at, kRecord);
        const uint8_t how = data[at + kRecord];
        // What the file holds in the pointer slots is never followed: set-up fills them.
        obj->prop = nullptr;
        obj->model = nullptr;
        obj->ptr_allocated_collisiondata_block = nullptr;
        obj->projectile = nullptr;
        PropRecord* prop = objInitWithAutoModel(obj);
        if (prop == nullptr) {
            continue;
        }
        Mtxf m;
        matrix_4x4_set_rotation_around_y(static_cast<f32>(how) * 0.1f, &m);
        coord3d pos = {{static_cast<f32>(static_cast<int8_t>(how)) * 3.0f, 0.0f, 10.0f}};
        coord3d centre = {{pos.x + static_cast<f32>(how & 0x1F), 5.0f, pos.z - static_cast<f32>(how >> 5)}};
        StandTile* tile = stan->tile(how & 1);
        switch (how % 3) {
        case 0:
            sub_GAME_7F04088C(obj, &pos, &m, tile, &centre);
            break;
        case 1:
            sub_GAME_7F040BA0(obj, &pos, &m, tile, &centre);
            break;
        default:
            sub_GAME_7F0407F4(obj, &pos, &m, tile);
            break;
        }
        chrpropRegisterRoom(prop, 1);
        collision_data* c = obj->ptr_allocated_collisiondata_block;
        if (c != nullptr && (c->edges < 0 || c->edges > 8 || c->top < c->bottom)) {
            __builtin_trap();
        }
        rgba_u8 shade = obj->shadecol;
        update_color_shading(&shade, &obj->nextcol);
        sub_GAME_7F0402B4(prop, &shade);
        (void)objGetShotsTaken(obj);
        (void)objGetDestroyedLevel(obj);
        (void)objIsHealthy(obj);
        (void)objIsMortal(obj);
    }
    return 0;
}
