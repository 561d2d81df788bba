/*
 * Feeds the cast display scripted random values and unlock flags, then compares its choices,
 * camera values and draw calls with numbers worked out beforehand. The fakes read their answers
 * from the castkit variables and log calls, texts and boxes back into them, so a test sets those
 * variables, runs one cast function and inspects what was left behind. The fixture clears the
 * script, flags and call logs before each test and hides the wallet buffer, which keeps models out
 * of the run. Expected values that depend on the tick rate are picked through g_region.pal, so the
 * same cases serve both programs.
 */
#pragma once
// The cast display in either program: the row search under each unlock state with a scripted
// random stream, the body, head and weapon choices, the fade and the camera smoothing worked
// by hand, the camera drawn at init, and the ends of the short and the full cast. Included by
// one test file per program (the fakes replace the library's definitions).
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "core/joy.h"
#include "game/math/matrix.h"
#include "game/menu/menu.h"
#include "game/menu/menu_cast.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/savefile.h"
#include "game/menu/text.h"
#include "game/stage/lv.h"
#include "gfx_builder.h"
#include "players.h"
#include "region.h"

namespace castkit {
// Values are handed out from the front, one per call, so their order must match the order in which
// the code under test draws them.
inline std::deque<u32> randoms;
inline s32 drawn = 0; // values taken from the stream
// Stand for the three unlock states; the fakes below return them unchanged, and tests set them to
// 0 or 1 before a call.
inline s32 aztec = 0, egypt = 0, cradle = 0;
inline s32 demos = 0;
inline std::vector<s32> tracks;
} // namespace castkit

// An exhausted script still counts the draw and returns 1. An unexpected extra draw therefore
// shows up in castkit::drawn rather than failing here, and 1 is never a multiple of 10,000, so it
// cannot open a locked row by luck.
u32 randomGetNext(void) {
    castkit::drawn++;
    if (castkit::randoms.empty()) {
        return 1;
    }
    const u32 v = castkit::randoms.front();
    castkit::randoms.pop_front();
    return v;
}
s32 check_aztec_completed_any_folder_secret_tulmarn(void) {
    return castkit::aztec;
}
s32 fileIsEgyptCompletedOnTulmarnAnyFolder(void) {
    return castkit::egypt;
}
s32 fileIsCradleCompletedAnyFolder(void) {
    return castkit::cradle;
}
void select_ramrom_to_play(void) {
    castkit::demos++;
}
// The result carries the body number, so a test can tell both that a random head was asked for and
// for which body: body 2 gives 102.
s32 get_random_head(s32 body) {
    return 100 + body;
}
void musicTrack1Play(s32 track) {
    castkit::tracks.push_back(track);
}

// Texts and boxes as drawn: a glyph 6 pixels wide and 10 high, title text n reads "T<n>".
namespace castkit {
// The defaulted comparison lets a test match whole vectors at once, which checks the order of
// drawing as well as each position, string and colour.
struct Drawn {
    s32 x, y;
    std::string text;
    u32 colour;
    bool operator==(const Drawn&) const = default;
};
struct Box {
    s32 l, t, r, b;
    u32 colour;
    bool operator==(const Box&) const = default;
};
// SetUp leaves these two lists alone; a test that compares them has to clear them before it draws.
inline std::vector<Drawn> texts;
inline std::vector<Box> boxes;
inline std::string titles[300];
} // namespace castkit

// Each number has its own string, so the returned pointer outlives the call and asking for a
// different title does not overwrite it. Numbers outside 0 to 299 give null.
const char* frontGetTitleText(s32 n) {
    if (n < 0 || n >= 300) {
        return nullptr;
    }
    castkit::titles[n] = "T" + std::to_string(n);
    return castkit::titles[n].c_str();
}
// Copies the position at the time of the call and leaves *x and *y as they were. The display list
// comes back unadvanced because nothing is written to it.
Gfx_le* frontPrintText(Gfx_le* gdl, s32* x, s32* y, const char* text, fontchar* /*chars*/, font* /*fnt*/,
                       s32 colour, s32 /*width*/, s32 /*height*/, s32 /*yOffset*/, s32 /*lineHeight*/) {
    castkit::texts.push_back({*x, *y, text, static_cast<u32>(colour)});
    return gdl;
}
// The height comes first in the parameter list, then the width. "T229" has four characters and so
// measures 24 by 10, which gives the box sizes expected in the drawing test.
void textMeasure(s32* height, s32* width, const char* text, fontchar* /*chars*/, font* /*fnt*/, s32 /*lh*/) {
    *width = 6 * static_cast<s32>(std::string(text).size());
    *height = 10;
}
Gfx_le* microcode_constructor_related_to_menus(Gfx_le* gdl, s32 ulx, s32 uly, s32 lrx, s32 lry, u32 color) {
    castkit::boxes.push_back({ulx, uly, lrx, lry, color});
    return gdl;
}

