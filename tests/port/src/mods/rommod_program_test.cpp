// The program on a synthetic cartridge with a synthetic mod: requested on the command line,
// and swapped in at the title stage's load by QF_MODSWAP.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets_synth/synth_files.h"
#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "synth_mod.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

// Runs the built game as a child process on a data folder made for the test, and judges it by its
// exit code and by the lines in data/tamro.log. The constructor places the base first, because the
// manifest text this returns is then written into the mod. run() adds the frame at which the game
// quits by itself, so a start that works ends with code 0.
struct Program {
    tst::TempDir dir;
    Program() {
        const std::string manifest = tst::placeSynthModBase(dir.file("data"));
        EXPECT_FALSE(manifest.empty());
        EXPECT_TRUE(tst::writeSynthMod(dir.file("data/mods/synthmod"), manifest));
    }
    tst::ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env) {
        // Set after the caller's variables, so it overrides any value given for the same name.
        env["QF_QUITFRAME"] = "4";
        return tst::runSteppedIn(dir.path(), TAMRO_SYNTH_JPN_EXE, std::move(args), std::move(env));
    }
};

TEST(RommodProgram, AModOnTheCommandLineIsPlacedPatchedAndPlayed) {
    Program p;
    const tst::ProcessResult r = p.run({"--mod", "synthmod"}, {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = tst::readFile(p.dir.file("data/tamro.log"));
    // The order is checked too: the mod is stamped and requested before its ROM is placed, and the
    // table is patched last, when there is an address to point at.
    tst::expectInOrder(log, {"[INFO ] rommod: mod 'synthmod' stamp ok (sha1 ",
                             "[INFO ] rommod: mod 'synthmod' is files-only (live-swappable at a stage load)",
                             "[INFO ] rommod: mod 'synthmod' requested (packed 11 bytes from 1 files",
                             "[INFO ] rommod: mod ROM at 0x",
                             "[INFO ] rommod: table patched (1 entries, 0 model headers, for 'synthmod')",
                             "[INFO ] video: quit requested (QF_QUITFRAME)"});
}

TEST(RommodProgram, AScriptedSwapAppliesAtTheTitleStagesLoad) {
    Program p;
    const tst::ProcessResult r = p.run({}, {{"QF_MODSWAP", "synthmod"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = tst::readFile(p.dir.file("data/tamro.log"));
    // Here the swap is announced before the stamp is checked, since the mod is only loaded at that
    // stage load.
    tst::expectInOrder(log,
                       {"[INFO ] rommod: live swap '(none)' -> 'synthmod' (stage load or briefing, D1043)",
                        "[INFO ] rommod: mod 'synthmod' stamp ok",
                        "[INFO ] rommod: table patched (1 entries, 0 model headers, for 'synthmod')",
                        "[INFO ] video: quit requested (QF_QUITFRAME)"});
}

TEST(RommodProgram, ARefusedModOnTheCommandLineEndsTheStart) {
    Program p;
    // No folder of that name exists, so the start must end with code 1 instead of going on without
    // the mod.
    const tst::ProcessResult r = p.run({"--mod", "missing"}, {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(
        tst::readFile(p.dir.file("data/tamro.log")).find("rommod: mods/missing/.import/mod.json not found"),
        std::string::npos);
}

} // namespace
