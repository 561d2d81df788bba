// The real programs started as child processes in a temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

int countLines(const std::string& s, const std::string& prefix) {
    int n = 0;
    size_t pos = 0;
    while ((pos = s.find(prefix, pos)) != std::string::npos) {
        n++;
        pos += prefix.size();
    }
    return n;
}

std::string firstLine(const std::string& s) {
    return s.substr(0, s.find('\n'));
}

// A folder with a "data" entry, so the data folder is ./data there.
struct DataFolder {
    tst::TempDir dir;
    DataFolder() { mkdir(dir.file("data").c_str(), 0755); }
    std::string data(const std::string& name) const { return dir.file("data/" + name); }
    tst::ProcessResult run(std::vector<std::string> args, tst::ProcessOptions opt = {},
                           const char* program = TAMRO_JPN_EXE) const {
        args.insert(args.begin(), program);
        opt.cwd = dir.path();
        return tst::runProcess(args, opt);
    }
};

} // namespace

TEST(Startup, VersionPrintsTheRegionsBannerAndWritesNoLog) {
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* rom;
    };
    const Case cases[] = {
        {TAMRO_JPN_EXE, {"--version"}, "jpn-final"},
        {TAMRO_JPN_EXE, {"--help", "--version"}, "jpn-final"},
        {TAMRO_JPN_EXE, {"-x", "--version"}, "jpn-final"},
        {TAMRO_PAL_EXE, {"--version"}, "pal-final"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.front());
        DataFolder f;
        auto r = f.run(c.args, {}, c.program);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(firstLine(r.out), "Quillfern Vex PC port");
        EXPECT_NE(r.out.find(std::string("  rom      : ") + c.rom + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  platform : x86_64-linux\n"), std::string::npos);
        EXPECT_EQ(r.out.find("usage:"), std::string::npos);
        EXPECT_FALSE(tst::fileExists(f.data("tamro.log")));
        EXPECT_FALSE(tst::fileExists(f.data("tamro.ini")));
    }
}

TEST(Startup, HelpAndShortHelpPrintUsageAndStages) {
    DataFolder f;
    auto help = f.run({"--help"});
    auto h = f.run({"-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, h.out);
    EXPECT_NE(help.out.find(std::string("\nusage: ") + TAMRO_JPN_EXE +
                            " [options] [-level_XX] [file or folder ...]\n"),
              std::string::npos);
    // Every way to start it is listed: both spellings of each option and the bare path.
    for (const char* line : {"\n  --help, -h ", "\n  --version ", "\n  -fresh, --fresh ", "\n  -level_XX ",
                             "\n  --mod <name> ", "\n  file or folder "}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
    }
    EXPECT_NE(help.out.find("\nsolo levels (-level_XX):\n"), std::string::npos);
    // It names only tools that ship, and says where the data folder is.
    EXPECT_EQ(help.out.find("tools_pc"), std::string::npos) << help.out;
    EXPECT_NE(
        help.out.find("\ndata folder: ./data when the folder you start from has one,\nelse data/ beside "
                      "the program."),
        std::string::npos)
        << help.out;
    EXPECT_EQ(countLines(help.out, " -level_") - countLines(help.out, "] [-level_"), 21 + 0);
    EXPECT_NE(help.out.find("  Dam        -level_33\n"), std::string::npos);
    EXPECT_NE(help.out.find("  Bunker1    -level_09\n"), std::string::npos);
    EXPECT_NE(help.out.find("  Cuba       -level_54\n"), std::string::npos);
    EXPECT_FALSE(tst::fileExists(f.data("tamro.log")));
}

TEST(Startup, EmptyFolderWritesDefaultsAndLogThenStopsAtCartridge) {
    // Started from an empty folder: the data folder is the one beside the program.
    tst::TempDir dir;
    const std::string bin = dir.file("bin");
    mkdir(bin.c_str(), 0755);
    const std::string exe = bin + "/tamro.jpn";
    std::filesystem::copy_file(TAMRO_JPN_EXE, exe);
    const std::string cwd = dir.file("work");
    mkdir(cwd.c_str(), 0755);

    tst::ProcessOptions opt;
    opt.cwd = cwd;
    opt.setEnv = {{"QF_NOMSGBOX", "1"}};
    auto r = tst::runProcess({exe}, opt);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(
        r.err.find("[ERROR] Failed to load the ROM (no .z64 in the data/ dir, asset conversion failed, or it "
                   "could not be mapped): see the earlier log lines for the cause"),
        std::string::npos)
        << r.err;

    const std::string log = tst::readFile(bin + "/data/tamro.log");
    EXPECT_EQ(firstLine(log).rfind("[INFO ] Quillfern Vex PC port starting (jpn-final, ", 0), 0u) << log;
    EXPECT_NE(log.find("[ERROR] Failed to load the ROM"), std::string::npos);

    const std::string ini = tst::readFile(bin + "/data/tamro.ini");
    EXPECT_EQ(ini.rfind("# Quillfern Vex PC port config. Edit while the game is closed;\n", 0), 0u) << ini;
    EXPECT_NE(ini.find("[Debug]\n"), std::string::npos);
    EXPECT_NE(ini.find("InputLog = 0\n"), std::string::npos);
    EXPECT_NE(ini.find("[Game]\n"), std::string::npos);
    EXPECT_NE(ini.find("AllUnlocked = 0\n"), std::string::npos);
    EXPECT_NE(ini.find("Mod = \n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(cwd));
}

// At a terminal the start shows its text in a message box; where none can be shown (no
// desktop here) the text is still in the log, with a note that the box was not shown.
TEST(Startup, TheBoxTextIsLoggedWhenTheBoxCannotBeShown) {
    DataFolder f;
    tst::ProcessOptions opt;
    opt.cwd = f.dir.path();
    opt.unsetEnv = {"QF_NOMSGBOX", "DISPLAY", "WAYLAND_DISPLAY"};
    // script(1) gives the program a terminal as its standard error, as a person's start has.
    auto r = tst::runProcess({"/usr/bin/script", "-qec", std::string("'") + TAMRO_JPN_EXE + "'", "/dev/null"},
                             opt);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const std::string log = tst::readFile(f.data("tamro.log"));
    const size_t text = log.find("[ERROR] No Quillfern Vex ROM was found.\n");
    EXPECT_NE(text, std::string::npos) << log;
    EXPECT_NE(log.find("[ERROR] data/tamro.jpn-final.z64\n"), std::string::npos);
    EXPECT_GT(log.find("[NOTE ] message box not shown ("), text) << log;
    EXPECT_NE(r.out.find("No Quillfern Vex ROM was found."), std::string::npos) << r.out;
}

TEST(Startup, SecondStartKeepsPreviousLog) {
    DataFolder f;
    f.run({});
    const std::string first = tst::readFile(f.data("tamro.log"));
    ASSERT_NE(first.find("[INFO ] "), std::string::npos) << "the first run wrote no log";
    f.run({"-x"});
    EXPECT_EQ(tst::readFile(f.data("tamro.prev.log")), first);
}

TEST(Startup, FreshKeepsTheSaveAsABackupAndRemovesTheSettings) {
    DataFolder f;
    const std::string first(2048, '\x5a');
    ASSERT_TRUE(tst::writeFile(f.data("tamro.ini"), "[Game]\nAllUnlocked = 1\n# mine\n"));
    ASSERT_TRUE(tst::writeFile(f.data("tamro.eep"), first));
    auto r = f.run({"-fresh"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(tst::fileExists(f.data("tamro.eep")));
    EXPECT_EQ(tst::readFile(f.data("tamro.eep.fresh.bak")), first);
    const std::string log = tst::readFile(f.data("tamro.log"));
    EXPECT_NE(log.find("[INFO ] fresh: removed data/tamro.ini\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO ] fresh: removed data/tamro.eep (kept as data/tamro.eep.fresh.bak)\n"),
              std::string::npos)
        << log;
    const std::string ini = tst::readFile(f.data("tamro.ini"));
    EXPECT_NE(ini.find("AllUnlocked = 0\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("# mine"), std::string::npos);

    // No save: nothing to keep.
    f.run({"--fresh"});
    EXPECT_NE(tst::readFile(f.data("tamro.log")).find("[NOTE ] fresh: no data/tamro.eep to remove\n"),
              std::string::npos);

    // A second fresh start keeps the next save beside the first backup, which stays as it was.
    const std::string second(2048, '\x33');
    ASSERT_TRUE(tst::writeFile(f.data("tamro.eep"), second));
    f.run({"--fresh"});
    EXPECT_EQ(tst::readFile(f.data("tamro.eep.fresh.bak")), first);
    EXPECT_EQ(tst::readFile(f.data("tamro.eep.fresh.bak2")), second);
    EXPECT_FALSE(tst::fileExists(f.data("tamro.eep")));
}

TEST(Startup, FreshLeavesTheSaveWhenNoBackupNameIsFree) {
    DataFolder f;
    ASSERT_TRUE(tst::writeFile(f.data("tamro.eep.fresh.bak"), "old"));
    for (int n = 2; n <= 99; n++) {
        ASSERT_TRUE(tst::writeFile(f.data("tamro.eep.fresh.bak" + std::to_string(n)), "old"));
    }
    const std::string save(2048, '\x5a');
    ASSERT_TRUE(tst::writeFile(f.data("tamro.eep"), save));
    f.run({"-fresh"});
    EXPECT_EQ(tst::readFile(f.data("tamro.eep")), save);
    EXPECT_EQ(tst::readFile(f.data("tamro.eep.fresh.bak99")), "old");
    const std::string log = tst::readFile(f.data("tamro.log"));
    EXPECT_NE(log.find("[WARN ] fresh: data/tamro.eep could not be kept as a backup (every backup name to "
                       ".bak99 is taken); it is left as it is\n"),
              std::string::npos)
        << log;
}

TEST(Startup, SettingsLoadedAndAppliedBeforeTheCartridgeStep) {
    DataFolder f;
    ASSERT_TRUE(tst::writeFile(f.data("tamro.ini"), "[Game]\nAllUnlocked = 1\nExtendedMpRoster = 1\n"));
    auto r = f.run({});
    const std::string log = tst::readFile(f.data("tamro.log"));
    EXPECT_NE(log.find("all-unlocked: Game.AllUnlocked=1 (levels flag 1, Vex flag 1)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("mp-roster: Game.ExtendedMpRoster=0 Game.CutContent=1 (num_chars_selectable_mp 64)"),
              std::string::npos);
    // The exit hook rewrites the settings with the retired key moved over.
    const std::string ini = tst::readFile(f.data("tamro.ini"));
    EXPECT_NE(ini.find("ExtendedMpRoster = 0\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("CutContent = 1\n"), std::string::npos);
}

TEST(Startup, ModRequestsBeforeTheCartridge) {
    const std::string exeDir = std::filesystem::canonical(TAMRO_JPN_EXE).parent_path().string();
    const std::string noManifest =
        "/.import/mod.json not found (searched data/mods/%1/, " + exeDir +
        "/mods/%1/ and ./mods/%1/). A mod folder holds .import/mod.json and the files it names; an import "
        "makes one from a patch, .z64, .zip or .7z put into data/mods/";
    const auto named = [&](const std::string& name) {
        std::string line = "[ERROR] rommod: mods/" + name + noManifest;
        for (size_t at; (at = line.find("%1")) != std::string::npos;) {
            line.replace(at, 2, name);
        }
        return line;
    };
    struct Case {
        std::vector<std::string> args;
        std::string ini;
        std::string logHas;
        std::string iniHas;
        std::string stamp = ""; // an import stamp left in data/mods/<the --mod name>/
    };
    const Case cases[] = {
        // A refused "--mod" ends the start at once, naming the folders searched and what a mod
        // folder holds.
        {{"--mod", "nosuchmod"}, "", named("nosuchmod") + "\n", ""},
        // A failed import left its stamp: the line says where to read why.
        {{"--mod", "broken"},
         "",
         named("broken") + "; data/mods/broken/IMPORT.txt tells how its import went\n",
         "",
         "importer: 3\nerror: the converter failed\n"},
        // A name that could leave the mods folder is refused before any path is built.
        {{"--mod", "../escape"}, "", "[ERROR] rommod: mod name '../escape' refused", ""},
        // "--mod" as the last argument counts as absent: the configured mod applies, fails,
        // and is cleared without stopping the start.
        {{"--mod"},
         "[Game]\nMod = other\n",
         "[WARN ] rommod: configured mod 'other' could not be loaded; starting the unmodded game (Game.Mod "
         "cleared)",
         "Mod = \n"},
    };
    for (const Case& c : cases) {
        DataFolder f;
        if (!c.ini.empty()) {
            ASSERT_TRUE(tst::writeFile(f.data("tamro.ini"), c.ini));
        }
        if (!c.stamp.empty()) {
            std::filesystem::create_directories(f.data("mods/" + c.args[1]));
            ASSERT_TRUE(tst::writeFile(f.data("mods/" + c.args[1] + "/IMPORT.txt"), c.stamp));
        }
        auto r = f.run(c.args);
        EXPECT_EQ(r.exitCode, 1);
        const std::string log = tst::readFile(f.data("tamro.log"));
        EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
        if (!c.iniHas.empty()) {
            EXPECT_NE(tst::readFile(f.data("tamro.ini")).find(c.iniHas), std::string::npos);
            EXPECT_NE(log.find("Failed to load the ROM"), std::string::npos);
        } else {
            EXPECT_EQ(log.find("Failed to load the ROM"), std::string::npos);
        }
    }
}

// A plain file named "data" where the data folder is looked for would be taken for the
// folder: nothing could be read or written there. The start ends at once saying so, writes
// nothing, and leaves the file as it is.
TEST(Startup, AFileNamedDataEndsTheStartWithWhy) {
    tst::TempDir dir;
    const std::string bin = dir.file("bin");
    const std::string work = dir.file("work");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(work);
    const std::string exe = bin + "/tamro.jpn";
    std::filesystem::copy_file(TAMRO_JPN_EXE, exe);
    struct Case {
        const char* what;
        std::string file;  // the file named "data"
        std::string image; // where a usable-looking image lies
    };
    const Case cases[] = {
        {"in the folder started from", work + "/data", bin + "/tamro.jpn-final.z64"},
        {"beside the program", bin + "/data", work + "/tamro.jpn-final.z64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(work + "/data");
        std::filesystem::remove(bin + "/data");
        ASSERT_TRUE(tst::writeFile(c.file, "notes"));
        ASSERT_TRUE(tst::writeFile(c.image, "image"));
        tst::ProcessOptions opt;
        opt.cwd = work;
        opt.setEnv = {{"QF_NOMSGBOX", "1"}};
        const auto r = tst::runProcess({exe}, opt);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(
            r.err,
            "[ERROR] " + c.file +
                " is a file, not a folder.\n"
                "[ERROR] The game keeps its settings, save and log in a folder named data, in the folder you "
                "start it from or beside the program. Move or rename that file, then start the game "
                "again.\n");
        EXPECT_EQ(tst::readFile(c.file), "notes");
        std::vector<std::string> left;
        for (const std::string& folder : {bin, work}) {
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                left.push_back(e.path().string());
            }
        }
        std::sort(left.begin(), left.end());
        std::vector<std::string> expected = {exe, c.file, c.image};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected) << "nothing written beside them";
        std::filesystem::remove(c.image);
    }
}

// The settings file as the review found it: values that are no numbers are refused with a
// line each, the keys keep their defaults, and the exit's rewrite keeps the lines as written.
TEST(Startup, SettingsThatAreNoNumbersKeepTheirLines) {
    DataFolder f;
    ASSERT_TRUE(
        tst::writeFile(f.data("tamro.ini"), "[Video]\nFpsCap = abc\nMSAA = lots\nDrawDistance = 12x\n"));
    const auto r = f.run({});
    EXPECT_EQ(r.exitCode, 1);
    const std::string log = tst::readFile(f.data("tamro.log"));
    for (const char* line :
         {"[WARN ] config: Video.FpsCap = 'abc' is not a whole number (-1 to 1000): refused, -1 "
          "is used and the line is kept as written\n",
          "[WARN ] config: Video.MSAA = 'lots' is not a whole number (1 to 16): refused, 2 is "
          "used and the line is kept as written\n",
          "[WARN ] config: Video.DrawDistance = '12x' is not a whole number (100 to 800): "
          "refused, 200 is used and the line is kept as written\n"}) {
        EXPECT_EQ(countLines(log, line), 1) << line << log;
    }
    const std::string ini = tst::readFile(f.data("tamro.ini"));
    for (const char* line : {"\nFpsCap = abc\n", "\nMSAA = lots\n", "\nDrawDistance = 12x\n"}) {
        EXPECT_EQ(countLines(ini, line), 1) << line << ini;
    }
    EXPECT_EQ(ini.find("FpsCap = 0"), std::string::npos) << ini;
}