namespace {

constexpr f32 kPi = 3.14159265f;

// Puts menu, controller, timer and castkit state at known values before each test, so that no test
// depends on what an earlier one left.
class Cast : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::ensureConsoleMemory();
        tst::usePlayers(1);
        menuSetBootValues();
        menu_update = MENU_INVALID;
        maybe_prev_menu = MENU_INVALID;
        g_ContDataPtr = &g_ContData[0];
        g_ContData[0].playbackcontcount = -1;
        g_ConnectedControllers = 1;
        g_ContData[0].buttonspressed[0] = 0;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        castkit::randoms.clear();
        castkit::drawn = 0;
        castkit::aztec = castkit::egypt = castkit::cradle = 0;
        castkit::demos = 0;
        castkit::tracks.clear();
        // The pointer is shared with the rest of the test program, so it is kept here and put back
        // in TearDown.
        savedBuffer_ = ptr_logo_and_wallettolv_DL;
        ptr_logo_and_wallettolv_DL = nullptr; // no models: the camera and the flow alone
        cast_model = cast_model_weapon = nullptr;
    }
    void TearDown() override {
        ptr_logo_and_wallettolv_DL = savedBuffer_;
        g_ContData[0].buttonspressed[0] = 0;
    }
    // Replaces whatever is left of the stream and restarts the draw count, so drawn afterwards
    // counts only the calls made since.
    static void script(std::initializer_list<u32> values) {
        castkit::randoms.assign(values.begin(), values.end());
        castkit::drawn = 0;
    }
    u8* savedBuffer_ = nullptr;
};

TEST_F(Cast, ExtendedOrShort) {
    do_extended_cast_display(true);
    EXPECT_EQ(full_actor_intro, 1);
    EXPECT_EQ(intro_character_index, 0);
    do_extended_cast_display(false);
    EXPECT_EQ(full_actor_intro, 0);
    EXPECT_EQ(intro_character_index, 1) << "the short cast skips row 0";
}

// Each case starts the search after a given row and checks the row found, or -1 for none, together
// with the number of draws. A locked row costs one draw and opens on a multiple of 10,000; an
// unlocked row costs none. After row 30 with egypt set, 5 fails row 31 and row 32 opens without a
// draw: result 32, one drawn. Without aztec the full cast passes rows 28 and 29 with no draw at
// all, so 7 fails row 30 and 0 opens row 31.
TEST_F(Cast, RowSearch) {
    struct Case {
        const char* name;
        s32 full, aztec, egypt, after;
        std::vector<u32> randoms;
        s32 want, drawn;
    } cases[] = {
        {"short: the next row", 0, 0, 0, 1, {}, 2, 0},
        {"short: row 0 is the full cast's", 0, 0, 0, -1, {}, 1, 0},
        {"short: after row 8 the full-only rows are passed", 0, 1, 1, 8, {}, 30, 0},
        {"short: the four locked, no luck", 0, 0, 0, 8, {1, 1, 1, 1}, -1, 4},
        {"short: 1 in 10,000 shows body 13", 0, 0, 0, 8, {1, 20000}, 31, 2},
        {"short: zero is divisible too", 0, 0, 0, 8, {0}, 30, 1},
        {"short: 5,000 and 30,001 are not", 0, 0, 0, 8, {5000, 30001, 9999, 70000}, 33, 4},
        {"short: part 18 opens 13 and 14 only", 0, 1, 0, 31, {3, 10000}, 33, 2},
        {"short: part 19 opens 12 and 15 only", 0, 0, 1, 30, {5}, 32, 1},
        {"short: the end", 0, 1, 1, 33, {}, -1, 0},
        {"full: from row 0", 1, 0, 0, 0, {}, 1, 0},
        {"full: row 9 on", 1, 0, 0, 8, {}, 9, 0},
        {"full: 39 and 40 need part 18, no chance", 1, 0, 0, 27, {7, 0}, 31, 2},
        {"full: with part 18", 1, 1, 0, 27, {}, 28, 0},
        {"full: with part 18, row 29", 1, 1, 0, 28, {}, 29, 0},
    };
    for (const Case& c : cases) {
        full_actor_intro = c.full;
        castkit::aztec = c.aztec;
        castkit::egypt = c.egypt;
        castkit::randoms.assign(c.randoms.begin(), c.randoms.end());
        castkit::drawn = 0;
        EXPECT_EQ(castNextRow(c.after), c.want) << c.name;
        EXPECT_EQ(castkit::drawn, c.drawn) << c.name;
    }
}

