#include "gfx/interp/passes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "gfx/addr.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/obj_instances.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/interp/present.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/rectangles.h"
#include "gfx/shader_list.h"
#include "gfx/state.h"
#include "gfx/textures.h"
#include "video/video.h"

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
float s_interp_next_req = 1.0f; // softening carried into the next tick
u32 s_note_reach = 0, s_note_reach_skip = 0, s_note_cut = 0;
struct Decisions {
    u32 pre_softened, inplace_exact, inplace_softened, late_exact;
};
Decisions s_dec = {};

constexpr float kAlphaEps = 0.0001f;
constexpr int kReachMax = 64;

bool isOne(float a) {
    return std::fabs(a - 1.0f) <= kAlphaEps;
}

// 1 - (1 - alpha) * c for every alpha of the list not already 1.
void soften(float* alphas, int from, int n, float c) {
    for (int k = from; k < n; k++) {
        if (!isOne(alphas[k])) {
            alphas[k] = 1.0f - (1.0f - alphas[k]) * c;
        }
    }
}

// The first `first` notes, then every `every`-th.
bool rationed(u32* count, u32 first, u32 every) {
    const u32 n = ++*count;
    return n <= first || n % every == 0;
}

// ---- ten-second report -----------------------------------------------------------------

constexpr s64 kReportUs = 10'000'000;
s64 s_report_last = -1;

void reports(void) {
    const s64 now = interpNowUs();
    if (s_report_last < 0) {
        s_report_last = now;
        return;
    }
    if (now - s_report_last < kReportUs) {
        return;
    }
    s_report_last = now;
    sysLogPrintf(
        LOG_NOTE,
        "D583 decisions: pre-softened %u, in-place exact %u, in-place softened %u, late exact %u, late "
        "softened (redrawn) %u, late soften skipped (over budget) %u",
        s_dec.pre_softened, s_dec.inplace_exact, s_dec.inplace_softened, s_dec.late_exact, 0u, 0u);
    gfx_interp_obj_report();
    s_dec = Decisions{};
}

