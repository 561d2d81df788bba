// The stage draw of the synthetic stage 9 as display-list words: lights and segments, each
// room's matrix, scissor, vertex segment and list call in both passes, the closing
// projection and camera; the single-list stage; scissors clamped to the viewport; the
// distance sort of the translucent pass; ROOM labels and the render-mode patches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PR/gbi_types.h"
#include "bg_test_world.h"
#include "core/vi.h"
#include "game/player/playerview.h"
#include "game/player/tolvcam.h"
#include "game/player/movetolv.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_stream.h"
#include "game/stage/lv.h"
#include "game/stage/roommtx.h"
#include "kernel/port_addr.h"
#include "video/video.h"

namespace {

using Cmds = std::vector<Gfx_le>;

u64 host(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

// Stage 9 loaded with both rooms in memory, a 320 x 240 view at (0, 0) and drawing on.
struct Stage {
    bgtest::World w{bgtest::stage9()};
    Gfx_le buf[256] = {};
    Stage() {
        EXPECT_EQ(w.loaded, 1) << w.why;
        initializeRoomData();
        bgLoadRoomModelData(1);
        bgLoadRoomModelData(2);
        viSetViewSize(320, 240);
        viSetViewPosition(0, 0);
        sub_GAME_7F0BD8FC(1);
        portQoLXluSort = 0;
        static LookAt look{};
        sub_GAME_7F078464(&look);
    }
    void list(std::initializer_list<s_bound_info> rooms) {
        g_BgNumberOfRoomsDrawn = 0;
        for (const s_bound_info& r : rooms) {
            dword_CODE_bss_8007FFA0[g_BgNumberOfRoomsDrawn++] = r;
        }
    }
    Cmds draw() {
        Gfx_le* end = bgLevelRender(buf);
        return Cmds(buf, end);
    }
};

Gfx_le cmd(u64 w0, u64 w1) {
    return {w0, w1};
}

std::string show(const Cmds& c) {
    std::string s;
    char line[64];
    for (const Gfx_le& g : c) {
        std::snprintf(line, sizeof line, "%08llx %llx\n", static_cast<unsigned long long>(g.w0),
                      static_cast<unsigned long long>(g.w1));
        s += line;
    }
    return s;
}

// The first six commands: one light, the two light parts, look-at X and Y, segment 0x0F.
void expectPrologue(const Cmds& c) {
    ASSERT_GE(c.size(), 6u);
    EXPECT_EQ(c[0].w0, 0xBC000002u);
    EXPECT_EQ(c[0].w1, 0x80000040u);
    EXPECT_EQ(c[1].w0, 0x03860010u);
    EXPECT_EQ(c[2].w0, 0x03880010u);
    const Light* dir = reinterpret_cast<const Light*>(c[1].w1);
    const Light* amb = reinterpret_cast<const Light*>(c[2].w1);
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(amb, nullptr);
    EXPECT_EQ(dir->l.col[0], 255);
    EXPECT_EQ(dir->l.dir[0], 77);
    EXPECT_EQ(dir->l.dir[1], 77);
    EXPECT_EQ(dir->l.dir[2], 46);
    EXPECT_EQ(amb->l.col[1], 150);
    EXPECT_EQ(host(dir), host(amb) + 8) << "the 8-byte ambient part, then the directional light";
    EXPECT_EQ(c[3].w0, 0x03840010u);
    EXPECT_EQ(c[4].w0, 0x03820010u);
    EXPECT_EQ(c[4].w1, c[3].w1 + 16) << "the look-at record's second half";
    EXPECT_EQ(c[5].w0, 0xBC003C06u);
    EXPECT_EQ(c[5].w1, osVirtualToPhysical(ptr_bg_data));
}

TEST(StageDraw, TwoRoomsGiveTheWholeListInOrder) {
    Stage s;
    // Room 1 seen whole at depth 0, room 2 through the doorway at depth 1 with a box that
    // reaches past the view's right and bottom edges.
    s.list({{1, 0, {10.5f, 20.2f, 300.1f, 200.9f}, 1}, {2, 1, {100.0f, 50.0f, 400.0f, 300.0f}, 0}});
    const Cmds c = s.draw();
    expectPrologue(c);
    const u64 proj = host(currentPlayerGetProjectionMatrix());
    const u64 comb = host(get_TOLVdata_field_10E0());
    // Room scissors in quarter pixels: (10, 20)-(301, 201); room 2 (100, 50)-(320, 240).
    const Gfx_le sc1 = cmd(0xED000000u | 40u << 12 | 80u, 1204u << 12 | 804u);
    const Gfx_le sc2 = cmd(0xED000000u | 400u << 12 | 200u, 1280u << 12 | 960u);
    const Gfx_le full = cmd(0xED000000u, 1280u << 12 | 960u);
    const auto room = [&](s32 r) {
        return Cmds{cmd(0x01020040u, host(roomMtxFixed(g_BgRoomInfo[r].field_36))),
                    cmd(0xBC003806u, osVirtualToPhysical(g_BgRoomInfo[r].vertices)),
                    cmd(0x06000000u, osVirtualToPhysical(g_BgRoomInfo[r].ptr_expanded_mapping_info))};
    };
    Cmds want(c.begin(), c.begin() + 6);
    const auto add = [&](const Cmds& more) { want.insert(want.end(), more.begin(), more.end()); };
    // Opaque pass, depth 0 then 1: props 0, the room, props 2.
    // Each prop pass ends with the whole view's scissor.
    add({cmd(0x01030040u, proj), full, cmd(0x01030040u, comb), sc1});
    add(room(1));
    add({cmd(0x01030040u, proj), full, cmd(0x01030040u, proj), full, cmd(0x01030040u, comb), sc2});
    add(room(2));
    add({cmd(0x01030040u, proj), full});
    // Decals under the whole view, then the translucent pass farthest first (no secondary lists).
    add({full, cmd(0x01030040u, comb)});
    add({cmd(0x01030040u, comb), sc2, cmd(0x01030040u, proj), full});
    add({cmd(0x01030040u, comb), sc1, cmd(0x01030040u, proj), full});
    // The whole view, the viewport's projection and the camera appended.
    add({full, cmd(0x01030040u, host(&g_viProjectionMatrix)),
         cmd(0x01010040u, host(tolvviewGfxPlayerField5cMatrix()))});
    EXPECT_EQ(show(c), show(want));
    EXPECT_EQ(g_BgRoomInfo[1].model_bin_loaded, 1);
}

TEST(StageDraw, EqualDepthsDrawInListOrderInBothPasses) {
    Stage s;
    s.list({{2, 0, {0, 0, 320, 240}, 0}, {1, 0, {1, 2, 3, 4}, 1}});
    std::vector<u64> scissors;
    for (const Gfx_le& g : s.draw()) {
        if (g.w0 >> 24 == 0xED && g.w0 != 0xED000000u) {
            scissors.push_back(g.w0);
        }
    }
    const u64 r1 = 0xED000000u | 4u << 12 | 8u;
    // Room 2's box is the whole view (its scissor word is the full one and not collected).
    EXPECT_EQ(scissors, (std::vector<u64>{r1, r1}));
}

TEST(StageDraw, TranslucentSortDrawsTheFarthestRoomFirst) {
    Stage s;
    // Room 1 is deeper in the portal order, room 2 farther from the eye at the origin.
    s.list({{1, 1, {1, 1, 2, 2}, 1}, {2, 0, {3, 3, 4, 4}, 0}});
    *tolvviewGetCurrentPlayersPosition() = {0, 0, 0};
    // The translucent pass draws each room once, last: its room scissors are the list's last two.
    const auto order = [&] {
        std::vector<u64> w0;
        for (const Gfx_le& g : s.draw()) {
            if (g.w0 >> 24 == 0xED && g.w0 != 0xED000000u) {
                w0.push_back(g.w0 >> 12 & 0xFFF);
            }
        }
        return w0.size() >= 2 ? std::vector<u64>(w0.end() - 2, w0.end()) : w0;
    };
    EXPECT_EQ(order(), (std::vector<u64>{4, 12})) << "portal order: the deeper room first";
    portQoLXluSort = 1;
    EXPECT_EQ(order(), (std::vector<u64>{12, 4})) << "distance order: room 2 first";
    portQoLXluSort = 0;
}

TEST(StageDraw, ASingleListStageCallsItsListAndNoRooms) {
    Stage s;
    s.list({{1, 0, {0, 0, 320, 240}, 1}});
    g_BgMode = 1;
    g_BgWholeStageDl = 0x0F000040u;
    const Cmds c = s.draw();
    expectPrologue(c);
    ASSERT_EQ(c.size(), 9u) << show(c);
    EXPECT_EQ(c[6].w0, 0x06000000u);
    EXPECT_EQ(c[6].w1, 0x0F000040u);
    EXPECT_EQ(c[7].w0, 0x01030040u);
    EXPECT_EQ(c[8].w0, 0x01010040u);
    g_BgMode = 2;
}

TEST(StageDraw, AnUnloadedRoomBeyondTheBudgetIsLeftOut) {
    Stage s;
    delete_room_data(2);
    g_RoomLoadBudget = 0;
    Gfx_le buf[8];
    EXPECT_EQ(bgRenderRoomPrimary(buf, 2), buf) << "nothing drawn";
    EXPECT_EQ(bgRenderRoomPrimary(buf, 3), buf) << "past the room count";
    g_RoomLoadBudget = 1;
    Gfx_le* end = bgRenderRoomPrimary(buf, 2);
    EXPECT_EQ(end - buf, 3) << "loaded with the budget and drawn";
    EXPECT_EQ(g_RoomLoadBudget, 0);
}

TEST(StageDraw, ScissorsAreClampedToTheViewport) {
    Stage s;
    viSetViewSize(160, 120);
    viSetViewPosition(160, 120);
    struct Case {
        f32 l, t, r, b;
        u32 w0, w1; // quarter pixels
    } cases[] = {
        {0.0f, 0.0f, 1000.0f, 1000.0f, 640u << 12 | 480u, 1280u << 12 | 960u},
        {200.7f, 130.2f, 250.2f, 140.0f, 800u << 12 | 520u, 1004u << 12 | 560u},
        {-3e10f, 150.0f, 170.0f, 3e10f, 640u << 12 | 600u, 680u << 12 | 960u},
        {400.0f, 300.0f, 500.0f, 400.0f, 1280u << 12 | 960u, 1280u << 12 | 960u}, // off the view
    };
    for (const Case& c : cases) {
        Gfx_le g;
        bgScissorCurrentPlayerViewF(&g, c.l, c.t, c.r, c.b);
        EXPECT_EQ(g.w0, 0xED000000u | c.w0) << c.l;
        EXPECT_EQ(g.w1, c.w1) << c.l;
    }
    Gfx_le g;
    bgScissorCurrentPlayerViewDefault(&g);
    EXPECT_EQ(g.w0, 0xED000000u | 640u << 12 | 480u);
    EXPECT_EQ(g.w1, 1280u << 12 | 960u);
}

TEST(StageDraw, RoomLabelsRotateThroughTenBuffers) {
    char* first = bgDebPrintROOMID(7);
    EXPECT_STREQ(first, "ROOM7");
    for (s32 i = 0; i < 9; i++) {
        EXPECT_NE(bgDebPrintROOMID(100 + i), first);
    }
    EXPECT_STREQ(first, "ROOM7") << "ten labels later the first is intact";
    EXPECT_EQ(bgDebPrintROOMID(12345), first);
    EXPECT_STREQ(first, "ROOM1234") << "nine bytes hold eight characters";
}

TEST(StageDraw, PatchesReplaceMatchesChainAndStopAtTheEnd) {
    Gfx_le list[] = {
        {0xB900031Du, 0x0C192078u}, // primary fog table: gains the fog cycle
        {0xFC26A004u, 0x1F1093FFu}, // not in that table
        {0xB8000000u, 0},
        {0xB900031Du, 0x0C182078u}, // past the end: kept
    };
    const s32 before = bgDynamicCCRMLUTReplacements();
    bgApplyDynamicCCRMLUT(list, nullptr, CCRMLUT_PRIMARY_ADDFOG);
    EXPECT_EQ(list[0].w1, 0xC8112078u);
    EXPECT_EQ(list[1].w1, 0x1F1093FFu);
    EXPECT_EQ(list[3].w1, 0x0C182078u);
    EXPECT_EQ(bgDynamicCCRMLUTReplacements() - before, 1);
    // The primary table holds one pair twice: a command replaced by the first is compared
    // with the later pairs too (here it matches nothing more).
    Gfx_le cc[] = {{0xFC26A004u, 0x1F1093FFu}, {0xB8000000u, 0}};
    bgApplyDynamicCCRMLUT(cc, cc + 1, CCRMLUT_PRIMARY);
    EXPECT_EQ(cc[0].w1, 0x1F1493FFu);
    // The wallet table changes the cycle type of a one-cycle command.
    Gfx_le cyc[] = {{0xBA001402u, 0}};
    bgApplyDynamicCCRMLUT(cyc, cyc + 1, CCRMLUT_WALLETTOLV);
    EXPECT_EQ(cyc[0].w1, 0x00100000u);
    bgApplyDynamicCCRMLUT(nullptr, nullptr, CCRMLUT_PRIMARY);
}

} // namespace
