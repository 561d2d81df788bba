// Mod import through a recording fake converter: ROMs, xdelta3 patches and archives become
// staged ROMs (compared with xdelta3's own decode), stamps decide what is imported again,
// failures are stamped or left to retry, links are never followed by the copy or removal.
#include "mods/rommodimport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/system_testhooks.h"
#include "cartridge.h"
#include "mods/rommod.h"
#include "process.h"
#include "sevenz.h"
#include "tempdir.h"
#include "zipmake.h"

namespace {

namespace fs = std::filesystem;

// Records what it was asked (one line per run) and a copy of the staged ROM beside the mods
// root, then leaves an imported mod folder; its exit code comes from "exit.txt" beside it.
// clang-format off
const char kConverter[] = R"SH(#!/bin/sh
while [ $# -gt 0 ]; do
  case "$1" in
    --mod-import) name=$2; shift ;;
    --mod-rom) rom=$2; shift ;;
    --rom) base=$2; shift ;;
    --out) out=$2; shift ;;
    --mod-source) src=$2; shift ;;
  esac
  shift
done
here=$(dirname "$0")
code=$(cat "$here/exit.txt" 2>/dev/null || echo 0)
cp "$rom" "$here/staged.z64"
echo "$name|$src|$(basename "$base")" >> "$here/runs.txt"
mkdir -p "$out/$name/.import"
echo '{}' > "$out/$name/.import/mod.json"
if [ "$code" = 0 ]; then
  printf 'importer: 3\n' > "$out/$name/IMPORT.txt"
else
  printf 'importer: 3\nerror: told to fail\n' > "$out/$name/IMPORT.txt"
fi
exit "$code"
)SH";
// clang-format on

class ModImport : public ::testing::Test {
  protected:
    // Declared first because the members below build their paths from it: members are initialised
    // in the order they are declared and destroyed in reverse, so the folder outlives them all.
    tst::TempDir dir;
    std::string exe = dir.file("exe");
    std::string work = dir.file("work");
    std::string mods = dir.file("work/mods");
    std::string tools = dir.file("exe/prepare-assets");
    // Read while the fixture is being built, before the constructor body changes the working
    // directory; the destructor needs the old one to go back to.
    std::string oldCwd = fs::current_path().string();
    // The base ROM in memory only. It reaches data/ when a test calls putBase(), so a test that
    // leaves that out runs without a base ROM.
    std::string base;

    // Sets up the folders but neither the base ROM nor the converter. GoogleTest's ASSERT macros
    // return from the function and cannot be used in a constructor, which is why the chdir is
    // checked with EXPECT.
    ModImport() {
        fs::create_directories(exe);
        fs::create_directories(work + "/data");
        fs::create_directories(mods);
        // The converter is installed under exe/prepare-assets, so the program's folder has to be
        // this one for an import to find it. The folder itself is made later, by
        // installConverter().
        sysTestSetExeDir(exe.c_str());
        EXPECT_EQ(chdir(work.c_str()), 0);
        tst::CartridgeBuilder cart(tst::kCartJpn);
        // Puts 5000 'q' bytes and then a text at 0x100000. modRom() overwrites nine bytes at
        // 0x100010, well inside the run of 'q', so the modded image is certain to differ from the
        // base.
        cart.placeRaw(0x100000, std::string(5000, 'q') + "base rom body");
        base = cart.image();
    }
    // Each case gives back what it changed, so the program passes run whole as well as a case a
    // process.
    ~ModImport() {
        // The working directory is inside the temporary folder, and that folder's own destructor
        // runs after this body, so the process has to step out of it here.
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        sysTestSetExeDir("");
    }

    // The file name matters: the fake converter records the base name of the ROM it is given, and
    // the expected run lines end in tamro.jpn-final.z64. A failed ASSERT in here ends this helper
    // but not the test that called it.
    void putBase() { ASSERT_TRUE(tst::writeFile(work + "/data/tamro.jpn-final.z64", base)); }
    void installConverter(int exitCode = 0) {
        // Writes the script and, beside it, the exit code it is to return. The script reads
        // exit.txt at each run, and a non-zero code also makes it write an error stamp.
        fs::create_directories(tools);
        ASSERT_TRUE(tst::writeFile(tools + "/tamro-convert", kConverter));
        // The script is started as a program through its #! line, so it needs the execute
        // permission.
        fs::permissions(tools + "/tamro-convert", fs::perms::owner_all);
        ASSERT_TRUE(tst::writeFile(tools + "/exit.txt", std::to_string(exitCode)));
    }
    // What the converter recorded of its runs ("" when it never ran).
    std::string runs() const {
        // The converter appends one line per run, so the text shows how many runs there were and
        // in what order, not just the last one.
        std::string out;
        return tst::readWhole(tools + "/runs.txt", out) ? out : "";
    }
    // Unlike runs.txt this is overwritten at each run, so it holds the ROM of the latest import
    // and has to be checked before the next one.
    std::string staged() const { return tst::readFile(tools + "/staged.z64"); }

