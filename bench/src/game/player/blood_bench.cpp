// One step of the death screen's blood per iteration: the next mask frame decoded, turned on
// its side, smoothed twice and packed, then the overlay's list. The frames are the kit's (the
// upper half of each mask lit), stepped round from the first again at the end. `tick_share` is
// the time of one iteration over a 16,667 us tick, `ratio` that time over a reference of 64
// products of two 4 x 4 matrices measured in the same run.
#include <benchmark/benchmark.h>

#include <vector>

#include "blood_rle.h"
#include "core/vi.h"
#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/player/blood.h"
#include "game/player/player.h"
#include "players.h"
#include "tick_share.h"

namespace {
constexpr auto kFrames = tst::upperHalfBloodFrames<kBloodImageBytes>();
}

void BM_BloodStep(benchmark::State& state) {
    tst::setUpMemoryBanks();
    tst::usePlayers(1);
    dynInitMemory();
    viSetXY(320, 240);
    viSetViewSize(320, 240);
    viSetViewPosition(0, 0);
    bloodUseFramesForTest(kFrames.bytes.data(), kFrames.length);
    std::vector<Gfx_le> list(64);
    bench::TickShare timing;
    s32 mode = 0;
    for (auto _ : state) {
        timing.frame([&] {
            g_GfxMemPos = g_VtxBuffers[g_GfxActiveBufferIndex];
            mode = die_blood_image_routine(mode) ? 0 : 1;
            benchmark::DoNotOptimize(gameplayBloodOverlayDL(list.data()));
        });
    }
    timing.report(state);
    bloodUseFramesForTest(nullptr, 0);
}
BENCHMARK(BM_BloodStep);
