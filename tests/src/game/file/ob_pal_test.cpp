// The PAL program's file table: more rows, the same shape.
#include <gtest/gtest.h>

#include "fileentry.h"
#include "game/file/ob.h"
#include "region.h"

// Checks the PAL table as the program starts with it: 780 rows numbered by position, no cartridge
// addresses, and the closing name in row 770, file_entry_max - 1, which fileGetIndex must find.
TEST(ObPal, TheRegionsTableHasItsShapeAndNoFileRows) {
    EXPECT_EQ(g_region.fileTableRows, 780u);
    EXPECT_EQ(file_entry_max, 771);
    for (u32 i = 0; i < g_region.fileTableRows; i++) {
        EXPECT_EQ(file_resource_table[i].index, static_cast<s32>(i));
        EXPECT_EQ(file_resource_table[i].hw_address, 0u) << i;
    }
    EXPECT_STREQ(file_resource_table[770].filename, "ob/ob_end.seg");
    EXPECT_EQ(file_resource_table[769].filename, nullptr);
    char end[] = "ob/ob_end.seg";
    EXPECT_EQ(fileGetIndex(end), 770);
}
