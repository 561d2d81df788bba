// The open overlay on a 4:3 window: overlay units are window pixels at HUD 100 on a 320 x 240
// window, so the root panel's body lies from x 62 to 258 and y 50 to 183, its hint box below.
#include "overlay_gl.h"

namespace {

using overlaygl::Probe;

TEST(OverlayGl, PanelPixelsOnAFourByThreeWindow) {
    std::vector<Probe> probes = {
        {100, 120}, // body
        {250, 120}, // body, near its right border
        {40, 120},  // left of the panel: the darkened picture
        {280, 120}, // right of it
        {100, 200}, // the hint box (184 to 212), in the body colour too
        {100, 230}, // below everything
    };
    overlaygl::drawRootPage(320, 240, 4.0f / 3.0f, &probes);
    EXPECT_TRUE(overlaygl::isBody(probes[0].seen)) << testing::PrintToString(probes[0].seen);
    EXPECT_TRUE(overlaygl::isBody(probes[1].seen)) << testing::PrintToString(probes[1].seen);
    EXPECT_TRUE(overlaygl::isBlack(probes[2].seen)) << testing::PrintToString(probes[2].seen);
    EXPECT_TRUE(overlaygl::isBlack(probes[3].seen)) << testing::PrintToString(probes[3].seen);
    EXPECT_TRUE(overlaygl::isBody(probes[4].seen)) << testing::PrintToString(probes[4].seen);
    EXPECT_TRUE(overlaygl::isBlack(probes[5].seen)) << testing::PrintToString(probes[5].seen);
}

} // namespace
