// The program takes in a 7z made by 7zz, holding a prepared mod folder, named on its command
// line (a drop on the executable), before its start-up import scan, reports it after, and plays
// it when "--mod" asks for it; a patch named the same way is imported by that scan; a scripted
// drop (QF_MODDROP) goes through the event pump and the worker while the game runs.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets_synth/synth_files.h"
#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "sevenz.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "synth_mod.h"
#include "staging_converter.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

// Each test starts the built game as a child process in a temporary folder and judges it by its
// exit code or signal, the order of its log lines and the files it leaves. The fixture here lays a
// base under data/ and packs a prepared mod folder into the archive, then run() launches the game
// from the folder above data/. State stays on disk between launches of one fixture, so a second
// launch meets what the first one added. The patch test builds its own folders instead, because it
// needs the executable beside a converter.
struct Program {
    tst::TempDir dir;
    std::string archive = dir.file("downloads/Synth Pack.7z");
    Program() {
        fs::create_directories(dir.file("downloads"));
        const std::string manifest = tst::placeSynthModBase(dir.file("data"));
        // EXPECT is used here because the ASSERT macros return from the enclosing function and
        // can't be used in a constructor. A failed setup therefore marks the test failed but lets
        // it go on.
        EXPECT_FALSE(manifest.empty());
        // The prepared folder, packed with 7zz.
        const std::string pack = dir.file("pack");
        EXPECT_TRUE(tst::writeSynthMod(pack + "/release", manifest));
        // The folder is packed by its relative name, so the archive holds "release" at its top.
        // The mod still gets the name "Synth Pack", from the archive's file name.
        EXPECT_TRUE(tst::run7zz({"a", "-t7z", "-m0=lzma2", "-mx=5", archive, "release"}, pack));
    }
    tst::ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env,
                           const std::string& killAt = {}) {
        args.insert(args.begin(), TAMRO_SYNTH_JPN_EXE);
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        opt.setEnv = std::move(env);
        // Empty leaves the run to end by itself, as with QF_QUITFRAME; otherwise it is killed once
        // this text shows up.
        opt.killAtText = killAt;
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        return tst::runStepped(args, opt);
    }
};

