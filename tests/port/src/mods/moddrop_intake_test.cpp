// Taking a dropped file or folder into a mods root: the refusal table (each leaves the roots as
// they were), mod-name clashes across roots and letter case, archives unpacked by the intake,
// folder copies that skip links, the copy that never overwrites, and the report after import.
#include "mods/moddrop_intake.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/system_testhooks.h"
#include "mods/moddrop.h"
#include "process.h"
#include "sevenz.h"
#include "tempdir.h"
#include "zipmake.h"

namespace {

namespace fs = std::filesystem;

// The ASSERT needs a void function, and when it fails it returns from put alone: the calling test
// is marked failed but runs on.
void put(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(tst::writeFile(path, data));
}

// Every entry below root (links as links), sorted, for "nothing changed" checks.
std::vector<std::string> listing(const std::string& root) {
    // A root that does not exist gives an empty list instead of the exception the directory
    // iterator would throw, so a test may list a root before it is made.
    std::vector<std::string> out;
    if (!fs::exists(fs::symlink_status(root))) {
        return out;
    }
    // The iterator does not descend into linked folders by default, so the walk stays inside root;
    // a root that is itself a link is still opened.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        // The content goes into the entry, so a file rewritten in place changes the list as surely
        // as one added or removed. The type is asked of the entry itself, so a link's target is
        // not read.
        if (fs::is_regular_file(fs::symlink_status(it->path()))) {
            rel += "=" + tst::readFile(it->path().string());
        }
        out.push_back(rel);
    }
    // Directory order is unspecified; without the sort two listings of the same tree could compare
    // unequal.
    std::sort(out.begin(), out.end());
    return out;
}

// Turns "no notice to show" into the text "(none)", so a missing notice shows up in a failed
// comparison as readable text.
std::string notice() {
    char text[128];
    return moddropNoticeText(text, sizeof text) ? text : "(none)";
}

// Gives each test its own exe, work and drop folders and points the program at them: the exe
// folder through the system test hook, the data and working roots through the current directory.
// Members are set up in the order declared, so dir must stay first, and oldCwd is read before the
// constructor body changes directory.
class DropIntake : public ::testing::Test {
  protected:
    tst::TempDir dir;
    std::string exe = dir.file("exe");
    std::string work = dir.file("work");
    std::string in = dir.file("in");
    std::string oldCwd = fs::current_path().string();

    DropIntake() {
        fs::create_directories(exe);
        // Of the three roots just data/mods is made. exe/mods and work/mods stay absent, so a test
        // can tell when the intake has created one of them.
        fs::create_directories(work + "/data/mods");
        fs::create_directories(in);
        sysTestSetExeDir(exe.c_str());
        // The intake names two of its roots relative to the current directory, data/mods and
        // ./mods, so both land inside the temporary work folder.
        EXPECT_EQ(chdir(work.c_str()), 0);
    }
    // Each case gives back what it changed, so the program passes run whole as well as a case a
    // process.
    ~DropIntake() override {
        // This body runs before the members are destroyed, so the process has already left the
        // work folder when dir goes away.
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        sysTestSetExeDir("");
    }

    // The absolute path of the root the intake calls data/mods; the logs and j.root are expected
    // to hold the relative form.
    std::string mods() const { return work + "/data/mods"; }

    // Runs one drop with stderr captured, since that is where the log lines go. The result is 1
    // when the drop was taken and 0 when it was refused or the copy failed; log is replaced in
    // both cases, so one string can serve several calls.
    int intake(const std::string& path, mdJob* j, std::string* log) {
        testing::internal::CaptureStderr();
        const int r = mdIntake(path.c_str(), j);
        *log = testing::internal::GetCapturedStderr();
        return r;
    }
};

// One row of the refusal table. The reason is looked for as the start of the logged text, so a row
// may give a shortened one, such as "a name is under 64".
struct Refusal {
    const char* what;
    std::function<std::string(const std::string& in)> make; // builds the input, returns its path
    const char* reason;                                     // the log's reason
    std::string notice;                                     // the notice shown
};

