// Mod archives: ZIPs from zip and crafted ones, 7z from 7zz, compared with unzip and 7zz x;
// the safety table of names, links, caps and corrupt entries; the candidate search.
#include "mods/modarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kelm/kelmarchive.h"
#include "mods/rompatch.h"
#include "alloc_count.h"
#include "process.h"
#include "sevenz.h"
#include "tempdir.h"
#include "zipmake.h"

namespace {

namespace fs = std::filesystem;

// The standard fixes what mt19937 yields for a seed, so a seed gives the same bytes on each run
// and platform. The bytes hardly compress, so an archive of them stays about as large as n: 30000
// bytes leave room to cut a file at byte 20000 and still be inside packed data.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = char(rng() & 0xFF);
    }
    return s;
}

// The counterpart to randomBytes: five repeated words compress well, so a deflated entry really
// differs from a stored one. The same seed gives the same text.
std::string textBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* words[] = {"patch ", "rom ", "mod ", "level ", "texture\n"};
    std::string s;
    while (s.size() < n) {
        // The 5 must match the number of words above; a larger divisor would read past the array.
        s += words[rng() % 5];
    }
    // The loop stops on a whole word and can overshoot by up to 7 bytes (the longest word has 8),
    // so the last word is cut to make the length exactly n.
    s.resize(n);
    return s;
}

// Makes the missing parent folders first, so a test can name a deep path in one call. ASSERT_TRUE
// needs a function returning void, and on failure it leaves put alone: the calling test is marked
// failed but runs on.
void put(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(tst::writeFile(path, data));
}

// What one extraction produced: n is the return value of modArchiveExtract (the number of files
// written, or negative when refused), reason is the text it put in the caller's buffer, and log is
// what it printed to stderr meanwhile.
struct Result {
    int n;
    std::string reason;
    std::string log;
};

// Runs modArchiveExtract with stderr captured, so that tests can check the warnings about skipped
// entries as well as the result. GoogleTest allows one stderr capture at a time, so the capture
// has to be closed before the function returns.
Result extract(const std::string& archive, const std::string& dest) {
    // Starts empty, so an extraction that sets no reason compares equal to the "" that the
    // successful rows expect.
    char reason[300] = "";
    testing::internal::CaptureStderr();
    Result r;
    r.n = modArchiveExtract(archive.c_str(), dest.c_str(), reason, sizeof reason);
    r.log = testing::internal::GetCapturedStderr();
    r.reason = reason;
    return r;
}

// Runs an outside tool and reports its output if it fails. The working folder matters: the
// archivers are given relative names such as ".", so cwd decides which paths end up in the
// archive. EXPECT_EQ does not stop the test, so callers wrap the result in ASSERT_TRUE when they
// need the archive.
bool runTool(const std::vector<std::string>& argv, const std::string& cwd) {
    tst::ProcessOptions opt;
    opt.cwd = cwd;
    auto r = tst::runProcess(argv, opt);
    EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err << r.out;
    return r.exitCode == 0;
}

// The ending is matched without regard to case, and something must stand before the dot: "a.zip"
// and "B.7Z" pass, while ".zip" and a bare "zip" do not. A longer ending such as ".zipx" does not
// count as ".zip".
TEST(ModArchiveNames, SupportedNames) {
    const struct {
        const char* path;
        int ok;
    } cases[] = {{"a.zip", 1}, {"A.ZIP", 1}, {".zip", 0}, {"a.7z", 1},   {"B.7Z", 1},
                 {".7z", 0},   {"a.rar", 0}, {"zip", 0},  {"a.zipx", 0}, {"", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(modArchiveIsSupported(c.path), c.ok) << c.path;
    }
}

// The rules hold for every part of the path, split at either slash: "dir./x" fails because of its
// first part. Device names are refused in any letter case and with any extension ("dir/Nul.bin"),
// but the whole stem must match, so "COM10" and "CONSOLE.txt" pass. Control characters, bytes
// outside ASCII and a trailing dot or space are refused; a doubled slash and a leading dot are
// allowed.
TEST(ModArchiveNames, SafeNameRules) {
    const struct {
        const char* name;
        int safe;
    } cases[] = {
        {"mod/patch.bps", 1}, {"a\\b\\c.txt", 1}, {"a//b", 1},        {"..", 0},      {"a/../b", 0},
        {"a\\..\\b", 0},      {"C:x", 0},         {"C:/x", 0},        {"CON.txt", 0}, {"con", 0},
        {"dir/Nul.bin", 0},   {"aux.", 0},        {"COM1.log", 0},    {"lpt9", 0},    {"COM10", 1},
        {"CONSOLE.txt", 1},   {"name.", 0},       {"name ", 0},       {"dir./x", 0},  {"a<b", 0},
        {"a>b", 0},           {"a\"b", 0},        {"a|b", 0},         {"a?b", 0},     {"a*b", 0},
        {"tab\there", 0},     {"\x7f", 0},        {"caf\xC3\xA9", 0}, {".hidden", 1}, {"x.", 0},
        {"ok name.txt", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maNameIsSafe(c.name), c.safe) << c.name;
    }
}

class ModArchiveZip : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so each test has its own folder and
    // may reuse names such as "out" or "o1".
    tst::TempDir dir;
};

