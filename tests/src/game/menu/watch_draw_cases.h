#pragma once
// What the solo watch menu's pages draw, read through recording text calls against a fake
// options bank (text 0xAC00 + n reads "Wn"; a glyph is 6 pixels wide): the page tabs' colours,
// the face's state and scale, the item models and their views, the face alone while a zoom
// runs, the abort row, the inventory list, the control labels of one and two controllers, the
// option rows and sliders, the briefing's objectives and status words, and the line-break
// helpers. Run in each region's program (its own positions).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PR/gu.h"
#include "audio/sfx.h"
#include "bg_world.h"
#include "core/joy.h"
#include "game/lang/language.h"
#include "game/main/dyn.h"
#include "game/menu/game_settings.h"
#include "game/menu/text.h"
#include "game/menu/watch.h"
#include "game/menu/watch_draw.h"
#include "game/player/player.h"
#include "game/player/watch_render.h"
#include "game/stage/levelid.h"
#include "game/stage/objective.h"
#include "kernel/port_addr.h"
#include "players.h"
#include "region.h"

namespace watchdraw {

struct Drawn {
    s32 x, y;
    std::string text;
    u32 colour;
    bool outlined;
    bool operator==(const Drawn&) const = default;
};
void PrintTo(const Drawn& d, std::ostream* os) {
    *os << "(" << d.x << "," << d.y << " '" << d.text << "' " << std::hex << d.colour << std::dec
        << (d.outlined ? " outlined" : "") << ")";
}

std::vector<Drawn> g_texts;
u16 g_held[2] = {};
u16 g_pressed = 0;
s8 g_sx = 0, g_sy = 0;
s32 g_controllers = 1;
bool g_zoom = false;
std::vector<std::string> g_items;
s32 g_equipped = 0;
bool g_allComplete = false;
struct Objective {
    const char* text;
    s32 difficulty;
    OBJECTIVESTATUS status;
};
std::vector<Objective> g_objectives;
std::string g_briefingText; // the sub-pages' text when set
std::vector<s32> g_sounds;
struct ItemDrawn {
    s32 item;
    Mtxf base;
    s32 alpha;
    s32 colour;
};
std::vector<ItemDrawn> g_itemDraws;

constexpr bool kPal = kRegion.pal;
constexpr bool kJp = kRegion.japaneseText;
constexpr u32 kNormal = 0x00FF00B0, kBright = 0xA0FFA0F0, kWhite = 0xFFFFFFFF, kDim = 0x00800080,
              kLabel = 0x00AA00B0;

std::string W(s32 n) {
    return "W" + std::to_string(n);
}
// The texts drawn, in order.
std::vector<std::string> words() {
    std::vector<std::string> out;
    for (const Drawn& d : g_texts) {
        out.push_back(d.text);
    }
    return out;
}
const Drawn* find(const std::string& text) {
    for (const Drawn& d : g_texts) {
        if (d.text == text) {
            return &d;
        }
    }
    return nullptr;
}

} // namespace watchdraw

using namespace watchdraw;

// ---- text and the options bank ----
u8* langGet(s32 id) {
    static char buf[64][16];
    static s32 next = 0;
    if (id >= 0xAC00 && id < 0xAC00 + 64) {
        char* b = buf[next++ % 64];
        std::snprintf(b, sizeof buf[0], "W%d", id - 0xAC00);
        return reinterpret_cast<u8*>(b);
    }
    return nullptr;
}
void textMeasure(s32* height, s32* width, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                 s32 /*line*/) {
    s32 w = 0, best = 0, lines = 1;
    for (const char* c = text; *c; c++) {
        if (*c == '\n') {
            lines++;
            w = 0;
        } else {
            w += 6;
            best = std::max(best, w);
        }
    }
    *width = best;
    *height = 10 * lines;
}
// The wrap as a copy. It first fills as many bytes as a wrap of the source may take (a line break
// and the indent before every word, a word of one byte or none, and the terminator), so that a
// caller whose buffer lacks that room writes past it, as the real wrap may, and the sanitizers
// say so.
void textWrap(s32 /*width*/, const char* src, char* dst, fontchar* /*chars*/, font* /*fnt*/) {
    const size_t n = std::strlen(src);
    const size_t indent = text_wordwrap > 0 ? static_cast<size_t>(text_wordwrap) : 0;
    std::memset(dst, '#', n + (n + 1) * (1 + indent) + 1);
    std::strcpy(dst, src);
}
namespace {
Gfx_le* record(Gfx_le* gdl, s32* x, s32* y, const char* text, u32 colour, bool outlined) {
    g_texts.push_back({*x, *y, text, colour, outlined});
    s32 h = 0, w = 0;
    textMeasure(&h, &w, text, nullptr, nullptr, 0);
    *x += w;
    return gdl;
}
} // namespace
Gfx_le* textRender(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                   u32 colour, s32 /*w*/, s32 /*h*/, u32 /*yOffset*/, s32 /*line*/) {
    return record(gdl, x, y, text, colour, false);
}
Gfx_le* textRenderOutlined(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                           u32 colour, u32 colour2, s32 /*w*/, s32 /*h*/, s32 /*yOffset*/, s32 /*line*/) {
    EXPECT_EQ(colour2, 0x007000A0u);
    return record(gdl, x, y, text, colour, true);
}
Gfx_le* draw_blackbox_to_screen(Gfx_le* gdl, s32* /*ulx*/, s32* /*uly*/, s32* /*lrx*/, s32* /*lry*/) {
    return gdl;
}
s16 viGetX(void) {
    return 320;
}
s16 viGetY(void) {
    return 240;
}