// Runs the table against one mods root that already holds a mod, and compares the root with the
// same snapshot after each row.
TEST_F(DropIntake, RefusedDropsLeaveEveryModsRootAsItWas) {
    // The seeded mod gives the snapshot something to lose, and is the one the last row's KEPT.zip
    // clashes with.
    put(mods() + "/Kept/.import/mod.json", "{}");
    const std::vector<Refusal> cases = {
        {"missing", [](const std::string& d) { return d + "/nothing.bps"; }, "it does not exist",
         "NOT A MOD: NOTHING.BPS"},
        {"link",
         [](const std::string& d) {
             // The link points at a patch with an accepted extension, so being a link is the one
             // thing left to refuse.
             put(d + "/real.bps", "patch");
             fs::create_symlink(d + "/real.bps", d + "/link.bps");
             return d + "/link.bps";
         },
         "links and special files are not copied", "NOT A MOD: LINK.BPS"},
        {"rar",
         [](const std::string& d) {
             put(d + "/Old Mod.RAR", "Rar!");
             return d + "/Old Mod.RAR";
         },
         "RAR archives are not read; unpack it and drop the patch or the mod folder",
         "UNPACK IT FIRST: OLD MOD.RAR"},
        {"two patches in a folder, trailing slash",
         [](const std::string& d) {
             // The count of 2 depends on b.BPS being recognised despite its upper-case extension.
             // The log is expected to quote the path with its trailing slash, while the notice
             // shows the bare name TWO.
             put(d + "/two/a.bps", "a");
             put(d + "/two/b.BPS", "b");
             return d + "/two/";
         },
         "the folder holds 2 patches or ROMs; drop the one you want", "NOT A MOD: TWO"},
        {"folder without a mod",
         [](const std::string& d) {
             // If just one of these four entries were counted as a patch, the folder would hold
             // exactly one candidate and be taken as that file instead of refused.
             put(d + "/plain/readme.txt", "hi");
             put(d + "/plain/.hidden.bps", "hidden entries do not count");
             put(d + "/plain/sub.bps/x.txt", "a folder named like a patch does not count");
             put(d + "/plain/deeper/a.bps", "only the folder's own entries count");
             return d + "/plain";
         },
         "not a mod folder (no .import/mod.json, and no patch or .z64 inside)", "NOT A MOD: PLAIN"},
        {"other file",
         [](const std::string& d) {
             put(d + "/readme.txt", "hi");
             return d + "/readme.txt";
         },
         "not a mod (expected a .xdelta/.vcdiff/.bps/.ips patch, a .z64 ROM, a mod folder, or a .zip/.7z "
         "holding "
         "one of those)",
         "NOT A MOD: README.TXT"},
        {"hidden name",
         [](const std::string& d) {
             put(d + "/.secret.bps", "p");
             return d + "/.secret.bps";
         },
         "a name starting with '.' is hidden from the mod list", "RENAME IT FIRST: .SECRET.BPS"},
        {"non-ASCII name",
         [](const std::string& d) {
             // The two bytes after "Caf" are one UTF-8 letter. The expected notice upper-cases the
             // ASCII letters around them and leaves those bytes as they are.
             put(d + "/Caf\xC3\xA9.bps", "p");
             return d + "/Caf\xC3\xA9.bps";
         },
         "rename it to plain ASCII letters first", "RENAME IT FIRST: CAF\xC3\xA9.BPS"},
        {"63-character mod name",
         [](const std::string& d) {
             // One character over the limit of 62, counted without the extension. The notice is
             // expected to cut the name to 40 characters, which is why it ends in 40 N's with no
             // ".BPS".
             put(d + "/" + std::string(63, 'n') + ".bps", "p");
             return d + "/" + std::string(63, 'n') + ".bps";
         },
         "the mod name must be 1-62 characters", "RENAME IT FIRST: " + std::string(40, 'N')},
        // Names the mod request would refuse are refused here first, archives' names included.
        {"two dots in the mod name",
         [](const std::string& d) {
             put(d + "/my..mod.bps", "p");
             return d + "/my..mod.bps";
         },
         "a name is under 64 characters, does not begin with '.' and holds no '/', '\\', ':', \"..\" or "
         "control "
         "character",
         "RENAME IT FIRST: MY..MOD.BPS"},
        {"backslash in the mod name",
         [](const std::string& d) {
             // The escaped pair is a single backslash in the file name, which Linux accepts as an
             // ordinary character.
             put(d + "/back\\slash.ips", "p");
             return d + "/back\\slash.ips";
         },
         "a name is under 64", "RENAME IT FIRST: BACK\\SLASH.IPS"},
        {"colon in an archive's name",
         [](const std::string& d) {
             // The archive holds a well-formed mod folder, so its own name, which the mod would
             // take, is the cause of the refusal.
             put(d + "/c:olon.zip", tst::ZipBuilder().add("inner/.import/mod.json", "{}").finish());
             return d + "/c:olon.zip";
         },
         "a name is under 64", "RENAME IT FIRST: C:OLON.ZIP"},
        {"archive with two candidates",
         [](const std::string& d) {
             // A patch and a patch of another type count together. The expected reason stops at
             // the bracket, so the list of candidates that follows is not pinned down.
             put(d + "/pair.zip", tst::ZipBuilder().add("a.bps", "1").add("b.ips", "2").finish());
             return d + "/pair.zip";
         },
         "found 2 candidates (", "AMBIGUOUS ARCHIVE: PAIR.ZIP"},
        // The zip tool keeps the name's bytes: every entry is skipped, and the reason says so.
        {"archive whose entries were all skipped for their names",
         [](const std::string& d) {
             // The literal is split because a hex escape takes in as many hex digits as follow:
             // joined up, the "d" would be read as part of \xB3.
             const std::string folder = "M\xC3\xB3"
                                        "d";
             put(d + "/src/" + folder + "/.import/mod.json", "{}");
             const auto r =
                 tst::runIn(d + "/src", "/usr/bin/zip", {"-q", "-r", d + "/accent.zip", folder}, {});
             // An EXPECT is needed here: ASSERT returns without a value, which does not compile in
             // a lambda that returns a string.
             EXPECT_EQ(r.exitCode, 0) << r.err;
             return d + "/accent.zip";
         },
         "no patch/.z64 file or mod folder (.import/mod.json) found inside: 1 entry was skipped for names "
         "outside plain ASCII; rename them in plain ASCII and pack the archive again",
         "AMBIGUOUS ARCHIVE: ACCENT.ZIP"},
        {"archive with a bad CRC",
         [](const std::string& d) {
             // The stored checksum is overwritten with one that does not fit the data, so the
             // fault shows after the entry is decoded. The snapshot check below then also proves
             // that nothing half unpacked stays in the mods root.
             tst::ZipItem bad{"a.bps", "patch bytes", true};
             bad.crc = 0x12345678;
             put(d + "/broken.zip", tst::ZipBuilder().add(bad).finish());
             return d + "/broken.zip";
         },
         "a.bps (CRC32 mismatch after decoding)", "ARCHIVE REFUSED: BROKEN.ZIP"},
        {"archive named like an existing mod",
         [](const std::string& d) {
             // The clash is between the archive's name KEPT and the folder Kept; the name of the
             // folder inside the archive, "inner", plays no part. The log repeats the name as it
             // was dropped.
             put(d + "/KEPT.zip", tst::ZipBuilder().add("inner/.import/mod.json", "{}").finish());
             return d + "/KEPT.zip";
         },
         "a mod named 'KEPT' already exists", "MOD 'KEPT' ALREADY EXISTS"},
    };
    // Taken once, before the first row, so anything a refused drop leaves behind also fails the
    // rows after it.
    const auto before = listing(mods());
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // The input is built just before it is dropped. Inputs pile up in the shared drop folder,
        // so rows that drop a folder must use a subfolder of their own.
        const std::string path = c.make(in);
        mdJob j;
        std::string log;
        EXPECT_EQ(intake(path, &j, &log), 0);
        EXPECT_NE(log.find("[WARN ] moddrop: '" + path + "' refused: " + c.reason), std::string::npos) << log;
        EXPECT_EQ(notice(), c.notice);
        EXPECT_EQ(listing(mods()), before);
        // symlink_status does not follow links, so even a dangling link would count as something
        // created. A refused drop must not make the other two roots either.
        EXPECT_FALSE(fs::exists(fs::symlink_status(exe + "/mods")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/mods")));
    }
}

// Puts one existing entry in one of the three roots for each case, then drops a file whose mod
// name may match it.
TEST_F(DropIntake, AModNameThatExistsInAnyRootInAnyCaseIsNeverOverwritten) {
    struct Case {
        const char* what;
        std::string existing; // created in a root
        bool folder;
        std::string drop; // file dropped
        bool clash;
        std::string logged; // the clashing path as the log names it
    };
    // The mod name of an importable file leaves out the extension; that of another file is its
    // whole name. So "COOL MOD.ips" and a bare file "Cool Mod" both clash with a dropped "Cool
    // Mod.bps" or ".xdelta", while "Cool Mod.txt" keeps its ending and does not.
    const std::vector<Case> cases = {
        {"folder in the data root", mods() + "/cool mod", true, "Cool Mod.bps", true, "data/mods/cool mod"},
        {"importable file in the exe root", exe + "/mods/COOL MOD.ips", false, "Cool Mod.bps", true,
         exe + "/mods/COOL MOD.ips"},
        {"other file in the working root, by its whole name", work + "/mods/Cool Mod", false,
         "Cool Mod.xdelta", true, "./mods/Cool Mod"},
        {"other file with an extension is not the same name", mods() + "/Cool Mod.txt", false, "Cool Mod.bps",
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three roots are cleared so that the case's own entry is the sole possible clash, and
        // the data root is made again so that an accepted drop has a known place to land.
        fs::remove_all(exe + "/mods");
        fs::remove_all(work + "/mods");
        fs::remove_all(mods());
        fs::create_directories(mods());
        if (c.folder) {
            put(c.existing + "/keep.txt", "old");
        } else {
            put(c.existing, "old");
        }
        put(in + "/" + c.drop, "new patch");
        // Covers the data root alone; an entry in the exe or working root is checked by its
        // content further down.
        const auto before = listing(mods());
        mdJob j;
        std::string log;
        const int r = intake(in + "/" + c.drop, &j, &log);
        if (c.clash) {
            EXPECT_EQ(r, 0);
            // The message uses the dropped spelling for the mod and the spelling on disk for the
            // path, so the user can find the entry to delete or rename.
            EXPECT_NE(log.find("[WARN ] moddrop: '" + in + "/" + c.drop +
                               "' refused: a mod named 'Cool Mod' already exists (" + c.logged +
                               "); nothing was overwritten (delete or rename it first)"),
                      std::string::npos)
                << log;
            EXPECT_EQ(notice(), "MOD 'COOL MOD' ALREADY EXISTS");
            EXPECT_EQ(listing(mods()), before);
            EXPECT_EQ(tst::readFile(c.folder ? c.existing + "/keep.txt" : c.existing), "old");
        } else {
            EXPECT_EQ(r, 1) << log;
            // The accepted file lands in the data root beside "Cool Mod.txt".
            EXPECT_EQ(tst::readFile(mods() + "/" + c.drop), "new patch");
        }
    }
}

TEST_F(DropIntake, AModsRootThatIsALinkKeepsTheClashRule) {
    // The data root's mods folder is a link to a folder elsewhere, as a user may set it up.
    const std::string real = dir.file("shared-mods");
    // The folder has to go first, since a link cannot be created over an existing entry.
    fs::remove_all(mods());
    put(real + "/Foo/.import/mod.json", "{}");
    put(real + "/Foo/IMPORT.txt", "importer: 3\n");
    fs::create_directory_symlink(real, mods());
    const struct {
        const char* drop;
        bool clash;
    } cases[] = {{"Foo.bps", true}, {"FOO.xdelta", true}, {"Bar.bps", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        put(in + "/" + c.drop, "new patch");
        // Lists the link's target directly, so the check does not depend on how the link itself is
        // read.
        const auto before = listing(real);
        mdJob j;
        std::string log;
        const int r = intake(in + "/" + c.drop, &j, &log);
        if (c.clash) {
            EXPECT_EQ(r, 0);
            // The expected text is built from j.stem, so the intake must have filled in the mod
            // name before it refused: "FOO" for FOO.xdelta, with the path still shown as Foo.
            EXPECT_NE(log.find("' refused: a mod named '" + std::string(j.stem) +
                               "' already exists (data/mods/Foo)"),
                      std::string::npos)
                << log;
            EXPECT_EQ(listing(real), before);
        } else {
            EXPECT_EQ(r, 1) << log;
            EXPECT_EQ(tst::readFile(real + "/Bar.bps"), "new patch");
        }
    }
}

// A file name may hold a newline or an escape sequence. Written raw, it could start a line that
// looks like the program's own or change the terminal's colours, so the log must show such bytes
// as \x and two hex digits.
TEST_F(DropIntake, NamesFromOutsideCannotForgeALogLine) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"two\nlines.bps", "two\\x0Alines.bps"},
        {"bell\a.ips", "bell\\x07.ips"},
        {"esc\x1b[31m.z64", "esc\\x1B[31m.z64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        put(in + "/" + c.name, "p");
        mdJob j;
        std::string log;
        EXPECT_EQ(intake(in + "/" + c.name, &j, &log), 0);
        // The newline at the end of the expected text proves that the message closes right after
        // the reason.
        EXPECT_NE(log.find("[WARN ] moddrop: '" + in + "/" + c.shown +
                           "' refused: rename it to plain ASCII letters first\n"),
                  std::string::npos)
            << log;
        // The escaped text alone is not enough: the raw name must not appear anywhere else in the
        // captured output.
        EXPECT_EQ(log.find(c.name), std::string::npos) << "the raw name reached the log";
    }
}

TEST_F(DropIntake, APatchIsCopiedUnderItsOwnNameIntoTheFirstWritableRoot) {
    put(in + "/Cool Mod.bps", "BPS1 patch bytes");
    // A copy left behind by an earlier run is replaced; the mod itself never is.
    put(mods() + "/.moddrop-tmp-Cool Mod.bps", "stale");
    mdJob j;
    std::string log;
    ASSERT_EQ(intake(in + "/Cool Mod.bps", &j, &log), 1) << log;
    // Kind 1 is a single patch or ROM still to be imported; kind 2, seen in the folder tests, is a
    // prepared mod folder.
    EXPECT_EQ(j.kind, 1);
    EXPECT_STREQ(j.stem, "Cool Mod");
    EXPECT_STREQ(j.name, "Cool Mod.bps");
    EXPECT_STREQ(j.root, "data/mods");
    EXPECT_EQ(j.rootIdx, 0);
    EXPECT_NE(log.find("[INFO ] moddrop: copied '" + in +
                       "/Cool Mod.bps' to data/mods/Cool Mod.bps (patch/ROM to import, 1 file)\n"),
              std::string::npos)
        << log;
    // Comparing the whole list shows that the temporary copy is gone as well as that the mod
    // arrived.
    EXPECT_EQ(listing(mods()), std::vector<std::string>{"Cool Mod.bps=BPS1 patch bytes"});
    // 62 characters is the longest mod name taken.
    put(in + "/" + std::string(62, 'x') + ".z64", "rom");
    EXPECT_EQ(intake(in + "/" + std::string(62, 'x') + ".z64", &j, &log), 1) << log;
}

// The name check lets this drop through, so the last guard is the move into place.
TEST_F(DropIntake, AnEntryThatIsNoModButHoldsTheNameIsNotReplaced) {
    // A link is not an importable file, so its mod name is its whole name and no clash is seen;
    // moving the copy into place must still refuse to replace it.
    put(dir.file("elsewhere.bps"), "theirs");
    fs::create_symlink(dir.file("elsewhere.bps"), mods() + "/Cool Mod.bps");
    put(in + "/Cool Mod.bps", "ours");
    mdJob j;
    std::string log;
    EXPECT_EQ(intake(in + "/Cool Mod.bps", &j, &log), 0);
    // An error and not a warning: the drop passed the checks and failed while being added.
    EXPECT_NE(
        log.find("[ERROR] moddrop: '" + in + "/Cool Mod.bps' not added: cannot rename the copy into place\n"),
        std::string::npos)
        << log;
    EXPECT_EQ(notice(), "MOD 'COOL MOD' NOT ADDED: COPY FAILED");
    // The link must still be a link and its target unchanged, which rules out both replacing the
    // entry and writing through it.
    EXPECT_TRUE(fs::is_symlink(mods() + "/Cool Mod.bps"));
    EXPECT_EQ(tst::readFile(dir.file("elsewhere.bps")), "theirs");
    EXPECT_FALSE(fs::exists(fs::symlink_status(mods() + "/.moddrop-tmp-Cool Mod.bps")));
}

// Blocks the roots by putting plain files where their folders would be, first one and then all
// three.
TEST_F(DropIntake, TheRootIsTheFirstThatIsAFolderOrCanBeMadeAndTakesAFile) {
    put(in + "/p.ips", "PATCH");
    fs::remove_all(mods());
    // A plain file can neither be used as a folder nor be replaced by one, so the data root drops
    // out and the next one is tried.
    put(mods(), "a file where the data root's mods folder would be");
    mdJob j;
    std::string log;
    ASSERT_EQ(intake(in + "/p.ips", &j, &log), 1) << log;
    // Index 1 is the mods folder beside the exe. It did not exist before, so the intake made it.
    EXPECT_EQ(j.rootIdx, 1);
    EXPECT_EQ(std::string(j.root), exe + "/mods");
    EXPECT_EQ(tst::readFile(exe + "/mods/p.ips"), "PATCH");
    // The probe is the file used to test that the root can be written to; it must be removed
    // afterwards.
    EXPECT_FALSE(fs::exists(exe + "/mods/.moddrop-probe"));

    // The data root is still blocked from above, so blocking these two leaves nowhere to go.
    fs::remove_all(exe + "/mods");
    put(exe + "/mods", "file");
    put(work + "/mods", "file");
    EXPECT_EQ(intake(in + "/p.ips", &j, &log), 0);
    EXPECT_NE(log.find("[ERROR] moddrop: '" + in +
                       "/p.ips' refused: no mods folder is writable (tried $S/mods, $E/mods, ./mods)"),
              std::string::npos)
        << log;
    EXPECT_EQ(notice(), "NO WRITABLE MODS FOLDER");
}

TEST_F(DropIntake, APreparedFolderIsCopiedWholeWithoutItsLinks) {
    put(in + "/Pack/.import/mod.json", "{\"importer_version\": 3}");
    put(in + "/Pack/data/a.bin", "aaa");
    // Large enough that a copy working in small blocks has to loop, so a lost or repeated block
    // would show in the comparison below.
    put(in + "/Pack/data/deep/b.bin", std::string(200000, 'b'));
    put(dir.file("outside/secret.txt"), "not for the mods folder");
    // One link to a folder and one to a file, at different depths: followed, either would bring
    // outside data into the mods folder.
    fs::create_symlink(dir.file("outside"), in + "/Pack/evil");
    fs::create_symlink(dir.file("outside/secret.txt"), in + "/Pack/data/evil.bin");
    mdJob j;
    std::string log;
    // The trailing slash must not empty the mod name; the stem is still expected to be "Pack".
    ASSERT_EQ(intake(in + "/Pack/", &j, &log), 1) << log;
    EXPECT_EQ(j.kind, 2);
    EXPECT_STREQ(j.stem, "Pack");
    EXPECT_NE(log.find("[WARN ] moddrop: skipped '" + in + "/Pack/evil' (a link or special file)"),
              std::string::npos)
        << log;
    // The count is of files copied: mod.json, a.bin and b.bin, without the two skipped links.
    EXPECT_NE(log.find("(prepared mod folder, 3 files)"), std::string::npos) << log;
    EXPECT_EQ(tst::treeFiles(mods() + "/Pack"), (std::vector<std::pair<std::string, std::string>>{
                                                    {".import/mod.json", "{\"importer_version\": 3}"},
                                                    {"data/a.bin", "aaa"},
                                                    {"data/deep/b.bin", std::string(200000, 'b')}}));
    EXPECT_FALSE(fs::exists(fs::symlink_status(mods() + "/Pack/evil")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(mods() + "/Pack/data/evil.bin")));
}

TEST_F(DropIntake, AFolderHoldingOnePatchOrRomDropsThatFile) {
    put(in + "/release/My Hack.z64", "ROM BYTES");
    put(in + "/release/readme.txt", "read me");
    mdJob j;
    std::string log;
    ASSERT_EQ(intake(in + "/release", &j, &log), 1) << log;
    EXPECT_EQ(j.kind, 1);
    // The mod takes the file's name and not that of the folder "release"; the readme is neither
    // counted nor copied.
    EXPECT_STREQ(j.name, "My Hack.z64");
    EXPECT_EQ(listing(mods()), std::vector<std::string>{"My Hack.z64=ROM BYTES"});
}

TEST_F(DropIntake, FolderCopiesStopPast16LevelsAndLeaveNoTemporaryCopy) {
    // 16 is the deepest level taken and 17 the first refused, so a limit that is off by one fails
    // one of the two rounds.
    for (int levels : {16, 17}) {
        SCOPED_TRACE(levels);
        const std::string top = in + "/Deep" + std::to_string(levels);
        std::string p = top;
        for (int i = 0; i < levels; i++) {
            p += "/d";
        }
        put(top + "/.import/mod.json", "{}");
        put(p + "/bottom.bin", "x");
        mdJob j;
        std::string log;
        const int r = intake(top, &j, &log);
        if (levels == 16) {
            EXPECT_EQ(r, 1) << log;
            // Cutting the length of top off p leaves the "/d/d/..." part, which is then looked up
            // under the copied mod.
            EXPECT_EQ(tst::readFile(mods() + "/Deep16" + p.substr(top.size()) + "/bottom.bin"), "x");
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_NE(log.find("[ERROR] moddrop: '" + top +
                               "' not added: the folder is nested deeper than 16 levels"),
                      std::string::npos)
                << log;
            EXPECT_EQ(notice(), "MOD 'DEEP17' NOT ADDED: COPY FAILED");
            // The depth is found out during the copy, so what was already written has to be
            // removed as well.
            EXPECT_FALSE(fs::exists(mods() + "/Deep17"));
            EXPECT_FALSE(fs::exists(mods() + "/.moddrop-tmp-Deep17"));
        }
    }
}

TEST_F(DropIntake, AFolderPathPast1400CharactersStopsTheCopy) {
    std::string p = in + "/Long";
    put(p + "/.import/mod.json", "{}");
    // Each step adds 201 characters, so the path ends between 1450 and 1650. That takes at most 8
    // levels, below the limit of 16, so length and not depth stops the copy. Linux itself accepts
    // such a path, with names of 200 characters under its 255.
    while (p.size() < 1450) {
        p += "/" + std::string(200, 'L');
    }
    put(p + "/f.bin", "x");
    mdJob j;
    std::string log;
    EXPECT_EQ(intake(in + "/Long", &j, &log), 0);
    EXPECT_NE(log.find("not added: a path in the folder is too long"), std::string::npos) << log;
    // The copy fails part of the way through, and the empty list shows that no temporary folder
    // stays behind.
    EXPECT_EQ(listing(mods()), std::vector<std::string>{});
}

TEST_F(DropIntake, ArchivesGiveTheirNameToTheModAndTheirWorkFolderGoes) {
    // A zip with a patch one level down: the mod is named after the archive, with the patch's
    // extension.
    put(in + "/Wrapped.zip", tst::ZipBuilder().add("sub/inner.bps", "BPS1...", true).finish());
    mdJob j;
    std::string log;
    ASSERT_EQ(intake(in + "/Wrapped.zip", &j, &log), 1) << log;
    EXPECT_EQ(j.kind, 1);
    EXPECT_STREQ(j.name, "Wrapped.bps");
    EXPECT_STREQ(j.stem, "Wrapped");
    EXPECT_EQ(tst::readFile(mods() + "/Wrapped.bps"), "BPS1...");

    // A 7z made by 7zz holding a prepared folder under another name.
    put(dir.file("src7/whatever/.import/mod.json"), "{\"x\": 1}");
    put(dir.file("src7/whatever/files/a.bin"), std::string(5000, 'a'));
    // 7zz runs inside src7 so that the archive's top folder is "whatever", a name the finished mod
    // must not take.
    ASSERT_TRUE(tst::run7zz({"a", "-t7z", "-m0=lzma2", in + "/Seven Up.7z", "whatever"}, dir.file("src7")));
    ASSERT_EQ(intake(in + "/Seven Up.7z", &j, &log), 1) << log;
    EXPECT_EQ(j.kind, 2);
    EXPECT_STREQ(j.name, "Seven Up");
    EXPECT_EQ(tst::treeFiles(mods() + "/Seven Up"), tst::treeFiles(dir.file("src7/whatever")));
    EXPECT_EQ(listing(mods()).size(), 6u); // Wrapped.bps, Seven Up/ and its four entries
    // The folder archives are unpacked in lies inside the mods root, so it must be gone once the
    // mod is in place.
    EXPECT_FALSE(fs::exists(mods() + "/.moddrop-arch-tmp"));
}

TEST_F(DropIntake, ANewModPastTheListsThirtyTwoIsReportedAsNotListed) {
    // 31 imported mods already (m10 ... m40): the 32nd fits; a 33rd named before the list's
    // last pushes that one out, and one named after them all is not listed.
    for (int i = 0; i < 31; i++) {
        // Two-digit numbers make the order by name the same as the order by number, which the
        // places worked out below depend on.
        put(mods() + "/m" + std::to_string(10 + i) + "/.import/mod.json", "{}");
    }
    const struct {
        const char* name;
        std::string log;
        const char* notice;
    } cases[] = {
        {"a first", "[INFO ] moddrop: mod 'a first' added; pick it in F10 > Game > Mod\n",
         "MOD 'A FIRST' ADDED: PICK IT IN F10"},
        // 'a first', 'b second', m10 ... m40: m40 is the 33rd by name.
        {"b second",
         "[INFO ] moddrop: mod 'b second' added; pick it in F10 > Game > Mod\n"
         "[WARN ] moddrop: mod 'm40' left the mod list: it holds the first 32 mods by name and 'b second' "
         "comes before it; remove or rename a mod to pick 'm40' in F10 > Game > Mod\n",
         "MOD 'B SECOND' ADDED: PICK IT IN F10; 'M40' LEFT THE LIST"},
        // mods 'a first', 'b second', m10 ... m40: 'z last' is the 34th by name.
        {"z last",
         "[WARN ] moddrop: mod 'z last' added, but it is not listed: the mod list holds the first 32 mods "
         "by name and this is mod 34; remove or rename a mod to pick it in F10 > Game > Mod\n",
         "MOD 'Z LAST' ADDED: NOT LISTED (OVER 32 MODS)"},
    };
    // The cases build on one another: each added mod stays in the root and shifts the places for
    // the next, so their order must not change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(in + "/" + c.name + "/.import/mod.json", "{}");
        mdJob j;
        std::string log;
        ASSERT_EQ(intake(in + "/" + c.name, &j, &log), 1) << log;
        testing::internal::CaptureStderr();
        // The report is captured apart from the intake, so the full text can be compared and an
        // extra line would fail the test.
        mdReport(&j);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(notice(), c.notice);
    }
    // Dropped patches imported into the 35th place, and into the third, which pushes m39 out
    // (the 33rd of 'a first', 'b second', 'c patch', m10 ... m40, 'z last', 'zz patch').
    const struct {
        const char* stem;
        std::string log;
        const char* notice;
    } imported[] = {
        {"zz patch",
         "[WARN ] moddrop: mod 'zz patch' imported, but it is not listed: the mod list holds the first 32 "
         "mods by name and this is mod 35; remove or rename a mod to pick it in F10 > Game > Mod\n",
         "MOD 'ZZ PATCH' IMPORTED: NOT LISTED (OVER 32 MODS)"},
        {"c patch",
         "[INFO ] moddrop: mod 'c patch' imported; pick it in F10 > Game > Mod\n"
         "[WARN ] moddrop: mod 'm39' left the mod list: it holds the first 32 mods by name and 'c patch' "
         "comes before it; remove or rename a mod to pick 'm39' in F10 > Game > Mod\n",
         "MOD 'C PATCH' IMPORTED: PICK IT IN F10; 'M39' LEFT THE LIST"},
    };
    // No converter runs here. The files an import would leave are written by hand and the job is
    // filled in to match, so the report alone is under test.
    for (const auto& c : imported) {
        SCOPED_TRACE(c.stem);
        // A stamp without an error line together with the manifest is what the report takes as a
        // finished import.
        put(mods() + "/" + c.stem + "/IMPORT.txt", "importer: 3\n");
        put(mods() + "/" + c.stem + "/.import/mod.json", "{}");
        mdJob j = {};
        snprintf(j.root, sizeof j.root, "%s", mods().c_str());
        snprintf(j.stem, sizeof j.stem, "%s", c.stem);
        j.kind = 1;
        testing::internal::CaptureStderr();
        mdReport(&j);
        // Before 'c patch' the 32 listed mods end at m39: two names and then the 30 from m10 to
        // m39. The new name takes third place and m39 becomes the 33rd; m40 was already off the
        // list and is not reported again.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        EXPECT_EQ(notice(), c.notice);
    }
}

