// The front end's pointer and the tab hot zones.
#include "game/menu/menu_cursor.h"

#include <cmath>

#include "core/joy.h"
#include "game/menu/menu.h"
#include "game/player/screen_image.h"
#include "game/player/playerview.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"

// Keeps one pointer position in menu-screen pixels, which the stick update, the tab tests and the
// drawing share. Each update adds a step scaled by the frame's time to both axes, then clamps them
// to the current player's screen. Code that writes the position directly skips that clamp until
// the next update.
f32 cursor_h_pos = 0.0f;
f32 cursor_v_pos = 0.0f;

namespace {

constexpr s32 kDeadZone = 5;
constexpr s32 kMaxDeflection = 70;
constexpr f32 kMargin = 20.0f;
constexpr f32 kTabLeft = 390.0f;
constexpr s32 kCursorAlpha = 220;

// The move of one axis this frame: nothing inside ±5, then 0.075 a step past it plus 0.5, up
// to 5.75 a tick at full deflection.
f32 axisMove(s32 v) {
    if (v >= -kDeadZone && v <= kDeadZone) {
        return 0.0f;
    }
    if (v < -kDeadZone) {
        // The dead zone comes off before the limit, so full speed needs a raw reading of 75: -75
        // gives d = -70 and -5.75 a tick, while -6 gives d = -1 and -0.575.
        const s32 d = v + kDeadZone < -kMaxDeflection ? -kMaxDeflection : v + kDeadZone;
        return (0.075f * static_cast<f32>(d) - 0.5f) * g_GlobalTimerDelta;
    }
    const s32 d = v - kDeadZone > kMaxDeflection ? kMaxDeflection : v - kDeadZone;
    return (0.075f * static_cast<f32>(d) + 0.5f) * g_GlobalTimerDelta;
}

f32 clampTo(f32 v, f32 lo, f32 hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

void frontUpdateControlStickPosition(void) {
    cursor_h_pos += axisMove(joyGetStickX(0));
    const f32 left = getPlayer_c_screenleft();
    cursor_h_pos = clampTo(cursor_h_pos, left + kMargin, left + getPlayer_c_screenwidth() - kMargin);
    // Screen y grows downward: stick up moves the pointer up.
    cursor_v_pos += axisMove(-static_cast<s32>(joyGetStickY(0)));
    const f32 top = getPlayer_c_screentop();
    cursor_v_pos = clampTo(cursor_v_pos, top + kMargin, top + getPlayer_c_screenheight() - kMargin);
}

// The three tests split one column at y 130.5 and 223, so at most one holds; a pointer exactly on
// a boundary belongs to the upper tab.
s32 frontCheckCursorOnStartTab(void) {
    return cursor_h_pos > kTabLeft && cursor_v_pos <= 130.5f;
}
s32 frontCheckCursorOnNextTab(void) {
    return cursor_h_pos > kTabLeft && cursor_v_pos > 130.5f && cursor_v_pos <= 223.0f;
}
s32 frontCheckCursorOnPreviousTab(void) {
    return cursor_h_pos > kTabLeft && cursor_v_pos > 223.0f;
}

void frontSetCursorPositionToNextTab(void) {
    cursor_h_pos = 399.0f;
    cursor_v_pos = 144.0f;
}

Gfx_le* frontDrawCursor(Gfx_le* gdl) {
    sImageTableEntry* image = crosshairimage;
    // The option value is one above its image's index: 1 (COPY) takes entry 0 and 2 (ERASE) entry
    // 1.
    if (folder_selection_screen_option_icon == 1 || folder_selection_screen_option_icon == 2) {
        image = mainfolderimages != nullptr ? &mainfolderimages[folder_selection_screen_option_icon - 1]
                                            : nullptr;
    }
    if (image == nullptr) {
        return gdl;
    }
    texSelect(&gdl, image, 4, ZBUF_OFF, 0);
    // Adding 0.5 before the floor rounds to the nearest whole pixel: 126.4 draws at 126, 126.5 at
    // 127.
    f32 at[2] = {std::floor(cursor_h_pos + 0.5f), std::floor(cursor_v_pos + 0.5f)};
    f32 half[2] = {image->width * 0.5f, image->height * 0.5f};
    return display_image_at_position(&gdl, at, half, image->width, image->height, 0, 0, 1, 255, 255, 255,
                                     kCursorAlpha, image->level > 1, 0);
}
