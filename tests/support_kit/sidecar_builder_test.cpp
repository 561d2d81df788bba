// The frame limiter's setting in a test's data folder: added after what the ini holds (a line
// end first where its last line has none), or the whole ini when there is none yet; a folder
// that cannot take the file answers false.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

TEST(SidecarBuilder, UncapFramesAddsTheLimiterSettingToTheIni) {
    struct Case {
        const char* name;
        const char* before; // nullptr: no ini yet
        std::string after;
    };
    const std::string line = "[Video]\nFpsCap = 0\n";
    const Case cases[] = {
        {"no ini", nullptr, line},
        {"an ini of one section", "[Input]\nNaturalPitch = 0\n", "[Input]\nNaturalPitch = 0\n" + line},
        {"no line end at its end", "[Input]\nNaturalPitch = 0", "[Input]\nNaturalPitch = 0\n" + line},
        {"an empty ini", "", line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tst::TempDir dir;
        if (c.before != nullptr) {
            ASSERT_TRUE(tst::writeFile(dir.file("tamro.ini"), c.before));
        }
        EXPECT_TRUE(tst::uncapFrames(dir.path()));
        EXPECT_EQ(tst::readFile(dir.file("tamro.ini")), c.after);
    }
    tst::TempDir dir;
    EXPECT_FALSE(tst::uncapFrames(dir.file("missing/folder")));
}

} // namespace
