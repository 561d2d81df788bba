// The kit's screenshot reader: a picture comes back as its 8-bit RGB bytes (alpha dropped); a
// missing file or one that is no picture answers nothing. The frame-dump reader: a binary PPM of
// the screenshot's size answers its pixels, anything else nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "pngmake.h"
#include "program_trace.h"
#include "tempdir.h"

namespace {

TEST(ProgramTrace, AShotReadsBackAsRgbAndAnUnreadableOneAsNothing) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::writeFile(dir.file("two.png"), tst::pngRgba(2, 1, {10, 20, 30, 255, 200, 100, 0, 255})));
    ASSERT_TRUE(tst::writeFile(dir.file("text.png"), "not a picture"));
    // Two RGBA pixels of eight bytes come back as six: 10, 20, 30 is 0A 14 1E and 200, 100, 0 is
    // C8 64 00. The length is spelled out because the last byte is zero.
    EXPECT_EQ(tst::shotRgb(dir.file("two.png")), std::string("\x0A\x14\x1E\xC8\x64\x00", 6));
    EXPECT_EQ(tst::shotRgb(dir.file("text.png")), "");
    EXPECT_EQ(tst::shotRgb(dir.file("missing.png")), "");
}

// A run's first screenshot reads back only at the screenshot's size.
TEST(ProgramTrace, ARunsScreenshotReadsBackAtTheScreenshotsSizeOnly) {
    // The third folder is left empty, without even a screenshots folder, to stand for a run that
    // took no picture.
    tst::TempDir full, small, none;
    std::filesystem::create_directories(full.file("screenshots"));
    std::filesystem::create_directories(small.file("screenshots"));
    std::string rgba;
    for (int i = 0; i < tst::kShotW * tst::kShotH; i++) {
        rgba += std::string{'\x10', '\x20', '\x30', '\xFF'};
    }
    ASSERT_TRUE(tst::writeFile(
        full.file("screenshots/shot_000.png"),
        tst::pngRgba(tst::kShotW, tst::kShotH, std::vector<uint8_t>(rgba.begin(), rgba.end()))));
    ASSERT_TRUE(tst::writeFile(small.file("screenshots/shot_000.png"),
                               tst::pngRgba(2, 1, {10, 20, 30, 255, 200, 100, 0, 255})));
    std::string rgb;
    for (int i = 0; i < tst::kShotW * tst::kShotH; i++) {
        rgb += "\x10\x20\x30";
    }
    EXPECT_EQ(tst::runShotRgb(full.path()), rgb);
    // The same two-pixel picture reads well through shotRgb above, so it is the size that makes
    // the answer empty here.
    EXPECT_EQ(tst::runShotRgb(small.path()), "");
    EXPECT_EQ(tst::runShotRgb(none.path()), "");
}

TEST(ProgramTrace, AFrameDumpOfTheScreenshotsSizeReadsBackAsItsPixels) {
    // The size is written out, so it must agree with kShotW and kShotH; the pixels below are sized
    // from those constants.
    const std::string header = "P6\n320 240\n255\n";
    std::string pixels(static_cast<size_t>(tst::kShotW * tst::kShotH * 3), '\0');
    for (size_t i = 0; i < pixels.size(); i++) {
        // The cast keeps i * 7 modulo 256, so neighbouring bytes differ and the pattern repeats
        // only after 256 bytes. A shift by one byte or a swap of channels would show.
        pixels[i] = static_cast<char>(i * 7);
    }
    struct Case {
        const char* name;
        std::string bytes;
        bool read;
    };
    // The smaller picture carries exactly the 57600 bytes its own header promises, so only its
    // size can refuse it. The short one drops the first pixel byte, which leaves the total one too
    // few.
    const Case cases[] = {
        {"the screenshot's size", header + pixels, true},
        {"another size", "P6\n160 120\n255\n" + pixels.substr(0, 160 * 120 * 3), false},
        {"a text map", "P3\n320 240\n255\n" + pixels, false},
        {"one byte short", header + pixels.substr(1), false},
        {"one byte long", header + pixels + "x", false},
        {"empty", "", false},
    };
    tst::TempDir dir;
    // Dump names begin with "ppm/", so that folder has to exist before the files are written.
    std::filesystem::create_directories(dir.file("ppm"));
    for (size_t k = 0; k < std::size(cases); k++) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_EQ(tst::ppmRgb(cases[k].bytes), cases[k].read ? pixels : std::string());
        // A frame number of its own for each case, 300 to 305, keeps one case from reading
        // another's file; 299 stays unused for the check at the end.
        const int frame = 300 + static_cast<int>(k);
        ASSERT_TRUE(tst::writeFile(dir.file(tst::pcDumpName(frame)), cases[k].bytes));
        // The same bytes once more through the file, so finding the dump by its frame number is
        // covered as well as parsing it.
        EXPECT_EQ(tst::pcDumpRgb(dir.path(), frame), cases[k].read ? pixels : std::string());
    }
    EXPECT_EQ(tst::pcDumpName(300), "ppm/frame_000300.ppm");
    EXPECT_EQ(tst::pcDumpRgb(dir.path(), 299), "") << "no dump of that frame";
}

} // namespace
