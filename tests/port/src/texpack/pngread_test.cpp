// The PNG reader against ImageMagick's own decode of files ImageMagick wrote, the PngSuite
// images, hand-made files for every refusal, and damaged files.
#include "texpack/pngread.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

using Bytes = std::vector<u8>;

std::string sh(const std::string& cmd) {
    auto r = tst::runProcess(
        {"/bin/sh", "-c", cmd},
        {.cwd = "", .setEnv = {}, .unsetEnv = {}, .stderrToFile = false, .timeoutSeconds = 120});
    EXPECT_EQ(r.exitCode, 0) << cmd << "\n" << r.err;
    return r.out;
}

Bytes fileBytes(const std::string& path) {
    const std::string s = tst::readFile(path);
    return Bytes(s.begin(), s.end());
}

struct Decoded {
    u8* px = nullptr;
    s32 w = 0, h = 0;
    std::string log;
    ~Decoded() { free(px); }
};

void decodeBytes(const Bytes& b, Decoded* d, const char* name = "t.png") {
    testing::internal::CaptureStderr();
    d->px = pngDecode(b.data(), static_cast<u32>(b.size()), name, &d->w, &d->h);
    d->log = testing::internal::GetCapturedStderr();
}

// The file without its ancillary chunks other than tRNS: ImageMagick would apply gamma and
// colour-space chunks, which a texture reader ignores.
Bytes stripAncillary(const Bytes& f) {
    Bytes out(f.begin(), f.begin() + 8);
    size_t pos = 8;
    while (pos + 12 <= f.size()) {
        const u32 len = u32(f[pos]) << 24 | u32(f[pos + 1]) << 16 | u32(f[pos + 2]) << 8 | f[pos + 3];
        if (len > f.size() - pos - 12) {
            break;
        }
        const std::string type(reinterpret_cast<const char*>(&f[pos + 4]), 4);
        if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND") {
            out.insert(out.end(), f.begin() + static_cast<long>(pos),
                       f.begin() + static_cast<long>(pos + 12 + len));
        }
        pos += 12 + len;
    }
    return out;
}

// ImageMagick's RGBA reading of a file; a grey or RGB image's tRNS colour key is not applied
// by our reader, so alpha is taken as 255 there.
Bytes magickRgba(const std::string& path) {
    const Bytes stripped = stripAncillary(fileBytes(path));
    static tst::TempDir scratch;
    const std::string plain = scratch.file("plain.png");
    tst::writeFile(plain, std::string(stripped.begin(), stripped.end()));
    const std::string out = sh("convert '" + plain + "' -depth 8 rgba:-");
    std::remove(plain.c_str());
    Bytes px(out.begin(), out.end());
    const Bytes f = fileBytes(path);
    const u8 colourType = f.size() > 25 ? f[25] : 0;
    if (colourType == 0 || colourType == 2) {
        for (size_t i = 3; i < px.size(); i += 4) {
            px[i] = 255;
        }
    }
    return px;
}

void expectSameAsMagick(const std::string& path) {
    SCOPED_TRACE(path);
    Decoded d;
    const Bytes f = fileBytes(path);
    decodeBytes(f, &d, path.c_str());
    ASSERT_NE(d.px, nullptr) << d.log;
    const Bytes want = magickRgba(path);
    ASSERT_EQ(want.size(), static_cast<size_t>(d.w) * d.h * 4);
    for (size_t i = 0; i < want.size(); i++) {
        if (want[i] != d.px[i]) {
            FAIL() << "first difference at pixel " << i / 4 << " channel " << i % 4 << ": " << int(d.px[i])
                   << " instead of " << int(want[i]);
        }
    }
}

// Chunk helpers for hand-made files (CRCs written properly although the reader ignores them).
void putBe32(Bytes& b, u32 v) {
    b.push_back(static_cast<u8>(v >> 24));
    b.push_back(static_cast<u8>(v >> 16));
    b.push_back(static_cast<u8>(v >> 8));
    b.push_back(static_cast<u8>(v));
}

void chunk(Bytes& b, const char* type, const Bytes& data) {
    putBe32(b, static_cast<u32>(data.size()));
    const size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    putBe32(b, static_cast<u32>(crc32(0, b.data() + start, static_cast<uInt>(b.size() - start))));
}