    // The replacement is nine bytes for nine, and then 70000 bytes are appended. The result has
    // both a change within the base and a tail beyond its end, so a patch to it must also make the
    // image longer.
    std::string modRom() const {
        std::string r = base;
        r.replace(0x100010, 9, "MOD BYTES");
        r += std::string(70000, 'm');
        return r;
    }
    // A VCDIFF from base to target made by xdelta3.
    std::string xdelta(const std::string& target) {
        // Leaves the base in "xb", which xdeltaDecode() reads as its source. The option -S none
        // turns secondary compression off, since the patch decoder refuses it.
        tst::writeFile(dir.file("xb"), base);
        tst::writeFile(dir.file("xt"), target);
        auto r = tst::runProcess({"/usr/bin/xdelta3", "-e", "-f", "-S", "none", "-s", dir.file("xb"),
                                  dir.file("xt"), dir.file("xp")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return tst::readFile(dir.file("xp"));
    }
    // Gives the reference result from the xdelta3 tool itself. It takes the base from "xb", so
    // xdelta() must have been called before it in the same test.
    std::string xdeltaDecode(const std::string& patch) {
        tst::writeFile(dir.file("dp"), patch);
        auto r = tst::runProcess(
            {"/usr/bin/xdelta3", "-d", "-f", "-s", dir.file("xb"), dir.file("dp"), dir.file("dout")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return tst::readFile(dir.file("dout"));
    }
    // Runs one import by file name, relative to the mods folder, and returns its RMI_ result. What
    // it writes to stderr goes to log when one is given and is otherwise dropped.
    int import(const std::string& name, std::string* log = nullptr) {
        testing::internal::CaptureStderr();
        int r = rommodImportFile(mods.c_str(), name.c_str(), 0);
        // Ends the capture even when nobody wants the text: GoogleTest allows one stderr capture
        // at a time, so the next import() would fail to start its own.
        std::string l = testing::internal::GetCapturedStderr();
        if (log) {
            *log = l;
        }
        return r;
    }
    std::string stamp(const std::string& mod) const {
        return tst::readFile(mods + "/" + mod + "/IMPORT.txt");
    }
    // True when no temporary entry is left directly in the mods folder. It is checked after
    // failures as well as successes, because either way an import has to clear up after itself.
    bool workFilesGone() const {
        for (const auto& e : fs::directory_iterator(mods)) {
            std::string n = e.path().filename().string();
            // rfind with position 0 can match only at the start of the name, so this is a plain
            // "starts with" test for the three prefixes.
            if (n.rfind(".import-tmp-", 0) == 0 || n.rfind(".archive-tmp-", 0) == 0 ||
                n.rfind(".copy-tmp-", 0) == 0) {
                return false;
            }
        }
        return true;
    }
};

// Follows one patch the whole way: the importer applies it to the base, the converter receives the
// resulting ROM, and the stamp that the converter leaves stops a second import.
TEST_F(ModImport, PatchIsAppliedToTheBaseRomAndHandedToTheConverter) {
    putBase();
    installConverter();
    const std::string target = modRom();
    const std::string patch = xdelta(target);
    ASSERT_TRUE(tst::writeFile(mods + "/Cool Mod.xdelta", patch));
    std::string log;
    EXPECT_EQ(import("Cool Mod.xdelta", &log), RMI_IMPORTED) << log;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole ROM images. The
    // first check is against the tool's own decode, the second against the image the patch was
    // made from.
    EXPECT_TRUE(staged() == xdeltaDecode(patch));
    EXPECT_TRUE(staged() == target);
    // The fields are the mod name, the file it came from and the base ROM's name. The mod name is
    // the file name less its extension.
    EXPECT_EQ(runs(), "Cool Mod|Cool Mod.xdelta|tamro.jpn-final.z64\n");
    EXPECT_NE(log.find("rommod: imported 'Cool Mod' from Cool Mod.xdelta"), std::string::npos) << log;
    EXPECT_TRUE(workFilesGone());
    // The stamp now says done: no second import.
    EXPECT_EQ(import("Cool Mod.xdelta"), RMI_ALREADY_IMPORTED);
    // Still a single line. The script appends, so a second run would have added another.
    EXPECT_EQ(runs(), "Cool Mod|Cool Mod.xdelta|tamro.jpn-final.z64\n");
}

// Takes the same target in by three routes: a bare ROM, a patch inside a zip and a ROM inside a
// 7z. Each must hand the converter identical bytes.
TEST_F(ModImport, RomAndArchivesReachTheConverter) {
    putBase();
    installConverter();
    const std::string target = modRom();
    ASSERT_TRUE(tst::writeFile(mods + "/plain.z64", target));
    EXPECT_EQ(import("plain.z64"), RMI_IMPORTED);
    EXPECT_TRUE(staged() == target);

    // The readme beside the patch is no candidate, so the archive still holds exactly one thing to
    // import.
    ASSERT_TRUE(tst::writeFile(mods + "/zipped.zip", tst::ZipBuilder()
                                                         .add("inside/readme.txt", "hi")
                                                         .add("inside/m.xdelta", xdelta(target), true)
                                                         .finish()));
    EXPECT_EQ(import("zipped.zip"), RMI_IMPORTED);
    EXPECT_TRUE(staged() == target);

    fs::create_directories(dir.file("p7/in"));
    ASSERT_TRUE(tst::writeFile(dir.file("p7/in/x.z64"), target));
    // Packed from inside p7, so the ROM sits in a subfolder of the archive and the importer has to
    // look below the top level.
    ASSERT_TRUE(tst::run7zz({"a", "-bd", mods + "/sevened.7z", "."}, dir.file("p7")));
    EXPECT_EQ(import("sevened.7z"), RMI_IMPORTED);
    EXPECT_TRUE(staged() == target);
    // Three lines in the order of the imports. The source field names the archive itself, not the
    // patch or ROM found inside it.
    EXPECT_EQ(runs(), "plain|plain.z64|tamro.jpn-final.z64\nzipped|zipped.zip|tamro.jpn-final.z64\n"
                      "sevened|sevened.7z|tamro.jpn-final.z64\n");
    EXPECT_TRUE(workFilesGone());
}

// A folder that already holds .import/mod.json needs no conversion. No base ROM is put in place
// here, and the import must succeed all the same.
TEST_F(ModImport, PreparedFolderInAnArchiveIsCopiedIn) {
    installConverter();
    ASSERT_TRUE(
        tst::writeFile(mods + "/ready.zip", tst::ZipBuilder()
                                                .add("Ready/.import/mod.json", "{\"importer_version\":3}")
                                                .add("Ready/files/a.bin", "data")
                                                .add("Ready/IMPORT.txt", "importer: 3\n")
                                                .finish()));
    std::string log;
    EXPECT_EQ(import("ready.zip", &log), RMI_IMPORTED);
    EXPECT_NE(log.find("rommod: imported 'ready' (a prepared mod folder) from ready.zip"), std::string::npos)
        << log;
    // The folder inside the archive is called Ready, but the mod takes the name of the archive:
    // ready.zip becomes mods/ready.
    EXPECT_EQ(tst::readFile(mods + "/ready/files/a.bin"), "data");
    EXPECT_EQ(tst::readFile(mods + "/ready/.import/mod.json"), "{\"importer_version\":3}");
    // The converter was installed, so an empty record shows that it was passed over rather than
    // unavailable.
    EXPECT_EQ(runs(), "");
    EXPECT_TRUE(workFilesGone());
}

TEST_F(ModImport, AnEmptyFileInAPreparedFolderIsCopiedLikeAnyOther) {
    // The zip tool's own archive, the empty file between two others.
    fs::create_directories(dir.file("z/pm/.import"));
    // The three files are named so that in sorted order the empty one lies between two with
    // content; losing it, or shifting its neighbours' bytes, would show in the comparison below.
    fs::create_directories(dir.file("z/pm/files"));
    ASSERT_TRUE(tst::writeFile(dir.file("z/pm/.import/mod.json"), "{\"importer_version\":3}"));
    ASSERT_TRUE(tst::writeFile(dir.file("z/pm/files/a.bin"), "aaaa"));
    ASSERT_TRUE(tst::writeFile(dir.file("z/pm/files/b.bin"), ""));
    ASSERT_TRUE(tst::writeFile(dir.file("z/pm/files/c.bin"), "cccc"));
    // Run from the parent folder so that the stored paths begin with pm/.
    auto r = tst::runIn(dir.file("z"), "/usr/bin/zip", {"-q", "-r", mods + "/pm.zip", "pm"}, {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string log;
    EXPECT_EQ(import("pm.zip", &log), RMI_IMPORTED) << log;
    // Compares the whole tree, so an extra or lost file fails too. IMPORT.txt was not in the
    // archive: the importer adds it for a prepared folder that brings none.
    EXPECT_EQ(tst::treeFiles(mods + "/pm"), (std::vector<std::pair<std::string, std::string>>{
                                                {".import/mod.json", "{\"importer_version\":3}"},
                                                {"IMPORT.txt", "importer: 3\n"},
                                                {"files/a.bin", "aaaa"},
                                                {"files/b.bin", ""},
                                                {"files/c.bin", "cccc"}}));
    EXPECT_TRUE(workFilesGone());
}

TEST_F(ModImport, APreparedFolderThatCannotBeCopiedWholeLeavesNoModBehind) {
    // A folder of the mod's name already holds a file the copy would need: the old copy stopped
    // there with the manifest already written, and the half-copied folder was listed as a mod.
    ASSERT_TRUE(tst::writeFile(mods + "/pm.zip", tst::ZipBuilder()
                                                     .add("pm/.import/mod.json", "{\"importer_version\":3}")
                                                     .add("pm/files/a.bin", "new")
                                                     .finish()));
    // The mod's folder exists with a file in it but has no IMPORT.txt, so the import is attempted
    // and then meets the leftovers.
    fs::create_directories(mods + "/pm/files");
    ASSERT_TRUE(tst::writeFile(mods + "/pm/files/a.bin", "left from before"));
    std::string log;
    EXPECT_EQ(import("pm.zip", &log), RMI_FAILED_STAMPED) << log;
    EXPECT_NE(log.find("rommod: cannot move the copied mod folder to " + mods +
                       "/pm (Directory not empty); delete that folder to import 'pm.zip' again"),
              std::string::npos)
        << log;
    // The older file keeps its content and no .import/mod.json has appeared. What was added is the
    // stamp, which holds the reason and stops the same failure from being repeated at the next
    // start.
    EXPECT_EQ(tst::treeFiles(mods + "/pm"),
              (std::vector<std::pair<std::string, std::string>>{
                  {"IMPORT.txt", "importer: 3\nerror: could not copy the mod folder out of the archive\n"},
                  {"files/a.bin", "left from before"}}));
    // Without a manifest the folder must not be counted as a mod.
    EXPECT_EQ(rommodListRefresh(), 0);
    EXPECT_TRUE(workFilesGone());

    // With the folder emptied and the stamp removed the import goes through.
    fs::remove_all(mods + "/pm/files");
    // Both steps are needed: the leftover files block the move, and a stamp with the current
    // importer number blocks the attempt itself. The then empty mods/pm may stay.
    fs::remove(mods + "/pm/IMPORT.txt");
    EXPECT_EQ(import("pm.zip", &log), RMI_IMPORTED) << log;
    EXPECT_EQ(tst::readFile(mods + "/pm/files/a.bin"), "new");
    // An ASSERT, because the next line asks for the name of entry 0 and that needs the list to
    // have one.
    ASSERT_EQ(rommodListRefresh(), 1);
    EXPECT_STREQ(rommodListName(0), "pm");
}

// Neither a base ROM nor a converter is set up, as a prepared folder needs neither. What is tested
// is that the importer writes its own stamp, without which the archive would be unpacked at each
// start.
TEST_F(ModImport, APreparedModArchiveIsImportedOnceAcrossStarts) {
    // A prepared folder that brings no stamp of its own, once as a 7z and once as a zip.
    fs::create_directories(dir.file("pm/Ready/.import"));
    fs::create_directories(dir.file("pm/Ready/files"));
    ASSERT_TRUE(tst::writeFile(dir.file("pm/Ready/.import/mod.json"), "{\"importer_version\":3}"));
    ASSERT_TRUE(tst::writeFile(dir.file("pm/Ready/files/a.bin"), "data"));
    ASSERT_TRUE(tst::run7zz({"a", "-bd", mods + "/seven.7z", "."}, dir.file("pm")));
    ASSERT_TRUE(
        tst::writeFile(mods + "/zipped.zip", tst::ZipBuilder()
                                                 .add("Ready/.import/mod.json", "{\"importer_version\":3}")
                                                 .add("Ready/files/a.bin", "data")
                                                 .finish()));
    // The loop variable is a std::string although the list holds literals; that makes the
    // comparison with "seven" and the joining with the extension work on text and not on pointers.
    for (const std::string mod : {"seven", "zipped"}) {
        SCOPED_TRACE(mod);
        const std::string entry = mod + (mod == "seven" ? ".7z" : ".zip");
        std::string log;
        EXPECT_EQ(import(entry, &log), RMI_IMPORTED) << log;
        EXPECT_EQ(stamp(mod), "importer: 3\n");
        // The next start finds the stamp: nothing is unpacked again and the mod stays as it is.
        EXPECT_EQ(import(entry, &log), RMI_ALREADY_IMPORTED) << log;
        EXPECT_EQ(stamp(mod), "importer: 3\n");
        EXPECT_EQ(tst::readFile(mods + "/" + mod + "/files/a.bin"), "data");
        EXPECT_TRUE(workFilesGone());
    }
    EXPECT_EQ(runs(), "");
}

// An archive whose entries were all skipped for their names is refused for that, not for
// holding nothing: the reason counts them and asks for them to be renamed. The archives are
// the zip tool's (it keeps a name's bytes as they are); 7zz's of the same folder is taken in,
// its reader giving each letter outside ASCII as "_".
TEST_F(ModImport, AnArchiveWhoseEntriesWereSkippedForTheirNamesSaysSo) {
    const std::string src = dir.file("names");
    // The literal is split because a hex escape takes in as many hex digits as follow it: written
    // in one piece, the 'd' would become part of \xB3.
    const std::string accent = "M\xC3\xB3"
                               "d"; // "Mod" with an accented o, in UTF-8
    for (const std::string& f :
         {accent + "/.import/mod.json", accent + "/files/a.bin", std::string("plain/aux.bps"),
          std::string("plain/readme.txt"), std::string("CON.ips")}) {
        fs::create_directories(fs::path(src + "/" + f).parent_path());
        // Each file gets the same content, whatever its extension. These cases turn on the names
        // alone.
        ASSERT_TRUE(tst::writeFile(src + "/" + f, "{\"importer_version\":3}"));
    }
    const std::string nothing = "no patch/.z64 file or mod folder (.import/mod.json) found inside";
    // One archive to build and the exact reason expected for it. The reason is checked twice, in
    // the log line and in the stamp.
    struct Case {
        const char* archive;
        std::vector<std::string> paths; // packed from the folder above
        std::string why;
    };
    // The counts are of files. The accented folder holds two, so accent.zip reports 2. In plain/
    // only aux.bps is skipped, a reserved device name on Windows, while readme.txt is merely no
    // candidate, giving 1. Together, the accented folder and CON.ips give 3, of which 2 are
    // outside ASCII.
    const Case cases[] = {
        {"accent.zip",
         {accent},
         nothing + ": 2 entries were skipped for names outside plain ASCII; rename them in plain ASCII and "
                   "pack the archive again"},
        {"device.zip",
         {"plain"},
         nothing + ": 1 entry was skipped for unsafe names; rename them and pack the archive again"},
        {"both.zip",
         {accent, "CON.ips"},
         nothing +
             ": 3 entries were skipped for unsafe names (2 outside plain ASCII); rename them and pack the "
             "archive again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        std::vector<std::string> args = {"-q", "-r", mods + "/" + c.archive};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        // Run in the source folder so that the names stored in the archive are exactly those
        // listed in paths.
        const auto zipped = tst::runIn(src, "/usr/bin/zip", args, {});
        ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
        std::string log;
        EXPECT_EQ(import(c.archive, &log), RMI_FAILED_STAMPED) << log;
        EXPECT_NE(log.find("rommod: '" + std::string(c.archive) + "' refused: " + c.why + "\n"),
                  std::string::npos)
            << log;
        // The mod is named after the archive up to its dot, so the stamp of accent.zip is in
        // mods/accent.
        const std::string mod = std::string(c.archive).substr(0, std::string(c.archive).find('.'));
        EXPECT_EQ(stamp(mod), "importer: 3\nerror: " + c.why + "\n");
        EXPECT_TRUE(workFilesGone());
    }

    ASSERT_TRUE(tst::run7zz({"a", "-bd", mods + "/accent7.7z", accent}, src));
    std::string log;
    EXPECT_EQ(import("accent7.7z", &log), RMI_IMPORTED) << log;
    EXPECT_EQ(tst::readFile(mods + "/accent7/.import/mod.json"), "{\"importer_version\":3}");
    EXPECT_EQ(runs(), "");
}

TEST_F(ModImport, ADamagedEntryInAWholeBlockOfA7zIsStampedWithItsReason) {
    // One flipped byte of a Copy 7z: the mod is not taken in without its file.
    fs::create_directories(dir.file("dm/Ready/.import"));
    fs::create_directories(dir.file("dm/Ready/files"));
    ASSERT_TRUE(tst::writeFile(dir.file("dm/Ready/.import/mod.json"), "{\"importer_version\":3}"));
    ASSERT_TRUE(tst::writeFile(dir.file("dm/Ready/files/a.bin"), std::string(4000, 'd')));
    // Copy stores the files without compressing them, so a changed byte alters the content of a
    // file and leaves the archive's structure readable.
    ASSERT_TRUE(tst::run7zz({"a", "-bd", "-m0=Copy", mods + "/broken.7z", "."}, dir.file("dm")));
    std::string bytes = tst::readFile(mods + "/broken.7z");
    // A 7z file starts with a 32-byte header, followed here by the stored files: 4000 bytes of
    // a.bin and 22 of mod.json. Byte 1000 of that data falls in a.bin whichever of the two comes
    // first.
    bytes[32 + 1000] ^= 0x40; // inside a.bin, the larger file
    ASSERT_TRUE(tst::writeFile(mods + "/broken.7z", bytes));
    std::string log;
    EXPECT_EQ(import("broken.7z", &log), RMI_FAILED_STAMPED);
    const std::string why = "a block would not decode: Ready/files/a.bin: it fails its CRC check";
    EXPECT_NE(log.find("rommod: 'broken.7z' refused: " + why), std::string::npos) << log;
    EXPECT_EQ(stamp("broken"), "importer: 3\nerror: " + why + "\n");
    // The manifest itself was intact, yet it must not be there: with it, a mod lacking one of its
    // files would be listed.
    EXPECT_FALSE(fs::exists(mods + "/broken/.import/mod.json"));
    EXPECT_TRUE(workFilesGone());
}

TEST_F(ModImport, NamesARequestWouldRefuseAreNotImported) {
    putBase();
    installConverter();
    // A parent reference, a path separator, a colon and a control byte. Each file holds a valid
    // ROM, so the name is the one thing left to refuse.
    for (const std::string stem : {"my..mod", "back\\slash", "c:olon", "tab\there"}) {
        SCOPED_TRACE(stem);
        ASSERT_TRUE(tst::writeFile(mods + "/" + stem + ".z64", modRom()));
        std::string log;
        // The result is the same as for a name that is too long, although these are short. No
        // folder is made either, so no stamp keeps a renamed file from being imported.
        EXPECT_EQ(import(stem + ".z64", &log), RMI_NAME_TOO_LONG);
        EXPECT_NE(log.find("is not imported: a name is under 64 characters"), std::string::npos) << log;
        EXPECT_EQ(log.find('\t'), std::string::npos) << "control bytes are escaped in the log";
        EXPECT_FALSE(fs::exists(mods + "/" + stem));
    }
    EXPECT_EQ(runs(), "");
}

TEST_F(ModImport, FailuresAreStampedOrLeftToRetry) {
    const struct {
        const char* name;
        bool base, converter;
        int converterExit;
        // std::string and not a plain pointer, because contents may hold zero bytes. other.bps is
        // 19 bytes: the mark, three numbers of value 0 and twelve zero bytes where the checksums
        // go. The stored patch checksum does not match, and that is reported before the sizes are
        // looked at.
        std::string file, content;
        int result;
        const char* stamp; // null: no stamp written
        const char* log;
    } cases[] = {
        {"not a console ROM", true, true, 0, "bad.z64", "not a rom at all", RMI_FAILED_STAMPED,
         "importer: 3\nerror: not an console ROM (missing the 80 37 12 40 magic)\n",
         "rommod: 'bad.z64' does not start with the console magic (80 37 12 40); not a mod ROM"},
        {"patch for another base", true, true, 0, "other.bps",
         std::string("BPS1\x80\x80\x80", 7) + std::string(12, '\0'), RMI_FAILED_STAMPED,
         "importer: 3\nerror: BPS patch is corrupt (checksum mismatch)\n",
         "rommod: applying 'other.bps' failed: BPS patch is corrupt (checksum mismatch)"},
        {"no base ROM", false, true, 0, "nobase.z64", "\x80\x37\x12\x40rest", RMI_NO_BASE_ROM, nullptr,
         "rommod: no base ROM found for the import of 'nobase.z64' (put it at data/tamro.<region>.z64); "
         "retry after "
         "adding it"},
        {"no converter", true, false, 0, "noconv.z64", "\x80\x37\x12\x40rest", RMI_NO_CONVERTER, nullptr,
         "rommod: 'noconv.z64' not imported \xE2\x80\x94 the converter is missing; it will be retried at the "
         "next "
         "launch"},
        {"converter fails", true, true, 3, "conv.z64", "\x80\x37\x12\x40rest", RMI_CONVERTER_FAILED,
         "importer: 3\nerror: told to fail\n",
         "rommod: importing 'conv.z64' failed (converter exit 3); see "},
        {"two patches in an archive", true, true, 0, "two.zip",
         tst::ZipBuilder().add("a.bps", "x").add("b.ips", "y").finish(), RMI_FAILED_STAMPED,
         "importer: 3\nerror: found 2 candidates ('a.bps', 'b.ips'); the archive must hold exactly one\n",
         "rommod: 'two.zip' refused: found 2 candidates"},
        {"archive refused", true, true, 0, "junk.zip", "not a zip, but long enough to look",
         RMI_FAILED_STAMPED,
         "importer: 3\nerror: has no zip directory (end-of-central-directory record not found)\n",
         "rommod: 'junk.zip' refused: has no zip directory"},
        {"name of 64 characters", true, true, 0, std::string(64, 'n') + ".z64", "\x80\x37\x12\x40",
         RMI_NAME_TOO_LONG, nullptr, "(the mod name fits in 63 chars)"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left, so that the two flags alone decide whether a
        // converter and a base ROM exist.
        fs::remove_all(tools);
        fs::remove(work + "/data/tamro.jpn-final.z64");
        if (c.base) {
            putBase();
        }
        if (c.converter) {
            // With exit code 3 the script writes the error stamp itself; the expected stamp "told
            // to fail" is the converter's text, not the importer's.
            installConverter(c.converterExit);
        }
        ASSERT_TRUE(tst::writeFile(mods + "/" + c.file, c.content));
        std::string log;
        EXPECT_EQ(import(c.file, &log), c.result) << c.name;
        std::string mod = c.file.substr(0, c.file.rfind('.'));
        if (c.stamp) {
            EXPECT_EQ(stamp(mod), c.stamp) << c.name;
        } else {
            // Causes outside the mod, such as an absent base ROM or converter, leave no folder at
            // all. Without a stamp the file is tried again once the cause is gone.
            EXPECT_FALSE(fs::exists(mods + "/" + mod)) << c.name;
        }
        EXPECT_NE(log.find(c.log), std::string::npos) << c.name << "\n" << log;
        EXPECT_TRUE(workFilesGone()) << c.name;
    }
}

TEST_F(ModImport, StampsDecideWhatIsImportedAgain) {
    const struct {
        const char* text;
        // 1 when an import has to run. The figure is read as a number and compared with 3, so "12"
        // counts as newer and gives 0, while "2" gives 1. Text without a readable number gives 1,
        // and an error line beside a current number changes nothing.
        int needed;
    } stamps[] = {{"importer: 3\n", 0}, {"importer:\t4\r\n", 0}, {"importer: 3\nerror: x\n", 0},
                  {"importer: 2\n", 1}, {"importer:", 1},        {"", 1},
                  {"imported: 3", 1},   {"importer: x3", 1},     {"importer: 12", 0}};
    for (const auto& s : stamps) {
        ASSERT_TRUE(tst::writeFile(dir.file("IMPORT.txt"), s.text));
        EXPECT_EQ(rmiImportNeeded(dir.file("IMPORT.txt").c_str()), s.needed) << s.text;
    }
    EXPECT_EQ(rmiImportNeeded(dir.file("missing.txt").c_str()), 1);

    putBase();
    installConverter();
    ASSERT_TRUE(tst::writeFile(mods + "/again.z64", modRom()));
    fs::create_directories(mods + "/again");
    // A stamp from an older importer: the existing folder does not stop the import, and the file
    // is converted again.
    ASSERT_TRUE(tst::writeFile(mods + "/again/IMPORT.txt", "importer: 2\n"));
    EXPECT_EQ(import("again.z64"), RMI_IMPORTED);

    // A failure stamp is not retried until it is removed.
    ASSERT_TRUE(tst::writeFile(mods + "/bad.z64", "nope"));
    EXPECT_EQ(import("bad.z64"), RMI_FAILED_STAMPED);
    EXPECT_EQ(import("bad.z64"), RMI_ALREADY_IMPORTED);
    fs::remove(mods + "/bad/IMPORT.txt");
    EXPECT_EQ(import("bad.z64"), RMI_FAILED_STAMPED);
}

// Of the four files only one.z64 is an attempt: done.z64 has a current stamp, .hidden.z64 starts
// with a dot and notes.txt has no known extension. This is why the summary reads 1 of 1 and not 1
// of 4.
TEST_F(ModImport, StartupScanCountsAttempts) {
    putBase();
    installConverter();
    ASSERT_TRUE(tst::writeFile(mods + "/one.z64", modRom()));
    ASSERT_TRUE(tst::writeFile(mods + "/done.z64", modRom()));
    fs::create_directories(mods + "/done");
    ASSERT_TRUE(tst::writeFile(mods + "/done/IMPORT.txt", "importer: 3\n"));
    ASSERT_TRUE(tst::writeFile(mods + "/.hidden.z64", modRom()));
    ASSERT_TRUE(tst::writeFile(mods + "/notes.txt", "not a mod"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(rommodImportPending(), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("rommod: import scan done (1 of 1 imported)"), std::string::npos) << log;
    EXPECT_EQ(runs(), "one|one.z64|tamro.jpn-final.z64\n");

    // Nothing left to try: no summary line.
    testing::internal::CaptureStderr();
    // one.z64 now carries the stamp left by the converter, so the second scan has no attempt to
    // count.
    EXPECT_EQ(rommodImportPending(), 0);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("import scan done"), std::string::npos) << log;
}

TEST_F(ModImport, CopyAndRemovalNeverFollowLinks) {
    fs::create_directories(dir.file("outside"));
    ASSERT_TRUE(tst::writeFile(dir.file("outside/keep.txt"), "keep"));
    fs::create_directories(dir.file("tree/sub"));
    ASSERT_TRUE(tst::writeFile(dir.file("tree/sub/f.txt"), "f"));
    // One link leads to a folder and the other to a file. Following either would copy or delete
    // what lies outside the tree.
    ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("tree/sub/link").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("outside/keep.txt").c_str(), dir.file("tree/file-link").c_str()), 0);

    // Returns 1 for success although two links were left out: skipping a link is not counted as a
    // failure.
    EXPECT_EQ(rmiCopyTree(dir.file("tree").c_str(), dir.file("copy").c_str()), 1);
    EXPECT_EQ(tst::readFile(dir.file("copy/sub/f.txt")), "f");
    struct stat st;
    // lstat looks at the link itself. A check that follows links would also report nothing for a
    // link whose target is gone, and so could miss one that had been copied.
    EXPECT_NE(lstat(dir.file("copy/sub/link").c_str(), &st), 0);
    EXPECT_NE(lstat(dir.file("copy/file-link").c_str(), &st), 0);
    // A second copy over the first does not overwrite.
    EXPECT_EQ(rmiCopyTree(dir.file("tree").c_str(), dir.file("copy").c_str()), 0);

    rmiRemoveTree(dir.file("tree").c_str());
    EXPECT_FALSE(fs::exists(dir.file("tree")));
    EXPECT_EQ(tst::readFile(dir.file("outside/keep.txt")), "keep");

    // A work folder that is a link to elsewhere is removed as a link.
    ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("worklink").c_str()), 0);
    rmiRemoveTree(dir.file("worklink").c_str());
    EXPECT_EQ(tst::readFile(dir.file("outside/keep.txt")), "keep");
    // A path that does not exist has to be accepted quietly; the call returns nothing to check, so
    // the test is that it comes back.
    rmiRemoveTree(dir.file("never-there").c_str());
}

// The extension is matched without regard to case and needs both its dot and a name in front:
// "z64" and ".z64" are both turned down. The second argument may be null.
TEST(ModImportNames, CandidateTest) {
    const struct {
        const char* name;
        int ok;
    } cases[] = {{"a.z64", 1},    {"A.Z64", 1}, {".z64", 0}, {"m.bps", 1},
                 {"m.xdelta", 1}, {"m.txt", 0}, {"z64", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(rmiIsPatchOrRom(c.name, nullptr), c.ok) << c.name;
    }
}

} // namespace