// Uses unzip as the reference: both tools unpack the same archive and the two trees must match in
// names and contents. The count of 4 includes the empty file but not the folder entries that zip
// -r also records.
TEST_F(ModArchiveZip, ExtractionEqualsUnzip) {
    put(dir.file("src/mod/patch.bps"), randomBytes(70000, 1));
    put(dir.file("src/mod/notes.txt"), textBytes(200000, 2));
    put(dir.file("src/mod/deep/er/x.bin"), textBytes(300, 3));
    put(dir.file("src/empty.dat"), "");
    // With -0 zip stores entries as they are, -9 asks for its strongest compression, and no option
    // leaves its default level, so the stored and the deflate paths are both run on the same tree.
    const struct {
        const char* name;
        std::vector<std::string> opts;
    } kinds[] = {{"stored", {"-0"}}, {"deflated", {"-9"}}, {"default", {}}};
    for (const auto& k : kinds) {
        std::string zip = dir.file(std::string(k.name) + ".zip");
        std::vector<std::string> argv = {"/usr/bin/zip", "-q", "-r"};
        argv.insert(argv.end(), k.opts.begin(), k.opts.end());
        // The archive is written beside src, not in it, so packing "." cannot pick up the archive
        // itself.
        argv.insert(argv.end(), {zip, "."});
        ASSERT_TRUE(runTool(argv, dir.file("src")));
        std::string ref = dir.file(std::string("ref-") + k.name);
        ASSERT_TRUE(runTool({"/usr/bin/unzip", "-q", zip, "-d", ref}, dir.path()));
        std::string out = dir.file(std::string("out-") + k.name);
        Result r = extract(zip, out);
        EXPECT_EQ(r.n, 4) << k.name << ": " << r.reason;
        EXPECT_TRUE(tst::treeFiles(out) == tst::treeFiles(ref)) << k.name;
    }
}

// One link points outside the tree and one to a file beside it. Neither may be created, and since
// a skipped link is not counted, n is 1 for real.txt alone.
TEST_F(ModArchiveZip, ToolMadeLinksAreNotWrittenOthersAre) {
    put(dir.file("src/real.txt"), "real");
    ASSERT_EQ(symlink("/etc/passwd", dir.file("src/passwd-link").c_str()), 0);
    ASSERT_EQ(symlink("real.txt", dir.file("src/near-link").c_str()), 0);
    std::string zip = dir.file("links.zip");
    // The -y switch stores a link as a link. Without it zip would follow the links and pack the
    // contents of their targets as plain files, and there would be no link entry to skip.
    ASSERT_TRUE(runTool({"/usr/bin/zip", "-q", "-y", "-r", zip, "."}, dir.file("src")));
    std::string out = dir.file("out");
    Result r = extract(zip, out);
    EXPECT_EQ(r.n, 1) << r.reason;
    struct stat st;
    // lstat looks at the name itself and does not follow it, so a failure here means that not even
    // a dangling link was made.
    EXPECT_NE(lstat((out + "/passwd-link").c_str(), &st), 0);
    EXPECT_NE(lstat((out + "/near-link").c_str(), &st), 0);
    EXPECT_EQ(tst::readFile(out + "/real.txt"), "real");
}

TEST_F(ModArchiveZip, Zip64AndSplitArchivesAreRefused) {
    put(dir.file("src/a.bin"), randomBytes(150000, 4));
    std::string z64 = dir.file("big.zip");
    // The -fz switch forces zip64 records even for a small file, so the refusal comes from the
    // format and not from the size of the 150000 bytes.
    ASSERT_TRUE(runTool({"/usr/bin/zip", "-q", "-fz", z64, "a.bin"}, dir.file("src")));
    Result r = extract(z64, dir.file("o1"));
    EXPECT_EQ(r.n, -1);
    EXPECT_EQ(r.reason, "is a zip64 archive (not supported)");

    std::string split = dir.file("split.zip");
    // Pieces of 64 KiB hold 65536 bytes, so 150000 bytes that do not compress need three of them.
    // The piece that keeps the .zip name is the last one and holds the end record, which is where
    // the reader learns of the other disks.
    ASSERT_TRUE(runTool({"/usr/bin/zip", "-q", "-s", "64k", split, "a.bin"}, dir.file("src")));
    r = extract(split, dir.file("o2"));
    EXPECT_EQ(r.n, -1);
    EXPECT_EQ(r.reason, "is a multi-disk archive (not supported)");
}

// An unsafe name costs only its own entry: each of these is logged as it was written, the two good
// ones are still extracted, and the call succeeds with n at 2.
TEST_F(ModArchiveZip, UnsafeNamesAreSkippedWithAWarningTheRestExtracted) {
    const char* unsafe[] = {"../escape.txt", "a/../../escape2.txt", "/abs.txt", "\\abs2.txt", "C:evil.txt",
                            "CON.txt",       "dir/aux.dat",         "trail.",   "sp /x",      "bad\\..\\y"};
    tst::ZipBuilder b;
    for (const char* n : unsafe) {
        b.add(n, "no");
    }
    b.add("good/one.txt", "one").add("win\\style\\two.txt", "two", true);
    std::string zip = dir.file("names.zip");
    put(zip, b.finish());
    // The target is one folder below work, so that an entry climbing out with one "../" would land
    // in work, where the file count below would show it.
    std::string out = dir.file("work/out");
    Result r = extract(zip, out);
    EXPECT_EQ(r.n, 2) << r.reason;
    for (const char* n : unsafe) {
        EXPECT_NE(r.log.find(std::string("modarchive: skipping ") + n + " in " + zip + " (unsafe name)"),
                  std::string::npos)
            << n << "\n"
            << r.log;
    }
    EXPECT_EQ(tst::readFile(out + "/good/one.txt"), "one");
    // A backslash separates folders.
    EXPECT_EQ(tst::readFile(out + "/win/style/two.txt"), "two");
    // Counts the files in work and not just in work/out: "a/../../escape2.txt" would resolve to
    // work/escape2.txt and make this 3.
    EXPECT_EQ(tst::treeFiles(dir.file("work")).size(), 2u);
    EXPECT_FALSE(tst::fileExists(dir.file("escape.txt")));
}

