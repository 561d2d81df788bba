// Finding and starting the outside converter, with the test kit's fake converter in its
// place. The program's folder has a blank and ends in a backslash, the working folder has a
// blank too: every path must reach the converter as one argument.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cartridge.h"
#include "cart/romconvert.h"
#include "cart/romdata.h"
#include "sidecar_builder.h"
#include "base/system_testhooks.h"
#include "tempdir.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs the converter lookup, the sidecar step and the mod import with a real child process, and
// judges them by return code, stderr text and the record the fake converter leaves beside itself.
// A Game must exist first: it sets the program's folder and enters the working folder, against
// which the "data/" paths resolve. install() then places a converter with its instructions,
// ensure() or romdataInit() triggers the conversion, and runs() reads back the arguments. That
// record grows until clear() removes it, so run counts cover everything since the last clear().
constexpr char kPlain[] = "tamro-convert";
constexpr char kPrepared[] = "prepare-assets/tamro-convert";
constexpr char kRomName[] = "tamro.jpn-final.z64";

// The line names the program's own folder, where the converter is looked for.
std::string noConverterLine(const std::string& exe) {
    // The program's folder ends in a backslash and a slash still follows it here, so the expected
    // text holds both characters in a row.
    return "[ERROR] romconvert: sidecars for 'jpn-final' are missing and no tamro-convert binary was found "
           "(looked in " +
           exe + "/prepare-assets/ and " + exe +
           "/). The converter is not part of this project: put it in one of those two folders as "
           "tamro-convert, then start the game again.\n";
}

// The program's folder "$E", and a working folder holding the data folder.
struct Game {
    // Must stay the first member, because the initialisers of exe and work call it. It is also
    // destroyed last, after the destructor body has left the folder.
    tst::TempDir dir;
    std::string exe = dir.file("my game\\");
    std::string work = dir.file("work dir");
    // Read while the members are initialised, before the constructor body changes the folder.
    // Later it would name the temporary folder.
    std::string oldCwd = fs::current_path().string();

    // The working folder belongs to the whole process, so two Game objects must not overlap.
    Game() {
        fs::create_directories(exe);
        fs::create_directories(work + "/data");
        sysTestSetExeDir(exe.c_str());
        EXPECT_EQ(chdir(work.c_str()), 0);
    }
    // The cartridge is released and the old working folder entered again before the members go, so
    // the temporary folder is no longer in use when it is removed.
    ~Game() {
        romdataDestroy();
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    }
    std::string data(const std::string& rel) const { return work + "/data/" + rel; }

    // The fake converter at `rel` below `base` (the program's folder unless given), told
    // what to do by `fixture`.
    void install(const std::string& rel, const std::string& fixture, std::string base = "") const {
        // An empty base stands for the program's folder. A default argument cannot name the member
        // exe, so the choice is made here.
        const fs::path p = (base.empty() ? exe : base) + "/" + rel;
        fs::create_directories(p.parent_path());
        // Overwriting lets a test install again at the same place with other instructions, which
        // keeps the earlier record of runs.
        fs::copy_file(TAMRO_FAKECONVERT_EXE, p, fs::copy_options::overwrite_existing);
        // The instructions lie in the converter's own folder, so a converter in prepare-assets has
        // its own set and its own record. A failed ASSERT leaves only this method; the calling
        // test goes on.
        ASSERT_TRUE(tst::writeFile(p.parent_path() / "fakeconvert.txt", fixture));
    }
    // What the converter at `rel` recorded of its runs ("" when it never ran).
    std::string runs(const std::string& rel, std::string base = "") const {
        const fs::path p = (base.empty() ? exe : base) + "/" + rel;
        std::string out;
        return tst::readWhole(p.parent_path() / "fakeconvert.log", out) ? out : "";
    }
    // Removes converters, their instructions and records, and the generated sidecars, but leaves
    // the cartridge in the data folder. A header obtained from putRom() before the call therefore
    // still fits. Paths that do not exist are passed over by remove_all.
    void clear() const {
        for (const std::string& p : {exe + "/prepare-assets", exe + "/" + kPlain, exe + "/fakeconvert.txt",
                                     exe + "/fakeconvert.log", work + "/data/pcmodels-jpn-final",
                                     work + "/data/pccg-jpn-final", exe + "/data", work + "/" + kPlain}) {
            fs::remove_all(p);
        }
    }
    // A cartridge in the data folder; its header is what the converter is asked about.
    std::string putRom(char country = tst::kCartJpn) const {
        tst::CartridgeBuilder cart(country);
        EXPECT_TRUE(cart.write(data(kRomName)));
        // The first 64 bytes are enough for ensure(), and they include the country byte at 0x3E
        // that one test changes.
        return cart.image().substr(0, 0x40);
    }
};