TEST_F(Cast, BodyAndHeadSubstitutions) {
    struct Case {
        s32 row;
        std::vector<u32> randoms;
        s32 body, head;
    } cases[] = {
        {1, {5}, 22, 74}, {1, {6}, 23, 75}, {1, {7}, 24, 75}, {1, {8}, 25, 75},
        {1, {9}, 5, 78},  {2, {1}, 79, -1}, {2, {2}, 16, -1}, {3, {3}, 8, -1},
        {3, {0}, 9, -1},  {9, {}, 2, 102},  {4, {}, 11, -1},  {8, {}, 19, 69},
    };
    for (const Case& c : cases) {
        castkit::randoms.assign(c.randoms.begin(), c.randoms.end());
        // Neither 0 is an expected result, so an output the function failed to write would show
        // up.
        s32 body = 0, head = 0;
        castChooseBodyAndHead(c.row, &body, &head);
        EXPECT_EQ(body, c.body) << "row " << c.row;
        EXPECT_EQ(head, c.head) << "row " << c.row;
        // Every scripted value must have been used, which proves that the substitution really
        // drew; rows with an empty script take their body as given.
        EXPECT_TRUE(castkit::randoms.empty()) << "row " << c.row;
    }
}

// The same draw gives a different weapon once its unlock flag is set: 8 gives 191 with no flags
// but 187 with aztec. The flags are not interchangeable, since 9 still gives 191 with cradle and
// aztec both set, while 19 with egypt gives 208.
TEST_F(Cast, WeaponsNotEarnedBecomeRow191) {
    struct Case {
        s32 kind;
        u32 random;
        s32 cradle, aztec, egypt;
        s32 want;
    } cases[] = {
        {INTRO_WEAPON_PISTOL, 1, 0, 0, 0, 204},  {INTRO_WEAPON_PISTOL, 17, 0, 0, 0, 190 + 1},
        {INTRO_WEAPON_PISTOL, 7, 1, 0, 0, 190},  {INTRO_WEAPON_PISTOL, 8, 0, 0, 0, 191},
        {INTRO_WEAPON_PISTOL, 8, 0, 1, 0, 187},  {INTRO_WEAPON_PISTOL, 9, 1, 1, 0, 191},
        {INTRO_WEAPON_PISTOL, 19, 0, 0, 1, 208}, {INTRO_WEAPON_RIFLE, 3, 0, 0, 0, 207},
        {INTRO_WEAPON_RIFLE, 11, 0, 0, 0, 210},
    };
    for (const Case& c : cases) {
        script({c.random});
        castkit::cradle = c.cradle;
        castkit::aztec = c.aztec;
        castkit::egypt = c.egypt;
        EXPECT_EQ(castChooseWeapon(c.kind), c.want) << c.kind << " " << c.random;
    }
    script({});
    EXPECT_EQ(castChooseWeapon(INTRO_WEAPON_NONE), -1);
    // With no weapon wanted the stream must stay untouched, or the draws that follow would shift.
    EXPECT_EQ(castkit::drawn, 0);
}

