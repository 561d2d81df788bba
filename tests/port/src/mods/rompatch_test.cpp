// Patches applied in memory: xdelta3-made VCDIFF compared with `xdelta3 -d`, hand-built VCDIFF
// windows with worked results and hostile headers, and BPS and IPS from the kit's encoders.
#include "mods/rompatch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "patchmake.h"
#include "process.h"
#include "tempdir.h"

namespace {

// The outcome of one patch run. On success out holds the patched image; on failure err holds the
// reason, provided a buffer was passed for it.
struct Applied {
    s32 result = 0;
    std::string out;
    std::string err;
};

// Calls rompatchApply with everything at its exact size and checks the rule for the result pointer
// on the way. An errlen of 0 stands for a caller that wants no reason and passes a null buffer.
Applied applyPatch(const std::string& rom, const std::string& patch, u32 errlen = 512) {
    Applied a;
    // Deliberately wrong starting values: the check for a null pointer after a failure passes only
    // if the call itself cleared the pointer.
    u8* out = reinterpret_cast<u8*>(1);
    u32 outlen = 12345;
    // Filled with '#' so that the text reads correctly only if the call wrote both the reason and
    // its terminating zero.
    std::vector<char> err(errlen + 1, '#');
    // Exactly sized heap copies, so the address sanitizer sees any read past either end.
    std::vector<u8> romBuf(rom.begin(), rom.end());
    std::vector<u8> patchBuf(patch.begin(), patch.end());
    a.result = rompatchApply(romBuf.data(), u32(romBuf.size()), patchBuf.data(), u32(patchBuf.size()), &out,
                             &outlen, errlen ? err.data() : nullptr, errlen);
    if (a.result > 0) {
        a.out.assign(reinterpret_cast<char*>(out), outlen);
        // The result is a heap buffer that belongs to the caller, so it is copied into the string
        // first and then released.
        free(out);
    } else {
        EXPECT_EQ(out, nullptr);
        if (errlen) {
            a.err = err.data();
        }
    }
    return a;
}

// The output of mt19937 for a given seed is fixed by the C++ standard, so each run sees the same
// data and a failure can be repeated. Random bytes also offer the encoder no chance repeats to
// copy.
std::string randomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = char(rng() & 0xFF);
    }
    return s;
}

// ---- VCDIFF by hand ----

std::string vint(uint64_t v) {
    // Collects seven bits at a time from the low end and reverses them, so the highest group comes
    // first. Each byte but the last carries 0x80. For 300 the groups are 0x2C and then 0x82, which
    // gives 82 2C. The first group is written outside the loop so that 0 still yields one byte.
    std::string rev;
    rev += char(v & 0x7F);
    v >>= 7;
    while (v) {
        rev += char(0x80 | (v & 0x7F));
        v >>= 7;
    }
    return std::string(rev.rbegin(), rev.rend());
}

