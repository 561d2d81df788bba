// BM_MonitorScreens: one frame's 64 monitor screens, each running its script for one tick and
// drawn as its quad's sub-list on its own model node (the 52 numbered scripts in turn, so the
// random chains, pauses and glides all take part). The pictures are untextured (the picture
// table is the cartridge's: its rows here are empty). The goal is the whole frame under 1% of a 60 Hz tick
// (167 us) on one core: `tick_share` is the time of one frame's 64 screens over 16,667 us.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "base/random.h"
#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/prop/monitor.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr s32 kScreens = 64;

void reportTickShare(benchmark::State& state, double seconds) {
    const double perCall = state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["us_per_frame"] = perCall * 1e6;
    state.counters["tick_share"] = perCall / (1.0 / 60.0);
}

struct ScreenModel {
    ModelRoData data{};
    ModelNode node{};
    ModelFileHeader file{};
    Model model{};
    alignas(16) u32 words[4] = {};
    RenderPosView matrix{};
    Vertex quad[4]{};
    MonitorRecord screen{};

    explicit ScreenModel(s32 script) {
        data.DisplayListCollision.Vertices = quad;
        data.DisplayListCollision.numVertices = 4;
        node.Opcode = MODELNODE_OPCODE_DLCOLLISION;
        node.Data = &data;
        model.obj = &file;
        model.datas = words;
        model.rwdatalen = 4;
        model.render_pos = &matrix;
        screen = g_InitialMonitorAnimController;
        monitorSetImageByNum(&screen, script);
    }
};

void BM_MonitorScreens(benchmark::State& state) {
    std::vector<std::unique_ptr<ScreenModel>> screens;
    for (s32 i = 0; i < kScreens; i++) {
        screens.push_back(std::make_unique<ScreenModel>(i % kMonitorScriptCount));
    }
    // The vertex pool: one half, reset each frame as the frame swap does.
    std::vector<u8> pool(2 * kScreens * 4 * 16 + 16);
    u8* const poolStart = pool.data();
    u8* const savedVtx[3] = {g_VtxBuffers[0], g_VtxBuffers[1], g_VtxBuffers[2]};
    u8* const savedPos = g_GfxMemPos;
    const u8 savedIndex = g_GfxActiveBufferIndex;
    g_VtxBuffers[0] = poolStart;
    g_VtxBuffers[1] = poolStart + pool.size();
    g_VtxBuffers[2] = poolStart + pool.size();
    g_GfxActiveBufferIndex = 0;
    sImageTableEntry* const savedImages = monitorimages;
    static sImageTableEntry pictures[kMonitorImageCount] = {};
    monitorimages = pictures;
    randomSetSeed(0x1234);
    g_ClockTimer = 1;
    g_JP_GlobalTimerDelta = 1.0f;

    std::vector<Gfx_le> gdl(kScreens * 64);
    ptrdiff_t commands = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        g_GfxMemPos = poolStart;
        Gfx_le* p = gdl.data();
        for (auto& s : screens) {
            p = process_monitor_animation_microcode(&s->model, &s->node, &s->screen, p, 1, 1);
        }
        benchmark::DoNotOptimize(p);
        commands = p - gdl.data();
    }
    reportTickShare(state, std::chrono::duration<double>(Clock::now() - t0).count());
    state.counters["commands_per_frame"] = static_cast<double>(commands);

    monitorimages = savedImages;
    g_VtxBuffers[0] = savedVtx[0];
    g_VtxBuffers[1] = savedVtx[1];
    g_VtxBuffers[2] = savedVtx[2];
    g_GfxMemPos = savedPos;
    g_GfxActiveBufferIndex = savedIndex;
}
BENCHMARK(BM_MonitorScreens);

} // namespace