Bytes ihdr(u32 w, u32 h, u8 depth, u8 ctype, u8 interlace = 0) {
    Bytes d;
    putBe32(d, w);
    putBe32(d, h);
    d.insert(d.end(), {depth, ctype, 0, 0, interlace});
    return d;
}

Bytes zip(const Bytes& raw) {
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(n);
    EXPECT_EQ(compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 6), Z_OK);
    out.resize(n);
    return out;
}

Bytes signature() {
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
}

// A whole file: IHDR, optional extra chunks, one IDAT of `raw` (filtered rows), IEND.
Bytes makePng(const Bytes& hdr, const Bytes& raw,
              const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
    Bytes b = signature();
    chunk(b, "IHDR", hdr);
    for (const auto& [t, d] : extra) {
        chunk(b, t, d);
    }
    chunk(b, "IDAT", zip(raw));
    chunk(b, "IEND", {});
    return b;
}

const char* kPngSuiteDir = TAMRO_PNGSUITE_DIR;

} // namespace

// Every accepted colour type and depth, plain and interlaced, as ImageMagick writes them.
TEST(PngRead, DecodesWhatImageMagickWritesAsImageMagickReadsIt) {
    tst::TempDir dir;
    const std::string base = dir.file("base.png");
    // A picture with every channel varying and a partly transparent region.
    sh("convert -size 37x23 gradient:'#ff2000-#0040ff' \\( -size 37x23 gradient:white-black -rotate 90 "
       "-resize "
       "37x23! \\) -compose CopyOpacity -composite -swirl 60 '" +
       base + "'");
    struct Case {
        const char* name;
        const char* options;
        u8 ctype, depth;
    };
    const Case cases[] = {
        {"grey1",
         "-alpha off -colorspace gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1", 0, 1},
        {"grey2", "-alpha off -colorspace gray -posterize 4 -define png:color-type=0 -define png:bit-depth=2",
         0, 2},
        {"grey4",
         "-alpha off -colorspace gray -posterize 16 -define png:color-type=0 -define png:bit-depth=4", 0, 4},
        {"grey8", "-alpha off -colorspace gray -define png:color-type=0 -define png:bit-depth=8", 0, 8},
        {"rgb8", "-alpha off -define png:color-type=2 -define png:bit-depth=8", 2, 8},
        {"pal1", "-alpha off -colors 2 -define png:format=png8 -define png:bit-depth=1", 3, 1},
        {"pal2", "-alpha off -colors 4 -define png:format=png8 -define png:bit-depth=2", 3, 2},
        {"pal4", "-colors 16 -define png:format=png8 -define png:bit-depth=4", 3, 4},
        {"pal8", "-colors 200 -define png:format=png8 -define png:bit-depth=8", 3, 8},
        {"greyalpha8", "-colorspace gray -define png:color-type=4 -define png:bit-depth=8", 4, 8},
        {"rgba8", "-define png:color-type=6 -define png:bit-depth=8", 6, 8},
    };
    for (const Case& c : cases) {
        for (const char* interlace : {"", " -interlace PNG"}) {
            const std::string out = dir.file(std::string(c.name) + (*interlace ? "_i" : "") + ".png");
            sh("convert '" + base + "' " + c.options + interlace + " '" + out + "'");
            const Bytes f = fileBytes(out);
            ASSERT_GT(f.size(), 29u);
            // The table only means something when ImageMagick wrote the form asked for.
            ASSERT_EQ(f[24], c.depth) << out;
            ASSERT_EQ(f[25], c.ctype) << out;
            ASSERT_EQ(f[28], *interlace ? 1 : 0) << out;
            expectSameAsMagick(out);
        }
    }
}

