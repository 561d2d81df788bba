// Extracting a deflated ZIP of 64 MiB, file to file, raced against `unzip` on the same archive
// in the same run. Counter "ratio": our time over the tool's (goal: at most 1.0).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../tooltime.h"
#include "mods/modarchive.h"

namespace {

// Builds one ZIP archive with the system's zip and then, in each pass, unpacks it twice into
// separate scratch folders, first in process and then by running unzip. The archive's path and a
// success flag are made once and shared, and the benchmark gives up early if that flag is false.
// Each side's seconds are added up on their own, and the ratio is taken from the two sums.
struct Inputs {
    std::string zip;
    bool ok = false;
};

const Inputs& inputs() {
    static Inputs in = [] {
        Inputs i;
        const std::string& d = benchtool::scratch();
        std::string src = d + "/zipsrc";
        std::filesystem::create_directories(src + "/mod/data");
        bool ok = true;
        // Sixteen parts of 4 MiB, seeds 10 to 25, so no two share a seed. After a failed write the
        // rest are skipped.
        for (int k = 0; k < 16; k++) {
            ok = ok && benchtool::writeWhole(src + "/mod/data/part" + std::to_string(k) + ".bin",
                                             benchtool::romLike(4u << 20, 10 + k));
        }
        i.zip = d + "/mod.zip";
        // The cd makes zip store names relative to the source folder, such as mod/data/part0.bin.
        i.ok = ok && benchtool::runToolSeconds(
                         {"/bin/sh", "-c", "cd '" + src + "' && /usr/bin/zip -q -r '" + i.zip + "' ."}) >= 0;
        return i;
    }();
    return in;
}

void BM_ZipExtract(benchmark::State& state) {
    const Inputs& in = inputs();
    if (!in.ok) {
        state.SkipWithError("could not make the archive with zip");
        return;
    }
    const std::string ours = benchtool::scratch() + "/zip-ours";
    const std::string theirs = benchtool::scratch() + "/zip-theirs";
    double tOurs = 0, tTheirs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied off the clock, so that both sides create their files rather than overwrite those
        // of the last pass.
        std::filesystem::remove_all(ours);
        std::filesystem::remove_all(theirs);
        state.ResumeTiming();
        double t0 = benchtool::nowSeconds();
        char reason[256];
        // 16 is the number of parts inputs() wrote, so any other count ends the run.
        if (modArchiveExtract(in.zip.c_str(), ours.c_str(), reason, sizeof reason) != 16) {
            state.SkipWithError(reason);
            return;
        }
        tOurs += benchtool::nowSeconds() - t0;
        state.PauseTiming();
        tTheirs += benchtool::runToolSeconds({"/usr/bin/unzip", "-q", "-o", in.zip, "-d", theirs});
        state.ResumeTiming();
    }
    state.counters["ratio"] = tTheirs > 0 ? tOurs / tTheirs : 0;
    state.counters["ratio_goal"] = 1.0; // at most
}
BENCHMARK(BM_ZipExtract)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

} // namespace
