// The pacing choice in the PAL program: the game's rate is 50 and blending starts above 55 Hz,
// so the automatic cap reaches 4 x 50 = 200, and a cap below 50 shows that many images.
#include <gtest/gtest.h>

#include <string>

#include "video/video_internal.h"

namespace {

TEST(VideoPacingPal, ChoiceForCapAndDisplay) {
    struct Case {
        int cap, hz;
        bool tickOwns;
        int interp, own, target;
        bool held;
    };
    const Case cases[] = {
        {-1, 50, false, 0, 0, 50, false},    // automatic on 50 Hz: the pacer at 50
        {-1, 55, true, 0, 1, 0, false},      // 55 Hz is not above 55: the kernel tick paces
        {-1, 60, false, 60, 1, 0, false},    // 60 Hz: blended at 60
        {-1, 300, false, 200, 1, 0, false},  // at most 4 x 50
        {240, 144, false, 144, 1, 0, false}, // a cap above the display: the display's rate
        {60, 50, false, 0, 0, 50, true},     // needs a display faster than 55 Hz: held at 50
        {30, 50, false, 0, 0, 30, false},    // below the game's rate: 30 images a second
        {20, 50, false, 0, 0, 30, false},    // below the lowest cap: held at 30
        {0, 50, false, 0, 1, 0, false},      // uncapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cap) + " @ " + std::to_string(c.hz));
        const VideoPaceChoice p = videoPaceDecide(c.cap, c.hz, false, c.tickOwns, true);
        EXPECT_EQ(p.interpHz, c.interp);
        EXPECT_EQ(p.ownCadence, c.own);
        EXPECT_EQ(p.target, c.target);
        EXPECT_EQ(p.heldAtV, c.held);
    }
}

} // namespace
