// The texture table's boot conversion: sizes in, running offsets out, the surface-class bits
// kept, and outside tables that lack the closing row or run past 24 bits handled safely.
#include "game/tex/tex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using ::testing::HasSubstr;

constexpr u32 kGuard = 0xDEADBEEF;

struct Case {
    const char* name;
    std::vector<u32> in;  // first words of the rows the walk may touch
    std::vector<u32> out; // what they read afterwards
    s32 walked;
    const char* log; // nullptr: nothing is logged
};

TEST(ImageEntries, SizesBecomeRunningOffsets) {
    const Case cases[] = {
        {"class bits kept, closing row takes the final offset",
         {0x01000010, 0x20000008, 0x00000004, 0x3000FFFF, 0x00000020},
         {0x01000000, 0x20000010, 0x00000018, 0x3000001C, 0x00000020},
         4,
         nullptr},
        {"closing row first", {0x0000FFFF, 0x10}, {0x00000000, 0x10}, 1, nullptr},
        {"zero sizes share an offset", {0x8, 0x0, 0x8, 0xFFFF}, {0x0, 0x8, 0x8, 0x10}, 4, nullptr},
        {"no closing row: the walk stops at the bound",
         {0x8, 0x8, 0x8},
         {0x0, 0x8, 0x10},
         3,
         "[ERROR] tex: texture table has no closing row in its 3 rows; stopped at its end\n"},
        // 0x800000 + 0x7FFFFF = 0xFFFFFF still fits; adding 0x10 does not, so texture 2 and
        // every later one start where texture 2 does and read as empty.
        {"offsets past 24 bits empty the crossing texture and the rest",
         {0x800000, 0x017FFFFF, 0x02000010, 0x20, 0x4000FFFF, 0x30},
         {0x000000, 0x01800000, 0x02FFFFFF, 0xFFFFFF, 0x40FFFFFF, 0x30},
         3,
         "[ERROR] tex: texture table sizes pass 24 bits at row 3; textures from 2 on are not loadable\n"},
        {"no rows", {}, {}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One guard row past the bound the walk is given.
        std::vector<image_entry> rows;
        for (u32 w : c.in) {
            rows.push_back({w, 0x1234});
        }
        const s32 bound = static_cast<s32>(rows.size());
        rows.push_back({kGuard, kGuard});
        s32 walked = -1;
        const std::string log = tst::stderrOf([&] { walked = imageEntriesToOffsets(rows.data(), bound); });
        EXPECT_EQ(walked, c.walked);
        for (size_t i = 0; i < c.out.size(); i++) {
            EXPECT_EQ(rows[i].word0, c.out[i]) << "row " << i;
            EXPECT_EQ(rows[i].word1, 0x1234u) << "row " << i;
        }
        EXPECT_EQ(rows.back().word0, kGuard) << "the row past the bound is untouched";
        EXPECT_EQ(rows.back().word1, kGuard);
        if (c.log) {
            EXPECT_EQ(log, c.log);
        } else {
            EXPECT_EQ(log, "");
        }
    }
    EXPECT_EQ(imageEntriesToOffsets(nullptr, 4), 0);
}

} // namespace
