// Ammunition counters, the watch's counter, the sight and the HUD text.
#include "game/player/gun_hud.h"

#include <algorithm>
#include <cstdint>

#include <cstdio>

#include "core/vi.h"
#include "game/menu/text.h"
#include "game/player/ammo.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/screen_image.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "region.h"
#include "video/video.h"
#include "game/menu/game_settings.h"

namespace {

// Builds display-list commands for the ammunition counters, the sight and the HUD text of the
// current player. Each drawing function takes the list's write pointer and returns it moved on, so
// the caller must continue from the returned one or overwrite commands. The hands' display and the
// watch share one counter routine, which draws an icon from ammo_related and then its numbers as
// HUD strings. gunammooff and gunsightmode hold sets of reason bits, and the hands' display and
// the sight test them before drawing.
constexpr u32 kFlagNoCounter = 0x80000; // tokens, keys: nothing to count
constexpr u32 kFlagOneTotal = 0x400000; // one number: reserve and magazines together
constexpr u32 kOutlineColour = 0x646464FF, kOutlineBorder = 0x000000FF, kPlainColour = 0x00FF00B0;
constexpr u32 kPlacement43 = 0x3AFFFF8F; // the port's 4:3 placement; second word 32, 16 or 0
constexpr u32 kHudScaleOp = 0x46000000, kHudScaleReset = 0x46000100;
constexpr s32 kSightAlpha = 110;
constexpr f32 kSightHalf = 16.0f;
constexpr s32 kWatchIconX = 200, kWatchIconY = 180;
constexpr s32 kScreenRatio16x9 = 1;

Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

bool usesAmmo(s32 item) {
    return get_ammo_type_for_weapon(item) != AMMO_NONE;
}

// False during two of the weapon-switch states, so a counter disappears while its hand changes
// weapon even if the item uses ammunition.
bool handShowsCounter(const player* p, s32 h) {
    const hand& hd = p->hands[h];
    const s32 item = hd.weaponnum;
    return usesAmmo(item) && hd.weapon_action_state != GUN_ANIM_STATE_SWITCH_SWAP &&
           hd.weapon_action_state != GUN_ANIM_STATE_SWITCH_HOLD &&
           !tolvwalkItemCheckBitflags(item, kFlagNoCounter);
}

// One hand's counter: icon centred at x, `iconBottom` above the bottom; numbers at `numbersY`.
Gfx_le* counter(Gfx_le* gdl, const player* p, s32 h, s32 x, s32 iconY, s32 numbersY) {
    const s32 item = p->hands[h].weaponnum;
    const s32 kind = get_ammo_type_for_weapon(item);
    const sImageTableEntry* icon = gunHudImageAt(ammo_related[kind].IconImage);
    // Half the icon's width, so the magazine ends at its left edge and the reserve starts at its
    // right edge. With no icon this is 0 and the two numbers meet at x.
    const s32 halfw = icon ? icon->width / 2 : 0;
    gdl = microcode_generation_ammo_related(gdl, kind, static_cast<f32>(x), static_cast<f32>(iconY));
    const s32 reserve = check_cur_player_ammo_amount_in_inventory(kind);
    const s32 magazine = get_ammo_in_hands_magazine(h);
    if (tolvwalkItemCheckBitflags(item, kFlagOneTotal)) {
        // Counts come from the inventory as stored: their sum is held to the counter's range.
        s64 total = static_cast<s64>(reserve) + magazine;
        // With the same item in both hands the right counter also takes in the left magazine,
        // because the caller then skips the left counter. Reserve 3 with magazines 1 and 1 shows
        // 5.
        if (h == 0 && p->hands[1].weaponnum == item) {
            total += get_ammo_in_hands_magazine(1);
        }
        total = std::clamp<s64>(total, INT32_MIN, INT32_MAX);
        return gunDrawHudInteger(gdl, static_cast<s32>(total), x + halfw, 1, numbersY, 2, 1);
    }
    gdl = gunDrawHudInteger(gdl, magazine, x - halfw, 0, numbersY, 2, 1);
    if (reserve > 0) {
        gdl = gunDrawHudInteger(gdl, reserve, x + halfw, 1, numbersY, 2, 1);
    }
    return gdl;
}

// Packs both coordinates in quarter units, x in the upper 16 bits and y in the lower. (320, 240)
// gives 0x050003C0. The mask keeps a negative or large y from spilling into x.
u32 scaleAnchor(s32 x, s32 y) {
    return static_cast<u32>(x) << 18 | (static_cast<u32>(y) * 4 & 0xFFFF);
}

} // namespace

