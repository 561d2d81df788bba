// Per-frame skinning of HD characters. BM_SkinCharacters: one iteration is drawBody of 40
// instances of one body (1,500 unique and 2,400 emitted vertices, three weighted matrices each,
// 16 matrices with palette entries) under poses that change every iteration, a new frame each
// time. Items are unique vertices. Counter "budget_share": the iteration's time over 5 % of a
// 60 Hz tick (833 us); the goal is at most 1.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/main/dyn.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "kelm/chr/kelmchr.h"

namespace {

constexpr int kInstances = 40;
constexpr int kUnique = 1500;
constexpr int kEmitted = 2400;
constexpr int kMatrices = 16;

struct Body {
    KlcBody e{};
    std::vector<float> sb, vw, skinned;
    std::vector<u8> vm;
    std::vector<u16> bsrc;
    std::vector<KlcVtx> tmpl;
    std::vector<Gfx_le> list;

    Body()
        : sb(kUnique * 3), vw(kUnique * 3), skinned(kUnique * 3), vm(kUnique * 3), bsrc(kEmitted),
          tmpl(kEmitted) {
        e.basemtx = 0;
        for (int m = 0; m < kMatrices; m++) {
            e.rig.haspal[m] = 1;
            e.mtxused[m] = 1;
            const float a = 0.1f * float(m);
            const float pal[12] = {std::cos(a), 0,         std::sin(a),  float(m), 0,           1,
                                   0,           -float(m), -std::sin(a), 0,        std::cos(a), 2};
            std::memcpy(e.rig.pal[m], pal, sizeof pal);
        }
        for (int u = 0; u < kUnique; u++) {
            sb[size_t(u) * 3] = float(u % 37);
            sb[size_t(u) * 3 + 1] = float(u % 101) * 1.5f;
            sb[size_t(u) * 3 + 2] = float(u % 13) - 6;
            const u8 m0 = u8(u % kMatrices), m1 = u8((u + 1) % kMatrices), m2 = u8((u + 5) % kMatrices);
            vm[size_t(u) * 3] = m0;
            vm[size_t(u) * 3 + 1] = m1;
            vm[size_t(u) * 3 + 2] = m2;
            vw[size_t(u) * 3] = 0.5f;
            vw[size_t(u) * 3 + 1] = 0.3f;
            vw[size_t(u) * 3 + 2] = 0.2f;
        }
        for (int k = 0; k < kEmitted; k++) {
            bsrc[size_t(k)] = u16((k * 5) % kUnique);
        }
        list.push_back({0x01000040, 0x03000000});
        for (int k = 0; k < kEmitted; k += 16) {
            list.push_back({0x04F00100, u64(k)});
            for (int t = 0; t < 10; t++) {
                list.push_back({0xBF000000, 0x000A14});
            }
        }
        list.push_back({0xBD000000, 0});
        list.push_back({0xB8000000, 0});
        e.nu = kUnique;
        e.nv = kEmitted;
        e.sb = reinterpret_cast<float(*)[3]>(sb.data());
        e.vw = reinterpret_cast<float(*)[3]>(vw.data());
        e.vm = reinterpret_cast<u8(*)[3]>(vm.data());
        e.skinned = reinterpret_cast<float(*)[3]>(skinned.data());
        e.bsrc = bsrc.data();
        e.tmpl = tmpl.data();
        e.list = list.data();
        e.ncmd = int(list.size());
    }
};

// An animated pose: each matrix a turn about y by an angle of the frame and the matrix.
void animate(std::vector<RenderPosView>& pose, int frame, int inst) {
    for (int m = 0; m < kMatrices; m++) {
        const float a = 0.01f * float(frame + inst) + 0.2f * float(m);
        const float c = std::cos(a), s = std::sin(a);
        const float e[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, float(m) * 3, float(inst), 0, 1};
        std::memcpy(pose[size_t(inst * kMatrices + m)].mtx.m, e, sizeof e);
    }
}

// Eight lanes where the processor has them (the default); BM_SkinCharactersFourLanes keeps the
// skinning on four, as on a processor without them.
void skinCharacters(benchmark::State& state, int wide) {
    klcTestSkinWide(wide);
    Body body;
    ModelFileHeader hdr{};
    hdr.numMatrices = kMatrices;
    std::vector<RenderPosView> pose(size_t(kInstances * kMatrices));
    std::vector<Model> inst(kInstances);
    for (int i = 0; i < kInstances; i++) {
        inst[size_t(i)].obj = &hdr;
        inst[size_t(i)].render_pos = &pose[size_t(i * kMatrices)];
    }
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kInstances; i++) {
            animate(pose, frame, i);
        }
        g_GfxActiveBufferIndex = u8(frame & 1);
        frame++;
        state.ResumeTiming();
        for (int i = 0; i < kInstances; i++) {
            benchmark::DoNotOptimize(drawBody(&body.e, &inst[size_t(i)]));
        }
    }
    state.SetItemsProcessed(state.iterations() * kInstances * kUnique);
    state.counters["budget_share"] = benchmark::Counter(
        833e-6 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_SkinCharacters(benchmark::State& state) {
    skinCharacters(state, 1);
}
void BM_SkinCharactersFourLanes(benchmark::State& state) {
    skinCharacters(state, 0);
}
BENCHMARK(BM_SkinCharacters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinCharactersFourLanes)->Unit(benchmark::kMicrosecond);

} // namespace
