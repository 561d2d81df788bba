// The open overlay on a 16:9 window (480 x 270): the panel keeps its 4:3 shape in the middle.
// Overlay unit x lands at 240 + (x - 160) x 1.125 and y at y x 1.125, so the root panel's body
// (x 62 to 258) spans window x 130 to 350; stretched over the whole width it would span 93 to
// 387.
#include "overlay_gl.h"

namespace {

using overlaygl::Probe;

TEST(OverlayGlWide, PanelStaysFourByThreeInTheMiddle) {
    std::vector<Probe> probes = {
        {172, 135}, // unit 100, 120: body
        {300, 135}, // unit 213: body
        {100, 135}, // unit 36: left of the panel, inside it if it were stretched
        {380, 135}, // unit 284: right of it, inside it if stretched
    };
    overlaygl::drawRootPage(480, 270, 16.0f / 9.0f, &probes);
    EXPECT_TRUE(overlaygl::isBody(probes[0].seen)) << testing::PrintToString(probes[0].seen);
    EXPECT_TRUE(overlaygl::isBody(probes[1].seen)) << testing::PrintToString(probes[1].seen);
    EXPECT_TRUE(overlaygl::isBlack(probes[2].seen)) << testing::PrintToString(probes[2].seen);
    EXPECT_TRUE(overlaygl::isBlack(probes[3].seen)) << testing::PrintToString(probes[3].seen);
}

} // namespace
