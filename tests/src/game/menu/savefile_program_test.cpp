// Both programs started on a stage from the command line run the boot check on the save
// file: a missing save is set up with folders 0-3 in slots 0-3, and a damaged slot is reset
// with the file as found kept beside it. Named pipes in place of the save and the settings do
// not hold the start. Started on a mission by the menu shortcut, they run the check too, so the
// mission's result is saved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "save_kit.h"
#include "sidecar_builder.h"
#include "stepped_run.h"

namespace {

struct Case {
    const char* exe;
    char country;
    const char* region;
};

const Case kPrograms[] = {{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn, "jpn"},
                          {TAMRO_SYNTH_PAL_EXE, tst::kCartPal, "pal"}};

tst::ProcessResult runLevel(const tst::TempDir& dir, const Case& c) {
    EXPECT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
    return tst::runSteppedIn(dir.path(), c.exe, {"-level_09"}, {{"QF_QUITFRAME", "3"}, {"QF_ROOMPOOL", "1"}});
}

TEST(SaveProgram, ALevelStartWithoutASaveSetsUpTheFourFolders) {
    for (const Case& c : kPrograms) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        const auto r = runLevel(dir, c);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string save = tst::readFile(dir.file("data/tamro.eep"));
        ASSERT_EQ(save.size(), 2048u);
        std::string header(32, '\0');
        header[8] = 0x42;
        savekit::seal(header, 0, 32);
        EXPECT_EQ(save.substr(0, 32), header);
        const uint8_t flags[5] = {0x00, 0x21, 0x42, 0x63, 0x80};
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(savekit::slotOf(save, i), savekit::record(flags[i])) << "slot " << i;
        }
        EXPECT_EQ(r.err.find("[ERROR] save:"), std::string::npos) << r.err;
        EXPECT_FALSE(tst::fileExists(dir.file("data/tamro.eep.damaged.bak")));
    }
}

TEST(SaveProgram, ADamagedSlotIsResetAndTheSaveAsFoundKept) {
    for (const Case& c : kPrograms) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        const std::string f2 = savekit::record(0x42, 9);
        std::string found = savekit::image(
            {savekit::record(0x00, 1), savekit::record(0x21, 2), f2, savekit::record(0x63, 4), ""});
        found[savekit::slotAt(1) + 60] ^= 0x40;
        std::filesystem::create_directories(dir.file("data"));
        ASSERT_TRUE(tst::writeFile(dir.file("data/tamro.eep"), found));
        const auto r = runLevel(dir, c);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string kept = dir.file("data/tamro.eep.damaged.bak");
        EXPECT_EQ(tst::readFile(kept), found);
        EXPECT_NE(
            r.err.find("[ERROR] save: slot 1 failed its checksums and was reset; the save as found is kept "
                       "as "),
            std::string::npos)
            << r.err;
        const std::string save = tst::readFile(dir.file("data/tamro.eep"));
        EXPECT_EQ(savekit::slotOf(save, 1), savekit::record(0x21)) << "folder 1 starts again";
        EXPECT_EQ(savekit::slotOf(save, 2), f2) << "a sound slot is never changed";
    }
}

// Named pipes at the save's and the settings' paths: the start goes on (it used to wait in
// an open for something to write to the pipe) with the default settings and a save in memory,
// and leaves both pipes as they were. The settings of a stepped run cannot go into a pipe, so
// this run has the frame limiter on; it is still stepped and ends at a frame number.
TEST(SaveProgram, NamedPipesAtTheSaveAndTheSettingsDoNotHoldTheStart) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), tst::kCartJpn));
    const std::string save = dir.file("data/tamro.eep"), ini = dir.file("data/tamro.ini");
    ASSERT_EQ(mkfifo(save.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(ini.c_str(), 0644), 0);
    const auto r = tst::runProcess({TAMRO_SYNTH_JPN_EXE, "-level_09"},
                                   {.cwd = dir.path(),
                                    .setEnv = tst::steppedEnv({{"QF_QUITFRAME", "3"}, {"QF_ROOMPOOL", "1"}}),
                                    .timeoutSeconds = tst::kSteppedTimeoutSeconds});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("[ERROR] config: cannot read data/tamro.ini (a named pipe, not a regular file); "
                         "using defaults for this run, the file is left as it is\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[ERROR] eeprom: data/tamro.eep cannot be read (a named pipe, not a regular file); "
                         "it is left as it is and the save is kept in memory this run\n"),
              std::string::npos)
        << r.err;
    struct stat st;
    ASSERT_EQ(lstat(save.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(ini.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(tst::fileExists(save + ".bad.bak"));
    EXPECT_FALSE(tst::fileExists(save + ".tmp"));
}

TEST(SaveProgram, AMissionStartedByTheMenuShortcutSavesItsResult) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A whole mission in each program: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    // Run-stage menu (11) on mission row 1, stage 33, without a save: the stick held forward
    // walks into room 2, which completes the stage's one objective and ends it (near frame 500
    // at 60 ticks a second, 380 at 50); back on the title the result is saved.
    tst::TempDir dirs[std::size(tst::kSynthPrograms)];
    const tst::SynthPrepare prepare = [](const std::string& data, const tst::SynthProgram& p) {
        return tst::placeSynthCartridge(data, p.country) &&
               tst::writeFile(data + "/tamro.ini", "[Input]\nNaturalPitch = 0\n");
    };
    const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(
        dirs, {}, {{"QF_STARTMENU", "11"}, {"QF_INPUTSCRIPT", "60:SUP"}, {"QF_QUITFRAME", "650"}},
        tst::kSteppedTimeoutSeconds, tst::uncapped(prepare));
    for (size_t i = 0; i < results.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        const tst::ProcessResult& r = results[i];
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const size_t ended = r.err.find("boss: stage 90 loaded", r.err.find("boss: stage 33 loaded"));
        ASSERT_NE(ended, std::string::npos) << "the mission ended\n" << r.err;
        EXPECT_EQ(r.err.find("[ERROR] save:"), std::string::npos) << r.err;
        // The rotating write: folder 0's record, sequence 1 (flags 0x08), in the spare slot 4,
        // and its first slot freed (0x80).
        const std::string save = tst::readFile(dirs[i].file("data/tamro.eep"));
        ASSERT_EQ(save.size(), 2048u);
        const std::string kept = savekit::slotOf(save, 4);
        EXPECT_EQ(static_cast<uint8_t>(kept[8]), 0x08);
        EXPECT_EQ(static_cast<uint8_t>(savekit::slotOf(save, 0)[8]), 0x80);
        std::string resealed = kept;
        savekit::seal(resealed, 0, savekit::kSlotSize);
        EXPECT_EQ(resealed, kept) << "sealed";
        // Part 0's time at difficulty 0: ten bits from bit 0 of byte 18, the walk's seconds.
        const unsigned seconds =
            (static_cast<uint8_t>(kept[18]) << 8 | static_cast<uint8_t>(kept[19])) >> 6 & 0x3FF;
        EXPECT_GT(seconds, 0u);
        EXPECT_LT(seconds, 60u);
    }
}

} // namespace
