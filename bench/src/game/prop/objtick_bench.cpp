// The object tick over 300 resting objects and 20 doors, two of them a ring that is always
// moving (sent the other way each time it comes to rest), on a stand-tile floor, one player.
// "tick_share" is the part of a 60 Hz tick one iteration takes; the goal is below 0.03. The
// objects carry no model, so no matrices are built; visibility is the on-screen stand-in.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/objects.h"
#include "game/prop/objtick.h"
#include "game/stage/lv.h"
#include "players.h"
#include "stan_builder.h"

namespace {

constexpr s32 kObjects = 300;
constexpr s32 kDoors = 20;

struct Scene {
    tst::StanFileBuilder plan;
    std::unique_ptr<tst::StanFile> floor;
    std::vector<ObjectRecord> objs = std::vector<ObjectRecord>(kObjects);
    std::vector<DoorRecord> doors = std::vector<DoorRecord>(kDoors);
    std::vector<PropRecord> props = std::vector<PropRecord>(kObjects + kDoors);

    Scene() {
        plan.rect("p1a", 1, -2000, -2000, 2000, 2000, 0);
        floor = std::make_unique<tst::StanFile>(plan);
        for (s32 i = 0; i < kObjects; i++) {
            ObjectRecord& o = objs[i];
            PropRecord& p = props[i];
            o.header.type = PROPDEF_PROP;
            o.prop = &p;
            o.runtime_pos = {{static_cast<f32>(i % 20) * 50.0f, 0.0f, static_cast<f32>(i / 20) * 50.0f}};
            o.nextcol = {100, 100, 100, 255};
            p.type = PROP_TYPE_OBJ;
            p.obj = &o;
            p.pos = o.runtime_pos;
            p.stan = floor->tile(0);
        }
        for (s32 i = 0; i < kDoors; i++) {
            DoorRecord& d = doors[i];
            PropRecord& p = props[kObjects + i];
            d.base.header.type = PROPDEF_DOOR;
            d.base.prop = &p;
            d.maxFrac = d.perimFrac = 100.0f;
            d.accel = d.decel = 0.5f;
            d.maxSpeed = 4.0f;
            d.portalNumber = -1;
            d.doorOpenSound = 0;
            d.autoCloseFrames = 1u << 30;
            p.type = PROP_TYPE_DOOR;
            p.door = &d;
            p.stan = floor->tile(0);
        }
        doors[0].linkedDoor = &doors[1];
        doors[1].linkedDoor = &doors[0];
    }
};

void BM_ObjTick300(benchmark::State& state) {
    tst::usePlayers(1);
    Scene scene;
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.0f;
    doorActivate(&scene.doors[0], DOORSTATE_OPENING);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        g_GlobalTimer++;
        for (PropRecord& p : scene.props) {
            benchmark::DoNotOptimize(objTick(&p));
        }
        DoorRecord& d = scene.doors[0];
        if (d.openstate == DOORSTATE_STATIONARY) {
            doorActivate(&d, d.openPosition > 0.0f ? DOORSTATE_CLOSING : DOORSTATE_OPENING);
        }
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perIteration =
        state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["tick_share"] = perIteration * 60.0;
    state.counters["door0_open"] = scene.doors[0].openPosition;
}
BENCHMARK(BM_ObjTick300)->Unit(benchmark::kMicrosecond);

} // namespace