TEST_F(ModArchiveZip, ALinkWithAnEntryBehindItStaysInside) {
    fs::create_directories(dir.file("outside"));
    tst::ZipItem link;
    link.name = "lnk";
    link.data = dir.file("outside");
    // Octal 0120000 is the Unix file type for a symbolic link and 0777 its permissions. The
    // entry's data is then the link's target, here the folder outside.
    link.unixMode = 0120777;
    tst::ZipBuilder b;
    // The order matters: the link comes first, so an extractor that created it would then write
    // planted.txt through it into the outside folder.
    b.add(link).add("lnk/planted.txt", "planted");
    std::string zip = dir.file("l.zip");
    put(zip, b.finish());
    std::string out = dir.file("out");
    Result r = extract(zip, out);
    EXPECT_EQ(r.n, 1) << r.reason;
    EXPECT_TRUE(tst::treeFiles(dir.file("outside")).empty());
    struct stat st;
    ASSERT_EQ(lstat((out + "/lnk").c_str(), &st), 0);
    // The link entry was skipped, so "lnk" exists only as the real folder made to hold
    // planted.txt.
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(tst::readFile(out + "/lnk/planted.txt"), "planted");

    // A link already waiting in the work folder is not written through either.
    std::string out2 = dir.file("out2");
    fs::create_directories(out2);
    ASSERT_EQ(symlink(dir.file("outside").c_str(), (out2 + "/lnk").c_str()), 0);
    // target.txt does not exist, so a plain create that followed this link would make it in the
    // outside folder; the last check of this test would then find it there.
    ASSERT_EQ(symlink(dir.file("outside/target.txt").c_str(), (out2 + "/file.txt").c_str()), 0);
    std::string zip2 = dir.file("l2.zip");
    put(zip2, tst::ZipBuilder().add("lnk/planted.txt", "x").finish());
    r = extract(zip2, out2);
    EXPECT_EQ(r.n, -1);
    EXPECT_EQ(r.reason, "could not write lnk/planted.txt");
    put(zip2, tst::ZipBuilder().add("file.txt", "x").finish());
    r = extract(zip2, out2);
    EXPECT_EQ(r.reason, "could not write file.txt");
    EXPECT_TRUE(tst::treeFiles(dir.file("outside")).empty());
}

// Each row gives an archive, the expected return value and reason, and how many files are on disk
// afterwards. An archive that is refused part way keeps the entries already written, so a failed
// extraction does not mean an empty folder.
TEST_F(ModArchiveZip, CapsAndCorruptEntries) {
    auto many = [](int n) {
        tst::ZipBuilder b;
        for (int i = 0; i < n; i++) {
            b.add("f" + std::to_string(i), "x");
        }
        return b.finish();
    };
    // The claim is 40 MiB (41943040 bytes) against a cap of 33554432, while the data is five
    // bytes. The refusal therefore rests on the size the directory states, before anything is
    // unpacked.
    tst::ZipItem claim40;
    claim40.name = "huge.bin";
    claim40.data = "small";
    claim40.claimedSize = 40 << 20;
    // Unpacks to 3145728 bytes but claims 1000. The expected reason speaks of 65536 decoded bytes,
    // so decoding is given up early and does not run to the end of the stream.
    tst::ZipItem overClaim;
    overClaim.name = "bomb.bin";
    overClaim.data = std::string(3 << 20, 'z');
    overClaim.deflate = true;
    overClaim.claimedSize = 1000;
    // Data and sizes are sound and only the recorded checksum is wrong, so nothing but the CRC
    // comparison can refuse this entry.
    tst::ZipItem badCrc;
    badCrc.name = "crc.bin";
    badCrc.data = textBytes(100000, 5);
    badCrc.deflate = true;
    badCrc.crc = 0x12345678;
    // A stored entry has equal packed and unpacked sizes by definition; 3 bytes of data with a
    // claim of 5 contradict that.
    tst::ZipItem underClaim;
    underClaim.name = "short.bin";
    underClaim.data = "abc";
    underClaim.claimedSize = 5;
    std::string fourFiles;
    tst::ZipBuilder totalB;
    // Each part is 30 MiB, under the 32 MiB cap for one entry. Four make 125829120 bytes, under
    // the total cap of 134217728, and the fifth would make 157286400. Hence the refusal with four
    // files left on disk.
    for (int i = 0; i < 5; i++) {
        tst::ZipItem it;
        it.name = "part" + std::to_string(i);
        it.data = std::string(30 << 20, char('a' + i));
        it.deflate = true;
        totalB.add(it);
    }
    // Holds ok.txt and then the entry with the bad checksum, so ok.txt is already written when the
    // second one fails and one file is left.
    std::string zipOf3 = tst::ZipBuilder().add("ok.txt", "fine").add(badCrc).finish();
    const struct {
        const char* name;
        std::string bytes;
        int n;
        const char* reason;
        int filesLeft;
    } cases[] = {
        {"512 entries are fine", many(512), 512, "", 512},
        {"513 entries", many(513), -1, "has 513 entries (cap 512)", 0},
        {"a 40 MiB claim", tst::ZipBuilder().add("first.txt", "1").add(claim40).finish(), -1,
         "huge.bin claims 41943040 bytes (cap 33554432)", 1},
        {"inflates past its claim", tst::ZipBuilder().add(overClaim).finish(), -1,
         "bomb.bin (decoded size (65536) does not match the directory (1000))", 0},
        {"a bad CRC", zipOf3, -1, "crc.bin (CRC32 mismatch after decoding)", 1},
        {"less than its claim", tst::ZipBuilder().add(underClaim).finish(), -1,
         "short.bin (a stored entry's sizes disagree)", 0},
        {"past the total cap", totalB.finish(), -1, "unpacks past the 134217728-byte total cap", 4},
        {"too small", "PK\x05\x06", -1, "too small to be a zip", 0},
        {"no end record", std::string(100, 'x'), -1,
         "has no zip directory (end-of-central-directory record not found)", 0},
        {"empty zip", tst::ZipBuilder().finish(), 0, "", 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string zip = dir.file("c" + std::to_string(i) + ".zip");
        // The counter goes up at its second use, so c3.zip is unpacked into o3 and no row sees the
        // files of another.
        std::string out = dir.file("o" + std::to_string(i++));
        put(zip, c.bytes);
        Result r = extract(zip, out);
        EXPECT_EQ(r.n, c.n) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
        EXPECT_EQ(int(tst::treeFiles(out).size()), c.filesLeft) << c.name;
    }
}

// Starts from one sound archive and damages a single field per row, so each reason can be tied to
// its field. Numbers in a ZIP are stored low byte first: the bytes 01 00 00 01 in the size field
// are 0x01000001, or 16777217, one more than the cap.
TEST_F(ModArchiveZip, DamagedDirectoryAndData) {
    const std::string good = tst::ZipBuilder().add("a.txt", textBytes(5000, 6), true).finish();
    // The end record is 22 bytes long when the archive has no comment, so it starts that far from
    // the end. The rows use its disk number at 4, entry count at 10, directory size at 12 and
    // directory offset at 16.
    const size_t eocd = good.size() - 22;
    // Finds the signature of the first directory entry. From there the rows use the method at 10,
    // packed size at 20, name length at 28 and local header offset at 42.
    const size_t cd = good.find(std::string("PK\x01\x02", 4));
    // Overwrites bytes in a copy without changing the length, so all other offsets stay right and
    // the next row starts from the sound archive again. Patterns containing a zero byte need their
    // length spelled out, since a string literal would otherwise end there.
    auto with = [&](size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    const std::string ff("\xFF\xFF\xFF\xFF", 4);
    // The corrupt deflate row writes at 30 + 5: a local header has 30 fixed bytes, followed here
    // by the five letters of "a.txt", and then the packed data begins.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"directory past the file", with(eocd + 16, std::string("\x00\x00\x01\x00", 4)),
         "central directory offset/size run past the file"},
        {"directory over 16 MiB", with(eocd + 12, std::string("\x01\x00\x00\x01", 4)),
         "central directory is 16777217 bytes (cap 16777216)"},
        {"entry count of 0xFFFF", with(eocd + 10, "\xFF\xFF"), "is a zip64 archive (not supported)"},
        {"disk number", with(eocd + 4, std::string("\x01\x00", 2)),
         "is a multi-disk archive (not supported)"},
        {"entry signature", with(cd, "PK\x01\x03"), "central directory entry 0 is corrupt"},
        {"entry offset 0xFFFFFFFF", with(cd + 42, ff), "central directory entry 0 is corrupt"},
        {"entry name longer than the directory", with(cd + 28, "\xFF\x01"),
         "central directory entry 0 is corrupt"},
        {"local header moved", with(cd + 42, std::string("\x05\x00\x00\x00", 4)),
         "a.txt has no valid local header"},
        {"data past the file", with(cd + 20, std::string("\x00\x00\x01\x00", 4)),
         "a.txt's data runs past the file"},
        {"unknown method", with(cd + 10, std::string("\x0C\x00", 2)),
         "a.txt (uses an unsupported compression method (12))"},
        {"corrupt deflate", with(30 + 5, std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6)),
         "a.txt (compressed stream is corrupt)"},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string zip = dir.file("d" + std::to_string(i) + ".zip");
        put(zip, c.bytes);
        Result r = extract(zip, dir.file("o" + std::to_string(i++)));
        EXPECT_EQ(r.n, -1) << c.name;
        EXPECT_EQ(r.reason, c.reason) << c.name;
    }
    Result r = extract(dir.file("missing.zip"), dir.file("om"));
    EXPECT_EQ(r.reason, "could not open the file");
    // x.rar does not exist either, yet the reason is about its ending: the name is judged before
    // the file is opened.
    r = extract(dir.file("x.rar"), dir.file("om"));
    EXPECT_EQ(r.reason, "not a .zip or .7z");
}