int ensure(const std::string& header, std::string* log = nullptr) {
    testing::internal::CaptureStderr();
    // The region comes from the header handed in, while the path is fixed. Its "$S" prefix reaches
    // the converter as "data", as the recorded arguments show.
    const int rc = romConvertEnsureSidecars(reinterpret_cast<const unsigned char*>(header.data()),
                                            "$S/tamro.jpn-final.z64");
    const std::string err = testing::internal::GetCapturedStderr();
    if (log) {
        *log = err;
    }
    return rc;
}

int countRuns(const std::string& record) {
    int n = 0;
    // Each run is recorded as a line "run", and the step of 4 skips that word and its line break.
    // Arguments stand in brackets, so they cannot end a line with the same text.
    for (size_t pos = 0; (pos = record.find("run\n", pos)) != std::string::npos; pos += 4) {
        n++;
    }
    return n;
}

} // namespace

TEST(RomConvert, NothingRunsWhenTheBlobsArePresentOrTheRegionIsUnknown) {
    Game g;
    g.install(kPlain, "");
    const std::string header = g.putRom();

    ASSERT_TRUE(tst::writeEmptySidecars(g.work + "/data", "jpn-final"));
    std::string log;
    EXPECT_EQ(ensure(header, &log), 1);
    EXPECT_EQ(log, "");

    // Byte 0x3E is the country code. With an unknown one the call returns 1 without converting,
    // although one of the two folders has just been removed.
    std::string other = header;
    other[0x3E] = 'X';
    fs::remove_all(g.data("pccg-jpn-final"));
    EXPECT_EQ(ensure(other, &log), 1);
    EXPECT_EQ(log, "");
    EXPECT_EQ(g.runs(kPlain), "");

    // One blob alone is not enough.
    EXPECT_EQ(ensure(header), 1);
    // A count of exactly one also confirms that the two calls before this one started nothing.
    EXPECT_EQ(countRuns(g.runs(kPlain)), 1);
}

