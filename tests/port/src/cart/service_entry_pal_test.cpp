// The native resolution of a video mode in the PAL program: the vertical scale stands for a
// height of the 576-line picture, scaled over 544 lines or over 572.
#include "cart/service_entry.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceEntryPal, VideoModeScaleMapsBackToTheSmallestHeight) {
    struct Case {
        u32 ctrl;
        u32 yScale;
        s32 wantH;
    };
    const Case cases[] = {
        {0, 0x400, 272},        // 272 lines scale exactly to 1.0 / 2 (286 over 572 lines)
        {0, 903, 240},          // 240 * 2048 / 544 = 903.5
        {0, 2168, 576},         // the whole picture
        {0, 964, 272},          // between two heights: none matches
        {0, 0, 272},            // no scale
        {0x800, 0, 272},        // the tall bit changes nothing here
        {0, 0x1000 | 903, 240}, // only the low 12 bits are the scale
        {0, 3, 1},              // the smallest height
        {0, 1181, 330},         // the 330-line front-end buffer, scaled over 572 lines
        {0, 1177, 329},         // no height over 544 lines gives it, one over 572 does
        {0, 2153, 572},         // the tall screen: 572 * 2048 / 544
    };
    for (const Case& c : cases) {
        OSViMode mode = {};
        mode.comRegs.width = 320;
        mode.comRegs.ctrl = c.ctrl;
        mode.fldRegs[0].yScale = c.yScale;
        s32 w = 0;
        s32 h = 0;
        EXPECT_EQ(portViModeNativeSize(&mode, &w, &h), 1);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, c.wantH) << c.yScale;
    }
}

} // namespace