TEST_F(ModArchiveZip, TruncatedDeflateStream) {
    const std::string data = textBytes(50000, 7);
    // Packed here only to learn the compressed length; the archive below gets its own copy. The
    // arithmetic holds as long as ZipBuilder compresses in the same way as rawDeflate.
    const std::string packed = tst::rawDeflate(data);
    // The directory says the compressed size is 10 bytes short: the stream ends early.
    std::string zip = tst::ZipBuilder().add("t.txt", data, true).finish();
    size_t cd = zip.find(std::string("PK\x01\x02", 4));
    uint32_t shorter = uint32_t(packed.size() - 10);
    // Writes the packed size low byte first into the directory entry, at offset 20. The local
    // header is left alone, so the expected reason also shows that the directory's size is the one
    // used.
    for (int k = 0; k < 4; k++) {
        zip[cd + 20 + k] = char((shorter >> (8 * k)) & 0xFF);
    }
    put(dir.file("t.zip"), zip);
    Result r = extract(dir.file("t.zip"), dir.file("o"));
    EXPECT_EQ(r.reason, "t.txt (compressed stream ends early (truncated))");
    // A stream that fails midway must not leave a partial t.txt behind.
    EXPECT_FALSE(tst::fileExists(dir.file("o/t.txt")));
}

// ---- 7z ----

class ModArchive7z : public ::testing::Test {
  protected:
    tst::TempDir dir;

    // Packs the contents of src, with names relative to it because 7zz runs inside that folder. A
    // failing tool marks the test as failed, but the path is returned all the same, since a
    // function with a return value cannot use ASSERT_TRUE.
    std::string make(const std::string& name, const std::string& src, std::vector<std::string> switches) {
        std::vector<std::string> args = {"a", "-bd", "-y", dir.file(name)};
        args.insert(args.end(), switches.begin(), switches.end());
        args.push_back(".");
        EXPECT_TRUE(tst::run7zz(args, dir.file(src)));
        return dir.file(name);
    }
};