// ---- controllers, sounds, the watch and the inventory ----
u16 joyGetButtons(s8 pad, u16 mask) {
    return pad >= 0 && pad < 2 ? g_held[pad] & mask : 0;
}
u16 joyGetButtonsPressedThisFrame(s8 pad, u16 mask) {
    return pad == 0 ? g_pressed & mask : 0;
}
s8 joyGetStickX(s8 pad) {
    return pad == 0 ? g_sx : 0;
}
s8 joyGetStickY(s8 pad) {
    return pad == 0 ? g_sy : 0;
}
s32 joyGetControllerCount(void) {
    return g_controllers;
}
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 id, ALSoundState** /*pending*/) {
    g_sounds.push_back(id);
    return nullptr;
}
s32 check_watch_page_transistion_running(void) {
    return g_zoom ? 1 : 0;
}
s32 tolvinvCountTotalItemsInInv(void) {
    return static_cast<s32>(g_items.size());
}
char* tolvinvGetNameByIndex(s32 i) {
    static char none[] = "";
    return i >= 0 && i < static_cast<s32>(g_items.size()) ? g_items[static_cast<size_t>(i)].data() : none;
}
char* tolvinvGetFirstTitlebyIndex(s32 /*i*/) {
    static char t[] = "TITLE1";
    return t;
}
char* tolvinvGetSecondTitlebyIndex(s32 /*i*/) {
    static char t[] = "TITLE2";
    return t;
}
s32 tolvinvGetCurEquippedItem(void) {
    return g_equipped;
}
Gfx_le* gunDrawWatchAmmoDisplay(Gfx_le* gdl) {
    return gdl;
}
// Item n of the list is item 20 + n; its watch placement and views are fixed numbers.
s32 tolvinvGetTextbyInvIndex(s32 i) {
    return 20 + i;
}
f32 tolvinvGetVposWatchForIndex(s32 /*i*/) {
    return 11.0f;
}
f32 tolvinvGetHposWatchForIndex(s32 /*i*/) {
    return 12.0f;
}
f32 tolvinvGetDepthWatchForIndex(s32 /*i*/) {
    return -300.0f;
}
f32 tolvinvGetXrotWatchForIndex(s32 /*i*/) {
    return 0.0f;
}
f32 tolvinvGetYrotWatchForIndex(s32 /*i*/) {
    return 90.0f;
}
f32 tolvinvGetHoffsetForIndex(s32 /*i*/) {
    return 7.0f;
}
f32 tolvinvGetVoffsetForIndex(s32 /*i*/) {
    return 5.0f;
}
f32 tolvinvGetDepthForIndex(s32 /*i*/) {
    return 100.0f;
}
Gfx_le* set_enviro_fog_for_items_in_solo_watch_menu(Gfx_le* gdl, s32 item, Mtxf* base, s32 alpha,
                                                    s32 colour) {
    g_itemDraws.push_back({item, *base, alpha, colour});
    return gdl;
}

// ---- the stage's objectives and briefing ----
bool objectiveIsAllComplete(void) {
    return g_allComplete;
}
s32 objectiveGetCount(void) {
    return static_cast<s32>(g_objectives.size());
}
char* get_text_for_objective(s32 i) {
    return i >= 0 && i < objectiveGetCount() ? const_cast<char*>(g_objectives[static_cast<size_t>(i)].text)
                                             : nullptr;
}
s32 get_difficulty_for_objective(s32 i) {
    return i >= 0 && i < objectiveGetCount() ? g_objectives[static_cast<size_t>(i)].difficulty : 0;
}
OBJECTIVESTATUS get_status_of_objective(s32 i) {
    return i >= 0 && i < objectiveGetCount() ? g_objectives[static_cast<size_t>(i)].status
                                             : OBJECTIVESTATUS_COMPLETE;
}
DIFFICULTY lvlGetSelectedDifficulty(void) {
    return DIFFICULTY_AGENT;
}
char* get_ptr_text_for_watch_breifing_page(s32 page) {
    static char title[] = "TITLE", page1[] = "BACKGROUND TEXT";
    if (page > 0 && !g_briefingText.empty()) {
        return g_briefingText.data();
    }
    return page == 0 ? title : page1;
}