bool reachOff(void) {
    static const bool off = envSet("QF_INTERPREACH_OFF");
    return off;
}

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
    n = std::clamp(n, 1, kSlots);
    base = ((base % kSlots) + kSlots) % kSlots;
    float alphas[kSlots];
    for (int k = 0; k < n; k++) {
        alphas[k] = alphas_in != nullptr ? alphas_in[k] : 1.0f;
    }
    snapTake();
    s_interp_last_exact = false;
    s_interp_body_runs = 0;

    // A fast turn last tick softens this tick's in-between images from the start.
    s_interp_pre_req = 1.0f;
    if (s_interp_have_prev) {
        s_interp_pre_req = std::min(s_interp_next_req, 1.0f);
        if (s_interp_pre_req < 1.0f) {
            soften(alphas, 0, n, s_interp_pre_req);
            s_dec.pre_softened++;
        }
    }
    const int mode = s_interp_have_prev ? 2 : 1;
    float turn_tick = 0.0f;

    interpPortalPassBegin(commands);
    gfx_interp_obj_prepare();

    const Gfx_le* overlay = nullptr;
    for (int k = 0; k < n; k++) {
        if (s_interp_body_runs > 0) {
            snapRestore();
        }
        const bool first = k == 0;
        const float alpha = alphas[k];
        gfx_interp_pass_begin(mode, alpha, first, first);
        interpPortalPassBegin(commands);
        gfx_frame_body(commands, s_interp_body_runs == 0, &overlay, 0, nullptr, nullptr);
        s_interp_body_runs++;
        turn_tick = std::max(turn_tick, s_interp_turn_max);
        const bool blend = mode == 2 && !isOne(alpha);

        if (s_interp_inplace_exact != 0) {
            // The pass already switched to the newest tick: it is the tick's image.
            for (int j = 0; j < n; j++) {
                alphas[j] = 1.0f;
            }
            s_dec.inplace_exact++;
            s_trig_turn++;
            s_interp_last_exact = true;
            for (int j = 0; j < n; j++) {
                storeSlot((base + j) % kSlots);
            }
            break;
        }
        if (s_interp_inplace_req > 0.0f) {
            soften(alphas, k + 1, n, s_interp_inplace_req);
            s_dec.inplace_softened++;
            s_trig_clamp++;
        }

        int why = s_interp_fast != 0 ? (s_interp_why != 0 ? s_interp_why : 1) : 0;
        // Reach: rooms the blended camera sees that the game did not draw this tick.
        const int extra_total = interpPortalExtraCount();
        u32 vphys[kReachMax];
        int prevdrew[kReachMax];
        const int got = interpPortalTakeExtraRooms(vphys, prevdrew, kReachMax);
        if (got > 0) {
            int left = std::max(extra_total - got, 0), neither = 0;
            for (int i = 0; i < got; i++) {
                // Drawn last tick, or unknown: the room left the view since then.
                if (prevdrew[i] != 0) {
                    left++;
                } else {
                    neither++;
                }
            }
            if (left > 0 && blend && !reachOff()) {
                if (why == 0) {
                    why = 3;
                }
                if (rationed(&s_note_reach, 12, 120)) {
                    sysLogPrintf(
                        LOG_NOTE,
                        "D578 REACH frame %u (#%u): replay reaches %d undrawn room(s) (%d left since the "
                        "last frame, %d in this DL, %d in neither) at alpha %.2f -> exact presents",
                        videoGetFrameCount(), s_note_reach, got, left, 0, neither, alpha);
                }
            } else if (left == 0 && rationed(&s_note_reach_skip, 12, 600)) {
                sysLogPrintf(
                    LOG_NOTE,
                    "D583 REACH skipped frame %u (#%u): %d reached, %d in this DL, %d in neither DL (%d "
                    "in prev room table)",
                    videoGetFrameCount(), s_note_reach_skip, got, 0, neither, 0);
            }
        }
        // Cut: most of the pass's cameras jumped between the ticks.
        if (s_interp_cut > 0 && s_interp_cut >= s_interp_proj_ok && blend) {
            if (why == 0) {
                why = 2;
            }
            if (rationed(&s_note_cut, 12, 120)) {
                sysLogPrintf(LOG_NOTE,
                             "D583 CUT frame %u (#%u): %d of %d projections jumped -> exact presents",
                             videoGetFrameCount(), s_note_cut, s_interp_cut, s_interp_cut + s_interp_proj_ok);
            }
        }

        if (why != 0 && blend) {
            // Exact presents: the newest tick, drawn once more, in every slot of the tick.
            if (why == 3) {
                s_trig_room++;
            } else if (why == 2) {
                s_trig_set++;
            } else {
                s_trig_turn++;
            }
            for (int j = 0; j < n; j++) {
                alphas[j] = 1.0f;
            }
            snapRestore();
            gfx_interp_pass_begin(mode, 1.0f, false, false);
            interpPortalPassBegin(commands);
            gfx_frame_body(commands, false, &overlay, 0, nullptr, nullptr);
            s_interp_body_runs++;
            s_dec.late_exact++;
            s_interp_last_exact = true;
            for (int j = 0; j < n; j++) {
                storeSlot((base + j) % kSlots);
            }
            break;
        }
        storeSlot((base + k) % kSlots);
    }

    reports();
    s_interp_mode = 0;
    s_interp_recording = false;
    s_interp_first_pass = false;
    gfx_interp_tick_end();
    gfx_interp_obj_tick_end();
    s_interp_have_prev = true;
    // A turn faster than the soft limit softens the next tick's images from the start.
    const float soft = gfx_interp_soft_deg();
    s_interp_next_req = turn_tick > soft && turn_tick > 0.0f ? soft / turn_tick : 1.0f;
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
    gfx_interp_obj_reset();
    s_interp_have_prev = false;
    s_interp_next_req = 1.0f;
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

void gfx_interp_passes_reset_for_test(void) {
    s_sync_off = false;
    s_sync_first_us = -1;
    syncCountersClear();
    s_report_last = -1;
    s_dec = Decisions{};
    gfx_interp_obj_clear_counts();
    s_trig_turn = s_trig_clamp = s_trig_set = s_trig_room = 0;
}
