#pragma once
// Both synthetic programs on stage 9 of a synthetic cartridge whose guard 1 runs the given
// bytes as its AI list (1025), with the character trace on (QF_D193A) and fixed ticks,
// quitting at `quitFrame`: the runs' results in the order of tst::kSynthPrograms. `env` adds
// variables to the programs' environment; with `shots` given, it receives each program's first
// screenshot as 8-bit RGB (empty when there is none).
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"
#include "types.h"

namespace tst {

#if defined(TAMRO_SYNTH_JPN_EXE) && defined(TAMRO_SYNTH_PAL_EXE)
inline std::vector<ProcessResult> runGuardList(const std::vector<u8>& list, int quitFrame = 94,
                                               const std::map<std::string, std::string>& env = {},
                                               std::vector<std::string>* shots = nullptr) {
    TempDir dirs[std::size(kSynthPrograms)];
    const std::string listFile = dirs[0].file("guard.ai");
    if (!writeFile(listFile, std::string(list.begin(), list.end()))) {
        return {};
    }
    const auto prepare = [&listFile](const std::string& data, const SynthProgram& p) {
        std::filesystem::create_directories(data);
        std::string err;
        return mkcartMain({"--synth", "--region", p.country == 'P' ? "pal" : "jpn", "--sidecars", data,
                           "--ailist", "1025=" + listFile, data + "/tamro." + p.region + ".z64"},
                          err) == 0;
    };
    std::map<std::string, std::string> all = {
        {"QF_DETERM", "1"}, {"QF_D193A", "1"}, {"QF_QUITFRAME", std::to_string(quitFrame)}};
    all.insert(env.begin(), env.end());
    std::vector<ProcessResult> results = runSynthPrograms(dirs, {"-level_09"}, all, 240, prepare);
    if (shots != nullptr) {
        shots->clear();
        for (TempDir& d : dirs) {
            shots->push_back(shotRgb(d.file("screenshots/shot_000.png")));
        }
    }
    return results;
}
#endif

} // namespace tst
