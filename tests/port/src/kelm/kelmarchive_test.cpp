// The 7z reader against archives made by 7zz: extraction equals `7zz x` for streamed and
// whole-block methods, filters, early stop, refused properties and names, links, progress.
#include "kelm/kelmarchive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "alloc_count.h"
#include "process.h"
#include "sevenz.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

// Builds small archives with 7zz in a scratch folder and runs the reader over them, comparing the
// files it writes with known content or with the tool's own extraction. Contents come from seeded
// generators, so a test can produce the same bytes again instead of keeping them. Tests of damaged
// or hostile input change bytes in the finished archive, which needs a header stored uncompressed
// when the change is made there. Progress, decoded bytes and the last error describe the latest
// call, so they are read straight after it.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = char(rng() & 0xFF);
    }
    return s;
}

// Repeats six short words in a seeded order, which gives data that compresses well, unlike the
// noise. The last word may be cut so that the length is exactly n.
std::string textBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* words[] = {"room ", "door ", "guard ", "stage ", "light ", "glass\n"};
    std::string s;
    while (s.size() < n) {
        s += words[rng() % 6];
    }
    s.resize(n);
    return s;
}

// Returns void because the fatal ASSERT macros need that. A failure here ends only this helper,
// and the calling test goes on.
void put(const tst::TempDir& d, const std::string& rel, const std::string& data) {
    fs::create_directories(fs::path(d.file(rel)).parent_path());
    ASSERT_TRUE(tst::writeFile(d.file(rel), data));
}

// A tree with nested folders, an empty file, small and large files, text and noise. The large
// text passes the reader's 1 MiB decoding step and the 1 MB solid blocks, not much more.
void makeTree(const tst::TempDir& d, const std::string& top) {
    put(d, top + "/readme.txt", textBytes(3000, 1));
    // An empty file has no packed data in a 7z, so the reader has to create it without decoding
    // anything.
    put(d, top + "/empty.bin", "");
    put(d, top + "/a/b/noise.bin", randomBytes(300000, 2));
    // 1300000 bytes is more than 1 MiB (1048576), so one entry needs more than one decoding step.
    put(d, top + "/a/big.txt", textBytes(1300000, 3));
    put(d, top + "/a/b/c/tiny", "x");
    put(d, top + "/z/exe.bin", textBytes(200000, 4) + randomBytes(5000, 5));
}

// Selection callback: a non-zero result asks for the entry.
int acceptAll(const char*, void*) {
    return 1;
}

struct Listed {
    std::vector<std::pair<std::string, u64>> entries;
};

// ctx must point to a Listed. Tests that pass null do so where the call has to fail before it
// reports an entry.
void collect(const char* name, u64 size, void* ctx) {
    static_cast<Listed*>(ctx)->entries.emplace_back(name, size);
}

class KelmArchive : public ::testing::Test {
  protected:
    tst::TempDir dir;

    // Makes an archive of the folder `src` with the given switches.
    std::string make(const std::string& name, const std::string& src, std::vector<std::string> switches) {
        // The archive is written next to the source folder and not into it, so it cannot end up
        // packing itself.
        std::vector<std::string> args = {"a", "-bd", "-y", dir.file(name)};
        args.insert(args.end(), switches.begin(), switches.end());
        // Packing "." from inside the folder stores names relative to it, such as readme.txt
        // instead of src/readme.txt.
        args.push_back(".");
        EXPECT_TRUE(tst::run7zz(args, dir.file(src))) << name;
        return dir.file(name);
    }

    // The tool's own extraction, for comparison.
    std::string reference(const std::string& archive, const std::string& out) {
        // The output folder has to be joined to -o without a space, or 7zz would not take it as
        // the value of that switch.
        EXPECT_TRUE(tst::run7zz({"x", "-bd", "-y", "-o" + dir.file(out), archive}, dir.path()));
        return dir.file(out);
    }
};

