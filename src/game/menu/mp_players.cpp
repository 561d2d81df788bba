// The multiplayer per-player pages: character, handicap and control style.
#include "game/menu/mp_players.h"

#include "PR/gu.h"
#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/mp_setup.h"
#include "game/menu/savefile.h"
#include "game/stage/bg_draw.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "mods/rommod.h"

namespace {

// Runs the multiplayer setup pages on which each player picks a character, a handicap and a
// control style, and answers questions about those picks. On a page, an interface function reads
// the controllers and changes the per-player arrays, and a constructor function draws from the
// same arrays. The pages share player_has_selected_char as their confirmation flag and go on to
// the options menu once the playing players have confirmed. The init functions clear that flag
// first; left set from an earlier page, it could end the next one at once.
constexpr MP_selectable_chars generic(s32 row, s16 head, u8 gender) {
    return {static_cast<u16>(163 + row), gender, 14, 5, head, 1.0446f};
}

} // namespace

// The row index is the character number kept in player_char. The selectable count opens the table
// from the front, 8 rows, 33 rows or all of them, so moving a row changes who is available. The
// argument of generic equals the row's own index: generic(34, ...) stands at 34 and begins with
// 163 + 34 = 197, following the 196 before it.
const MP_selectable_chars mp_chr_setup[MP_CHAR_COUNT] = {
    {184, 1, 0, 5, 78, 1.0f},
    {191, 0, 9, 16, 78, 0.9661f},
    {188, 1, 6, 8, 78, 1.0f},
    {190, 0, 8, 11, 78, 1.0f},
    {187, 1, 5, 7, 78, 1.0778f},
    {186, 1, 4, 6, 78, 0.9702f},
    {189, 1, 7, 10, 78, 0.9324f},
    {185, 1, 15, 19, 69, 1.0f},
    {194, 0, 12, 14, 78, 1.0f},
    {193, 1, 11, 13, 78, 1.199f},
    {195, 1, 13, 15, 78, 0.7878f},
    {192, 1, 10, 12, 78, 1.0f},
    {287, 1, 14, 2, 46, 1.0f},
    {288, 1, 14, 3, 42, 1.0f},
    {289, 1, 14, 35, 51, 1.0f},
    {289, 0, 14, 28, 70, 1.0f},
    {290, 1, 14, 18, 45, 1.0f},
    {291, 1, 14, 17, 63, 1.0f},
    {292, 1, 14, 20, 47, 1.0f},
    {293, 1, 14, 36, 44, 1.0f},
    {294, 1, 14, 1, 67, 1.0f},
    {295, 0, 14, 29, 71, 1.0f},
    {295, 1, 14, 33, 62, 1.0f},
    {295, 1, 14, 34, 52, 1.0f},
    {295, 1, 14, 32, 49, 1.0f},
    {296, 1, 14, 19, 55, 1.0f},
    {297, 1, 14, 38, 54, 1.0f},
    {296, 1, 14, 37, 65, 1.0f},
    {298, 1, 14, 21, 43, 1.0f},
    {299, 1, 14, 0, 64, 1.0f},
    {300, 1, 14, 4, 50, 1.0f},
    {301, 1, 14, 39, 56, 1.0f},
    {301, 0, 14, 40, 73, 1.0f},
    {196, 0, 14, 27, 71, 0.8853f},
    generic(34, 42, 1),
    generic(35, 45, 1),
    generic(36, 46, 1),
    generic(37, 51, 1),
    generic(38, 47, 1),
    generic(39, 50, 0),
    generic(40, 63, 1),
    generic(41, 52, 1),
    generic(42, 62, 1),
    generic(43, 67, 1),
    generic(44, 43, 1),
    generic(45, 44, 1),
    generic(46, 48, 1),
    generic(47, 49, 1),
    generic(48, 53, 1),
    generic(49, 54, 1),
    generic(50, 55, 1),
    generic(51, 56, 1),
    generic(52, 57, 1),
    generic(53, 58, 1),
    generic(54, 59, 1),
    generic(55, 60, 1),
    generic(56, 61, 1),
    generic(57, 64, 1),
    generic(58, 65, 1),
    generic(59, 68, 1),
    generic(60, 70, 0),
    generic(61, 71, 0),
    generic(62, 72, 0),
    generic(63, 73, 0),
};

