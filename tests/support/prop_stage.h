#pragma once
// A stage's prop pool and room lists for tests: console memory and banks, the stage load's
// reset with a chosen pool size and room count (both put back afterwards), and the props the
// room lists give for a set of rooms.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures.h"
#include "game/prop/chrprop.h"
#include "game/prop/prop_limits.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/stage_init.h"

namespace tst {

class PropStageTest : public testing::Test {
  protected:
    void SetUp() override {
        setUpMemoryBanks();
        savedMaxProps_ = g_MaxProps;
        savedRooms_ = g_MaxNumRooms;
        stage(600, 8);
    }
    void TearDown() override {
        g_MaxProps = savedMaxProps_;
        g_MaxNumRooms = savedRooms_;
    }
    // The stage load's reset of a pool of `props` records over `rooms` rooms.
    static void stage(s32 props, s32 rooms) {
        g_MaxProps = props;
        g_MaxNumRooms = rooms;
        init_load_objpos_table();
    }
    static PropRecord* P(s32 i) { return &g_Props[i]; }
    // What roomGetProps lists for the rooms, in list order.
    static std::vector<s16> listed(std::vector<s16> rooms) {
        rooms.push_back(-1);
        roomGetProps(rooms.data());
        std::vector<s16> out;
        for (s32 i = 0; ptr_list_object_lookup_indices[i] >= 0; i++) {
            out.push_back(ptr_list_object_lookup_indices[i]);
        }
        return out;
    }

  private:
    s32 savedMaxProps_ = 0;
    s32 savedRooms_ = 0;
};

} // namespace tst