// Only the ending counts, in either case, and something must stand before it: ".7z" alone is
// refused. So is a name with a slash behind the ending, and null gives 0 instead of a crash.
TEST(KelmArchiveNames, SupportedNames) {
    const struct {
        const char* path;
        int ok;
    } cases[] = {{"DATA.7Z", 1}, {"a.7z", 1},  {"dir/x.7Z", 1}, {"x.7z", 1}, {".7z", 0}, {"7z", 0},
                 {"a.zip", 0},   {"a.7zz", 0}, {"a.7z/", 0},    {"a_7z", 0}, {"", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(kelmArchiveIsSupported(c.path), c.ok) << c.path;
    }
    EXPECT_EQ(kelmArchiveIsSupported(nullptr), 0);
}

TEST_F(KelmArchive, ExtractionEqualsTheToolForEveryMethod) {
    makeTree(dir, "src");
    const struct {
        const char* name;
        std::vector<std::string> switches;
    } methods[] = {
        {"lzma-solid", {"-m0=LZMA", "-ms=on"}},
        {"lzma2-solid", {"-m0=LZMA2", "-ms=on"}},
        {"lzma2-nonsolid", {"-m0=LZMA2", "-ms=off"}},
        {"lzma-nonsolid", {"-m0=LZMA", "-ms=off"}},
        {"lzma2-small-blocks", {"-m0=LZMA2", "-ms=1m"}},
        {"bcj-lzma", {"-m0=BCJ", "-m1=LZMA", "-ms=on"}},
        {"bcj2",
         {"-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-mb0:1", "-mb0s1:2", "-mb0s2:3", "-ms=on"}},
        {"copy", {"-m0=Copy"}},
    };
    for (const auto& m : methods) {
        std::string arc = make(std::string(m.name) + ".7z", "src", m.switches);
        std::string ref = reference(arc, std::string("ref-") + m.name);
        std::string out = dir.file(std::string("out-") + m.name);
        int n = kelmArchiveExtractMatching(arc.c_str(), out.c_str(), acceptAll, nullptr);
        // makeTree writes six files, and the empty one counts too.
        EXPECT_EQ(n, 6) << m.name;
        auto want = tst::treeFiles(ref);
        ASSERT_EQ(want.size(), 6u) << m.name;
        // The comparison sits inside EXPECT_TRUE so that a mismatch does not print more than a
        // megabyte of file contents.
        EXPECT_TRUE(tst::treeFiles(out) == want) << m.name;
        // Starting at -1 shows that both values were really written by the call.
        int done = -1, total = -1;
        kelmArchiveGetProgress(&done, &total);
        EXPECT_EQ(done, 6) << m.name;
        EXPECT_EQ(total, 6) << m.name;
    }
}

TEST_F(KelmArchive, EntriesTheDecoderCannotReadAreSkippedWithAWarning) {
    // The build's SDK has no PPMd: each entry of such a block is logged and skipped.
    makeTree(dir, "src");
    std::string arc = make("ppmd.7z", "src", {"-m0=PPMd"});
    std::string out = dir.file("out");
    testing::internal::CaptureStderr();
    // The one file that still comes out is empty.bin, which needs no decoder. A method the decoder
    // lacks is no failure of the whole call, so the result is 1 and not -1.
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), out.c_str(), acceptAll, nullptr), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("kelmarchive: could not extract a/big.txt from " + arc), std::string::npos) << log;
    auto files = tst::treeFiles(out);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, "empty.bin");
}

TEST_F(KelmArchive, ListAndFindSeeFilesNotFolders) {
    makeTree(dir, "src");
    std::string arc = make("l.7z", "src", {"-m0=LZMA2"});
    Listed l;
    EXPECT_EQ(kelmArchiveList(arc.c_str(), collect, &l), 6);
    // Sorted because this test is about which entries are reported and not about their order in
    // the archive.
    std::sort(l.entries.begin(), l.entries.end());
    const std::vector<std::pair<std::string, u64>> want = {{"a/b/c/tiny", 1},      {"a/b/noise.bin", 300000},
                                                           {"a/big.txt", 1300000}, {"empty.bin", 0},
                                                           {"readme.txt", 3000},   {"z/exe.bin", 205000}};
    EXPECT_EQ(l.entries, want);

    const struct {
        const char* needle;
        int found;
    } finds[] = {{"NOISE", 1}, {"a\\b\\c", 1}, {"B/C/T", 1}, {"", 1}, {"missing", 0}, {"a/b/c/tiny/", 0}};
    for (const auto& f : finds) {
        EXPECT_EQ(kelmArchiveFindEntry(arc.c_str(), f.needle), f.found) << f.needle;
    }
}