// Apart from the two end rows, neighbours differ by a factor of 1.3: 1.69 is 1.3 squared and
// 0.591716 is 1 / 1.69. A higher index means a smaller modifier.
const MP_handicap_menu MP_handicap_table[MP_HANDICAP_COUNT] = {
    {61, 10.0f},      {62, 2.8561f},   {63, 2.197f},     {64, 1.69f},      {65, 1.3f}, {66, 1.0f},
    {67, 0.7692308f}, {68, 0.591716f}, {69, 0.4551662f}, {70, 0.3501278f}, {71, 0.1f},
};

// Rows 0 to 3 use one controller and rows 4 to 7 use two; stepStyle depends on that split in its
// comparisons with 3 and 4.
const MP_controller_configuration_menu MP_controller_configuration_table[8] = {
    {277, 0, 1}, {278, 1, 1}, {279, 2, 1}, {280, 3, 1}, {281, 4, 2}, {282, 5, 2}, {283, 6, 2}, {284, 7, 2},
};

// -1 means no character chosen yet; rowOf then falls back to the player's number.
s32 player_char[4] = {-1, -1, -1, -1};
s32 player_handicap[4] = {MP_HANDICAP_DEFAULT, MP_HANDICAP_DEFAULT, MP_HANDICAP_DEFAULT, MP_HANDICAP_DEFAULT};
s32 controlstyle_player[4] = {};
s32 num_chars_selectable_mp = 8;
s32 player_has_selected_char[4] = {};
// The highlighted character, which the strip slides towards.
s32 mp_char_cur_select_player[4] = {};
// The strip's position is this portrait number times 84 plus the scroll offset, which stripStep
// keeps between 0 and 83.
s32 mp_char_prev_select_player[4] = {};
s32 mp_char_select_scroll_offset[4] = {};
// Enlargement of the centre portrait, from 0 to kZoomFull.
s32 size_mp_select_image_player[4] = {};
// 1 once the stick has been back in the middle, so that its next deflection counts.
s32 mp_stick_latch[4] = {};

namespace {

constexpr u16 kChoose = CONT_A | CONT_G | CONT_START;
// In libultra's naming CONT_C and CONT_F are the left and right C buttons, so they act like the
// control pad.
constexpr u16 kLeft = CONT_LEFT | CONT_C;
constexpr u16 kRight = CONT_RIGHT | CONT_F;
constexpr s16 kSfxTab = 199;
constexpr s32 kZoomFull = 11;
// Has to divide kPortraitPitch (84 / 12 = 7 frames per portrait); otherwise the strip would step
// over its target and swing back and forth.
constexpr s32 kStripStep = 12;
constexpr s32 kPortraitPitch = 84;
constexpr s32 kCharsStory = 8;
constexpr s32 kCharsAfterPart17 = 33;
constexpr s32 kPartOpeningChars = 17;
constexpr u32 kBlack = 0x000000FF;

void sfx() {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), kSfxTab, nullptr);
}

s32 players() {
    return gamemode == GAMEMODE_MULTI ? selected_num_players : 1;
}

// Gives a valid row for any input: a player without a choice gets the row of his own number, a
// player outside 0 to 3 gets row 0.
s32 rowOf(s32 player) {
    if (player < 0 || player > 3) {
        return 0;
    }
    const s32 c = player_char[player];
    return c >= 0 && c < MP_CHAR_COUNT ? c : player;
}

// The player's area of the 440 × 330 screen.
struct Area {
    s32 left, top, right, bottom, cx, cy;
};
// Up to two players get full-width halves, more get quarters. Player 1 of two has {44, 175, 382,
// 305, 213, 240}; player 2 of four has row 1, column 0 and so {44, 175, 207, 305, 125, 240}.
Area areaOf(s32 p) {
    const s32 row = players() <= 2 ? p & 1 : p >> 1;
    const s32 top = row ? 175 : 35, bottom = row ? 305 : 165, cy = row ? 240 : 100;
    if (players() <= 2) {
        return {44, top, 382, bottom, 213, cy};
    }
    const s32 col = p & 1;
    return {col ? 219 : 44, top, col ? 382 : 207, bottom, col ? 300 : 125, cy};
}

