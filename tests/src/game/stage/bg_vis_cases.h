#pragma once
// Visibility scenes for both region programs: rooms as boxes joined by square portals in front
// of a camera at the origin looking down −z on a 320 × 240 view with a 90-degree field of
// view, so a point (x, y, z) lands at screen x = 160 − 120 x / z, y = 120 + 120 y / z.
// The stage's scale is 1: file units are world units.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bg_test_world.h"
#include "players.h"
#include "core/vi.h"
#include "game/player/playerview.h"
#include "game/player/tolvview.h"
#include "game/stage/bg_vis.h"
#include "game/stage/levelinfo.h"
#include "options/diagnostics.h"

namespace vistest {

// The cases count the drawing pass alone: the gameplay pass at the console's draw distance,
// which a raised draw distance adds, stays off (its own tests are in options/).
class DrawingPassOnly : public ::testing::Environment {
  public:
    void SetUp() override {
        D466TestInputs in;
        in.drawMultiplier = 1.0f;
        in.fovYFactor = 1.0f;
        in.aiWideView = 0;
        portD466SetTestInputs(in);
    }
};
inline ::testing::Environment* const kDrawingPassOnly =
    ::testing::AddGlobalTestEnvironment(new DrawingPassOnly);

// A room whose box is [lo, hi] (two vertices at its corners).
inline tst::BgRoom box(std::array<float, 3> lo, std::array<float, 3> hi) {
    tst::BgRoom r;
    const auto s = [](float v) { return static_cast<int16_t>(v); };
    r.vtx = {{s(lo[0]), s(lo[1]), s(lo[2]), 0, 0, 0, {0, 0, 0, 0}},
             {s(hi[0]), s(hi[1]), s(hi[2]), 0, 0, 0, {0, 0, 0, 0}}};
    r.pri = {tst::bgEnd()};
    return r;
}

// A portal square in the plane z, x0..x1, y −h..h.
inline tst::BgPortal square(uint8_t a, uint8_t b, float z, float x0, float x1, float h = 5) {
    return {a, b, 0, 0, {{x0, -h, z}, {x1, -h, z}, {x1, h, z}, {x0, h, z}}};
}

// Room 1 holds the camera (z −20..10); portal 0 (x ±10 at z −20) leads to room 2 (z −60..−20),
// portal 1 (x ±5 at z −60) to room 3 (z −100..−60). Rooms 4 and 5 have no portals; they lie
// ahead (z −90..−80 and −95..−85).
inline tst::BgFileBuilder corridor() {
    tst::BgFileBuilder b;
    b.rooms = {box({-10, -5, -20}, {10, 5, 10}), box({-45, -5, -60}, {45, 5, -20}),
               box({-45, -5, -100}, {45, 5, -60}), box({-5, -5, -90}, {5, 5, -80}),
               box({-5, -5, -95}, {5, 5, -85})};
    b.portals = {square(1, 2, -20, -10, 10), square(2, 3, -60, -5, 5)};
    return b;
}

// An operand entry naming a room or a number (any kind but 0, which ends a list, and 100).
inline tst::BgVis operand(int32_t v) {
    return {'r', 0, v};
}
// A command entry; its operands follow it.
inline tst::BgVis cmd(uint8_t type, uint8_t length, int32_t arg = 0) {
    return {type, length, arg};
}

struct Scene {
    std::unique_ptr<bgtest::World> world;
    Mtxf view{};

    explicit Scene(const std::string& file, float eyeZ = 0) {
        levelinfotable[0].levelscale = 1.0f;
        world = std::make_unique<bgtest::World>(file);
        EXPECT_EQ(world->loaded, 1) << world->why;
        viInitVideoSettings();
        viSetXY(320, 240);
        viSetZRange(1.0f, 10000.0f);
        set_cur_player(0);
        currentPlayerSetScreenSize(320, 240);
        currentPlayerSetScreenPosition(0, 0);
        currentPlayerSetPerspective(1.0f, 90.0f, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        for (int i = 0; i < 4; i++) {
            view.m[i][i] = 1.0f;
        }
        view.m[3][2] = -eyeZ;
        currentPlayerSetMatrix10CC(&view);
        tst::placeCurrentPlayer(coord3d{{0, 0, eyeZ}}, coord3d{{0, -1, eyeZ}}, 1);
    }
};

struct Drawn {
    s32 room, order;
    bbox2d box;
    s32 flag;
};

inline std::vector<Drawn> drawn() {
    std::vector<Drawn> out;
    for (s32 i = 0; i < g_BgNumberOfRoomsDrawn; i++) {
        const s_bound_info& e = dword_CODE_bss_8007FFA0[i];
        out.push_back({e.roomid, e.unk1, e.bbox, e.next});
    }
    return out;
}

inline void expectBox(const bbox2d& got, const bbox2d& want) {
    EXPECT_NEAR(got.minx, want.minx, 1e-3);
    EXPECT_NEAR(got.miny, want.miny, 1e-3);
    EXPECT_NEAR(got.maxx, want.maxx, 1e-3);
    EXPECT_NEAR(got.maxy, want.maxy, 1e-3);
}

inline void expectDrawn(const std::vector<Drawn>& want) {
    const std::vector<Drawn> got = drawn();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].room, want[i].room);
        EXPECT_EQ(got[i].order, want[i].order);
        EXPECT_EQ(got[i].flag, want[i].flag);
        expectBox(got[i].box, want[i].box);
    }
}

// The sizes of the region's lists and the command-added list dropping additions past its size.
inline void listSizes(s32 rooms, s32 drawnList, s32 queue, s32 commandRooms) {
    EXPECT_EQ(bgRoomTableRows(), rooms);
    EXPECT_EQ(bgDrawnListSize(), drawnList);
    EXPECT_EQ(bgPortalQueueSize(), queue);
    EXPECT_EQ(bgCommandRoomsSize(), commandRooms);
    tst::BgFileBuilder b = corridor();
    b.vis.push_back(cmd(30, 1));
    for (int i = 0; i < commandRooms + 10; i++) {
        b.vis.push_back(cmd(32, 2));
        b.vis.push_back(operand(4));
    }
    Scene s(b.build());
    bgRoomVisibilityRelated();
    u8 list[256];
    EXPECT_EQ(bgCopyVisibleRoomsToList(list, 256), commandRooms);
    EXPECT_EQ(list[commandRooms - 1], 4);
    EXPECT_EQ(bgCopyVisibleRoomsToList(list, 3), 3);
}

} // namespace vistest
