#pragma once
#include <vector>
// Matrix replay for in-between images: the matrices of each tick recorded by key, paired with
// the previous tick's, blended when the pairing is trusted, and the turn check that makes a
// fast-turning camera show the newest tick exactly. Render worker only.
#include "types.h"

// One float matrix, four rows, translation in row 3 (points are row vectors).
struct InterpMtx {
    float m[4][4];
};

// Key of every projection matrix; other matrices use the low 48 bits of s_interp_next_geo.
constexpr u64 kInterpProjKey = 1ull << 63;

// Host address of the geometry the next matrix transforms (0: none), set by the
// interpreter's matrix command while interpolating.
extern u64 s_interp_next_geo;

// The pass the interpreter is drawing, set by the interpolation passes. Mode 2 blends.
extern int s_interp_mode;
extern float s_interp_alpha;     // pass alpha; 1 shows the newest tick
extern bool s_interp_recording;  // the tick's first pass records its matrices
extern bool s_interp_first_pass; // the tick's first pass (in-place decisions are made there)

// Per-pass results read by the interpolation passes.
extern int s_interp_fast;           // the tick falls back to exact presents
extern int s_interp_why;            // reason of an exact tick (1 turn), 0 none
extern int s_interp_inplace_exact;  // this pass switched to the newest tick in place
extern float s_interp_inplace_req;  // softening applied in place (0 none)
extern float s_interp_clamp_req;    // late softening asked for (0 none)
extern float s_interp_pre_req;      // softening of a pre-softened tick (1 none)
extern float s_interp_turn_max;     // largest degrees per tick measured this pass
extern InterpMtx s_interp_proj_raw; // the pass's projection as loaded, before blending
extern bool s_interp_have_proj_raw;
extern int s_interp_proj_blends; // projection loads blended
extern int s_interp_proj_ok;     // plausible projection pairings
extern int s_interp_cut;         // implausible projection pairings
extern int s_interp_unmatched;   // matrices without a previous one to pair with
extern int s_interp_gun_loads;   // gun model-view loads met
extern int s_interp_gun_blends;  // gun matrices blended
extern int s_interp_memo_hits;   // projection loads replaced by the memo's result
extern bool s_fb_engaged;        // a fast turn is in progress (kept across ticks)
extern bool s_gun_sec;           // the interpreter is in the gun's part of the list
// The list's room pass has begun (segment 15, the background data, is set at its start): the
// next perspective normalisation, the first gun's own, opens the gun's part. Every model-view
// load between the two is a prop's or a character's, never the gun's.
extern bool s_gun_world;
// Perspective normalisation inside the gun's part: the first value, whether one was met, and
// whether a later one differed. Set by the interpreter, cleared at every pass start.
extern u32 s_gun_pn;
extern bool s_gun_have_pn;
extern bool s_gun_pn_changed;

// Turn thresholds in degrees per tick (QF_INTERPFALLBACK_HARD, QF_INTERPFALLBACK_DEG).
float gfx_interp_hard_deg(void);
float gfx_interp_soft_deg(void);

// Starts a pass: clears the pairing flags, the memo and the per-pass results.
void gfx_interp_pass_begin(int mode, float alpha, bool recording, bool first_pass_of_tick);
// End of a tick: this tick's matrices become the previous tick's.
void gfx_interp_tick_end(void);
// Forgets both ticks, the engaged state and the prop camera's failures.
void gfx_interp_reset(void);
// Number of matrices recorded under a key this tick (tests and diagnostics).
int gfx_interp_recorded(u64 key);
// Forgets this tick's recorded matrices (the passes redraw from the first).
void gfx_interp_cur_clear(void);
// Yaw and pitch in degrees of the pass's first camera; false when the pass had none usable.
bool gfx_interp_pass_camera(float* yaw, float* pitch);

// Counts since the last call, for the passes' report; the call clears them.
struct InterpReplayStats {
    u32 memo_repeats;    // projection loads met again within a pass
    u32 memo_replaced;   // ... whose pairing gave another camera than the first time
    u32 pcam_passes;     // passes whose props follow the blended room camera
    u32 pcam_loads;      // prop projection loads replaced by the corrected one
    u32 pcam_nosnap;     // passes that wanted the correction without a snapshot
    u32 pcam_gun_ends;   // corrections ended where the gun's part begins
    double pcam_off_sum; // prop-vs-room camera offset removed, degrees
    float pcam_off_max;
    u32 gun_paired;  // gun model-view loads paired with the previous tick's
    u32 gun_blended; // ... and blended
};
void gfx_interp_replay_stats(InterpReplayStats* out);

// Every matrix command while interpolating: may rewrite `m` in place. proj: projection flag
// of the command; load: load rather than multiply.
void gfx_interp_matrix(float m[4][4], bool proj, bool load);

// Segment 15 set during a blending pass: prepares the props' corrected projection.
void gfx_pcam_arm(void);
// The prop camera of this pass: whether armed, the expected and the corrected projection.
bool gfx_pcam_get(float expected[4][4], float fixed[4][4]);
// After every projection command: notes whether the correction is what `projection` now holds.
void gfx_pcam_after_projection(bool load, const float projection[4][4]);
// The gun's part begins: ends an armed correction. True when `projection` held the corrected
// camera; it then holds the camera as the list gave it.
bool gfx_pcam_end(float projection[4][4]);

// The console's 16.16 `Mtx` words (integer halves first, high half first) to floats.
void gfx_decode_mtx_words(const u32 words[16], float out[4][4]);
// Gauss-Jordan in doubles with partial pivoting; false when a pivot is below 1e-12.
// The previous tick's matrices recorded under `key` (null when none).
const std::vector<InterpMtx>* gfx_interp_prev_list(u64 key);
bool gfx_mat4_inverse(const float in[4][4], float out[4][4]);
bool gfx_mat4_inverse_d(const double in[4][4], double out[4][4]);
// Pairing distance: rotation difference weighted by the current translation, plus the
// squared translation difference.
float gfx_interp_dist(const float prev[4][4], const float cur[4][4]);
// Whether a pairing may be blended (projection or gun rule).
bool gfx_interp_plausible(const float prev[4][4], const float cur[4][4], bool proj);
// Angle in degrees between two cameras from rows 0, 1 and 3 (0 when a row is degenerate).
float gfx_interp_cam_offset_deg(const float first[4][4], const float second[4][4]);
// Widens the depth range of a blended perspective (QF_INTERPCLIP_ON).
void gfx_interp_conservative_clip(float m[4][4]);
