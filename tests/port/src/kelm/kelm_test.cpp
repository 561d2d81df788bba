// Finding the dump: search depths and byte order, the files-folder form, the readme, archives
// counted and unpacked once into the cache (7zz-made), the key that names a dump elsewhere,
// the switches with their environment variables (in child processes), and the arena.
#include "kelm/kelm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/config.h"
#include "fixtures.h"
#include "kelm/kelm_testhooks.h"
#include "process.h"
#include "sevenz.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

// Runs the dump finder in a scratch working folder and checks what it locates, creates and logs.
// Most tests set the pack string or the keys, call kelmInit() inside stderrOf so that its messages
// can be matched, and then compare found() with the expected folder. The module keeps its state
// for the whole process, so a second start within one test is made with kelmTestReset(), followed
// by the keys or the pack string the case needs. Tests that set environment variables or use up
// the arena run in a forked child and hand their findings back as one small integer.
char s_packBuf[66];

// Sets "Video.TexturePack", registering it when the video settings are not linked in.
void setPack(const char* value) {
    // Carries the new value into the callback and brings back whether the key was met.
    struct Ctx {
        const char* value;
        bool done;
    } ctx{value, false};
    // The callback captures nothing, so all it needs travels through the last argument as an
    // untyped pointer to ctx.
    configForEachOption(
        [](const char* key, int type, void* v, double, double, double, const char*, const char**, void* c) {
            auto* x = static_cast<Ctx*>(c);
            if (type == CONFIG_STRING && std::strcmp(key, "Video.TexturePack") == 0) {
                // The limit equals the size of s_packBuf: a value longer than 65 characters is cut
                // and still ends in a zero.
                std::snprintf(static_cast<char*>(v), 66, "%s", x->value);
                x->done = true;
            }
        },
        &ctx);
    if (!ctx.done) {
        // Registration takes the address of the buffer, which therefore has to be static. The
        // value is written afterwards, so it replaces whatever registering left there.
        configRegisterString("Video.TexturePack", s_packBuf, sizeof s_packBuf);
        std::snprintf(s_packBuf, sizeof s_packBuf, "%s", value);
    }
}

// Each test runs in a fresh working folder with fresh module state.
class KelmDiscovery : public ::testing::Test {
  protected:
    // The tests name their folders relative to the working folder, so it has to be the scratch
    // folder before anything is created. The old one is saved first so that TearDown can go back
    // to it.
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
        kelmTestReset();
        setPack("");
        // A variable inherited from the shell that runs the tests would override the keys and
        // change the expected answers.
        for (const char* v : {"QF_KELMDUMP", "QF_KLCHARS", "QF_KLGUNS", "QF_KLPROPS", "QF_KLROOMS"}) {
            unsetenv(v);
        }
    }
    // Runs before the members are destroyed, so the scratch folder is no longer the working folder
    // when dir_ goes away.
    void TearDown() override { fs::current_path(old_); }

    // Makes the smallest tree the tests treat as a dump: files/new and files/original side by
    // side. The char folder is what an archive needs as well before it is unpacked.
    static void mkdump(const std::string& root) {
        fs::create_directories(root + "/files/new/char");
        fs::create_directories(root + "/files/original");
    }
    static std::string found() {
        const char* f = kelmDumpFiles();
        return f != nullptr ? f : "<none>";
    }

    tst::TempDir dir_;
    fs::path old_;
};

TEST_F(KelmDiscovery, OffWithoutPackOrHdTouchesNothing) {
    mkdump("added-content/Vosk");
    const std::string log = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(log.find("kelm: experimental importer off (Video.TexturePack=kelm in the ini turns it on)"),
              std::string::npos)
        << log;
    EXPECT_EQ(found(), "<none>");
    EXPECT_FALSE(fs::exists("added-content/WHAT GOES HERE.txt"));
    EXPECT_FALSE(fs::exists("data"));
}

