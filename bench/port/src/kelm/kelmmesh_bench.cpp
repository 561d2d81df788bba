// The render-stream replay of a level-sized mesh raced against a plain decode of the same
// triangles in the same run. BM_KelmMeshReplay: klmeshBuild (level mode, two passes) of a
// container whose stream draws 200,000 triangles in 100 draws (32-bit indices into 100,000
// 24-byte vertices, a texture binding and render state before each draw). The reference reads
// the same indices and vertices straight into arrays of the same form. Counter "ratio": our
// time over the reference's (goal: at most 6).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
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

void BM_KelmMeshReplay(benchmark::State& state) {
    const Fixture f = makeFixture();
    KlCaff c{};
    if (!klcaffOpenMem(&c, reinterpret_cast<const u8*>(f.bytes.data()), f.bytes.size())) {
        state.SkipWithError("container");
        return;
    }
    Plain plain{std::vector<float>(size_t(kTris) * 9), std::vector<float>(size_t(kTris) * 6),
                std::vector<u8>(size_t(kTris) * 12)};
    double ours = 0, theirs = 0;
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
        plainDecode(f, 1024, &plain);
        benchmark::DoNotOptimize(plain.pos.data());
        theirs += benchtool::nowSeconds() - t0;
    }
    klcaffFree(&c);
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_KelmMeshReplay)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