TEST_F(ModArchive7z, ExtractionEqualsTheToolAndNamesFollowTheModRules) {
    put(dir.file("src/mod/patch.xdelta"), randomBytes(90000, 8));
    put(dir.file("src/mod/readme.txt"), textBytes(40000, 9));
    put(dir.file("src/CON.txt"), "device");
    put(dir.file("src/sub/empty"), "");
    ASSERT_EQ(symlink("/etc/passwd", dir.file("src/pw").c_str()), 0);
    // Runs the same tree through three coder set-ups. The -snl switch makes 7zz store the link as
    // a link, so there is an entry for the extractor to leave out.
    for (const char* m : {"-m0=LZMA2", "-m0=LZMA", "-mf=BCJ2"}) {
        std::string arc = make(std::string("a") + m + ".7z", "src", {m, "-snl"});
        std::string ref = dir.file(std::string("ref") + m);
        ASSERT_TRUE(tst::run7zz({"x", "-bd", "-y", "-o" + ref, arc}, dir.path()));
        // 7zz unpacks the device name and the link too, so both are taken out of the reference
        // before the trees are compared. The patch, the readme and the empty file remain, which is
        // the expected count of 3.
        fs::remove(ref + "/CON.txt");
        fs::remove(ref + "/pw");
        std::string out = dir.file(std::string("out") + m);
        Result r = extract(arc, out);
        EXPECT_EQ(r.n, 3) << m << ": " << r.reason;
        EXPECT_NE(r.log.find("modarchive: skipping CON.txt (unsafe name)"), std::string::npos) << r.log;
        EXPECT_TRUE(tst::treeFiles(out) == tst::treeFiles(ref)) << m;
        struct stat st;
        EXPECT_NE(lstat((out + "/pw").c_str(), &st), 0);
    }
}

TEST_F(ModArchive7z, CapsCountWhatTheListingCannotName) {
    // 512 named files and one whose 602-character path has no usable name: 513 entries.
    for (int i = 0; i < 512; i++) {
        put(dir.file("many/f" + std::to_string(i)), "x");
    }
    // Three parts of 200 characters keep each one under the usual 255-byte limit for a file name,
    // so the file can be created although the whole path is too long for the listing.
    std::string longPath = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c');
    put(dir.file("many/" + longPath), "hidden");
    std::string arc = make("many.7z", "many", {});
    Result r = extract(arc, dir.file("o1"));
    EXPECT_EQ(r.n, -1);
    EXPECT_EQ(r.reason, "has 513 entries (cap 512)");
    // The entry count is checked before anything is written, so not one of the 512 good files is
    // on disk.
    EXPECT_TRUE(tst::treeFiles(dir.file("o1")).empty());

    // Zeros pack down to very little, so the archive is small and the cap has to be applied to the
    // unpacked size.
    put(dir.file("big/huge.bin"), std::string(40 << 20, '\0'));
    arc = make("big.7z", "big", {"-mx=1"});
    r = extract(arc, dir.file("o2"));
    EXPECT_EQ(r.reason, "huge.bin is over the 33554432-byte entry cap");

    // Each file is 27 MiB (28311552 bytes) and passes the entry cap; five make 141557760, over the
    // total cap. Unlike the ZIP case, which leaves four files, the sum is checked up front here
    // and the folder stays empty.
    for (int i = 0; i < 5; i++) {
        put(dir.file("tot/p" + std::to_string(i)), std::string(27 << 20, char('a' + i)));
    }
    arc = make("tot.7z", "tot", {"-mx=1"});
    r = extract(arc, dir.file("o3"));
    EXPECT_EQ(r.reason, "unpacks to 141557760 bytes (cap 134217728)");
    EXPECT_TRUE(tst::treeFiles(dir.file("o3")).empty());
}

TEST_F(ModArchive7z, ABlockThatWillNotDecodeIsReported) {
    put(dir.file("p/one.txt"), textBytes(5000, 10));
    // Turning header compression off with -mhc=off leaves the coder description readable in the
    // file, so it can be found and changed below.
    std::string arc = make("p.7z", "p", {"-m0=LZMA2", "-mhc=off"});
    std::string bytes = tst::readFile(arc);
    const std::string coder("\x21\x21\x01", 3);
    // The search starts at 32 because a 7z file opens with a signature header of that length.
    size_t at = bytes.find(coder, 32);
    ASSERT_NE(at, std::string::npos);
    // Replaces the three bytes found and the one after them with the same three and 0x29, so just
    // the fourth byte changes and the header keeps its length.
    ASSERT_TRUE(tst::sevenZPatchHeader(bytes, bytes.substr(at, 4), coder + "\x29"));
    ASSERT_TRUE(tst::writeFile(arc, bytes));
    Result r = extract(arc, dir.file("o"));
    EXPECT_EQ(r.n, -1);
    EXPECT_EQ(r.reason, "a block would not decode: its coders or their properties are refused");
    EXPECT_NE(r.log.find("kelmarchive: block 0 of " + arc + " would not decode"), std::string::npos);

    put(dir.file("junk.7z"), "not an archive");
    r = extract(dir.file("junk.7z"), dir.file("o2"));
    // rfind with position 0 tests for a prefix: the text must start this way, and whatever detail
    // follows is left open.
    EXPECT_EQ(r.reason.rfind("could not read the archive's directory: not a 7z archive", 0), 0u) << r.reason;
}

