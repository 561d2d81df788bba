// What the game thread hands the overlay's draw once a frame.
#include "options/options_publish.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "game/player/mission_timer.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "input/input.h"
#include "mods/rommod.h"
#include "options/options_overlay_state.h"

namespace {

std::atomic<s32> s_missionTicks{0};
// ok: the front end has a cursor.
std::atomic<bool> s_frontCursorOk{false};
std::atomic<float> s_frontCursorX{0};
std::atomic<float> s_frontCursorY{0};
// Built by the game thread (which owns the texture pool) while the overlay is open and the
// image loaded.
std::mutex s_pointerLock;
OverlayPointerImage s_pointer{};

} // namespace

void optionsOverlayGameTick(void) {
    s_missionTicks.store(getMissiontimer(), std::memory_order_relaxed);
    f32 cx = 0;
    f32 cy = 0;
    const bool cursor = inputFrontEndCursorUiFrac(&cx, &cy, 0) != 0;
    s_frontCursorX.store(cx, std::memory_order_relaxed);
    s_frontCursorY.store(cy, std::memory_order_relaxed);
    s_frontCursorOk.store(cursor, std::memory_order_relaxed);
    // The pointer's image: never loaded here, only drawn once the game has it.
    Gfx_le select[kOverlayPointerSelectMax * 2];
    int n = 0;
    const sImageTableEntry* image = crosshairimage;
    if (ov::s_open.load() && image && image->index >= rommodTextureCap(TEX_VANILLA_CAP) && image->width > 0 &&
        image->height > 0) {
        sImageTableEntry copy = *image;
        Gfx_le* p = select;
        texSelect(&p, &copy, 2, 0, 0);
        n = static_cast<int>(p - select);
    }
    std::lock_guard<std::mutex> hold(s_pointerLock);
    s_pointer.n = n <= kOverlayPointerSelectMax ? n : 0;
    std::copy(select, select + s_pointer.n, s_pointer.select);
    s_pointer.w = image ? image->width : 0;
    s_pointer.h = image ? image->height : 0;
}

s32 overlayPublishedMissionTicks(void) {
    return s_missionTicks.load(std::memory_order_relaxed);
}

bool overlayPublishedFrontCursor(f32* x, f32* y) {
    if (!s_frontCursorOk.load(std::memory_order_relaxed)) {
        return false;
    }
    *x = s_frontCursorX.load(std::memory_order_relaxed);
    *y = s_frontCursorY.load(std::memory_order_relaxed);
    return true;
}

void overlayPublishedPointer(OverlayPointerImage* out) {
    std::lock_guard<std::mutex> hold(s_pointerLock);
    out->n = s_pointer.n;
    out->w = s_pointer.w;
    out->h = s_pointer.h;
    std::copy(s_pointer.select, s_pointer.select + s_pointer.n, out->select);
}
