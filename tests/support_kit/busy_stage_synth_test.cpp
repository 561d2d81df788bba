// The kit's busiest stage (busy_stage.h) run in this process by the kit's frame runner
// (stage_frames.h), as the stage-frame benchmark runs it: its rooms, portals, guards and props
// as the design gives them, the guards walking their patrols in their own rooms, and the view
// from the spawn reaching rooms far across the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "busy_stage.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_limits.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_vis.h"
#include "game/stage/setup_records.h"
#include "stage_frames.h"

namespace {

struct Guard {
    const ChrRecord* chr;
    coord3d start;
};

std::vector<Guard> guards() {
    std::vector<Guard> out;
    for (s32 i = 0; i < g_NumChrSlots; i++) {
        if (g_ChrSlots[i].model != nullptr && g_ChrSlots[i].prop != nullptr) {
            out.push_back({&g_ChrSlots[i], g_ChrSlots[i].prop->pos});
        }
    }
    return out;
}

// Room (i, j) of the grid holding a world point (file = world x the stage's scale).
int roomAt(const coord3d& p) {
    const float size = synth::kBusyRoomSize / synth::kBusyScale;
    const int i = static_cast<int>(std::floor(p.x / size)), j = static_cast<int>(std::floor(p.z / size));
    return 1 + i + synth::kBusyRoomsAcross * j;
}

TEST(BusyStage, TwentyRoomsFortyGuardsWalkingTheirPatrolsAndAHundredProps) {
    tst::StageFrames stage(synth::kBusyStage);
    stage.frame();
    // Five rooms across and four deep: 4 x 4 doorways across x and 5 x 3 across z.
    EXPECT_EQ(g_BgPortalCount, 31);
    std::set<int> portalRooms;
    for (s32 p = 0; p < g_BgPortalCount; p++) {
        portalRooms.insert(g_BgPortals[p].connectedRoom1);
        portalRooms.insert(g_BgPortals[p].connectedRoom2);
    }
    EXPECT_EQ(portalRooms.size(), 20u);
    EXPECT_EQ(*portalRooms.begin(), 1);
    EXPECT_EQ(*portalRooms.rbegin(), 20);

    const std::vector<Guard> start = guards();
    ASSERT_EQ(start.size(), 40u);
    s32 props = 0;
    for (s32 i = 0; i < g_MaxProps; i++) {
        const PropRecord& p = g_Props[i];
        if (p.type == PROP_TYPE_OBJ && p.obj != nullptr && p.obj->header.type == PROPDEF_PROP) {
            props++;
        }
    }
    EXPECT_EQ(props, 100);

    for (int f = 0; f < 30; f++) {
        stage.frame();
    }
    int perRoom[21] = {};
    for (const Guard& g : start) {
        SCOPED_TRACE(g.chr->chrnum);
        EXPECT_EQ(g.chr->actiontype, ACT_PATROL);
        const coord3d& now = g.chr->prop->pos;
        const float moved = std::hypot(now.x - g.start.x, now.z - g.start.z);
        EXPECT_GT(moved, 2.0f) << "walking (the synthetic walk covers about 7 units in 30 ticks)";
        EXPECT_EQ(roomAt(now), roomAt(g.start)) << "within its room";
        perRoom[roomAt(now)]++;
    }
    for (int r = 1; r <= 20; r++) {
        EXPECT_EQ(perRoom[r], 2) << "room " << r;
    }
    // From room 1's corner the view runs through the doorways to room 20 in the far corner, and
    // takes in more than the rooms next to the line on the way.
    EXPECT_EQ(getROOMID_isRendered(20), 1);
    EXPECT_GT(g_BgNumberOfRoomsDrawn, 10);
}

} // namespace
