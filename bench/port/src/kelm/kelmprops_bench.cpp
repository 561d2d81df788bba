// The HD prop list build, which runs on a model's first draw. BM_KlpBuild: one iteration is
// klpBuildIn of a kit prop of 5,000 triangles (a lattice of 10-unit faces on one picture, a body
// and two hinged parts, a screen quad on switch 0) from a dump folder: mesh decode, pictures, classification,
// the split and every list. Items are triangles. Counter "budget_share": the iteration's time over half a 60
// Hz tick (8.3 ms); the goal is at most 1.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "chr_model.h"
#include "kelm/props/kelmprops.h"
#include "prop_kit.h"
#include "tempdir.h"

namespace {

constexpr int kTriangles = 5000;
const float kConc[3] = {-960.13f, -1958.24f, 36.08f};

void BM_KlpBuild(benchmark::State& state) {
    tst::TempDir dir;
    tst::PropMeshSpec s;
    s.pictures = {0xF800};
    // Bones 0 and 1 hinge two leaves; bone 2 is the body.
    s.bind = {{0, 0, 0}, {0, 0, 100}, {50, 50, 50}};
    s.names = {"VOSK_a", "VOSK_b", "VOSK_c"};
    std::vector<tst::PropVtx> v;
    for (int t = 0; t < kTriangles; t++) {
        const int bone = t % 5 == 0 ? 0 : t % 5 == 1 ? 1 : 2;
        // A lattice of small faces over a 850-unit panel, the parts' faces 100 units in front.
        const float x = float(t % 71) * 12, y = float((t / 71) % 71) * 12, z = bone == 1 ? 100.0f : 0.0f;
        for (int k = 0; k < 3; k++) {
            tst::PropVtx c = tst::propVtx(x + (k == 1 ? 10.0f : 0), y + (k == 2 ? 10.0f : 0), z, bone);
            c.uv[0] = int16_t(k * 400);
            c.uv[1] = int16_t(t % 7 * 100);
            v.push_back(c);
        }
        if (v.size() >= 3000) {
            s.draws.push_back(tst::propSoup(0, v));
            v.clear();
        }
    }
    if (!v.empty()) {
        s.draws.push_back(tst::propSoup(0, v));
    }
    for (const char* d : {"/new", "/new/prop", "/new/prop/alarm2"}) {
        mkdir((dir.path() + d).c_str(), 0755);
    }
    std::ofstream(dir.path() + "/new/prop/alarm2/default.bin", std::ios::binary) << tst::propContainer(s);

    klct::ChrModel m;
    ModelNode* root = m.header(0);
    ModelNode* body = m.group(root, 0, 0, 0, 1);
    m.dl(body, {klct::mtxCmd(1), {0x04000000u, 0}, {0xB8000000u, 0}});
    for (int p = 0; p < 2; p++) {
        ModelNode* leaf =
            m.group(body, kConc[0], kConc[1], kConc[2] + (p == 1 ? 100 * 7.01461f : 0), s16(2 + p));
        m.dl(leaf, {klct::mtxCmd(2 + p), {0x04000000u, 0}, {0xB8000000u, 0}});
    }
    // A screen: a 200 x 150 quad in the panel's plane on switch 0.
    std::vector<Vertex> quad(4);
    const s16 corners[4][2] = {{300, 300}, {500, 300}, {500, 450}, {300, 450}};
    for (int i = 0; i < 4; i++) {
        quad[size_t(i)].coord.x = s16(corners[i][0] + kConc[0]);
        quad[size_t(i)].coord.y = s16(corners[i][1] + kConc[1]);
        quad[size_t(i)].coord.z = s16(kConc[2]);
    }
    ModelNode* screen = m.dl(body, {klct::mtxCmd(1), {0x04000000u, 0}, {0xB8000000u, 0}}, quad);
    ModelNode* switches[1] = {screen};
    m.hdr.Switches = switches;
    m.hdr.numSwitches = 1;
    m.hdr.numMatrices = 4;
    const Gfx_le* source = m.lists.front().data();
    int parts = 0;
    for (auto _ : state) {
        KlpModel rec{};
        benchmark::DoNotOptimize(klpBuildIn(dir.path().c_str(), "Palarm2Z", source, &m.hdr, &rec));
        parts = rec.nparts;
    }
    state.counters["parts"] = parts;
    state.SetItemsProcessed(state.iterations() * kTriangles);
    state.counters["budget_share"] = benchmark::Counter(
        double(state.iterations()) * 8.3e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KlpBuild)->Unit(benchmark::kMillisecond);

} // namespace