TEST(RomConvert, ConverterRunsOnceWithTheRomAndTheDataFolder) {
    Game g;
    struct Case {
        const char* what;
        std::vector<std::string> installed;
        std::string started;
    };
    // Where both places hold a converter, the one in prepare-assets runs. Each place keeps its own
    // record, so the test can tell which of them was started.
    const Case cases[] = {
        {"in the program's folder", {kPlain}, kPlain},
        {"in prepare-assets", {kPrepared}, kPrepared},
        {"prepare-assets first", {kPlain, kPrepared}, kPrepared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.clear();
        for (const std::string& rel : c.installed) {
            g.install(rel, "");
        }
        const std::string header = g.putRom();
        std::string log;
        EXPECT_EQ(ensure(header, &log), 1);
        const std::string path = g.exe + "/" + c.started;
        EXPECT_THAT(log, HasSubstr("[INFO ] romconvert: sidecars missing — running " + path +
                                   " (one-time, a few seconds)…\n"));
        EXPECT_THAT(log, HasSubstr("[INFO ] romconvert: sidecars generated — continuing boot\n"));
        // Compares the whole record, so an additional argument or a second run would fail. The
        // paths are relative, which works because the converter starts in the game's working
        // folder.
        EXPECT_EQ(g.runs(c.started),
                  "run\n[--rom]\n[data/tamro.jpn-final.z64]\n[--out]\n[data]\ncwd=" + g.work + "\n");
        EXPECT_TRUE(fs::is_regular_file(g.data("pcmodels-jpn-final/pcmodels.bin")));
        EXPECT_TRUE(fs::is_regular_file(g.data("pccg-jpn-final/manifest.csv")));

        // The next start finds them and runs nothing.
        EXPECT_EQ(ensure(header), 1);
        // Still one: the second call must not have added a run.
        EXPECT_EQ(countRuns(g.runs(c.started)), 1);
    }
}

TEST(RomConvert, OnlyTheProgramsFolderIsSearched) {
    Game g;
    const std::string header = g.putRom();
    struct Case {
        // A function, so that the loop can empty the folders first and prepare the case
        // afterwards.
        const char* what;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"nothing anywhere", [] {}},
        {"only in the working folder", [&] { g.install(kPlain, "", g.work); }},
        {"not executable",
         [&] {
             g.install(kPlain, "");
             // Mode 0644 has no execute bit, and a file that cannot be executed does not count as
             // a converter.
             chmod((g.exe + "/" + kPlain).c_str(), 0644);
         }},
        {"a folder of that name", [&] { fs::create_directories(g.exe + "/" + kPrepared); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.clear();
        c.setUp();
        std::string log;
        EXPECT_EQ(ensure(header, &log), ROMCONVERT_NO_CONVERTER);
        EXPECT_THAT(log, HasSubstr(noConverterLine(g.exe)));
        // The copy in the working folder must not have run, which an empty record confirms. For
        // the other cases no such record exists, and that reads as empty too.
        EXPECT_EQ(g.runs(kPlain, g.work), "");
    }
}

TEST(RomConvert, WorkingFolderCountsWhenItIsTheProgramsFolder) {
    Game g;
    fs::create_directories(g.exe + "/data");
    ASSERT_EQ(chdir(g.exe.c_str()), 0);
    g.install(kPlain, "");
    char found[4096];
    ASSERT_EQ(romConvertFindConverter(found, sizeof found), 1);
    EXPECT_EQ(std::string(found), g.exe + "/" + kPlain);
    // Eight bytes cannot hold the path. The result must be "not found", since a shortened path
    // could name a different file.
    EXPECT_EQ(romConvertFindConverter(found, 8), 0); // a path that does not fit is no path
}

TEST(RomConvert, BlobsBesideTheProgramDoNotCountAsPresent) {
    Game g;
    g.install(kPlain, "");
    const std::string header = g.putRom();
    // These sidecars lie directly in the program's folder and not in the data folder, so the
    // converter still has to run once.
    ASSERT_TRUE(tst::writeEmptySidecars(g.exe, "jpn-final"));
    EXPECT_EQ(ensure(header), 1);
    EXPECT_EQ(countRuns(g.runs(kPlain)), 1);
}

TEST(RomConvert, FailedConversionsAreReported) {
    Game g;
    const std::string header = g.putRom();
    struct Case {
        const char* what;
        std::string fixture;
        int result;
        std::vector<std::string> lines;
    };
    // What counts is whether both sidecar folders are there afterwards, not the exit code. Exit 0
    // with nothing written gives -1, while exit 5 with both written gives 1 and only logs the
    // error.
    const Case cases[] = {
        {"fails and writes nothing",
         "exit 3\nnothing\n",
         -1,
         {"[ERROR] romconvert: tamro-convert exited with code 3 — see its output above (a non-retail or "
          "byte-swapped ROM will fail here)\n",
          "[ERROR] romconvert: data/pcmodels-jpn-final/ and data/pccg-jpn-final/ are still missing — cannot "
          "continue\n"}},
        {"succeeds but writes nothing",
         "nothing\n",
         -1,
         {"[ERROR] romconvert: data/pcmodels-jpn-final/ and data/pccg-jpn-final/ are still missing — cannot "
          "continue\n"}},
        {"fails after writing both",
         "exit 5\n",
         1,
         {"[ERROR] romconvert: tamro-convert exited with code 5", "[INFO ] romconvert: sidecars generated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.clear();
        g.install(kPlain, c.fixture);
        std::string log;
        EXPECT_EQ(ensure(header, &log), c.result);
        for (const std::string& line : c.lines) {
            EXPECT_THAT(log, HasSubstr(line));
        }
    }
}

TEST(RomConvert, StartFailsWithTheUserTextWhenNothingIsConverted) {
    Game g;
    g.install(kPrepared, "exit 2\nnothing\n");
    g.putRom();
    testing::internal::CaptureStderr();
    // Unlike ensure(), this takes the full start: the cartridge is found in the data folder by
    // name, and a failed conversion ends in -1 with a text for the player.
    EXPECT_EQ(romdataInit(), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(romdataUserError()),
              "The game found your ROM (tamro.jpn-final.z64) but could not convert its assets.\n\nThe "
              "converter " +
                  g.exe + "/" + kPrepared +
                  " ran but did not make them; its messages are in data/tamro.log. Make sure the data folder "
                  "data/ is writable, then start the game again.");
    // A start that failed must not leave a cartridge behind for later callers.
    EXPECT_EQ(romdataGetRom(), nullptr);

    // Converted once, the start goes on and the next one converts nothing.
    g.install(kPrepared, "");
    EXPECT_EQ(romdataInit(), 0);
    romdataDestroy();
    EXPECT_EQ(romdataInit(), 0);
    // One run is the failed start and one the successful start after the second install(). The
    // third start found the sidecars and added none.
    EXPECT_EQ(countRuns(g.runs(kPrepared)), 2);
}

// Without a converter the text says that it was not found and where it goes, not that a
// folder might be unwritable.
TEST(RomConvert, StartWithoutAConverterSaysWhereItGoes) {
    Game g;
    g.putRom();
    testing::internal::CaptureStderr();
    EXPECT_EQ(romdataInit(), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr(noConverterLine(g.exe)));
    EXPECT_EQ(std::string(romdataUserError()),
              "The game found your ROM (tamro.jpn-final.z64) but could not convert its assets.\n\nThe "
              "converter tamro-convert, which makes them from your ROM once, was not found. It is not part "
              "of this project: put it in the program's folder " +
                  g.exe +
                  ", as prepare-assets/tamro-convert or tamro-convert, then start the game again (see the "
                  "README, \"Your own cartridge image\"). Details are in data/tamro.log.");
    EXPECT_EQ(romdataGetRom(), nullptr);
    // The lower-level call reports the same cause through its own return code, which separates "no
    // converter" from a converter that ran and failed.
    EXPECT_EQ(ensure(g.putRom()), ROMCONVERT_NO_CONVERTER);

    // Put where the text says, it is found and run.
    for (const char* rel : {kPrepared, kPlain}) {
        SCOPED_TRACE(rel);
        // Also removes the sidecars from the previous pass. Otherwise the second place would be
        // skipped as already converted and its count would be 0.
        g.clear();
        g.install(rel, "");
        testing::internal::CaptureStderr();
        EXPECT_EQ(romdataInit(), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(countRuns(g.runs(rel)), 1);
        // Releases the cartridge and its sidecars before the next pass deletes the files and
        // starts again.
        romdataDestroy();
    }
}

TEST(RomConvert, ModImportPassesEveryPathAsOneArgument) {
    Game g;
    const std::string mods = g.work + "/my mods";
    struct Case {
        const char* what;
        std::string fixture;
        const char* source;
        int background;
        int result;
        std::string args;
        std::string logLine;
    };
    // Every path has a blank in it, and each must come back inside a single pair of brackets.
    // Where "cwd=" follows directly after the output folder, no --mod-source was passed; an empty
    // source name and a null one both lead to that.
    const Case cases[] = {
        {"with a source name", "", "dropped file.zip", 0, 0,
         "[--mod-import]\n[Big Mod]\n[--mod-rom]\n[" + mods +
             "/.import-tmp-Big Mod.z64]\n[--rom]\n[data/base rom.z64]\n"
             "[--out]\n[" +
             mods + "]\n[--mod-source]\n[dropped file.zip]\n",
         "[INFO ] romconvert: importing mod 'Big Mod' via " + g.exe + "/" + kPlain + "\n"},
        {"without a source name, in the background", "", "", 1, 0,
         "[--mod-import]\n[Big Mod]\n[--mod-rom]\n[" + mods +
             "/.import-tmp-Big Mod.z64]\n[--rom]\n[data/base rom.z64]\n"
             "[--out]\n[" +
             mods + "]\ncwd=",
         "[INFO ] romconvert: importing mod 'Big Mod'"},
        {"a failing import", "exit 4\n", nullptr, 0, 4, "[--out]\n[" + mods + "]\ncwd=",
         "[ERROR] romconvert: tamro-convert --mod-import 'Big Mod' exited with code 4 — see its output above "
         "(the "
         "failure is stamped in " +
             mods + "/Big Mod/IMPORT.txt)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.clear();
        g.install(kPlain, c.fixture);
        testing::internal::CaptureStderr();
        // The record is read straight after this call, so the converter must have finished by then
        // in the background case too. A failing converter's exit code is returned unchanged, 4 in
        // the last case.
        const int rc = romConvertImportMod("data/base rom.z64", (mods + "/.import-tmp-Big Mod.z64").c_str(),
                                           "Big Mod", mods.c_str(), c.source, c.background);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, c.result);
        EXPECT_THAT(g.runs(kPlain), HasSubstr(c.args));
        EXPECT_THAT(log, HasSubstr(c.logLine));
        // The first 12 characters are "importer: 3" and its line break. The failing import must
        // have such a stamp as well, since the error message sends the user to this file.
        EXPECT_EQ(tst::readFile(mods + "/Big Mod/IMPORT.txt").substr(0, 12), "importer: 3\n");
    }

    // With the converter gone nothing can be started, so the result is -1 and not an exit code.
    g.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(romConvertImportMod("a.z64", "b.z64", "Big Mod", mods.c_str(), nullptr, 0), -1);
    EXPECT_THAT(
        testing::internal::GetCapturedStderr(),
        HasSubstr(
            "[ERROR] romconvert: no tamro-convert binary was found (looked in " + g.exe +
            "/prepare-assets/ and " + g.exe +
            "/); cannot import mod 'Big Mod' — a patch or a .z64 mod needs the converter, which is not "
            "part of this project: put it in one of those two folders as tamro-convert (a prepared mod "
            "folder, or a .zip/.7z of one, needs none). The import is tried again at the next start.\n"));
}
