// The start-up path with the converter: a copy of the synthetic program in a folder of its
// own (with a blank in its name), the fake converter beside it, and a synthetic cartridge
// without sidecars in the data folder of the working folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets_synth/synth_files.h"
#include "cartridge.h"
#include "process.h"
#include "tempdir.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct Install {
    tst::TempDir dir;
    std::string bin = dir.file("my game");
    std::string work = dir.file("play here");
    std::string converterDir;

    // `converter` is where the fake goes below the program's folder.
    Install(const std::string& converter, const std::string& fixture) {
        fs::create_directories(bin);
        fs::create_directories(work + "/data");
        fs::copy_file(TAMRO_SYNTH_JPN_EXE, bin + "/tamro.jpn");
        const fs::path conv = bin + "/" + converter;
        fs::create_directories(conv.parent_path());
        fs::copy_file(TAMRO_FAKECONVERT_EXE, conv);
        converterDir = conv.parent_path().string();
        EXPECT_TRUE(tst::writeFile(converterDir + "/fakeconvert.txt", fixture));
        tst::CartridgeBuilder cart(tst::kCartJpn);
        EXPECT_TRUE(cart.placeSynthFiles());
        EXPECT_TRUE(cart.write(work + "/data/tamro.jpn-final.z64"));
    }

    // Starts the program; the self-test switch ends it right after the cartridge step.
    tst::ProcessResult start() const {
        tst::ProcessOptions opt;
        opt.cwd = work;
        opt.setEnv["QF_MODVALIDATE_SELFTEST"] = "1";
        opt.unsetEnv.push_back("QF_REGION_REEXEC");
        return tst::runProcess({bin + "/tamro.jpn"}, opt);
    }
    int runs() const {
        const std::string log = tst::readFile(converterDir + "/fakeconvert.log");
        int n = 0;
        for (size_t pos = 0; (pos = log.find("run\n", pos)) != std::string::npos; pos += 4) {
            n++;
        }
        return n;
    }
};

} // namespace

TEST(RomConvertSynth, MissingSidecarsAreConvertedOnceAndTheStartGoesOn) {
    for (const char* converter : {"tamro-convert", "prepare-assets/tamro-convert"}) {
        SCOPED_TRACE(converter);
        tst::TempDir files;
        const std::string modelFile = files.file("model a");
        ASSERT_TRUE(tst::writeFile(modelFile, synth::synthFileBytes(synth::kSynthFiles[0])));
        // A stage blob too: the self-test that ends the start checks against the stage sidecar.
        Install in(converter, "modelz synth_aZ " + modelFile + "\nstage bg/bg_synth_all_p.seg " + modelFile + "\n");

        const auto first = in.start();
        EXPECT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(in.runs(), 1);
        EXPECT_THAT(first.err, HasSubstr("[INFO ] romconvert: sidecars missing — running " + in.bin + "/" +
                                         converter + " (one-time, a few seconds)…\n"));
        EXPECT_THAT(first.err, HasSubstr("fakeconvert: sidecars for jpn-final written, exit 0\n"));
        EXPECT_THAT(first.err, HasSubstr("[INFO ] romconvert: sidecars generated — continuing boot\n"));
        EXPECT_THAT(first.err,
                    HasSubstr("[INFO ] romdataInit: tamro.jpn-final.z64 (12582912 bytes) mapped at "
                              "0x10000000 (cart base), + model sidecars, + bg/stan sidecars\n"));
        EXPECT_THAT(first.err, HasSubstr("[INFO ] pcmodels: 1 sidecars ("));
        EXPECT_THAT(first.err, HasSubstr("modvalidate: selftest exiting"));
        EXPECT_EQ(tst::readFile(in.converterDir + "/fakeconvert.log"),
                  "run\n[--rom]\n[data/tamro.jpn-final.z64]\n[--out]\n[data]\ncwd=" + in.work + "\n");

        const auto second = in.start();
        EXPECT_EQ(second.exitCode, 0) << second.err;
        EXPECT_EQ(in.runs(), 1);
        EXPECT_THAT(second.err, Not(HasSubstr("romconvert:")));
    }
}

TEST(RomConvertSynth, AFailedConversionEndsTheStart) {
    Install in("tamro-convert", "exit 9\nnothing\n");
    const auto r = in.start();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(in.runs(), 1);
    EXPECT_THAT(r.err,
                HasSubstr("[ERROR] romconvert: tamro-convert exited with code 9 — see its output above"));
    EXPECT_THAT(r.err, HasSubstr("[ERROR] romconvert: data/pcmodels-jpn-final/ and data/pccg-jpn-final/ are "
                                 "still missing — cannot continue\n"));
    EXPECT_THAT(r.err, HasSubstr("[ERROR] Failed to load the ROM"));
    EXPECT_THAT(r.err, Not(HasSubstr("modvalidate: selftest exiting")));
}
