// The texture decoder: every format and method against the layout the kit computes from the
// source texels, hand-built bit strings for the Huffman tree, the run-length block and the
// prediction, the computed levels with their worked examples, and the explicit level sizes.
#include "game/tex/texdecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "tempdir.h"
#include "tex_decode_kit.h"
#include "tex_encoder.h"

namespace {

using texkit::decodeEntry;
using texkit::pad8;

struct FormatFields {
    int format;
    u8 gbiformat;
    u8 depth;
    u8 lut;
};
const FormatFields kFields[] = {
    {0, 0, 3, 0}, {1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 2, 0},  {4, 3, 2, 0},  {5, 3, 1, 0},  {6, 3, 0, 0},
    {7, 4, 1, 0}, {8, 4, 0, 0}, {9, 2, 1, 2}, {10, 2, 0, 2}, {11, 2, 1, 3}, {12, 2, 0, 3},
};

class TexDecode : public testing::Test {
  protected:
    void SetUp() override {
        g_TexCacheCount = 0;
        texClearFailure();
    }
};

// Own encoding: each format 0-8 with each method 0-9, two stored images (explicit levels);
// the pool holds both images' layouts, each padded to 8 bytes.
TEST_F(TexDecode, EveryOwnFormatAndMethodRoundTrips) {
    for (int format = 0; format <= 8; format++) {
        for (int method = 0; method <= 9; method++) {
            SCOPED_TRACE(testing::Message() << "format " << format << " method " << method);
            // An odd width for the 16-, 8- and 32-bit formats exercises the row padding.
            const bool four = format == tst::kTexIA4 || format == tst::kTexI4;
            const int w0 = four ? 12 : 11;
            const tst::TexImage img0 = tst::texPattern(format, w0, 6, 3);
            const tst::TexImage img1 = tst::texPattern(format, 6, 3, 4);
            const int prediction = method >= 8 ? (format + method) % 8 : 0;
            const std::string entry =
                tst::encodeOwnEntry({{img0, method, prediction}, {img1, method, prediction}}, true, 2);
            g_TexCacheCount = 0;
            const auto d = decodeEntry(entry, 40 + format);
            ASSERT_EQ(texDecodeFailed(), nullptr);
            const std::string want = pad8(tst::texLayout(img0, method)) + pad8(tst::texLayout(img1, method));
            ASSERT_EQ(d.bytes, static_cast<s32>(want.size()));
            EXPECT_EQ(d.data.substr(0, want.size()), want);
            EXPECT_EQ(d.rec.width, w0);
            EXPECT_EQ(d.rec.height, 6);
            EXPECT_EQ(d.rec.maxlod, 2);
            EXPECT_EQ(d.rec.hasExplicitLods, 1);
            EXPECT_EQ(d.rec.gbiformat, kFields[format].gbiformat);
            EXPECT_EQ(d.rec.depth, kFields[format].depth);
            EXPECT_EQ(d.rec.lutmodeindex, 0);
            // The second image's size went to the explicit level table.
            ASSERT_EQ(g_TexCacheCount, 1);
            EXPECT_EQ(g_TexCacheItems[0].texturenum, 40 + format);
            EXPECT_EQ(g_TexCacheItems[0].widths[0], 6);
            EXPECT_EQ(g_TexCacheItems[0].heights[0], 3);
        }
    }
}

TEST_F(TexDecode, ZlibTypeRoundTripsWithPaletteAfterTheImages) {
    for (int format = 9; format <= 12; format++) {
        SCOPED_TRACE(format);
        const bool four = format == tst::kTexCI4Rgba || format == tst::kTexCI4Ia;
        std::vector<uint16_t> palette;
        for (int i = 0; i < (four ? 16 : 200); i++) {
            palette.push_back(static_cast<uint16_t>(i * 321 + 7));
        }
        const tst::TexImage img0 = tst::texPattern(format, 13, 9, 5);
        const tst::TexImage img1 = tst::texPattern(format, 7, 5, 6);
        const auto d =
            decodeEntry(tst::encodeZlibEntry(format, palette, {img0, img1}, true, 2), 300 + format);
        ASSERT_EQ(texDecodeFailed(), nullptr);
        const std::string want =
            pad8(tst::texLayout(img0, 0) + tst::texLayout(img1, 0) + tst::texPaletteLayout(palette));
        ASSERT_EQ(d.bytes, static_cast<s32>(want.size()));
        EXPECT_EQ(d.data.substr(0, want.size()), want);
        EXPECT_EQ(d.rec.unk0a, palette.size() - 1);
        EXPECT_EQ(d.rec.gbiformat, kFields[format].gbiformat);
        EXPECT_EQ(d.rec.depth, kFields[format].depth);
        EXPECT_EQ(d.rec.lutmodeindex, kFields[format].lut);
        EXPECT_EQ(d.rec.maxlod, 2);
    }
}

// Weights 5, 1, 2: the first merge joins symbols 1 and 2 in node 1, the second puts symbol 0
// and node 1 under node 0, so the codes are 0 -> 0, 10 -> 1, 11 -> 2.
// Weights 0, 0: the merge gives weight 1 and node 1 = (leaf 1, leaf 0).
// Weights 1, 1, 1, 1: the third merge finds both entries' nodes taken and uses node 0, the
// lowest empty node of a used entry: codes 00 -> 2, 01 -> 3, 10 -> 1, 11 -> 0.
TEST_F(TexDecode, HuffmanTreeIsBuiltByTheTwoMinimumRule) {
    struct Case {
        const char* name;
        std::vector<u8> bits;
        int symbols;
        std::vector<u8> want;
    };
    const Case cases[] = {
        {"unequal weights", {0x05, 0x01, 0x02, 0xD4}, 3, {2, 0, 1, 1}},
        {"zero weights", {0x00, 0x00, 0xA0}, 2, {0, 1, 0}},
        {"merge into a free node", {0x01, 0x01, 0x01, 0x01, 0xE1}, 4, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> src = c.bits;
        std::vector<u8> out(c.want.size() + 4, 0xEE);
        texClearFailure();
        texSetWriteEnd(out.data() + c.want.size());
        texSetBitstring(src.data());
        texInflateHuffman(out.data(), static_cast<s32>(c.want.size()), c.symbols);
        texSetWriteEnd(nullptr);
        EXPECT_EQ(texDecodeFailed(), nullptr);
        EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + c.want.size()), c.want);
        EXPECT_EQ(out[c.want.size()], 0xEE);
    }
}

