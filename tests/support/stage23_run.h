#pragma once
// Runs of both synthetic programs on the kit's props stage (stage 23, props_stage_b.h), each
// with its own input script and screenshot frame, side by side and stepped by frame
// (runStepped), with the audio data and the audio trace; and the sounds an audio trace played,
// with their times.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace tst {

#if defined(TAMRO_SYNTH_JPN_EXE) && defined(TAMRO_SYNTH_PAL_EXE)
struct Stage23Run {
    size_t program; // index in kSynthPrograms
    std::string script;
    int quitFrame, shotFrame;
    std::map<std::string, std::string> env = {}; // added to (or replacing) the common settings
    std::vector<std::string> args = {};          // after the stage's switch ("-hard1")
    std::vector<std::string> files = {};         // the run's files to hand back, by name
};
struct Stage23Outcome {
    ProcessResult result;
    std::string trace, shot;             // the audio trace; the screenshot as 8-bit RGB (empty: none)
    std::vector<std::string> files = {}; // the run's named files, copied out (empty: none)
};

inline std::vector<Stage23Outcome> runStage23(const std::vector<Stage23Run>& runs) {
    std::vector<TempDir> dirs(runs.size());
    std::vector<std::function<ProcessResult()>> jobs;
    for (size_t k = 0; k < runs.size(); k++) {
        const Stage23Run& r = runs[k];
        const SynthProgram& p = kSynthPrograms[r.program];
        const std::string data = dirs[k].file("data");
        const bool ready =
            prepareSynthWithAudio(data, p) && writeFile(data + "/tamro.ini", "[Input]\nNaturalPitch = 0\n");
        ProcessOptions opt;
        opt.cwd = dirs[k].path();
        opt.setEnv = {{"QF_AUDIOTRACE", "1"},
                      {"QF_D1057PROBE", "1"},
                      {"QF_INPUTSCRIPT", r.script},
                      {"QF_SHOTFRAME", std::to_string(r.shotFrame)},
                      {"QF_QUITFRAME", std::to_string(r.quitFrame)}};
        for (const auto& [key, value] : r.env) {
            opt.setEnv[key] = value;
        }
        opt.timeoutSeconds = kSteppedTimeoutSeconds;
        std::vector<std::string> argv = {p.exe, "-level_23"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        jobs.push_back([ready, argv, opt] {
            if (!ready) {
                ProcessResult failed;
                failed.err = "the data folder could not be readied";
                return failed;
            }
            return runStepped(argv, opt);
        });
    }
    const std::vector<ProcessResult> results = runConcurrently(jobs);
    std::vector<Stage23Outcome> out;
    for (size_t k = 0; k < results.size(); k++) {
        out.push_back({results[k], readFile(dirs[k].file("audiotrace.log")),
                       shotRgb(dirs[k].file("screenshots/shot_000.png"))});
        for (const std::string& name : runs[k].files) {
            out.back().files.push_back(readFile(dirs[k].file(name)));
        }
    }
    return out;
}
#endif

// One sound an audio trace played: its number, the audio clock and its sound state, and
// where its line starts in the trace.
struct PlayedSound {
    int sound;
    unsigned long long t;
    std::string state;
    size_t at;
};
inline std::vector<PlayedSound> playedSounds(const std::string& trace) {
    std::vector<PlayedSound> out;
    const std::string key = "[AUDIOTRACE] sndPlaySfx: t=";
    for (size_t at = trace.find(key); at != std::string::npos; at = trace.find(key, at + 1)) {
        unsigned long long t = 0;
        int sound = 0;
        char state[32] = {};
        if (std::sscanf(trace.c_str() + at + key.size(), "%llu soundIndex=%d -> newState=%31s", &t, &sound,
                        state) == 3) {
            out.push_back({sound, t, state, at});
        }
    }
    return out;
}
inline const PlayedSound* firstPlayed(const std::vector<PlayedSound>& p, int sound) {
    for (const PlayedSound& e : p) {
        if (e.sound == sound) {
            return &e;
        }
    }
    return nullptr;
}
inline const PlayedSound* lastPlayed(const std::vector<PlayedSound>& p, int sound) {
    for (auto it = p.rbegin(); it != p.rend(); ++it) {
        if (it->sound == sound) {
            return &*it;
        }
    }
    return nullptr;
}

} // namespace tst
