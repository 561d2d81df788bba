// The PAL program's room tables hold 139 rooms: room 139 is out of range there and is never
// reached, while the JP program reaches it (portal_replay_test).
#include <gtest/gtest.h>

#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/portal_replay.h"
#include "synth_stage.h"

namespace {

// Builds a stage whose portal 0 leads to room 139, replays the portals for a blended camera and
// reports whether the walk got there. The room list is grown to 140 entries, so index 139 has
// geometry of its own and a refusal can only come from the table size: 139 rows, last index 138.
alignas(16) unsigned char g_dl[64];

bool reachesRoom139() {
    interpPortalResetForTest();
    tst::SynthStage st = tst::SynthStage::threeRooms(32, 40);
    st.rooms.resize(140, st.rooms[2]);
    st.portals[0].room2 = 139;
    st.install();
    tst::SynthStage::drawn({{1, bbox2d{0, 0, 320, 240}}});
    const tst::SynthCamera raw = tst::SynthCamera::at(0, 0, 0), prev = tst::SynthCamera::at(-8, 0, 0);
    tst::useSynthCamera(&raw);
    interpPortalSnapshot(g_dl);
    interpPortalPassBegin(g_dl);
    float bl[4][4];
    for (int i = 0; i < 16; i++) {
        bl[i / 4][i % 4] = (raw.proj[i / 4][i % 4] + prev.proj[i / 4][i % 4]) / 2;
    }
    interpPortalNoteProj(raw.proj, bl);
    float out[4], box[4];
    EXPECT_EQ(interpPortalScissor(tst::SynthStage::roomVphys(1), 0, 0, 320, 240, 1, &out[0], &out[1], &out[2],
                                  &out[3]),
              1);
    // The answer is read while the camera and the stage are still installed.
    const bool r = interpPortalReachedForTest(139, box);
    tst::useSynthCamera(nullptr);
    tst::SynthStage::uninstall();
    return r;
}

TEST(PortalReplayPal, Room139IsOutOfRange) {
    EXPECT_EQ(bgRoomTableRows(), 139);
    EXPECT_FALSE(reachesRoom139());
}

} // namespace