// Large tables, where most entries tie: the kit's encoder builds each tree by the plain rule,
// and every value must come back, with the reader resting on the byte after the last code.
TEST_F(TexDecode, LargeHuffmanTablesWithTiesRoundTrip) {
    struct Case {
        const char* name;
        int symbols;
        int values;
        int step; // value i is (i * step) % symbols, weighted towards the low symbols by `skew`
        int skew;
    };
    const Case cases[] = {
        {"256 levels, flat", 256, 1024, 7, 0},
        {"256 levels, few used", 256, 1024, 1, 200},
        {"2048 entries, every one once", 2048, 2048, 1, 0},
        {"1500 entries, descending counts", 1500, 4096, 13, 1400},
        {"300 entries, two values", 300, 700, 299, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> values;
        for (int i = 0; i < c.values; i++) {
            int v = (i * c.step) % c.symbols;
            if (c.skew && i % 3 == 0) {
                v = v % (c.symbols - c.skew);
            }
            values.push_back(static_cast<uint32_t>(v));
        }
        tst::BitWriter w;
        tst::putHuffman(w, c.symbols, values);
        w.put(0x5, 3); // a marker after the codes
        w.padToByte();
        std::string bits = w.bytes();
        const bool wide = c.symbols > 256;
        std::vector<u8> out(values.size() * (wide ? 2 : 1) + 2, 0xEE);
        texSetWriteEnd(out.data() + values.size() * (wide ? 2 : 1));
        texSetBitstring(reinterpret_cast<u8*>(bits.data()));
        texInflateHuffman(out.data(), static_cast<s32>(values.size()), c.symbols);
        texSetWriteEnd(nullptr);
        ASSERT_EQ(texDecodeFailed(), nullptr);
        EXPECT_EQ(texReadBits(3), 0x5u);
        EXPECT_LT(img_bitcount, 8);
        for (size_t i = 0; i < values.size(); i++) {
            u16 wideValue = 0;
            if (wide) {
                std::memcpy(&wideValue, out.data() + 2 * i, 2);
            }
            const u32 got = wide ? wideValue : out[i];
            ASSERT_EQ(got, values[i]) << "value " << i;
        }
        EXPECT_EQ(out[values.size() * (wide ? 2 : 1)], 0xEE);

        // The same values as the colour-table indices of a whole entry (method 6), where the
        // reader knows where the entry ends (a colour table holds at most 2,047 entries).
        if (values.size() > 4096 || c.symbols > 2047) {
            continue;
        }
        tst::TexImage img;
        img.format = tst::kTexRGBA16;
        img.width = 64;
        img.height = static_cast<int>(values.size() / 64);
        for (int i = 0; i < img.width * img.height; i++) {
            img.texels.push_back((values[i] * 40503u + 7u) & 0xFFFF); // distinct colours for distinct values
        }
        g_TexCacheCount = 0;
        const auto d = decodeEntry(tst::encodeOwnEntry({{img, 6, 0}}, true, 1), 77);
        ASSERT_EQ(texDecodeFailed(), nullptr);
        const std::string want = pad8(tst::texLayout(img, 6));
        ASSERT_EQ(d.bytes, static_cast<s32>(want.size()));
        EXPECT_EQ(d.data.substr(0, want.size()), want);
    }
}

// The tree the kit's plain two-minimum scan builds from `weights`: the codes of every symbol
// it places, concatenated in symbol order, must decode back to those symbols, and the reader
// then rests on the marker after them.
void checkTreeOfPlainScan(const std::vector<uint16_t>& weights) {
    const int symbols = static_cast<int>(weights.size());
    const std::vector<std::string> codes = tst::huffmanCodes(weights);
    tst::BitWriter w;
    for (uint16_t x : weights) {
        w.put(x, 8);
    }
    std::vector<int> coded;
    for (int s = 0; s < symbols; s++) {
        if (!codes[s].empty()) {
            coded.push_back(s);
            for (char b : codes[s]) {
                w.put(b == '1', 1);
            }
        }
    }
    ASSERT_GE(coded.size(), 2u);
    w.put(0x5, 3);
    w.padToByte();
    std::string bits = w.bytes();
    const bool wide = symbols > 256;
    const size_t bytes = coded.size() * (wide ? 2 : 1);
    std::vector<u8> out(bytes + 2, 0xEE);
    texClearFailure();
    texSetWriteEnd(out.data() + bytes);
    texSetBitstring(reinterpret_cast<u8*>(bits.data()));
    texInflateHuffman(out.data(), static_cast<s32>(coded.size()), symbols);
    texSetWriteEnd(nullptr);
    ASSERT_EQ(texDecodeFailed(), nullptr);
    EXPECT_EQ(texReadBits(3), 0x5u);
    for (size_t i = 0; i < coded.size(); i++) {
        u16 v = out[i];
        if (wide) {
            std::memcpy(&v, out.data() + 2 * i, 2);
        }
        ASSERT_EQ(v, coded[i]) << "the code of symbol " << coded[i];
    }
}

// Tables of raw weights whose ties, zero weights and merges at or above the used mark (9,999)
// steer the tree: every symbol the kit's plain two-minimum scan places in the tree decodes
// from its code, in a row, and the reader then rests on the marker after them.
TEST_F(TexDecode, HuffmanTreesOfEveryWeightShapeMatchThePlainScan) {
    struct Case {
        const char* name;
        int symbols;
        int (*weight)(int i);
    };
    const Case cases[] = {
        {"one weight for all", 1000, [](int) { return 2; }},
        {"descending", 256, [](int i) { return 255 - i; }},
        {"ascending", 256, [](int i) { return i; }},
        {"zeros among twos", 512, [](int i) { return i % 5 == 0 ? 0 : 2; }},
        {"runs of four levels", 300, [](int i) { return (i / 7) % 4; }},
        {"high and low in turn", 600, [](int i) { return i % 2 ? 255 : 1; }},
        {"three, one, two", 777, [](int i) { return 1 + (i + 2) % 3; }},
        {"bytes of a sequence", 2048, [](int i) { return static_cast<int>((i * 2654435761u) >> 24); }},
        {"two symbols", 2, [](int i) { return i; }},
        // Scrambled orders, where the merged weights land among the table's own.
        {"four levels scrambled", 2048,
         [](int i) { return static_cast<int>((i * 2246822519u + 374761393u) >> 30); }},
        {"mostly zeros, a few counts", 256,
         [](int i) { return (i * 40503u) % 7 == 0 ? static_cast<int>((i * 2654435761u) >> 26) : 0; }},
        {"bytes scrambled", 256, [](int i) { return static_cast<int>(((i ^ 0x5A) * 2246822519u) >> 24); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> weights;
        for (int i = 0; i < c.symbols; i++) {
            weights.push_back(static_cast<uint16_t>(c.weight(i)));
        }
        checkTreeOfPlainScan(weights);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Seeded tables of each tie-rich family against the kit's plain two-minimum scan: the codes of
// every symbol in the tree, concatenated in symbol order, decode back to those symbols, so a
// tree of any other shape (another pairing on a tie, another slot order, another free node)
// fails. Sizes cross the sixteen-entry blocks and the 256-symbol byte outputs.
TEST_F(TexDecode, HuffmanTreesOfSeededTieFamiliesMatchThePlainScan) {
    struct Family {
        const char* name;
        int (*weight)(uint32_t r, int i, int n); // r: a fresh random word per entry
    };
    const Family families[] = {
        {"all equal", [](uint32_t, int, int n) { return (n * 7) % 256; }},
        {"all zero", [](uint32_t, int, int) { return 0; }},
        {"powers of two", [](uint32_t r, int, int) { return 1 << (r % 8); }},
        {"two levels", [](uint32_t r, int, int n) { return (r % 3 == 0) ? n % 5 + 1 : 2 * (n % 5 + 1); }},
        {"two levels, half", [](uint32_t r, int, int) { return r % 2 ? 3 : 6; }},
        {"zeros and ones", [](uint32_t r, int, int) { return static_cast<int>(r % 2); }},
        {"small range", [](uint32_t r, int, int) { return static_cast<int>(r % 4); }},
        {"random bytes", [](uint32_t r, int, int) { return static_cast<int>(r % 256); }},
        {"mostly zero", [](uint32_t r, int, int) { return r % 9 == 0 ? static_cast<int>(r % 200) : 0; }},
        {"descending runs", [](uint32_t, int i, int n) { return (n - i) / 5; }},
        {"ascending, tied pairs", [](uint32_t, int i, int) { return (i / 2) % 256; }},
        {"large and equal", [](uint32_t r, int, int) { return r % 4 ? 255 : 254; }},
    };
    const int sizes[] = {2, 3, 5, 16, 17, 33, 100, 255, 256, 257, 300, 700};
    uint32_t seed = 2024;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (const Family& f : families) {
        for (int n : sizes) {
            for (int round = 0; round < 3; round++) {
                SCOPED_TRACE(testing::Message() << f.name << ", " << n << " symbols, round " << round);
                std::vector<uint16_t> weights;
                for (int i = 0; i < n; i++) {
                    weights.push_back(static_cast<uint16_t>(f.weight(next(), i, n)));
                }
                checkTreeOfPlainScan(weights);
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
    // The widest tables, where merged weights reach the used mark (9,999) and drop out.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(testing::Message() << "2048 symbols, round " << round);
        std::vector<uint16_t> weights;
        for (int i = 0; i < 2048; i++) {
            const uint32_t r = next();
            weights.push_back(static_cast<uint16_t>(round == 0 ? 2 : round == 1 ? r % 3 : 1 << (r % 8)));
        }
        checkTreeOfPlainScan(weights);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Whole entries of seeded random images for the Huffman methods: a few texels of a pattern's
// own values drawn with a skew, so weights tie, vanish or pile up in every mix. The kit
// encodes with codes from its plain two-minimum scan; any other tree decodes other bytes.
TEST_F(TexDecode, RandomHuffmanEntriesDecodeAsThePlainScanCodedThem) {
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const int methods[] = {2, 3, 6, 8};
    for (int round = 0; round < 48; round++) {
        const int format = static_cast<int>(next(9));
        const int method = methods[next(4)];
        const int width = 1 + static_cast<int>(next(64));
        const int height = 1 + static_cast<int>(next(static_cast<uint32_t>(std::min(2048 / width, 255))));
        const tst::TexImage pool = tst::texPattern(format, 64, 32, round + 1);
        const uint32_t kinds = 2 + next(method == 6 ? 1200 : 300);
        tst::TexImage img{format, width, height, {}};
        for (int t = 0; t < width * height; t++) {
            const uint32_t r = next(kinds);
            img.texels.push_back(pool.texels[(r * r / kinds) % pool.texels.size()]);
        }
        SCOPED_TRACE(testing::Message() << "round " << round << " format " << format << " method " << method
                                        << " " << width << "x" << height);
        g_TexCacheCount = 0;
        const std::string entry = tst::encodeOwnEntry({{img, method, method == 8 ? round % 8 : 0}}, true, 1);
        const auto d = decodeEntry(entry, 90);
        const std::string want = pad8(tst::texLayout(img, method));
        if (method == 6 && texDecodeFailed() != nullptr) {
            continue; // a single colour leaves no tree to build; the refusal has its own test
        }
        ASSERT_EQ(texDecodeFailed(), nullptr);
        ASSERT_EQ(d.bytes, static_cast<s32>(want.size()));
        EXPECT_EQ(d.data.substr(0, want.size()), want);
    }
}

// D = 3, R = 3, V = 8 (minimum run 2): literal 7, a run of 3 from back distance 0 (repeats the
// last value), literal 9.
TEST_F(TexDecode, RunLengthBlockRepeatsFromTheBackDistance) {
    std::vector<u8> src = {0x6E, 0x00, 0xF0, 0x42, 0x40};
    std::vector<u8> out(8, 0xEE);
    texSetWriteEnd(out.data() + 5);
    texSetBitstring(src.data());
    texInflateRle(out.data(), 5);
    texSetWriteEnd(nullptr);
    EXPECT_EQ(texDecodeFailed(), nullptr);
    EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 6), (std::vector<u8>{7, 7, 7, 7, 9, 0xEE}));
}

// Stored values of a 2 x 1 image of two channels (16 levels), as one image of two rows.
TEST_F(TexDecode, PredictionIsUndoneOverThePlanesAsOneImage) {
    struct Case {
        const char* name;
        int method;
        std::vector<u8> stored;
        std::vector<u8> want;
    };
    const Case cases[] = {
        // up: the second plane's first row predicts from the first plane's last row.
        {"method 1 up across planes", 1, {3, 4, 1, 2}, {3, 4, 4, 6}},
        // left + (up - upleft) / 2 with (3 - 10) / 2 truncated to -3 (not -4).
        {"method 4 truncates toward zero", 4, {10, 9, 0, 0}, {10, 3, 5, 2}},
        {"method 0 left", 0, {5, 15, 1, 0}, {5, 4, 1, 1}},
        {"method 7 leaves the values", 7, {5, 15, 1, 0}, {5, 15, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> planes = c.stored;
        texBlur(planes.data(), 2, 2, c.method, 16);
        EXPECT_EQ(planes, c.want);
    }
}

TEST_F(TexDecode, BitReaderReadsMostSignificantFirstAndWideReadsSplit) {
    std::vector<u8> src = {0xA5, 0x0F, 0xFF, 0x12, 0x34};
    texSetBitstring(src.data());
    EXPECT_EQ(texReadBits(3), 0x5u); // 101
    EXPECT_EQ(texReadBits(0), 0u);
    EXPECT_EQ(texReadBits(9), 0x50u);      // 00101 0000
    EXPECT_EQ(texReadBits(24), 0xFFF123u); // 1111 11111111 00010010 0011
    EXPECT_EQ(img_bitcount, 4);
    EXPECT_EQ(texGetBitSize(1), 0);
    EXPECT_EQ(texGetBitSize(2), 1);
    EXPECT_EQ(texGetBitSize(5), 3);
    EXPECT_EQ(texGetBitSize(256), 8);
    EXPECT_EQ(texGetBitSize(257), 9);
}

// A 16 x 16 CI4 texture with 16 colours, four images computed: 128 + 64 + 32 + 16 bytes of
// images (every row pads to 8 bytes), 32 bytes of palette: 272.
TEST_F(TexDecode, ComputedLevelsOfCi4MakeTheWorked272Bytes) {
    std::vector<uint16_t> palette;
    for (int i = 0; i < 16; i++) {
        palette.push_back(static_cast<uint16_t>(i << 11 | i << 6 | i << 1 | 1)); // greys, sorted
    }
    tst::TexImage img{tst::kTexCI4Rgba, 16, 16, std::vector<uint32_t>(256, 3)};
    const auto d = decodeEntry(tst::encodeZlibEntry(tst::kTexCI4Rgba, palette, {img}, false, 4));
    ASSERT_EQ(d.bytes, 272);
    EXPECT_EQ(d.rec.maxlod, 4);
    EXPECT_EQ(d.rec.hasExplicitLods, 0);
    // A flat image halves to the same index (an exact palette match) at every level.
    EXPECT_EQ(d.data.substr(128, 8), std::string("\x33\x33\x33\x33\0\0\0\0", 8));
    EXPECT_EQ(d.data.substr(240, 32), tst::texPaletteLayout(palette));
}

// 64 x 32 CI8 (2,048 bytes) with k = 3: the first computed level (512 bytes) would bring the
// total to 2,560, above 2,048, so it is dropped and maxlod becomes 1.
TEST_F(TexDecode, ZlibComputedLevelAbove2048BytesIsDropped) {
    const std::vector<uint16_t> palette = {0x0001, 0xF801, 0x07C1};
    tst::TexImage img = tst::texPattern(tst::kTexCI8Rgba, 64, 32);
    for (auto& v : img.texels) {
        v %= 3;
    }
    const auto d = decodeEntry(tst::encodeZlibEntry(tst::kTexCI8Rgba, palette, {img}, false, 3));
    EXPECT_EQ(d.rec.maxlod, 1);
    ASSERT_EQ(d.bytes, 2048 + 8); // image, then 6 bytes of palette rounded to 8
    EXPECT_EQ(d.data.substr(2048, 6), tst::texPaletteLayout(palette));
}

// RGBA16 of width 5 by method 0: rows of 8 texels (16 bytes); level 1 is 3 wide in rows of 4
// texels (8 bytes). Level 1 texel 2 averages column 4 twice (column 5 lies outside):
// red (0 + 0 + 2 + 2) / 4 = 1, alpha (0 + 0 + 1 + 1 + 2) / 4 = 1 -> 0x0801.
TEST_F(TexDecode, ComputedLevelOfOddWidthRgba16UsesTheEdgeColumn) {
    tst::TexImage img{tst::kTexRGBA16, 5, 2, std::vector<uint32_t>(10, 0xF801)};
    img.texels[4] = 0x0000;
    img.texels[9] = 0x1001;
    const auto d = decodeEntry(tst::encodeOwnEntry({{img, 0, 0}}, false, 2));
    ASSERT_EQ(d.bytes, 32 + 8);
    EXPECT_EQ(d.data.substr(0, 32), tst::texLayout(img, 0));
    EXPECT_EQ(d.data.substr(32, 8), std::string("\xF8\x01\xF8\x01\x08\x01\0\0", 8));
    EXPECT_EQ(d.rec.maxlod, 2);
}

// Halving averages per channel with the format's rounding (sums worked by hand).
TEST_F(TexDecode, HalvingAveragesEachChannel) {
    struct Case {
        const char* name;
        int format;
        std::vector<u8> src; // one 2 x 2 image in padded rows
        int rowBytes;
        std::vector<u8> want; // the output's first bytes
    };
    const Case cases[] = {
        // I8: (1 + 2 + 3 + 5 + 1) / 4 = 3.
        {"I8 rounds up", tst::kTexI8, {1, 2, 0, 0, 0, 0, 0, 0, 3, 5, 0, 0, 0, 0, 0, 0}, 8, {3}},
        // I4: (1 + 2 + 3 + 5) / 4 = 2 (truncated); output nibble high.
        {"I4 truncates", tst::kTexI4, {0x12, 0, 0, 0, 0, 0, 0, 0, 0x35, 0, 0, 0, 0, 0, 0, 0}, 8, {0x20}},
        // IA8: intensity (15 + 15 + 0 + 0) / 4 = 7, alpha (1 + 1 + 1 + 0 + 1) / 4 = 1.
        {"IA8", tst::kTexIA8, {0xF1, 0xF1, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 0, 0, 0, 0}, 8, {0x71}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> src = c.src;
        std::vector<u8> out(8, 0xEE);
        EXPECT_EQ(texShrinkNonPaletted(src.data(), out.data(), 2, 2, c.format), 8);
        EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + c.want.size()), c.want);
    }
}

// 32-bit texels halved over sizes that cross the four-texel steps, odd widths (the edge column
// twice) and odd heights (the last row twice), against the rule worked per channel: red,
// green and blue (sum of four) / 4, the low byte (alpha) (sum + 1) / 4.
TEST_F(TexDecode, HalvingOf32BitTexelsFollowsTheChannelRule) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {7, 3}, {8, 2}, {9, 5}, {16, 16}, {18, 4}, {32, 32}, {33, 7}};
    uint32_t seed = 99;
    for (int format : {tst::kTexRGBA32, tst::kTexRGB24}) {
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            SCOPED_TRACE(testing::Message() << "format " << format << " " << w << "x" << h);
            const int srb = ((w + 3) & ~3) * 4;
            std::vector<u8> src(static_cast<size_t>(srb) * h, 0);
            std::vector<uint32_t> texel(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    seed = seed * 1103515245u + 12345u;
                    // Extremes now and then, so sums reach 1,020 and the rounding carries.
                    const uint32_t v = (seed >> 4) % 5 == 0 ? 0xFFFFFFFFu : (seed ^ seed >> 13);
                    texel[y * w + x] = v;
                    std::memcpy(src.data() + y * srb + 4 * x, &v, 4);
                }
            }
            const int nw = (w + 1) / 2, nh = (h + 1) / 2;
            const int drb = ((nw + 3) & ~3) * 4;
            std::vector<u8> out(static_cast<size_t>(drb) * nh + 4, 0xEE);
            ASSERT_EQ(texShrinkNonPaletted(src.data(), out.data(), w, h, format), drb * nh);
            for (int j = 0; j < nh; j++) {
                for (int i = 0; i < nw; i++) {
                    const int xs[2] = {2 * i, std::min(2 * i + 1, w - 1)};
                    const int ys[2] = {2 * j, std::min(2 * j + 1, h - 1)};
                    uint32_t want = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        uint32_t sum = shift == 0 ? 1 : 0;
                        for (int y : ys) {
                            for (int x : xs) {
                                sum += texel[y * w + x] >> shift & 0xFF;
                            }
                        }
                        want |= (sum / 4) << shift;
                    }
                    uint32_t got;
                    std::memcpy(&got, out.data() + j * drb + 4 * i, 4);
                    ASSERT_EQ(got, want) << "texel " << i << ", " << j;
                }
                for (int pad = 4 * nw; pad < drb; pad++) {
                    ASSERT_EQ(out[j * drb + pad], 0) << "padding byte " << pad << " of row " << j;
                }
            }
            EXPECT_EQ(out[drb * nh], 0xEE);
        }
    }
}

// Nearest palette entry: exact matches first; otherwise the least distance among the
// candidates of the halving search on the sort key (palette sorted by it).
TEST_F(TexDecode, ClosestColourPrefersExactThenNearest) {
    std::vector<u16> pal;
    for (int i = 0; i < 20; i++) {
        pal.push_back(static_cast<u16>(i << 11 | i << 6 | i << 1 | 1)); // greys by key
    }
    EXPECT_EQ(texFindClosestColourIndexRGBA(pal.data(), 20, 7, 7, 7, 1), 7);
    // (8, 8, 9) is nearest grey 8 (distance 1) against 9 (distance 2).
    EXPECT_EQ(texFindClosestColourIndexRGBA(pal.data(), 20, 8, 8, 9, 1), 8);
    // Alpha 0 costs 961 against every entry: the nearest colour still wins.
    EXPECT_EQ(texFindClosestColourIndexRGBA(pal.data(), 20, 3, 3, 3, 0), 3);
    std::vector<u16> ia = {0x1010, 0x8080};
    EXPECT_EQ(texFindClosestColourIndexIA(ia.data(), 2, 0x70, 0x70), 1);
    EXPECT_EQ(texFindClosestColourIndexIA(ia.data(), 2, 0x10, 0x10), 0);
}

// The colour-indexed halving keeps the last palette's sorted form between calls: a palette
// of the same size with other colours, or the same colours read as IA16, must give the
// nearest entries the plain search gives for each averaged colour.
TEST_F(TexDecode, PalettedHalvingFollowsEachNewPalette) {
    // 32 colours, so the halving search's nine candidates do not cover the palette.
    std::vector<u16> greys, reds;
    for (int i = 0; i < 32; i++) {
        greys.push_back(static_cast<u16>(i << 11 | i << 6 | i << 1 | 1));
        reds.push_back(static_cast<u16>((31 - i) << 11 | (i / 4) << 6 | 1));
    }
    // 16 x 2 CI8 source in rows of 16 bytes.
    std::vector<u8> src(32);
    for (int x = 0; x < 16; x++) {
        src[x] = static_cast<u8>((3 * x) % 32);
        src[16 + x] = static_cast<u8>((5 * x + 7) % 32);
    }
    struct Case {
        const char* name;
        int format;
        const std::vector<u16>* palette;
    };
    const Case cases[] = {
        {"greys", tst::kTexCI8Rgba, &greys},
        {"reds, same size", tst::kTexCI8Rgba, &reds},
        {"reds as IA16", tst::kTexCI8Ia, &reds},
        {"greys again", tst::kTexCI8Rgba, &greys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u16> pal = *c.palette;
        std::vector<u8> out(8, 0xEE);
        ASSERT_EQ(texShrinkPaletted(src.data(), out.data(), 16, 2, c.format, pal.data(), 32), 8);
        for (int i = 0; i < 8; i++) {
            const u16 px[4] = {pal[src[2 * i]], pal[src[2 * i + 1]], pal[src[16 + 2 * i]],
                               pal[src[16 + 2 * i + 1]]};
            auto sum = [&](int shift, int mask) {
                int t = 0;
                for (u16 v : px) {
                    t += (v >> shift) & mask;
                }
                return t;
            };
            const s32 want =
                c.format == tst::kTexCI8Rgba
                    ? texFindClosestColourIndexRGBA(pal.data(), 32, sum(11, 31) / 4, sum(6, 31) / 4,
                                                    sum(1, 31) / 4, (sum(0, 1) + 2) / 4)
                    : texFindClosestColourIndexIA(pal.data(), 32, sum(8, 0xFF) / 4, (sum(0, 0xFF) + 1) / 4);
            EXPECT_EQ(out[i], want) << "texel " << i;
        }
    }
}

// The 151st texture with explicit levels finds the count back at 0 and writes record 0.
TEST_F(TexDecode, ExplicitLevelTableWrapsAfter150Records) {
    const tst::TexImage a = tst::texPattern(tst::kTexI8, 8, 8);
    const tst::TexImage b = tst::texPattern(tst::kTexI8, 4, 2);
    const std::string entry = tst::encodeOwnEntry({{a, 0, 0}, {b, 0, 0}}, true, 2);
    g_TexCacheCount = 149;
    decodeEntry(entry, 900);
    EXPECT_EQ(g_TexCacheCount, 0);
    EXPECT_EQ(g_TexCacheItems[149].texturenum, 900);
    decodeEntry(entry, 901);
    EXPECT_EQ(g_TexCacheCount, 1);
    EXPECT_EQ(g_TexCacheItems[0].texturenum, 901);
    EXPECT_EQ(g_TexCacheItems[0].widths[0], 4);
    EXPECT_EQ(g_TexCacheItems[0].heights[0], 2);
    // A texture already in the table records nothing again.
    decodeEntry(entry, 901);
    EXPECT_EQ(g_TexCacheCount, 1);
}

TEST_F(TexDecode, ImagesAboveTheTexelLimitsDecodeToNothing) {
    // 91 x 91 = 8,281 texels (own encoding limit 8,192); 65 x 64 = 4,160 (zlib type 4,096).
    const tst::TexImage big{tst::kTexI4, 91, 91, std::vector<uint32_t>(91 * 91, 1)};
    const auto own = decodeEntry(tst::encodeOwnEntry({{big, 0, 0}}, false, 1), 11, 200000);
    EXPECT_EQ(own.bytes, 0);
    EXPECT_EQ(own.rec.width, 91);
    const tst::TexImage ci{tst::kTexCI8Rgba, 65, 64, std::vector<uint32_t>(65 * 64, 0)};
    const auto z = decodeEntry(tst::encodeZlibEntry(tst::kTexCI8Rgba, {0x0001}, {ci}, false, 1));
    EXPECT_EQ(z.bytes, 0);
    EXPECT_EQ(z.rec.width, 65);
}

// The five traces print their texts when their variables are set.
TEST_F(TexDecode, TracesPrintTheirLines) {
    const tst::TexImage img = tst::texPattern(tst::kTexRGBA16, 4, 2);
    const std::string own = tst::encodeOwnEntry({{img, 0, 0}}, false, 1);
    const std::string z = tst::encodeZlibEntry(tst::kTexCI4Rgba, {0x1234, 0x5678},
                                               {{tst::kTexCI4Rgba, 2, 2, {0, 1, 1, 0}}}, false, 1);
    setenv("QF_D217TEX", "1", 1);
    setenv("QF_ZLIBDUMP", "1", 1);
    setenv("QF_TEXSRC", "1", 1);
    setenv("QF_D219RAW", "1", 1);
    testing::internal::CaptureStderr();
    decodeEntry(z, 21);
    decodeEntry(own, 22);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QF_D217TEX");
    unsetenv("QF_ZLIBDUMP");
    unsetenv("QF_TEXSRC");
    unsetenv("QF_D219RAW");
    EXPECT_NE(err.find("D217TEX texnum=21 format=10 numcolours=2 pal0=1234 pal1=5678\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("ZDUMP texnum=21 fmt=10 w=2 h=2 scratch= 01 10"), std::string::npos) << err;
    EXPECT_NE(err.find("D219RAW texnum=22 format=1 width=4 height=2 compmethod=0 i=0\n"), std::string::npos)
        << err;
    EXPECT_NE(err.find("D589SRC texnum=22 fmt=1 w=4 h=2 cm=0 src="), std::string::npos) << err;
    EXPECT_NE(err.find("D589DST texnum=22 fmt=1 w=4 h=2 cm=0 dst="), std::string::npos) << err;
    char want[128];
    snprintf(want, sizeof want,
             "D219RAW decoded texnum=22 format=1 compmethod=0 width=4 height=2 pixels: %04x", img.texels[0]);
    EXPECT_NE(err.find(want), std::string::npos) << err;
}

// QF_D589POOL writes image 0's bytes under texdump/ and says where they came from.
TEST_F(TexDecode, PoolDumpWritesImageZero) {
    tst::DataFolder folder;
    std::filesystem::create_directory("texdump");
    const tst::TexImage own = tst::texPattern(tst::kTexIA8, 8, 2);
    const tst::TexImage ci{tst::kTexCI8Ia, 3, 1, {2, 0, 1}};
    setenv("QF_D589POOL", "1", 1);
    const std::string err = tst::stderrOf([&] {
        decodeEntry(tst::encodeOwnEntry({{own, 0, 0}}, false, 1), 31);
        decodeEntry(tst::encodeZlibEntry(tst::kTexCI8Ia, {1, 2, 3}, {ci}, false, 1), 32);
    });
    unsetenv("QF_D589POOL");
    EXPECT_EQ(tst::readFile("texdump/d_nz_31.bin"), tst::texLayout(own, 0));
    EXPECT_EQ(tst::readFile("texdump/d_z_32.bin"), std::string("\x02\x00\x01\0\0\0\0\0", 8));
    EXPECT_NE(err.find("D589POOL nz texnum=31 addr="), std::string::npos) << err;
    EXPECT_NE(err.find(" bytes=16\n"), std::string::npos) << err;
    EXPECT_NE(err.find("D589POOL z texnum=32 addr="), std::string::npos) << err;
    EXPECT_NE(err.find(" bytes=8\n"), std::string::npos) << err;
}

// QF_ZLIBDUMP prints 60 textures in a row, skips one, and starts counting again.
TEST_F(TexDecode, CountedTraceSkipsOneAfterItsCount) {
    const std::string z =
        tst::encodeZlibEntry(tst::kTexCI8Rgba, {0x0001}, {{tst::kTexCI8Rgba, 1, 1, {0}}}, false, 1);
    setenv("QF_ZLIBDUMP", "1", 1);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 130; i++) {
        decodeEntry(z, 1000 + i);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("QF_ZLIBDUMP");
    std::vector<int> skipped;
    for (int i = 0; i < 130; i++) {
        if (err.find("ZDUMP texnum=" + std::to_string(1000 + i) + " ") == std::string::npos) {
            skipped.push_back(i);
        }
    }
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[1] - skipped[0], 61);
}

} // namespace