TEST_F(KelmArchive, NotAnArchiveGivesMinusOne) {
    put(dir, "x.zip", "PK\x05\x06 not really");
    put(dir, "fake.7z", "not a 7z at all");
    for (const char* name : {"x.zip", "fake.7z", "missing.7z"}) {
        std::string p = dir.file(name);
        // Passing null as the context is possible only because the callback must not run for a
        // file that cannot be opened as a 7z.
        EXPECT_EQ(kelmArchiveList(p.c_str(), collect, nullptr), -1) << name;
        EXPECT_EQ(kelmArchiveExtractMatching(p.c_str(), dir.file("o").c_str(), acceptAll, nullptr), -1)
            << name;
        // Here a file that cannot be read gives 0, the same as no match, where the other two calls
        // give -1.
        EXPECT_EQ(kelmArchiveFindEntry(p.c_str(), ""), 0) << name;
    }
    testing::internal::CaptureStderr();
    kelmArchiveExtractMatching(dir.file("fake.7z").c_str(), dir.file("o").c_str(), acceptAll, nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("kelmarchive: could not read " + dir.file("fake.7z") + " as a 7z"), std::string::npos)
        << log;
}

struct Wanted {
    std::string name;
};

// Compares the whole name exactly, so the test picks one entry and nothing that merely contains
// it.
int onlyOne(const char* name, void* ctx) {
    return static_cast<Wanted*>(ctx)->name == name;
}

TEST_F(KelmArchive, StreamedBlockStopsAfterTheLastWantedEntry) {
    // Ten entries of 1 MiB of noise in one solid LZMA2 block; only the third is wanted.
    for (int i = 0; i < 10; i++) {
        // Each file has its own seed, 100 plus its number, so f02.bin can be checked later against
        // seed 102.
        put(dir, "ten/f0" + std::to_string(i) + ".bin", randomBytes(1 << 20, 100 + i));
    }
    std::string arc = make("ten.7z", "ten", {"-m0=LZMA2", "-ms=on", "-mx=1"});
    Listed l;
    ASSERT_EQ(kelmArchiveList(arc.c_str(), collect, &l), 10);
    // The position matters for the byte limits below: as the third entry of 1 MiB, f02.bin ends 3
    // MiB into the block.
    ASSERT_EQ(l.entries[2].first, "f02.bin");
    kelmarchivesurvey s{};
    ASSERT_EQ(kelmArchiveSurvey(arc.c_str(), &s), 0);
    ASSERT_EQ(s.largestBlock, 10u << 20); // one block holds all ten

    Wanted w{"f02.bin"};
    std::string out = dir.file("out");
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), out.c_str(), onlyOne, &w), 1);
    EXPECT_EQ(tst::readFile(out + "/f02.bin"), randomBytes(1 << 20, 102));
    // f03.bin follows directly in the block and may be partly decoded, but none of it may reach
    // the disk.
    EXPECT_FALSE(tst::fileExists(out + "/f03.bin"));
    // Three entries must pass; the last step may run at most one window (1 MiB) past them.
    EXPECT_GE(kelmArchiveDecodedBytes(), 3u << 20);
    EXPECT_LT(kelmArchiveDecodedBytes(), 4u << 20);
    int done = -1, total = -1;
    kelmArchiveGetProgress(&done, &total);
    // The total counts the entries that were asked for, not the ten in the archive.
    EXPECT_EQ(total, 1);
    EXPECT_EQ(done, 1);

    // A block without any wanted entry is not decoded at all.
    Wanted none{"nothing"};
    // The same output folder is used again. Finding nothing to extract gives 0, which is different
    // from a failure.
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), out.c_str(), onlyOne, &none), 0);
    EXPECT_EQ(kelmArchiveDecodedBytes(), 0u);
}