// The JP fade rises over 30 ticks, holds, then falls from 150 to 180; the PAL one rises over 25
// and falls from 125 to 150. At tick 126 PAL gives (150 - 126) / 25 = 0.96, and at 165 JP gives
// (180 - 165) / 30 = 0.5. Past the end it stays at 0 rather than going negative.
TEST_F(Cast, Fade) {
    struct Case {
        s32 ticks;
        f32 jpn, pal;
    } cases[] = {
        {0, 0.0f, 0.0f},           {10, 1.0f / 3.0f, 0.4f},    {24, 0.8f, 0.96f},
        {25, 25.0f / 30.0f, 1.0f}, {29, 29.0f / 30.0f, 1.0f},  {30, 1.0f, 1.0f},
        {125, 1.0f, 1.0f},         {126, 1.0f, 0.96f},         {149, 1.0f, 0.04f},
        {150, 1.0f, 0.0f},         {151, 29.0f / 30.0f, 0.0f}, {165, 0.5f, 0.0f},
        {179, 1.0f / 30.0f, 0.0f}, {180, 0.0f, 0.0f},          {400, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(castFade(c.ticks), g_region.pal ? c.pal : c.jpn, 1e-6f) << c.ticks;
    }
}

// The root matrix: no turn, moved by (1, 2, 3).
Mtxf rootMatrix() {
    Mtxf m;
    matrix_4x4_set_identity(&m);
    m.m[3][0] = 1.0f;
    m.m[3][1] = 2.0f;
    m.m[3][2] = 3.0f;
    return m;
}

// The tolerance of 0.001 leaves room for the hand-worked values, some of which are rounded to four
// decimals.
void expectNear(const coord3d& got, f32 x, f32 y, f32 z, const char* what) {
    EXPECT_NEAR(got.x, x, 1e-3f) << what;
    EXPECT_NEAR(got.y, y, 1e-3f) << what;
    EXPECT_NEAR(got.z, z, 1e-3f) << what;
}

TEST_F(Cast, SmoothingWorkedByHand) {
    Mtxf root = rootMatrix();
    cast_rootpos_smoothed = {{0.0f, 0.0f, 0.0f}};
    cast_camera_reset = 1;
    // Restart at R = (10, 4, 20): S takes R's height, v = (10, 0, 20); both accumulators start
    // at their steady values, so S = R and T = (R + v + (1, 2, 3)) - R + R - (0, 10, 0).
    coord3d t = castSmoothCamera({{10.0f, 4.0f, 20.0f}}, &root, 1, 1.0f);
    // The restart must clear its own flag. Were it still set, the next call would restart again
    // instead of smoothing from the accumulators this call left.
    EXPECT_EQ(cast_camera_reset, 0);
    expectNear(cast_rootpos_smoothed, 10.0f, 4.0f, 20.0f, "S after the restart");
    expectNear(t, 11.0f, -8.0f, 23.0f, "T after the restart");
    // The root moves by (2, 0, 0) in one tick: v = (2, 0, 0), P = (3, 2, 3).
    t = castSmoothCamera({{12.0f, 4.0f, 20.0f}}, &root, 1, 1.0f);
    if (g_region.pal) {
        // accV = 0.9403 (10, 0, 20) / 0.0597 + v; 0.0597 accV = (9.5224, 0, 18.806).
        expectNear(cast_rootvel_smoothed, 9.5224f, 0.0f, 18.806f, "PAL velocity");
        expectNear(cast_rootpos_smoothed, 19.5224f, 4.0f, 38.806f, "PAL S");
        // e = (-16.5224, -2, -35.806); 0.9403 (1, -2, 3) + 0.0597 e.
        expectNear(cast_target_smoothed, -0.04608728f, -2.0f, 0.6832818f, "PAL target");
        expectNear(t, 19.47631272f, -8.0f, 39.4892818f, "PAL T");
    } else {
        // accV = 0.95 (200, 0, 400) + v = (192, 0, 380); 0.05 accV = (9.6, 0, 19).
        expectNear(cast_rootvel_smoothed, 9.6f, 0.0f, 19.0f, "velocity");
        // S advances by the smoothed velocity times the time step: 10 + 9.6 in x and 20 + 19 in z.
        // The height is not smoothed and stays at the root's 4.
        expectNear(cast_rootpos_smoothed, 19.6f, 4.0f, 39.0f, "S");
        // e = (3, 2, 3) - S = (-16.6, -2, -36); accT = 0.95 (20, -40, 60) + e = (2.4, -40, 21).
        expectNear(cast_target_smoothed, 0.12f, -2.0f, 1.05f, "target");
        // T is S plus the smoothed target, lowered by 10: 19.6 + 0.12 in x, 4 - 2 - 10 = -8 in y
        // and 39 + 1.05 in z.
        expectNear(t, 19.72f, -8.0f, 40.05f, "T");
    }
}

// The accumulators decay once per tick while S moves once by velocity times the whole step, so two
// ticks in one call differ from two calls of one tick. Here S.x = 10 + 2 * 9.1225 = 28.245.
TEST_F(Cast, SmoothingTwoTicksOfTwo) {
    if (g_region.pal) {
        GTEST_SKIP() << "worked in the JP build's constants";
    }
    Mtxf root = rootMatrix();
    cast_rootpos_smoothed = {{0.0f, 0.0f, 0.0f}};
    cast_camera_reset = 1;
    castSmoothCamera({{10.0f, 4.0f, 20.0f}}, &root, 1, 1.0f);
    // v = (2, 0, 0) / 2; accV = 0.95 (0.95 (200, 0, 400) + v) + v = (182.45, 0, 361).
    const coord3d t = castSmoothCamera({{12.0f, 4.0f, 20.0f}}, &root, 2, 2.0f);
    expectNear(cast_rootvel_smoothed, 9.1225f, 0.0f, 18.05f, "velocity");
    expectNear(cast_rootpos_smoothed, 28.245f, 4.0f, 56.1f, "S");
    // e = (2, 2, 3) - S; accT twice from (20, -40, 60): (-33.12775, -40, -49.395).
    expectNear(t, 26.5886125f, -8.0f, 53.63025f, "T");
}

// The velocity is a distance divided by the time step, so a step of 0 would turn it into infinity
// or NaN if it were divided regardless. S keeps its x and z of 5 but still takes the root's height
// of 4.
TEST_F(Cast, ATimeStepOfZeroMovesNothing) {
    Mtxf root = rootMatrix();
    cast_rootpos_smoothed = {{5.0f, 0.0f, 5.0f}};
    cast_camera_reset = 1;
    const coord3d t = castSmoothCamera({{10.0f, 4.0f, 20.0f}}, &root, 0, 0.0f);
    expectNear(cast_rootpos_smoothed, 5.0f, 4.0f, 5.0f, "S");
    EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
}

TEST_F(Cast, InitDrawsAnimationBodyAndCamera) {
    intro_character_index = 0;
    full_actor_intro = 1;
    // The timer and the reset flag start at the wrong values on purpose, so the checks below show
    // that init sets them.
    g_MenuTimer = 99;
    cast_camera_reset = 0;
    // Mirror bit, animation 19 (a rifle), then the camera's six fractions 0, 1/2, 1/4, 3/4, 0, 1/2.
    script({1, 41, 0, 0x80000000u, 0x40000000u, 0xC0000000u, 0, 0x80000000u});
    // Eight values are used: one for the mirror, one for the animation and six for the camera. The
    // animation is the draw modulo the count, 41 % 22 = 19, and a camera fraction is the draw over
    // 2^32, so 0x40000000 is 1/4.
    init_menu18_displaycast();
    EXPECT_EQ(castkit::drawn, 8) << "row 0's body and head are as given";
    EXPECT_EQ(intro_animation_count, 22u);
    EXPECT_EQ(randomly_selected_intro_animation, 19u);
    EXPECT_EQ(castkit::tracks, std::vector<s32>{2}) << "the full cast's first row starts the cast music";
    EXPECT_EQ(g_MenuTimer, 0);
    EXPECT_EQ(cast_camera_reset, 1);
    EXPECT_FLOAT_EQ(cast_camera_dist_start, 70.0f);
    EXPECT_FLOAT_EQ(cast_camera_dist_end, 110.0f);
    EXPECT_NEAR(cast_camera_angle_start, -kPi / 2.0f, 1e-5f);
    EXPECT_NEAR(cast_camera_angle_end, 0.2f * kPi, 1e-5f);
    EXPECT_FLOAT_EQ(cast_camera_height_start, -100.0f);
    EXPECT_FLOAT_EQ(cast_camera_height_end, 0.0f);
    EXPECT_EQ(cast_model, nullptr);
    // Later rows, and the short cast, leave the music alone.
    intro_character_index = 3;
    // The script is used up by now, so all draws from here on return 1. Only the track list
    // matters: row 3 of the full cast and row 0 of the short cast must each add nothing to it.
    init_menu18_displaycast();
    full_actor_intro = 0;
    intro_character_index = 0;
    init_menu18_displaycast();
    EXPECT_EQ(castkit::tracks.size(), 1u);
}

TEST_F(Cast, FadeRectangleAndCentredTexts) {
    font dummy{};
    // The pointers only need to be non-null, because the text fakes ignore the font.
    ptrFontZurichBold = &dummy;
    ptrFontZurichBoldChars = dummy.chars;
    std::vector<Gfx_le> dl(512);
    struct Case {
        s32 full, ticks;
        u32 shade, alpha; // the black rectangle's alpha, the texts'
    } cases[] = {
        {0, 60, 0, 255},
        {1, 60, 0, 255},
        // 15 ticks: 0.5 faded in at 60 Hz (127.5 truncated), 0.6 at 50 Hz.
        {0, 15, g_region.pal ? 102u : 127u, g_region.pal ? 153u : 127u},
        {0, 500, 255, 0},
    };
    for (const Case& c : cases) {
        castkit::texts.clear();
        castkit::boxes.clear();
        full_actor_intro = c.full;
        intro_character_index = 1; // texts 229, 232, 233
        g_MenuTimer = c.ticks;
        constructor_menu18_displaycast(dl.data());
        // The colour holds white in the upper three bytes and the alpha in the lowest.
        const u32 white = 0xFFFFFF00u | c.alpha;
        std::vector<castkit::Drawn> want;
        // The black rectangle covers the whole 440 by 330 screen and is drawn before the text
        // boxes. Its alpha runs opposite to that of the texts: at 15 PAL ticks the fade is 0.6,
        // giving 0.4 * 255 = 102 here and 0.6 * 255 = 153 for them.
        std::vector<castkit::Box> boxes = {{0, 0, 440, 330, c.shade}};
        // The first of the three texts belongs to the short cast alone; the full cast starts with
        // T232 at the same height as before.
        if (!c.full) {
            want.push_back({303, 108, "T229", white});
            boxes.push_back({303, 108, 327, 118, 0});
        }
        want.push_back({303, 152, "T232", white});
        boxes.push_back({303, 152, 327, 162, 0});
        want.push_back({303, 174, "T233", white});
        boxes.push_back({303, 174, 327, 184, 0});
        EXPECT_EQ(castkit::texts, want) << c.full << " " << c.ticks;
        EXPECT_EQ(castkit::boxes, boxes) << c.full << " " << c.ticks;
    }
    // The font is a local of this test, so the globals must not keep pointing at it after the
    // return.
    ptrFontZurichBold = nullptr;
    ptrFontZurichBoldChars = nullptr;
}

TEST_F(Cast, HoldThenNextRowOrTheEnd) {
    // The hold ends exactly where castFade reaches 0, so the row changes while the screen is
    // black.
    const s32 hold = g_region.pal ? 150 : 180;
    // Within the hold a button of controller 1 leaves the short cast for the file select.
    full_actor_intro = 0;
    intro_character_index = 1;
    g_MenuTimer = hold - 1;
    g_ContData[0].buttonspressed[0] = CONT_B;
    interface_menu18_displaycast();
    EXPECT_EQ(menu_update, MENU_FILE_SELECT);
    // The full cast ignores it.
    menu_update = MENU_INVALID;
    full_actor_intro = 1;
    g_MenuTimer = hold - 1;
    interface_menu18_displaycast();
    EXPECT_EQ(menu_update, MENU_INVALID);
    // With the button released, the changes that follow can only come from the timer.
    g_ContData[0].buttonspressed[0] = 0;
    // One tick past the hold: the next row through the pause.
    g_MenuTimer = hold;
    interface_menu18_displaycast();
    EXPECT_EQ(menu_update, MENU_DISPLAY_CAST);
    EXPECT_EQ(intro_character_index, 2);
    // The short cast's end: a demo, and the index back at 0.
    menu_update = MENU_INVALID;
    full_actor_intro = 0;
    intro_character_index = 33;
    g_MenuTimer = hold;
    interface_menu18_displaycast();
    // Row 33 is the last one, so the search finds nothing and the short cast starts a demo without
    // requesting a menu itself.
    EXPECT_EQ(castkit::demos, 1);
    EXPECT_EQ(intro_character_index, 0);
    EXPECT_EQ(menu_update, MENU_INVALID);
    // The full cast's end: the mission select, pointer at (212, 270).
    full_actor_intro = 1;
    intro_character_index = 33;
    g_MenuTimer = hold;
    interface_menu18_displaycast();
    EXPECT_EQ(full_actor_intro, 0);
    EXPECT_EQ(intro_character_index, 0);
    EXPECT_EQ(menu_update, MENU_MISSION_SELECT);
    EXPECT_FLOAT_EQ(cursor_h_pos, 212.0f);
    EXPECT_FLOAT_EQ(cursor_v_pos, 270.0f);
    // The count is unchanged from the short cast's end, so the full cast's end started no demo.
    EXPECT_EQ(castkit::demos, 1);
}

} // namespace