namespace watchdraw {

class WatchDraw : public testing::Test {
  protected:
    void SetUp() override {
        tst::usePlayers(1);
        j_text_trigger = kJp ? 1 : 0;
        g_controllers = 1;
        g_zoom = false;
        g_items.clear();
        g_objectives.clear();
        g_briefingText.clear();
        g_allComplete = false;
        g_itemDraws.clear();
        init_watch_at_start_of_stage();
        sub_GAME_7F0A69A8();
        clear();
    }
    static void clear() {
        g_texts.clear();
        g_sounds.clear();
        g_held[0] = g_held[1] = 0;
        g_pressed = 0;
        g_sx = g_sy = 0;
    }
    // One frame of the open watch on `page`; its list runs from list() to the result.
    static Gfx_le* draw(u32 page) {
        watch_screen_index = page;
        g_texts.clear();
        return draw_watch_current_page(list(), nullptr, 1);
    }
    static Gfx_le* list() {
        static Gfx_le l[4096];
        return l;
    }
    // The frame's matrices and vertices: the face and the model views are built from them.
    static void frameMemory() {
        tst::stage9FilesOnce();
        dynInitMemory();
    }
    // The matrices of the commands with first word `w0` up to `end`, as floats.
    static std::vector<Mtxf> matrices(u32 w0, const Gfx_le* end) {
        std::vector<Mtxf> out;
        for (const Gfx_le* g = list(); g < end; g++) {
            if (g->w0 == w0) {
                Mtxf m;
                guMtxL2F(m.m, reinterpret_cast<Mtx*>(static_cast<uintptr_t>(g->w1)));
                out.push_back(m);
            }
        }
        return out;
    }
};

constexpr u32 kModelViewPush = 0x01040040, kProjection = 0x01030040;

f32 cotDeg(f32 fovy) {
    return 1.0f / std::tan(fovy / 2.0f * 3.14159265f / 180.0f);
}

TEST_F(WatchDraw, PageTabsShowTheCurrentPage) {
    player* p = g_CurrentPlayer;
    const struct {
        u32 page;
        s32 engaged;
        u8 r, g, b;
    } cases[] = {{0, 0, 0x50, 0xF0, 0x50}, {3, 0, 0x50, 0xF0, 0x50}, {2, 1, 0x30, 0xA0, 0x30}};
    for (const auto& c : cases) {
        watch_item_is_actively_selected = c.engaged;
        watch_screen_index = c.page;
        static Gfx_le list[4096];
        draw_watch_current_page(list, nullptr, 0);
        for (u32 page = 0; page < 5; page++) {
            for (const WatchVertex& v : p->buffer_for_watch_greenbackdrop_vertices[page].v) {
                const bool cur = page == c.page;
                EXPECT_EQ(v.colour.r, cur ? c.r : 0x20) << c.page << " tab " << page;
                EXPECT_EQ(v.colour.g, cur ? c.g : 0x70) << c.page << " tab " << page;
                EXPECT_EQ(v.colour.b, cur ? c.b : 0x20) << c.page << " tab " << page;
            }
        }
    }
}

// The face is drawn over the watch model without depth or culling (it lies in the model's
// plane), its gauges at a quarter scale, flattened only while a page zoom runs, and its discs,
// tabs and noise line at the same quarter scale.
TEST_F(WatchDraw, TheFaceLiesOverTheModelAtTheGaugesScale) {
    frameMemory();
    Gfx_le* end = draw(3);
    u32 cleared = 0;
    for (const Gfx_le* g = list(); g < end && g->w0 != kModelViewPush; g++) {
        cleared |= g->w0 == 0xB6000000u ? static_cast<u32>(g->w1) : 0u;
    }
    EXPECT_EQ(cleared & 0x3001u, 0x3001u) << "depth and both cullings off before the gauges";
    std::vector<Mtxf> pushes = matrices(kModelViewPush, end);
    ASSERT_EQ(pushes.size(), 2u);
    for (const Mtxf& m : pushes) {
        EXPECT_NEAR(m.m[0][0], 0.25f, 1e-4f);
        EXPECT_NEAR(m.m[1][1], 0.25f, 1e-4f);
        EXPECT_NEAR(m.m[2][2], 0.25f, 1e-4f) << "an open page does not flatten the gauges";
    }
    // Halfway through a page zoom the gauges are flattened by the square of a half.
    g_zoom = true;
    g_CurrentPlayer->zoomintime = 1.0f;
    g_CurrentPlayer->zoomintimemax = 2.0f;
    end = draw(3);
    pushes = matrices(kModelViewPush, end);
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_NEAR(pushes[0].m[2][2], 0.25f * 0.25f, 1e-4f);
    EXPECT_NEAR(pushes[1].m[2][2], 0.25f, 1e-4f);
    EXPECT_TRUE(g_itemDraws.empty());
}

// The status page shows the equipped item at its watch position, the inventory page the item at
// the cursor seen from an eye orbiting it with the spin angle; each with the screen's viewport and
// a perspective of the item's field of view (45 degrees).
TEST_F(WatchDraw, ItemModelsOnTheStatusAndInventoryPages) {
    frameMemory();
    g_items = {"PISTOL", "KNIFE"};
    g_equipped = 1;
    g_WatchBackgroundGreen = 224;
    Gfx_le* end = draw(0);
    ASSERT_EQ(g_itemDraws.size(), 1u);
    EXPECT_EQ(g_itemDraws[0].item, 21);
    EXPECT_EQ(g_itemDraws[0].alpha, 255);
    EXPECT_EQ(static_cast<u32>(g_itemDraws[0].colour), 0x64DC6428u);
    const Mtxf& placed = g_itemDraws[0].base;
    EXPECT_NEAR(placed.m[3][0], 11.0f, 1e-4f);
    EXPECT_NEAR(placed.m[3][1], 12.0f, 1e-4f);
    EXPECT_NEAR(placed.m[3][2], -300.0f, 1e-4f);
    // Turned a quarter about y: the model's x axis lies along z.
    EXPECT_NEAR(std::fabs(placed.m[0][2]), 1.0f, 1e-4f);
    EXPECT_NEAR(placed.m[0][0], 0.0f, 1e-4f);
    const f32 aspect = kPal ? 1.2838f : 4.0f / 3.0f;
    std::vector<Mtxf> proj = matrices(kProjection, end);
    ASSERT_EQ(proj.size(), 1u);
    EXPECT_NEAR(proj[0].m[1][1], cotDeg(45.0f), 1e-3f);
    EXPECT_NEAR(proj[0].m[0][0], cotDeg(45.0f) / aspect, 1e-3f);
    const Vp_t* vp = nullptr;
    for (const Gfx_le* g = list(); g < end && !vp; g++) {
        vp = g->w0 == 0x03800010u ? static_cast<const Vp_t*>(osPhysicalToVirtual(static_cast<u32>(g->w1)))
                                  : nullptr;
    }
    ASSERT_NE(vp, nullptr) << "the viewport from the screen size";
    EXPECT_EQ(vp->vscale[0], 640);
    EXPECT_EQ(vp->vscale[1], 480);
    EXPECT_EQ(vp->vtrans[0], 640);
    EXPECT_EQ(vp->vtrans[1], 480);
    EXPECT_EQ(vp->vscale[2], 511);
    // While the face's green is below its rest the item is one step more opaque than it.
    g_itemDraws.clear();
    g_WatchBackgroundGreen = 100;
    draw(0);
    ASSERT_EQ(g_itemDraws.size(), 1u);
    EXPECT_EQ(g_itemDraws[0].alpha, 101);
    // The inventory page: the cursor's item, seen from (depth sin a, v, depth cos a + h).
    g_itemDraws.clear();
    g_WatchBackgroundGreen = 224;
    watch_spin_angle = 3.14159265f / 2.0f;
    draw(1);
    ASSERT_EQ(g_itemDraws.size(), 1u);
    EXPECT_EQ(g_itemDraws[0].item, 20 + g_curWatchItemIndex);
    EXPECT_EQ(g_itemDraws[0].alpha, 64);
    EXPECT_EQ(static_cast<u32>(g_itemDraws[0].colour), 0xA0FFA03Cu);
    const Mtxf& orbit = g_itemDraws[0].base;
    EXPECT_NEAR(orbit.m[3][0], 7.0f, 1e-3f);
    EXPECT_NEAR(orbit.m[3][1], -5.0f, 1e-3f);
    EXPECT_NEAR(orbit.m[3][2], -100.0f, 1e-3f);
    // No inventory, no model on either page.
    g_itemDraws.clear();
    g_items.clear();
    draw(0);
    draw(1);
    EXPECT_TRUE(g_itemDraws.empty());
}

// The controller diagram's view takes its field of view in degrees.
TEST_F(WatchDraw, ControllerViewInDegrees) {
    frameMemory();
    cur_player_set_control_type(0);
    Gfx_le* end = draw(2);
    std::vector<Mtxf> proj = matrices(kProjection, end);
    ASSERT_EQ(proj.size(), 1u);
    EXPECT_NEAR(proj[0].m[1][1], cotDeg(kPal ? 52.5f : 50.5f), 1e-3f);
}

TEST_F(WatchDraw, OnlyTheFaceWhileAnimatingOrZooming) {
    static Gfx_le list[4096];
    watch_screen_index = 0;
    draw_watch_current_page(list, nullptr, 0);
    EXPECT_TRUE(g_texts.empty());
    EXPECT_EQ(g_CurrentPlayer->outside_watch_menu, 1);
    EXPECT_EQ(draw_watch_current_page(list, nullptr, 2), list) << "other values draw nothing";
    g_zoom = true;
    for (u32 page = 0; page < 5; page++) {
        draw(page);
        EXPECT_TRUE(g_texts.empty()) << page;
    }
    EXPECT_EQ(g_CurrentPlayer->outside_watch_menu, 0);
}

// The status page: the version, the status line and the abort row, closed and open.
TEST_F(WatchDraw, MissionStatusAndTheAbortRow) {
    const s32 abortY = kPal ? 78 : (kJp ? 79 : 76);
    const s32 cancelX = kJp ? 146 : 136, confirmX = kJp ? 204 : 189;
    const s32 statusY = kPal ? 67 : 65;
    draw(0);
    EXPECT_EQ(g_texts[0], (Drawn{kJp ? 96 : 101, kPal ? 51 : 49, W(43), kNormal, false}));
    EXPECT_EQ(g_texts[1], (Drawn{81, statusY, W(39), kNormal, false}));
    // INCOMPLETE follows on the same line in the first pulse's colour.
    EXPECT_EQ(g_texts[2], (Drawn{81 + 18, statusY, W(41), watch_colour_pulse, false}));
    EXPECT_EQ(g_texts[3], (Drawn{81, abortY, W(36), kDim, false}));
    EXPECT_EQ(g_texts[4], (Drawn{cancelX, abortY, W(38), kDim, false}));
    EXPECT_EQ(g_texts[5], (Drawn{confirmX, abortY, W(37), kDim, false}));
    EXPECT_EQ(g_texts.size(), 6u) << "no item line without an inventory";
    // Open, the stick right chooses CONFIRM.
    watch_item_is_actively_selected = 1;
    g_sx = 60;
    draw(0);
    EXPECT_EQ(*find(W(36)), (Drawn{81, abortY, W(36), kBright, false}));
    EXPECT_EQ(*find(W(38)), (Drawn{cancelX, abortY, W(38), kNormal, false}));
    EXPECT_EQ(*find(W(37)), (Drawn{confirmX, abortY, W(37), kWhite, true}));
    // The left group held goes back to CANCEL.
    g_sx = 0;
    g_held[0] = CONT_L;
    draw(0);
    EXPECT_EQ(watch_abort_answer, WATCH_ABORT_CANCEL);
    EXPECT_EQ(*find(W(38)), (Drawn{cancelX, abortY, W(38), kWhite, true}));
    // All complete; the equipped item's two title lines.
    g_allComplete = true;
    g_items = {"PISTOL"};
    watch_item_is_actively_selected = 0;
    draw(0);
    EXPECT_EQ(*find(W(40)), (Drawn{81 + 18, statusY, W(40), kNormal, false}));
    EXPECT_EQ(*find("TITLE1"), (Drawn{96, kPal ? 188 : 160, "TITLE1", kNormal, false}));
    EXPECT_EQ(*find("TITLE2"), (Drawn{96, kPal ? 198 : 170, "TITLE2", kNormal, false}));
}

// One item: one line, and its name at the cursor once the list has settled.
TEST_F(WatchDraw, InventoryListSettlesBeforeTheNameShows) {
    g_items = {"KNIFE"};
    const s32 line = kJp ? 14 : 12;
    const s32 top = kPal ? 170 : (kJp ? 130 : 140);
    draw(1);
    // The list scrolls in from offset 0 (a third of the way plus one): the line shows at once,
    // the name at the cursor not yet.
    EXPECT_EQ(g_texts, (std::vector<Drawn>{{78, top + (2 * line) / 3 + 1, "KNIFE", kLabel, false}}));
    int frames = 1;
    while (!watch_inventory_text_is_settled && frames < 50) {
        draw(1);
        frames++;
    }
    ASSERT_TRUE(watch_inventory_text_is_settled);
    EXPECT_EQ(g_texts, (std::vector<Drawn>{{78, top + 2 * line, "KNIFE", kLabel, false},
                                           {78, top + 2 * line, "KNIFE", kBright, false}}));
    // An empty inventory shows no name.
    g_items.clear();
    for (int i = 0; i < 20; i++) {
        draw(1);
    }
    EXPECT_TRUE(g_texts.empty());
}

// The one-controller labels of style 0, Z and L held; two controllers with a one-controller
// style still read CONTROLLER.
TEST_F(WatchDraw, ControlLabelsOfOneController) {
    g_controllers = 2;
    cur_player_set_control_type(0);
    const s32 r0 = kPal ? 92 : 82, r3 = kPal ? 182 : 157, stickY = kPal ? 225 : 195;
    const s32 labelX = kPal ? 65 : 64;
    g_held[0] = CONT_G;
    draw(2);
    EXPECT_EQ(*find(W(0)), (Drawn{50, r3, W(0), kWhite, true})) << "FIRE on Z, held";
    EXPECT_EQ(*find(W(5)), (Drawn{250 - 12, stickY, W(5), kLabel, false})) << "MOVE on the stick";
    EXPECT_EQ(*find(W(51)), (Drawn{labelX, 43, W(51), kNormal, false})) << "CONTROLLER";
    EXPECT_EQ(*find(W(50)), (Drawn{labelX, 26, W(50), kBright, false})) << "CONTROLSTYLE, the current row";
    EXPECT_EQ(*find(W(4)), (Drawn{50, kPal ? 152 : 132, W(4), kLabel, false})) << "PAUSE on START";
    g_held[0] = CONT_L;
    draw(2);
    EXPECT_EQ(g_texts.front(), (Drawn{50, r0, W(1), kWhite, true})) << "AIM on L, held";
    EXPECT_EQ(*find(W(8)), (Drawn{250 - 12, stickY, W(8), kWhite, true})) << "MOVESIGHT";
    EXPECT_EQ(find(W(5)), nullptr);
    // Row 1 engaged with the D-pad up held: LOOK turns into DOWN (look setting 0).
    controller_options_index = 1;
    watch_item_is_actively_selected = 1;
    set_cur_player_look_vertical_inverted(0);
    g_held[0] = CONT_UP;
    draw(2);
    EXPECT_EQ(*find(W(44)), (Drawn{50, kPal ? 122 : 107, W(44), kWhite, true}));
    EXPECT_EQ(*find(W(51)), (Drawn{labelX, 43, W(51), kWhite, true}));
}

// A style outside the table shows no name and no labels; the row labels still show.
TEST_F(WatchDraw, AStyleOutsideTheTableShowsNothingForIt) {
    cur_player_set_control_type(9);
    draw(2);
    EXPECT_EQ(words(), (std::vector<std::string>{W(50), W(51)}));
}

TEST_F(WatchDraw, ControlLabelsOfTwoControllers) {
    g_controllers = 2;
    cur_player_set_control_type(5);
    g_held[1] = CONT_A;
    draw(2);
    const s32 rows[4] = {kPal ? 172 : 149, kPal ? 193 : 167, kPal ? 214 : 185, kPal ? 235 : 203};
    const std::vector<Drawn> expected = {
        {90, rows[0], W(2), kLabel, false},       {90, rows[1], W(3), kLabel, false},
        {90, rows[2], W(0), kLabel, false},       {90, rows[3], W(6), kLabel, false},
        {230 - 12, rows[0], W(2), kLabel, false}, {230 - 12, rows[1], W(3), kWhite, true},
        {230 - 12, rows[2], W(1), kLabel, false}, {230 - 12, rows[3], W(5), kLabel, false},
    };
    EXPECT_EQ(std::vector<Drawn>(g_texts.begin(), g_texts.begin() + 8), expected);
    EXPECT_NE(find(W(52)), nullptr) << "CONTROLLERS";
}

// The option rows: labels, two values (three for the screen size), the current value bright.
TEST_F(WatchDraw, OptionRowsAndTheirValues) {
    game_options_index = static_cast<u32>(GAME_OPTIONS_INDEX_LOOK_UPDOWN) + PLAYER_OPTION_SCREEN;
    cur_player_set_screen_setting(SCREEN_SIZE_CINEMA);
    cur_player_set_autoaim(1);
    draw(3);
    const s32 labelX = kPal ? 65 : 64;
    const auto rowY = [](s32 i) { return kPal ? 90 + 17 * i : 80 + 15 * i; };
    // Auto-aim: OFF (26) dim, ON (25) bright; words of 3 characters are centred (9 pixels).
    EXPECT_EQ(*find(W(18)), (Drawn{labelX, rowY(1), W(18), kNormal, false}));
    EXPECT_EQ(*find(W(26)), (Drawn{(kJp ? 190 : 200) - 9, rowY(1), W(26), kDim, false}));
    EXPECT_EQ(*find(W(25)), (Drawn{250 - 9, rowY(1), W(25), kNormal, false}));
    // The screen row is the current one and has three values.
    EXPECT_EQ(*find(W(23)), (Drawn{labelX, rowY(6), W(23), kBright, false}));
    EXPECT_EQ(*find(W(31)), (Drawn{(kJp ? 170 : 180) - 9, rowY(6), W(31), kDim, false}));
    EXPECT_EQ(*find(W(32)), (Drawn{(kJp ? 220 : 225) - 9, rowY(6), W(32), kDim, false}));
    EXPECT_EQ(*find(W(33)), (Drawn{270 - 9, rowY(6), W(33), kNormal, false}));
    EXPECT_EQ(*find(W(53)), (Drawn{labelX, kPal ? 38 : 37, W(53), kNormal, false}));
    EXPECT_EQ(*find(W(54)), (Drawn{labelX, kPal ? 65 : 59, W(54), kNormal, false}));
    size_t values = 0;
    for (const Drawn& d : g_texts) {
        values += d.text == W(25) || d.text == W(26) || d.text == W(27) || d.text == W(28) ||
                  d.text == W(29) || d.text == W(30) || d.text == W(31) || d.text == W(32) ||
                  d.text == W(33) || d.text == W(34) || d.text == W(35);
    }
    EXPECT_EQ(values, 7u * 2u + 3u);
    // Engaged, a left press lowers the screen size; the engaged row's value is brighter.
    watch_item_is_actively_selected = 1;
    g_pressed = CONT_LEFT;
    draw(3);
    EXPECT_EQ(cur_player_get_screen_setting(), SCREEN_SIZE_WIDESCREEN);
    EXPECT_EQ(*find(W(23)), (Drawn{labelX, rowY(6), W(23), kWhite, true}));
    EXPECT_EQ(*find(W(32)), (Drawn{(kJp ? 220 : 225) - 9, rowY(6), W(32), kBright, false}));
}

// The music row engaged: the stick lowers the volume and it is applied each frame.
TEST_F(WatchDraw, MusicSliderAdjustsTheVolume) {
    set_mTrack2Vol(20000);
    game_options_index = GAME_OPTIONS_INDEX_MUSIC;
    watch_item_is_actively_selected = 1;
    g_sx = -80;
    draw(3);
    EXPECT_EQ(get_mTrack2Vol(), 20000 - 1843);
    EXPECT_EQ(*find(W(53)), (Drawn{kPal ? 65 : 64, kPal ? 38 : 37, W(53), kWhite, true}));
    watch_item_is_actively_selected = 0;
    draw(3);
    EXPECT_EQ(get_mTrack2Vol(), 20000 - 1843) << "not engaged: unchanged";
}

// The objectives sub-page: lettered lines, the difficulty filter and the status words.
TEST_F(WatchDraw, BriefingObjectivesWithStatusWords) {
    g_objectives = {{"FIND THE MAP", 0, OBJECTIVESTATUS_COMPLETE},
                    {"HARD ONLY", 2, OBJECTIVESTATUS_INCOMPLETE},
                    {"LEAVE\nQUIETLY", 0, OBJECTIVESTATUS_FAILED}};
    mission_brief_index = BRIEF_INDEX_OBJECTIVES;
    draw(4);
    EXPECT_EQ(*find("TITLE"), (Drawn{160 - 15, 30, "TITLE", kBright, false}));
    EXPECT_EQ(*find(W(60)), (Drawn{65, 40, W(60), kBright, false}));
    const s32 top = 40 + 10 + 5;
    EXPECT_EQ(*find("a: FIND THE MAP"), (Drawn{60, top, "a: FIND THE MAP", kNormal, false}));
    EXPECT_EQ(*find("b: LEAVE\nQUIETLY"), (Drawn{60, top + 10, "b: LEAVE\nQUIETLY", kNormal, false}));
    EXPECT_EQ(find("HARD ONLY"), nullptr);
    const s32 statusX = kJp ? 245 : 175;
    EXPECT_EQ(*find(W(40)), (Drawn{statusX - 18, top, W(40), kBright, false}));
    // The failed one's word on its last line.
    EXPECT_EQ(*find(W(55)), (Drawn{statusX - 18, top + 20, W(55), kJp ? kBright : kNormal, false}));
    // Sub-page 0 shows the first briefing text below its heading.
    mission_brief_index = BRIEF_INDEX_BACKGROUND;
    draw(4);
    EXPECT_EQ(*find(W(56)), (Drawn{65, 40, W(56), kBright, false}));
    EXPECT_EQ(*find("BACKGROUND TEXT"), (Drawn{60, top, "BACKGROUND TEXT", kNormal, false}));
}

// An objective text from the stage's text bank as long as the line it is formatted into: the
// line is cut where its wrap always fits the page's 2,048-byte buffer (a line break may come
// before every word: (2,048 - 2) / 2 = 1,023 bytes, "a: " and the text's first 1,020) instead of
// being wrapped past the buffer's end. (The wrap itself is a copy here.)
TEST_F(WatchDraw, ALongObjectiveIsCutWhereItsWrapFitsTheBuffer) {
    std::string text;
    while (text.size() < 2040) {
        text += "WORD ";
    }
    g_objectives = {{text.c_str(), 0, OBJECTIVESTATUS_INCOMPLETE}, {"SHORT", 0, OBJECTIVESTATUS_INCOMPLETE}};
    mission_brief_index = BRIEF_INDEX_OBJECTIVES;
    draw(4);
    const Drawn* line = nullptr;
    for (const Drawn& d : g_texts) {
        if (d.text.rfind("a: ", 0) == 0) {
            line = &d;
        }
    }
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text, "a: " + text.substr(0, 1020));
    EXPECT_NE(find("b: SHORT"), nullptr) << "the next objective as ever";
}