TEST_F(KelmArchive, RefusedCoderPropertiesFailTheBlock) {
    put(dir, "p/one.txt", textBytes(5000, 7));
    put(dir, "p/two.txt", textBytes(6000, 8));
    // Each file its own block: the second block's property fails, the first file stays.
    std::string arc = make("p.7z", "p", {"-m0=LZMA2", "-ms=off", "-mhc=off"});
    std::string original = tst::readFile(arc);
    // These bytes introduce an LZMA2 coder in the plain header, and the one byte after them is its
    // dictionary property. The search starts behind the 32-byte start header.
    const std::string lzma2Coder("\x21\x21\x01", 3);
    size_t at = original.find(lzma2Coder, 32);
    ASSERT_NE(at, std::string::npos);
    // The property is read and not assumed, because 7zz chooses it from its settings and the input
    // size.
    const std::string prop = original.substr(at + 3, 1);
    const struct {
        const char* name;
        char value;
    } cases[] = {{"property 41", 41}, {"property 40 (4 GiB)", 40}, {"dictionary of 384 MiB", 33}};
    for (const auto& c : cases) {
        std::string bad = original;
        ASSERT_TRUE(tst::sevenZPatchHeader(bad, lzma2Coder + prop, lzma2Coder + std::string(1, c.value), 1));
        std::string p = dir.file(std::string("bad") + std::to_string(int(c.value)) + ".7z");
        ASSERT_TRUE(tst::writeFile(p, bad));
        std::string out = dir.file(std::string("o") + std::to_string(int(c.value)));
        testing::internal::CaptureStderr();
        // The call reports failure although one.txt was already written from the block before, so
        // after -1 the output folder may hold some good files.
        EXPECT_EQ(kelmArchiveExtractMatching(p.c_str(), out.c_str(), acceptAll, nullptr), -1) << c.name;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("kelmarchive: block 1 of " + p + " would not decode"), std::string::npos) << log;
        auto files = tst::treeFiles(out);
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(files[0].first, "one.txt");
    }
}

TEST_F(KelmArchive, UnsafeNamesAreSkippedAndOthersWrittenAsNamed) {
    // Placeholder names of the same length, rewritten in the plain header.
    const struct {
        const char* placeholder;
        const char* stored;
        const char* writtenAs; // null: skipped
    } cases[] = {
        {"xx_evil.txt", "../evil.txt", nullptr}, {"Cq_a", "C:/a", nullptr},
        {"dir_name_", "dir/name.", nullptr},     {"dirqqname", "dir//name", "dir/name"},
        {"lt_a_gt", "lt<a>gt", nullptr},         {"sp_", "sp ", nullptr},
        {"d_b_c", "d\\b\\c", "d/b/c"},
    };
    for (const auto& c : cases) {
        // The content is the placeholder itself, so a file written under its new name can still be
        // traced to its entry.
        put(dir, std::string("u/") + c.placeholder, c.placeholder);
    }
    put(dir, "u/plain.txt", "plain");
    std::string arc = make("u.7z", "u", {"-m0=LZMA2", "-mhc=off"});
    std::string bytes = tst::readFile(arc);
    for (const auto& c : cases) {
        // A 7z stores names in UTF-16, so both the old and the new name have to be converted
        // before the bytes can match.
        ASSERT_TRUE(tst::sevenZPatchHeader(bytes, tst::utf16le(c.placeholder), tst::utf16le(c.stored)))
            << c.placeholder;
    }
    ASSERT_TRUE(tst::writeFile(arc, bytes));
    std::string out = dir.file("out");
    testing::internal::CaptureStderr();
    int n = kelmArchiveExtractMatching(arc.c_str(), out.c_str(), acceptAll, nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    // These are plain.txt, dir/name and d/b/c; the other five entries are skipped.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(tst::readFile(out + "/plain.txt"), "plain");
    for (const auto& c : cases) {
        if (c.writtenAs != nullptr) {
            EXPECT_EQ(tst::readFile(out + "/" + c.writtenAs), c.placeholder) << c.stored;
        } else {
            EXPECT_NE(log.find(std::string("kelmarchive: skipping ") + c.stored + " in " + arc),
                      std::string::npos)
                << c.stored << "\n"
                << log;
        }
    }
    // Had ../evil.txt been followed, it would have landed here, next to the output folder.
    EXPECT_FALSE(tst::fileExists(dir.file("evil.txt")));
    EXPECT_EQ(tst::treeFiles(out).size(), 3u);
}

TEST_F(KelmArchive, NonAsciiUnitsBecomeUnderscores) {
    put(dir, "n/\xC3\xA9t\xC3\xA9.txt", "summer");
    std::string arc = make("n.7z", "n", {});
    std::string out = dir.file("out");
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), out.c_str(), acceptAll, nullptr), 1);
    // Each accented letter takes two bytes in UTF-8 but one unit in UTF-16, so it becomes one
    // underscore and not two.
    EXPECT_EQ(tst::readFile(out + "/_t_.txt"), "summer");
}

