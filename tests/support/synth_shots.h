#pragma once
// Both synthetic programs on stage 9 of the plain synthetic cartridge, each one's first
// screenshot read back as 8-bit RGB by an outside tool. A failed run or an unreadable picture
// fails the calling test; with TAMRO_KEEP_SHOTS naming a folder, each picture is also copied
// there as "<region>_<name>.png" to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace tst {

#if defined(TAMRO_SYNTH_JPN_EXE) && defined(TAMRO_SYNTH_PAL_EXE)
inline std::vector<std::string> synthScreenshots(const std::map<std::string, std::string>& env,
                                                 const std::string& name) {
    TempDir dirs[std::size(kSynthPrograms)];
    const std::vector<ProcessResult> results =
        runSynthPrograms(dirs, {"-level_09"}, env, 240, [](const std::string& data, const SynthProgram& p) {
            return placeSynthCartridge(data, p.country);
        });
    std::vector<std::string> out;
    for (size_t i = 0; i < results.size(); i++) {
        const ProcessResult& r = results[i];
        EXPECT_EQ(r.exitCode, 0) << kSynthPrograms[i].region << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        std::string rgb = shotRgb(dirs[i].file("screenshots/shot_000.png"));
        EXPECT_EQ(rgb.size(), static_cast<size_t>(kShotW * kShotH * 3)) << kSynthPrograms[i].region << r.err;
        if (const char* keep = std::getenv("TAMRO_KEEP_SHOTS")) {
            runProcess({"/bin/cp", dirs[i].file("screenshots/shot_000.png"),
                        std::string(keep) + "/" + kSynthPrograms[i].region + "_" + name + ".png"},
                       {});
        }
        out.push_back(std::move(rgb));
    }
    return out;
}
#endif

} // namespace tst
