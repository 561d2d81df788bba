// The program imports a genuine xdelta3 patch from its mods folder at start-up: a copy of the
// synthetic program in a folder of its own, a converter beside it that records the staged ROM
// (and hands the sidecar runs to the kit's fake converter), a synthetic cartridge in data/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets_synth/synth_files.h"
#include "cartridge.h"
#include "process.h"
#include "staging_converter.h"
#include "tempdir.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

TEST(ModImportSynth, TheProgramImportsAPatchFromItsModsFolderAtStartUp) {
    tst::TempDir dir;
    const std::string bin = dir.file("my game");
    const std::string work = dir.file("play here");
    const std::string tools = bin + "/prepare-assets";
    fs::create_directories(tools);
    fs::create_directories(work + "/data");
    fs::create_directories(work + "/mods");
    fs::copy_file(TAMRO_SYNTH_JPN_EXE, bin + "/tamro.jpn");
    ASSERT_TRUE(tst::installStagingConverter(tools, TAMRO_FAKECONVERT_EXE));
    const std::string modelFile = dir.file("model a");
    ASSERT_TRUE(tst::writeFile(modelFile, synth::synthFileBytes(synth::kSynthFiles[0])));
    // A stage blob too: the validation self-test that ends the start checks against it.
    ASSERT_TRUE(tst::writeFile(tools + "/fakeconvert.txt",
                               "modelz synth_aZ " + modelFile + "\nstage bg/bg_synth_all_p.seg " + modelFile + "\n"));

    tst::CartridgeBuilder cart(tst::kCartJpn);
    ASSERT_TRUE(cart.placeSynthFiles());
    const std::string base = work + "/data/tamro.jpn-final.z64";
    ASSERT_TRUE(cart.write(base));
    std::string target = cart.image();
    target.replace(0x200000, 16, "a mod was here!!");
    target += std::string(100000, 'M');
    ASSERT_TRUE(tst::writeFile(dir.file("target.z64"), target));
    const std::string patch = work + "/mods/Big Mod.xdelta";
    auto enc = tst::runProcess(
        {"/usr/bin/xdelta3", "-e", "-f", "-S", "none", "-s", base, dir.file("target.z64"), patch});
    ASSERT_EQ(enc.exitCode, 0) << enc.err;
    auto dec = tst::runProcess({"/usr/bin/xdelta3", "-d", "-f", "-s", base, patch, dir.file("decoded.z64")});
    ASSERT_EQ(dec.exitCode, 0) << dec.err;

    tst::ProcessOptions opt;
    opt.cwd = work;
    opt.setEnv["QF_MODVALIDATE_SELFTEST"] = "1";
    opt.unsetEnv.push_back("QF_REGION_REEXEC");
    const auto r = tst::runProcess({bin + "/tamro.jpn"}, opt);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("[INFO ] rommod: imported 'Big Mod' from Big Mod.xdelta\n"));
    EXPECT_THAT(r.err, HasSubstr("[INFO ] rommod: import scan done (1 of 1 imported)\n"));
    EXPECT_TRUE(tst::readFile(tools + "/staged.z64") == tst::readFile(dir.file("decoded.z64")));
    EXPECT_TRUE(tst::readFile(tools + "/staged.z64") == target);
    EXPECT_FALSE(fs::exists(work + "/mods/.import-tmp-Big Mod.z64"));
    EXPECT_EQ(tst::readFile(work + "/mods/Big Mod/IMPORT.txt"), "importer: 3\n");
}

} // namespace