TEST_F(KelmArchive, AbsoluteNamesAndLinksAreNotWritten) {
    put(dir, "k/real.txt", "real");
    put(dir, "k/inner/data.txt", "data");
    ASSERT_EQ(symlink("/etc/passwd", dir.file("k/to-passwd").c_str()), 0);
    ASSERT_EQ(symlink("inner", dir.file("k/to-inner").c_str()), 0);
    // With -snl the links are stored as links; without it 7zz would pack the files they point to
    // and the test would prove nothing.
    std::string links = make("links.7z", "k", {"-snl"});
    std::string out = dir.file("out");
    // The two regular files are counted, while the two links are left out without making the call
    // fail.
    EXPECT_EQ(kelmArchiveExtractMatching(links.c_str(), out.c_str(), acceptAll, nullptr), 2);
    struct stat st;
    // lstat looks at the link itself, so a link whose target does not exist would be noticed too.
    EXPECT_NE(lstat((out + "/to-passwd").c_str(), &st), 0);
    EXPECT_NE(lstat((out + "/to-inner").c_str(), &st), 0);
    EXPECT_EQ(tst::readFile(out + "/inner/data.txt"), "data");

    // -spf keeps the absolute path: a leading "/" is refused.
    std::string abs = dir.file("abs.7z");
    ASSERT_TRUE(tst::run7zz({"a", "-bd", "-spf", abs, dir.file("k/real.txt")}, dir.path()));
    std::string out2 = dir.file("out2");
    // Refusing the only entry leaves nothing to write, which gives 0 and not an error.
    EXPECT_EQ(kelmArchiveExtractMatching(abs.c_str(), out2.c_str(), acceptAll, nullptr), 0);
    EXPECT_TRUE(tst::treeFiles(out2).empty());
}

TEST_F(KelmArchive, OutputNeverFollowsALinkInTheDestination) {
    put(dir, "s/inner/data.txt", "data");
    put(dir, "s/top.txt", "top");
    std::string arc = make("s.7z", "s", {});
    std::string out = dir.file("out");
    fs::create_directories(out);
    fs::create_directories(dir.file("elsewhere"));
    // One link stands where the archive needs a folder and the other where it needs a file. The
    // second points to a file that does not exist yet, so following it would create one.
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), (out + "/inner").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("elsewhere/top.txt").c_str(), (out + "/top.txt").c_str()), 0);
    testing::internal::CaptureStderr();
    // Both entries fail to be written, yet the call returns 0; only the log tells this from an
    // archive with nothing wanted.
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), out.c_str(), acceptAll, nullptr), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("kelmarchive: could not write"), std::string::npos);
    EXPECT_TRUE(tst::treeFiles(dir.file("elsewhere")).empty());

    // A destination that is itself a link is not written through either.
    std::string linkDest = dir.file("linkdest");
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), linkDest.c_str()), 0);
    // A linked destination is refused as a whole, hence -1 instead of a count of 0.
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), linkDest.c_str(), acceptAll, nullptr), -1);
    EXPECT_TRUE(tst::treeFiles(dir.file("elsewhere")).empty());
}

TEST_F(KelmArchive, UnnamedEntriesKeepTheirPlaceInTheBlock) {
    // A path of 602 characters has no usable name; the file after it in the same block must
    // still come out right.
    std::string longPath = std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(200, 'c');
    put(dir, "w/" + longPath, randomBytes(70000, 9));
    put(dir, "w/short.txt", textBytes(9000, 10));
    std::string arc = make("w.7z", "w", {"-m0=LZMA2", "-ms=on"});
    Listed l;
    // The listing leaves out the entry without a usable name, while the survey below still counts
    // it: two files with 70000 + 9000 = 79000 bytes.
    EXPECT_EQ(kelmArchiveList(arc.c_str(), collect, &l), 1);
    kelmarchivesurvey s{};
    ASSERT_EQ(kelmArchiveSurvey(arc.c_str(), &s), 0);
    EXPECT_EQ(s.files, 2u);
    EXPECT_EQ(s.total, 79000u);
    EXPECT_EQ(s.largestEntry, 70000u);
    std::string out = dir.file("out");
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), out.c_str(), acceptAll, nullptr), 1);
    // Noise and text differ from the first byte, so a reader that lost count of the 70000 unnamed
    // bytes could not pass this.
    EXPECT_EQ(tst::readFile(out + "/short.txt"), textBytes(9000, 10));
}