TEST(DropCopy, ACopyNeverReplacesAnEntryNorWritesThroughALink) {
    tst::TempDir dir;
    put(dir.file("src"), "new");
    put(dir.file("dst"), "old");
    put(dir.file("target"), "outside");
    fs::create_symlink(dir.file("target"), dir.file("link"));
    // An existing destination makes the copy return 0 and leaves the old content in place.
    EXPECT_EQ(mdCopyFile(dir.file("src").c_str(), dir.file("dst").c_str()), 0);
    // The destination is a link to an existing file; opened in the ordinary way it would overwrite
    // "outside".
    EXPECT_EQ(mdCopyFile(dir.file("src").c_str(), dir.file("link").c_str()), 0);
    // A link is refused as a source too, and the failed call must not leave an empty "fresh"
    // behind.
    EXPECT_EQ(mdCopyFile(dir.file("link").c_str(), dir.file("fresh").c_str()), 0);
    EXPECT_EQ(tst::readFile(dir.file("dst")), "old");
    EXPECT_EQ(tst::readFile(dir.file("target")), "outside");
    EXPECT_FALSE(fs::exists(dir.file("fresh")));
    // The same destination works with a plain source, so the refusal above was due to the link.
    EXPECT_EQ(mdCopyFile(dir.file("src").c_str(), dir.file("fresh").c_str()), 1);
    EXPECT_EQ(tst::readFile(dir.file("fresh")), "new");
}

