// The kit's screenshot reader: a picture comes back as its 8-bit RGB bytes (alpha dropped); a
// missing file or one that is no picture answers nothing.
#include <gtest/gtest.h>

#include <string>

#include "pngmake.h"
#include "program_trace.h"
#include "tempdir.h"

namespace {

TEST(ProgramTrace, AShotReadsBackAsRgbAndAnUnreadableOneAsNothing) {
    tst::TempDir dir;
    ASSERT_TRUE(tst::writeFile(dir.file("two.png"), tst::pngRgba(2, 1, {10, 20, 30, 255, 200, 100, 0, 255})));
    ASSERT_TRUE(tst::writeFile(dir.file("text.png"), "not a picture"));
    EXPECT_EQ(tst::shotRgb(dir.file("two.png")), std::string("\x0A\x14\x1E\xC8\x64\x00", 6));
    EXPECT_EQ(tst::shotRgb(dir.file("text.png")), "");
    EXPECT_EQ(tst::shotRgb(dir.file("missing.png")), "");
}

} // namespace