TEST_F(KelmDiscovery, SearchDepthsFormsAndOrder) {
    struct Case {
        std::vector<std::string> dumps; // dump roots to make
        std::string files;              // the files folder found, or "<none>"
    };
    // A dump may be added-content itself or lie one or two folders below it; a third level is not
    // searched. The pair b and a is created in reverse, so creation order cannot explain the
    // result. The pair B and a shows plain byte order: 'B' is 0x42 and sorts before 'a' at 0x61.
    // Folders that start with a dot are passed over.
    const Case cases[] = {
        {{"added-content"}, "added-content/files"},
        {{"added-content/Vosk"}, "added-content/Vosk/files"},
        {{"added-content/one/Vosk"}, "added-content/one/Vosk/files"},
        {{"added-content/one/two/Vosk"}, "<none>"},
        {{"added-content/b/Vosk", "added-content/a/Vosk"}, "added-content/a/Vosk/files"},
        {{"added-content/B/Vosk", "added-content/a/Vosk"}, "added-content/B/Vosk/files"},
        {{"added-content/.hidden/Vosk"}, "<none>"},
    };
    for (const Case& c : cases) {
        // A dump left by the case before would be found again and hide a failure.
        fs::remove_all("added-content");
        kelmTestReset();
        // The arguments are the HD, characters and guns keys and the dump path. HD alone is enough
        // to start a search, so the pack string can stay empty.
        kelmTestSetKeys(1, 0, 1, "");
        for (const std::string& d : c.dumps) {
            mkdump(d);
        }
        tst::stderrOf([] { kelmInit(); });
        EXPECT_EQ(found(), c.files) << c.dumps[0];
    }
    // The files folder itself, found by the search one level down.
    fs::remove_all("added-content");
    kelmTestReset();
    kelmTestSetKeys(1, 0, 1, "");
    fs::create_directories("added-content/x/files/new");
    fs::create_directories("added-content/x/files/original");
    fs::create_directories("added-content/y/files/new"); // no original: not a dump
    // dumpAt is called directly here, and a hit also records the folder, which is why found()
    // changes without a kelmInit().
    EXPECT_EQ(dumpAt("added-content/x/files"), 1);
    EXPECT_EQ(found(), "added-content/x/files");
    // Having files/new without files/original is refused in both forms, whether the path names the
    // files folder or its parent.
    EXPECT_EQ(dumpAt("added-content/y/files"), 0);
    EXPECT_EQ(dumpAt("added-content/y"), 0);
}

// Checks the text written on the first start and then that a later start leaves an existing file
// alone.
TEST_F(KelmDiscovery, ReadmeWrittenOnceWithCrLf) {
    setPack("kelm");
    const std::string log = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(log.find("kelm: Video.TexturePack=kelm but no KELM dump (files/new + files/original) found in "
                       "'added-content'"),
              std::string::npos)
        << log;
    const std::string text = tst::readFile("added-content/WHAT GOES HERE.txt");
    // rfind with position 0 can only match at the very start, so this is a prefix test.
    EXPECT_EQ(text.rfind("Optional HD textures from your own copy of Quillfern Vex (", 0), 0u);
    EXPECT_NE(text.find(").\r\n\r\nPut the UNPACKED game folder (the one named \"Vosk\", containing "
                        "default.xex and a\r\n"),
              std::string::npos);
    EXPECT_NE(
        text.find(
            "\r\napplies on the next start. Mod.KelmDump in tamro.ini can point at a dump elsewhere.\r\n"),
        std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    size_t lines = 0;
    // Counts line ends by stepping past both characters of each pair, so one pair is never counted
    // twice.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) {
        lines++;
    }
    EXPECT_EQ(lines, 17u);
    EXPECT_EQ(text.find('\n', 0), text.find("\r\n") + 1) << "no bare line feeds";
    // The folders it names are written as the program and a Linux shell write them.
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;
    for (const char* path : {"deep, so added-content/Vosk and added-content/something/Vosk both work.",
                             "it is unpacked once into data/kelm-cache and reused.",
                             "converts the textures into mods/kelm/textures (a few seconds)"}) {
        EXPECT_NE(text.find(path), std::string::npos) << path;
    }
    // Stands for a readme the user has edited. The reset makes the next kelmInit() behave like a
    // new start, which must not overwrite it.
    ASSERT_TRUE(tst::writeFile("added-content/WHAT GOES HERE.txt", "mine"));
    kelmTestReset();
    setPack("kelm");
    tst::stderrOf([] { kelmInit(); });
    EXPECT_EQ(tst::readFile("added-content/WHAT GOES HERE.txt"), "mine");
}