// The header asks for 256 MiB (268435456 bytes), against the 16777216 that headers are held to.
// The reason alone would read the same if the memory were taken first and refused later, so a
// second run measures the allocation.
TEST_F(ModArchive7z, AHeaderBombIsRefusedBeforeItsMemoryIsTaken) {
    const std::string bomb = tst::sevenZHeaderBomb(dir.path(), 256u << 20);
    ASSERT_FALSE(bomb.empty());
    const std::string arc = dir.file("bomb.7z");
    ASSERT_TRUE(tst::writeFile(arc, bomb));
    Result r = extract(arc, dir.file("o"));
    EXPECT_EQ(r.n, -1);
    EXPECT_EQ(r.reason, "could not read the archive's directory: its headers ask for a 268435456-byte block "
                        "(headers are held to 16777216 bytes)");
    EXPECT_TRUE(tst::treeFiles(dir.file("o")).empty());
    // Calls modArchiveExtract directly and not through extract, which keeps the stderr capture and
    // the Result strings out of the measured figure.
    const int64_t asked = tst::peakAllocated([&] {
        char reason[300];
        modArchiveExtract(arc.c_str(), dir.file("o2").c_str(), reason, sizeof reason);
    });
    EXPECT_LT(asked, 16 << 20);
}

TEST_F(ModArchive7z, ADamagedEntryOfAWholeBlockFailsTheExtraction) {
    put(dir.file("w/mod.bps"), randomBytes(20000, 30));
    put(dir.file("w/readme.txt"), textBytes(20000, 31));
    // Copy has no compressed stream that could break, so only a checksum can show the change
    // there. The other rows put a filter in front of LZMA or LZMA2; BCJ2 yields several streams,
    // and the -mb switches bind each to its own coder.
    const struct {
        const char* name;
        std::vector<std::string> switches;
    } methods[] = {
        {"copy", {"-m0=Copy"}},
        {"bcj", {"-m0=BCJ", "-m1=LZMA", "-ms=on"}},
        {"bcj2",
         {"-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-mb0:1", "-mb0s1:2", "-mb0s2:3", "-ms=on"}},
        {"delta", {"-m0=Delta:4", "-m1=LZMA2", "-ms=on"}},
    };
    for (const auto& m : methods) {
        const std::string arc = make(std::string(m.name) + ".7z", "w", m.switches);
        std::string bytes = tst::readFile(arc);
        // Offset 32 skips the signature header, and 200 more bytes land well inside the data, as
        // the 20000 random bytes hardly shrink. Flipping one bit keeps all lengths and offsets
        // valid.
        bytes[32 + 200] ^= 0x40; // inside the block's first packed stream
        ASSERT_TRUE(tst::writeFile(arc, bytes));
        const std::string out = dir.file(std::string("o-") + m.name);
        Result r = extract(arc, out);
        EXPECT_EQ(r.n, -1) << m.name;
        EXPECT_EQ(r.reason.rfind("a block would not decode: ", 0), 0u) << m.name << ": " << r.reason;
        EXPECT_NE(r.log.find("kelmarchive: block 0 of " + arc + " would not decode"), std::string::npos)
            << m.name << ": " << r.log;
        // Nothing damaged is left as if it were whole.
        for (const auto& f : tst::treeFiles(out)) {
            // Files may remain or not, but one that does must equal its source byte for byte; an
            // empty folder passes too.
            EXPECT_EQ(f.second, tst::readFile(dir.file("w/" + f.first))) << m.name << ": " << f.first;
        }
    }
}

