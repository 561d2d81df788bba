// The walked-over pickup test of one player moving through 300 objects on a stand-tile floor:
// every object is tested each iteration, the few in reach down to the floor line. The pickup
// itself is held back (no tick elapsed), so the scene stays the same from one iteration to the
// next. "tick_share" is the part of a 60 Hz tick one pass takes; the goal is below 0.01.
// The use-button search over 60 on-screen objects, every one of them usable, a fifth of them
// in reach and a third of those behind a floor line: "calls_in_1pct_of_60Hz_frame" is how many
// searches fit in 1 % of a 60 Hz frame; the goal is at least 1.
#include <benchmark/benchmark.h>

#include "budget.h"

#include <chrono>
#include <memory>
#include <vector>

#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/pickup.h"
#include "game/prop/propinteract.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "players.h"
#include "stan_builder.h"

namespace {

constexpr s32 kObjects = 300;

struct Scene {
    tst::StanFileBuilder plan;
    std::unique_ptr<tst::StanFile> floor;
    std::vector<ObjectRecord> objs = std::vector<ObjectRecord>(kObjects);
    std::vector<PropRecord> props = std::vector<PropRecord>(kObjects);
    PropRecord self{};

    Scene() {
        plan.rect("p1a", 1, -2000, -2000, 2000, 2000, 0);
        floor = std::make_unique<tst::StanFile>(plan);
        for (s32 i = 0; i < kObjects; i++) {
            ObjectRecord& o = objs[i];
            PropRecord& p = props[i];
            o.header.type = i % 3 == 0 ? PROPDEF_KEY : PROPDEF_PROP;
            o.flags = PROPFLAG_00040000;
            o.prop = &p;
            o.runtime_pos = {{static_cast<f32>(i % 20) * 80.0f, 0.0f, static_cast<f32>(i / 20) * 80.0f}};
            p.type = PROP_TYPE_OBJ;
            p.obj = &o;
            p.pos = o.runtime_pos;
            p.stan = floor->tile(0);
            p.rooms[0] = 255;
        }
        self.stan = floor->tile(0);
        self.rooms[0] = 255;
    }
};

void BM_PickupPass(benchmark::State& state) {
    tst::usePlayers(1);
    Scene scene;
    g_CurrentPlayer->prop = &scene.self;
    g_CurrentPlayer->magnetattracttime = -1;
    g_ClockTimer = 0;
    s64 step = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Diagonally across the grid and back.
        const f32 t = static_cast<f32>(step++ % 1500);
        scene.self.pos = {{t, 0.0f, t}};
        for (PropRecord& p : scene.props) {
            benchmark::DoNotOptimize(objTickPlayer(&p));
        }
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perIteration =
        state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["tick_share"] = perIteration * 60.0;
}
BENCHMARK(BM_PickupPass)->Unit(benchmark::kMicrosecond);

constexpr s32 kOnScreen = 60;

// Sixty switches, alarms and usable objects on screen around a player looking along +z: every
// fifth stands within the use range and view cone, the rest just out of range.
struct OnScreenScene {
    tst::StanFileBuilder plan;
    std::unique_ptr<tst::StanFile> floor;
    std::vector<ObjectRecord> objs = std::vector<ObjectRecord>(kOnScreen);
    std::vector<PropRecord> props = std::vector<PropRecord>(kOnScreen);
    PropRecord self{};

    OnScreenScene() {
        plan.rect("p1a", 1, -2000, -2000, 2000, 2000, 0);
        floor = std::make_unique<tst::StanFile>(plan);
        for (s32 i = 0; i < kOnScreen; i++) {
            ObjectRecord& o = objs[i];
            PropRecord& p = props[i];
            o.header.type = i % 3 == 0 ? PROPDEF_ALARM : PROPDEF_PROP;
            o.runtime_bitflags = i % 3 == 1 ? RUNTIMEBITFLAG_SWITCH : 0;
            o.flags = i % 3 == 2 ? PROPFLAG_00080000 : 0;
            o.flags2 = i % 15 == 0 ? PROPFLAG2_INTERACTCHECKLOS : 0;
            o.prop = &p;
            const bool near = i % 5 == 0;
            const f32 side = static_cast<f32>(i % 7 - 3) * (near ? 10.0f : 60.0f);
            o.runtime_pos = {{side, 0.0f, near ? 150.0f : 250.0f + static_cast<f32>(i) * 5.0f}};
            p.type = PROP_TYPE_OBJ;
            p.obj = &o;
            p.pos = o.runtime_pos;
            p.stan = floor->tile(0);
            p.rooms[0] = 255;
            p.flags = PROPFLAG_ONSCREEN;
            g_OnScreenPropList[i] = &p;
        }
        g_LastOnScreenProp = &g_OnScreenPropList[kOnScreen];
        *g_LastOnScreenProp = nullptr;
        self.stan = floor->tile(0);
        self.rooms[0] = 255;
    }
    ~OnScreenScene() {
        g_LastOnScreenProp = g_OnScreenPropList;
        g_OnScreenPropList[0] = nullptr;
    }
    OnScreenScene(const OnScreenScene&) = delete;
    OnScreenScene& operator=(const OnScreenScene&) = delete;
};

void BM_InteractSearch(benchmark::State& state) {
    tst::usePlayers(1);
    OnScreenScene scene;
    g_CurrentPlayer->prop = &scene.self;
    g_CurrentPlayer->vv_theta = 0.0f;
    PropRecord* found = nullptr;
    {
        bench::FramePercent budget(state);
        for (auto _ : state) {
            found = propFindForInteract();
            benchmark::DoNotOptimize(found);
        }
    }
    if (found == nullptr) {
        state.SkipWithError("the search found nothing to use");
    }
}
BENCHMARK(BM_InteractSearch)->Unit(benchmark::kMicrosecond);

} // namespace
