#include "gfx/interp/passes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "gfx/addr.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/interp/present.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/rectangles.h"
#include "gfx/shader_list.h"
#include "gfx/state.h"
#include "gfx/textures.h"

namespace {

constexpr int kSlots = 8;

bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

// ---- stored slots -----------------------------------------------------------------------

const InterpSlotOps kBackendSlots = {gfx_opengl_interp_store, gfx_opengl_interp_show, gfx_opengl_interp_sync,
                                     gfx_opengl_frame_count_rewind};
InterpSlotOps s_slots = kBackendSlots;

// ---- per-tick state ---------------------------------------------------------------------

bool s_interp_have_prev = false;
int s_interp_body_runs = 0;
bool s_interp_last_exact = false;
u32 s_trig_turn = 0, s_trig_clamp = 0, s_trig_set = 0, s_trig_room = 0;

// The interpreter's state before the first pass; every further pass starts from it.
struct InterpSnap {
    RSP rsp;
    RDP rdp;
    u64 seg[16];
    float safe_top, safe_height;
};
InterpSnap s_snap;

void snapTake(void) {
    s_snap.rsp = g_rsp;
    s_snap.rdp = g_rdp;
    std::memcpy(s_snap.seg, segmentPointers, sizeof(s_snap.seg));
    s_snap.safe_top = g_gpSafeTop;
    s_snap.safe_height = g_gpSafeHeight;
}

void snapRestore(void) {
    g_rsp = s_snap.rsp;
    g_rdp = s_snap.rdp;
    std::memcpy(segmentPointers, s_snap.seg, sizeof(s_snap.seg));
    gfx_set_hud_scale(0x100, 0, 0);
    g_gpSafeTop = s_snap.safe_top;
    g_gpSafeHeight = s_snap.safe_height;
    if (s_slots.rewind != nullptr) {
        s_slots.rewind();
    }
}

void storeSlot(int slot) {
    if (s_slots.store != nullptr) {
        s_slots.store(slot, gfx_current_window_dimensions.width, gfx_current_window_dimensions.height);
    }
}

// ---- present sync -----------------------------------------------------------------------

constexpr s64 kSyncSettleUs = 10'000'000; // the first seconds after start are not judged
constexpr int kSyncRunOff = 3;            // windows in a row that switch the sync off

bool s_sync_off = false;
s64 s_sync_first_us = -1;
int s_sync_win_n = 0, s_sync_win_long = 0, s_sync_run = 0;

bool syncExcluded(void) {
    // A compositor that paces the swap itself, or the switch, skips the sync.
    static const bool excluded = envSet("GAMESCOPE_WAYLAND_DISPLAY") || envSet("QF_NOPRESENTFINISH");
    return excluded;
}

void syncCountersClear(void) {
    s_sync_win_n = s_sync_win_long = s_sync_run = 0;
}

void presentSync(void) {
    if (s_sync_off || syncExcluded() || s_slots.sync == nullptr) {
        return;
    }
    const s64 t0 = interpNowUs();
    s_slots.sync();
    const s64 waited = interpNowUs() - t0;
    if (portDisplayIsVrr() != 0) {
        syncCountersClear();
        return;
    }
    if (s_sync_first_us < 0) {
        s_sync_first_us = t0;
    }
    if (t0 - s_sync_first_us < kSyncSettleUs) {
        syncCountersClear();
        return;
    }
    const int hz = interpRefreshHz();
    const int half = hz > 0 ? 500000 / hz : 8333;
    const int window = hz > 0 ? 2 * hz : 120;
    s_sync_win_n++;
    if (waited > half) {
        s_sync_win_long++;
    }
    if (s_sync_win_n < window) {
        return;
    }
    s_sync_run = s_sync_win_long * 8 >= s_sync_win_n ? s_sync_run + 1 : 0;
    const int last = s_sync_win_long;
    s_sync_win_n = s_sync_win_long = 0;
    if (s_sync_run >= kSyncRunOff) {
        s_sync_off = true;
        sysLogPrintf(
            LOG_INFO,
            "D1218 present sync: 3 windows of %d presents, last %d waited over half a refresh (%d us at "
            "%d Hz), fixed-refresh display -> post-swap sync off for this session",
            window, last, half, hz);
    }
}

} // namespace

