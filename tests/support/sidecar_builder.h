#pragma once
// The converter's sidecars for tests: a blob that concatenates files and the manifest that
// names them ("name,offset,size" rows), written where the programs look for them:
// "<data folder>/<kind>-<region>/<kind>.bin" and "manifest.csv" beside it, kind "pcmodels"
// (model files) or "pccg" (background and stand-tile files, "kelm-" blobs).
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "process.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace tst {

class SidecarBuilder {
  public:
    // `bytes` appended to the blob under `name`; the compressed form stores the game's
    // compressed format (wzCompress) of `bytes`.
    SidecarBuilder& add(const std::string& name, const std::string& bytes);
    SidecarBuilder& addCompressed(const std::string& name, const std::string& bytes);
    // A manifest row of its own, for rows that do not describe the blob.
    SidecarBuilder& addRow(const std::string& name, unsigned offset, unsigned size);

    const std::string& blob() const { return blob_; }
    // "name,offset,size" first unless `header` is false; every line ends with `eol`.
    std::string manifest(bool header = true, const std::string& eol = "\n") const;

    // Writes blob and manifest under `dataDir` for `kind` and `region` ("jpn-final" ...);
    // false when a file cannot be written.
    bool write(const std::string& dataDir, const std::string& kind, const std::string& region) const;

  private:
    struct Row {
        std::string name;
        unsigned offset;
        unsigned size;
    };
    std::string blob_;
    std::vector<Row> rows_;
};

// The folder of a sidecar: "<dataDir>/<kind>-<region>".
std::string sidecarDir(const std::string& dataDir, const std::string& kind, const std::string& region);

// Both sidecars of `region`, empty blobs with manifests of the header only: enough for a
// start to find them present and go on without loading any.
bool writeEmptySidecars(const std::string& dataDir, const std::string& region);

// Both sidecars of `region` as the converter would write them for the synthetic data library:
// the model sidecar with its character models (body 0, head 42), the other with no rows.
bool writeSynthSidecars(const std::string& dataDir, const std::string& region);

// The data folder a program on a synthetic cartridge starts from: `dataDir` made, the image of
// `country` (tst::kCartJpn or tst::kCartPal) with the kit's synthetic files under its region's
// name ("tamro.jpn-final.z64" or "tamro.pal-final.z64") and both empty sidecars.
bool placeSynthCartridge(const std::string& dataDir, char country);

// Appends to `dataDir`'s tamro.ini (made when missing) the setting that lifts the frame limiter:
// a run in the fixed-tick mode (QF_DETERM) then draws its frames as fast as the machine allows
// instead of at the console's rate, frame for frame the same run in less time. False when the
// file cannot be written.
bool uncapFrames(const std::string& dataDir);

// The two synthetic programs, each with its cartridge's country byte (tst::kCartJpn 'J',
// tst::kCartPal 'P') and region name, for tests that run both; the paths come from the test's
// build.
struct SynthProgram {
    const char* exe;
    char country;
    const char* region;
};
#if defined(TAMRO_SYNTH_JPN_EXE) && defined(TAMRO_SYNTH_PAL_EXE)
inline constexpr SynthProgram kSynthPrograms[] = {{TAMRO_SYNTH_JPN_EXE, 'J', "jpn-final"},
                                                  {TAMRO_SYNTH_PAL_EXE, 'P', "pal-final"}};

// Readies a program's data folder; false fails the run.
using SynthPrepare = std::function<bool(const std::string& dataDir, const SynthProgram& program)>;

// `prepare` (by default the synthetic cartridge alone), then uncapFrames.
SynthPrepare uncapped(SynthPrepare prepare = {});

// `prepare` (by default the synthetic cartridge alone), then both fonts of the cartridge it
// wrote made solid blocks (FontLook::Solid), for tests that count a text's pixels as its glyphs'
// boxes.
SynthPrepare solidFonts(SynthPrepare prepare = {});

// How runSynthPrograms runs each program: stepped by frame, or on the wall clock for the rungs
// of the real-time path itself (the presentation schedule), which say so in their names.
enum class SynthClock { Stepped, RealTime };

// Runs both synthetic programs side by side, stepped by frame (runStepped) unless `clock` says
// otherwise, each with `args` from its own folder `dirs[i]` whose "data" folder `prepare` readies
// (by default the synthetic cartridge alone), with `env` added; the results in kSynthPrograms'
// order (a failed preparation leaves its result at exit code -1 with the reason on standard
// error).
inline std::vector<ProcessResult> runSynthPrograms(TempDir (&dirs)[std::size(kSynthPrograms)],
                                                   const std::vector<std::string>& args,
                                                   const std::map<std::string, std::string>& env,
                                                   int timeoutSeconds = kSteppedTimeoutSeconds,
                                                   const SynthPrepare& prepare = {},
                                                   SynthClock clock = SynthClock::Stepped) {
    std::vector<std::function<ProcessResult()>> runs;
    for (size_t i = 0; i < std::size(kSynthPrograms); i++) {
        const SynthProgram& p = kSynthPrograms[i];
        const std::string data = dirs[i].file("data");
        const bool ready = prepare ? prepare(data, p) : placeSynthCartridge(data, p.country);
        ProcessOptions opt;
        opt.cwd = dirs[i].path();
        opt.setEnv = env;
        opt.timeoutSeconds = timeoutSeconds;
        std::vector<std::string> argv = {p.exe};
        argv.insert(argv.end(), args.begin(), args.end());
        runs.push_back([ready, argv, opt, clock] {
            if (!ready) {
                ProcessResult failed;
                failed.err = "the data folder could not be readied";
                return failed;
            }
            return clock == SynthClock::Stepped ? runStepped(argv, opt) : runProcess(argv, opt);
        });
    }
    return runConcurrently(runs);
}
#endif

} // namespace tst