// PngSuite, fetched by scripts/setup.sh: images of 8 bits or fewer decode as ImageMagick reads
// them; 16-bit ones are refused; damaged ones ("x" prefix, when present) never crash.
TEST(PngRead, PngSuite) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(fs::is_directory(kPngSuiteDir))
        << "PngSuite missing at " << kPngSuiteDir << " (scripts/setup.sh fetches it)";
    int decoded = 0, refused16 = 0, broken = 0;
    for (const auto& e : fs::directory_iterator(kPngSuiteDir)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".png") {
            continue;
        }
        const Bytes f = fileBytes(e.path().string());
        if (name[0] == 'x') {
            // Damaged on purpose; some damage (CRCs) is not looked at by design, so only
            // insist that nothing crashes.
            Decoded d;
            decodeBytes(f, &d, name.c_str());
            broken++;
            continue;
        }
        ASSERT_GT(f.size(), 25u) << name;
        if (f[24] == 16) {
            Decoded d;
            decodeBytes(f, &d, name.c_str());
            EXPECT_EQ(d.px, nullptr) << name;
            EXPECT_NE(d.log.find("16 bits per channel, which is not supported"), std::string::npos) << d.log;
            refused16++;
            continue;
        }
        expectSameAsMagick(e.path().string());
        decoded++;
    }
    // The set in the libpng 1.6.39 sources: 37 images of 8 bits or fewer and 14 of 16 bits.
    EXPECT_GE(decoded, 30);
    EXPECT_GE(refused16, 10);
    (void)broken;
}

// Values worked by hand on tiny files.
TEST(PngRead, HandWorkedImages) {
    // 1-bit grey, 3 pixels 1,0,1 → 255, 0, 255.
    {
        Decoded d;
        decodeBytes(makePng(ihdr(3, 1, 1, 0), {0, 0xA0}), &d);
        ASSERT_NE(d.px, nullptr) << d.log;
        const u8 want[] = {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
        EXPECT_EQ(0, memcmp(d.px, want, sizeof want));
    }
    // 2-bit grey: level 1 → 85.
    {
        Decoded d;
        decodeBytes(makePng(ihdr(1, 1, 2, 0), {0, 0x40}), &d);
        ASSERT_NE(d.px, nullptr) << d.log;
        EXPECT_EQ(d.px[0], 85);
    }
    // Palette of 3 entries, tRNS for the first only; index 5 lies past the palette → entry 0.
    {
        Decoded d;
        const Bytes plte = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        decodeBytes(makePng(ihdr(4, 1, 8, 3), {0, 0, 1, 2, 5}, {{"PLTE", plte}, {"tRNS", {7}}}), &d);
        ASSERT_NE(d.px, nullptr) << d.log;
        const u8 want[] = {10, 20, 30, 7, 40, 50, 60, 255, 70, 80, 90, 255, 10, 20, 30, 7};
        EXPECT_EQ(0, memcmp(d.px, want, sizeof want));
    }
    // Grey with a tRNS colour key stays opaque.
    {
        Decoded d;
        decodeBytes(makePng(ihdr(2, 1, 8, 0), {0, 9, 200}, {{"tRNS", {0, 9}}}), &d);
        ASSERT_NE(d.px, nullptr) << d.log;
        const u8 want[] = {9, 9, 9, 255, 200, 200, 200, 255};
        EXPECT_EQ(0, memcmp(d.px, want, sizeof want));
    }
    // Adam7 1 × 1: only the first pass has a pixel.
    {
        Decoded d;
        decodeBytes(makePng(ihdr(1, 1, 8, 6, 1), {0, 1, 2, 3, 4}), &d);
        ASSERT_NE(d.px, nullptr) << d.log;
        const u8 want[] = {1, 2, 3, 4};
        EXPECT_EQ(0, memcmp(d.px, want, sizeof want));
    }
    // The filters on a 2 × 2 grey image: Sub, then Up; then Average and Paeth rows.
    {
        Decoded d;
        // Row 0 Sub: 10, +5 → 10, 15. Row 1 Up: +1, +2 → 11, 17.
        decodeBytes(makePng(ihdr(2, 2, 8, 0), {1, 10, 5, 2, 1, 2}), &d);
        ASSERT_NE(d.px, nullptr) << d.log;
        EXPECT_EQ(d.px[0], 10);
        EXPECT_EQ(d.px[4], 15);
        EXPECT_EQ(d.px[8], 11);
        EXPECT_EQ(d.px[12], 17);
    }
    {
        Decoded d;
        // Row 0 none: 100, 50. Row 1 Average: (0+100)/2+1 = 51, (51+50)/2+3 = 53.
        // Row 2 Paeth: a=0,b=51,c=0 → p=51 → b: 51+4=55; a=55,b=53,c=51 → p=57, pa=2,pb=4,pc=6 → a: 55+1=56.
        decodeBytes(makePng(ihdr(2, 3, 8, 0), {0, 100, 50, 3, 1, 3, 4, 4, 1}), &d);
        ASSERT_NE(d.px, nullptr) << d.log;
        const u8 want[] = {100, 50, 51, 53, 55, 56};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(d.px[i * 4], want[i]) << i;
        }
    }
}

