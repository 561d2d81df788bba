// One frame of explosions among 300 objects in their rooms: 6 explosions (24 with
// "Game.QoLExplosionLimit"), 20 smoke clouds and 200 debris pieces, one player, two-tick frames.
// Each iteration ticks every explosion (spreading, rooms and damage, which is forced every frame
// rather than every quarter duration), every cloud and the debris; ended ones are started
// again. "tick_share" is the part of a 60 Hz tick one iteration takes; the goal is below 0.04.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "base/config.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/prop/chrprop.h"
#include "game/prop/explosions.h"
#include "game/prop/objects.h"
#include "game/prop/prop_limits.h"
#include "game/prop/roomblocks.h"
#include "game/prop/smoke.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "players.h"

namespace {

constexpr s32 kObjects = 300;
constexpr s32 kClouds = 20;
// Blasts list rooms 1 to 4 by hand, so a change here needs the same change in `blast`, and the
// highest room must stay under the g_MaxNumRooms of 8 set in `Scene`.
constexpr s32 kRooms = 4;

// Owns the object records and the one tile that all the props point to, so it must outlive the
// last tick, and `objs` must not be resized once the constructor has run.
struct Scene {
    std::vector<ObjectRecord> objs = std::vector<ObjectRecord>(kObjects);
    StandTile tile{};

    // The limits are set before the tables are built, and the option before the effect buffers are
    // allocated. The 1000 props leave ample room for 300 objects, 24 explosions and 20 clouds.
    explicit Scene(bool more) {
        tst::setUpMemoryBanks();
        mempResetBank(MEMPOOL_STAGE);
        g_MaxProps = 1000;
        g_MaxNumRooms = 8;
        init_load_objpos_table();
        tst::usePlayers(1);
        g_CurrentStageToLoad = LEVELID_BUNKER1;
        configSetValue("Game.QoLExplosionLimit", more ? 1 : 0);
        alloc_explosion_smoke_casing_scorch_impact_buffers();
        for (s32 i = 0; i < kObjects; i++) {
            PropRecord* p = chrpropAllocate();
            ObjectRecord& o = objs[i];
            o.header.type = PROPDEF_PROP;
            o.prop = p;
            // Rows of 20, 40 units apart: object 45 is in column 5 of row 2, so it stands at x
            // -200, z -220, and its room is 1 + 45 % 4 = 2.
            o.runtime_pos = {
                {static_cast<f32>(i % 20) * 40.0f - 400.0f, 0.0f, static_cast<f32>(i / 20) * 40.0f - 300.0f}};
            p->type = PROP_TYPE_OBJ;
            p->obj = &o;
            p->pos = o.runtime_pos;
            p->stan = &tile;
            p->rooms[0] = static_cast<u8>(1 + i % kRooms);
            p->rooms[1] = kPropRoomsEnd;
            chrpropActivate(p);
            chrpropRegisterRoom(p, p->rooms[0]);
        }
    }
    // Six blasts to a row, 100 units apart: blast 8 is at x -100, z -100. Only the position
    // depends on `i`; each blast names all four rooms.
    void blast(s32 i) {
        coord3d at = {
            {static_cast<f32>(i % 6) * 100.0f - 300.0f, 20.0f, static_cast<f32>(i / 6) * 100.0f - 200.0f}};
        u8 rooms[kRooms + 1] = {1, 2, 3, 4, kPropRoomsEnd};
        explosionCreate(nullptr, &at, &tile, EXPLOSION_DEF_STANDARD, 0, 0, rooms, 1);
    }
    void cloud(s32 i) {
        coord3d at = {{static_cast<f32>(i) * 30.0f, 0.0f, 0.0f}};
        u8 rooms[] = {static_cast<u8>(1 + i % kRooms), kPropRoomsEnd};
        explosionCreateSmoke(&at, &tile, 6, rooms, 1);
    }
};

void BM_ExplosionFrame(benchmark::State& state) {
    const bool more = state.range(0) > 6;
    Scene scene(more);
    for (s32 i = 0; i < state.range(0); i++) {
        scene.blast(i);
    }
    for (s32 i = 0; i < kClouds; i++) {
        scene.cloud(i);
    }
    coord3d origin = {{0, 0, 0}};
    for (s32 i = 0; i < max_particles; i++) {
        explosionInitFlyingParticles(&origin, 30.0f, 6.0f, 15.0f, 6.0f);
    }
    // Set after the setup and added to g_GlobalTimer each iteration, so both clocks advance two
    // ticks a frame.
    g_ClockTimer = 2;
    s64 restarted = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        g_GlobalTimer += g_ClockTimer;
        s32 explosions = 0;
        for (s32 i = 0; i < g_ExplosionBufferLen; i++) {
            Explosion& e = g_ExplosionBuffer[i];
            if (e.prop == nullptr) {
                continue;
            }
            e.unk3CA = -1;
            // Taken before the tick, so the delisting and freeing below do not depend on what the
            // tick leaves in the slot. The prop is delisted first, since freeing a record still on
            // the list would leave a link to it.
            PropRecord* p = e.prop;
            if (explosionTick(p) == TICKOP_FREE) {
                chrpropDelist(p);
                chrpropFree(p);
            } else {
                explosions++;
            }
        }
        // Tops the survivors up to the wanted number: with 4 of 6 left, blasts 4 and 5 are started
        // and `restarted` grows by 2. The position follows the count, not the slot that ended, so
        // a new blast can share a spot with a live one.
        for (; explosions < state.range(0); explosions++, restarted++) {
            scene.blast(explosions);
        }
        s32 clouds = 0;
        for (s32 i = 0; i < g_SmokeBufferLen; i++) {
            Smoke& s = g_SmokeBuffer[i];
            if (s.prop == nullptr) {
                continue;
            }
            PropRecord* p = s.prop;
            if (explosionSmokeTick(p) == TICKOP_FREE) {
                chrpropDelist(p);
                chrpropFree(p);
            } else {
                clouds++;
            }
        }
        // Clouds are topped up in the same way but are not counted in `restarted`.
        for (; clouds < kClouds; clouds++) {
            scene.cloud(clouds);
        }
        explosionUpdateFlyingParticles();
        const auto* pieces = reinterpret_cast<const FlyingParticles*>(g_FlyingParticlesBuffer);
        for (s32 i = 0; i < max_particles; i++) {
            // A zero first field marks a piece that has ended.
            if (pieces[i].unk00 == 0) {
                explosionInitFlyingParticles(&origin, 30.0f, 6.0f, 15.0f, 6.0f);
            }
        }
        // The work ends up in global buffers, so the compiler must treat that memory as read.
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perIteration =
        state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
    // Seconds times 60 gives the share of a tick: 0.5 ms is 0.03. The time includes the restarts
    // but not the building of the scene.
    state.counters["tick_share"] = perIteration * 60.0;
    state.counters["restarts_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(restarted) / static_cast<double>(state.iterations()) : 0;
    // The setting outlives this run, so it is put back for whatever runs next.
    configSetValue("Game.QoLExplosionLimit", 0);
}
BENCHMARK(BM_ExplosionFrame)->Arg(6)->Arg(24)->Unit(benchmark::kMicrosecond);

} // namespace
