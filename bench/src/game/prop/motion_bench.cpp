// The blocked test of a moving door with 300 props registered in its two rooms (260 objects
// with four-sided outlines, none touching the door, and 40 guards beside it), the worst case a
// swinging door meets every tick. "tick_share" is the part of a 60 Hz tick one test takes (the
// goal is below 0.005).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "fixtures.h"
#include "game/chr/chrrecord.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/objmotion.h"
#include "game/prop/prop_limits.h"
#include "game/prop/roomblocks.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"
#include "stan_builder.h"

namespace {

constexpr s32 kObjects = 260;
constexpr s32 kGuards = 40;

struct DoorStage {
    tst::StanFileBuilder floor;
    std::unique_ptr<tst::StanFile> file;
    std::vector<ObjectRecord> objs = std::vector<ObjectRecord>(kObjects + 1);
    std::vector<collision_data> blocks = std::vector<collision_data>(kObjects + 1);
    std::vector<ChrRecord> chrs = std::vector<ChrRecord>(kGuards);
    PropRecord* door = nullptr;

    DoorStage() {
        tst::setUpMemoryBanks();
        g_MaxProps = 600;
        g_MaxNumRooms = 16;
        init_load_objpos_table();
        floor.rect("a", 1, -4000, -4000, 0, 4000, 0);
        floor.rect("b", 2, 0, -4000, 4000, 4000, 0);
        file = std::make_unique<tst::StanFile>(floor);
        door = add(PROP_TYPE_DOOR, PROPDEF_DOOR, -10, -60, 10, 60, 0);
        for (s32 i = 0; i < kObjects; i++) {
            // A grid of crates away from the door, which stands at the middle.
            const f32 x = -3000.0f + 200.0f * static_cast<f32>(i % 30);
            const f32 z = 300.0f + 200.0f * static_cast<f32>(i / 30);
            add(PROP_TYPE_OBJ, PROPDEF_PROP, x, z, x + 50, z + 50, i + 1);
        }
        for (s32 i = 0; i < kGuards; i++) {
            PropRecord* p = chrpropAllocate();
            ChrRecord& c = chrs[i];
            c.chrheight = 180;
            p->type = PROP_TYPE_CHR;
            p->chr = &c;
            p->pos = {{-500.0f + 25.0f * static_cast<f32>(i), 0.0f, -200.0f}};
            place(p);
        }
    }
    void place(PropRecord* p) {
        p->stan = file->tile(p->pos.x < 0 ? 0 : 1);
        p->rooms[0] = 1;
        p->rooms[1] = 2;
        p->rooms[2] = kPropRoomsEnd;
        chrpropRegisterRooms(p);
    }
    PropRecord* add(PROP_TYPE type, u8 def, f32 x0, f32 z0, f32 x1, f32 z1, s32 i) {
        PropRecord* p = chrpropAllocate();
        ObjectRecord& o = objs[i];
        collision_data& cd = blocks[i];
        cd.edges = 4;
        cd.polygon[0] = {x0, z0}, cd.polygon[1] = {x1, z0}, cd.polygon[2] = {x1, z1},
        cd.polygon[3] = {x0, z1};
        cd.bottom = 0, cd.top = 200;
        o.header.type = def;
        o.ptr_allocated_collisiondata_block = &cd;
        o.prop = p;
        p->type = type;
        p->obj = &o;
        p->pos = {{(x0 + x1) / 2, 0.0f, (z0 + z1) / 2}};
        place(p);
        return p;
    }
};

using Clock = std::chrono::steady_clock;

void BM_DoorFreeTest(benchmark::State& state) {
    DoorStage stage;
    s32 free = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        free = sub_GAME_7F0448A8(stage.door);
        benchmark::DoNotOptimize(free);
    }
    const double perTest =
        std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
    state.counters["free"] = free;
    state.counters["props"] = kObjects + kGuards;
    state.counters["tick_share"] = perTest * 60.0;
}
BENCHMARK(BM_DoorFreeTest);

} // namespace
