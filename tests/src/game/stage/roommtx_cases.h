#pragma once
// Room transform pool cases shared by the region programs' tests.
#include <gtest/gtest.h>

#include <cstdint>

#include "PR/gbi_types.h"
#include "bg_test_world.h"
#include "game/math/matrix.h"
#include "game/stage/roommtx.h"

namespace roommtxtest {

constexpr float kScale = 0.5393143f;

// Stage 9 with room 2's origin at world x = 100.
inline std::string stage9Moved() {
    tst::BgFileBuilder b = tst::synthStage9Background();
    b.rooms[1].pos = {100 * kScale, 0, 0};
    return b.build();
}

inline void setOrigin(s32 player, s32 room, float x) {
    set_cur_player(player);
    setPlayerRoomField(room);
    g_CurrentPlayer->current_model_pos = coord3d{{x, 0, 0}};
}

inline void everyCase(s32 capacity) {
    bgtest::World w(stage9Moved(), 9, 2);
    ASSERT_EQ(w.loaded, 1) << w.why;
    EXPECT_EQ(roomMtxCapacity(), capacity);
    EXPECT_EQ(g_playerPointers[0]->curRoomIndex, -1);
    EXPECT_EQ(g_playerPointers[1]->curRoomIndex, -1);
    for (s32 i = 0; i < capacity; i++) {
        ASSERT_EQ(roomMtxStatus(i), kRoomMtxFree);
        ASSERT_EQ(roomMtxOwner(i), -1);
    }

    // Two players with different origin rooms draw room 2: two slots, two matrices.
    setOrigin(0, 1, 0.0f);
    const s32 a = setupRoomTransformationMatrix(2);
    setOrigin(1, 2, 100.0f);
    const s32 b = setupRoomTransformationMatrix(2);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(roomMtxOwner(a), 1);
    EXPECT_EQ(roomMtxOwner(b), 2);
    EXPECT_EQ(g_BgRoomInfo[2].field_36, b);
    Mtxf back;
    sub_GAME_7F058E78(roomMtxFixed(a), &back);
    EXPECT_NEAR(back.m[0][0], 1.0f / kScale, 1e-4);
    EXPECT_NEAR(back.m[1][1], 1.0f / kScale, 1e-4);
    EXPECT_NEAR(back.m[3][0], 100.0f, 1e-3) << "room at 100, player 0's origin at 0";
    sub_GAME_7F058E78(roomMtxFixed(b), &back);
    EXPECT_NEAR(back.m[3][0], 0.0f, 1e-3) << "player 1's origin is the room itself";

    // The same player again reuses its slot.
    EXPECT_EQ(setupRoomTransformationMatrix(2), b);
    Gfx_le cmd[2] = {};
    EXPECT_EQ(applyRoomMatrixToDisplayList(cmd, 2), cmd + 1);
    EXPECT_EQ(cmd[0].w0, 0x01020040u);
    EXPECT_EQ(cmd[0].w1, reinterpret_cast<uintptr_t>(roomMtxFixed(b)));

    // Aging: used, then one frame unused (status 1), released at the next tick.
    updateRoomStatusFlags();
    EXPECT_EQ(roomMtxStatus(b), kRoomMtxUsedLastFrame);
    updateRoomStatusFlags();
    EXPECT_EQ(roomMtxStatus(b), kRoomMtxFree);
    EXPECT_EQ(roomMtxOwner(b), -1);
    EXPECT_EQ(roomMtxRoom(b), -1);
    EXPECT_EQ(g_BgRoomInfo[2].field_36, -1);

    // A full pool: slot 0 goes to the newcomer and its old room is unbound from it.
    initializeRoomData();
    setOrigin(0, 1000, 0.0f);
    EXPECT_EQ(setupRoomTransformationMatrix(2), 0);
    for (s32 k = 0; k < capacity - 1; k++) {
        setOrigin(0, k, 0.0f);
        ASSERT_EQ(setupRoomTransformationMatrix(1), k + 1);
    }
    setOrigin(0, 5000, 0.0f);
    EXPECT_EQ(setupRoomTransformationMatrix(1), 0);
    EXPECT_EQ(roomMtxRoom(0), 1);
    EXPECT_EQ(g_BgRoomInfo[1].field_36, 0);
    EXPECT_EQ(g_BgRoomInfo[2].field_36, -1) << "room 2 must not draw with room 1's matrix";
}

} // namespace roommtxtest