TEST_F(ModArchive7z, TwoEntriesOfOnePathAreRefusedBeforeAnythingIsWritten) {
    // 7zz refuses to store one path twice, so the second name is rewritten in the plain header;
    // two letters outside ASCII need no rewriting: both are read as "_".
    const std::string e = "\xC3\xA9", u = "\xC3\xBC";
    const struct {
        const char* name;
        std::vector<std::string> files; // in the order 7zz stores them
        // Both names of a pair have the same length, which is why the doubled separator row starts
        // from "m/bb.bps": it has eight characters, like "m//a.bps". Changing a row means keeping
        // that match.
        std::string from, to;           // header rewrite ("" for none)
        const char* reason;
    } cases[] = {
        {"the same name twice",
         {"m/a.bps", "m/b.bps"},
         "m/b.bps",
         "m/a.bps",
         "holds two entries named m/a.bps"},
        {"the same path by either separator",
         {"m/a.bps", "m/b.bps"},
         "m/b.bps",
         "m\\a.bps",
         "holds two entries named m\\a.bps"},
        {"the same path with a doubled separator",
         {"m/a.bps", "m/bb.bps"},
         "m/bb.bps",
         "m//a.bps",
         "holds two entries named m//a.bps"},
        {"two letters read as one",
         {"m/" + e + ".bps", "m/" + u + ".bps"},
         "",
         "",
         "holds two entries named m/_.bps"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = "dup" + std::to_string(i);
        // The files are numbered in the contents, so the two entries that end up sharing a path
        // still hold different data.
        for (size_t k = 0; k < c.files.size(); k++) {
            put(dir.file(src + "/" + c.files[k]), "entry " + std::to_string(k));
        }
        const std::string arc = make(src + ".7z", src, {"-mhc=off"});
        if (!c.from.empty()) {
            std::string bytes = tst::readFile(arc);
            // 7z headers keep names as UTF-16 in little-endian order, so both strings are
            // converted before the search and replacement.
            ASSERT_TRUE(tst::sevenZPatchHeader(bytes, tst::utf16le(c.from), tst::utf16le(c.to)));
            ASSERT_TRUE(tst::writeFile(arc, bytes));
        }
        const std::string out = dir.file("o" + std::to_string(i++));
        Result r = extract(arc, out);
        EXPECT_EQ(r.n, -1);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_TRUE(tst::treeFiles(out).empty());
    }
    // Names that differ in letter case are two files here.
    put(dir.file("case/m/a.bps"), "one");
    // This needs a temporary folder on a file system that tells letter case apart; elsewhere the
    // second put would overwrite the first and the count would be 1.
    put(dir.file("case/m/A.bps"), "two");
    EXPECT_EQ(extract(make("case.7z", "case", {}), dir.file("oc")).n, 2);
}

// Archives behind a password or cut short, made by the zip and 7zz tools themselves: each is
// refused with the cause a user can act on, and nothing of it is written.
TEST(ModArchiveRefusals, EncryptedAndCutArchivesNameTheirCause) {
    tst::TempDir dir;
    put(dir.file("src/pm/.import/mod.json"), "{\"importer_version\": 3}");
    put(dir.file("src/pm/files/a.bin"), randomBytes(30000, 40));
    put(dir.file("src/pm/files/b.txt"), textBytes(20000, 41));
    // Returns the bytes for the rows to cut up, but also leaves the archive on disk under its
    // name; the last checks of the test read plain.zip and plain.7z from there.
    auto zip = [&](const std::string& name, std::vector<std::string> opts) {
        std::vector<std::string> argv = {"/usr/bin/zip", "-q", "-r"};
        argv.insert(argv.end(), opts.begin(), opts.end());
        argv.insert(argv.end(), {dir.file(name), "pm"});
        EXPECT_TRUE(runTool(argv, dir.file("src")));
        return tst::readFile(dir.file(name));
    };
    auto sevenZ = [&](const std::string& name, std::vector<std::string> opts) {
        std::vector<std::string> args = {"a", "-bd", "-y", dir.file(name)};
        args.insert(args.end(), opts.begin(), opts.end());
        args.push_back("pm");
        EXPECT_TRUE(tst::run7zz(args, dir.file("src")));
        return tst::readFile(dir.file(name));
    };
    const std::string plainZip = zip("plain.zip", {});
    const std::string plain7z = sevenZ("plain.7z", {});
    const size_t nextHeader7z = plain7z.size() - 60; // inside the headers at the end
    // The ZIP cut by 60 bytes loses the 22-byte end record and the tail of the last directory
    // entry. The 7z cut to 20 bytes ends inside its 32-byte signature header. Where an archive is
    // both encrypted and cut, the cut is the cause to report, as its headers at the end are gone.
    const struct {
        const char* name;
        const char* ext;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"zip behind a password", ".zip", zip("pw.zip", {"-P", "secret"}), kArchiveEncrypted},
        {"stored zip behind a password", ".zip", zip("pw0.zip", {"-0", "-P", "secret"}), kArchiveEncrypted},
        {"zip cut in its data", ".zip", plainZip.substr(0, 20000), kArchiveCutShort},
        {"zip cut in its directory", ".zip", plainZip.substr(0, plainZip.size() - 60), kArchiveCutShort},
        {"zip one byte short", ".zip", plainZip.substr(0, plainZip.size() - 1), kArchiveCutShort},
        {"7z with its names behind a password", ".7z", sevenZ("he.7z", {"-psecret", "-mhe=on"}),
         kArchiveEncrypted},
        {"7z with its data behind a password", ".7z", sevenZ("de.7z", {"-psecret"}), kArchiveEncrypted},
        {"7z with its names behind a password, cut", ".7z",
         sevenZ("hec.7z", {"-psecret", "-mhe=on"}).substr(0, 10000), kArchiveCutShort},
        {"7z cut in its data", ".7z", plain7z.substr(0, 10000), kArchiveCutShort},
        {"7z cut in its headers", ".7z", plain7z.substr(0, nextHeader7z), kArchiveCutShort},
        {"7z one byte short", ".7z", plain7z.substr(0, plain7z.size() - 1), kArchiveCutShort},
        {"7z cut inside its signature", ".7z", plain7z.substr(0, 20), kArchiveCutShort},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string arc = dir.file("case" + std::to_string(i) + c.ext);
        put(arc, c.bytes);
        const std::string out = dir.file("out" + std::to_string(i++));
        Result r = extract(arc, out);
        // Accepts any negative value, not just -1; the reason is what tells the cases apart.
        EXPECT_LT(r.n, 0);
        EXPECT_EQ(r.reason, c.reason);
        EXPECT_TRUE(tst::treeFiles(out).empty());
    }
    // The whole archives still read.
    EXPECT_EQ(extract(dir.file("plain.zip"), dir.file("whole-zip")).n, 3);
    EXPECT_EQ(extract(dir.file("plain.7z"), dir.file("whole-7z")).n, 3);
}

