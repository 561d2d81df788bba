// One frame of the heads-up ammunition display of all four players per iteration: each player
// holds a pistol in each hand over a 40-entry inventory ring (32 guns and 8 pairs); the frame
// draws both counters (icons, numbers in the HUD font over black boxes) and the sight, counts the
// held pair's time and cycles forward once; its images load once from the synthetic texture table
// (bench_textures.h) and are found in the pool after. The goal is under 0.5% of a 60 Hz tick
// (83 us) on one core; `tick_share` is the time of one iteration over 16,667 us, and `ratio` the time
// of one iteration over a reference measured in the same run: 64 products of two 4 x 4 matrices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_textures.h"
#include "fixtures.h"
#include "font_builder.h"
#include "game/math/matrix.h"
#include "game/menu/text.h"
#include "game/player/gun_hud.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "players.h"
#include "tick_share.h"
#include "synth_front.h"

namespace {

InvItem s_slots[4][40];
u8 s_table[GLOBAL_IMAGE_TABLE_BYTES];
sImageTableEntry s_cross{0, 32, 32, 1, 0, 0, 0, 0, 0};
Gfx_le s_list[4096];

void arm(player* p) {
    p->p_itemcur = s_slots[get_cur_playernum()];
    p->equipmaxitems = 40;
    tolvinvReinitInv();
    for (s32 item = 1; item <= ITEM_TANKSHELLS; item++) {
        tolvinvAddInvItem(item);
    }
    for (s32 item = ITEM_WPPK; item < ITEM_WPPK + 8; item++) {
        tolvinvAddDoublesInvItem(item, item);
    }
    for (hand& h : p->hands) {
        h = hand{};
        h.weaponnum = ITEM_WPPK;
        h.weapon_ammo_in_magazine = 7;
    }
    p->ammoheldarr[AMMO_9MM] = 120;
    p->viewleft = 0, p->viewtop = 0, p->viewx = 320, p->viewy = 240;
    p->crosshair_angle = {{160.0f, 120.0f}};
}

} // namespace

void BM_HudAmmoAndSight(benchmark::State& state) {
    static BenchTextures textures; // mapped once a process; each run starts with nothing loaded
    tst::setUpMemoryBanks();
    textures.install();
    std::memset(s_table, 0, sizeof s_table);
    s_cross = sImageTableEntry{0, 32, 32, 1, 0, 0, 0, 0, 0};
    const std::string rom = tst::synthFontBytes(1);
    tst::LoadedFont font(std::vector<u8>(rom.begin(), rom.end()));
    ptrFontZurichBold = font.get();
    ptrFontZurichBoldChars = font.chars();
    *reinterpret_cast<sImageTableEntry*>(s_table + 267 * 12) = sImageTableEntry{0, 16, 12, 1, 0, 0, 0, 0, 0};
    pGlobalimagetable = s_table;
    crosshairimage = &s_cross;
    tst::usePlayers(4);
    for (s32 i = 0; i < 4; i++) {
        set_cur_player(i);
        arm(g_CurrentPlayer);
    }
    g_ClockTimer = 1;
    bench::TickShare timing;
    s64 words = 0;
    for (auto _ : state) {
        timing.frame([&] {
            for (s32 i = 0; i < 4; i++) {
                set_cur_player(i);
                player* p = g_CurrentPlayer;
                Gfx_le* g = gunDrawSight(s_list);
                g = generate_ammo_total_microcode(g);
                words += g - s_list;
                tolvinvIncrementHeldTime(p->hands[0].weaponnum, p->hands[1].weaponnum);
                s32 right = p->hands[0].weaponnum, left = p->hands[1].weaponnum;
                tolvinvCycleForward(&right, &left, 1);
                benchmark::DoNotOptimize(right);
            }
        });
    }
    timing.report(state);
    state.counters["list_words_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(words) / static_cast<double>(state.iterations()) : 0;
    ptrFontZurichBold = nullptr;
    ptrFontZurichBoldChars = nullptr;
    pGlobalimagetable = nullptr;
    crosshairimage = nullptr;
}
BENCHMARK(BM_HudAmmoAndSight);
