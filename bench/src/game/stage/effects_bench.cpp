// One view's stage effects per iteration, as a frame updates and draws them: 200 glass
// shards, 20 impact sparks in a kit-built room, the water patch (the phases, the two
// patched lists, the sky's inline fragment and a room's call) and one step of the death
// screen's blood (the kit's mask frames, stepped round from the first again at the end). The goal on one core
// is under 2% of a 60 Hz tick (333 us); "tick_percent" is the share of a tick.
//
// The effects are rows of one table: another effect joins with one row (its update, its draw
// and the refill that keeps it busy between iterations).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bg_builder.h"
#include "blood_rle.h"
#include "bg_world.h"
#include "core/vi.h"
#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/player/blood.h"
#include "game/math/matrix.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_stream.h"
#include "game/stage/glass.h"
#include "game/stage/levelinfo.h"
#include "game/stage/lv.h"
#include "game/stage/roommtx.h"
#include "game/stage/sparks.h"
#include "game/stage/water.h"
#include "stage9_stan.h"

namespace {

constexpr s32 kShards = 200;
constexpr auto kBloodFrames = tst::upperHalfBloodFrames<kBloodImageBytes>();

// A room of one quad, enough for the sparks' room transform.
struct Scene {
    std::unique_ptr<tst::BgFiles> files;
    Mtxf view{};
    bool ok = false;
    Scene() {
        levelinfotable[0].levelscale = 1.0f;
        tst::BgFileBuilder b;
        tst::BgRoom r;
        for (const auto& p : {std::array<s16, 2>{-100, -100}, {100, -100}, {100, 100}, {-100, 100}}) {
            r.vtx.push_back({p[0], 0, p[1], 0, 0, 0, {100, 100, 100, 255}});
        }
        r.pri = {tst::bgVtx(0, 4), tst::bgTri(0, 1, 2), tst::bgTri(0, 2, 3), tst::bgEnd()};
        b.rooms = {r};
        files = std::make_unique<tst::BgFiles>(b.build(), synth::synthStage9StanFile());
        tst::resetStageHeap(0x200000);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        const char* why = nullptr;
        ok = bgLoadFileChecked(9, &why) != 0;
        initializeRoomData();
        bgLoadRoomModelData(1);
        dynInitMemory();
        viSetViewSize(320, 240);
        viSetViewPosition(0, 0);
        currentPlayerSetScreenSize(320, 240);
        currentPlayerSetScreenPosition(0, 0);
        currentPlayerSetPerspective(1.0f, 60.0f, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        matrix_4x4_set_identity(&view);
        currentPlayerSetViewToWorldMtxf(&view);
        tolvviewUpdateFrustumPlanes();
        g_CurrentStageToLoad = 9;
        alloc_shattered_window_pieces();
        ok = ok && SHATTERED_WINDOW_PIECES_BUFFER_LEN == kShards;
        bullet_sparks_reset_all();
        viSetXY(320, 240);
        bloodUseFramesForTest(kBloodFrames.bytes.data(), kBloodFrames.length);
    }
};

// Shards and sparks spread in front of the eye (looking down -z).
void refillShards() {
    for (s32 i = 0; i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; i++) {
        if (ptr_shattered_window_pieces[i].active == 0) {
            coord3d at{{static_cast<f32>(i % 20) * 5.0f - 50.0f, static_cast<f32>(i / 20) * 5.0f, -200.0f}};
            g_NextShardNum = i;
            glassCreateShard(&at, 0.3f, 10.0f);
        }
    }
}
void refillSparks() {
    for (s32 i = 0; i < kBulletSparks; i++) {
        coord3d at{{static_cast<f32>(i) * 8.0f - 80.0f, 20.0f, -150.0f}};
        bullet_spark_create(&at, i % 8, 5.0f, 1);
    }
}
Gfx_le* drawSparks(Gfx_le* g) {
    bullet_sparks_render_all(&g, 1);
    return g;
}
Gfx_le* drawWater(Gfx_le* g) {
    g = sub_GAME_7F09343C(g, 0);
    g = sub_GAME_7F09343C(g, 1);
    return sub_GAME_7F09365C(g, 1);
}

s32 s_bloodMode = 0;
void bloodStep() {
    s_bloodMode = die_blood_image_routine(s_bloodMode) ? 0 : 1;
}

struct Effect {
    void (*update)();
    Gfx_le* (*draw)(Gfx_le*);
    void (*refill)(); // outside the timing
};
const Effect kEffects[] = {
    {update_broken_windows, glassRenderShards, refillShards},
    {bullet_sparks_update_all, drawSparks, refillSparks},
    {sub_GAME_7F092E50, drawWater, nullptr},
    {bloodStep, gameplayBloodOverlayDL, nullptr},
};

std::unique_ptr<Scene> g_scene;

void BM_StageEffects(benchmark::State& state) {
    if (!g_scene) {
        g_scene = std::make_unique<Scene>();
    }
    if (!g_scene->ok) {
        state.SkipWithError("the scene did not load");
        return;
    }
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.0f;
    for (const Effect& e : kEffects) {
        if (e.refill) {
            e.refill();
        }
    }
    static std::vector<Gfx_le> buf(8192);
    using Clock = std::chrono::steady_clock;
    Clock::duration spent{};
    Gfx_le* end = nullptr;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Effect& e : kEffects) {
            e.update();
        }
        end = buf.data();
        for (const Effect& e : kEffects) {
            end = e.draw(end);
        }
        spent += Clock::now() - t0;
        benchmark::DoNotOptimize(end);
        for (const Effect& e : kEffects) {
            if (e.refill) {
                e.refill();
            }
        }
        dynSwapBuffers();
    }
    const double perFrame =
        std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    state.counters["commands"] = static_cast<double>(end - buf.data());
    state.counters["tick_percent"] = perFrame * 60.0 * 100.0;
}
BENCHMARK(BM_StageEffects)->Unit(benchmark::kMicrosecond);

} // namespace