void gfx_interp_set_slot_ops(const InterpSlotOps* ops) {
    s_slots = ops != nullptr ? *ops : kBackendSlots;
}

int gfx_interp_tick(const Gfx_le* commands, const float* alphas_in, int n, int base) {
    gfx_set_hud_scale(0x100, 0, 0);
    g_rsp.modelview_matrix_stack_size = 1;
    g_rsp.current_num_lights = 2;
    g_rsp.lights_changed = true;
    const bool accepted = gfx_wapi == nullptr || gfx_wapi->start_frame == nullptr || gfx_wapi->start_frame();
    if (!accepted || g_aspect_settle > 0) {
        if (g_aspect_settle > 0) {
            g_aspect_settle--;
        }
        dropped_frame = true;
        return 0;
    }
    dropped_frame = false;
    gfx_texture_cache_apply_pending();
    if (gfx_shader_prewarm_pending()) {
        gfx_shader_prewarm();
    }
    (void)alphas_in;
    n = std::clamp(n, 1, kSlots);
    base = ((base % kSlots) + kSlots) % kSlots;
    // Every pass shows the newest tick for now: the matrices are still recorded, so the tick
    // after this one pairs with them.
    float alphas[kSlots];
    for (int k = 0; k < n; k++) {
        alphas[k] = 1.0f;
    }
    snapTake();
    s_interp_last_exact = false;
    s_interp_body_runs = 0;

    const Gfx_le* overlay = nullptr;
    for (int k = 0; k < n; k++) {
        if (s_interp_body_runs > 0) {
            snapRestore();
        }
        const bool first = k == 0;
        gfx_interp_pass_begin(s_interp_have_prev ? 2 : 1, alphas[k], first, first);
        interpPortalPassBegin(commands);
        gfx_frame_body(commands, s_interp_body_runs == 0, &overlay, 0, nullptr, nullptr);
        s_interp_body_runs++;
        storeSlot((base + k) % kSlots);
    }

    s_interp_mode = 0;
    s_interp_recording = false;
    s_interp_first_pass = false;
    gfx_interp_tick_end();
    s_interp_have_prev = true;
    return n;
}

void gfx_interp_present(int slot, int vsync) {
    if (s_slots.show != nullptr) {
        s_slots.show(slot);
    }
    if (gfx_wapi != nullptr && gfx_wapi->swap_buffers_begin != nullptr) {
        gfx_wapi->swap_buffers_begin();
    }
    if (gfx_rapi != nullptr && gfx_rapi->finish_render != nullptr) {
        gfx_rapi->finish_render();
    }
    if (gfx_wapi != nullptr && gfx_wapi->swap_buffers_end != nullptr) {
        gfx_wapi->swap_buffers_end();
    }
    if (vsync != 0) {
        presentSync();
    }
}

void gfx_interp_passes_reset(void) {
    gfx_interp_reset();
    s_interp_have_prev = false;
    s_interp_mode = 0;
    s_interp_recording = false;
}

int gfx_interp_last_exact(void) {
    return s_interp_last_exact ? 1 : 0;
}

int gfx_interp_body_runs(void) {
    return s_interp_body_runs;
}

void gfx_interp_trigger_counts(u32* turn, u32* clamp, u32* set, u32* room) {
    *turn = s_trig_turn;
    *clamp = s_trig_clamp;
    *set = s_trig_set;
    *room = s_trig_room;
    s_trig_turn = s_trig_clamp = s_trig_set = s_trig_room = 0;
}

int gfx_interp_present_sync_off(void) {
    return s_sync_off ? 1 : 0;
}

void gfx_interp_present_sync_reset(void) {
    s_sync_off = false;
    s_sync_first_us = -1;
    syncCountersClear();
}