TEST_F(KelmArchive, BlockCapRefusesBeforeDecoding) {
    put(dir, "c/one.bin", randomBytes(300000, 11));
    std::string arc = make("c.7z", "c", {"-m0=LZMA2"});
    std::string out = dir.file("out");
    // The block unpacks to 300000 bytes. A cap one byte lower refuses it from its declared size,
    // before anything is decoded, and a cap of exactly that size lets it through.
    EXPECT_EQ(kelmArchiveExtractLimited(arc.c_str(), out.c_str(), acceptAll, nullptr, 299999), -1);
    EXPECT_EQ(kelmArchiveDecodedBytes(), 0u);
    EXPECT_TRUE(tst::treeFiles(out).empty());
    EXPECT_EQ(kelmArchiveExtractLimited(arc.c_str(), out.c_str(), acceptAll, nullptr, 300000), 1);
}

TEST_F(KelmArchive, StreamedEntryWithAWrongCrcIsRemovedAndFails) {
    const std::string content = textBytes(40000, 12);
    put(dir, "r/data.txt", content);
    std::string arc = make("r.7z", "r", {"-m0=LZMA2", "-mhc=off"});
    std::string bytes = tst::readFile(arc);
    // The entry's CRC-32, as zlib computes it, sits little-endian in the plain header.
    uLong c =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(content.data()), uInt(content.size()));
    // Lowest byte first: a CRC of 0x11223344 would be looked for as 44 33 22 11.
    std::string le = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF), char((c >> 24) & 0xFF)};
    std::string wrong = le;
    // One flipped bit keeps the length, and the packed data stays intact, so the checksum is the
    // only thing that can fail.
    wrong[0] ^= 1;
    ASSERT_TRUE(tst::sevenZPatchHeader(bytes, le, wrong));
    ASSERT_TRUE(tst::writeFile(arc, bytes));
    std::string out = dir.file("out");
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), out.c_str(), acceptAll, nullptr), -1);
    // A streamed entry is written while it is decoded and its CRC is known only at the end, so the
    // file has to be removed again after the mismatch.
    EXPECT_FALSE(tst::fileExists(out + "/data.txt"));
}

TEST_F(KelmArchive, AHeaderThatDeclaresTooMuchIsRefusedByEveryCall) {
    // 256 MiB of zeros behind an encoded header of a few tens of KB.
    const std::string bomb = tst::sevenZHeaderBomb(dir.path(), 256u << 20);
    ASSERT_FALSE(bomb.empty());
    ASSERT_LT(bomb.size(), 200000u);
    const std::string arc = dir.file("bomb.7z");
    ASSERT_TRUE(tst::writeFile(arc, bomb));
    // The two numbers are 256 MiB, which the header declares, and the limit of 16 MiB for headers.
    const std::string why = "its headers ask for a 268435456-byte block (headers are held to 16777216 bytes)";

    testing::internal::CaptureStderr();
    // This call answers 0 for a refused archive just as for no match, so the reason has to be read
    // from the last error.
    EXPECT_EQ(kelmArchiveFindEntry(arc.c_str(), ""), 0);
    EXPECT_EQ(kelmArchiveLastError(), why);
    EXPECT_EQ(kelmArchiveList(arc.c_str(), collect, nullptr), -1);
    kelmarchivesurvey s{};
    EXPECT_EQ(kelmArchiveSurvey(arc.c_str(), &s), -1);
    const std::string out = dir.file("out");
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), out.c_str(), acceptAll, nullptr), -1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("kelmarchive: " + arc + " refused: " + why), std::string::npos) << log;
    EXPECT_NE(log.find("kelmarchive: could not read " + arc + " as a 7z (" + why + ")"), std::string::npos)
        << log;
    EXPECT_TRUE(tst::treeFiles(out).empty());

    // The refusal comes before the memory is asked for: far less than the header declares.
    EXPECT_LT(tst::peakAllocated([&] { kelmArchiveFindEntry(arc.c_str(), ""); }), 16 << 20);
}

