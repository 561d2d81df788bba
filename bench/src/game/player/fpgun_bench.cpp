// One frame of the first-person guns of all four players per iteration: each player holds
// two pistols and fires both, and the crosshair, sway and noise steps, the placement with the
// firing hand-off, the model build and the drawing of both guns into a list run. The pistol is
// the synthetic twin's in shape (a body and the muzzle flash under switch 1), its flash with a
// flash record, so a shown shot also draws the camera-facing flash sprite. The goal is
// under 2% of a 60 Hz tick (333 us) on one core; `tick_share` is the time of one iteration
// over 16,667 us, and `ratio` the time of one iteration over a reference measured in the same
// run: 64 products of two 4 x 4 matrices.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bg_world.h"
#include "chr_model.h"
#include "game/main/dyn.h"
#include "game/player/fpgun_model.h"
#include "game/player/gun_models.h"

#include "game/math/matrix.h"
#include "game/player/fpgun.h"
#include "game/player/gun_aim.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/stage/lv.h"
#include "players.h"
#include "bench_pistol.h"
#include "tick_share.h"

void BM_FirstPersonGuns(benchmark::State& state) {
    tst::stage9FilesOnce();
    tst::usePlayers(4);
    dynInitMemory();
    static BenchPistol pistol;
    static const bool s_flash = [] {
        ModelNode* muzzle = pistol.table[kFpGunFlashSwitch]->Data->Switch.Controls;
        ModelRoData_GunfireRecord& r = pistol.m.add(MODELNODE_OPCODE_GUNFIRE, muzzle)->Data->Gunfire;
        r.Size = coord3d{{40.0f, 40.0f, 10.0f}};
        r.RwDataIndex = static_cast<u16>(pistol.m.hdr.numRecords);
        pistol.m.hdr.numRecords = static_cast<s16>(pistol.m.hdr.numRecords + 1);
        return true;
    }();
    benchmark::DoNotOptimize(s_flash);
    gun_model_headers[ITEM_WPPK].numMatrices = pistol.m.hdr.numMatrices; // the item has a model
    for (s32 i = 0; i < 4; i++) {
        set_cur_player(i);
        benchArmPistols(g_CurrentPlayer);
        for (s32 h = 0; h < 2; h++) {
            std::memcpy(g_CurrentPlayer->copy_of_body_obj_header[h].bytes, &pistol.m.hdr,
                        sizeof(ModelFileHeader));
        }
    }
    std::vector<Gfx_le> list(4096);
    s64 commands = 0;
    g_ClockTimer = 1;
    bench::TickShare timing;
    s32 frame = 0;
    for (auto _ : state) {
        timing.frame([&] {
            g_GlobalTimer++;
            frame++;
            g_GfxMemPos = g_VtxBuffers[g_GfxActiveBufferIndex]; // the frame's pool starts empty
            for (s32 i = 0; i < 4; i++) {
                set_cur_player(i);
                player* p = g_CurrentPlayer;
                const f32 turn = (frame & 32) ? 0.2f : -0.2f;
                for (hand& h : p->hands) {
                    h.weapon_firing_status = (frame & 7) == 0 ? 1 : 0;
                    h.field_87D = h.weapon_firing_status; // the shot is shown
                }
                sub_GAME_7F067F58(turn, turn * 0.5f, 0.9f);
                gunSetTolvWeaponSway(0.5f, 0.6f, turn, turn);
                gunTickNoise();
                gunUpdateAndFireBothHands();
                commands += gunRenderFirstPersonGunModels(list.data()) - list.data();
            }
        });
        benchmark::DoNotOptimize(g_playerPointers[0]->hands[0].gunmtx_camspace);
    }
    timing.report(state);
    // Both guns of every player drawn: a frame without them would be a fraction of the cost.
    state.counters["commands_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(commands) / static_cast<double>(state.iterations()) : 0;
}
BENCHMARK(BM_FirstPersonGuns);