// One hand-made file per refusal, with its message.
TEST(PngRead, RefusalsSayWhy) {
    const Bytes okRaw = {0, 1, 2, 3, 4};
    auto truncatedChunk = [] {
        Bytes b = signature();
        chunk(b, "IHDR", ihdr(1, 1, 8, 6));
        putBe32(b, 1000);
        b.insert(b.end(), {'I', 'D', 'A', 'T', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        return b;
    };
    auto noHeader = [] {
        Bytes b = signature();
        chunk(b, "IDAT", zip({0, 1}));
        chunk(b, "IEND", {});
        return b;
    };
    auto noData = [] {
        Bytes b = signature();
        chunk(b, "IHDR", ihdr(1, 1, 8, 6));
        chunk(b, "IEND", {});
        return b;
    };
    auto shortIhdr = [] {
        Bytes b = signature();
        Bytes h = ihdr(1, 1, 8, 6);
        h.resize(12);
        chunk(b, "IHDR", h);
        chunk(b, "IEND", {});
        return b;
    };
    Bytes notPng = makePng(ihdr(1, 1, 8, 6), okRaw);
    notPng[1] = 'Q';
    struct Case {
        const char* what;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"signature", notPng, "png: t.png is not a PNG"},
        {"seven bytes", Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}, "png: t.png is not a PNG"},
        {"19 bytes",
         [] {
             Bytes b = signature();
             b.resize(19);
             return b;
         }(),
         "png: t.png has no header"},
        {"chunk past the end", truncatedChunk(), "png: t.png has a chunk running past the end of the file"},
        {"short IHDR", shortIhdr(), "png: t.png has a short IHDR"},
        {"width 0", makePng(ihdr(0, 1, 8, 6), okRaw), "png: t.png is 0x1, which is not a usable size"},
        {"width 16385", makePng(ihdr(16385, 1, 8, 6), okRaw),
         "png: t.png is 16385x1, which is not a usable size"},
        {"16 bits", makePng(ihdr(1, 1, 16, 6), okRaw),
         "png: t.png is 16 bits per channel, which is not supported"},
        {"3 bits", makePng(ihdr(1, 1, 3, 0), okRaw),
         "png: t.png is 3 bits per channel, which is not supported"},
        {"interlace 2", makePng(ihdr(1, 1, 8, 6, 2), okRaw),
         "png: t.png has interlace method 2, which does not exist"},
        {"colour type 1", makePng(ihdr(1, 1, 8, 1), okRaw),
         "png: t.png has colour type 1, which is not supported"},
        {"colour type 5", makePng(ihdr(1, 1, 8, 5), okRaw),
         "png: t.png has colour type 5, which is not supported"},
        {"colour type 7", makePng(ihdr(1, 1, 8, 7), okRaw),
         "png: t.png has colour type 7, which is not supported"},
        {"RGB at 4 bits", makePng(ihdr(1, 1, 4, 2), okRaw),
         "png: t.png is colour type 2 at 4 bits, which cannot exist"},
        {"no IHDR", noHeader(), "png: t.png has no header"},
        {"no IDAT", noData(), "png: t.png has no image data"},
        {"inflates short", makePng(ihdr(1, 1, 8, 6), {0, 1, 2, 3}), "png: could not inflate t.png"},
        {"inflates long", makePng(ihdr(1, 1, 8, 6), {0, 1, 2, 3, 4, 5}), "png: could not inflate t.png"},
        {"not deflate",
         [] {
             Bytes b = signature();
             chunk(b, "IHDR", ihdr(1, 1, 8, 6));
             chunk(b, "IDAT", {1, 2, 3, 4, 5, 6, 7});
             chunk(b, "IEND", {});
             return b;
         }(),
         "png: could not inflate t.png"},
        {"promises more than it holds", makePng(ihdr(16384, 16384, 8, 6), okRaw),
         "png: could not inflate t.png"},
        {"filter 5", makePng(ihdr(1, 1, 8, 6), {5, 1, 2, 3, 4}),
         "png: t.png uses a filter type that does not exist"},
    };
    for (const Case& c : cases) {
        Decoded d;
        decodeBytes(c.file, &d);
        EXPECT_EQ(d.px, nullptr) << c.what;
        EXPECT_NE(d.log.find(c.message), std::string::npos) << c.what << ": " << d.log;
        EXPECT_EQ(d.w, 0) << c.what;
    }
}

