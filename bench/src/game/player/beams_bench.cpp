// One view's beams and casings per iteration: 20 casings falling and 10 beams (bullets,
// lasers and watch lasers) advanced and drawn for the current player. Casings that land are
// thrown again, so all 20 are in flight. The goal is under 1% of a 60 Hz tick (167 us) on one
// core; `tick_share` is the time of one iteration over 16,667 us.
#include <benchmark/benchmark.h>

#include <chrono>

#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/modelfile.h"
#include "game/player/beam.h"
#include "game/player/casings.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/lv.h"
#include "players.h"

void BM_BeamsAndCasings(benchmark::State& state) {
    tst::setUpMemoryBanks();
    dynInitMemory();
    tst::usePlayers(1);
    player* p = g_CurrentPlayer;
    p->pos = p->field_488.pos = {{30.0f, 150.0f, 0.0f}};
    static Mtxf view;
    matrix_4x4_set_rotation_around_y(0.2f, &view);
    currentPlayerSetMatrix10CC(&view);
    static ModelFileHeader model{};
    g_ClockTimer = 1;

    const s32 items[3] = {ITEM_WPPK, ITEM_LASER, ITEM_WATCHLASER};
    BeamRecord beams[10];
    auto fire = [&](s32 i) {
        coord3d from{{static_cast<f32>(i) * 10.0f, 100.0f, -20.0f}};
        coord3d to{{static_cast<f32>(i) * 30.0f, 80.0f, -3000.0f}};
        CapBeamLengthAndDecideIfRendered(&beams[i], items[i % 3], &from, &to);
    };
    auto throwCasing = [&](CasingRecord& c, s32 i) {
        Mtxf m;
        matrix_4x4_set_rotation_around_x(0.1f * static_cast<f32>(i), &m);
        m.m[3][1] = 100.0f;
        c = {};
        c.header = &model;
        c.pos = {{static_cast<f32>(i), 100.0f, -30.0f}};
        c.vel = {{-1.0f, 2.0f, 0.1f}};
        c.floor_y_pos = 0.0f;
        for (s32 r = 0; r < (kRegion.pal ? 3 : 4); r++) {
            for (s32 k = 0; k < (kRegion.pal ? 3 : 4); k++) {
                c.rot_mtx.m[r][k] = m.m[r][k];
                c.rot_velocity_mtx.m[r][k] = m.m[r][k];
            }
        }
    };
    for (s32 i = 0; i < 10; i++) {
        fire(i);
    }
    for (s32 i = 0; i < kCasingCount; i++) {
        throwCasing(g_Casings[i], i);
    }
    static Gfx_le gdl[1024];
    using Clock = std::chrono::steady_clock;
    Clock::duration frameTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        update_bullet_casings();
        Gfx_le* g = gunRenderCasings(gdl);
        for (BeamRecord& b : beams) {
            gunAdvanceBeamTimer(&b);
            g = sub_GAME_7F061E18(g, &b, 1);
        }
        frameTime += Clock::now() - t0;
        benchmark::DoNotOptimize(g);
        // Refills outside the timing: beams and casings back in flight, the frame's memory reset.
        for (s32 i = 0; i < 10; i++) {
            if (beams[i].unk00 < 0) {
                fire(i);
            }
        }
        for (s32 i = 0; i < kCasingCount; i++) {
            if (!g_Casings[i].header) {
                throwCasing(g_Casings[i], i);
            }
        }
        dynSwapBuffers();
    }
    const double perFrame = std::chrono::duration<double, std::micro>(frameTime).count() /
                            static_cast<double>(state.iterations());
    state.counters["tick_share"] = perFrame / 16667.0;
    state.counters["us_per_view"] = perFrame;
}
BENCHMARK(BM_BeamsAndCasings);
