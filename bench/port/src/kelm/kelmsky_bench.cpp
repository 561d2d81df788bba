// The far backdrop drawn for one view. BM_BackdropView: a 10,000-triangle runtime backdrop
// (64 pictures in runs, corners 2,000 to 50,000 units from the eye) drawn for one player's view:
// the distance keys, the sort, the vertices, the matrices and the list. Counter
// "pct_of_60Hz_tick": one view's share of a 60 Hz tick (goal: under 2.5, so four split-screen
// views stay under 10).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "budget.h"
#include "kelm/kelm_backdrop.h"
#include "kelm/level/klm_tri.h"

namespace {

constexpr int kTris = 10000;
constexpr int kPictures = 64;

void BM_BackdropView(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<f32> dist(2000.0f, 50000.0f);
    std::vector<KlmTri> tris(kTris);
    static u8 proxies[kPictures][2048];
    std::vector<void*> stand(kPictures);
    for (int i = 0; i < kPictures; i++) {
        stand[i] = proxies[i];
    }
    for (int i = 0; i < kTris; i++) {
        KlmTri& t = tris[i];
        f32 d[3] = {unit(rng), unit(rng) * 0.3f, unit(rng)};
        const f32 len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-3f;
        const f32 r = dist(rng);
        for (int j = 0; j < 3; j++) {
            for (int a = 0; a < 3; a++) {
                t.pos[j][a] = d[a] / len * r + unit(rng) * 300.0f;
            }
            t.uv[j][0] = 10.0f * unit(rng);
            t.uv[j][1] = 10.0f * unit(rng);
            t.argb[j] = 0xFF808080u;
        }
        t.tex = static_cast<s16>(i / 40 % kPictures);
    }
    kelmBackdropSetRuntime(20, tris.data(), kTris, stand.data());

    // A view turned 30 degrees about y, the eye at (100, 50, -200) HD units, scale 1.
    Mtxf w{}, p{};
    const f32 c = std::cos(0.5236f), s = std::sin(0.5236f);
    w.m[0][0] = c;
    w.m[0][2] = -s;
    w.m[1][1] = 1.0f;
    w.m[2][0] = s;
    w.m[2][2] = c;
    const f32 eye[3] = {100.0f, 50.0f, -200.0f};
    for (int r = 0; r < 3; r++) {
        w.m[3][r] = -(w.m[0][r] * eye[0] + w.m[1][r] * eye[1] + w.m[2][r] * eye[2]);
    }
    w.m[3][3] = 1.0f;
    const f32 f = 1.0f / std::tan(0.5f * 1.047f), n = 10.0f, fa = 30000.0f;
    p.m[0][0] = f / (4.0f / 3.0f);
    p.m[1][1] = f;
    p.m[2][2] = (n + fa) / (n - fa);
    p.m[2][3] = -1.0f;
    p.m[3][2] = 2.0f * n * fa / (n - fa);
    std::vector<Gfx_le> gdl(12 * kTris + 256);
    std::vector<Vertex> vtx(3 * kTris);
    Mtx mv, proj;
    const BdView v = {&w, &p, 1.0f, n, fa, gdl.data() + gdl.size()};
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Gfx_le* end = kelmBackdropRuntimeView(gdl.data(), &v, vtx.data(), &mv, &proj);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bench::reportFramePercent(state, seconds);
    const double perView = state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["pct_of_60Hz_tick"] = perView / bench::kFrame60HzSeconds * 100.0;
    kelmBackdropSetRuntime(-1, nullptr, 0, nullptr);
}
BENCHMARK(BM_BackdropView)->Unit(benchmark::kMicrosecond);

} // namespace