TEST(ModDropProgram, A7zNamedOnTheCommandLineIsTakenInAndPlayed) {
    Program p;
    const tst::ProcessResult r = p.run({p.archive, "--mod", "Synth Pack"}, {{"QF_QUITFRAME", "4"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = tst::readFile(p.dir.file("data/tamro.log"));
    // The copy has to be logged before the request for the mod: "--mod" can find the folder in
    // this same launch only if the intake is finished by then.
    tst::expectInOrder(
        log, {"[INFO ] moddrop: path argument '" + p.archive +
                  "' (a drop on the exe): adding it before the boot import\n",
              "[INFO ] moddrop: copied 'data/mods/.moddrop-arch-tmp/release' to data/mods/Synth Pack "
              "(prepared mod folder, 2 files)\n",
              "[INFO ] moddrop: mod 'Synth Pack' added; pick it in F10 > Game > Mod\n",
              "[INFO ] rommod: mod 'Synth Pack' requested (packed 11 bytes from 1 files",
              "[INFO ] rommod: table patched (1 entries, 0 model headers, for 'Synth Pack')",
              "[INFO ] video: quit requested (QF_QUITFRAME)"});
    EXPECT_EQ(tst::treeFiles(p.dir.file("data/mods/Synth Pack")), tst::treeFiles(p.dir.file("pack/release")));
    EXPECT_FALSE(fs::exists(p.dir.file("data/mods/.moddrop-arch-tmp")));

    // A second launch with the same argument finds the mod there and overwrites nothing.
    const tst::ProcessResult again = p.run({p.archive, "--mod", "Synth Pack"}, {{"QF_QUITFRAME", "4"}});
    // A refused drop doesn't stop the launch: the game still exits with 0 and plays the folder
    // left by the first run.
    EXPECT_EQ(again.exitCode, 0) << again.err;
    tst::expectInOrder(
        tst::readFile(p.dir.file("data/tamro.log")),
        {"[WARN ] moddrop: '" + p.archive +
             "' refused: a mod named 'Synth Pack' already exists (data/mods/Synth Pack); nothing was "
             "overwritten (delete or rename it first)\n",
         "[INFO ] rommod: table patched (1 entries, 0 model headers, for 'Synth Pack')"});
}

TEST(ModDropProgram, AScriptedDropGoesThroughTheEventPumpAndTheWorker) {
    Program p;
    // The worker takes the job beside the frames, however long it takes: the run is ended where
    // the main loop notes the job done.
    const std::string done = "[INFO ] moddrop: main loop: job 1 ('Synth Pack.7z') done at frame ";
    const tst::ProcessResult r = p.run({}, {{"QF_MODDROP", p.archive + "@2"}}, done);
    // Being killed is the pass here. No quit frame is set, so another ending would mean that the
    // job's done line was not seen.
    EXPECT_EQ(r.signal, SIGKILL) << r.err;
    tst::expectInOrder(
        r.err, {"[INFO ] moddrop: QF_MODDROP armed (1 drop)\n",
                "[INFO ] moddrop: QF_MODDROP pushed a drop of '" + p.archive + "' at frame ",
                "[INFO ] moddrop: drop received on the main thread (", "[INFO ] moddrop: worker (thread ",
                "[INFO ] moddrop: mod 'Synth Pack' added; pick it in F10 > Game > Mod\n", done});
    // The done line comes after the intake, so the folder must be complete even though the process
    // was killed right there.
    EXPECT_EQ(tst::treeFiles(p.dir.file("data/mods/Synth Pack")), tst::treeFiles(p.dir.file("pack/release")));
}

TEST(ModDropProgram, APatchNamedOnTheCommandLineIsImportedByTheStartUpScanAndReportedAfterIt) {
    tst::TempDir dir;
    const std::string bin = dir.file("game");
    const std::string work = dir.file("play");
    const std::string tools = bin + "/prepare-assets";
    fs::create_directories(tools);
    fs::create_directories(work + "/data");
    // The game is copied so that its own folder is bin, which puts prepare-assets beside it.
    fs::copy_file(TAMRO_SYNTH_JPN_EXE, bin + "/tamro.jpn");
    ASSERT_TRUE(tst::installStagingConverter(tools, TAMRO_FAKECONVERT_EXE));
    tst::CartridgeBuilder cart(tst::kCartJpn);
    ASSERT_TRUE(cart.placeSynthFiles());
    const std::string base = work + "/data/tamro.jpn-final.z64";
    ASSERT_TRUE(cart.write(base));
    tst::writeEmptySidecars(work + "/data", "jpn-final");
    std::string target = cart.image();
    // Twelve bytes replace twelve, so the image keeps its length and differs from the base only
    // there.
    target.replace(0x300000, 12, "dropped mod!");
    ASSERT_TRUE(tst::writeFile(dir.file("target.z64"), target));
    const std::string patch = dir.file("downloads/Exe Drop.xdelta");
    fs::create_directories(dir.file("downloads"));
    // "-S none" turns off xdelta3's secondary compression, and "-s" names the base that the patch
    // is made against.
    auto enc = tst::runProcess(
        {"/usr/bin/xdelta3", "-e", "-f", "-S", "none", "-s", base, dir.file("target.z64"), patch});
    ASSERT_EQ(enc.exitCode, 0) << enc.err;
    // Decoding with the same tool gives a reference made without the game, and a bad patch fails
    // here and not inside the import.
    auto dec = tst::runProcess({"/usr/bin/xdelta3", "-d", "-f", "-s", base, patch, dir.file("decoded.z64")});
    ASSERT_EQ(dec.exitCode, 0) << dec.err;

    tst::ProcessOptions opt;
    opt.cwd = work;
    opt.setEnv["QF_QUITFRAME"] = "4";
    // A value inherited from the test's own environment must not reach the game.
    opt.unsetEnv.push_back("QF_REGION_REEXEC");
    opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
    const auto r = tst::runStepped({bin + "/tamro.jpn", patch}, opt);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    tst::expectInOrder(r.err, {"[INFO ] moddrop: path argument '" + patch +
                                   "' (a drop on the exe): adding it before the boot import\n",
                               "[INFO ] moddrop: copied '" + patch +
                                   "' to data/mods/Exe Drop.xdelta (patch/ROM to import, 1 file)\n",
                               "[INFO ] rommod: imported 'Exe Drop' from Exe Drop.xdelta\n",
                               "[INFO ] rommod: import scan done (1 of 1 imported)\n",
                               "[INFO ] moddrop: mod 'Exe Drop' imported; pick it in F10 > Game > Mod\n"});
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole ROM images.
    EXPECT_TRUE(tst::readFile(tools + "/staged.z64") == tst::readFile(dir.file("decoded.z64")));
    EXPECT_TRUE(tst::readFile(tools + "/staged.z64") == target);
    EXPECT_TRUE(tst::readFile(work + "/data/mods/Exe Drop.xdelta") == tst::readFile(patch));
}

} // namespace