TEST(DropCopy, RemovalDeletesLinksAndNeverWhatTheyPointAt) {
    tst::TempDir dir;
    put(dir.file("outside/keep.txt"), "keep");
    put(dir.file("tree/a/b.txt"), "b");
    // A link to a folder is the risky case: a removal that descended into it would delete
    // keep.txt. The link itself has to be unlinked.
    fs::create_symlink(dir.file("outside"), dir.file("tree/a/to-outside"));
    fs::create_symlink(dir.file("outside/keep.txt"), dir.file("tree/file-link"));
    mdRemoveTree(dir.file("tree").c_str());
    // symlink_status also notices a leftover that is a dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("tree"))));
    EXPECT_EQ(tst::readFile(dir.file("outside/keep.txt")), "keep");
    mdRemoveTree(dir.file("missing").c_str()); // left alone
}

// One row for mdReport: the state left on disk (stamp and manifest), the kind of job, and the
// exact log and notice expected.
struct ReportCase {
    const char* what;
    int kind;
    const char* stamp; // nullptr: none
    bool manifest;
    std::string log;
    const char* notice;
};

TEST(DropReport, TheOutcomeComesFromTheImportStamp) {
    tst::TempDir dir;
    const std::string root = dir.path();
    // The hint that ends the import-failed messages. The case without a stamp lacks it, as there
    // is no IMPORT.txt to read.
    const std::string see = " (see " + root + "/Neat/IMPORT.txt; delete that folder to retry)";
    // For kind 1 the stamp decides first: none means that no import ran. An error line means
    // failure even with a manifest present, and the last such line is quoted without its leading
    // spaces and "\r". A stamp without errors still needs the manifest. The prepared folder, kind
    // 2, is reported as added without a stamp.
    const std::vector<ReportCase> cases = {
        {"prepared folder", 2, nullptr, true,
         "[INFO ] moddrop: mod 'Neat' added; pick it in F10 > Game > Mod\n",
         "MOD 'NEAT' ADDED: PICK IT IN F10"},
        {"no stamp", 1, nullptr, false,
         "[ERROR] moddrop: mod 'Neat' not imported: the converter or the base ROM is missing (see the "
         "rommod/romconvert lines above); the file stays in the mods folder and is retried at the next "
         "launch\n",
         "MOD 'NEAT' NOT IMPORTED: NO CONVERTER"},
        {"imported", 1, "importer: 3\n", true,
         "[INFO ] moddrop: mod 'Neat' imported; pick it in F10 > Game > Mod\n",
         "MOD 'NEAT' IMPORTED: PICK IT IN F10"},
        {"stamp without a manifest", 1, "importer: 3\n", false,
         "[ERROR] moddrop: mod 'Neat' import failed: the import wrote no .import/mod.json" + see + "\n",
         "MOD 'NEAT' IMPORT FAILED"},
        {"the last error line", 1, "importer: 3\nerror: first\nerror:   base ROM does not match\r\n", true,
         "[ERROR] moddrop: mod 'Neat' import failed: base ROM does not match" + see + "\n",
         "MOD 'NEAT' IMPORT FAILED"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the stamp and manifest of the row before, which would otherwise decide this one.
        fs::remove_all(root + "/Neat");
        fs::create_directories(root + "/Neat");
        if (c.stamp != nullptr) {
            put(root + "/Neat/IMPORT.txt", c.stamp);
        }
        if (c.manifest) {
            put(root + "/Neat/.import/mod.json", "{}");
        }
        // Zeroed first, so the fields that are not set below do not hold leftover values.
        mdJob j = {};
        snprintf(j.root, sizeof j.root, "%s", root.c_str());
        snprintf(j.stem, sizeof j.stem, "Neat");
        snprintf(j.name, sizeof j.name, "Neat.bps");
        j.kind = c.kind;
        testing::internal::CaptureStderr();
        mdReport(&j);
        const std::string log = testing::internal::GetCapturedStderr();
        // Compares the whole output, so a second, unexpected line fails the row too.
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(notice(), c.notice);
    }
}

} // namespace