// Showing clears just the given reason's bits, so counters hidden for another reason stay hidden:
// 3 with reason 1 shown becomes 2. Without a current player the call is dropped.
void gunSetGunAmmoVisible(s32 reason, s32 visible) {
    if (player* p = g_CurrentPlayer) {
        p->gunammooff = visible ? p->gunammooff & ~reason : p->gunammooff | reason;
    }
}
void gunSetSightVisible(s32 reason, s32 visible) {
    if (player* p = g_CurrentPlayer) {
        p->gunsightmode = visible ? p->gunsightmode & ~reason : p->gunsightmode | reason;
    }
}

Gfx_le* gunDrawHudString(Gfx_le* gdl, const char* text, s32 x, s32 halign, s32 y, s32 valign, s32 outline) {
    if (!text || !ptrFontZurichBold || !ptrFontZurichBoldChars) {
        return gdl;
    }
    s32 h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    // For x = 100 and a measured width of 30, the left edge is 100 for halign 1, 70 for 0 and 85
    // for other values. The top edge follows the same pattern.
    s32 left = halign == 1 ? x : halign == 0 ? x - w : x - w / 2;
    s32 top = valign == 1 ? y : valign == 0 ? y - h : y - h / 2;
    s32 right = left + w, bottom = top + h;
    gdl = draw_blackbox_to_screen(gdl, &left, &top, &right, &bottom);
    // Read only after the box call, which takes the corners by address, so the text follows the
    // corners as that call leaves them.
    s32 tx = left, ty = top;
    const s32 clipW = viGetX(), clipH = viGetY();
    if (outline) {
        return textRenderOutlined(gdl, &tx, &ty, text, ptrFontZurichBoldChars, ptrFontZurichBold,
                                  kOutlineColour, kOutlineBorder, clipW, clipH, 0, 0);
    }
    return textRender(gdl, &tx, &ty, text, ptrFontZurichBoldChars, ptrFontZurichBold, kPlainColour, clipW,
                      clipH, 0, 0);
}

Gfx_le* gunDrawHudInteger(Gfx_le* gdl, s32 value, s32 x, s32 halign, s32 y, s32 valign, s32 outline) {
    char buf[16];
    // The longest value, -2147483648 with its newline and terminator, takes 13 bytes, so it fits
    // the buffer.
    std::snprintf(buf, sizeof buf, "%d\n", value);
    return gunDrawHudString(gdl, buf, x, halign, y, valign, outline);
}

sImageTableEntry* gunHudImageAt(u32 segmentAddress) {
    // Records are 12 bytes long: 0x02000018 gives offset 24, record 2. An address below the
    // segment wraps in this subtraction, hence the separate lower-bound test. The last test
    // requires the whole record to lie inside the table.
    const u32 offset = segmentAddress - 0x02000000u;
    if (!pGlobalimagetable || segmentAddress < 0x02000000u || offset % 12 != 0 ||
        offset / 12 < GLOBAL_IMAGE_FIRST_RECORD || offset + 12 > GLOBAL_IMAGE_TABLE_BYTES) {
        return nullptr;
    }
    return reinterpret_cast<sImageTableEntry*>(pGlobalimagetable + offset);
}

Gfx_le* set_rgba_redirect_generate_microcode(Gfx_le* gdl, sImageTableEntry* image, f32 x, f32 y) {
    if (!image) {
        return gdl;
    }
    texSelect(&gdl, image, 4, ZBUF_OFF, 0);
    f32 at[2] = {x, y};
    f32 half[2] = {image->width * 0.5f, image->height * 0.5f};
    return display_image_at_position(&gdl, at, half, image->width, image->height, 0, 0, 0, 255, 255, 255, 255,
                                     image->level > 1, 0);
}

Gfx_le* microcode_generation_ammo_related(Gfx_le* gdl, s32 kind, f32 x, f32 y) {
    if (kind < 0 || kind >= kAmmoTypes) {
        return gdl;
    }
    return set_rgba_redirect_generate_microcode(gdl, gunHudImageAt(ammo_related[kind].IconImage), x,
                                                y + ammo_related[kind].IconYOffset);
}

