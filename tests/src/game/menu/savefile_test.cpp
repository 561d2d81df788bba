// The boot check's reads load the save file: a console-order save is converted and backed
// up, and a slot with the earlier checksums is repaired, before the game sees them (the copy
// the boot check keeps before its own repairs is the converted file).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "game/menu/savefile.h"
#include "game/menu/savefile_testhooks.h"
#include "save/eeprom_testhooks.h"
#include "save_fixtures.h"
#include "tempdir.h"

namespace {

TEST(SaveFileBootCheck, ReadsConvertAndRepairTheBackingFile) {
    tst::TempDir dir;
    const std::string path = dir.file("tamro.eep");
    const std::string host = tst::hostSave(11);
    const struct {
        const char* name;
        std::string file;
        const char* backup;
    } cases[] = {
        {"console order", tst::consoleOrderSave(host), ".emulator.bak"},
        {"legacy slot", tst::withLegacySlot(host, 4), ".legacy.bak"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(tst::writeFile(path, c.file));
        eepTestUseFile(path.c_str());
        saveTestForgetKeptCopy();
        unlink((path + ".damaged.bak").c_str());
        ::testing::internal::CaptureStderr();
        fileValidateSaves();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(tst::readFile(path + ".damaged.bak"), host) << c.name;
        EXPECT_EQ(tst::readFile(path + c.backup), c.file) << c.name;
    }
}

} // namespace
