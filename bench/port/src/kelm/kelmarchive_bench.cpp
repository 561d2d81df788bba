// Extracting a solid LZMA2 7z of 64 MiB, file to file, raced against `7zz x` on the same
// archive in the same run. Counter "ratio": our time over the tool's (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tooltime.h"
#include "kelm/kelmarchive.h"

namespace {

struct Inputs {
    std::string arc;
    int parts = 0;
    bool ok = false;
};

const Inputs& inputs() {
    static Inputs in = [] {
        Inputs i;
        const std::string& d = benchtool::scratch();
        std::string src = d + "/7zsrc";
        std::filesystem::create_directories(src + "/dump/files");
        bool ok = true;
        // The suite's smoke run only shows the benchmark works: 2 MiB instead of 64.
        const bool smoke = std::getenv("TAMRO_BENCH_SMOKE") != nullptr;
        const int parts = smoke ? 2 : 16;
        i.parts = parts;
        const size_t partSize = smoke ? (1u << 20) : (4u << 20);
        for (int k = 0; k < parts; k++) {
            ok = ok && benchtool::writeWhole(src + "/dump/files/part" + std::to_string(k) + ".bin",
                                             benchtool::romLike(partSize, 30 + k));
        }
        i.arc = d + "/dump.7z";
        // One LZMA2 stream (one thread when packing) so neither side can split the decoding.
        i.ok = ok &&
               benchtool::runToolSeconds(
                   {"/bin/sh", "-c",
                    "cd '" + src + "' && /usr/bin/7zz a -bd -m0=LZMA2 -ms=on -mmt=1 '" + i.arc + "' ."}) >= 0;
        return i;
    }();
    return in;
}

int acceptAll(const char*, void*) {
    return 1;
}

void BM_SevenZExtract(benchmark::State& state) {
    const Inputs& in = inputs();
    if (!in.ok) {
        state.SkipWithError("could not make the archive with 7zz");
        return;
    }
    const std::string ours = benchtool::scratch() + "/7z-ours";
    const std::string theirs = benchtool::scratch() + "/7z-theirs";
    double tOurs = 0, tTheirs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(ours);
        std::filesystem::remove_all(theirs);
        state.ResumeTiming();
        double t0 = benchtool::nowSeconds();
        if (kelmArchiveExtractMatching(in.arc.c_str(), ours.c_str(), acceptAll, nullptr) != in.parts) {
            state.SkipWithError("extraction failed");
            return;
        }
        tOurs += benchtool::nowSeconds() - t0;
        state.PauseTiming();
        tTheirs += benchtool::runToolSeconds({"/usr/bin/7zz", "x", "-bd", "-y", "-o" + theirs, in.arc});
        state.ResumeTiming();
    }
    state.counters["ratio"] = tTheirs > 0 ? tOurs / tTheirs : 0;
    state.counters["ratio_goal"] = 1.2; // at most
}
BENCHMARK(BM_SevenZExtract)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

} // namespace
