// One frame of the hands of all four players per iteration: each player holds two automatic
// weapons with the trigger held, so the trigger is shared, both hands fire on their rate, the
// recoil and the fire-sound spacing run, and each hand samples a six-key pose array as the
// throws and punches do. The goal is under 0.5% of a 60 Hz tick (83 us) on one core;
// `tick_share` is the time of one iteration over 16,667 us, and `ratio` the time of one
// iteration over a reference measured in the same run: 64 products of two 4 x 4 matrices.
#include <benchmark/benchmark.h>

#include "game/math/matrix.h"
#include "game/player/gun_keyframes.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "players.h"
#include "tick_share.h"

namespace {

Weapon1PTransformKeyframe s_keys[6];

void makeKeys() {
    for (int i = 0; i < 6; i++) {
        Weapon1PTransformKeyframe& k = s_keys[i];
        k.isFinalKey = i == 5 ? 1 : 0;
        k.pos = {static_cast<f32>(i), static_cast<f32>(-2 * i), static_cast<f32>(i * i)};
        k.rot = {0.1f * static_cast<f32>(i), 0.05f * static_cast<f32>(i), 0};
        k.interpParam = 0.5f;
        k.duration = 8;
    }
}

void arm(player* p) {
    for (s32 h = 0; h < 2; h++) {
        p->hands[h] = hand{};
        p->hands[h].weaponnum_watchmenu = ITEM_NOTHING;
        p->hands[h].weaponnum = h == 0 ? ITEM_UZI : ITEM_MP5K;
        p->hand_item[h] = static_cast<ITEM_IDS>(p->hands[h].weaponnum);
        p->hand_invisible[h] = 1;
        p->hands[h].weapon_ammo_in_magazine = 30;
    }
    p->ammoheldarr[AMMO_9MM] = 800;
}

} // namespace

void BM_HandTick(benchmark::State& state) {
    tst::usePlayers(4);
    makeKeys();
    for (s32 i = 0; i < 4; i++) {
        set_cur_player(i);
        arm(g_CurrentPlayer);
    }
    g_ClockTimer = 1;
    bench::TickShare timing;
    Mtxf pose;
    f32 t = 0;
    for (auto _ : state) {
        timing.frame([&] {
            g_GlobalTimer++;
            for (s32 i = 0; i < 4; i++) {
                set_cur_player(i);
                gunTickGameplay(1);
                for (s32 h = 0; h < 2; h++) {
                    gunSample1PTransform(keysOf(s_keys), t, &pose, h);
                }
            }
        });
        t = t > 30 ? 0 : t + 1;
        // Keep the magazines from running dry (a reload would idle the hands).
        for (s32 i = 0; i < 4; i++) {
            for (hand& h : g_playerPointers[i]->hands) {
                h.weapon_ammo_in_magazine = 30;
            }
        }
        benchmark::DoNotOptimize(pose);
    }
    timing.report(state);
}
BENCHMARK(BM_HandTick);
