#pragma once
// Both synthetic programs on a stage of a synthetic cartridge (stage 9 of the plain one for
// synthScreenshots), each one's first screenshot read back as 8-bit RGB by an outside tool. A failed run or
// an unreadable picture fails the calling test; with TAMRO_KEEP_SHOTS naming a folder, each picture is also
// copied there as "<region>_<name>.png" to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
// One run of both programs: their results, pictures and audio traces (empty without
// QF_AUDIOTRACE), in kSynthPrograms' order.
struct SynthShotRuns {
    std::vector<ProcessResult> results;
    std::vector<std::string> shots;
    std::vector<std::string> traces;
};

// Both programs with `args` (the stage's switch first) on the cartridge `prepare` places (by
// default the plain synthetic one), each one's first screenshot read back.
inline SynthShotRuns synthShotRuns(const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env, const std::string& name,
                                   const SynthPrepare& prepare = {}) {
    TempDir dirs[std::size(kSynthPrograms)];
    SynthShotRuns out;
    out.results = runSynthPrograms(dirs, args, env, 240, prepare);
    for (size_t i = 0; i < out.results.size(); i++) {
        const ProcessResult& r = out.results[i];
        EXPECT_EQ(r.exitCode, 0) << kSynthPrograms[i].region << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        std::string rgb = shotRgb(dirs[i].file("screenshots/shot_000.png"));
        EXPECT_EQ(rgb.size(), static_cast<size_t>(kShotW * kShotH * 3)) << kSynthPrograms[i].region << r.err;
        if (const char* keep = std::getenv("TAMRO_KEEP_SHOTS")) {
            runProcess({"/bin/cp", dirs[i].file("screenshots/shot_000.png"),
                        std::string(keep) + "/" + kSynthPrograms[i].region + "_" + name + ".png"},
                       {});
        }
        out.shots.push_back(std::move(rgb));
        const std::string trace = dirs[i].file("audiotrace.log");
        out.traces.push_back(std::filesystem::exists(trace) ? readFile(trace) : std::string());
    }
    return out;
}

// Both programs on scene `scene` of a synthetic props stage (20 or 24; its difficulty picks the
// scene) with the pistol drawn, `script` as the first controller's input and one screenshot at
// `shotFrame`; `extra` adds variables.
inline SynthShotRuns stageSceneRuns(int stage, int scene, const std::string& script, int shotFrame,
                                    const std::string& name,
                                    const std::map<std::string, std::string>& extra = {},
                                    const SynthPrepare& prepare = {}) {
    std::map<std::string, std::string> env = {{"QF_WINRECT", "0,0,320,240"},
                                              {"QF_DETERM", "1"},
                                              {"QF_STARTWEAPON", "4"},
                                              {"QF_SHOTFRAME", std::to_string(shotFrame)},
                                              {"QF_QUITFRAME", std::to_string(shotFrame + 2)}};
    if (!script.empty()) {
        env["QF_INPUTSCRIPT"] = script;
    }
    env.insert(extra.begin(), extra.end());
    return synthShotRuns({"-level_" + std::to_string(stage), "-hard" + std::to_string(scene)}, env, name,
                         prepare);
}

// Stage 20's scenes (props_stage_a.h).
inline SynthShotRuns propsSceneRuns(int scene, const std::string& script, int shotFrame,
                                    const std::string& name,
                                    const std::map<std::string, std::string>& extra = {},
                                    const SynthPrepare& prepare = {}) {
    return stageSceneRuns(20, scene, script, shotFrame, name, extra, prepare);
}

inline std::vector<std::string> synthScreenshots(const std::map<std::string, std::string>& env,
                                                 const std::string& name) {
    return synthShotRuns({"-level_09"}, env, name).shots;
}
#endif

// Light grey pixels (every channel 200 or more) within 20 of the view's centre of a screenshot:
// bullet decals on a darker surface.
inline int centreDecalPixels(const std::string& rgb) {
    int n = 0;
    for (int y = kShotH / 2 - 20; y < kShotH / 2 + 20; y++) {
        for (int x = kShotW / 2 - 20; x < kShotW / 2 + 20; x++) {
            const size_t i = static_cast<size_t>((y * kShotW + x) * 3);
            n += static_cast<unsigned char>(rgb[i]) >= 200 && static_cast<unsigned char>(rgb[i + 1]) >= 200 &&
                 static_cast<unsigned char>(rgb[i + 2]) >= 200;
        }
    }
    return n;
}

} // namespace tst