TEST(PngRead, FileMessages) {
    tst::TempDir dir;
    struct Case {
        const char* name;
        std::string content; // empty: no file
        const char* message;
    };
    const Case cases[] = {
        {"missing.png", "", "png: could not open "},
        {"short.png", "\x89PNG", "png: could not size "},
    };
    for (const Case& c : cases) {
        const std::string p = dir.file(c.name);
        if (!c.content.empty()) {
            tst::writeFile(p, c.content);
        }
        testing::internal::CaptureStderr();
        s32 w = 5, h = 5;
        u8* px = pngRead(p.c_str(), &w, &h);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(px, nullptr);
        EXPECT_EQ(w, 0);
        EXPECT_NE(log.find(std::string(c.message) + p), std::string::npos) << log;
    }
    const Bytes good = makePng(ihdr(1, 1, 8, 6), {0, 1, 2, 3, 4});
    const std::string p = dir.file("good.png");
    tst::writeFile(p, std::string(good.begin(), good.end()));
    s32 w = 0, h = 0;
    u8* px = pngRead(p.c_str(), &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(px[3], 4);
    free(px);
}

// Every prefix of a small interlaced palette file, and every single-byte change, decodes or is
// refused without reading or writing outside its buffers (the sanitizers watch).
TEST(PngRead, TruncationsAndByteChangesNeverReachOutside) {
    Bytes raw;
    // 5 × 3 palette image at 4 bits, Adam7: build each pass's rows (filter 0).
    const Bytes plte = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    const u32 W = 5, H = 3;
    const u32 x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1}, dx[7] = {8, 8, 4, 4, 2, 2, 1},
              dy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int p = 0; p < 7; p++) {
        const u32 pw = W > x0[p] ? (W - x0[p] + dx[p] - 1) / dx[p] : 0;
        const u32 ph = H > y0[p] ? (H - y0[p] + dy[p] - 1) / dy[p] : 0;
        if (pw == 0 || ph == 0) {
            continue;
        }
        for (u32 y = 0; y < ph; y++) {
            raw.push_back(static_cast<u8>(p % 5)); // every filter type
            for (u32 b = 0; b < (pw * 4 + 7) / 8; b++) {
                raw.push_back(static_cast<u8>(0x12 * (p + y + b)));
            }
        }
    }
    const Bytes file = makePng(ihdr(W, H, 4, 3, 1), raw, {{"PLTE", plte}, {"tRNS", {9, 8}}});
    {
        Decoded d;
        decodeBytes(file, &d);
        ASSERT_NE(d.px, nullptr) << d.log;
    }
    testing::internal::CaptureStderr();
    for (size_t n = 0; n < file.size(); n++) {
        // An exact-size heap copy, so a read past the end is seen.
        std::unique_ptr<u8[]> copy(new u8[n + 1]);
        memcpy(copy.get(), file.data(), n);
        s32 w, h;
        free(pngDecode(copy.get(), static_cast<u32>(n), "cut.png", &w, &h));
    }
    for (size_t i = 0; i < file.size(); i++) {
        for (u8 v : {u8(0x00), u8(0xFF), u8(file[i] ^ 0x01), u8(file[i] ^ 0x80)}) {
            std::unique_ptr<u8[]> copy(new u8[file.size()]);
            memcpy(copy.get(), file.data(), file.size());
            copy[i] = v;
            s32 w = 0, h = 0;
            u8* px = pngDecode(copy.get(), static_cast<u32>(file.size()), "changed.png", &w, &h);
            if (px != nullptr) {
                // Whatever decodes is a whole image of the size it says.
                volatile u8 last = px[static_cast<size_t>(w) * h * 4 - 1];
                (void)last;
            }
            free(px);
        }
    }
    testing::internal::GetCapturedStderr();
}
