// One frame of the whole heads-up overlay of all four players per iteration: each player holds two
// pistols (the synthetic twin's shape) and fires both, shows the health and armour arcs, a bottom
// and a top message (queued again as they run out), the tint, the sight and both ammunition
// counters; the images load once from the synthetic texture table (bench_textures.h). The goal is
// under 3% of a 60 Hz tick (500 us) on one core; `tick_share` is the time of one iteration over
// 16,667 us, and `ratio` the time of one iteration over a reference measured in the same run: 64
// products of two 4 x 4 matrices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_textures.h"
#include "bg_world.h"
#include "chr_model.h"
#include "font_builder.h"
#include "game/file/ob.h"
#include "game/main/dyn.h"
#include "game/menu/text.h"
#include "game/player/fpgun_model.h"
#include "game/player/gun_hud.h"
#include "game/player/gun_models.h"
#include "game/player/hud.h"
#include "game/player/hudmsg.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "players.h"
#include "synth_front.h"
#include "bench_pistol.h"
#include "tick_share.h"

namespace {

u8 s_table[GLOBAL_IMAGE_TABLE_BYTES];
sImageTableEntry s_cross{0, 32, 32, 1, 0, 0, 0, 0, 0};

// The pistols in both hands, each hand's slot holding the model, with ammunition, health and
// armour to show and the sight in the middle.
void arm(player* p, const BenchPistol& pistol) {
    benchArmPistols(p);
    for (s32 h = 0; h < 2; h++) {
        std::memcpy(p->copy_of_body_obj_header[h].bytes, &pistol.m.hdr, sizeof(ModelFileHeader));
    }
    p->ammoheldarr[AMMO_9MM] = 120;
    p->apparenthealth = 0.6f;
    p->apparentarmour = 0.4f;
    p->crosshair_angle = {{160.0f, 120.0f}};
}

} // namespace

void BM_HudOverlay(benchmark::State& state) {
    static BenchTextures textures; // mapped once a process; each run starts with nothing loaded
    tst::setUpMemoryBanks();
    obInit();
    tst::resetStageHeap(0x40000);
    textures.install();
    std::memset(s_table, 0, sizeof s_table);
    s_cross = sImageTableEntry{0, 32, 32, 1, 0, 0, 0, 0, 0};
    tst::usePlayers(4);
    dynInitMemory();
    const std::string rom = tst::synthFontBytes(1);
    tst::LoadedFont font(std::vector<u8>(rom.begin(), rom.end()));
    ptrFontZurichBold = font.get();
    ptrFontZurichBoldChars = font.chars();
    *reinterpret_cast<sImageTableEntry*>(s_table + 267 * 12) = sImageTableEntry{0, 16, 12, 1, 0, 0, 0, 0, 0};
    pGlobalimagetable = s_table;
    crosshairimage = &s_cross;
    static BenchPistol pistol;
    gun_model_headers[ITEM_WPPK].numMatrices = pistol.m.hdr.numMatrices; // the item has a model
    for (s32 i = 0; i < 4; i++) {
        set_cur_player(i);
        arm(g_CurrentPlayer, pistol);
    }
    tolvviewResetUpperTextDisplay();
    std::vector<Gfx_le> list(16384);
    char bottomText[] = "Picked up a pistol";
    char topText[] = "Find the keycard and leave the bunker";
    s64 commands = 0;
    g_ClockTimer = 1;
    bench::TickShare timing;
    s32 frame = 0;
    for (auto _ : state) {
        timing.frame([&] {
            g_GlobalTimer++;
            frame++;
            g_GfxMemPos = g_VtxBuffers[g_GfxActiveBufferIndex]; // the frame's pool starts empty
            if (!hudmsgTopCurrent()) {
                hudmsgTopShow(topText);
            }
            for (s32 i = 0; i < 4; i++) {
                set_cur_player(i);
                player* p = g_CurrentPlayer;
                p->healthshowtime = 10.0f;
                if (p->tolvmesscnt < 0) {
                    hudmsgBottomShow(bottomText);
                }
                for (hand& h : p->hands) {
                    h.weapon_firing_status = (frame & 7) == 0 ? 1 : 0;
                }
                commands += maybe_mp_interface(list.data()) - list.data();
            }
        });
        benchmark::DoNotOptimize(g_playerPointers[0]->hands[0].gunmtx_camspace);
    }
    timing.report(state);
    state.counters["commands_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(commands) / static_cast<double>(state.iterations()) : 0;
    ptrFontZurichBold = nullptr;
    ptrFontZurichBoldChars = nullptr;
    pGlobalimagetable = nullptr;
    crosshairimage = nullptr;
}
BENCHMARK(BM_HudOverlay);
