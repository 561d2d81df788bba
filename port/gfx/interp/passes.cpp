/*
 * Draws one game tick's display list up to eight times at different blend factors, keeps each
 * image in a backend slot, and shows a slot later when asked. gfx_interp_tick saves the
 * interpreter state, runs the list once per alpha from that same state, and judges each pass by
 * its turn, camera jumps and rooms. When blending does not hold, one exact image of the newest
 * tick fills all the tick's slots. The rooms reported during a pass and the turn measured in it
 * carry over, so the next tick can compare room sets and soften its alphas early. A reset cuts
 * that link, and the following tick runs unblended.
 */
#include "gfx/interp/passes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/system.h"
#include "gfx/addr.h"
#include "gfx/diag.h"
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
#include "weak_refs.h"

namespace {

// Slot numbers wrap at this count, and n is clamped to it, so one tick cannot use a slot for two
// of its images.
constexpr int kSlots = 8;

// A variable set to the empty string counts as unset; any other text, even "0", counts as set.
bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

// ---- stored slots -----------------------------------------------------------------------

const InterpSlotOps kBackendSlots = {gfx_opengl_interp_store, gfx_opengl_interp_show, gfx_opengl_interp_sync,
                                     gfx_opengl_frame_count_rewind};
// Entries may be null: each one is tested before it is called.
InterpSlotOps s_slots = kBackendSlots;

// ---- per-tick state ---------------------------------------------------------------------

bool s_interp_have_prev = false;
// Runs of the list this tick, with redraws and the extra exact run. Zero marks the first run,
// which needs no state restored.
int s_interp_body_runs = 0;
bool s_interp_last_exact = false;
// These run on across the ten-second reports; gfx_interp_trigger_counts reads and zeroes them.
u32 s_trig_turn = 0, s_trig_clamp = 0, s_trig_set = 0, s_trig_room = 0;
float s_interp_next_req = 1.0f; // softening carried into the next tick
// Note counters ration the log over the whole session, so the periodic report leaves them alone.
u32 s_note_reach = 0, s_note_reach_skip = 0, s_note_cut = 0;
u32 s_note_roomchange = 0, s_note_roomset = 0;
struct Decisions {
    u32 pre_softened, inplace_exact, inplace_softened, late_exact, late_softened, late_skipped;
};
Decisions s_dec = {};
u32 s_sky_passes = 0;   // passes whose sky was re-projected
u32 s_hid_entering = 0; // entering rooms hidden in in-between passes

// Rooms drawn in the pass being drawn, and in the last pass of the previous tick.
std::vector<u32> s_interp_rooms_pass, s_interp_rooms_prev;
// Tells "no previous tick" apart from "the previous tick drew no rooms"; the list is empty in both
// cases.
bool s_interp_rooms_prev_valid = false;
// Entering rooms hidden this tick, for the tick's room-set note.
constexpr int kHiddenNamed = 8;
u32 s_hid_ids[kHiddenNamed];
int s_hid_n = 0;

constexpr float kAlphaEps = 0.0001f;
constexpr int kReachMax = 64;

bool isOne(float a) {
    return std::fabs(a - 1.0f) <= kAlphaEps;
}

// 1 - (1 - alpha) * c for every alpha of the list not already 1.
void soften(float* alphas, int from, int n, float c) {
    for (int k = from; k < n; k++) {
        if (!isOne(alphas[k])) {
            // With c 0.5, an alpha of 0.25 becomes 1 - 0.75 * 0.5 = 0.625. A c below 1 moves the
            // image towards the newest tick; a c of 1 changes nothing.
            alphas[k] = 1.0f - (1.0f - alphas[k]) * c;
        }
    }
}

// The first `first` notes, then every `every`-th.
bool rationed(u32* count, u32 first, u32 every) {
    // The count rises for refused notes too, so the "#" in a log line is the number of events, not
    // of lines. With 12 and 120, events 1 to 12 are logged, then 120, 240 and so on.
    const u32 n = ++*count;
    return n <= first || n % every == 0;
}

bool gunOff(void) {
    static const bool off = envSet("QF_INTERPGUN_OFF");
    return off;
}

// ---- ten-second report -----------------------------------------------------------------

constexpr s64 kReportUs = 10'000'000;
s64 s_report_last = -1;

void reports(void) {
    const s64 now = interpNowUs();
    // The first call only starts the clock, so no line covers an empty period.
    if (s_report_last < 0) {
        s_report_last = now;
        return;
    }
    if (now - s_report_last < kReportUs) {
        return;
    }
    s_report_last = now;
    InterpReplayStats rs;
    gfx_interp_replay_stats(&rs);
    sysLogPrintf(
        LOG_NOTE,
        "D583 decisions: pre-softened %u, in-place exact %u, in-place softened %u, late exact %u, late "
        "softened (redrawn) %u, late soften skipped (over budget) %u",
        s_dec.pre_softened, s_dec.inplace_exact, s_dec.inplace_softened, s_dec.late_exact,
        s_dec.late_softened, s_dec.late_skipped);
    sysLogPrintf(LOG_NOTE,
                 "D583 projection memo: %u repeat loads, %u where the pairing gave a different camera",
                 rs.memo_repeats, rs.memo_replaced);
    sysLogPrintf(
        LOG_NOTE,
        "D954 prop camera: %u passes corrected, %u prop projection loads, prop-vs-room camera offset "
        "removed: mean %.2f max %.2f deg, %u passes without a snapshot, %u ended at the gun",
        rs.pcam_passes, rs.pcam_loads, rs.pcam_passes > 0 ? rs.pcam_off_sum / rs.pcam_passes : 0.0,
        static_cast<double>(rs.pcam_off_max), rs.pcam_nosnap, rs.pcam_gun_ends);
    gfx_interp_obj_report();
    sysLogPrintf(LOG_NOTE, "D1217 gun%s: %u joint loads paired, %u blended", gunOff() ? " (OFF)" : "",
                 rs.gun_paired, rs.gun_blended);
    sysLogPrintf(LOG_NOTE, "D955 sky: %u passes re-projected", s_sky_passes);
    if (s_hid_entering != 0) {
        sysLogPrintf(LOG_NOTE, "D583 entering rooms hidden in in-between passes: %u", s_hid_entering);
    }
    s_dec = Decisions{};
    s_sky_passes = 0;
    s_hid_entering = 0;
}

bool roomOff(void) {
    static const bool off = envSet("QF_INTERPROOM_OFF");
    return off;
}

// A binary search: the set must be sorted, which runPass sees to once its run is over.
bool has(const std::vector<u32>& set, u32 key) {
    return std::binary_search(set.begin(), set.end(), key);
}

// " +key" for each room of `now` not in `before`, then " -key" for each room that left.
std::string roomDiff(const std::vector<u32>& before, const std::vector<u32>& now, const char* add,
                     const char* gone) {
    // `add` and `gone` are printf formats that must each take exactly one u32.
    std::string out;
    char buf[24];
    for (u32 r : now) {
        if (!has(before, r)) {
            std::snprintf(buf, sizeof(buf), add, r);
            out += buf;
        }
    }
    for (u32 r : before) {
        if (!has(now, r)) {
            std::snprintf(buf, sizeof(buf), gone, r);
            out += buf;
        }
    }
    return out;
}

// End of a tick whose rooms differ from the previous tick's: which came, which went, and which
// entering rooms the in-between images hid.
void roomSetNote(void) {
    // Stops for good after 800 notes. The comparison needs the old previous set, so the tick calls
    // this before replacing it.
    if (!s_interp_rooms_prev_valid || s_interp_rooms_pass == s_interp_rooms_prev || s_note_roomset >= 800) {
        return;
    }
    s_note_roomset++;
    std::string list = roomDiff(s_interp_rooms_prev, s_interp_rooms_pass, " +%05x", " -%05x");
    if (s_hid_n > 0) {
        list += " | hidden";
        char buf[24];
        for (int i = 0; i < s_hid_n; i++) {
            std::snprintf(buf, sizeof(buf), " %05x", s_hid_ids[i]);
            list += buf;
        }
    }
    sysLogPrintf(LOG_NOTE, "D583 ROOMSET frame %u: %zu -> %zu:%s", videoGetFrameCount(),
                 s_interp_rooms_prev.size(), s_interp_rooms_pass.size(), list.c_str());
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

// Called after the tick has set its matrix stack size and light count, so restored passes start
// with those values as well.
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
    // The HUD scale is not part of the snapshot; it goes back to the constants the tick itself
    // starts with.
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

// Once set, the sync stays off: an ordinary reset does not bring it back.
bool s_sync_off = false;
s64 s_sync_first_us = -1;
// Presents in the current window, those among them that waited long, and bad windows in a row.
int s_sync_win_n = 0, s_sync_win_long = 0, s_sync_run = 0;

bool syncExcluded(void) {
    // A compositor that paces the swap itself, or the switch, skips the sync.
    static const bool excluded = envSet("GAMESCOPE_WAYLAND_DISPLAY") || envSet("QF_NOPRESENTFINISH");
    return excluded;
}

void syncCountersClear(void) {
    s_sync_win_n = s_sync_win_long = s_sync_run = 0;
}

// Times each sync and gives it up when it keeps blocking on a fixed-refresh display. The verdict
// needs kSyncRunOff bad windows in a row, so a single stall does not switch it off.
void presentSync(void) {
    if (s_sync_off || syncExcluded() || s_slots.sync == nullptr) {
        return;
    }
    const s64 t0 = interpNowUs();
    s_slots.sync();
    const s64 waited = interpNowUs() - t0;
    // With variable refresh the sync still runs but its wait is not judged, and any run of bad
    // windows gathered so far is dropped.
    if (portDisplayIsVrr() != 0) {
        syncCountersClear();
        return;
    }
    // The settling time starts at the first timed present on a fixed-refresh display, not at
    // program start.
    if (s_sync_first_us < 0) {
        s_sync_first_us = t0;
    }
    if (t0 - s_sync_first_us < kSyncSettleUs) {
        syncCountersClear();
        return;
    }
    const int hz = interpRefreshHz();
    // At 60 Hz, half a refresh is 500000 / 60 = 8333 us and a window is 120 presents, about two
    // seconds. An unknown rate falls back to the same values.
    const int half = hz > 0 ? 500000 / hz : 8333;
    const int window = hz > 0 ? 2 * hz : 120;
    s_sync_win_n++;
    if (waited > half) {
        s_sync_win_long++;
    }
    if (s_sync_win_n < window) {
        return;
    }
    // A window is bad when at least an eighth of its presents waited long: 15 of 120 is enough,
    // while 14 sets the run back to zero.
    s_sync_run = s_sync_win_long * 8 >= s_sync_win_n ? s_sync_run + 1 : 0;
    // Saved for the log line, as the next statement clears the counter.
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

void storeWithCamera(int slot) {
    float yaw = 0.0f, pitch = 0.0f;
    gfx_interp_pass_camera(&yaw, &pitch);
    gfx_camtrace_record(slot, yaw, pitch);
    storeSlot(slot);
}

// One run of the list with the replays set for the pass.
void runPass(const Gfx_le* commands, int mode, float alpha, bool recording, bool firstOfTick,
             const Gfx_le** overlay) {
    gfx_interp_pass_begin(mode, alpha, recording, firstOfTick);
    gfx_interp_flags_pass_begin();
    // gfx_interp_room_drawn appends here while the list runs, so the set must start empty to
    // describe this pass alone.
    s_interp_rooms_pass.clear();
    interpPortalPassBegin(commands);
    if (synthPassDelay != nullptr) {
        synthPassDelay();
    }
    // The first-run flag comes from the run count, not from the image index, which starts over at
    // 0 after late softening.
    gfx_frame_body(commands, s_interp_body_runs == 0, overlay, 0, nullptr, nullptr);
    s_interp_body_runs++;
    // Sorted and without duplicates, so has() can search the set and two sets can be compared with
    // ==.
    std::sort(s_interp_rooms_pass.begin(), s_interp_rooms_pass.end());
    s_interp_rooms_pass.erase(std::unique(s_interp_rooms_pass.begin(), s_interp_rooms_pass.end()),
                              s_interp_rooms_pass.end());
}

// Rooms the blended camera reaches that the game did not draw this tick: the image would show
// a room that left the view since the previous tick. Returns whether that is so.
bool reach(bool blend, float alpha) {
    // The total can exceed kReachMax. With 70 rooms reached and 64 handed over, the other 6 count
    // as left, which is enough to refuse the blend.
    const int extra_total = interpPortalExtraCount();
    u32 vphys[kReachMax];
    int prevdrew[kReachMax];
    const int got = interpPortalTakeExtraRooms(vphys, prevdrew, kReachMax);
    if (got <= 0) {
        return false;
    }
    // Rooms beyond those handed over are not known: they count as left.
    int left = std::max(extra_total - got, 0), in_dl = 0, neither = 0, in_prev = 0;
    for (int i = 0; i < got; i++) {
        const bool here = has(s_interp_rooms_pass, vphys[i]);
        const bool before = s_interp_rooms_prev_valid && has(s_interp_rooms_prev, vphys[i]);
        in_prev += before ? 1 : 0;
        if (here) {
            // A reached room that this pass drew is harmless. An undrawn one counts as left if the
            // previous tick had it, or if there is no previous set to ask; otherwise the game drew
            // it in neither tick and it does not stop the blend.
            in_dl++;
        } else if (before || !s_interp_rooms_prev_valid) {
            left++;
        } else {
            neither++;
        }
    }
    if (left > 0) {
        // An unblended pass already shows the newest tick, so there is nothing to replace.
        if (!blend || reachOff()) {
            return false;
        }
        if (rationed(&s_note_reach, 12, 120)) {
            sysLogPrintf(
                LOG_NOTE,
                "D578 REACH frame %u (#%u): replay reaches %d undrawn room(s) (%d left since the last "
                "frame, %d in this DL, %d in neither) at alpha %.2f -> exact presents",
                videoGetFrameCount(), s_note_reach, got, left, in_dl, neither, alpha);
        }
        return true;
    }
    if (rationed(&s_note_reach_skip, 12, 600)) {
        sysLogPrintf(LOG_NOTE,
                     "D583 REACH skipped frame %u (#%u): %d reached, %d in this DL, %d in neither DL (%d in "
                     "prev room table)",
                     videoGetFrameCount(), s_note_reach_skip, got, in_dl, neither, in_prev);
    }
    return false;
}

// The pass drew another set of rooms than the previous tick's last pass: blending the camera
// would show rooms where the game drew none.
bool roomChange(bool blend) {
    // Rooms that came count as much as rooms that left. Passes with a portal replay are not judged
    // here, so for them the room verdict rests on reach() alone.
    if (!blend || !s_interp_rooms_prev_valid || s_interp_rooms_pass == s_interp_rooms_prev ||
        interpPortalReplayedThisPass() != 0 || roomOff()) {
        return false;
    }
    if (rationed(&s_note_roomchange, 12, 120)) {
        const std::string list = roomDiff(s_interp_rooms_prev, s_interp_rooms_pass, " +%08x", " -%08x");
        sysLogPrintf(LOG_NOTE, "D578 ROOMCHANGE frame %u (#%u): room set %zu -> %zu:%s -> exact presents",
                     videoGetFrameCount(), s_note_roomchange, s_interp_rooms_prev.size(),
                     s_interp_rooms_pass.size(), list.c_str());
    }
    return true;
}

// Time for one pass that late softening may spend redrawing them all.
double lateBudgetUs(void) {
    // In microseconds; the caller holds the estimated cost of n + 1 passes against it.
    return videoIsPal() != 0 ? 15000.0 : 12500.25;
}

} // namespace

void gfx_interp_set_slot_ops(const InterpSlotOps* ops) {
    // The table is copied, so the caller's struct need not outlive the call; null brings back the
    // OpenGL slots.
    s_slots = ops != nullptr ? *ops : kBackendSlots;
}

// Returns how many slots were filled from `base` on, or 0 when the tick was dropped.
int gfx_interp_tick(const Gfx_le* commands, const float* alphas_in, int n, int base) {
    gfx_set_hud_scale(0x100, 0, 0);
    g_rsp.modelview_matrix_stack_size = 1;
    g_rsp.current_num_lights = 2;
    g_rsp.lights_changed = true;
    const bool accepted = gfx_wapi == nullptr || gfx_wapi->start_frame == nullptr || gfx_wapi->start_frame();
    // The settle counter drops by one per tick even when the window refuses the frame. A dropped
    // tick leaves the previous tick's rooms and softening untouched, so the next drawn tick
    // compares against the last one drawn.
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
    // The second modulo handles a negative base: -1 becomes 7, where a plain % would leave -1.
    base = ((base % kSlots) + kSlots) % kSlots;
    float alphas[kSlots];
    for (int k = 0; k < n; k++) {
        // Without a list of alphas every image is the newest tick, unblended.
        alphas[k] = alphas_in != nullptr ? alphas_in[k] : 1.0f;
    }
    snapTake();
    gfx_interp_cur_clear();
    s_interp_last_exact = false;
    s_interp_body_runs = 0;
    bool softened = false; // softening applied this tick (in place or late)
    s_hid_n = 0;

    // A fast turn last tick softens this tick's in-between images from the start.
    s_interp_pre_req = 1.0f;
    if (s_interp_have_prev) {
        s_interp_pre_req = std::min(s_interp_next_req, 1.0f);
        if (s_interp_pre_req < 1.0f) {
            soften(alphas, 0, n, s_interp_pre_req);
            s_dec.pre_softened++;
        }
    }
    // Mode 1 means there is no previous tick: `blend` then stays false in the loop, so none of the
    // exact or late-softening redraws that need a blended image make sense yet.
    const int mode = s_interp_have_prev ? 2 : 1;
    float turn_tick = 0.0f;
    gfx_interp_flags_tick_begin();
    const s64 t0 = interpNowUs();

    // gfx_interp_obj_prepare works on the snapshot chosen here, so this has to come first,
    // although runPass makes the same call again for each run.
    interpPortalPassBegin(commands);
    gfx_interp_obj_prepare();

    const Gfx_le* overlay = nullptr;
    for (int k = 0; k < n; k++) {
        // Tests the run count rather than k: after late softening k is 0 again, but the
        // interpreter state is already used.
        if (s_interp_body_runs > 0) {
            snapRestore();
        }
        const float alpha = alphas[k];
        // The image at k == 0 records, also when late softening starts the loop over; the
        // first-of-tick flag is set for the very first run only.
        runPass(commands, mode, alpha, k == 0, s_interp_body_runs == 0, &overlay);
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
                // Every slot gets the same image, those already stored included. With base 6 and n
                // 4 these are slots 6, 7, 0 and 1.
                storeWithCamera((base + j) % kSlots);
            }
            break;
        }
        if (s_interp_inplace_req > 0.0f) {
            // Starts at k because the earlier images are already stored. The local `alpha` keeps
            // the value this pass was started with.
            soften(alphas, k, n, s_interp_inplace_req);
            s_dec.inplace_softened++;
            s_trig_clamp++;
            softened = true;
        }

        // Reasons: 1 turn, 2 cut, 3 rooms; the first one found stands. The room tests are called
        // before `why` is looked at, so they still run and log when a reason is already set.
        int why = s_interp_fast != 0 ? (s_interp_why != 0 ? s_interp_why : 1) : 0;
        if (roomChange(blend) && why == 0) {
            why = 3;
        }
        if (reach(blend, alpha) && why == 0) {
            why = 3;
        }
        // Cut: most of the pass's cameras jumped between the ticks.
        if (s_interp_cut > 0 && s_interp_cut >= s_interp_proj_ok && blend) {
            // A tie counts as a cut: two cameras jumped against two in s_interp_proj_ok is one,
            // one against three is not.
            if (why == 0) {
                why = 2;
            }
            if (rationed(&s_note_cut, 12, 120)) {
                sysLogPrintf(LOG_NOTE,
                             "D583 CUT frame %u (#%u): %d of %d projections jumped -> exact presents",
                             videoGetFrameCount(), s_note_cut, s_interp_cut, s_interp_cut + s_interp_proj_ok);
            }
        }

        // Late softening: a turn faster than the soft limit met after the first camera of the
        // tick; every image is redrawn closer to the newest tick when that fits in the budget.
        if (why == 0 && s_interp_clamp_req > 0.0f && !softened && !isOne(alpha)) {
            // The average includes the preparation since t0. With n 3 and two runs in 6000 us, the
            // estimate is 4 * 3000 = 12000 us, which fits the budget of 12500.25.
            const double per_pass = static_cast<double>(interpNowUs() - t0) / s_interp_body_runs;
            if ((n + 1) * per_pass > lateBudgetUs()) {
                s_dec.late_skipped++;
            } else {
                soften(alphas, 0, n, s_interp_clamp_req);
                // Also keeps this branch from being taken twice in a tick, so the loop cannot
                // restart forever.
                softened = true;
                // The redraw records the tick again from its first image, so what the first round
                // recorded is dropped.
                gfx_interp_cur_clear();
                s_dec.late_softened++;
                s_trig_clamp++;
                // The loop's increment makes this 0. This pass's image is not stored, and slots
                // filled earlier are overwritten by the redraw.
                k = -1;
                continue;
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
            // Does not record, since the pass at k == 0 did. The room set is now that of this
            // exact run, and it is what the next tick compares with.
            runPass(commands, mode, 1.0f, false, false, &overlay);
            s_dec.late_exact++;
            s_interp_last_exact = true;
            for (int j = 0; j < n; j++) {
                storeWithCamera((base + j) % kSlots);
            }
            break;
        }
        storeWithCamera((base + k) % kSlots);
    }

    // Comes before gfx_interp_obj_tick_end, which clears the active flag; after it the object line
    // would read "(OFF)" each time.
    reports();
    // Outside a tick no pass is active; joint matrices, for one, are blended in mode 2 only.
    s_interp_mode = 0;
    s_interp_recording = false;
    s_interp_first_pass = false;
    gfx_interp_flags_tick_end();
    gfx_interp_tick_end();
    gfx_interp_obj_tick_end();
    s_interp_have_prev = true;
    // Needs the old previous set and this tick's hidden rooms, both replaced just below.
    roomSetNote();
    s_interp_rooms_prev = s_interp_rooms_pass;
    s_interp_rooms_prev_valid = true;
    s_hid_n = 0;
    // A turn faster than the soft limit softens the next tick's images from the start.
    const float soft = gfx_interp_soft_deg();
    // With a soft limit of 6 degrees, a turn of 8 gives 0.75, and an alpha of 0.5 in the next tick
    // then starts at 1 - 0.5 * 0.75 = 0.625. The test for a turn above zero guards the division.
    s_interp_next_req = turn_tick > soft && turn_tick > 0.0f ? soft / turn_tick : 1.0f;
    return n;
}

// The slot has to be shown before the swap, and the sync follows the swap so that it waits on this
// very present. Each hook is optional.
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

// Breaks the link to the previous tick, so the next one runs in mode 1 with full alphas. The
// counters, the slot table and the sync verdict are kept.
void gfx_interp_passes_reset(void) {
    gfx_interp_reset();
    gfx_interp_obj_reset();
    gfx_interp_flags_reset();
    s_interp_rooms_pass.clear();
    s_interp_rooms_prev.clear();
    s_interp_rooms_prev_valid = false;
    s_hid_n = 0;
    s_interp_have_prev = false;
    s_interp_next_req = 1.0f;
    s_interp_mode = 0;
    s_interp_recording = false;
}

// After a dropped tick this still answers for the last tick drawn.
int gfx_interp_last_exact(void) {
    return s_interp_last_exact ? 1 : 0;
}

// Can exceed the number of images: with two images, late softening after the first pass makes 1 +
// 2 = 3 runs.
int gfx_interp_body_runs(void) {
    return s_interp_body_runs;
}

// Reading clears the counts, so each event is handed out once. All four pointers are written
// without a test and must be valid.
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

// Clears what gfx_interp_passes_reset keeps: the sync verdict, the report clock and the counters.
// The previous tick's rooms and poses are not touched here.
void gfx_interp_passes_reset_for_test(void) {
    s_sync_off = false;
    s_sync_first_us = -1;
    syncCountersClear();
    s_report_last = -1;
    s_dec = Decisions{};
    gfx_interp_obj_clear_counts();
    s_trig_turn = s_trig_clamp = s_trig_set = s_trig_room = 0;
    s_sky_passes = s_hid_entering = 0;
    s_note_reach = s_note_reach_skip = s_note_cut = s_note_roomchange = s_note_roomset = 0;
    InterpReplayStats rs;
    gfx_interp_replay_stats(&rs);
}

void gfx_interp_room_drawn(u32 key) {
    // Order and repeats do not matter here; runPass sorts the set and removes duplicates after the
    // run.
    s_interp_rooms_pass.push_back(key);
}

bool gfx_interp_room_entering(u32 key) {
    // With no valid previous set no room counts as entering, so a first tick hides nothing on this
    // ground.
    return s_interp_rooms_prev_valid && !has(s_interp_rooms_prev, key);
}

void gfx_interp_note_hidden(u32 key) {
    // Counts every call, repeats included, while the list below names each room once and stops at
    // kHiddenNamed.
    s_hid_entering++;
    for (int i = 0; i < s_hid_n; i++) {
        if (s_hid_ids[i] == key) {
            return;
        }
    }
    if (s_hid_n < kHiddenNamed) {
        s_hid_ids[s_hid_n++] = key;
    }
}

void gfx_interp_note_sky(void) {
    s_sky_passes++;
}

// While a pass is running the set is still unsorted and may hold duplicates.
const std::vector<u32>& gfx_interp_rooms_pass(void) {
    return s_interp_rooms_pass;
}

const std::vector<u32>& gfx_interp_rooms_prev(void) {
    return s_interp_rooms_prev;
}

bool gfx_interp_rooms_prev_valid(void) {
    return s_interp_rooms_prev_valid;
}