// Briefing texts and objectives from a stage's text bank (a mod's, a longer translation) too long
// for the page's 2,048-byte wrap buffer: with a line break before every word the wrap fits a
// source of (2,048 - 2) / 2 = 1,023 bytes, so the text is cut there and drawn, never dropped; a
// two-byte character (lead byte from 128 up) that the cut would halve is left out whole.
TEST_F(WatchDraw, LongBriefingTextsAreCutOnAWholeCharacter) {
    const std::string pair = "\x82\xA0";
    const auto repeat = [](const std::string& piece, size_t bytes) {
        std::string s;
        while (s.size() < bytes) {
            s += piece;
        }
        return s;
    };
    const std::string words = repeat("WORD ", 2040), kana = repeat(pair, 1200);
    const struct Case {
        const char* what;
        s32 sub;
        std::string text, drawn;
    } cases[] = {
        {"a 1,023-byte text whole", BRIEF_INDEX_BACKGROUND, words.substr(0, 1023), words.substr(0, 1023)},
        {"a 1,024-byte one cut", BRIEF_INDEX_BRANNATH, words.substr(0, 1024), words.substr(0, 1023)},
        {"a long one cut", BRIEF_INDEX_DORRIMAY, words, words.substr(0, 1023)},
        // Pairs from byte 0: the 512th would start at byte 1,022 and end past the cut; it goes
        // whole, 511 pairs remain.
        {"a pair the cut would halve", BRIEF_INDEX_PIMLOW, kana, kana.substr(0, 1022)},
        {"the same after two bytes", BRIEF_INDEX_PIMLOW, "AB" + kana, "AB" + kana.substr(0, 1020)},
        // Pairs from byte 1: the 511th ends on byte 1,022, just inside.
        {"pairs ending on the cut", BRIEF_INDEX_DORRIMAY, "A" + kana, "A" + kana.substr(0, 1022)},
        // A pair cut by the text's own end is left as it is (the wrap and the text drawing skip it).
        {"a short text ending in a lead byte", BRIEF_INDEX_BACKGROUND, "AB\x82", "AB\x82"},
        // The objective line: "a: " then the text.
        {"an objective of pairs", BRIEF_INDEX_OBJECTIVES, kana, "a: " + kana.substr(0, 1020)},
        {"an objective whose cut halves a pair", BRIEF_INDEX_OBJECTIVES, "X" + kana,
         "a: X" + kana.substr(0, 1018)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_briefingText = c.text;
        g_objectives = {{g_briefingText.c_str(), 0, OBJECTIVESTATUS_INCOMPLETE}};
        mission_brief_index = c.sub;
        draw(4);
        const Drawn* text = nullptr;
        for (const Drawn& d : g_texts) {
            if (d.y == 40 + 10 + 5) {
                text = &d;
            }
        }
        if (text == nullptr) {
            ADD_FAILURE() << "nothing drawn below the heading";
            continue;
        }
        EXPECT_EQ(text->text.size(), c.drawn.size());
        EXPECT_EQ(text->text, c.drawn);
        EXPECT_EQ(text->x, 60);
        EXPECT_EQ(text->colour, kNormal);
    }
}

TEST(WatchText, LineBreaksAndTheLastLine) {
    const struct {
        const char* text;
        s32 breaks;
        const char* last;
    } cases[] = {
        {"", 0, ""},          {"ONE", 0, "ONE"},     {"A\nB", 1, "B"},
        {"A\nB\n", 2, "B\n"}, {"A\nB\nCC", 2, "CC"}, {"\n\n", 2, "\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sub_GAME_7F0AC0E8(c.text), c.breaks) << c.text;
        EXPECT_STREQ(textAfterLastLineBreak(c.text), c.last) << c.text;
    }
}

// The style table's rows as the control-style list names them.
TEST(WatchText, ControlStyleTable) {
    const u16 b = 0xAC00;
    const u16 rows[4][10] = {
        {b + 9, b + 3, b + 2, b + 0, b + 1, b + 1, b + 6, b + 6, b + 4, b + 5},
        {b + 10, b + 3, b + 2, b + 0, b + 1, b + 1, b + 5, b + 5, b + 4, b + 6},
        {b + 11, b + 0, b + 2, b + 1, b + 3, b + 3, b + 6, b + 6, b + 4, b + 5},
        {b + 12, b + 0, b + 2, b + 1, b + 3, b + 3, b + 5, b + 5, b + 4, b + 6},
    };
    for (int s = 0; s < 4; s++) {
        for (int c = 0; c < 10; c++) {
            EXPECT_EQ(game_control_styles[s][c], rows[s][c]) << s << " " << c;
        }
    }
    for (int s = 4; s < 8; s++) {
        EXPECT_EQ(game_control_styles[s][0], b + 9 + s) << s;
        for (int c = 1; c < 10; c++) {
            EXPECT_EQ(game_control_styles[s][c], b + 7) << s << " " << c;
        }
    }
    EXPECT_EQ(g_2ContLeftButtonPositions.joystick.x, -600.0f);
    EXPECT_EQ(g_2ContRightButtonPositions.z.z, 320.0f);
    EXPECT_EQ(g_2ContRightButtonPositions.unk[16], 2000.0f);
    EXPECT_EQ(g_2ContRightButtonPositions.start.x, 2000.0f);
    EXPECT_EQ(g_1ContButtonPositions.cRight.x, 950.0f);
}

} // namespace watchdraw
