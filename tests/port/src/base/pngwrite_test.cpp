// The PNG writer against the outside tools: ImageMagick reads the pixels back, pngfix finds the
// file sound, libpng's own reader decodes it; the colour type follows the alpha; a failed write
// leaves nothing behind.
#include "base/pngwrite.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "process.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

// Makes w * h RGBA pixels with random colours and opaque alpha. With alpha set, only the very last
// pixel drops to 254, so a writer that looks for transparency must scan to the end to find it. The
// same seed gives the same pixels on each run.
std::vector<uint8_t> image(uint32_t w, uint32_t h, bool alpha, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i++) {
        px[i] = (i % 4 == 3) ? 255 : uint8_t(rng());
    }
    if (alpha) {
        px[px.size() - 1] = 254;
    }
    return px;
}

// Raw RGBA bytes arrive on the tool's standard output. A failed run gives an empty vector, which
// cannot equal the pixels of a real image.
std::vector<uint8_t> magickRgba(const std::string& png) {
    const tst::ProcessResult r = tst::runProcess({"/usr/local/bin/convert", png, "-depth", "8", "rgba:-"});
    return r.exitCode == 0 ? std::vector<uint8_t>(r.out.begin(), r.out.end()) : std::vector<uint8_t>{};
}

// libpng's simplified reader, RGBA8.
std::vector<uint8_t> libpngRgba(const std::string& path, uint32_t* w, uint32_t* h) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        return {};
    }
    // The format must be set after the header is read and before the size is computed, because
    // PNG_IMAGE_SIZE depends on it. Row stride 0 in the read below means tightly packed rows.
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) {
        return {};
    }
    *w = img.width;
    *h = img.height;
    return out;
}

// Colour type 2 is RGB and 6 is RGBA, so opaque images must lose their alpha channel in the file
// and still read back as 255.
TEST(PngWrite, RoundTripsThroughOutsideReaders) {
    tst::TempDir dir;
    struct Case {
        uint32_t w, h;
        bool alpha;
        int colourType;
    };
    for (const Case& c :
         {Case{1, 1, false, 2}, Case{37, 5, false, 2}, Case{16, 9, true, 6}, Case{3, 200, true, 6}}) {
        const std::vector<uint8_t> px = image(c.w, c.h, c.alpha, c.w * 7 + c.h);
        // The width alone names the file, so cases need different widths to keep their files
        // apart.
        const std::string path = dir.file("t" + std::to_string(c.w) + ".png");
        ASSERT_EQ(pngWriteRgba(path.c_str(), px.data(), c.w, c.h), 1);
        const std::string bytes = tst::readFile(path);
        // 33 bytes are the 8-byte signature plus the IHDR chunk: 4 length, 4 type, 13 data, 4 CRC.
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        // IHDR data begins at 16; after 4 bytes of width and 4 of height, the bit depth is at 24
        // and the colour type at 25.
        EXPECT_EQ(uint8_t(bytes[24]), 8) << "bit depth";
        EXPECT_EQ(uint8_t(bytes[25]), c.colourType);
        size_t idats = 0;
        for (size_t at = 0; (at = bytes.find("IDAT", at)) != std::string::npos; at += 4) {
            idats++;
        }
        EXPECT_EQ(idats, 1u);
        EXPECT_EQ(tst::runProcess({"/usr/bin/pngfix", path}).exitCode, 0) << path;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole images.
        EXPECT_TRUE(magickRgba(path) == px) << path;
        uint32_t w = 0;
        uint32_t h = 0;
        EXPECT_TRUE(libpngRgba(path, &w, &h) == px) << path;
        EXPECT_EQ(w, c.w);
        EXPECT_FALSE(fs::exists(path + ".tmp"));
    }
}

TEST(PngWrite, FailuresLeaveNothingBehind) {
    tst::TempDir dir;
    const std::vector<uint8_t> px = image(4, 4, false, 1);
    const std::string missing = dir.file("no/such/folder/x.png");
    EXPECT_EQ(pngWriteRgba(missing.c_str(), px.data(), 4, 4), 0);
    // A folder in the way of the final name: the rename fails, the temporary file goes.
    const std::string blocked = dir.file("blocked.png");
    // The folder is given content, so its survival below shows that the writer cleared nothing out
    // of the way.
    fs::create_directories(blocked + "/inside");
    EXPECT_EQ(pngWriteRgba(blocked.c_str(), px.data(), 4, 4), 0);
    EXPECT_FALSE(fs::exists(blocked + ".tmp"));
    EXPECT_TRUE(fs::is_directory(blocked + "/inside"));
    EXPECT_EQ(pngWriteImage(dir.file("bad.png").c_str(), px.data(), 4, 4, 3), 0)
        << "palette type not written";
    // A width of zero is refused although the pixel pointer is valid.
    EXPECT_EQ(pngWriteImage(dir.file("empty.png").c_str(), px.data(), 0, 4, 2), 0);
    // An existing file is replaced.
    const std::string old = dir.file("old.png");
    ASSERT_TRUE(tst::writeFile(old, "old bytes"));
    EXPECT_EQ(pngWriteRgba(old.c_str(), px.data(), 4, 4), 1);
    EXPECT_EQ(tst::readFile(old).substr(1, 3), "PNG");
}

// A chunk is a big-endian length, four type letters, the data and a CRC. The length counts the
// data only, so the empty chunk takes 12 bytes and the one with 3 data bytes takes 15.
TEST(PngWrite, ChunkLayoutAndCrc) {
    tst::TempDir dir;
    const std::string path = dir.file("chunk.bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A null data pointer is accepted when the length is 0.
    EXPECT_EQ(pngChunk(f, "IEND", nullptr, 0), 1);
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(pngChunk(f, "tEXt", data, 3), 1);
    std::fclose(f);
    // IEND's CRC is the well-known AE 42 60 82.
    const std::string b = tst::readFile(path);
    EXPECT_EQ(b.substr(0, 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
    EXPECT_EQ(b.substr(12, 11), std::string("\0\0\0\x03tEXt\x01\x02\x03", 11));
    EXPECT_EQ(b.size(), 12u + 15u);
}

} // namespace
