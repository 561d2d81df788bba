// One frame of the first-person guns of all four players per iteration: each player holds
// two pistols and fires both, and the crosshair, sway and noise steps and the placement with
// the firing hand-off run. (The model build and drawing join when they are built.) The goal is
// under 2% of a 60 Hz tick (333 us) on one core; `tick_share` is the time of one iteration
// over 16,667 us, and `ratio` the time of one iteration over a reference measured in the same
// run: 64 products of two 4 x 4 matrices.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/math/matrix.h"
#include "game/player/fpgun.h"
#include "game/player/gun_aim.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/lv.h"
#include "players.h"

namespace {

void arm(player* p) {
    for (s32 h = 0; h < 2; h++) {
        p->hands[h] = hand{};
        p->hands[h].weaponnum_watchmenu = ITEM_NOTHING;
        p->hands[h].weaponnum = ITEM_WPPK;
        p->hand_item[h] = ITEM_WPPK;
        p->hands[h].weapon_ammo_in_magazine = 7;
        p->hands[h].blendscale1 = 1.0f;
    }
    currentPlayerSetScreenSize(320.0f, 240.0f);
    currentPlayerSetScreenPosition(0.0f, 0.0f);
    currentPlayerSetPerspective(10.0f, 60.0f, 4.0f / 3.0f);
    currentPlayerSetCameraScale();
}

} // namespace

void BM_FirstPersonGuns(benchmark::State& state) {
    tst::usePlayers(4);
    for (s32 i = 0; i < 4; i++) {
        set_cur_player(i);
        arm(g_CurrentPlayer);
    }
    g_ClockTimer = 1;
    using Clock = std::chrono::steady_clock;
    Clock::duration frameTime{}, refTime{};
    Mtxf a, b, c;
    matrix_4x4_set_rotation_around_x(0.3f, &a);
    matrix_4x4_set_rotation_around_y(0.2f, &b);
    s32 frame = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        g_GlobalTimer++;
        frame++;
        for (s32 i = 0; i < 4; i++) {
            set_cur_player(i);
            player* p = g_CurrentPlayer;
            const f32 turn = (frame & 32) ? 0.2f : -0.2f;
            for (hand& h : p->hands) {
                h.weapon_firing_status = (frame & 7) == 0 ? 1 : 0;
            }
            sub_GAME_7F067F58(turn, turn * 0.5f, 0.9f);
            gunSetTolvWeaponSway(0.5f, 0.6f, turn, turn);
            gunTickNoise();
            gunUpdateAndFireBothHands();
        }
        const auto t1 = Clock::now();
        for (int k = 0; k < 64; k++) {
            matrix_4x4_multiply(&a, &b, &c);
            a.m[0][1] += c.m[1][0] * 1e-9f;
        }
        const auto t2 = Clock::now();
        frameTime += t1 - t0;
        refTime += t2 - t1;
        benchmark::DoNotOptimize(g_playerPointers[0]->hands[0].gunmtx_camspace);
        benchmark::DoNotOptimize(a);
    }
    const double perFrame = std::chrono::duration<double, std::micro>(frameTime).count() /
                            static_cast<double>(state.iterations());
    state.counters["tick_share"] = perFrame / 16667.0;
    state.counters["ratio"] =
        refTime.count() > 0 ? static_cast<double>(frameTime.count()) / static_cast<double>(refTime.count())
                            : 0;
}
BENCHMARK(BM_FirstPersonGuns);
