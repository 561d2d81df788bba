// The object tick over 20 CCTV cameras, 20 autoguns and 10 vehicles on a stand-tile floor, one
// player standing among them: the cameras sweep and watch him, the guns track and fire at him,
// the vehicles drive a three-pad path (set going again when it ends). "tick_share" is the part
// of a 60 Hz tick one iteration takes; the goal is below 0.01. The objects carry no model, so no
// matrices are built.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "game/player/beam.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objtick.h"
#include "game/prop/security.h"
#include "game/prop/vehicles.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "game/stage/setup.h"
#include "players.h"
#include "stan_builder.h"

namespace {

constexpr s32 kCameras = 20;
constexpr s32 kGuns = 20;
constexpr s32 kVehicles = 10;

// The records point at one another by raw address (prop to object, gun to beam, pad to name), so a
// Scene must stay where it was built, and its vectors must not grow after the constructor has run.
struct Scene {
    tst::StanFileBuilder plan;
    std::unique_ptr<tst::StanFile> floor;
    std::vector<CCTVRecord> cams = std::vector<CCTVRecord>(kCameras);
    std::vector<AutogunRecord> guns = std::vector<AutogunRecord>(kGuns);
    std::vector<BeamRecord> beams = std::vector<BeamRecord>(kGuns);
    std::vector<VehichleRecord> cars = std::vector<VehichleRecord>(kVehicles);
    std::vector<PropRecord> props = std::vector<PropRecord>(kCameras + kGuns + kVehicles);
    PropRecord player{};
    PadRecord pads[4]{};
    waypoint waypoints[4]{};
    // The -1 closes the list and is not counted in path.len, which is 3.
    s32 steps[4] = {0, 1, 2, -1};
    PathRecord path{};
    char name[4] = "p1a";

    // Ties object and prop to each other and puts both at the same spot. Only the matrix diagonal
    // is written, which gives an identity because the records start zeroed. The floor must already
    // be built, as tile 0 is looked up here.
    void placeProp(ObjectRecord& o, PropRecord& p, u8 type, f32 x, f32 z) {
        o.header.type = type;
        o.prop = &p;
        o.runtime_pos = {{x, 0.0f, z}};
        for (s32 i = 0; i < 4; i++) {
            o.mtx.m[i][i] = 1.0f;
        }
        p.type = PROP_TYPE_OBJ;
        p.obj = &o;
        p.pos = o.runtime_pos;
        p.stan = floor->tile(0);
    }

    Scene() {
        plan.rect("p1a", 1, -2000, -2000, 2000, 2000, 0);
        floor = std::make_unique<tst::StanFile>(plan);
        player.type = PROP_TYPE_VIEWER;
        player.stan = floor->tile(0);
        player.pos = {{0.0f, 0.0f, 0.0f}};
        // A triangle well inside the 4000-unit square tile, so the whole path lies over the one
        // tile there is.
        const f32 corners[3][2] = {{-1200, -1200}, {1200, -1200}, {0, 1200}};
        for (s32 i = 0; i < 3; i++) {
            pads[i].pos = {{corners[i][0], 0.0f, corners[i][1]}};
            pads[i].plink = name;
            waypoints[i].padID = i;
        }
        waypoints[3].padID = -1;
        path.waypoints = steps;
        path.len = 3;
        // n runs on through the three loops, so props holds cameras at 0-19, guns at 20-39 and
        // vehicles at 40-49.
        s32 n = 0;
        for (s32 i = 0; i < kCameras; i++, n++) {
            CCTVRecord& c = cams[i];
            placeProp(c.base, props[n], PROPDEF_CCTV, -900.0f + 90.0f * i, 800.0f);
            c.unkCC = 1.5f;
            c.unkD0 = -1.5f;
            c.unkDC = 0.01f;
            c.unkE8 = 3000.0f;
            c.convert_to_f32 = 1;
        }
        for (s32 i = 0; i < kGuns; i++, n++) {
            AutogunRecord& g = guns[i];
            // The row runs from x = -900 to 810 at z = -800, so the farthest gun is about 1204
            // units from the player at the origin, well within the aimdist of 3000.
            placeProp(g.base, props[n], PROPDEF_AUTOGUN, -900.0f + 90.0f * i, -800.0f);
            g.unk88 = 1.0f;
            g.unk8C = -1.0f;
            g.speed = 0.02f;
            g.aimdist = 3000.0f;
            g.unkB8 = g.unkBC = g.unkC0 = -1;
            beams[i].unk00 = -1;
            g.beam = reinterpret_cast<u8*>(&beams[i]);
        }
        for (s32 i = 0; i < kVehicles; i++, n++) {
            VehichleRecord& v = cars[i];
            placeProp(v.base, props[n], PROPDEF_VEHICHLE, -500.0f + 100.0f * i, -300.0f);
            v.speed = v.speedaim = 4.0f;
            // No path is set here: the first pass ticks the vehicles without one, and the loop
            // after it hands them theirs.
            v.speedtime60 = -1.0f;
        }
    }
};

void BM_SecurityTick(benchmark::State& state) {
    tst::usePlayers(1);
    Scene scene;
    g_CurrentPlayer->prop = &scene.player;
    const stagesetup saved = g_CurrentSetup;
    // Starts from an empty setup so that only the scene's pads and waypoints are in it; the saved
    // copy goes back at the end.
    g_CurrentSetup = stagesetup{};
    g_CurrentSetup.pads = scene.pads;
    g_CurrentSetup.pathwaypoints = scene.waypoints;
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.0f;
    g_JP_GlobalTimerDelta = 1.0f;
    F_80030B14 = 1.0f;
    g_AutogunPendingDamageTick = 0.0f; // the guns fire, the player takes nothing
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        g_GlobalTimer++;
        for (PropRecord& p : scene.props) {
            benchmark::DoNotOptimize(objTick(&p));
        }
        for (VehichleRecord& v : scene.cars) {
            // A null path marks a vehicle with no route left. The check follows the whole object
            // pass, so a restarted vehicle moves again in the next iteration. This loop is inside
            // the measured time.
            if (v.path == nullptr) {
                v.path = &scene.path;
                v.nextstep = 0;
                v.speedaim = 4.0f;
                v.speedtime60 = 30.0f;
            }
        }
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perIteration =
        state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
    // Seconds times 60 is the share of a tick: 100 us gives 0.006, and the 0.01 goal is about 167
    // us.
    state.counters["tick_share"] = perIteration * 60.0;
    s32 active = 0;
    for (const AutogunRecord& g : scene.guns) {
        // Read once after the loop, so the counter shows the guns' state after the last iteration,
        // not an average.
        active += g.is_active;
    }
    state.counters["guns_active"] = active;
    // The scene is local to this function, so the player must not keep a pointer to its prop.
    g_CurrentPlayer->prop = nullptr;
    g_CurrentSetup = saved;
}
BENCHMARK(BM_SecurityTick)->Unit(benchmark::kMicrosecond);

} // namespace