TEST_F(KelmDiscovery, FallbackFolderWhenAddedContentCannotBeMade) {
    // A file in the way of "added-content": the folder under data/ is used, or, without data/,
    // the importer stays off.
    ASSERT_TRUE(tst::writeFile("added-content", "a file"));
    setPack("kelm");
    std::string log = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(log.find("kelm: cannot create 'added-content'; importer off"), std::string::npos) << log;
    // The plain file is still in the way of added-content; the only difference on the second start
    // is that data/ exists to hold the fallback.
    fs::create_directories("data");
    kelmTestReset();
    log = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(log.find("kelm: using fallback folder 'data/added-content'"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists("data/added-content/WHAT GOES HERE.txt"));
}

// With only the HD key set, the importer looks in the fallback folder but creates nothing. Making
// the folders and the readme is left to the case where the pack string asks for the importer.
TEST_F(KelmDiscovery, HdWantedWithoutPackUsesTheFallbackFolderUncreated) {
    kelmTestSetKeys(1, 0, 1, "");
    const std::string log = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(log.find("kelm: no KELM dump in 'data/added-content' (Mod.KelmDump names one elsewhere)"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists("data/added-content"));
    EXPECT_FALSE(fs::exists("added-content"));
}

TEST_F(KelmDiscovery, NineArchivesCountedEightRecorded) {
    fs::create_directories("added-content/deep");
    // Nine names go in for eight slots. The contents are not real archives, so each attempt to
    // read one must fail without creating a cache folder.
    for (int i = 1; i <= 9; i++) {
        ASSERT_TRUE(tst::writeFile("added-content/a" + std::to_string(i) + ".7z", "not an archive"));
    }
    ASSERT_TRUE(tst::writeFile("added-content/deep/b.zip", "x"));
    ASSERT_TRUE(tst::writeFile("added-content/c.7Z", "case counts"));
    setPack("kelm");
    const std::string log = tst::stderrOf([] { kelmInit(); });
    EXPECT_EQ(kelmTestArchiveCount(), 8);
    // The recorded names come in byte order, a1 to a8, so a9 and c.7Z are the ones without a slot.
    EXPECT_STREQ(kelmTestArchive(0), "added-content/a1.7z");
    EXPECT_STREQ(kelmTestArchive(7), "added-content/a8.7z");
    EXPECT_NE(log.find("found in 'added-content'; archives found there must be unpacked first"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists("data/kelm-cache")) << "no archive held files/new/char/";
    // The same files again with HD wanted and the pack string empty, which ends in a different
    // message.
    kelmTestReset();
    kelmTestSetKeys(1, 0, 1, "");
    setPack("");
    const std::string quiet = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(quiet.find("kelm: archive(s) in 'added-content' hold no Quillfern release"), std::string::npos)
        << quiet;
}

TEST_F(KelmDiscovery, WantedEntries) {
    struct Case {
        const char* name;
        int want;
    };
    // Case and the kind of slash do not matter, but a folder name has to match as a whole:
    // char_hits is not char, and newer is not new. Besides the two trees, default.xex is kept too.
    const Case cases[] = {
        {"Vosk/files/new/char/a.bin", 1}, {"VOSK\\FILES\\NEW\\CHAR\\A.BIN", 1}, {"Vosk/files/original/x", 1},
        {"Vosk/default.xex", 1},          {"Vosk/files/new/char_hits/x", 0},    {"Vosk/media/movie.bik", 0},
        {"Vosk/files/newer/x", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wantEntry(c.name, nullptr), c.want) << c.name;
    }
}

// 7zz-made archives of a dump: unpacked once, reused, unpacked again (alone) when changed.
TEST_F(KelmDiscovery, ArchiveUnpackedOnceAndReplacedWhenChanged) {
    mkdump("src/Vosk");
    fs::create_directories("src/Vosk/files/new/char_hits");
    ASSERT_TRUE(tst::writeFile("src/Vosk/default.xex", "xex"));
    ASSERT_TRUE(tst::writeFile("src/Vosk/files/new/char/body.bin", "body"));
    // This file and media.bin go into the archive only to show that the unpacking filter leaves
    // them out.
    ASSERT_TRUE(tst::writeFile("src/Vosk/files/new/char_hits/skip.bin", "skip"));
    ASSERT_TRUE(tst::writeFile("src/Vosk/files/original/old.bin", "old"));
    ASSERT_TRUE(tst::writeFile("src/Vosk/media.bin", "not wanted"));
    fs::create_directories("added-content");
    // 7zz runs inside src so that the stored names begin with Vosk. The archive path must be
    // absolute for that reason, since a relative one would be resolved below src.
    ASSERT_TRUE(
        tst::run7zz({"a", "-bso0", "-bsp0", fs::absolute("added-content/Dump.7z").string(), "Vosk"}, "src"));
    setPack("");
    kelmTestSetKeys(1, 0, 1, "");
    std::string log = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(log.find("kelm: unpacking 'added-content/Dump.7z' into 'data/kelm-cache/Dump'"),
              std::string::npos)
        << log;
    EXPECT_EQ(found(), "data/kelm-cache/Dump/Vosk/files");
    EXPECT_EQ(tst::readFile("data/kelm-cache/Dump/Vosk/files/new/char/body.bin"), "body");
    EXPECT_FALSE(fs::exists("data/kelm-cache/Dump/Vosk/files/new/char_hits"));
    EXPECT_FALSE(fs::exists("data/kelm-cache/Dump/Vosk/media.bin"));
    struct stat st;
    // The marker file holds the size and modification time of the archive. Comparing with stat
    // shows that it describes this very file, which is what the next start checks before it reuses
    // the copy.
    ASSERT_EQ(stat("added-content/Dump.7z", &st), 0);
    EXPECT_EQ(tst::readFile("data/kelm-cache/Dump/.unpacked"),
              "kelm-unpack 1 size=" + std::to_string(st.st_size) + " mtime=" + std::to_string(st.st_mtime) +
                  "\n");

    // Same archive, new start: the marker still matches, so the copy is reused and no "unpacking"
    // message may appear.
    kelmTestReset();
    kelmTestSetKeys(1, 0, 1, "");
    log = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(log.find("kelm: 'added-content/Dump.7z' already unpacked in 'data/kelm-cache/Dump'"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("unpacking"), std::string::npos);

    // A different archive under the same name: the old copy goes first.
    fs::remove_all("src/Vosk/files/new/char");
    fs::create_directories("src/Vosk/files/new/char");
    // The content is longer on purpose. Modification times are compared in whole seconds and both
    // archives may be made within the same second, so the size has to tell them apart.
    ASSERT_TRUE(tst::writeFile("src/Vosk/files/new/char/other.bin", "other, and longer"));
    // The 7zz command "a" adds to an archive that already exists, so without this removal body.bin
    // would still be inside the new one.
    fs::remove("added-content/Dump.7z");
    ASSERT_TRUE(
        tst::run7zz({"a", "-bso0", "-bsp0", fs::absolute("added-content/Dump.7z").string(), "Vosk"}, "src"));
    kelmTestReset();
    kelmTestSetKeys(1, 0, 1, "");
    log = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(log.find("unpacking"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists("data/kelm-cache/Dump/Vosk/files/new/char/other.bin"));
    EXPECT_FALSE(fs::exists("data/kelm-cache/Dump/Vosk/files/new/char/body.bin")) << "two dumps mixed";
}

// The archive is a valid 7z with files/original in it, but nothing below files/new/char. It is
// judged by its listing, so not even an empty cache folder is left behind.
TEST_F(KelmDiscovery, ArchiveWithoutCharactersIsNeverUnpacked) {
    fs::create_directories("src/Vosk/files/original");
    ASSERT_TRUE(tst::writeFile("src/Vosk/files/original/a.bin", "a"));
    fs::create_directories("added-content");
    ASSERT_TRUE(tst::run7zz(
        {"a", "-bso0", "-bsp0", fs::absolute("added-content/NoChars.7z").string(), "Vosk"}, "src"));
    setPack("kelm");
    tst::stderrOf([] { kelmInit(); });
    EXPECT_EQ(found(), "<none>");
    EXPECT_FALSE(fs::exists("data/kelm-cache/NoChars"));
}

TEST_F(KelmDiscovery, UnusableArchiveNamesAndLongPathsAreRefused) {
    fs::create_directories("in");
    // Taking .7z off the last part of these names leaves "..", an empty string and ".". Used as a
    // folder below data/kelm-cache, each would mean the cache folder itself or its parent. The
    // third name also shows that a backslash counts as a separator, although on Linux it is simply
    // part of the file name.
    for (const char* name : {"in/...7z", "in/.7z", "in\\..\\..7z"}) {
        ASSERT_TRUE(tst::writeFile(name, "x"));
        std::string log = tst::stderrOf([&] { EXPECT_EQ(unpackAndFind(name), 0) << name; });
        EXPECT_NE(log.find("has no usable name"), std::string::npos) << name << ": " << log;
    }
    EXPECT_FALSE(fs::exists("data")) << "nothing unpacked into the cache folder itself";
    // A base path that fills the buffer: its cut form would name another folder.
    const std::string longBase = "added-content/" + std::string(740, 'd');
    EXPECT_EQ(dumpAt(longBase.c_str()), 0);
    EXPECT_EQ(found(), "<none>");
}

TEST_F(KelmDiscovery, DumpKeyNamesAFolderElsewhere) {
    mkdump("elsewhere/Vosk");
    struct Case {
        const char* key;
        std::string files;
        const char* line;
    };
    // The key may name the dump or its files folder, but it is not searched below. The third case
    // names the parent of a dump, so it falls back to the normal search and finds nothing.
    const Case cases[] = {
        {"elsewhere/Vosk", "elsewhere/Vosk/files", "kelm: dump found at 'elsewhere/Vosk/files'"},
        {"elsewhere/Vosk/files", "elsewhere/Vosk/files", "kelm: dump found at 'elsewhere/Vosk/files'"},
        {"elsewhere", "<none>",
         "kelm: Mod.KelmDump 'elsewhere' holds no files/new + files/original; searching "
         "'data/added-content'"},
    };
    for (const Case& c : cases) {
        kelmTestReset();
        kelmTestSetKeys(1, 0, 1, c.key);
        const std::string log = tst::stderrOf([] { kelmInit(); });
        EXPECT_EQ(found(), c.files) << c.key;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    // No reset comes before this call, so the key from the last case still applies and the closing
    // message has to mention it.
    const std::string log = tst::stderrOf([] { kelmInit(); });
    EXPECT_NE(log.find("; Mod.KelmDump 'elsewhere' neither (Mod.KelmDump names one elsewhere)"),
              std::string::npos)
        << log;
}

// Switches read the environment at each call; each case runs in a child of its own.
TEST_F(KelmDiscovery, SwitchesAndTheirVariables) {
    // hd, chars and guns are the keys, env is set on top of them, and the want fields are the four
    // answers expected.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> env;
        int hd, chars, guns;
        bool dump;
        int wantOn, wantChars, wantGuns, wantProps;
    };
    // Guns need both the HD key and their own, while props follow HD alone. A variable that is set
    // and not empty wins over the keys in either direction. Without a dump everything is off, even
    // what a variable asks for; QF_KELMDUMP counts as a dump although its path does not exist.
    const Case cases[] = {
        {"HD on with a dump", {}, 1, 0, 1, true, 1, 0, 1, 1},
        {"HD off", {}, 0, 1, 1, true, 0, 0, 0, 0},
        {"QF_KLCHARS=1 overrides the keys", {{"QF_KLCHARS", "1"}}, 0, 0, 1, true, 0, 1, 0, 0},
        {"QF_KLCHARS=0 always off", {{"QF_KLCHARS", "0"}}, 1, 1, 1, true, 1, 0, 1, 1},
        {"QF_KLGUNS=0 and QF_KLPROPS=yes",
         {{"QF_KLGUNS", "0"}, {"QF_KLPROPS", "yes"}},
         0,
         0,
         1,
         true,
         0,
         0,
         0,
         1},
        {"an empty variable is unset", {{"QF_KLCHARS", ""}}, 1, 1, 0, true, 1, 1, 0, 1},
        {"no dump: all off", {{"QF_KLCHARS", "1"}, {"QF_KLPROPS", "1"}}, 1, 1, 1, false, 0, 0, 0, 0},
        {"QF_KELMDUMP stands for a dump",
         {{"QF_KELMDUMP", "/nowhere"}, {"QF_KLCHARS", "1"}},
         1,
         0,
         1,
         false,
         1,
         1,
         1,
         1},
    };
    for (const Case& c : cases) {
        if (c.dump) {
            mkdump("added-content/Vosk");
        } else {
            fs::remove_all("added-content");
        }
        // Variables and module state set in the child vanish with it, so no case can affect the
        // next.
        const int got = tst::runForked([&] {
            kelmTestReset();
            kelmTestSetKeys(c.hd, c.chars, c.guns, "");
            for (const auto& [k, v] : c.env) {
                setenv(k, v, 1);
            }
            setPack("kelm");
            std::string log = tst::stderrOf([] { kelmInit(); });
            int bits = 0;
            log = tst::stderrOf([&] {
                // Each answer must be 0 or 1 to stay within its own bit. The first case gives 1
                // for HD, 0 for characters, 4 for guns and 8 for props, 13 in all.
                bits = kelmHdOn() | kelmHdCharsWanted() << 1 | kelmHdGunsWanted() << 2 |
                       kelmHdPropsWanted() << 3;
            });
            return bits;
        });
        EXPECT_EQ(got, c.wantOn | c.wantChars << 1 | c.wantGuns << 2 | c.wantProps << 3) << c.what;
    }
}

// An early question gets "off" without fixing that answer, so the same question after kelmInit()
// can still turn on. From then on the decision is kept, and asking again logs nothing.
TEST_F(KelmDiscovery, HdOnBeforeInitIsNotCached) {
    mkdump("added-content/Vosk");
    kelmTestSetKeys(1, 0, 1, "");
    std::string log = tst::stderrOf([] { EXPECT_EQ(kelmHdOn(), 0); });
    EXPECT_NE(log.find("kelm: kelmHdOn() asked before kelmInit(); answering off, not cached"),
              std::string::npos);
    tst::stderrOf([] { kelmInit(); });
    log = tst::stderrOf([] { EXPECT_EQ(kelmHdOn(), 1); });
    EXPECT_NE(log.find("kelm: HD level + props on (Mod.KelmHd = 1, dump 'added-content/Vosk/files')"),
              std::string::npos)
        << log;
    log = tst::stderrOf([] { EXPECT_EQ(kelmHdOn(), 1); });
    EXPECT_EQ(log, "") << "decided once";
}

TEST_F(KelmDiscovery, RoomsNeedTheBigMemoryLayout) {
    mkdump("added-content/Vosk");
    for (const char* big : {"0", "1"}) {
        // Each value of QF_BIGDRAM needs a process of its own, because the warning is given once
        // per process and would be missing from the second round.
        const int got = tst::runForked([&] {
            setenv("QF_BIGDRAM", big, 1);
            kelmTestSetKeys(1, 0, 1, "");
            tst::stderrOf([] { kelmInit(); });
            int first = 0;
            const std::string log1 = tst::stderrOf([&] { first = kelmHdRoomsWanted(); });
            const std::string log2 = tst::stderrOf([] { kelmHdRoomsWanted(); });
            const bool warned = log1.find("kelm: HD level needs the big memory layout") != std::string::npos;
            // Bit 0 is the answer, bit 1 says the first call warned, and bit 2 says the second
            // call warned again. The small layout must give 2, off with one warning, and the big
            // layout must give 1.
            return first | (warned ? 2 : 0) | (log2.find("big memory") != std::string::npos ? 4 : 0);
        });
        EXPECT_EQ(got, big[0] == '1' ? 1 : 2) << "QF_BIGDRAM=" << big;
    }
}

TEST_F(KelmDiscovery, ArenaRoundsAndRefusesWithoutConsuming) {
    // Space taken from the arena is not given back here, so the child uses it up without affecting
    // other tests. Each return value names the check that failed.
    const int got = tst::runForked([] {
        auto* a = static_cast<unsigned char*>(kelmArenaAlloc(1));
        auto* b = static_cast<unsigned char*>(kelmArenaAlloc(1));
        // Requests are rounded up to 16 bytes, so two requests of one byte lie 16 apart.
        if (a == nullptr || b == nullptr || b - a != 16 || (reinterpret_cast<uintptr_t>(a) & 15) != 0) {
            return 1;
        }
        // The base lies on a multiple of 64 GiB. This can be tested on a only because it is the
        // first block handed out.
        if (reinterpret_cast<uintptr_t>(a) % (uint64_t(64) << 30) != 0) {
            return 2;
        }
        // The rounding bytes are zero as well, which is why the last byte of b is read and not
        // just its first.
        if (a[0] != 0 || b[15] != 0) {
            return 3;
        }
        // 256 MiB - 32 remain: one byte more is refused and changes nothing.
        if (kelmArenaAlloc(268435456 - 32 + 1) != nullptr) {
            return 4;
        }
        // Landing right behind b shows that the refused request took nothing. Its 17 bytes round
        // up to 32, which brings the total used to 64.
        auto* c = static_cast<unsigned char*>(kelmArenaAlloc(17));
        if (c != b + 16) {
            return 5;
        }
        // Exactly the rest is granted, so the arena can be filled to its last byte, and after that
        // even one byte is refused.
        if (kelmArenaAlloc(268435456 - 64) == nullptr || kelmArenaAlloc(1) != nullptr) {
            return 6;
        }
        return 0;
    });
    EXPECT_EQ(got, 0);
}

} // namespace
