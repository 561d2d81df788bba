// The game's strtol: 32-bit results, saturation to -1 and the end position.
#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "sdk_string.h"

namespace {

TEST(Strtol, ValuesAndEndPositions) {
    struct Row {
        const char* str;
        int base;
        s32 want;
        // Stays 0 when no digits were converted, even after blanks or a sign: "   " and "+-7" both
        // end at 0, not 3 or 1.
        long end; // offset of *endptr from str
    };
    // In base 0 a leading 0 selects octal, so "09" stops before the 9 with end 1. Digits above 9
    // are letters of either case: "Zz" in base 36 is 35 × 36 + 35 = 1295. The sign is applied
    // after the 32-bit accumulation, so "-4294967295" negates 0xFFFFFFFF and wraps to 1. On
    // overflow the end still lies past all the digits, as in the row with 20 nines.
    const Row rows[] = {
        // Prefixes and automatic bases.
        {"  -0x1F", 0, -31, 7},
        {"0x", 16, 0, 0},
        {"0x", 0, 0, 0},
        {"0xg", 16, 0, 0},
        {"0x1A", 16, 26, 4},
        {"1A", 16, 26, 2},
        {"0X1a", 0, 26, 4},
        {"017", 0, 15, 3},
        {"0", 0, 0, 1},
        {"09", 0, 0, 1},
        {"0x10", 10, 0, 1},
        {"777", 8, 511, 3},
        {"8", 8, 0, 0},
        {"11", 2, 3, 2},
        {"z", 36, 35, 1},
        {"Zz", 36, 1295, 2},
        // Bases outside 2 to 36 are 10.
        {"123", 1, 123, 3},
        {"123", 37, 123, 3},
        {"12a", -5, 12, 2},
        // Blanks and signs.
        {"\t\n\v\f\r 42", 0, 42, 8},
        {"+7", 10, 7, 2},
        {"+-7", 10, 0, 0},
        {"-", 10, 0, 0},
        {"", 10, 0, 0},
        {"   ", 10, 0, 0},
        {"12abc", 10, 12, 2},
        // 32-bit accumulation: wrap when taken as signed, -1 past 0xFFFFFFFF whatever the sign.
        {"4294967295", 10, -1, 10},
        {"3000000000", 10, static_cast<s32>(3000000000u), 10},
        {"2147483648", 10, INT_MIN, 10},
        {"-2147483648", 10, INT_MIN, 11},
        {"-4294967295", 10, 1, 11},
        {"-1", 10, -1, 2},
        {"4294967296", 10, -1, 10},
        {"-4294967296", 10, -1, 11},
        {"99999999999999999999xyz", 10, -1, 20},
        {"ffffffff", 16, -1, 8},
        {"100000000", 16, -1, 9},
        {"7fffffff", 16, INT_MAX, 8},
    };
    for (const Row& r : rows) {
        char* end = nullptr;
        EXPECT_EQ(sdk::strtol(r.str, &end, r.base), r.want) << '"' << r.str << "\" base " << r.base;
        EXPECT_EQ(end - r.str, r.end) << '"' << r.str << "\" base " << r.base;
        // Without an end pointer the value must be the same.
        EXPECT_EQ(sdk::strtol(r.str, nullptr, r.base), r.want);
    }
}

TEST(Strtol, NullTextGivesZero) {
    // Starts as its own address, which is not null, so the check below proves that the call stored
    // a null there.
    char* end = reinterpret_cast<char*>(&end);
    EXPECT_EQ(sdk::strtol(nullptr, &end, 10), 0);
    EXPECT_EQ(end, nullptr);
    EXPECT_EQ(sdk::strtol(nullptr, nullptr, 0), 0);
}

} // namespace
