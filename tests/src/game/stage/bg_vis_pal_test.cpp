// Room visibility in the PAL program: its smaller lists, and a drawn list shorter than the
// room table dropping what does not fit.
#include <gtest/gtest.h>

#include "bg_vis_cases.h"

namespace {

using namespace vistest;

TEST(BgVisPal, ListSizesOfThePalProgram) {
    listSizes(139, 124, 250, 140);
}

TEST(BgVisPal, RoomsPastTheDrawnListAreMarkedButNotListed) {
    // 138 rooms ahead and no portals: every room on screen is added wholesale.
    tst::BgFileBuilder b;
    for (int i = 0; i < 138; i++) {
        b.rooms.push_back(box({-5, -5, -50}, {5, 5, -40}));
    }
    Scene s(b.build());
    bgRoomVisibilityRelated();
    EXPECT_EQ(g_BgNumberOfRoomsDrawn, 124);
    EXPECT_EQ(dword_CODE_bss_8007FFA0[123].roomid, 124);
    EXPECT_EQ(getROOMID_isRendered(138), 1);
}

} // namespace
