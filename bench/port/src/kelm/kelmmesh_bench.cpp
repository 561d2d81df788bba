// The render-stream replay of a level-sized mesh raced against a plain decode of the same
// triangles in the same run. BM_KelmMeshReplay: klmeshBuild (level mode, two passes) of a
// container whose stream draws 200,000 triangles in 100 draws (32-bit indices into 100,000
// 24-byte vertices, a texture binding and render state before each draw).
// Counter "ratio" (goal: at most 2): our time over a plain decode that makes the same record,
// every per-triangle array of the mesh taken fresh at its final size, positions, coordinates
// and colours read straight from the indices and vertices, the per-draw fields written as
// constants. Both then pay for the 42 MB of new pages the 211 bytes a triangle take, which
// are most of either's time.
// Counter "ratio_warm" (no goal; read it beside "ratio"): our time over a decode of only the
// positions, coordinates and colours (84 bytes a triangle) into arrays kept from run to run,
// so that it never touches a new page: the replay's own work against the bare reads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "../tooltime.h"
#include "kelm/kelmcaff.h"
#include "kelm/kelmmesh.h"
#include "mesh_builder.h"

namespace {

constexpr u32 kVerts = 100000;
constexpr u32 kTris = 200000;
constexpr u32 kDraws = 100;

u32 rd32(const u8* p) {
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
}

struct Fixture {
    std::string bytes;
    std::string vb, ib;
};

Fixture makeFixture() {
    Fixture f;
    tst::MeshStreamBuilder b;
    for (u32 i = 0; i < kVerts; i++) {
        std::string v = tst::vertex(24, float(i % 1000), float(i / 1000), float(i % 7));
        tst::putBe16(v, 16, u16(i * 3));
        tst::putBe16(v, 18, u16(i * 5));
        v[20] = char(0xFF);
        v[23] = char(i);
        f.vb += v;
    }
    std::vector<u32> idx;
    for (u32 t = 0; t < kTris; t++) {
        idx.insert(idx.end(), {(t * 7) % kVerts, (t * 7 + 1) % kVerts, (t * 7 + 2) % kVerts});
    }
    for (u32 i : idx) {
        std::string e(4, '\0');
        tst::putBe32(e, 0, i);
        f.ib += e;
    }
    b.texture("floor", 64, 64);
    b.texture("wall", 128, 64);
    const u32 vb = b.vertexBuffer(24, f.vb);
    const u32 per = kTris / kDraws * 3;
    std::vector<u32> keys;
    for (u32 d = 0; d < kDraws; d++) {
        keys.push_back(
            b.indexBuffer(std::vector<u32>(idx.begin() + d * per, idx.begin() + (d + 1) * per), true));
    }
    b.passStart(false);
    b.bindVertices(vb);
    for (u32 d = 0; d < kDraws; d++) {
        b.renderState(96, d & 1);
        b.bindTextures({{d & 1, 0, 0}, {1 - (d & 1), 1, 0}});
        b.draw(4, per, keys[d]);
    }
    b.end();
    f.bytes = b.build();
    return f;
}

// The reference: the same corners read into arrays of the mesh's form.
struct Plain {
    std::vector<float> pos, uv;
    std::vector<u8> col;
};

void plainDecode(const Fixture& f, double uvscale, Plain* out) {
    const u8* v = reinterpret_cast<const u8*>(f.vb.data());
    const u8* ix = reinterpret_cast<const u8*>(f.ib.data());
    for (u32 c = 0; c < kTris * 3; c++) {
        const u8* p = v + size_t(rd32(ix + 4 * size_t(c))) * 24;
        for (int a = 0; a < 3; a++) {
            const u32 w = rd32(p + 4 * a);
            std::memcpy(&out->pos[size_t(c) * 3 + size_t(a)], &w, 4);
        }
        out->uv[size_t(c) * 2] = float(s16(p[16] << 8 | p[17]) / uvscale);
        out->uv[size_t(c) * 2 + 1] = float(s16(p[18] << 8 | p[19]) / uvscale);
        for (int a = 0; a < 4; a++) {
            out->col[size_t(c) * 4 + size_t(a)] = p[23 - a];
        }
    }
}

// The same record the replay makes, straight from the buffers: every per-triangle array at its
// final size, the fields a draw fixes written as constants.
void plainRecord(const Fixture& f, double uvscale, KlMesh* m) {
    const u8* v = reinterpret_cast<const u8*>(f.vb.data());
    const u8* ix = reinterpret_cast<const u8*>(f.ib.data());
    *m = KlMesh{};
    const size_t n = kTris;
    const auto take = [n](auto** p) {
        *p = static_cast<std::remove_reference_t<decltype(**p)>*>(std::malloc(n * sizeof(**p)));
    };
    take(&m->pos), take(&m->uv), take(&m->col), take(&m->tex), take(&m->blend), take(&m->draw);
    take(&m->water), take(&m->atest), take(&m->mask), take(&m->maskuv), take(&m->maskalpha);
    take(&m->vbo), take(&m->vi), take(&m->sphere), take(&m->refl), take(&m->nrm), take(&m->bone);
    take(&m->bone4), take(&m->weight4);
    m->n = m->cap = kTris;
    const u32 per = kTris / kDraws;
    for (u32 t = 0; t < kTris; t++) {
        const u32 d = t / per;
        m->tex[t] = s32(d & 1);
        m->blend[t] = 0;
        m->draw[t] = d;
        m->water[t] = 0;
        m->atest[t] = (d & 1) ? 256 : 0;
        m->mask[t] = -1;
        m->vbo[t] = 0;
        m->sphere[t] = 0;
        m->refl[t] = 0;
        for (int k = 0; k < 3; k++) {
            const u32 i = rd32(ix + 4 * (size_t(t) * 3 + size_t(k)));
            const u8* p = v + size_t(i) * 24;
            m->vi[t][k] = i;
            for (int a = 0; a < 3; a++) {
                const u32 w = rd32(p + 4 * a);
                std::memcpy(&m->pos[t][k][a], &w, 4);
            }
            m->uv[t][k][0] = float(s16(p[16] << 8 | p[17]) / uvscale);
            m->uv[t][k][1] = float(s16(p[18] << 8 | p[19]) / uvscale);
            for (int a = 0; a < 4; a++) {
                m->col[t][k][a] = p[23 - a];
            }
            m->bone[t][k] = -1;
            for (int b = 0; b < 4; b++) {
                m->bone4[t][k][b] = -1;
                m->weight4[t][k][b] = b == 0 ? 255 : 0;
            }
            m->maskuv[t][k][0] = m->maskuv[t][k][1] = 0;
            m->maskalpha[t][k] = 0;
            m->nrm[t][k][0] = m->nrm[t][k][1] = m->nrm[t][k][2] = 0;
        }
    }
}

void BM_KelmMeshReplay(benchmark::State& state) {
    const Fixture f = makeFixture();
    KlCaff c{};
    if (!klcaffOpenMem(&c, reinterpret_cast<const u8*>(f.bytes.data()), f.bytes.size())) {
        state.SkipWithError("container");
        return;
    }
    Plain plain{std::vector<float>(size_t(kTris) * 9), std::vector<float>(size_t(kTris) * 6),
                std::vector<u8>(size_t(kTris) * 12)};
    double ours = 0, record = 0, warm = 0;
    for (auto _ : state) {
        double t0 = benchtool::nowSeconds();
        KlMesh m;
        const int ok = klmeshBuild(&m, &c, 1024, 0);
        ours += benchtool::nowSeconds() - t0;
        if (!ok || m.n != kTris) {
            state.SkipWithError("replay");
            klmeshFree(&m);
            break;
        }
        klmeshFree(&m);
        t0 = benchtool::nowSeconds();
        KlMesh same;
        plainRecord(f, 1024, &same);
        benchmark::DoNotOptimize(same.pos);
        klmeshFree(&same);
        record += benchtool::nowSeconds() - t0;
        t0 = benchtool::nowSeconds();
        plainDecode(f, 1024, &plain);
        benchmark::DoNotOptimize(plain.pos.data());
        warm += benchtool::nowSeconds() - t0;
    }
    klcaffFree(&c);
    state.counters["ratio"] = record > 0 ? ours / record : 0;
    state.counters["ratio_warm"] = warm > 0 ? ours / warm : 0;
}
BENCHMARK(BM_KelmMeshReplay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
