// Start-up of the input layer against a saved configuration: per-stick dead zones saved as
// -1 reload as -1 and take the common one; the one-time upgrade of 7000 to 7500.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/config.h"
#include "fixtures.h"
#include "input/input.h"
#include "tempdir.h"

namespace {

// Each test writes its own data/tamro.ini, loads it with configLoad, then runs inputInit and
// checks the resulting settings or the captured stderr. The load has to come first, because
// inputInit works on the values already in the configuration. The settings path is relative, so
// the fixture gives each test a fresh working directory.
class InputInit : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        mkdir("data", 0755);
    }
    // Leaves the directory while it still exists: the dir member is destroyed only after TearDown.
    void TearDown() override {
        inputDestroy();
        (void)chdir("/");
    }
    static double value(const char* key) {
        // A failed lookup is reported but doesn't stop the test; -99 matches no value expected
        // here.
        double v = -99;
        EXPECT_EQ(configGetValue(key, &v), 1) << key;
        return v;
    }
    tst::TempDir dir;
};

TEST_F(InputInit, SavedMinusOneDeadZonesReloadAndTakeTheCommonOne) {
    ASSERT_TRUE(tst::writeFile("data/tamro.ini",
                               "[Input]\nPadDeadzone = 9000\nPadDeadzoneL = -1\n"
                               "PadDeadzoneR = 12000\nDefaultsRev = 1\nBindingsVersion = 3\n"));
    tst::stderrOf([] { configLoad(); });
    // Still -1 after loading, so the 9000 below comes from inputInit.
    EXPECT_EQ(value("Input.PadDeadzoneL"), -1);
    const std::string log = tst::stderrOf([] { inputInit(); });
    EXPECT_EQ(value("Input.PadDeadzoneL"), 9000);
    EXPECT_EQ(value("Input.PadDeadzoneR"), 12000);
    EXPECT_EQ(log.find("migrated"), std::string::npos) << "version 3 changes nothing";
}

TEST_F(InputInit, OldDefaultDeadZonesAreUpgradedOnce) {
    ASSERT_TRUE(tst::writeFile("data/tamro.ini", "[Input]\nPadDeadzone = 7000\nPadDeadzoneL = -1\n"
                                                 "PadDeadzoneR = 7000\nDefaultsRev = 0\n"));
    tst::stderrOf([] { configLoad(); });
    tst::stderrOf([] { inputInit(); });
    EXPECT_EQ(value("Input.PadDeadzone"), 7500);
    // The saved -1 follows the common zone after its upgrade: 7000 becomes 7500, and the left
    // stick takes 7500.
    EXPECT_EQ(value("Input.PadDeadzoneL"), 7500);
    EXPECT_EQ(value("Input.PadDeadzoneR"), 7500);
    EXPECT_EQ(value("Input.DefaultsRev"), 1);
}

TEST_F(InputInit, UpgradeDoneKeepsAChosen7000) {
    ASSERT_TRUE(tst::writeFile("data/tamro.ini", "[Input]\nPadDeadzone = 7000\nDefaultsRev = 1\n"));
    tst::stderrOf([] { configLoad(); });
    tst::stderrOf([] { inputInit(); });
    EXPECT_EQ(value("Input.PadDeadzone"), 7000);
    // The file has no PadDeadzoneL, yet the left stick ends at the common 7000.
    EXPECT_EQ(value("Input.PadDeadzoneL"), 7000);
}

TEST_F(InputInit, RawMouseInputIsLogged) {
    ASSERT_TRUE(tst::writeFile("data/tamro.ini", "[Input]\nMouseRawInput = 1\n"));
    tst::stderrOf([] { configLoad(); });
    const std::string log = tst::stderrOf([] { inputInit(); });
    EXPECT_NE(log.find("input: raw mouse input (no OS pointer accel)"), std::string::npos) << log;
    EXPECT_LT(log.find("raw mouse"), log.find("input: ready")) << log;
}

} // namespace