// A byte of a whole-block entry's data flipped where it lies in the file.
std::string flipPackedByte(const std::string& archive, size_t at) {
    std::string bytes = tst::readFile(archive);
    // Packed data starts right behind the 32-byte start header. Flipping a single bit damages the
    // content without changing any size.
    bytes[32 + at] ^= 0x40;
    return bytes;
}

TEST_F(KelmArchive, ADamagedWholeBlockEntryWarnsForTheDumpAndFailsWhenLimited) {
    put(dir, "d/first.bin", randomBytes(3000, 21));
    put(dir, "d/second.bin", randomBytes(3000, 22));
    // Copy keeps the files' bytes as they are, in name order: byte 100 belongs to first.bin.
    const std::string arc = make("d.7z", "d", {"-m0=Copy"});
    ASSERT_TRUE(tst::writeFile(arc, flipPackedByte(arc, 100)));

    testing::internal::CaptureStderr();
    // The bad entry is logged and skipped while second.bin is still written, so a partly damaged
    // dump remains usable.
    EXPECT_EQ(kelmArchiveExtractMatching(arc.c_str(), dir.file("dump").c_str(), acceptAll, nullptr), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("kelmarchive: could not extract first.bin from " + arc + " (it fails its CRC check)"),
              std::string::npos)
        << log;
    auto files = tst::treeFiles(dir.file("dump"));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].first, "second.bin");

    testing::internal::CaptureStderr();
    // A cap of 0 does not refuse this block for its size: the error recorded is the CRC. Unlike
    // the call above, this one fails as a whole and leaves no file behind, not even the intact
    // second.bin.
    EXPECT_EQ(kelmArchiveExtractLimited(arc.c_str(), dir.file("mod").c_str(), acceptAll, nullptr, 0), -1);
    log = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(kelmArchiveLastError(), "first.bin: it fails its CRC check");
    EXPECT_NE(log.find("kelmarchive: block 0 of " + arc + " would not decode"), std::string::npos) << log;
    EXPECT_TRUE(tst::treeFiles(dir.file("mod")).empty());
}

TEST_F(KelmArchive, AStreamedBlockWhosePackedDataEndsEarlyFails) {
    // The header claims half the packed bytes the block needs: decoding runs dry before the
    // block's unpacked size is reached, and must stop there rather than ask again forever.
    put(dir, "s/noise.bin", randomBytes(100000, 23));
    for (const char* method : {"-m0=LZMA2", "-m0=LZMA"}) {
        const std::string arc = make(std::string("s") + method + ".7z", "s", {method, "-mhc=off"});
        std::string bytes = tst::readFile(arc);
        uint64_t packSize = 0;
        // Reads the eight bytes at offset 12 as a little-endian number, from the highest down: 10
        // 27 followed by zeros gives 0x2710, which is 10000. This is the distance from the packed
        // data to the header, and with one stream it equals the packed size.
        for (int i = 7; i >= 0; i--) {
            packSize =
                (packSize << 8) | uint8_t(bytes[12 + i]); // one stream: it ends where the header starts
        }
        // The 7z format stores small numbers in fewer bytes, so both values must take the same
        // length or the rest of the header would shift. About 100000 and half of it both need
        // three bytes.
        const std::string was = tst::sevenZNumber(packSize), now = tst::sevenZNumber(packSize / 2);
        ASSERT_EQ(was.size(), now.size());
        ASSERT_TRUE(
            tst::sevenZPatchHeader(bytes, std::string("\x09", 1) + was, std::string("\x09", 1) + now));
        ASSERT_TRUE(tst::writeFile(arc, bytes));
        const std::string out = dir.file(std::string("out") + method);
        // A decoder that never stops would hang the whole test run; in a child it is given up
        // after 20 seconds and reported as -1.
        const int result = tst::runForked(
            [&] {
                int n = kelmArchiveExtractMatching(arc.c_str(), out.c_str(), acceptAll, nullptr);
                // A failed EXPECT in the child would not reach the parent, so the result and the
                // error text are folded into one value: 1 when both are right, otherwise 2.
                return n == -1 && strcmp(kelmArchiveLastError(), "its packed data ends early") == 0 ? 1 : 2;
            },
            20);
        EXPECT_EQ(result, 1) << method << (result == -1 ? ": still decoding after 20 s" : "");
        EXPECT_FALSE(tst::fileExists(out + "/noise.bin")) << method;
    }
}

} // namespace
