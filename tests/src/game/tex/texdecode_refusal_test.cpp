// Texture entries are outside input: every malformed form is refused with a log line and a
// result of 0 bytes, the decoder reads nothing past the entry (its copy is exactly sized, so
// the sanitizers see any over-read) and writes nothing at or above the pool's newest record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "game/tex/texdecode.h"
#include "tex_decode_kit.h"
#include "tex_encoder.h"

namespace {

using texkit::decodeEntry;

struct Refusal {
    const char* name;
    std::string entry;
    const char* reason; // part of the log line
    s32 poolBytes = 96 * 1024;
};

std::string withMethod(const tst::TexImage& img, int method) {
    tst::BitWriter w;
    w.putByte(0x01);
    w.put(img.format, 4);
    w.put(img.width, 8);
    w.put(img.height, 8);
    w.put(method, 4);
    w.put(0, 32);
    return w.bytes();
}

std::vector<Refusal> refusals() {
    std::vector<Refusal> r;
    const tst::TexImage small = tst::texPattern(tst::kTexRGBA16, 4, 4);
    for (int m = 10; m <= 15; m++) {
        r.push_back({"method 10-15", withMethod(small, m), "compression method 10-15"});
    }
    {
        tst::TexImage f = small;
        f.format = 13;
        r.push_back({"format 13", withMethod(f, 0), "format index above 12"});
    }
    // Method 6 whose colour table has one entry: a Huffman table of one symbol.
    r.push_back({"Huffman table of one symbol",
                 tst::encodeOwnEntry({{{tst::kTexI8, 4, 4, std::vector<uint32_t>(16, 9)}, 6, 0}}, false, 1),
                 "Huffman table"});
    {
        // A run of 3 copies (minimum 2, length field 1) asked for when only 2 values remain.
        tst::BitWriter w;
        w.putByte(0x01);
        w.put(tst::kTexI8, 4);
        w.put(2, 8);
        w.put(2, 8);
        w.put(4, 4);
        w.put(3, 3), w.put(3, 3), w.put(8, 4);
        w.put(0, 1), w.put(5, 8);
        w.put(0, 1), w.put(6, 8);
        w.put(1, 1), w.put(0, 3), w.put(1, 3);
        w.put(0, 8);
        r.push_back({"run past the requested count", w.bytes(), "run passes"});
    }
    {
        // RGBA32 (32-bit entries) with 1,025 entries: 4,100 bytes.
        tst::BitWriter w;
        w.putByte(0x01);
        w.put(tst::kTexRGBA32, 4);
        w.put(4, 8);
        w.put(4, 8);
        w.put(5, 4);
        w.put(1025, 11);
        w.put(0, 32);
        r.push_back({"colour table above 4,096 bytes", w.bytes(), "colour table larger"});
    }
    r.push_back({"RGBA32 planes above 8,192 bytes", withMethod(tst::texPattern(tst::kTexRGBA32, 64, 64), 2),
                 "channel planes larger"});
    // IA4: one channel of 2,100 bytes, but its alpha plane at 3 x 2,100 runs past 8,192.
    r.push_back({"IA4 alpha plane past 8,192 bytes", withMethod(tst::texPattern(tst::kTexIA4, 60, 35), 4),
                 "channel planes larger"});
    {
        std::string e = tst::encodeOwnEntry({{small, 0, 0}}, true, 8);
        r.push_back({"eight stored images", e, "more than seven"});
    }
    {
        // Index rows inflating to 5,000 bytes in a 2 x 2 image's stream.
        std::string e =
            tst::encodeZlibEntry(tst::kTexCI8Rgba, {1}, {{tst::kTexCI8Rgba, 2, 2, {0, 0, 0, 0}}}, false, 1);
        const size_t streamAt = 1 + 4 + 2;
        e = e.substr(0, streamAt) + tst::wzCompress(std::string(5000, '\0'));
        r.push_back({"index rows larger than their scratch", e, "larger than their scratch"});
    }
    {
        std::string e =
            tst::encodeZlibEntry(tst::kTexCI8Rgba, {1}, {{tst::kTexCI8Rgba, 2, 2, {0, 0, 0, 0}}}, false, 1);
        e[1 + 4 + 2] = 0x78;
        r.push_back({"index block without its header", e, "without its header"});
    }
    {
        std::string e =
            tst::encodeZlibEntry(tst::kTexRGBA16, {1}, {{tst::kTexRGBA16, 2, 2, {0, 0, 0, 0}}}, false, 1);
        r.push_back({"zlib type of a non-indexed format", e, "not colour-indexed"});
    }
    // A legal 64 x 32 RGBA32 image (8,192 bytes) into a pool with 4,400 bytes free.
    r.push_back({"decode larger than the pool's free space",
                 tst::encodeOwnEntry({{tst::texPattern(tst::kTexRGBA32, 64, 32), 0, 0}}, false, 1),
                 "past its room", 4400 + 8 + 24});
    return r;
}

TEST(TexDecodeRefusal, MalformedEntriesAreRefusedWithALogLine) {
    for (const Refusal& c : refusals()) {
        SCOPED_TRACE(c.name);
        texkit::Decoded d;
        const std::string err = tst::stderrOf([&] { d = decodeEntry(c.entry, 77, c.poolBytes); });
        EXPECT_EQ(d.bytes, 0);
        EXPECT_NE(err.find("texture 77"), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // The record the decode was filling is intact.
        EXPECT_EQ(texNumber(&d.rec), 77);
    }
}

// Every prefix of valid entries (each encoding, each method) decodes without reading past
// its end; the cut ones are refused.
TEST(TexDecodeRefusal, TruncatedEntriesStopAtTheirEnd) {
    std::vector<std::string> entries;
    for (int m = 0; m <= 9; m++) {
        entries.push_back(
            tst::encodeOwnEntry({{tst::texPattern(tst::kTexRGBA16, 9, 5, m), m, m % 8}}, false, 1));
    }
    entries.push_back(
        tst::encodeZlibEntry(tst::kTexCI4Ia, {1, 2, 3}, {tst::texPattern(tst::kTexCI4Ia, 9, 5)}, false, 1));
    for (const std::string& e : entries) {
        for (size_t cut = 1; cut + 1 < e.size(); cut += 1 + e.size() / 40) {
            SCOPED_TRACE(cut);
            texkit::Decoded d;
            tst::stderrOf([&] { d = decodeEntry(e.substr(0, cut)); });
            EXPECT_EQ(d.bytes, 0);
        }
    }
}

// Altered bytes: whatever the decoder makes of them, it stays inside its buffers (the
// sanitizers watch) and never returns more than its room.
TEST(TexDecodeRefusal, AlteredEntriesStayInsideTheirBuffers) {
    std::vector<std::string> entries;
    for (int m = 0; m <= 9; m++) {
        entries.push_back(tst::encodeOwnEntry({{tst::texPattern(tst::kTexIA8, 10, 6, m), m, 3}}, false, 3));
    }
    entries.push_back(tst::encodeZlibEntry(tst::kTexCI8Rgba, {1, 2, 3},
                                           {tst::texPattern(tst::kTexCI8Rgba, 9, 5)}, false, 2));
    uint32_t s = 7;
    for (const std::string& e : entries) {
        for (int trial = 0; trial < 40; trial++) {
            std::string bad = e;
            for (int k = 0; k < 3; k++) {
                s = s * 1103515245u + 12345;
                bad[1 + (s >> 8) % (bad.size() - 1)] ^= static_cast<char>(1u << ((s >> 4) % 8));
            }
            texkit::Decoded d;
            tst::stderrOf([&] { d = decodeEntry(bad, 5, 16 * 1024); });
            EXPECT_LE(d.bytes, 16 * 1024);
            EXPECT_EQ(texNumber(&d.rec), 5);
        }
    }
}

} // namespace