Gfx_le* generate_ammo_total_microcode(Gfx_le* gdl) {
    player* p = g_CurrentPlayer;
    if (!p || p->gunammooff != 0 || p->mpmenuon) {
        return gdl;
    }
    const s32 players = getPlayerCount();
    const bool odd = get_cur_playernum() & 1;
    const s32 left = p->viewleft, top = p->viewtop, width = p->viewx, height = p->viewy;
    const s32 bottom = top + height;
    const s32 iconY = bottom - 20;
    const s32 numbersY = bottom - (g_region.pal ? 28 : 18);
    // A 320-unit view starting at 0 has its icons at 261 and 59, the same distance from either
    // edge. With more than two players the insets depend on whether the player number is odd.
    const s32 rightX = left + width - (players > 2 ? (odd ? 127 : 109) : 59);
    const s32 leftX = left + (players > 2 && odd ? 43 : 59);
    const bool wide = portNativeAspect() > 1.3334f;
    const s32 scale = portHudScalePercent();

    if (wide) {
        gdl = put(gdl, kPlacement43, 32);
    }
    if (scale != 100) {
        // Converts percent to 256ths, so 150 becomes 384, and scales about the view's bottom right
        // corner. The left counter uses the bottom left corner. The reset command carries 256,
        // which is 100 percent, and must follow each counter so that later drawing is not scaled.
        gdl = put(gdl, kHudScaleOp | static_cast<u32>(scale * 256 / 100), scaleAnchor(left + width, bottom));
    }
    if (handShowsCounter(p, 0)) {
        gdl = counter(gdl, p, 0, rightX, iconY, numbersY);
    }
    if (scale != 100) {
        gdl = put(gdl, kHudScaleReset, 0);
    }
    if (wide) {
        gdl = put(gdl, kPlacement43, 16);
    }
    if (scale != 100) {
        gdl = put(gdl, kHudScaleOp | static_cast<u32>(scale * 256 / 100), scaleAnchor(left, bottom));
    }
    // A one-total item in both hands is counted once, on the right.
    const bool counted = tolvwalkItemCheckBitflags(p->hands[1].weaponnum, kFlagOneTotal) &&
                         p->hands[1].weaponnum == p->hands[0].weaponnum && handShowsCounter(p, 0);
    if (handShowsCounter(p, 1) && !counted) {
        gdl = counter(gdl, p, 1, leftX, iconY, numbersY);
    }
    if (scale != 100) {
        gdl = put(gdl, kHudScaleReset, 0);
    }
    if (wide) {
        gdl = put(gdl, kPlacement43, 0);
    }
    return gdl;
}

Gfx_le* gunDrawWatchAmmoDisplay(Gfx_le* gdl) {
    player* p = g_CurrentPlayer;
    // Neither gunammooff nor the menu state is tested here, so the watch shows its counter even
    // while the HUD's own counters are hidden.
    if (!p || !handShowsCounter(p, 0)) {
        return gdl;
    }
    return counter(gdl, p, 0, kWatchIconX, kWatchIconY, g_region.pal ? 205 : 177);
}

Gfx_le* gunDrawSight(Gfx_le* gdl) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return gdl;
    }
    // The persistent setting ignores only bit 2 of the reasons: a mode of 2 still draws, while 3
    // leaves reason 1 and hides the sight.
    const s32 reasons = portCrosshairPersistent() ? p->gunsightmode & ~2 : p->gunsightmode;
    if (reasons != 0 || p->mpmenuon || portCrosshairHide()) {
        return gdl;
    }
    sImageTableEntry* image = crosshairimage;
    if (portCrosshairStyle() && betacrosshairimage && betacrosshairimage->width > 0) {
        image = betacrosshairimage;
    }
    if (!image) {
        return gdl;
    }
    // All early returns come before this tag, so an opening tag is followed by its closing one.
    gdl = put(gdl, kSightTagOp, kSightTagEnter);
    texSelect(&gdl, image, 4, ZBUF_OFF, 0);
    const f32 scale = portCrosshairScale();
    const f32 aspect = portNativeAspect();
    f32 half[2] = {kSightHalf * scale, kSightHalf * scale};
    if (aspect > 0.0f) {
        // Narrows the width so the sight keeps its shape on wide screens: at 16:9 and scale 1, 16
        // becomes 12. The fallback factor of 0.75 gives the same result when no aspect is known.
        half[0] = half[0] * 1.3333334f / aspect;
    } else if (get_screen_ratio() == kScreenRatio16x9) {
        half[0] *= 0.75f;
    }
    f32 at[2] = {p->crosshair_angle.x, p->crosshair_angle.y};
    s32 r = 255, g = 255, b = 255;
    portCrosshairTint(&r, &g, &b);
    // Remembers where the image's commands begin, since the tint is applied from there. If the
    // image call added nothing, there is no command to tint and the step is skipped.
    Gfx_le* colour = gdl;
    gdl = display_image_at_position(&gdl, at, half, image->width, image->height, 0, 0, 0, r, g, b,
                                    kSightAlpha, image->level > 1, 0);
    if (gdl != colour) {
        portCrosshairApplyTintCombine(colour);
    }
    return put(gdl, kSightTagOp, kSightTagLeave);
}