// A direction this frame for player p: -1 left, 1 right, 0 none; `button` tells a press from
// a stick move. The stick counts once each time it leaves its middle range.
s32 direction(s32 p, bool* button) {
    // Buttons go before the stick and leave its latch alone; with left and right pressed together,
    // left wins.
    const u16 pressed = joyGetButtonsPressedThisFrame(static_cast<s8>(p), 0xFFFF);
    *button = false;
    if (pressed & kLeft) {
        *button = true;
        return -1;
    }
    if (pressed & kRight) {
        *button = true;
        return 1;
    }
    // -1 and 0 count as the middle and set the latch again. Of the other results 1 is right and
    // the rest is left.
    const s32 m = joyGetStickXInRange(static_cast<s8>(p), -2, 1);
    if (m == -1 || m == 0) {
        mp_stick_latch[p] = 1;
        return 0;
    }
    if (!mp_stick_latch[p]) {
        return 0;
    }
    // Used up here, so a stick held to the right gives 1 in the first frame and 0 until it has
    // been back in the middle.
    mp_stick_latch[p] = 0;
    return m == 1 ? 1 : -1;
}

Gfx_le* text(Gfx_le* gdl, s32 x, s32 y, const char* s, u32 colour) {
    // Callers may pass a null string for a value without a text; the display list then comes back
    // unchanged.
    if (s == nullptr || ptrFontZurichBold == nullptr) {
        return gdl;
    }
    return frontPrintText(gdl, &x, &y, s, ptrFontZurichBoldChars, ptrFontZurichBold, static_cast<s32>(colour),
                          viGetX(), viGetY(), 0, 0);
}

