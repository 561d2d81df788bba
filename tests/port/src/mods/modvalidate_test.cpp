// The validators of the text banks and setup files a mod replaces.
#include "mods/modvalidate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/chr/chr_tables.h"

namespace {

void putBe32(std::vector<u8>& b, size_t at, u32 v) {
    b[at] = static_cast<u8>(v >> 24);
    b[at + 1] = static_cast<u8>(v >> 16);
    b[at + 2] = static_cast<u8>(v >> 8);
    b[at + 3] = static_cast<u8>(v);
}

// A bank of `slots` offsets followed by the given strings (each with its zero unless cut).
std::vector<u8> bank(const std::vector<std::string>& strings, bool cutLast = false) {
    std::vector<u8> b(4 * strings.size(), 0);
    for (size_t i = 0; i < strings.size(); i++) {
        if (strings[i].empty()) {
            continue;
        }
        putBe32(b, 4 * i, static_cast<u32>(b.size()));
        b.insert(b.end(), strings[i].begin(), strings[i].end());
        if (!(cutLast && i + 1 == strings.size())) {
            b.push_back(0);
        }
    }
    return b;
}

TEST(ModValidate, TextBanks) {
    char why[160];
    {
        const std::vector<u8> b = bank({"one", "", "three"});
        EXPECT_EQ(modvalidateScanTable(b.data(), static_cast<u32>(b.size())), 3u);
        EXPECT_EQ(modvalidateTextBank("LtestE", b.data(), static_cast<u32>(b.size()), why, sizeof why), 1);
    }
    {
        // The last string lacks its terminating zero.
        const std::vector<u8> b = bank({"one", "two"}, true);
        EXPECT_EQ(modvalidateTextBank("LtestE", b.data(), static_cast<u32>(b.size()), why, sizeof why), 0);
        EXPECT_STREQ(why, "slot 1's string (offset 0xc) has no NUL before the bank's 0xf bytes");
    }
    {
        // First word 0, second past the end: the count stops there, slot 0 is empty, it passes.
        std::vector<u8> b(16, 0);
        putBe32(b, 4, 0x100);
        EXPECT_EQ(modvalidateScanTable(b.data(), 16), 1u);
        EXPECT_EQ(modvalidateTextBank("LtestE", b.data(), 16, why, sizeof why), 1);
    }
    {
        // A word pointing at or before its own position ends the table.
        std::vector<u8> b(16, 0);
        putBe32(b, 4, 4);
        EXPECT_EQ(modvalidateScanTable(b.data(), 16), 1u);
        EXPECT_EQ(modvalidateScanTable(b.data(), 3), 0u) << "no whole word";
    }
}

TEST(ModValidate, SetupHeaders) {
    char why[160];
    std::vector<u8> f(79, 0);
    EXPECT_EQ(modvalidateSetupFile("UsetuptestZ", f.data(), 79, why, sizeof why), 0);
    EXPECT_STREQ(why, "is 79 bytes, too short for the 80-byte setup header");
    f.resize(80, 0);
    EXPECT_EQ(modvalidateSetupFile("UsetuptestZ", f.data(), 80, why, sizeof why), 1);
    // `pads`, the seventh field, pointing at the file's end (little-endian low word).
    f.resize(0x120, 0);
    f[6 * 8] = 0x20;
    f[6 * 8 + 1] = 0x01;
    EXPECT_EQ(modvalidateSetupFile("UsetuptestZ", f.data(), 0x120, why, sizeof why), 0);
    EXPECT_STREQ(why, "field pads offset 0x120 is past the file's 0x120 bytes");
    f[6 * 8] = 0x1F;
    EXPECT_EQ(modvalidateSetupFile("UsetuptestZ", f.data(), 0x120, why, sizeof why), 1);
}

TEST(ModValidate, NamesOfBanksAndSetups) {
    int id = -1;
    EXPECT_EQ(modvalidateIsTextBankName("LarchE", &id), 1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(modvalidateIsTextBankName("some/dir/LmiscJ", &id), 1);
    EXPECT_EQ(id, 44);
    EXPECT_EQ(modvalidateIsTextBankName("Larch", nullptr), 0);
    EXPECT_EQ(modvalidateIsTextBankName("larchE", nullptr), 0);

    char solo[] = "UsetuparchZ";
    char* const saved = setup_text_pointers[24];
    setup_text_pointers[24] = solo;
    EXPECT_EQ(modvalidateIsSetupName("UsetuparchZ", &id), 1);
    EXPECT_EQ(id, 24);
    EXPECT_EQ(modvalidateIsSetupName("dir\\Ump_setuparchZ", &id), 1) << "the multiplayer form";
    EXPECT_EQ(modvalidateIsSetupName("UsetupnoneZ", nullptr), 0);
    setup_text_pointers[24] = saved;
}

} // namespace
