// Both programs started on a stage from the command line run the boot check on the save
// file: a missing save is set up with folders 0-3 in slots 0-3, and a damaged slot is reset
// with the file as found kept beside it. Named pipes in place of the save and the settings do
// not hold the start.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "cartridge.h"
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

} // namespace