// Text centred on x with its top at y; its height in *h when asked.
Gfx_le* centred(Gfx_le* gdl, s32 x, s32 y, const char* s, u32 colour) {
    s32 w = 0, h = 0;
    if (s != nullptr && ptrFontZurichBold != nullptr) {
        textMeasure(&h, &w, s, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    }
    // Without a string or font the width stays 0, and text draws nothing.
    return text(gdl, x - w / 2, y, s, colour);
}

s32 textHeight(const char* s) {
    s32 w = 0, h = 0;
    if (s != nullptr && ptrFontZurichBold != nullptr) {
        textMeasure(&h, &w, s, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    }
    return h;
}

void showFolder() {
    Model* inst = walletinst[0];
    // All switches go off first, so none shown by another menu stays visible here.
    disable_all_switches(inst);
    set_item_visibility_in_objinstance(inst, SW_TABS, 1);
    set_item_visibility_in_objinstance(inst, 42, 1);
}

bool allConfirmed() {
    // Looks only at the playing players; the flags of unused slots do not hold the page up.
    for (s32 p = 0; p < players() && p < 4; p++) {
        if (!player_has_selected_char[p]) {
            return false;
        }
    }
    return true;
}

// A confirmed player withdraws with B; an unconfirmed one confirms with A, Z or START.
// Returns whether the player is (still) confirmed.
bool confirmation(s32 p) {
    const u16 pressed = joyGetButtonsPressedThisFrame(static_cast<s8>(p), 0xFFFF);
    if (player_has_selected_char[p]) {
        if (pressed & CONT_B) {
            player_has_selected_char[p] = 0;
            sfx();
        }
        return true;
    }
    if (pressed & kChoose) {
        player_has_selected_char[p] = 1;
        sfx();
        return true;
    }
    return false;
}

void pageFooter() {
    showFolder();
    frontUpdateControlStickPosition();
    // Runs after the callers' player loops, so the last confirmation leaves the page in the same
    // frame, while a withdrawal in that frame keeps it open.
    if (allConfirmed()) {
        frontChangeMenu(MENU_MP_OPTIONS, 0);
    }
}

// The strip of player p one step towards its highlighted character.
void stripStep(s32 p) {
    const s32 target = mp_char_cur_select_player[p] * kPortraitPitch;
    // Both positions are in pixels along the whole strip: portrait 4 with offset 72 is at 4 * 84 +
    // 72 = 408.
    const s32 at = mp_char_prev_select_player[p] * kPortraitPitch + mp_char_select_scroll_offset[p];
    if (target < at) {
        mp_char_select_scroll_offset[p] -= kStripStep;
        // Borrows from the portrait number: an offset of 0 becomes -12, then 72 on the portrait
        // before, which is the same place.
        if (mp_char_select_scroll_offset[p] < 0) {
            mp_char_select_scroll_offset[p] += kPortraitPitch;
            mp_char_prev_select_player[p]--;
        }
    } else if (target > at) {
        mp_char_select_scroll_offset[p] += kStripStep;
        // The carry to the right: 72 + 12 = 84 becomes offset 0 on the next portrait.
        if (mp_char_select_scroll_offset[p] > kPortraitPitch - 1) {
            mp_char_select_scroll_offset[p] -= kPortraitPitch;
            mp_char_prev_select_player[p]++;
        }
    }
}

} // namespace

// The number of selectable characters is not touched, so an opened full table stays open.
void mpPlayersSetBootValues(void) {
    for (s32 p = 0; p < 4; p++) {
        player_char[p] = -1;
        player_handicap[p] = MP_HANDICAP_DEFAULT;
        controlstyle_player[p] = 0;
        player_has_selected_char[p] = 0;
        mp_char_cur_select_player[p] = mp_char_prev_select_player[p] = 0;
        mp_char_select_scroll_offset[p] = size_mp_select_image_player[p] = 0;
        mp_stick_latch[p] = 0;
    }
}

u16 get_player_mp_char_head(s32 player) {
    return static_cast<u16>(mp_chr_setup[rowOf(player)].head);
}
u16 get_player_mp_char_body(s32 player) {
    return static_cast<u16>(mp_chr_setup[rowOf(player)].body);
}
u8 get_player_mp_char_gender(s32 player) {
    return mp_chr_setup[rowOf(player)].gender;
}
f32 get_player_mp_char_height(s32 player) {
    return mp_chr_setup[rowOf(player)].pov;
}

f32 get_player_mp_handicap(s32 player) {
    // A bad player number or a stored index outside the table gives the default handicap.
    const s32 h = player >= 0 && player < 4 ? player_handicap[player] : MP_HANDICAP_DEFAULT;
    return MP_handicap_table[h >= 0 && h < MP_HANDICAP_COUNT ? h : MP_HANDICAP_DEFAULT].damage_modifier;
}

u32 get_player_control_style(s32 player) {
    return player >= 0 && player < 4 ? static_cast<u32>(controlstyle_player[player]) : 0;
}

void unlock_all_mp_chars(void) {
    // init_menu0f_mpcharsel leaves this value alone, so the folder's progress does not shrink the
    // list again.
    num_chars_selectable_mp = MP_CHAR_COUNT;
}

// Only confirmed choices count; a player_char remembered from an earlier visit blocks nobody.
bool get_players_who_have_selected_mp_char(s32 character) {
    for (s32 p = 0; p < players() && p < 4; p++) {
        if (player_has_selected_char[p] && player_char[p] == character) {
            return true;
        }
    }
    return false;
}

// Fades over the 40 pixels inside each edge. With left 51, x = 61 gives 6 * 10 + 15 = 75 and x =
// 90 gives 249; from x = 91 the value is 255 until the right edge comes near.
s32 frontCalculateCharacterImageAlpha(s32 x, s32 left, s32 right) {
    if (x <= left || x >= right) {
        return 0;
    }
    if (x - left < 40) {
        return 6 * (x - left) + 15;
    }
    if (right - x < 40) {
        return 6 * (right - x) + 15;
    }
    return 255;
}

// Draws the portrait as four textured quads, two by two around x. Without the three allocations or
// the image table nothing is added to the display list.
Gfx_le* frontRenderCharacterPortrait(Gfx_le* gdl, s32 left, s32 right, s32 x, s32 y, s32 character,
                                     s32 zoom) {
    if (character < 0 || character >= MP_CHAR_COUNT || mpcharselimages == nullptr) {
        return gdl;
    }
    Mtx* projection = dynAllocateMatrix();
    Mtx* turn = dynAllocateMatrix();
    auto* v = static_cast<Vertex*>(dynAllocateVertices(16));
    if (projection == nullptr || turn == nullptr || v == nullptr) {
        return gdl;
    }
    guOrtho(projection, 0.0f, 440.0f, 0.0f, 330.0f, 1.0f, 10.0f, 1.0f);
    guRotate(turn, 180.0f, 1.0f, 0.0f, 0.0f);
    // Appends one display-list command and moves on; gdl is captured by reference, so the value
    // returned at the end includes it.
    const auto put = [&](u64 w0, u64 w1) {
        gdl->w0 = w0;
        gdl->w1 = w1;
        gdl++;
    };
    put(0x01030040u, reinterpret_cast<uintptr_t>(projection));
    put(0x01020040u, reinterpret_cast<uintptr_t>(turn));
    // The bottom edge stays at y + 42 whatever the zoom, because mid rises as much as tall grows.
    // Zoom 0 is 70 by 84 pixels; zoom 11 is 92 by 106, with its top at y - 64.
    const s32 half = 35 + zoom, tall = 42 + zoom, mid = y - zoom;
    const s32 xs[3] = {x - half, x, x + half};
    const s32 ys[3] = {mid - tall, mid, mid + tall};
    // Darkens a character somebody has confirmed, but only at normal size, so the player's own
    // enlarged portrait stays bright.
    const u8 shade = zoom == 0 && get_players_who_have_selected_mp_char(character) ? 110 : 255;
    const s32 group = mp_chr_setup[character].select_photo;
    for (s32 q = 0; q < 4; q++) {
        // q runs top left, top right, bottom left, bottom right, and the four images of a photo
        // group are taken in that order.
        const s32 cx = q & 1, cy = q >> 1;
        Vertex* quad = v + 4 * q;
        // Corner order as a screen quad takes it: right-bottom, left-bottom, left-top, right-top.
        const s32 corner[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
        for (s32 k = 0; k < 4; k++) {
            const s32 px = xs[cx + corner[k][0]], py = ys[cy + corner[k][1]];
            Vertex& e = quad[k];
            e = Vertex{};
            // The half-turn about x: screen y runs down from 330, z lies between near and far.
            e.coord.x = static_cast<s16>(px);
            // The half-turn negates this: a screen y of 100 becomes -230 here and 230 above the
            // bottom edge of the projection.
            e.coord.y = static_cast<s16>(py - 330);
            e.coord.z = 5;
            e.s = static_cast<s16>(corner[k][0] * 4096);
            e.t = static_cast<s16>(corner[k][1] * 4096);
            e.r = e.g = e.b = shade;
            // Set for each corner, so a portrait crossing the edge of its area fades gradually; an
            // enlarged one is opaque throughout.
            e.a = static_cast<u8>(zoom > 0 ? 255 : frontCalculateCharacterImageAlpha(px, left, right));
        }
        texSelect(&gdl, &mpcharselimages[group * 4 + q], 2, ZBUF_OFF, 0);
        put(0x04300040u, reinterpret_cast<uintptr_t>(quad));
        put(0xB1000032u, 0x00002010u);
    }
    return gdl;
}

// Character page, menu 15.

void init_menu0f_mpcharsel(void) {
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    tab_start_selected = tab_next_selected = tab_prev_selected = 0;
    const u32 cap = rommodTextureCap(3000);
    if (mpcharselimages != nullptr) {
        for (s32 c = 0; c < MP_CHAR_COUNT; c++) {
            for (s32 k = 0; k < 4; k++) {
                const s32 tex = mpcharselimages[mp_chr_setup[c].select_photo * 4 + k].index;
                // The sign is tested before the cast, which would turn a negative number into a
                // huge unsigned one.
                if (tex >= 0 && static_cast<u32>(tex) < cap) {
                    texLoadFromTextureNum(tex, nullptr);
                }
            }
        }
    }
    // A list already opened in full is not cut back to what the folder has earned.
    if (num_chars_selectable_mp != MP_CHAR_COUNT) {
        num_chars_selectable_mp = fileIsStageUnlockedAtDifficulty(selected_folder_num, kPartOpeningChars,
                                                                  0) == STAGESTATUS_COMPLETED
                                      ? kCharsAfterPart17
                                      : kCharsStory;
        // Only characters the count no longer reaches move (past 7, or past 32 once 33 are open).
        for (s32 p = 0; p < 4; p++) {
            // A player without a choice has -1, which is below the count, and is skipped as well.
            if (player_char[p] < num_chars_selectable_mp) {
                continue;
            }
            for (s32 c = 0; c < kCharsStory; c++) {
                // Sees only confirmed players, so it relies on the flags still being as the last
                // page left them; the loop that clears them has to stay below. With eight
                // candidates and four players a free one is found.
                if (!get_players_who_have_selected_mp_char(c)) {
                    player_char[p] = c;
                    break;
                }
            }
        }
    }
    for (s32 p = 0; p < 4; p++) {
        // Players without a choice start on their own number, so the four begin on different
        // portraits.
        const s32 c = player_char[p] >= 0 ? player_char[p] : p;
        mp_char_cur_select_player[p] = mp_char_prev_select_player[p] = c;
        mp_char_select_scroll_offset[p] = 0;
        size_mp_select_image_player[p] = 0;
        player_has_selected_char[p] = 0;
    }
    load_wallettolv();
}

// Takes each player through choosing, enlarging and, after B, shrinking again. The page ends when
// all playing players are confirmed and fully enlarged.
void interface_menu0F_mpcharsel(void) {
    menuSet3DView();
    bool allReady = true;
    for (s32 p = 0; p < players() && p < 4; p++) {
        s32& zoom = size_mp_select_image_player[p];
        s32& cur = mp_char_cur_select_player[p];
        const u16 pressed = joyGetButtonsPressedThisFrame(static_cast<s8>(p), 0xFFFF);
        if (player_has_selected_char[p]) {
            // Enlarging goes on only while the centre portrait is the chosen one; a choice made
            // during a longer slide waits for the strip.
            if (mp_char_prev_select_player[p] == cur && zoom < kZoomFull) {
                zoom++;
            }
            if (pressed & CONT_B) {
                player_has_selected_char[p] = 0;
                sfx();
            }
        } else if (zoom > 0) {
            // After a withdrawal the portrait shrinks by one step per frame, and input for a new
            // choice is not read until it is back at 0.
            zoom--;
        } else {
            bool button = false;
            const s32 dir = direction(p, &button);
            if (button) {
                cur += dir;
                // Buttons work even while the strip slides: the highlight runs ahead, held within
                // the selectable rows, and stripStep catches up.
                cur = cur < 0 ? 0 : cur > num_chars_selectable_mp - 1 ? num_chars_selectable_mp - 1 : cur;
            } else if (pressed & kChoose) {
                // A character confirmed by another player cannot be taken. If two choose it in one
                // frame, the lower player number gets it, since the loop reaches him first.
                if (!get_players_who_have_selected_mp_char(cur)) {
                    player_has_selected_char[p] = 1;
                    player_char[p] = cur;
                    // Starting at 1 instead of 0 takes the player out of the idle state that the
                    // drawing code tests.
                    zoom = 1;
                    sfx();
                }
            } else if (dir != 0 && mp_char_select_scroll_offset[p] == 0) {
                // The stick moves the highlight only from an offset of 0. A flick during a slide
                // is lost, because direction has already used up the latch.
                const s32 next = cur + dir;
                if (next >= 0 && next < num_chars_selectable_mp) {
                    cur = next;
                    if (dir < 0) {
                        // Already one step to the left: from portrait 5, anchor 4 with offset 72
                        // gives 408, which is 5 * 84 - 12. Setting the offset without lowering the
                        // anchor would make the strip jump.
                        mp_char_select_scroll_offset[p] = 72;
                        mp_char_prev_select_player[p]--;
                    } else {
                        mp_char_select_scroll_offset[p] = 12;
                    }
                }
            }
        }
        stripStep(p);
        // Tested after this frame's input, so pressing B at full size still keeps the page open.
        allReady = allReady && player_has_selected_char[p] && zoom == kZoomFull;
    }
    showFolder();
    frontUpdateControlStickPosition();
    if (allReady) {
        frontChangeMenu(MENU_MP_OPTIONS, 0);
    }
}

Gfx_le* constructor_menu0F_mpcharsel(Gfx_le* gdl) {
    gdl = mpDrawPlayerPageFrame(gdl);
    for (s32 p = 0; p < players() && p < 4; p++) {
        const Area a = areaOf(p);
        // The fade edges lie 7 pixels inside the area on the left and 8 on the right: 44 + 7 = 51
        // and 382 - 8 = 374.
        s32 clipLeft = 51, clipRight = 374;
        if (players() > 2) {
            clipLeft = (p & 1) ? 226 : 51;
            clipRight = (p & 1) ? 374 : 199;
        }
        // Limits drawing to this player's area, so the strip cannot run into a neighbour's.
        gdl = bgScissorCurrentPlayerView(gdl, a.left, a.top, a.right, a.bottom);
        const bool idle = !player_has_selected_char[p] && size_mp_select_image_player[p] == 0;
        if (idle) {
            gdl = centred(gdl, a.cx, a.top, frontGetTitleText(85), kBlack);
        }
        const s32 cur = mp_char_cur_select_player[p];
        if (cur >= 0 && cur < MP_CHAR_COUNT) {
            // The name's top is 15 pixels above the bottom of the area: 165 - 15 = 150 or 305 - 15
            // = 290.
            gdl = centred(gdl, a.cx, a.cy == 100 ? 150 : 290,
                          frontGetTitleText(mp_chr_setup[cur].text_preset), kBlack);
        }
        const s32 anchor = mp_char_prev_select_player[p];
        // A growing offset moves the strip left, bringing the portrait on the right to the centre.
        const s32 x = a.cx - mp_char_select_scroll_offset[p];
        gdl = frontRenderCharacterPortrait(gdl, clipLeft, clipRight, x, a.cy, anchor,
                                           size_mp_select_image_player[p]);
        // The neighbours disappear once the player has chosen and the strip has arrived, leaving
        // the enlarged portrait alone.
        if (idle || anchor != cur) {
            for (s32 d = 1; d <= 3; d++) {
                for (s32 side : {-1, 1}) {
                    const s32 c = anchor + side * d;
                    if (c >= 0 && c < num_chars_selectable_mp) {
                        // Neighbours are drawn at zoom 0; at 84 pixels apart and 70 wide they
                        // leave gaps of 14.
                        gdl = frontRenderCharacterPortrait(gdl, clipLeft, clipRight,
                                                           x + side * d * kPortraitPitch, a.cy, c, 0);
                    }
                }
            }
        }
    }
    // The cursor may be anywhere on the screen, so the last player's clipping has to be lifted
    // before it is drawn.
    gdl = bgScissorCurrentPlayerView(gdl, 0, 0, viGetX(), viGetY());
    gdl = combiner_bayer_lod_perspective(gdl);
    return frontDrawCursor(gdl);
}

// Handicap page, menu 16, and the control-style page, menu 17.

void init_menu10_mphandicap(void) {
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    tab_start_selected = tab_next_selected = tab_prev_selected = 0;
    for (s32 p = 0; p < 4; p++) {
        player_has_selected_char[p] = 0;
        // A stick still held from the previous page does nothing until it has been back in the
        // middle.
        mp_stick_latch[p] = 0;
    }
    load_wallettolv();
}

void interface_menu10_mphandicap(void) {
    menuSet3DView();
    for (s32 p = 0; p < players() && p < 4; p++) {
        if (player_has_selected_char[p]) {
            // A confirmed player can only withdraw; his value stays fixed until then.
            confirmation(p);
            continue;
        }
        bool button = false;
        const s32 dir = direction(p, &button);
        s32& h = player_handicap[p];
        // Stops at both ends of the table without wrapping. Right raises the index and so lowers
        // the damage modifier.
        h = h + dir < 0 ? 0 : h + dir > MP_HANDICAP_COUNT - 1 ? MP_HANDICAP_COUNT - 1 : h + dir;
        // Follows the step, so a direction and a confirmation in the same frame both take effect.
        confirmation(p);
    }
    pageFooter();
}

namespace {

// Shared drawing of the handicap and control-style pages; value supplies the text for a player and
// may return null.
Gfx_le* perPlayerPage(Gfx_le* gdl, s32 title, const char* (*value)(s32 player)) {
    gdl = mpDrawPlayerPageFrame(gdl);
    for (s32 p = 0; p < players() && p < 4; p++) {
        const Area a = areaOf(p);
        gdl = bgScissorCurrentPlayerView(gdl, a.left, a.top, a.right, a.bottom);
        const char* v = value(p);
        const s32 h = textHeight(v);
        // The heading disappears on confirmation, which is what shows that the player is ready.
        if (!player_has_selected_char[p]) {
            gdl = centred(gdl, a.cx, a.cy - h / 2 - 15, frontGetTitleText(title), kBlack);
        }
        // The heading and the value are 30 pixels apart around the centre: with a height of 20 and
        // cy 100 their tops are at 75 and 105.
        gdl = centred(gdl, a.cx, a.cy - h / 2 + 15, v, kBlack);
    }
    gdl = bgScissorCurrentPlayerView(gdl, 0, 0, viGetX(), viGetY());
    gdl = combiner_bayer_lod_perspective(gdl);
    return frontDrawCursor(gdl);
}

const char* handicapText(s32 p) {
    const s32 h = player_handicap[p];
    // An index outside the table gives null, which draws as nothing.
    return h >= 0 && h < MP_HANDICAP_COUNT ? frontGetTitleText(MP_handicap_table[h].text) : nullptr;
}

const char* styleText(s32 p) {
    const s32 s = controlstyle_player[p];
    return s >= 0 && s < 8 ? frontGetTitleText(MP_controller_configuration_table[s].text) : nullptr;
}

// One left or right step of player p's control style, keeping the two-controller styles to
// two players on four controllers.
void stepStyle(s32 p, s32 dir) {
    const s32 n = players();
    // Only in this case can a step go from style 3 to style 4, and only player 0 can make it.
    const bool pairs = n == 2 && joyGetControllerCount() == 4;
    s32& s = controlstyle_player[p];
    s32& s0 = controlstyle_player[0];
    s32& s1 = controlstyle_player[1];
    if (dir < 0 && s > 0) {
        if (pairs && p == 1) {
            // While player 0 has a two-controller style, player 1 cannot go below 4, so 5 becomes
            // 4 and 4 stays.
            if (s0 <= 3 || s1 > 4) {
                s--;
            }
        } else {
            s--;
        }
        // Player 0 stepping from 4 to 3 takes player 1 out of the two-controller styles as well,
        // back to style 0.
        if (pairs && p == 0 && s0 <= 3 && s1 > 3) {
            s1 = 0;
        }
    } else if (dir > 0) {
        if (pairs && p == 0) {
            if (s < 7) {
                s++;
            }
        } else if (s < 3 || (s >= 4 && s < 7)) {
            s++;
        }
        // The counterpart on the way up: when player 0 reaches 4, a player 1 still on 0 to 3 is
        // moved to 4.
        if (p == 0 && s0 == 4 && s1 <= 3) {
            s1 = 4;
        }
    }
}

} // namespace

Gfx_le* constructor_menu10_mphandicap(Gfx_le* gdl) {
    return perPlayerPage(gdl, 86, handicapText);
}

void interface_menu11_mpcontrols(void) {
    menuSet3DView();
    for (s32 p = 0; p < players() && p < 4; p++) {
        if (player_has_selected_char[p]) {
            confirmation(p);
            continue;
        }
        bool button = false;
        const s32 dir = direction(p, &button);
        if (dir != 0) {
            stepStyle(p, dir);
        }
        confirmation(p);
    }
    // Checked every frame, after the steps and before the footer, so a controller pulled out on
    // this page sends both players back to style 0 before the page can be left. Only players 0 and
    // 1 can step into the two-controller styles.
    if (joyGetControllerCount() != 4) {
        for (s32 p = 0; p < 2; p++) {
            if (controlstyle_player[p] > 3) {
                controlstyle_player[p] = 0;
            }
        }
    }
    pageFooter();
}

Gfx_le* constructor_menu11_mpcontrol(Gfx_le* gdl) {
    return perPlayerPage(gdl, 285, styleText);
}
