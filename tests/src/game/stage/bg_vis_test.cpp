// Room visibility in the JP program: the flood through portals and its boxes, closed doors,
// tolerance slabs, special portals, two portals into one room, the camera's room, the
// segment test and the visibility commands.
#include <gtest/gtest.h>

#include <set>

#include "bg_vis_cases.h"
#include "game/stage/bg_stream.h"

namespace {

using namespace vistest;

const bbox2d kFull = {1, 1, 319, 239};
// From the projection: 160 ± 120 × 10 / 20 gives x 100 to 220, and 120 ± 120 × 5 / 20 gives y 90
// to 150. At z −60 portal 1 shrinks to ±10 both ways.
const bbox2d kPortal0 = {100, 90, 220, 150};  // x ±10, y ±5 at z −20
const bbox2d kPortal1 = {150, 110, 170, 130}; // x ±5, y ±5 at z −60

TEST(BgVis, FloodThroughTwoPortalsNarrowsTheBoxRoomByRoom) {
    Scene s(corridor().build());
    bgRoomVisibilityRelated();
    EXPECT_EQ(g_BgCurrentRoom, 1);
    expectBox(*bgFullScreenBox(), kFull);
    // Each entry is room, depth in portals from the camera, box and flag. Portal 1's box lies
    // wholly inside portal 0's, so clipping one by the other leaves it unchanged. Rooms 4 and 5
    // lie in view but have no portals, so the flood cannot reach them.
    expectDrawn({{1, 0, kFull, 1}, {2, 1, kPortal0, 0}, {3, 2, kPortal1, 0}});
    for (s32 r = 1; r <= 5; r++) {
        EXPECT_EQ(getROOMID_isRendered(r), r <= 3 ? 1 : 0) << r;
        EXPECT_EQ(getROOMID_isNeighborToRendered(r), 0) << r;
        EXPECT_EQ(portBgRoomWalkSeen(r), r <= 3 ? 1 : 0) << r;
    }
    bbox2d b;
    EXPECT_EQ(bgGet2dBboxByRoomId(3, &b), 1);
    expectBox(b, kPortal1);
    // For a room that is not drawn the call returns 0 and also clears the box, which still held
    // room 3's values.
    EXPECT_EQ(bgGet2dBboxByRoomId(4, &b), 0);
    expectBox(b, {0, 0, 0, 0});
}

TEST(BgVis, ClosedDoorStopsTheFloodAndMarksTheRoomBehindAsNeighbour) {
    Scene s(corridor().build());
    // Clearing the bit closes portal 0. Room 2 behind it becomes a neighbour, but the mark goes no
    // further: room 3 is reached only through room 2.
    bgToggleDataPortalsContrlBytes1Bit1(0, 0);
    bgRoomVisibilityRelated();
    expectDrawn({{1, 0, kFull, 1}});
    EXPECT_EQ(getROOMID_isNeighborToRendered(2), 1);
    EXPECT_EQ(getROOMID_isNeighborToRendered(3), 0);
    bgToggleDataPortalsContrlBytes1Bit1(0, 1);
    bgRoomVisibilityRelated();
    EXPECT_EQ(g_BgNumberOfRoomsDrawn, 3) << "opened again in the next frame";
}

TEST(BgVis, EyeInsideAPortalsToleranceSlabSeesTheWholeScreenThroughIt) {
    // A small portal (x ±1, y ±1 at z −20) seen from z −10: x 160 ∓ 12, y 120 ∓ 12.
    tst::BgFileBuilder b = corridor();
    // The portal is kept small so that its own box is clearly different from the full screen; from
    // 10 units away ±1 covers ±12 pixels.
    b.portals[0] = square(1, 2, -20, -1, 1, 1);
    struct Case {
        u8 tolerance;
        bbox2d box;
    };
    // In 0x2C the low digit, 12, is the mantissa and the high digit, 2, the exponent. The slab
    // reaches 12 units and the eye is 10 from the portal's plane, so it is inside; a tolerance of
    // 0 leaves no slab.
    for (const Case& c : {Case{0x00, {148, 108, 172, 132}}, Case{0x2C, kFull}}) { // 12 × 0.25 × 2^2 = 12
        SCOPED_TRACE(int(c.tolerance));
        Scene s(b.build(), -10);
        g_BgPortals[0].controlbytes2 = c.tolerance;
        bgRoomVisibilityRelated();
        ASSERT_GE(g_BgNumberOfRoomsDrawn, 2);
        EXPECT_EQ(dword_CODE_bss_8007FFA0[1].roomid, 2);
        expectBox(dword_CODE_bss_8007FFA0[1].bbox, c.box);
    }
}

TEST(BgVis, SpecialPortalOpensTheWholeScreenWhenTheRoomBeyondIsOnIt) {
    Scene s(corridor().build());
    bgSetDataPortalsControlBytes1Bit2(1);
    bgRoomVisibilityRelated();
    // Only the room beyond the special portal changes: room 3 gets the full screen instead of
    // kPortal1, and flag 2 instead of 0. Room 2 keeps its clipped box.
    expectDrawn({{1, 0, kFull, 1}, {2, 1, kPortal0, 0}, {3, 2, kFull, 2}});
}

TEST(BgVis, TwoPortalsIntoOneRoomGiveTheUnionOfBoxesAndTheGreaterDepth) {
    tst::BgFileBuilder b = corridor();
    // This gives room 3 a direct way in at depth 1 besides the one through room 2 at depth 2. The
    // union of 150..170 by 110..130 and 232..268 by 90..150 is 150..268 by 90..150, and the depth
    // stays 2.
    b.portals.push_back(square(1, 3, -20, 12, 18)); // x 232..268, y 90..150
    Scene s(b.build());
    bgRoomVisibilityRelated();
    expectDrawn({{1, 0, kFull, 1}, {2, 1, kPortal0, 0}, {3, 2, {150, 90, 268, 150}, 0}});
}

TEST(BgVis, CameraRoomFollowsHorizontalPortalsBelowTheEyeOnly) {
    struct Case {
        const char* name;
        tst::BgPortal portal;
        coord3d eye, floor;
        s32 room;
    };
    const tst::BgPortal floorHole = {1, 2, 0, 0, {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}}};
    const tst::BgPortal wall = {1, 2, 0, 0, {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}}};
    // The camera's room moves when the segment from eye to floor point passes through a horizontal
    // portal. The third segment stops at y 1, above the hole at y 0. The last one does cross the
    // wall opening, at its centre, yet must stay in room 1.
    const Case cases[] = {
        {"eye above the hole", floorHole, {{0, 1, 0}}, {{0, -1, 0}}, 2},
        {"eye beside the hole", floorHole, {{5, 1, 0}}, {{5, -1, 0}}, 1},
        {"segment short of the hole", floorHole, {{0, 3, 0}}, {{0, 1, 0}}, 1},
        {"a wall opening never moves it", wall, {{0, 1, 0.5f}}, {{0, -1, -0.5f}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tst::BgFileBuilder b;
        b.rooms = {box({-5, -5, -5}, {5, 5, 5}), box({-5, -5, -5}, {5, 5, 5})};
        b.portals = {c.portal};
        Scene s(b.build());
        // Scene has already placed the player for the corridor view, so the case's eye and floor
        // point are set again before the visibility pass reads them.
        tst::placeCurrentPlayer(c.eye, c.floor, 1);
        bgRoomVisibilityRelated();
        EXPECT_EQ(g_BgCurrentRoom, c.room);
    }
}

TEST(BgVis, SegmentThroughAPortalAndItsSide) {
    Scene s(corridor().build());
    struct Case {
        coord3d a, b;
        s32 result;
    };
    // Portal 0: normal −z, plane at n · p = 20.
    const Case cases[] = {
        {{{0, 0, 0}}, {{0, 0, -30}}, 1}, {{{0, 0, -30}}, {{0, 0, 0}}, 2}, {{{20, 0, 0}}, {{20, 0, -30}}, 0},
        {{{0, 0, 0}}, {{0, 0, -10}}, 0}, {{{0, 4, 0}}, {{0, 4, -40}}, 1}, {{{0, 6, 0}}, {{0, 6, -40}}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sub_GAME_7F0B9F14(0, &c.a, &c.b), c.result) << c.a.x << "," << c.a.y << "," << c.a.z;
    }
    coord3d a = {{0, 0, 0}}, b = {{0, 0, -30}};
    // The offset is left in a global by the last call, so the call is repeated with a known
    // segment. Its ends project to 0 and 30 on the normal; their midpoint, 15, lies 5 before the
    // plane at 20, giving −5.
    sub_GAME_7F0B9F14(0, &a, &b);
    EXPECT_FLOAT_EQ(g_BgSegmentPortalOffset, (0 + 30) / 2.0f - 20);
}

TEST(BgVis, CommandsAddSuppressAndBranch) {
    struct Case {
        const char* name;
        std::vector<tst::BgVis> list;
        std::set<s32> drawn;
        std::vector<u8> added;
    };
    // Both lists open blocks that are never closed and then add room 4, so the room appears only
    // if the nesting was accepted; the limit lies between 20 and 21.
    std::vector<tst::BgVis> deep20, deep21;
    for (int i = 0; i < 21; i++) {
        deep21.push_back(cmd(80, 1));
        if (i < 20) {
            deep20.push_back(cmd(80, 1));
        }
    }
    for (auto* l : {&deep20, &deep21}) {
        l->insert(l->end(), {cmd(30, 1), cmd(32, 2), operand(4)});
    }
    // The flood draws rooms 1 to 3 by itself, while 4 and 5 have no portals and can appear only
    // when a command adds them. Command 32 adds its operand unless the work box is blocked, which
    // is why the lists first force visibility with 30 or block with 33.
    const Case cases[] = {
        {"force visible, then add", {cmd(30, 1), cmd(32, 2), operand(4)}, {1, 2, 3, 4}, {4}},
        {"blocked adds nothing", {cmd(30, 1), cmd(33, 1), cmd(32, 2), operand(4)}, {1, 2, 3}, {}},
        {"if true",
         {cmd(1, 1, 1), cmd(90, 1), cmd(30, 1), cmd(32, 2), operand(4), cmd(92, 1), cmd(30, 1), cmd(32, 2),
          operand(5)},
         {1, 2, 3, 4, 5},
         {4, 5}},
        {"if false",
         {cmd(1, 1, 0), cmd(90, 1), cmd(30, 1), cmd(32, 2), operand(4), cmd(92, 1), cmd(30, 1), cmd(32, 2),
          operand(5)},
         {1, 2, 3, 5},
         {5}},
        {"if true taking the else path stops the rest",
         {cmd(1, 1, 1), cmd(90, 1), cmd(30, 1), cmd(32, 2), operand(4), cmd(81, 1), cmd(92, 1), cmd(30, 1),
          cmd(32, 2), operand(5)},
         {1, 2, 3, 4},
         {4}},
        {"a block skips the command after its end",
         {cmd(80, 1), cmd(30, 1), cmd(32, 2), operand(4), cmd(82, 1), cmd(33, 1), cmd(32, 2), operand(5)},
         {1, 2, 3, 4, 5},
         {4, 5}},
        {"a suppressed room is not listed, the flood goes on", {cmd(36, 2), operand(2)}, {1, 3}, {}},
        {"a suppressed range", {cmd(37, 3), operand(2), operand(3)}, {1}, {}},
        {"rooms outside 1 to N - 1 are ignored",
         {cmd(30, 1), cmd(32, 2), operand(0), cmd(32, 2), operand(99), cmd(36, 2), operand(200)},
         {1, 2, 3},
         {}},
        {"length 0 ends the list",
         {cmd(30, 1), cmd(32, 0), operand(4), cmd(32, 2), operand(5)},
         {1, 2, 3},
         {}},
        {"an unknown code ends the list", {cmd(30, 1), cmd(93, 1), cmd(32, 2), operand(5)}, {1, 2, 3}, {}},
        {"20 nested blocks run", deep20, {1, 2, 3, 4}, {4}},
        {"21 nested blocks end the list", deep21, {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tst::BgFileBuilder b = corridor();
        b.vis = c.list;
        Scene s(b.build());
        bgRoomVisibilityRelated();
        std::set<s32> got;
        for (const Drawn& d : drawn()) {
            got.insert(d.room);
        }
        EXPECT_EQ(got, c.drawn);
        u8 list[16];
        const s32 n = bgCopyVisibleRoomsToList(list, 16);
        // This list holds just the rooms added by commands, in the order they were added; rooms
        // found by the flood are absent, so it can be empty while rooms 1 to 3 are drawn.
        EXPECT_EQ(std::vector<u8>(list, list + n), c.added);
    }
}

TEST(BgVis, CommandsRunningToTheEndOfThePrimaryPartStopThere) {
    tst::BgFileBuilder b = corridor();
    b.vis = {cmd(30, 1), cmd(32, 2), operand(4)};
    std::string bytes = b.build();
    const tst::BgLayout& L = b.layout();
    // No end entry: pushes from the third entry up to the primary part's end.
    for (u32 at = L.vis + 3 * 8; at < L.primaryEnd; at += 8) {
        bytes[at] = 1;
        bytes[at + 1] = 1;
    }
    const s32 entries = static_cast<s32>((L.primaryEnd - L.vis) / 8);
    Scene s(bytes);
    EXPECT_EQ(g_BgVisCommandCount, entries);
    // The stack count is a global that survives from earlier passes, so it must start from 0 for
    // the sum below.
    g_BgStackCount = 0;
    bgRoomVisibilityRelated();
    // The first three entries push nothing, and the count wraps at 20. One entry too many or too
    // few would shift the remainder.
    EXPECT_EQ(g_BgStackCount, (entries - 3) % 20) << "one push per entry inside the primary part";
    EXPECT_EQ(getROOMID_isRendered(4), 1);
}

TEST(BgVis, CommandWorkBoxFollowsPortalBoxes) {
    tst::BgFileBuilder b = corridor();
    b.vis = {cmd(31, 2), operand(0)};
    Scene s(b.build());
    bgRoomVisibilityRelated(); // portal boxes are cached for the frame from here on
    expectBox(*bgVisWorkBox(), kPortal0);
    EXPECT_EQ(bgVisBlocked(), 0);
    struct Case {
        const char* name;
        std::vector<tst::BgVis> list;
        bbox2d box;
        s32 blocked;
    };
    // Portal 0's box contains portal 1's, so narrowing the first by the second gives portal 1 and
    // growing the second by the first gives portal 0. Growing a blocked box does not join anything
    // to it; it takes the portal's box and unblocks. The corridor has no portal 7, so that case
    // ends blocked.
    const Case cases[] = {
        {"narrowed by a portal inside it", {cmd(31, 2), operand(0), cmd(35, 2), operand(1)}, kPortal1, 0},
        {"grown by a portal", {cmd(31, 2), operand(1), cmd(34, 2), operand(0)}, kPortal0, 0},
        {"a blocked box takes the portal's", {cmd(33, 1), cmd(34, 2), operand(1)}, kPortal1, 0},
        {"a portal without a box blocks", {cmd(30, 1), cmd(31, 2), operand(7)}, {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.vis = c.list;
        b.vis.push_back(cmd(0, 0));
        // Run the list in place of the stage's.
        std::vector<bg_vis_command> list;
        for (const tst::BgVis& v : b.vis) {
            list.push_back({v.type, v.length, {0, 0}, v.arg});
        }
        // The local list dies at the end of the loop body, so the stage's pointer and count are
        // saved and put back straight after the run.
        bg_vis_command* saved = dword_CODE_bss_8007FF90;
        const s32 savedCount = g_BgVisCommandCount;
        dword_CODE_bss_8007FF90 = list.data();
        g_BgVisCommandCount = static_cast<s32>(list.size());
        parse_global_vis_command_list(0, 1);
        dword_CODE_bss_8007FF90 = saved;
        g_BgVisCommandCount = savedCount;
        EXPECT_EQ(bgVisBlocked(), c.blocked);
        // A blocked box has no meaningful extent, so it is compared only when the case expects it
        // open.
        if (!c.blocked) {
            expectBox(*bgVisWorkBox(), c.box);
        }
    }
}

TEST(BgVis, StackWrapsBothWays) {
    Scene s(corridor().build());
    std::vector<bg_vis_command> list;
    list.push_back({2, 1, {0, 0}, 0}); // a pop from an empty stack
    for (int i = 0; i < 21; i++) {
        list.push_back({1, 1, {0, 0}, 100 + i});
    }
    list.push_back({0, 0, {0, 0}, 0});
    dword_CODE_bss_8007FF90 = list.data();
    // A count of 1 limits this run to the pop. Popping at 0 wraps the count round to 19 instead of
    // going negative.
    g_BgVisCommandCount = 1;
    g_BgStackCount = 0;
    parse_global_vis_command_list(0, 1);
    EXPECT_EQ(g_BgStackCount, 19);
    g_BgVisCommandCount = static_cast<s32>(list.size());
    g_BgStackCount = 0;
    // The first argument is the entry to start from, so this run skips the pop. The 21 pushes
    // store 100 to 120: 119 goes into slot 19, then 120 wraps into slot 0 over 100, leaving 101 in
    // slot 1.
    parse_global_vis_command_list(1, 1);
    EXPECT_EQ(g_BgStackCount, 1) << "the 21st push overwrote the oldest";
    EXPECT_EQ(g_BgStack[0], 120);
    EXPECT_EQ(g_BgStack[1], 101);
    // AND, OR, XOR and NOT on the two top values.
    struct Op {
        u8 code;
        s32 a, b, result;
    };
    // 6 is 110 and 3 is 011 in binary, so AND gives 2, OR 7 and XOR 5. NOT is logical and works on
    // the top value alone: 0 becomes 1 and 9 becomes 0.
    for (const Op& o : {Op{3, 6, 3, 2}, Op{4, 6, 3, 7}, Op{6, 6, 3, 5}, Op{5, 0, 0, 1}, Op{5, 0, 9, 0}}) {
        std::vector<bg_vis_command> l = {
            {1, 1, {0, 0}, o.a}, {1, 1, {0, 0}, o.b}, {o.code, 1, {0, 0}, 0}, {0, 0, {0, 0}, 0}};
        dword_CODE_bss_8007FF90 = l.data();
        g_BgVisCommandCount = 4;
        g_BgStackCount = 0;
        parse_global_vis_command_list(0, 1);
        // The count points at the next free slot, so the top value is one below it. Adding 19
        // before the remainder gives that slot even when the count has wrapped to 0.
        EXPECT_EQ(g_BgStack[(g_BgStackCount + 19) % 20], o.result) << int(o.code);
    }
    // The globals still point into vectors local to this test, so they are cleared before those go
    // out of scope.
    dword_CODE_bss_8007FF90 = nullptr;
    g_BgVisCommandCount = 0;
}

TEST(BgVis, PreloadsKeepRoomsResidentAndLoadOneAList) {
    struct Case {
        const char* name;
        std::vector<tst::BgVis> list;
        bool room2Loaded; // before the pass
        u8 keep2, loaded2, keep3, loaded3;
    };
    // A preload marks its room resident through field_35 and loads it if needed, but one load ends
    // the preloading for that list. With room 2 unloaded, room 3 is therefore neither marked nor
    // loaded; with room 2 already there, the load is left for room 3.
    const Case cases[] = {
        {"the first unloaded room ends preloading",
         {cmd(38, 2), operand(2), cmd(38, 2), operand(3)},
         false,
         1,
         1,
         0,
         0},
        {"a loaded room lets the next one load",
         {cmd(38, 2), operand(2), cmd(38, 2), operand(3)},
         true,
         1,
         1,
         1,
         1},
        {"a range stops at its first load", {cmd(39, 3), operand(2), operand(3)}, false, 1, 1, 0, 0},
        {"a range past a loaded room", {cmd(39, 3), operand(2), operand(3)}, true, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tst::BgFileBuilder b = corridor();
        b.vis = c.list;
        Scene s(b.build());
        if (c.room2Loaded) {
            bgLoadRoomModelData(2);
        }
        bgRoomVisibilityRelated();
        EXPECT_EQ(g_BgRoomInfo[2].field_35, c.keep2);
        // The loaded state is an age rather than a flag, so both sides are reduced to zero or
        // nonzero before they are compared.
        EXPECT_EQ(g_BgRoomInfo[2].model_bin_loaded != 0, c.loaded2 != 0);
        EXPECT_EQ(g_BgRoomInfo[3].field_35, c.keep3);
        EXPECT_EQ(g_BgRoomInfo[3].model_bin_loaded != 0, c.loaded3 != 0);
        // Kept rooms never age out.
        for (int i = 0; i < 6; i++) {
            bgRoomsTickUnload();
        }
        EXPECT_NE(g_BgRoomInfo[2].model_bin_loaded, 0);
    }
}

TEST(BgVis, ListSizesOfTheJpProgram) {
    // The drawn list, at 204, is longer than the 150-row room table. The helper also adds room 4
    // 162 times and expects 152 entries back, so repeats are kept until the list is full.
    listSizes(150, 204, 500, 152);
}

} // namespace
