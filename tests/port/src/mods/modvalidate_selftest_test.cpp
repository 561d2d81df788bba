// The validators run over the cartridge's own text banks and the stage sidecar's setup files.
#include "mods/modvalidate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fileentry.h"
#include "fixtures.h"
#include "game/chr/chr_tables.h"
#include "sidecar_builder.h"

using ::testing::HasSubstr;

namespace {

// A text bank of two slots: "hi" and "there", each with its zero unless `cut`.
std::string bank(bool cut) {
    std::string b = std::string("\0\0\0\x08\0\0\0\x0b", 8) + "hi" + std::string(1, '\0') + "there";
    if (!cut) {
        b += '\0';
    }
    return b;
}

// An 80-byte setup header whose `pads` offset (field 7) is `pads`, in a file of 0x100 bytes.
std::string setup(u32 pads) {
    std::string s(0x100, '\0');
    s[6 * 8] = static_cast<char>(pads & 0xFF);
    s[6 * 8 + 1] = static_cast<char>(pads >> 8);
    return s;
}

struct Cart {
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;
    explicit Cart(bool withStageSidecar) {
        if (withStageSidecar) {
            EXPECT_TRUE(tst::SidecarBuilder().write(folder.data(""), "pcmodels", "jpn-final"));
            tst::SidecarBuilder stage;
            stage.addCompressed("UsetuparchZ", setup(0x80)).add("Ump_setuparchZ", setup(0x100));
            EXPECT_TRUE(stage.write(folder.data(""), "pccg", "jpn-final"));
        }
        // Rows 1 to 4: a text bank (its span runs to the next row: 256 bytes), one cut short
        // (compressed), a damaged stream, and one without a next row.
        file_resource_table[1].filename = "LarchE";
        file_resource_table[1].hw_address = tst::kCartBase + 0x100000;
        file_resource_table[2].filename = "LarchJ";
        file_resource_table[2].hw_address = tst::kCartBase + 0x100100;
        file_resource_table[3].filename = "LdamE";
        file_resource_table[3].hw_address = tst::kCartBase + 0x100200;
        file_resource_table[4].filename = "LdamJ";
        file_resource_table[4].hw_address = tst::kCartBase + 0x100300;
        cart = std::make_unique<tst::MappedCartridge>(folder, [](tst::CartridgeBuilder& c) {
            c.placeRaw(0x100000, bank(false));
            c.placeCompressed(0x100100, bank(true));
            c.placeRaw(0x100200, std::string(1, '\x11') + std::string(1, '\x72') + "broken stream");
        });
    }
};

TEST(ModValidateSelftest, VanillaBanksAndSetupsAreCheckedAndCounted) {
    static char solo[] = "UsetuparchZ";
    setup_text_pointers[24] = solo;
    Cart c(true);
    int failures = -1;
    const std::string log = tst::stderrOf([&] { failures = modvalidateSelftest(); });
    EXPECT_THAT(log, HasSubstr("[INFO ] modvalidate: selftest LarchE: PASS (2 slots, 256 bytes)\n"));
    EXPECT_THAT(
        log, HasSubstr("[ERROR] modvalidate: selftest LarchJ: FAIL (slot 1's string (offset 0xb) has no NUL "
                       "before the bank's 0x10 bytes)\n"));
    EXPECT_THAT(log, HasSubstr("[ERROR] modvalidate: selftest LdamE: FAIL (vanilla stream "));
    EXPECT_THAT(log, HasSubstr("[INFO ] modvalidate: selftest UsetuparchZ: PASS (256 bytes)\n"));
    EXPECT_THAT(
        log, HasSubstr("[ERROR] modvalidate: selftest Ump_setuparchZ: FAIL (field pads offset 0x100 is past "
                       "the file's 0x100 bytes)\n"));
    EXPECT_THAT(log, HasSubstr("[INFO ] modvalidate: selftest banks: 3 checked, 2 failed\n"));
    EXPECT_THAT(log, HasSubstr("[INFO ] modvalidate: selftest setups: 2 checked, 1 failed\n"));
    EXPECT_THAT(log, HasSubstr("[INFO ] modvalidate: selftest done: 5 checked, 3 failed\n"));
    EXPECT_EQ(failures, 3);
}

TEST(ModValidateSelftest, WithoutTheStageSidecarTheSetupsFail) {
    Cart c(false);
    int failures = -1;
    const std::string log = tst::stderrOf([&] { failures = modvalidateSelftest(); });
    EXPECT_THAT(log,
                HasSubstr("[ERROR] modvalidate: selftest setups: FAIL (no pccg sidecar image loaded; the "
                          "validator has no vanilla data to check against)\n"));
    EXPECT_GE(failures, 1);
}

} // namespace