// The ZIP side of the duplicate check. ZipBuilder takes the same path twice, so no header has to
// be rewritten. The reason quotes the second entry's name as it is written in the archive,
// separators included.
TEST_F(ModArchiveZip, TwoEntriesOfOnePathAreRefused) {
    const struct {
        const char* name;
        std::string zip;
        const char* reason;
    } cases[] = {
        {"the same name twice", tst::ZipBuilder().add("m/a.bps", "one").add("m/a.bps", "two").finish(),
         "holds two entries named m/a.bps"},
        {"the same path by either separator",
         tst::ZipBuilder().add("m/a.bps", "one").add("m\\a.bps", "two", true).finish(),
         "holds two entries named m\\a.bps"},
        {"the same path with a doubled separator",
         tst::ZipBuilder().add("m/a.bps", "one").add("m//a.bps", "two").finish(),
         "holds two entries named m//a.bps"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(dir.file("d" + std::to_string(i) + ".zip"), c.zip);
        Result r = extract(dir.file("d" + std::to_string(i) + ".zip"), dir.file("o" + std::to_string(i)));
        i++;
        EXPECT_EQ(r.n, -1);
        EXPECT_EQ(r.reason, c.reason);
    }
    // Names that differ in letter case are two files here.
    put(dir.file("case.zip"), tst::ZipBuilder().add("m/a.bps", "one").add("m/A.bps", "two").finish());
    EXPECT_EQ(extract(dir.file("case.zip"), dir.file("oc")).n, 2);
}

// Read as a C string, the patched name would end at the NUL and look like "mod.bps", a patch. The
// entry has to be skipped as unsafe instead, while readme.txt is still extracted.
TEST_F(ModArchiveZip, ANulInsideANameSkipsTheEntry) {
    // zip stores "mod.bpsX.txt"; the X becomes a NUL in both headers (the CRC covers the data only).
    put(dir.file("z/mod.bpsX.txt"), "not a patch");
    put(dir.file("z/readme.txt"), "read me");
    const std::string zip = dir.file("nul.zip");
    ASSERT_TRUE(runTool({"/usr/bin/zip", "-q", "-0", zip, "mod.bpsX.txt", "readme.txt"}, dir.file("z")));
    std::string bytes = tst::readFile(zip);
    int patched = 0;
    for (size_t at = bytes.find("mod.bpsX.txt"); at != std::string::npos;
         at = bytes.find("mod.bpsX.txt", at)) {
        // Index 7 is the X, after the seven characters of "mod.bps". Once it is replaced the name
        // no longer matches at this position, so searching again from the same place moves on and
        // the loop ends.
        bytes[at + 7] = '\0';
        patched++;
    }
    // A ZIP holds each name twice, in the local header and in the directory. Any other count would
    // mean that the two copies no longer agree.
    ASSERT_EQ(patched, 2);
    ASSERT_TRUE(tst::writeFile(zip, bytes));
    Result r = extract(zip, dir.file("o"));
    EXPECT_EQ(r.n, 1) << r.reason;
    auto files = tst::treeFiles(dir.file("o"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, "readme.txt");
    // The log shows the NUL as the four visible characters \x00, so the message is not cut off at
    // that point.
    EXPECT_NE(r.log.find("modarchive: skipping mod.bps\\x00.txt in " + zip + " (unsafe name)"),
              std::string::npos)
        << r.log;
}

// ---- candidate search ----

int patchOrRom(const char* name, void*) {
    size_t n = strlen(name);
    return rompatchIsPatchName(name) || (n >= 5 && strcasecmp(name + n - 4, ".z64") == 0);
}

// The search returns 1 for a single file, 2 for a prepared folder and 0 for none or several. Files
// count at the top and one folder down, so "a/b/c.bps" is missed, while a folder with a manifest
// is found at "a/b". A patch inside a prepared folder is not a second candidate. The message lists
// six names and counts the rest: ten candidates give "and 4 more".
TEST(ModArchiveSearch, FindsExactlyOneCandidate) {
    const struct {
        const char* name;
        std::vector<std::string> files;
        int kind;
        const char* found; // relative to the root ("" the root itself)
        const char* why;
    } cases[] = {
        {"one patch", {"x/readme.txt", "x/mod.bps"}, 1, "x/mod.bps", ""},
        {"one rom at the top", {"game.Z64", "notes.txt"}, 1, "game.Z64", ""},
        {"prepared folder", {"MyMod/.import/mod.json", "MyMod/data.bin", "MyMod/inner.bps"}, 2, "MyMod", ""},
        {"root is the folder", {".import/mod.json", "x.bps"}, 2, "", ""},
        {"nothing",
         {"readme.txt", "a/b/c.bps", ".hidden.bps"},
         0,
         "",
         "no patch/.z64 file or mod folder (.import/mod.json) found inside"},
        {"two",
         {"one.ips", "two.z64"},
         0,
         "",
         "found 2 candidates ('one.ips', 'two.z64'); the archive must hold exactly one"},
        {"deep folder with manifest", {"a/b/.import/mod.json", "a/b/x.bps"}, 2, "a/b", ""},
        {"seven",
         {"a1.bps", "a2.bps", "a3.bps", "a4.bps", "a5.bps", "a6.bps", "a7.bps"},
         0,
         "",
         "found 7 candidates ('a1.bps', 'a2.bps', 'a3.bps', 'a4.bps', 'a5.bps', 'a6.bps' and 1 more); the "
         "archive must hold exactly one"},
        {"ten",
         {"b0.ips", "b1.ips", "b2.ips", "b3.ips", "b4.ips", "b5.ips", "b6.ips", "b7.ips", "b8.ips", "b9.ips"},
         0,
         "",
         "found 10 candidates ('b0.ips', 'b1.ips', 'b2.ips', 'b3.ips', 'b4.ips', 'b5.ips' and 4 more); the "
         "archive must hold exactly one"},
    };
    for (const auto& c : cases) {
        tst::TempDir d;
        for (const auto& f : c.files) {
            put(d.file(f), "x");
        }
        char out[1024] = "";
        char why[512] = "";
        int kind =
            modArchiveFindCandidate(d.path().c_str(), patchOrRom, nullptr, out, sizeof out, why, sizeof why);
        EXPECT_EQ(kind, c.kind) << c.name;
        if (c.kind != 0) {
            // An empty found means that the root is itself the mod folder, so the plain path is
            // expected, without a trailing slash added by joining.
            std::string want = c.found[0] ? d.file(c.found) : d.path();
            EXPECT_EQ(out, want) << c.name;
        } else {
            EXPECT_STREQ(why, c.why) << c.name;
        }
    }
}

// Followed, the two links would offer a prepared folder and a patch. Their targets lie beside the
// searched folder and not in it, so a result of 0 with the "nothing found" text shows that neither
// link was counted.
TEST(ModArchiveSearch, LinksAreNotCandidates) {
    tst::TempDir d;
    put(d.file("real/x.txt"), "x");
    put(d.file("elsewhere/.import/mod.json"), "{}");
    ASSERT_EQ(symlink(d.file("elsewhere").c_str(), d.file("real/linked").c_str()), 0);
    put(d.file("target.bps"), "x");
    ASSERT_EQ(symlink(d.file("target.bps").c_str(), d.file("real/link.bps").c_str()), 0);
    char out[1024] = "";
    char why[512] = "";
    EXPECT_EQ(modArchiveFindCandidate(d.file("real").c_str(), patchOrRom, nullptr, out, sizeof out, why,
                                      sizeof why),
              0);
    EXPECT_STREQ(why, "no patch/.z64 file or mod folder (.import/mod.json) found inside");
}

} // namespace
