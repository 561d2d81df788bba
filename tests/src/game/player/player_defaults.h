/*
 * Lists what a newly built player record must hold and checks a real record against that list.
 * expectDefaults prepares memory, clears the player context, builds a table for one player and
 * runs every row's getter on g_CurrentPlayer. The region is chosen by the caller's argument and
 * not detected here, so a test program must pass the one its player code was built for. The table
 * and the function are inline, which lets several test sources include this header.
 */
#pragma once
// A new player record's non-zero defaults, one row per field with the JP and PAL values.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "game/player/player.h"

namespace playerdefaults {

// A getter is used instead of a member pointer because rows also reach into nested structs, array
// elements and null tests on pointers. Widening everything to double lets integers, flags and
// floats share one table.
struct Row {
    // Only printed when a row fails, never used to find the member, so free text such as
    // "viewports[1] scale y" is fine.
    const char* field;
    std::function<double(const player&)> get;
    // Expected values per region, written as doubles. A float member comes back with its rounding:
    // 0.93f reads as about 0.930000007, well inside the tolerance used below.
    double jpn, pal;
};

// Rows are independent, so their order has no effect. Most are equal in both columns; many that
// differ follow from the screen height, 240 against 272: the half height is 120 or 136, the
// viewport scale 480 or 544, the aspect 320 / 240 = 1.3333334 or 320 / 272 = 1.1764706. The head
// sums match 1 / (1 - headdamp) worked in float: 0.93 gives 14.285716, where exact arithmetic
// would give 14.285714. A few rows pin a zero on purpose, and the last two turn "is not null" into
// 0 or 1, so 0 there means the pointer is still null.
inline const Row kRows[] = {
    {"pos2.z", [](const player& p) { return p.pos2.z; }, 1, 1},
    {"offset.y", [](const player& p) { return p.offset.y; }, 1, 1},
    {"crouchpos", [](const player& p) { return p.crouchpos; }, 2, 2},
    {"autocrouchpos", [](const player& p) { return p.autocrouchpos; }, 2, 2},
    {"tolvhealth", [](const player& p) { return p.tolvhealth; }, 1, 1},
    {"oldhealth", [](const player& p) { return p.oldhealth; }, 1, 1},
    {"apparenthealth", [](const player& p) { return p.apparenthealth; }, 1, 1},
    {"tolvarmour", [](const player& p) { return p.tolvarmour; }, 0, 0},
    {"damageshowtime", [](const player& p) { return p.damageshowtime; }, -1, -1},
    {"healthshowtime", [](const player& p) { return p.healthshowtime; }, -1, -1},
    {"vv_costheta", [](const player& p) { return p.vv_costheta; }, 1, 1},
    {"vv_cosverta", [](const player& p) { return p.vv_cosverta; }, 1, 1},
    {"vv_verta", [](const player& p) { return p.vv_verta; }, -4, -4},
    {"speedboost", [](const player& p) { return p.speedboost; }, 1, 1},
    {"lookaheadcentreenabled", [](const player& p) { return p.lookaheadcentreenabled; }, 1, 1},
    {"automovecentreenabled", [](const player& p) { return p.automovecentreenabled; }, 1, 1},
    {"automovecentre", [](const player& p) { return p.automovecentre; }, 1, 1},
    {"fastmovecentreenabled", [](const player& p) { return p.fastmovecentreenabled; }, 0, 0},
    {"autoyaimenabled", [](const player& p) { return p.autoyaimenabled; }, 1, 1},
    {"autoxaimenabled", [](const player& p) { return p.autoxaimenabled; }, 1, 1},
    {"autoyaimtime60", [](const player& p) { return p.autoyaimtime60; }, -1, -1},
    {"autoxaimtime60", [](const player& p) { return p.autoxaimtime60; }, -1, -1},
    {"tolvfadetime60", [](const player& p) { return p.tolvfadetime60; }, -1, -1},
    {"colourfadetimemax60", [](const player& p) { return p.colourfadetimemax60; }, -1, -1},
    {"colourscreenred", [](const player& p) { return p.colourscreenred; }, 255, 255},
    {"colourfadebluenew", [](const player& p) { return p.colourfadebluenew; }, 255, 255},
    {"colourfadefracnew", [](const player& p) { return p.colourfadefracnew; }, 0, 0},
    {"outside_watch_menu", [](const player& p) { return p.outside_watch_menu; }, 1, 1},
    {"pause_watch_position", [](const player& p) { return p.pause_watch_position; }, -25, -25},
    {"field_1E4", [](const player& p) { return p.field_1E4; }, 1, 1},
    {"field_1F4", [](const player& p) { return p.field_1F4; }, 1, 1},
    {"field_3B8.z", [](const player& p) { return p.field_3B8.z; }, 9.999998, 8.417509},
    {"field_3CC", [](const player& p) { return p.field_3CC; }, 1, 1},
    {"startnewtolvdie", [](const player& p) { return p.startnewtolvdie; }, 1, 1},
    {"resetheadtick", [](const player& p) { return p.resetheadtick; }, 1, 1},
    {"headdamp", [](const player& p) { return p.headdamp; }, 0.93, 0.9166},
    {"headamplitude", [](const player& p) { return p.headamplitude; }, 1, 1},
    {"headlook.z", [](const player& p) { return p.headlook.z; }, 1, 1},
    {"headup.y", [](const player& p) { return p.headup.y; }, 1, 1},
    {"headlooksum.z", [](const player& p) { return p.headlooksum.z; }, 14.285716, 11.990406},
    {"headupsum.y", [](const player& p) { return p.headupsum.y; }, 14.285716, 11.990406},
    {"standlook[1].z", [](const player& p) { return p.standlook[1].z; }, 1, 1},
    {"standup[1].y", [](const player& p) { return p.standup[1].y; }, 1, 1},
    {"viewx", [](const player& p) { return p.viewx; }, 100, 100},
    {"viewy", [](const player& p) { return p.viewy; }, 100, 100},
    {"viewports[1] scale y", [](const player& p) { return p.viewports[1].vp.vscale[1]; }, 480, 544},
    {"viewports[0] trans x", [](const player& p) { return p.viewports[0].vp.vtrans[0]; }, 640, 640},
    {"viewports[0] trans z", [](const player& p) { return p.viewports[0].vp.vtrans[2]; }, 511, 511},
    {"field_2A44[1]", [](const player& p) { return p.field_2A44[1]; }, -1, -1},
    {"gunxamplitude", [](const player& p) { return p.gunxamplitude; }, 1, 1},
    {"tileColor.r", [](const player& p) { return p.tileColor.r; }, 255, 255},
    {"tileColor.a", [](const player& p) { return p.tileColor.a; }, 0, 0},
    {"resetshadecol", [](const player& p) { return p.resetshadecol; }, 1, 1},
    {"guncrossdamp", [](const player& p) { return p.guncrossdamp; }, 0.9, 0.9},
    {"gunaimdamp", [](const player& p) { return p.gunaimdamp; }, 0.9, 0.9},
    {"field_1010.y", [](const player& p) { return p.field_1010.y; }, -3.1415927, -3.1415927},
    {"sniper_zoom", [](const player& p) { return p.sniper_zoom; }, 60, 60},
    {"curRoomIndex", [](const player& p) { return p.curRoomIndex; }, -1, -1},
    {"c_screenwidth", [](const player& p) { return p.c_screenwidth; }, 320, 320},
    {"c_screenheight", [](const player& p) { return p.c_screenheight; }, 240, 272},
    {"c_perspnear", [](const player& p) { return p.c_perspnear; }, 10, 10},
    {"c_perspfovy", [](const player& p) { return p.c_perspfovy; }, 46, 46},
    {"c_perspaspect", [](const player& p) { return p.c_perspaspect; }, 1, 1},
    {"c_halfwidth", [](const player& p) { return p.c_halfwidth; }, 160, 160},
    {"c_halfheight", [](const player& p) { return p.c_halfheight; }, 120, 136},
    {"c_recipscaley", [](const player& p) { return p.c_recipscaley; }, 1, 1},
    {"c_lodscalez", [](const player& p) { return p.c_lodscalez; }, 1, 1},
    {"c_lodscalezu32", [](const player& p) { return p.c_lodscalezu32; }, 65536, 65536},
    {"screensize.maxx", [](const player& p) { return p.screensize.maxx; }, 320, 320},
    {"screensize.maxy", [](const player& p) { return p.screensize.maxy; }, 240, 272},
    {"fovy", [](const player& p) { return p.fovy; }, 60, 60},
    {"zoominfovynew", [](const player& p) { return p.zoominfovynew; }, 60, 60},
    {"aspect", [](const player& p) { return p.aspect; }, 1.3333334, 1.1764706},
    {"tolvmesscnt", [](const player& p) { return p.tolvmesscnt; }, -1, -1},
    {"healthdamagetype", [](const player& p) { return p.healthdamagetype; }, 7, 7},
    {"damagetype", [](const player& p) { return p.damagetype; }, 7, 7},
    {"eyeheight", [](const player& p) { return p.eyeheight; }, 1, 1},
    {"last_kill_time[3]", [](const player& p) { return p.last_kill_time[3]; }, -1, -1},
    {"cur_item_weapon_getname", [](const player& p) { return p.cur_item_weapon_getname; }, 1, 1},
    {"has_set_control_type_data", [](const player& p) { return p.has_set_control_type_data; }, 1, 1},
    {"projmatrix", [](const player& p) { return p.projmatrix != nullptr; }, 0, 0},
    {"viewtoworldmtxf", [](const player& p) { return p.viewtoworldmtxf != nullptr; }, 0, 0},
};

// A freshly built table's record against the region's column.
inline void expectDefaults(bool pal) {
    tst::setUpMemoryBanks();
    // Leaves g_CurrentPlayer null, so a record left by an earlier test cannot satisfy the check
    // for null below.
    reset_play_data_ptrs();
    // The count must be at least 1. A count of 0 also builds one record, but that one takes its
    // view size from the video layer, and the viewx and viewy rows expect 100.
    init_player_data_ptrs_construct_viewports(1);
    // A fatal check, as every getter dereferences the record. It returns from this function only,
    // which therefore has to stay void; the calling test carries on.
    ASSERT_NE(g_CurrentPlayer, nullptr);
    // The check in the loop is not fatal, so one run reports every wrong field by name.
    for (const Row& r : kRows) {
        // The tolerance absorbs float rounding in small values. From 16 upwards neighbouring
        // floats lie more than 1e-6 apart, so a float member there has to match to the last bit.
        EXPECT_NEAR(r.get(*g_CurrentPlayer), pal ? r.pal : r.jpn, 1e-6) << r.field;
    }
}

} // namespace playerdefaults
