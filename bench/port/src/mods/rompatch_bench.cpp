// Applying a VCDIFF patch to a 32 MiB image, file to file, raced against `xdelta3 -d` on the
// same files in the same run. Counter "ratio": the median of our times over the median of the
// tool's (goal: at most 1.0); "apply_ms" is the median of the apply alone, without the files.
#include <benchmark/benchmark.h>

#include <algorithm>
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

double median(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// Each iteration times one apply of ours, file to file, and one run of the tool, in an order
// that alternates so neither always finds the files just written by the other. The ratio is
// of the two medians, which a busy machine's stray slow runs do not move.
void BM_VcdiffApply(benchmark::State& state) {
    const Inputs& in = inputs();
    if (!in.ok) {
        state.SkipWithError("could not make the patch with xdelta3");
        return;
    }
    std::vector<double> ours, theirs, applyAlone;
    auto runOurs = [&]() -> bool {
        double t0 = benchtool::nowSeconds();
        Whole rom = readWhole(in.base);
        Whole patch = readWhole(in.patch);
        u8* out = nullptr;
        u32 outlen = 0;
        char err[256];
        double a0 = benchtool::nowSeconds();
        if (rompatchApply(rom.data.get(), u32(rom.size), patch.data.get(), u32(patch.size), &out, &outlen,
                          err, sizeof err) < 0) {
            state.SkipWithError(err);
            return false;
        }
        applyAlone.push_back(benchtool::nowSeconds() - a0);
        FILE* f = fopen(in.ours.c_str(), "wb");
        fwrite(out, 1, outlen, f);
        fclose(f);
        free(out);
        ours.push_back(benchtool::nowSeconds() - t0);
        return true;
    };
    auto runTheirs = [&]() -> bool {
        double t =
            benchtool::runToolSeconds({"/usr/bin/xdelta3", "-d", "-f", "-s", in.base, in.patch, in.theirs});
        if (t < 0) {
            state.SkipWithError("xdelta3 -d failed");
            return false;
        }
        theirs.push_back(t);
        return true;
    };
    for (auto _ : state) {
        const bool oursFirst = ours.size() % 2 == 0;
        if (!(oursFirst ? runOurs() && runTheirs() : runTheirs() && runOurs())) {
            return;
        }
        state.SetIterationTime(ours.back());
    }
    const double o = median(ours), t = median(theirs);
    state.counters["ours_ms"] = o * 1e3;
    state.counters["xdelta3_ms"] = t * 1e3;
    state.counters["apply_ms"] = median(applyAlone) * 1e3;
    state.counters["ratio"] = t > 0 ? o / t : 0;
    state.counters["ratio_goal"] = 1.0; // at most
}
BENCHMARK(BM_VcdiffApply)->Unit(benchmark::kMillisecond)->Iterations(21)->UseManualTime();

} // namespace
