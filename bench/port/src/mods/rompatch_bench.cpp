// Applying a VCDIFF patch to a 32 MiB image, file to file, raced against `xdelta3 -d` on the
// same files in the same run. Counter "ratio": our time over the tool's (goal: at most 1.0).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tooltime.h"
#include "mods/rompatch.h"

namespace {

// The whole file, as the import reads it (no zero fill first).
struct Whole {
    std::unique_ptr<u8[]> data;
    size_t size = 0;
};

Whole readWhole(const std::string& path) {
    Whole w;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return w;
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    w.data.reset(new u8[size_t(n)]);
    w.size = fread(w.data.get(), 1, size_t(n), f);
    fclose(f);
    return w;
}

struct Inputs {
    std::string base, patch, ours, theirs;
    bool ok = false;
};

const Inputs& inputs() {
    static Inputs in = [] {
        Inputs i;
        const std::string& d = benchtool::scratch();
        i.base = d + "/base.z64";
        i.patch = d + "/mod.xdelta";
        i.ours = d + "/ours.z64";
        i.theirs = d + "/theirs.z64";
        std::string base = benchtool::romLike(32u << 20, 1);
        std::string target = base;
        for (size_t at = 4096; at + 16 < target.size(); at += 65536) {
            target.replace(at, 16, "tamro mod bytes!");
        }
        target.replace(8u << 20, 1u << 20, benchtool::romLike(1u << 20, 2));
        target.insert(20u << 20, benchtool::romLike(100000, 3));
        std::string tgtPath = d + "/target.z64";
        i.ok = benchtool::writeWhole(i.base, base) && benchtool::writeWhole(tgtPath, target) &&
               benchtool::runToolSeconds(
                   {"/usr/bin/xdelta3", "-e", "-f", "-S", "none", "-s", i.base, tgtPath, i.patch}) >= 0;
        return i;
    }();
    return in;
}

void BM_VcdiffApply(benchmark::State& state) {
    const Inputs& in = inputs();
    if (!in.ok) {
        state.SkipWithError("could not make the patch with xdelta3");
        return;
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        double t0 = benchtool::nowSeconds();
        Whole rom = readWhole(in.base);
        Whole patch = readWhole(in.patch);
        u8* out = nullptr;
        u32 outlen = 0;
        char err[256];
        if (rompatchApply(rom.data.get(), u32(rom.size), patch.data.get(), u32(patch.size), &out, &outlen,
                          err, sizeof err) < 0) {
            state.SkipWithError(err);
            return;
        }
        FILE* f = fopen(in.ours.c_str(), "wb");
        fwrite(out, 1, outlen, f);
        fclose(f);
        free(out);
        ours += benchtool::nowSeconds() - t0;

        state.PauseTiming();
        theirs +=
            benchtool::runToolSeconds({"/usr/bin/xdelta3", "-d", "-f", "-s", in.base, in.patch, in.theirs});
        state.ResumeTiming();
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["ratio_goal"] = 1.0; // at most
}
BENCHMARK(BM_VcdiffApply)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

} // namespace