std::string be32(uint32_t v) {
    // The most significant byte comes first, so 1 becomes 00 00 00 01. Each conversion to char
    // keeps just the low eight bits.
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The length is given because the literal contains zero bytes, at the first of which a plain C
// string would end. The last two bytes are the version and the header flags, with no flag set.
const std::string kVcdHead = std::string("\xD6\xC3\xC4\x00\x00", 5);

// One window, filled in by position in the tables: flags, source length and position, target
// length, then the data, instruction and address sections. The last two fields are usually left
// out and stay 0.
struct Win {
    int ind = 0; // 1 source from the ROM, 2 from the output so far, 4 checksum follows
    uint32_t srclen = 0, srcpos = 0;
    uint32_t tgtlen = 0;
    std::string data, inst, addr;
    // Non-zero marks sections as compressed, which the decoder refuses.
    int deltaInd = 0;
    uint32_t sum = 0;
};

// Writes a window as it stands in the file. Nothing is checked against the sections, so a test can
// declare lengths and positions that do not fit.
std::string window(const Win& w) {
    std::string s(1, char(w.ind));
    if (w.ind & 3) {
        s += vint(w.srclen) + vint(w.srcpos);
    }
    // Built separately because the length of this part is written in front of it.
    std::string body =
        vint(w.tgtlen) + char(w.deltaInd) + vint(w.data.size()) + vint(w.inst.size()) + vint(w.addr.size());
    // The checksum belongs between the section lengths and the sections themselves; anywhere else
    // the decoder would take its bytes for data.
    if (w.ind & 4) {
        body += be32(w.sum);
    }
    body += w.data + w.inst + w.addr;
    return s + vint(body.size()) + body;
}

// Default code table entries.
char addCode(int size) {
    // Code 0 is RUN and code 1 is an ADD whose size follows as a number, so an ADD of one byte is
    // code 2.
    return char(size + 1); // ADD of size 1..17
}
char copyCode(int mode, int size) {
    // Each address mode has 16 codes, the first of which has its size written out. Size 4 in mode
    // 0 is therefore 20, and in mode 1 it is 36. A size of 3 would land on the code for an
    // explicit size.
    return char(19 + 16 * mode + (size - 3)); // COPY of size 4..18
}

uint32_t adler(const std::string& s) {
    // The inner call with a null buffer returns Adler-32's starting value, as zlib prescribes.
    return uint32_t(
        adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

// Ten different letters, so that a copied letter shows which address it came from: A is 0 and J is
// 9.
const std::string kRom = "ABCDEFGHIJ";

struct VcdCase {
    const char* name;
    std::vector<Win> windows;
    std::string expect;
};

TEST(RomPatchVcdiff, HandBuiltWindowsGiveTheWorkedResult) {
    // The address mode case works out as follows. Address 6 gives GHIJ. The next is 13 back from
    // address 14, so 1, giving BCDE. Near slot 0 remembers 6, plus 2 is 8: IJ, then GH from the
    // output. The last finds address 1 again in the same cache and repeats BCDE.
    const std::vector<VcdCase> cases = {
        {"copy from the ROM then add",
         {{1, 10, 0, 7, "xyz", {copyCode(0, 4), addCode(3)}, vint(2)}},
         "CDEFxyz"},
        {"copy overlapping its own output repeats a pattern",
         {{0, 0, 0, 9, "ab", {addCode(2), copyCode(0, 7)}, vint(0)}},
         "ababababa"},
        {"copy that starts in the source and runs into the output",
         {{1, 3, 7, 6, "", {copyCode(0, 6)}, vint(1)}},
         "IJIJIJ"},
        {"a window whose source is the output so far",
         {{0, 0, 0, 4, "wxyz", {addCode(4)}, ""}, {2, 2, 1, 5, "!", {copyCode(0, 4), addCode(1)}, vint(0)}},
         "wxyzxyxy!"},
        {"here, near and same address modes",
         {{1,
           10,
           0,
           16,
           "",
           {copyCode(0, 4), copyCode(1, 4), copyCode(2, 4), copyCode(6, 4)},
           vint(6) + vint(13) + vint(2) + std::string(1, '\x01')}},
         "GHIJBCDEIJGHBCDE"},
        {"double entries: add+copy and copy+add",
         {{1, 10, 0, 10, "Z!", {char(163), char(247)}, vint(0) + vint(6)}},
         "ZABCDGHIJ!"},
        {"explicit sizes for run and add",
         {{0, 0, 0, 23, "q" + std::string(20, 'r'), {char(0), vint(3)[0], char(1), vint(20)[0]}, ""}},
         "qqq" + std::string(20, 'r')},
        {"a window with a matching checksum",
         {{5, 10, 0, 4, "", {copyCode(0, 4)}, vint(3), 0, adler("DEFG")}},
         "DEFG"},
    };
    for (const auto& c : cases) {
        std::string patch = kVcdHead;
        for (const auto& w : c.windows) {
            // Windows simply follow one another without a count; the patch ends where its bytes
            // end.
            patch += window(w);
        }
        Applied a = applyPatch(kRom, patch);
        EXPECT_EQ(a.result, ROMPATCH_XDELTA) << c.name << ": " << a.err;
        EXPECT_EQ(a.out, c.expect) << c.name;
    }
}

// A patch that must fail, with the full text of the reason expected. An altered wording in the
// decoder therefore shows up here.
struct VcdBad {
    const char* name;
    std::string patch;
    const char* err;
};

// Sizes are chosen at the edges. Two section lengths of 0xFFFFFFFF and one of 2 add up to 2 to the
// power 33, which is 0 in 32 bits, so the sum must be taken in wider arithmetic. The five-byte
// number starting with 0x90 is exactly 2 to the power 32, one more than fits.
TEST(RomPatchVcdiff, HostilePatchesFailWithTheirReason) {
    const std::string h = kVcdHead;
    // The common reason for instructions that do not fit their sections or addresses. Faults that
    // suggest the wrong base ROM have a text of their own, which asks about it.
    const char* corrupt = "xdelta instruction stream is corrupt";
    // A segment may be longer than the base. With position 5 and length 10 on a ten-byte ROM, only
    // addresses 0 to 4 have bytes behind them, so a copy from address 6 fails. The same overrun in
    // the output so far is called corrupt, as no other base could mend it.
    const std::vector<VcdBad> cases = {
        {"only the magic", std::string("\xD6\xC3\xC4\x00", 4), "xdelta patch is truncated"},
        {"no window", h, "xdelta patch produces an empty ROM"},
        {"custom code table", std::string("\xD6\xC3\xC4\x00\x02", 5),
         "this xdelta uses a custom code table, which is not supported here"},
        {"application header past the end", std::string("\xD6\xC3\xC4\x00\x04", 5) + vint(100) + "ab",
         "xdelta header is truncated"},
        {"integer of six bytes", h + std::string("\x00\x05\x80\x80\x80\x80\x80\x00", 8),
         "xdelta window header is truncated"},
        {"integer wider than 32 bits", h + std::string("\x00\x05\x90\x80\x80\x80\x00", 7),
         "xdelta window header is truncated"},
        {"window header cut short", h + std::string("\x01\x0A", 2), "xdelta window header is truncated"},
        {"secondary compression in a window", h + window({0, 0, 0, 1, "a", {addCode(1)}, "", 1}),
         "xdelta window uses secondary compression"},
        {"sections past the end", (h + window({0, 0, 0, 3, "abc", {addCode(3)}, ""})).substr(0, h.size() + 8),
         "xdelta window runs past the end of the patch"},
        {"section lengths that would wrap",
         h + std::string(1, '\0') + vint(20) + vint(1) + std::string(1, '\0') + vint(0xFFFFFFFFu) +
             vint(0xFFFFFFFFu) + vint(2) + "abc",
         "xdelta window runs past the end of the patch"},
        {"source past the ROM", h + window({1, 4, 11, 1, "", {copyCode(0, 4)}, vint(0)}),
         "xdelta window reads outside the ROM: is this patch for a different base ROM?"},
        {"source position near 4 GiB", h + window({1, 0x20, 0xFFFFFFF0u, 4, "", {copyCode(0, 4)}, vint(0)}),
         "xdelta window reads outside the ROM: is this patch for a different base ROM?"},
        {"source past the output so far", h + window({2, 1, 1, 4, "", {copyCode(0, 4)}, vint(0)}),
         "xdelta window reads outside the output so far"},
        {"both source kinds", h + window({3, 1, 0, 4, "", {copyCode(0, 4)}, vint(0)}),
         "xdelta window header is corrupt"},
        {"target window above 256 MiB", h + window({0, 0, 0, 0x10000001u, "a", {addCode(1)}, ""}),
         "xdelta output is implausibly large"},
        {"target window near 4 GiB", h + window({0, 0, 0, 0xFFFFFFFFu, "a", {addCode(1)}, ""}),
         "xdelta output is implausibly large"},
        {"add past the data section", h + window({0, 0, 0, 5, "abc", {addCode(5)}, ""}), corrupt},
        {"run without its byte", h + window({0, 0, 0, 5, "", {char(0), vint(5)[0]}, ""}), corrupt},
        {"write past the target window", h + window({0, 0, 0, 3, "abcde", {addCode(5)}, ""}), corrupt},
        {"copy of what is not yet written", h + window({1, 10, 0, 4, "", {copyCode(0, 4)}, vint(10)}),
         corrupt},
        // A base shorter than the segment the patch names: the base is the likelier fault.
        {"copy beyond the part of the base that exists",
         h + window({1, 10, 5, 4, "", {copyCode(0, 4)}, vint(6)}),
         "xdelta window reads outside the ROM: is this patch for a different base ROM?"},
        // The output so far is the patch's own making.
        {"copy beyond the part of the output so far that exists",
         h + window({0, 0, 0, 4, "abcd", {addCode(4)}, ""}) +
             window({2, 10, 0, 4, "", {copyCode(0, 4)}, vint(6)}),
         corrupt},
        {"here mode reaching before address 0", h + window({1, 10, 0, 4, "", {copyCode(1, 4)}, vint(11)}),
         corrupt},
        {"copy without its address", h + window({1, 10, 0, 4, "", {copyCode(0, 4)}, ""}), corrupt},
        {"explicit size missing", h + window({0, 0, 0, 4, "abcd", {char(1)}, ""}),
         "xdelta window is truncated"},
        {"too few bytes for the window", h + window({0, 0, 0, 4, "abc", {addCode(3)}, ""}),
         "xdelta window came out the wrong size"},
        {"checksum that does not match", h + window({5, 10, 0, 4, "", {copyCode(0, 4)}, vint(3), 0, 1}),
         "xdelta window checksum does not match: is this patch for a different base ROM?"},
    };
    for (const auto& c : cases) {
        Applied a = applyPatch(kRom, c.patch);
        EXPECT_EQ(a.result, -1) << c.name;
        // The whole text is compared, so a patch refused for a different reason than the intended
        // one fails the test.
        EXPECT_EQ(a.err, c.err) << c.name;
    }
}

TEST(RomPatchVcdiff, ADeclaredSizeCostsOnlyWhatIsWritten) {
    // A few bytes of patch may declare 256 MiB of output; the pages are made ready only a
    // short way ahead of what is written, so a patch that fails early holds no more (the rest
    // of its buffer is never touched): the decoder reports what it asked to have made ready.
    const std::string h = kVcdHead;
    // 32 windows of 0x800000 bytes declare 256 MiB between them. The first writes one byte of its
    // 8 MiB and so comes out the wrong size.
    std::string manyWindows = h + window({0, 0, 0, 0x800000, "a", {addCode(1)}, ""});
    // Starts at 1 because the first window is already in the patch. The ones added here declare
    // the same size and write nothing.
    for (int i = 1; i < 32; i++) {
        manyWindows += window({0, 0, 0, 0x800000, "", {}, ""});
    }
    // 0x10000000 is the largest size accepted, as 0x10000001 is refused at once. This case
    // therefore gets past the size check and fails only when the window comes out short.
    const std::vector<VcdBad> cases = {
        {"one window of 256 MiB that writes a byte", h + window({0, 0, 0, 0x10000000, "a", {addCode(1)}, ""}),
         "xdelta window came out the wrong size"},
        {"32 windows of 8 MiB, the first writes a byte", manyWindows,
         "xdelta window came out the wrong size"},
    };
    for (const auto& c : cases) {
        // Has to come before the next check, which reads the amount asked for during this run.
        EXPECT_EQ(applyPatch(kRom, c.patch).err, c.err) << c.name;
        EXPECT_LT(rompatchPresentAsked(), u64(96) << 20) << c.name; // all of it made ready: 256 MiB
    }
}

TEST(RomPatchVcdiff, SecondaryCompressorIsNamed) {
    // The header flags are 5: 1 announces a secondary compressor and 4 an application header. The
    // compressor's id comes next and the patch stops there, so the name has to be reported before
    // the application header is read.
    const std::string base = std::string("\xD6\xC3\xC4\x00\x05", 5);
    // An empty id leaves the patch ending where the id should be, which has to give "unknown" and
    // not a read past the end.
    const struct {
        std::string id;
        const char* name;
    } cases[] = {{"\x01", "djw"}, {"\x02", "lzma"}, {"\x10", "fgk"}, {"\x07", "unknown"}, {"", "unknown"}};
    for (const auto& c : cases) {
        Applied a = applyPatch(kRom, base + c.id);
        EXPECT_EQ(a.err,
                  std::string("this xdelta uses secondary compression (") + c.name +
                      "), which is not supported here; re-create it with `xdelta3 -S none`, or apply it "
                      "with `xdelta3 -d` and add the patched .z64 instead");
    }
}

// ---- VCDIFF from xdelta3 ----

class RomPatchXdelta3 : public ::testing::Test {
  protected:
    tst::TempDir dir;

    // The options go in front of the file names. An empty list leaves the choice of secondary
    // compression to the tool.
    std::string encode(const std::string& base, const std::string& target, std::vector<std::string> opts) {
        tst::writeFile(dir.file("base"), base);
        tst::writeFile(dir.file("target"), target);
        std::vector<std::string> argv = {"xdelta3", "-e", "-f"};
        argv.insert(argv.end(), opts.begin(), opts.end());
        argv.insert(argv.end(), {"-s", dir.file("base"), dir.file("target"), dir.file("patch")});
        argv[0] = "/usr/bin/xdelta3";
        auto r = tst::runProcess(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return tst::readFile(dir.file("patch"));
    }

    std::string decode(const std::string& base, const std::string& patch) {
        // File names apart from those of encode(), so that a decode does not overwrite the files
        // the patch was made from.
        tst::writeFile(dir.file("dbase"), base);
        tst::writeFile(dir.file("dpatch"), patch);
        auto r = tst::runProcess(
            {"/usr/bin/xdelta3", "-d", "-f", "-s", dir.file("dbase"), dir.file("dpatch"), dir.file("dout")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return tst::readFile(dir.file("dout"));
    }
};

// Five kinds of change, each encoded with four sets of options, and each result compared with both
// the tool's own decode and the image the patch was made from.
TEST_F(RomPatchXdelta3, OutputEqualsTheToolsOwnDecode) {
    const std::string base = randomBytes(300000, 1);
    std::string edited = base;
    // Changes one byte in every 7919, so the patch becomes many short pieces and not one long
    // copy.
    for (size_t i = 1000; i < edited.size(); i += 7919) {
        edited[i] ^= 0x5A;
    }
    std::string inserted = base.substr(0, 5000) + "inserted text" + base.substr(5000);
    std::string shortened = base.substr(100, 200000);
    // About 2.9 MB: the base, fresh random data, a repeat of the base's beginning and a long run
    // of one byte. That gives the encoder material for adds, far copies and runs.
    std::string grown = base + randomBytes(2500000, 2) + base.substr(0, 40000) + std::string(70000, 'x');
    std::string unrelated = randomBytes(70000, 3);
    const struct {
        const char* name;
        // A reference, to avoid a second copy of the images. The strings above outlive the table.
        const std::string& target;
    } targets[] = {{"edited", edited},
                   {"inserted", inserted},
                   {"shortened", shortened},
                   {"grown past 1 MiB", grown},
                   {"unrelated", unrelated}};
    // The last option of each set differs from the others, which is why opts.back() can serve as
    // the label. -n leaves out the checksums and -W sets the window size.
    const std::vector<std::vector<std::string>> optionSets = {
        {"-S", "none"}, {"-S", "none", "-n"}, {"-S", "none", "-W", "16384"}, {"-S", "none", "-9"}};
    for (const auto& t : targets) {
        for (const auto& opts : optionSets) {
            std::string patch = encode(base, t.target, opts);
            Applied a = applyPatch(base, patch);
            std::string label = std::string(t.name) + " with " + opts.back();
            // Stops the test at the first failure, since comparing an empty output with the target
            // would only add noise.
            ASSERT_EQ(a.result, ROMPATCH_XDELTA) << label << ": " << a.err;
            EXPECT_TRUE(a.out == decode(base, patch)) << label;
            EXPECT_TRUE(a.out == t.target) << label;
        }
    }
}

// The last case gives no -S at all and expects lzma, so a patch made with the tool's plain
// defaults is refused too. That is why the reason tells the user how to make it again.
TEST_F(RomPatchXdelta3, SecondaryCompressionIsRefusedByName) {
    const std::string base = randomBytes(100000, 4);
    std::string target = base;
    target.replace(500, 5, "hello");
    const struct {
        std::vector<std::string> opts;
        const char* name;
    } cases[] = {{{"-S", "djw"}, "djw"}, {{"-S", "fgk"}, "fgk"}, {{"-S", "lzma"}, "lzma"}, {{}, "lzma"}};
    for (const auto& c : cases) {
        Applied a = applyPatch(base, encode(base, target, c.opts));
        EXPECT_EQ(a.result, -1);
        EXPECT_NE(a.err.find(std::string("secondary compression (") + c.name + ")"), std::string::npos)
            << a.err;
    }
}

TEST_F(RomPatchXdelta3, AnotherBaseOfTheSameSizeFailsTheChecksum) {
    const std::string base = randomBytes(200000, 5);
    std::string target = base;
    target.replace(1000, 4, "mods");
    std::string other = base;
    // One bit changed far from the edit at 1000. The base's size still fits and the copies stay
    // within range, so nothing but the checksum can reveal the other base.
    other[150000] ^= 1;
    Applied a = applyPatch(other, encode(base, target, {"-S", "none"}));
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.err, "xdelta window checksum does not match: is this patch for a different base ROM?");
}

// A patch for one image applied to a shorter one, or to another image, is the base's fault
// whichever way it shows: the reason always asks whether the patch is for another base.
TEST_F(RomPatchXdelta3, AShorterOrOtherBaseGetsTheBaseHint) {
    const std::string base = randomBytes(300000, 11);
    // Edits near the start and the end, and a tail copied from the middle, make the patch read
    // from all over the base. A shortened base then lacks something it needs.
    std::string target = base;
    target.replace(1000, 4, "mods");
    target.replace(250000, 4, "tail");
    target += base.substr(100000, 5000);
    const std::string other = randomBytes(300000, 12);
    const struct {
        const char* name;
        std::string rom;
    } bases[] = {
        {"the base less its last byte", base.substr(0, base.size() - 1)},
        {"the first half of the base", base.substr(0, 150000)},
        {"the first 100 bytes of the base", base.substr(0, 100)},
        {"an empty image", ""},
        {"another, shorter image", other.substr(0, 200000)},
        {"another image of the same size", other},
    };
    const std::vector<std::vector<std::string>> optionSets = {
        {"-S", "none"}, {"-S", "none", "-W", "16384"}, {"-S", "none", "-n"}};
    const std::string hint = "is this patch for a different base ROM?";
    for (const auto& opts : optionSets) {
        const std::string patch = encode(base, target, opts);
        // Proves first that the patch works on its own base; otherwise the failures below might
        // have another cause.
        ASSERT_EQ(applyPatch(base, patch).out, target);
        for (const auto& b : bases) {
            // Without checksums (-n) another image of the base's size cannot be told apart.
            if (opts.back() == "-n" && b.rom.size() == base.size()) {
                continue;
            }
            SCOPED_TRACE(std::string(b.name) + " with " + opts.back());
            Applied a = applyPatch(b.rom, patch);
            EXPECT_EQ(a.result, -1);
            // The sizes are unsigned: with a reason shorter than the hint, the subtraction below
            // would wrap and substr would throw.
            ASSERT_GE(a.err.size(), hint.size()) << a.err;
            // Only the ending is compared, because the fault may show as a read outside the ROM or
            // as a wrong checksum, depending on which is met first.
            EXPECT_EQ(a.err.substr(a.err.size() - hint.size()), hint) << a.err;
        }
    }
}

// Where each window of a VCDIFF keeps its delta indicator and its Adler-32 (offsets into the patch).
struct WindowSpot {
    // Where the byte that marks compressed sections lies; setting it to 1 makes the window one
    // that the decoder refuses.
    size_t delta = 0;
    size_t sum = 0; // 0 when the window has none
};

// Walks the patch window by window without decoding it, so a test can alter one chosen byte. It
// reads no compressor id or code table, so it fits patches made with -S none.
std::vector<WindowSpot> windowSpots(const std::string& patch) {
    // Skips the magic, the version and the header flags, five bytes in all.
    size_t p = 5;
    // Reads one number and moves p past it: 82 2C gives 2 times 128 plus 44, which is 300. at()
    // throws at the end of the patch instead of reading beyond it.
    auto num = [&]() {
        uint64_t v = 0;
        uint8_t c;
        do {
            c = uint8_t(patch.at(p++));
            v = (v << 7) | (c & 0x7F);
        } while (c & 0x80);
        return v;
    };
    if (patch.at(4) & 0x04) {
        // Taken into a variable first because num() itself moves p; the skip has to start from the
        // position after the number.
        const uint64_t appLen = num();
        p += appLen;
    }
    std::vector<WindowSpot> spots;
    while (p < patch.size()) {
        const uint8_t ind = uint8_t(patch[p++]);
        // A source segment has two numbers, its length and its position, which are there only when
        // one of the two source flags is set.
        if (ind & 3) {
            num();
            num();
        }
        // The length of the rest of the window. It is not needed, because the three section
        // lengths lead to the next window just as well.
        num();
        num(); // the target length
        WindowSpot w;
        w.delta = p++;
        // Declarators separated by commas are initialised from left to right, so the three lengths
        // are read in the order they have in the file.
        const uint64_t data = num(), inst = num(), addr = num();
        if (ind & 4) {
            // The four checksum bytes stand between the section lengths and the sections. If they
            // were not stepped over, every later window would be looked for four bytes too early.
            w.sum = p;
            p += 4;
        }
        p += data + inst + addr;
        spots.push_back(w);
    }
    return spots;
}

TEST_F(RomPatchXdelta3, ALargeImageIsCheckedWindowByWindow) {
    // 13 MiB in 4 MiB windows: the windows' checksums run beside the decoding of the next ones.
    const std::string base = randomBytes(12u << 20, 6);
    std::string target = base;
    // An edit about every 300000 bytes puts several in each 4 MiB window over the base, so those
    // windows hold both copies and added data.
    for (size_t at = 4096; at + 8 < target.size(); at += 300000) {
        target.replace(at, 8, "mod data");
    }
    target += randomBytes(1u << 20, 7);
    const std::string patch = encode(base, target, {"-S", "none", "-W", "4194304"});
    const auto spots = windowSpots(patch);
    // 13 MiB in windows of 4 MiB makes four. The cases below use windows 1 and 2 and the last one
    // by index, so they depend on this.
    ASSERT_GE(spots.size(), 4u);
    for (const auto& w : spots) {
        // 0 stands for a window without a checksum; altering its "checksum" would then damage the
        // patch's header instead.
        ASSERT_NE(w.sum, 0u);
    }
    Applied a = applyPatch(base, patch);
    ASSERT_EQ(a.result, ROMPATCH_XDELTA) << a.err;
    EXPECT_TRUE(a.out == target);
    EXPECT_TRUE(a.out == decode(base, patch));

    const std::string hint = "xdelta window checksum does not match: is this patch for a different base ROM?";
    const struct {
        const char* name;
        int badSum;    // the window whose checksum is altered, -1 none
        // When both are set, window 1 has the wrong checksum and window 2 does not decode. The
        // reason must be that of window 1, the earlier one, even if the decoder has reached window
        // 2 before the checksum is finished.
        int badHeader; // the window whose header claims secondary compression, -1 none
        const char* err;
    } cases[] = {
        {"first window's checksum", 0, -1, hint.c_str()},
        {"a middle window's checksum", 1, -1, hint.c_str()},
        {"the last window's checksum", int(spots.size()) - 1, -1, hint.c_str()},
        {"a checksum, then a later window that does not decode", 1, 2, hint.c_str()},
        {"a window that does not decode after good ones", -1, 2, "xdelta window uses secondary compression"},
    };
    for (const auto& c : cases) {
        std::string bad = patch;
        if (c.badSum >= 0) {
            // The last of the four bytes is the lowest, so the stored value changes by one and the
            // rest of the window stays as it was.
            bad[spots[size_t(c.badSum)].sum + 3] ^= 1;
        }
        if (c.badHeader >= 0) {
            bad[spots[size_t(c.badHeader)].delta] = 1;
        }
        Applied r = applyPatch(base, bad);
        EXPECT_EQ(r.result, -1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// ---- IPS ----

TEST(RomPatchIps, RecordsRunsAndTruncation) {
    const std::string rom(0x400, '.');
    // Builds the expected image from the edits. Each replacement has the length of what it
    // replaces, so only len changes the size of the result.
    auto with = [&](std::initializer_list<std::pair<size_t, std::string>> edits, size_t len = 0x400) {
        std::string s = rom;
        for (const auto& e : edits) {
            s.replace(e.first, e.second.size(), e.second);
        }
        return s.substr(0, len);
    };
    // Positions at the edge of the 0x400-byte image: a four-byte record at 0x3FE writes two bytes,
    // and a run of 100 at 0x3FD writes three. The image does not grow, neither through records
    // past its end nor through a larger length after the end mark.
    const struct {
        const char* name;
        std::string patch;
        std::string expect;
    } cases[] = {
        {"no records", tst::IpsBuilder().finish(), rom},
        {"data and run", tst::IpsBuilder().record(0x10, "abc").run(0x20, 4, 'z').finish(),
         with({{0x10, "abc"}, {0x20, "zzzz"}})},
        {"record past the end changes nothing",
         tst::IpsBuilder().record(0x400, "abc").run(0x500, 9, 'q').finish(), rom},
        {"record cut at the end", tst::IpsBuilder().record(0x3FE, "abcd").finish(), with({{0x3FE, "ab"}})},
        {"run cut at the end", tst::IpsBuilder().run(0x3FD, 100, 'r').finish(), with({{0x3FD, "rrr"}})},
        {"length 0x100 smaller shortens", tst::IpsBuilder().record(0, "x").finish(0x300),
         with({{0, "x"}}, 0x300)},
        {"larger length leaves the length", tst::IpsBuilder().finish(0x500), rom},
        {"equal length leaves the length", tst::IpsBuilder().finish(0x400), rom},
        {"bytes after EOF that are not a length are ignored", tst::IpsBuilder().finish() + "abcd", rom},
        {"later record wins", tst::IpsBuilder().record(4, "aaaa").record(5, "b").finish(),
         with({{4, "abaa"}})},
    };
    for (const auto& c : cases) {
        Applied a = applyPatch(rom, c.patch);
        EXPECT_EQ(a.result, ROMPATCH_IPS) << c.name << ": " << a.err;
        EXPECT_EQ(a.out, c.expect) << c.name;
    }
}

TEST(RomPatchIps, CutOffPatchIsRefusedNotAppliedInPart) {
    const std::string rom(0x100, '.');
    // Holds each part an IPS patch may have: a record, a run, the end mark and a truncation
    // length, so that cutting it at each length breaks every one of them once.
    const std::string full = tst::IpsBuilder().record(0x10, "abc").run(0x20, 4, 'z').finish(0x80);
    // Stops cleanly after a whole record but has no end mark, so it too must be taken for cut off.
    const std::string noEof = tst::IpsBuilder().record(0x10, "abc").body();
    // Every cut of the full patch leaves a record, the mark or the truncation length incomplete
    // (cut to one or two of its three bytes, it would leave the image at its full length).
    for (size_t len = 5; len < full.size(); len++) {
        if (len == full.size() - 3) {
            continue; // ends at "EOF": a whole patch without a truncation length
        }
        Applied a = applyPatch(rom, full.substr(0, len));
        EXPECT_EQ(a.result, -1) << len;
        EXPECT_EQ(a.err, "IPS patch is truncated") << len;
    }
    Applied a = applyPatch(rom, noEof);
    EXPECT_EQ(a.err, "IPS patch is truncated");
}

// ---- BPS ----

TEST(RomPatchBps, ActionsBuildTheWorkedTarget) {
    const std::string src = "ABCDEFGHIJ";
    // SourceRead 3 "ABC"; TargetRead "xy"; SourceCopy +7 → cursor 7, 3 bytes "HIJ" (cursor 10);
    // SourceCopy -9 → cursor 1, 2 bytes "BC"; TargetCopy +1 (cursor 1) 6 bytes from the
    // output "BCxyHI" ... one byte at a time.
    const std::string target = "ABCxyHIJBCBCxyHI";
    // The arguments are the source size, the target size and the metadata, which the decoder has
    // to step over. The copy offsets are relative to cursors that the source and the target copies
    // keep separately.
    std::string patch = tst::BpsBuilder(10, 16, "meta")
                            .sourceRead(3)
                            .targetRead("xy")
                            .sourceCopy(7, 3)
                            .sourceCopy(-9, 2)
                            .targetCopy(1, 6)
                            .finish(src, target);
    Applied a = applyPatch(src, patch);
    EXPECT_EQ(a.result, ROMPATCH_BPS) << a.err;
    EXPECT_EQ(a.out, target);

    // A TargetCopy reaching into what it writes repeats: "ab" then 7 bytes from cursor 0.
    std::string rep = tst::BpsBuilder(10, 9).targetRead("ab").targetCopy(0, 7).finish(src, "ababababa");
    // The copy takes seven bytes when only two exist, so from the third on it reads what it has
    // just written. Copying the block in one go would give a wrong result.
    a = applyPatch(src, rep);
    EXPECT_EQ(a.result, ROMPATCH_BPS) << a.err;
    EXPECT_EQ(a.out, "ababababa");

    // Untouched output stays zero.
    a = applyPatch(src, tst::BpsBuilder(10, 4).targetRead("a").finish(src, std::string("a\0\0\0", 4)));
    // The patch writes one of four bytes and then ends; the other three must be zero, as the
    // stored target checksum was made over zeros. The length is given because the text contains
    // them.
    EXPECT_EQ(a.out, std::string("a\0\0\0", 4));
}

TEST(RomPatchBps, RefusalsInTheirOrder) {
    const std::string src = "ABCDEFGHIJ";
    // A patch that works on src. Several cases below spoil either this patch or the base it is
    // applied to.
    const std::string good = tst::BpsBuilder(10, 3).sourceRead(3).finish(src, "ABC");
    std::string badTail = good;
    // Alters the stored checksum of the patch itself, which stands at the very end, and nothing
    // else.
    badTail.back() ^= 1;
    // Still writes "ABC", but its target checksum is that of "ABD". All else fits, so the fault
    // appears only after the patch has been applied.
    std::string badTarget = tst::BpsBuilder(10, 3).sourceRead(3).finish(src, "ABD");
    const char* corrupt = "BPS patch is corrupt";
    // The order shows where two things are wrong: the altered patch is also applied to a base of
    // the wrong size, and the reason must be the checksum. The size of the base is judged before
    // its content.
    const struct {
        const char* name;
        std::string rom;
        // In raw actions the low two bits are the kind and the rest is the length less one: (19 <<
        // 2) | 1 is a TargetRead of 20 bytes, though only three follow. A zero byte is an
        // unfinished number, since BPS marks a number's last byte with 0x80.
        std::string patch;
        const char* err;
    } cases[] = {
        {"too short", src, good.substr(0, 15), "BPS patch is too short"},
        {"patch checksum is checked before anything else", "short", badTail,
         "BPS patch is corrupt (checksum mismatch)"},
        {"other base size", "ABCDEFGHI", good, "BPS patch expects a source ROM of a different size"},
        {"other base", "ABCDEFGHIK", good,
         "BPS patch is for a different base ROM (source checksum mismatch)"},
        {"result checksum", src, badTarget, "BPS patch applied but the result checksum does not match"},
        {"target above 256 MiB", src, tst::BpsBuilder(10, 0x10000001).finish(src, ""),
         "BPS output is implausibly large"},
        {"metadata past the end", src,
         tst::BpsBuilder()
             .raw(tst::bpsNumber(10) + tst::bpsNumber(3) + tst::bpsNumber(50) + "x")
             .finish(src, ""),
         "BPS header is corrupt"},
        {"header number running into the end", src,
         tst::BpsBuilder().raw(std::string(1, '\0')).finish(src, ""), "BPS header is corrupt"},
        {"target copy at the output position", src,
         tst::BpsBuilder(10, 4).targetRead("ab").targetCopy(2, 2).finish(src, "abab"), corrupt},
        {"target copy before anything is written", src,
         tst::BpsBuilder(10, 2).targetCopy(0, 2).finish(src, std::string(2, '\0')), corrupt},
        {"source read past the base", src, tst::BpsBuilder(10, 12).sourceRead(11).finish(src, ""), corrupt},
        {"source copy past the base", src, tst::BpsBuilder(10, 4).sourceCopy(8, 4).finish(src, "IJ\0\0"),
         corrupt},
        {"source copy before the base", src, tst::BpsBuilder(10, 4).sourceCopy(-1, 4).finish(src, ""),
         corrupt},
        {"action past the target", src, tst::BpsBuilder(10, 2).sourceRead(3).finish(src, "AB"), corrupt},
        {"target read past the actions", src,
         tst::BpsBuilder(10, 20).raw(tst::bpsNumber((19 << 2) | 1) + "abc").finish(src, ""), corrupt},
        {"action number running into the end", src,
         tst::BpsBuilder(10, 20).raw(std::string(1, '\0')).finish(src, ""), corrupt},
    };
    for (const auto& c : cases) {
        Applied a = applyPatch(c.rom, c.patch);
        EXPECT_EQ(a.result, -1) << c.name;
        EXPECT_EQ(a.err, c.err) << c.name;
    }
}

// ---- Recognition and reasons ----

TEST(RomPatch, IdentifiesByTheFirstBytes) {
    const struct {
        // A std::string with its length, because the xdelta mark includes a zero byte. That fourth
        // byte is part of it: with a 1 there, or with only three bytes, nothing is recognised.
        std::string head;
        s32 kind;
    } cases[] = {
        {std::string("\xD6\xC3\xC4\x00", 4), ROMPATCH_XDELTA},
        {std::string("\xD6\xC3\xC4\x01\x00", 5), ROMPATCH_NONE},
        {std::string("\xD6\xC3\xC4", 3), ROMPATCH_NONE},
        {"BPS1", ROMPATCH_BPS},
        {"BPS", ROMPATCH_NONE},
        {"PATCH", ROMPATCH_IPS},
        {"PATC", ROMPATCH_NONE},
        {"patch", ROMPATCH_NONE},
        {"", ROMPATCH_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rompatchIdentify(reinterpret_cast<const u8*>(c.head.data()), u32(c.head.size())), c.kind)
            << c.head;
    }
    // A null pointer is allowed as long as the length is 0.
    EXPECT_EQ(rompatchIdentify(nullptr, 0), ROMPATCH_NONE);
}

TEST(RomPatch, PatchNamesAndKindNames) {
    // What counts is how the name ends, in either case of letters: "e.bps.txt" and "dir.bps/x" are
    // refused, and "bps" lacks the dot. A bare ".ips" is accepted.
    const struct {
        const char* name;
        s32 is;
    } names[] = {{"a.xdelta", 1}, {"A.XDELTA", 1},  {"b.VcDiff", 1}, {"c.bps", 1},
                 {"d.IPS", 1},    {"e.bps.txt", 0}, {"f.z64", 0},    {"bps", 0},
                 {"g.ipsx", 0},   {"dir.bps/x", 0}, {".ips", 1},     {"", 0}};
    for (const auto& n : names) {
        EXPECT_EQ(rompatchIsPatchName(n.name), n.is) << n.name;
    }
    EXPECT_EQ(rompatchIsPatchName(nullptr), 0);
    // Plain numbers instead of the constants, so this also pins which number goes with which name.
    // The values just outside the range, 0 and 4, must give "unknown".
    EXPECT_STREQ(rompatchKindName(1), "xdelta");
    EXPECT_STREQ(rompatchKindName(2), "bps");
    EXPECT_STREQ(rompatchKindName(3), "ips");
    EXPECT_STREQ(rompatchKindName(0), "unknown");
    EXPECT_STREQ(rompatchKindName(4), "unknown");
}

// A reason longer than its buffer is cut, not written past the end: a buffer of eight holds seven
// characters and the terminating zero.
TEST(RomPatch, UnknownStartAndShortReasonBuffers) {
    Applied a = applyPatch(kRom, "GARBAGE!");
    EXPECT_EQ(a.result, -1);
    EXPECT_EQ(a.err, "not a patch format this can read (xdelta, BPS or IPS)");
    a = applyPatch(kRom, "GARBAGE!", 8);
    EXPECT_EQ(a.err, "not a p");
    // A size of 0 comes with a null buffer, so only the result can be checked; the call has to
    // fail normally without writing a reason.
    a = applyPatch(kRom, "GARBAGE!", 0);
    EXPECT_EQ(a.result, -1);
}

} // namespace
