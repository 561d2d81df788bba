// Matrix replay for in-between images (see matrix_replay.h).
#include "gfx/interp/matrix_replay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>
#include <xmmintrin.h>

#include "base/system.h"
#include "video/video.h"
#include "core/vi.h"
#include "gfx/matrix.h"
#include "gfx/interp/portal_replay.h"
#include "options/options_overlay.h"
#include "weak_refs.h"

u64 s_interp_next_geo = 0;
int s_interp_mode = 0;
float s_interp_alpha = 1.0f;
bool s_interp_recording = false;
bool s_interp_first_pass = false;
int s_interp_fast = 0;
int s_interp_why = 0;
int s_interp_inplace_exact = 0;
float s_interp_inplace_req = 0.0f;
float s_interp_clamp_req = 0.0f;
float s_interp_pre_req = 1.0f;
float s_interp_turn_max = 0.0f;
int s_interp_proj_blends = 0;
int s_interp_proj_ok = 0;
int s_interp_cut = 0;
int s_interp_unmatched = 0;
int s_interp_gun_loads = 0;
int s_interp_gun_blends = 0;
int s_interp_memo_hits = 0;
bool s_fb_engaged = false;
bool s_gun_sec = false;
bool s_gun_world = false;
u32 s_gun_pn = 0;
bool s_gun_have_pn = false;
bool s_gun_pn_changed = false;
InterpMtx s_interp_proj_raw{};
bool s_interp_have_proj_raw = false;

namespace {

using MtxList = std::vector<InterpMtx>;
// The matrices recorded under a key, and for each the pass that paired it last (taken in the
// pass whose number `s_pass_epoch` holds). Entries stay in their maps from tick to tick with
// their lists emptied, so that a steady scene records and pairs without allocating.
// Bit-identical previous matrices of a key (a list that draws many parts with one matrix): a
// pairing measures each group once and takes its first member not taken yet.
struct MtxGroup {
    u32 begin, end; // its members in KeyRecord::members, in ascending order
    u32 cursor;     // no member before it is free in the pass of cursorEpoch
    u32 cursorEpoch;
};

struct KeyRecord {
    MtxList mtx;
    std::vector<u32> taken;
    // This pass's matrices of the key drawn as recorded, not yet paired (they are only when a
    // blended one of the key follows), and how many previous ones they and the paired ones took.
    MtxList pending;
    u32 uses = 0;
    u32 usesEpoch = 0;
    // The previous list's groups, made for the tick of s_prev_serial at its first pairing; in use
    // when every element is finite and the groups are at most half as many as the matrices.
    std::vector<MtxGroup> groups;
    std::vector<u32> members;
    u32 groupSerial = 0;
    bool grouped = false;
};
using RecordMap = std::unordered_map<u64, KeyRecord>;
RecordMap s_interp_cur, s_interp_prev;
u32 s_pass_epoch = 1;
u32 s_prev_serial = 1; // moves on whenever the previous tick's lists change

// Empties the lists of a map, keeping the entries; a map holding many more keys than were in
// use (geometry no longer drawn) is emptied whole.
void emptyLists(RecordMap& map, size_t inUse) {
    if (map.size() > 2 * inUse + 64) {
        map.clear();
        return;
    }
    for (auto& [key, rec] : map) {
        rec.mtx.clear();
    }
}
size_t s_cur_keys = 0;  // keys recorded this tick
size_t s_last_keys = 0; // and in the tick before

struct InterpProjMemo {
    InterpMtx raw, out, note;
};
constexpr int kMemoSize = 16;
InterpProjMemo s_interp_pmemo[kMemoSize];
int s_interp_pmemo_n = 0;

InterpMtx s_interp_note_bl{};

bool s_first_proj_seen = false; // the pass met its first projection load
bool s_cam_seen = false;        // the pass's first camera was looked at
bool s_cam_have = false;        // ... and gave angles
float s_cam_yaw = 0.0f, s_cam_pitch = 0.0f;
InterpReplayStats s_stats = {};
bool s_soft_applied_tick = false; // softening in place was applied this tick
u32 s_fallback_notes = 0;

// Prop camera.
InterpMtx s_pcam_P{}, s_pcam_fix{};
bool s_pcam_armed = false;
bool s_pcam_applied = false; // the projection in use is the corrected one
int s_pcam_conv = 0;         // 0 not yet tried, 1 passed, -1 disabled
int s_pcam_fail = 0;

// Switches are read once.
float envFloat(const char* name, float dflt) {
    const char* e = std::getenv(name);
    if (e == nullptr || e[0] == '\0') {
        return dflt;
    }
    char* end = nullptr;
    const float v = std::strtof(e, &end);
    return end == e ? dflt : v;
}
bool envSet(const char* name) {
    const char* e = std::getenv(name);
    return e != nullptr && e[0] != '\0';
}
bool gunOff() {
    static const bool v = envSet("QF_INTERPGUN_OFF");
    return v;
}
bool fallbackOff() {
    static const bool v = envFloat("QF_INTERPFALLBACK_OFF", 0.0f) > 0.0f;
    return v;
}
bool propCamOff() {
    static const bool v = envSet("QF_INTERPPROPCAM_OFF");
    return v;
}

void copy(float dst[4][4], const float src[4][4]) {
    std::memcpy(dst, src, sizeof(float) * 16);
}
bool same(const float a[4][4], const float b[4][4]) {
    return std::memcmp(a, b, sizeof(float) * 16) == 0;
}

void note(const float raw[4][4], const float blended[4][4]) {
    copy(s_interp_note_bl.m, blended);
    interpPortalNoteProj(raw, blended);
}

bool blending() {
    return s_interp_mode == 2 && std::fabs(s_interp_alpha - 1.0f) > 0.0001f;
}

void exactInPlace(float m[4][4], const float raw[4][4]) {
    copy(m, raw);
    note(raw, raw);
    s_interp_inplace_exact = 1;
    s_interp_alpha = 1.0f;
    if (s_interp_why == 0) {
        s_interp_why = 1;
    }
}

void fallBack(float a, float off, float t) {
    s_interp_fast = 1;
    if (s_interp_why == 0) {
        s_interp_why = 1;
    }
    const u32 n = s_fallback_notes++;
    if (n < 8 || (n - 8) % 120 == 119) {
        sysLogPrintf(LOG_NOTE,
                     "D578 FALLBACK frame %u alpha=%.2f cam offset %.2f (%.1f deg/tick) -> exact presents",
                     videoGetFrameCount(), a, off, t);
    }
}

// Softening factor below its threshold (0 when softening does not apply).
float softFactor(float t, float s) {
    const float pre = s_interp_pre_req > 0.0f ? s_interp_pre_req : 1.0f;
    const float g = s / t / pre;
    const float limit = s_interp_pre_req < 1.0f ? 0.8f : 1.0f;
    return g < limit ? g : 0.0f;
}

void askLate(float t, float s) {
    if (s_interp_clamp_req != 0.0f) {
        return;
    }
    const float g = softFactor(t, s);
    if (g > 0.0f) {
        s_interp_clamp_req = g;
    }
}

void softenInPlace(float m[4][4], const float raw[4][4], const float prev[4][4], float t, float s) {
    if (s_soft_applied_tick) {
        return;
    }
    const float g = softFactor(t, s);
    if (g <= 0.0f) {
        return;
    }
    const float a2 = 1.0f - (1.0f - s_interp_alpha) * g;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            m[i][j] = prev[i][j] + (raw[i][j] - prev[i][j]) * a2;
        }
    }
    note(raw, m);
    gfx_interp_conservative_clip(m);
    s_interp_alpha = a2;
    s_interp_inplace_req = g;
    s_soft_applied_tick = true;
}

void turnCheck(float m[4][4], const float raw[4][4], const float prev[4][4]) {
    if (fallbackOff()) {
        return;
    }
    const float a = s_interp_alpha;
    const float off = gfx_interp_cam_offset_deg(raw, m);
    const float oneMinus = std::fabs(1.0f - a);
    const bool measured = oneMinus > 0.1f || off > 0.25f;
    const float t = measured ? off / std::fmax(oneMinus, 0.05f) : 0.0f;
    s_interp_turn_max = std::fmax(s_interp_turn_max, t);
    const float h = gfx_interp_hard_deg(), s = gfx_interp_soft_deg();
    const bool firstLoad = s_interp_first_pass && !s_first_proj_seen;
    s_first_proj_seen = true;
    if (t > h) {
        s_fb_engaged = true;
        if (firstLoad) {
            exactInPlace(m, raw);
        } else {
            fallBack(a, off, t);
        }
    } else if (measured && t < 0.7f * h) {
        s_fb_engaged = false;
        if (t > s) {
            if (firstLoad) {
                softenInPlace(m, raw, prev, t, s);
            } else {
                askLate(t, s);
            }
        }
    } else if (firstLoad) {
        if (s_fb_engaged) {
            exactInPlace(m, raw);
        } else if (t > s) {
            softenInPlace(m, raw, prev, t, s);
        }
    } else if (s_fb_engaged) {
        fallBack(a, off, t);
    } else if (t > s) {
        askLate(t, s);
    }
}

float len3(const float* r) {
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// The parts of the pairing distance, each summed in its own order.
inline float rotationDiff(const float prev[4][4], const float cur[4][4]) {
    float rot = 0.0f;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const float d = prev[i][j] - cur[i][j];
            rot += d * d;
        }
    }
    return rot;
}
inline float translationDiff(const float prev[4][4], const float cur[4][4]) {
    float dt2 = 0.0f;
    for (int j = 0; j < 3; j++) {
        const float d = prev[3][j] - cur[3][j];
        dt2 += d * d;
    }
    return dt2;
}
inline float translationSquare(const float cur[4][4]) {
    float tc2 = 0.0f;
    for (int j = 0; j < 3; j++) {
        tc2 += cur[3][j] * cur[3][j];
    }
    return tc2;
}

// x - x is 0 exactly for every finite x and not a number for the others.
bool allFinite(const float m[4][4]) {
    __m128 ok = _mm_setzero_ps();
    for (int i = 0; i < 4; i++) {
        const __m128 r = _mm_loadu_ps(m[i]);
        ok = _mm_or_ps(ok, _mm_cmpneq_ps(_mm_sub_ps(r, r), _mm_setzero_ps()));
    }
    return _mm_movemask_ps(ok) == 0;
}

u64 mtxHash(const InterpMtx& m) {
    u64 w[8];
    std::memcpy(w, m.m, sizeof(w));
    u64 h = 0x9E3779B97F4A7C15ull;
    for (const u64 x : w) {
        h = (h ^ x) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    return h;
}

// Groups a key's previous matrices (lists this short are searched as they are).
constexpr size_t kGroupFrom = 8;
void groupPrevs(KeyRecord& rec) {
    rec.groupSerial = s_prev_serial;
    rec.grouped = false;
    rec.groups.clear();
    rec.members.clear();
    const size_t n = rec.mtx.size();
    if (n < kGroupFrom) {
        return;
    }
    // Lists of a repeated matrix repeat it next to itself; one without that is not grouped.
    size_t repeats = 0;
    for (size_t i = 1; i < n; i++) {
        repeats += std::memcmp(rec.mtx[i].m, rec.mtx[i - 1].m, sizeof(InterpMtx)) == 0 ? 1 : 0;
    }
    if (4 * repeats < n) {
        return;
    }
    static std::vector<std::pair<u64, u32>> hashed;
    hashed.clear();
    for (size_t i = 0; i < n; i++) {
        if (!allFinite(rec.mtx[i].m)) {
            return;
        }
        hashed.emplace_back(mtxHash(rec.mtx[i]), static_cast<u32>(i));
    }
    std::sort(hashed.begin(), hashed.end()); // a hash's members in ascending order
    for (size_t k = 0; k < n; k++) {
        const u32 i = hashed[k].second;
        const bool same = k > 0 && hashed[k].first == hashed[k - 1].first &&
                          std::memcmp(rec.mtx[i].m, rec.mtx[rec.members[rec.groups.back().begin]].m,
                                      sizeof(InterpMtx)) == 0;
        if (!same) {
            const u32 at = static_cast<u32>(rec.members.size());
            rec.groups.push_back({at, at, at, 0});
        }
        rec.members.push_back(i);
        rec.groups.back().end = static_cast<u32>(rec.members.size());
    }
    rec.grouped = 2 * rec.groups.size() <= n;
}

// Recording, pairing and blending of one matrix.
// The previous matrix nearest to `m` (the first of equals) among those not taken in this pass
// (a projection may take one again); -1 when none is left. The distance is its translation part
// plus a part that is never below 0, so a candidate whose translation part alone is not below
// the best distance so far cannot replace it and is passed over without the rest (a best of 0,
// or one that is not a number, then stands to the end). Where every distance is a number (all
// matrices finite) the nearest is the first of the least, so a group of identical matrices is
// measured once, for its first member still free.
int nearestFree(KeyRecord& rec, const float m[4][4], bool anyTaken) {
    const MtxList& prevs = rec.mtx;
    const std::vector<u32>& taken = rec.taken;
    int best = -1;
    float bestD = 0.0f;
    const float weight = 1.0f + translationSquare(m);
    if (rec.groupSerial != s_prev_serial) {
        groupPrevs(rec);
    }
    if (rec.grouped && allFinite(m)) {
        for (MtxGroup& g : rec.groups) {
            if (g.cursorEpoch != s_pass_epoch) {
                g.cursorEpoch = s_pass_epoch;
                g.cursor = g.begin;
            }
            while (g.cursor < g.end && taken[rec.members[g.cursor]] == s_pass_epoch) {
                g.cursor++;
            }
            const u32 at = anyTaken ? g.begin : g.cursor;
            if (at == g.end) {
                continue;
            }
            const int i = static_cast<int>(rec.members[at]);
            const float dt2 = translationDiff(prevs[i].m, m);
            if (best >= 0 && dt2 > bestD) {
                continue;
            }
            const float d = weight * rotationDiff(prevs[i].m, m) / 3.0f + dt2;
            if (best < 0 || d < bestD || (d == bestD && i < best)) {
                best = i;
                bestD = d;
            }
        }
        return best;
    }
    const size_t n = prevs.size();
    // One candidate: false once the best can no longer change.
    const auto consider = [&](size_t i, float dt2) {
        if (taken[i] == s_pass_epoch && !anyTaken) {
            return true;
        }
        if (best >= 0 && !(dt2 < bestD)) {
            return true;
        }
        const float d = weight * rotationDiff(prevs[i].m, m) / 3.0f + dt2;
        if (best < 0 || d < bestD) {
            best = static_cast<int>(i);
            bestD = d;
            return bestD > 0.0f;
        }
        return true;
    };
    size_t i = 0;
    for (; i < n && best < 0; i++) {
        if (!consider(i, translationDiff(prevs[i].m, m))) {
            return best;
        }
    }
    // Then four translation parts at once, each lane summing as translationDiff does: a lane not
    // below the best so far is passed over (the best only falls), the others are taken in order.
    const __m128 cx = _mm_set1_ps(m[3][0]), cy = _mm_set1_ps(m[3][1]), cz = _mm_set1_ps(m[3][2]);
    for (; i + 4 <= n; i += 4) {
        __m128 x = _mm_loadu_ps(prevs[i].m[3]), y = _mm_loadu_ps(prevs[i + 1].m[3]),
               z = _mm_loadu_ps(prevs[i + 2].m[3]), w = _mm_loadu_ps(prevs[i + 3].m[3]);
        _MM_TRANSPOSE4_PS(x, y, z, w);
        const __m128 dx = _mm_sub_ps(x, cx), dy = _mm_sub_ps(y, cy), dz = _mm_sub_ps(z, cz);
        const __m128 dt2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const int below = _mm_movemask_ps(_mm_cmplt_ps(dt2, _mm_set1_ps(bestD)));
        if (below == 0) {
            continue;
        }
        float lanes[4];
        _mm_storeu_ps(lanes, dt2);
        for (size_t k = 0; k < 4; k++) {
            if ((below & (1 << k)) != 0 && !consider(i + k, lanes[k])) {
                return best;
            }
        }
    }
    for (; i < n; i++) {
        if (!consider(i, translationDiff(prevs[i].m, m))) {
            return best;
        }
    }
    return best;
}

void body(float m[4][4], bool proj, bool load) {
    InterpMtx raw;
    copy(raw.m, m);
    if (proj && load) {
        note(raw.m, raw.m);
        s_interp_proj_raw = raw;
        s_interp_have_proj_raw = true;
    }
    const u64 key = proj ? kInterpProjKey : (s_interp_next_geo & 0xFFFFFFFFFFFFull);
    if (s_interp_recording) {
        MtxList& list = s_interp_cur[key].mtx;
        s_cur_keys += list.empty() ? 1 : 0;
        list.push_back(raw);
    }
    if (!blending()) {
        return;
    }
    const auto it = s_interp_prev.find(key);
    if (it == s_interp_prev.end() || it->second.mtx.empty()) {
        s_interp_unmatched++;
        return;
    }
    KeyRecord& rec = it->second;
    const MtxList& prevs = rec.mtx;
    if (rec.usesEpoch != s_pass_epoch) {
        rec.usesEpoch = s_pass_epoch;
        rec.uses = 0;
        rec.pending.clear();
    }
    const bool gun = !proj && load && s_gun_sec && !gunOff();
    if (!proj && !gun) {
        // Drawn as recorded: which previous matrix it takes matters only to a blended matrix of
        // the key later in the pass, which pairs these first. Each takes one while any is left.
        if (rec.uses >= prevs.size()) {
            s_interp_unmatched++;
        } else {
            rec.uses++;
            rec.pending.push_back(raw);
        }
        return;
    }
    for (const InterpMtx& earlier : rec.pending) {
        const int b = nearestFree(rec, earlier.m, false);
        rec.taken[b] = s_pass_epoch;
    }
    rec.pending.clear();
    const int best = nearestFree(rec, raw.m, proj);
    if (best < 0) {
        s_interp_unmatched++;
        return;
    }
    rec.uses += rec.taken[best] == s_pass_epoch ? 0 : 1;
    rec.taken[best] = s_pass_epoch;
    const float(*prev)[4] = prevs[best].m;
    if (gun) {
        s_interp_gun_loads++;
        s_stats.gun_paired++;
    }
    if (!gfx_interp_plausible(prev, raw.m, proj)) {
        if (proj && load) {
            s_interp_cut++;
        }
        return;
    }
    if (proj && load) {
        s_interp_proj_ok++;
    }
    const float a = s_interp_alpha;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            m[i][j] = prev[i][j] + (raw.m[i][j] - prev[i][j]) * a;
        }
    }
    if (gun) {
        // An axis keeps a length between its two lengths instead of shrinking in a turn.
        for (int r = 0; r < 3; r++) {
            const float bl2 = m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2];
            if (bl2 > 1e-12f) {
                const float pl = len3(prev[r]), cl = len3(raw.m[r]);
                const float k = (pl + (cl - pl) * a) / std::sqrt(bl2);
                for (int j = 0; j < 3; j++) {
                    m[r][j] *= k;
                }
            }
        }
        s_stats.gun_blended++;
        if (s_interp_gun_blends++ == 0 && portCamTraceOn()) {
            portCamTrace(71, "%.3f %.3f %.3f %.3f %.3f %.3f %.3f", a, raw.m[3][0], raw.m[3][1], raw.m[3][2],
                         m[3][0], m[3][1], m[3][2]);
        }
        return;
    }
    if (load) {
        note(raw.m, m);
        gfx_interp_conservative_clip(m);
        turnCheck(m, raw.m, prev);
        s_interp_proj_blends++;
    }
}

} // namespace

const std::vector<InterpMtx>* gfx_interp_prev_list(u64 key) {
    const auto it = s_interp_prev.find(key);
    return it == s_interp_prev.end() || it->second.mtx.empty() ? nullptr : &it->second.mtx;
}

float gfx_interp_hard_deg(void) {
    static const float v = envFloat("QF_INTERPFALLBACK_HARD", 8.0f);
    return v;
}
float gfx_interp_soft_deg(void) {
    static const float v = envFloat("QF_INTERPFALLBACK_DEG", 1000.0f);
    return v;
}

void gfx_interp_pass_begin(int mode, float alpha, bool recording, bool first_pass_of_tick) {
    s_interp_mode = mode;
    s_interp_alpha = alpha;
    s_interp_recording = recording;
    s_interp_first_pass = first_pass_of_tick;
    if (first_pass_of_tick) {
        s_soft_applied_tick = false;
    }
    if (++s_pass_epoch == 0) {
        // Wrapped: no flag may be mistaken for this pass's.
        for (auto& [key, rec] : s_interp_prev) {
            std::fill(rec.taken.begin(), rec.taken.end(), 0u);
            for (MtxGroup& g : rec.groups) {
                g.cursorEpoch = 0;
            }
        }
        s_pass_epoch = 1;
    }
    s_interp_pmemo_n = 0;
    s_first_proj_seen = false;
    s_interp_have_proj_raw = false;
    s_interp_fast = 0;
    s_interp_why = 0;
    s_interp_inplace_exact = 0;
    s_interp_inplace_req = 0.0f;
    s_interp_clamp_req = 0.0f;
    s_interp_turn_max = 0.0f;
    s_interp_proj_blends = s_interp_proj_ok = s_interp_cut = s_interp_unmatched = 0;
    s_interp_gun_loads = s_interp_gun_blends = s_interp_memo_hits = 0;
    s_pcam_armed = false;
    s_pcam_applied = false;
    s_gun_sec = false;
    s_gun_world = false;
    s_gun_pn = 0;
    s_gun_have_pn = false;
    s_gun_pn_changed = false;
    s_cam_seen = false;
    s_cam_have = false;
    s_cam_yaw = s_cam_pitch = 0.0f;
}

void gfx_interp_tick_end(void) {
    s_interp_prev.swap(s_interp_cur);
    s_prev_serial++;
    for (auto& [key, rec] : s_interp_prev) {
        rec.taken.assign(rec.mtx.size(), 0u);
    }
    s_last_keys = s_cur_keys;
    emptyLists(s_interp_cur, s_last_keys);
    s_cur_keys = 0;
    s_pcam_armed = false;
    s_pcam_applied = false;
}

void gfx_interp_reset(void) {
    s_interp_cur.clear();
    s_interp_prev.clear();
    s_prev_serial++;
    s_cur_keys = s_last_keys = 0;
    s_interp_pmemo_n = 0;
    s_fb_engaged = false;
    s_soft_applied_tick = false;
    s_pcam_fail = 0;
    if (s_pcam_conv < 0) {
        s_pcam_conv = 0;
    }
    s_pcam_armed = false;
    s_interp_next_geo = 0;
}

int gfx_interp_recorded(u64 key) {
    const auto it = s_interp_cur.find(key);
    return it == s_interp_cur.end() ? 0 : static_cast<int>(it->second.mtx.size());
}

void gfx_interp_cur_clear(void) {
    emptyLists(s_interp_cur, std::max(s_cur_keys, s_last_keys));
    s_cur_keys = 0;
}

bool gfx_interp_pass_camera(float* yaw, float* pitch) {
    *yaw = s_cam_have ? s_cam_yaw : 0.0f;
    *pitch = s_cam_have ? s_cam_pitch : 0.0f;
    return s_cam_have;
}

void gfx_interp_replay_stats(InterpReplayStats* out) {
    *out = s_stats;
    s_stats = InterpReplayStats{};
}

namespace {

// The pass's first camera as the image shows it: its view direction is the fourth column of
// the blended projection.
void firstCamera() {
    if (s_cam_seen) {
        return;
    }
    s_cam_seen = true;
    const float e0 = s_interp_note_bl.m[0][3], e1 = s_interp_note_bl.m[1][3], e2 = s_interp_note_bl.m[2][3];
    if (std::fabs(e0) < 0.0001f && std::fabs(e1) < 0.0001f) {
        return;
    }
    s_cam_yaw = static_cast<float>(std::atan2(e0, e2) * 180.0 / M_PI);
    s_cam_pitch = static_cast<float>(std::atan2(e1, std::sqrt(e2 * e2 + e0 * e0)) * 180.0 / M_PI);
    s_cam_have = true;
}

// Recording, pairing and blending, and the projection memo of a blending pass.
void matrixOnce(float m[4][4], bool proj, bool load) {
    if (!(proj && load && blending())) {
        body(m, proj, load);
        return;
    }
    // Repeated loads of one camera within a pass get one blend.
    InterpMtx raw;
    copy(raw.m, m);
    for (int i = 0; i < s_interp_pmemo_n; i++) {
        InterpProjMemo& e = s_interp_pmemo[i];
        if (same(e.raw.m, raw.m)) {
            body(m, proj, load);
            s_stats.memo_repeats++;
            if (!same(m, e.out.m)) {
                copy(m, e.out.m);
                note(e.raw.m, e.note.m);
                s_interp_memo_hits++;
                s_stats.memo_replaced++;
            }
            return;
        }
    }
    body(m, proj, load);
    if (s_interp_pmemo_n < kMemoSize) {
        InterpProjMemo& e = s_interp_pmemo[s_interp_pmemo_n++];
        e.raw = raw;
        copy(e.out.m, m);
        e.note = s_interp_note_bl;
    }
}

} // namespace

void gfx_interp_matrix(float m[4][4], bool proj, bool load) {
    matrixOnce(m, proj, load);
    if (proj && load) {
        firstCamera();
    }
}

void gfx_pcam_arm(void) {
    if (propCamOff() || s_pcam_conv < 0 || !blending()) {
        return;
    }
    s32 pw[16], rw[16];
    if (!interpPortalCamMatrices(pw, rw)) {
        s_stats.pcam_nosnap++;
        return;
    }
    float P[4][4], R[4][4], Rinv[4][4];
    gfx_decode_mtx_words(reinterpret_cast<const u32*>(pw), P);
    gfx_decode_mtx_words(reinterpret_cast<const u32*>(rw), R);
    for (int i = 0; i < 16; i++) {
        if (!std::isfinite(P[i / 4][i % 4]) || !std::isfinite(R[i / 4][i % 4])) {
            return;
        }
    }
    if (!gfx_mat4_inverse(R, Rinv)) {
        return;
    }
    if (s_pcam_conv == 0) {
        float Pinv[4][4];
        bool ok = gfx_mat4_inverse(P, Pinv);
        float c[4] = {0, 0, 0, 0};
        if (ok) {
            // Last column of R · P⁻¹.
            for (int i = 0; i < 4; i++) {
                for (int k = 0; k < 4; k++) {
                    c[i] += R[i][k] * Pinv[k][3];
                }
            }
            float c00 = 0, c01 = 0, c02 = 0;
            for (int k = 0; k < 4; k++) {
                c00 += R[0][k] * Pinv[k][0];
                c01 += R[0][k] * Pinv[k][1];
                c02 += R[0][k] * Pinv[k][2];
            }
            const float lim = 0.001f * std::fmax(std::fabs(c00) + std::fabs(c01) + std::fabs(c02), 1e-6f);
            ok = std::fabs(c[0]) < lim && std::fabs(c[1]) < lim && std::fabs(c[2]) < lim &&
                 std::fabs(c[3] - 1.0f) <= 0.01f;
        }
        if (ok) {
            s_pcam_conv = 1;
            sysLogPrintf(LOG_NOTE,
                         "D954 prop camera: convention check %s (R*P^-1 last column %.4g %.4g %.4g %.4g)",
                         "ok", c[0], c[1], c[2], c[3]);
        } else {
            s_pcam_fail++;
            if (s_pcam_fail == 1 || s_pcam_fail == 8) {
                sysLogPrintf(LOG_NOTE,
                             "D954 prop camera: convention check %s (R*P^-1 last column %.4g %.4g %.4g %.4g)",
                             s_pcam_fail == 8 ? "FAILED -> disabled" : "failed, will retry", c[0], c[1], c[2],
                             c[3]);
            }
            if (s_pcam_fail >= 8) {
                s_pcam_conv = -1;
            }
            return;
        }
    }
    float R2[4][4];
    copy(R2, R);
    gfx_interp_matrix(R2, true, true);
    if (std::fabs(s_interp_alpha - 1.0f) <= 0.0001f || same(R2, R)) {
        return;
    }
    for (int i = 0; i < 16; i++) {
        if (!std::isfinite(R2[i / 4][i % 4])) {
            return;
        }
    }
    float t[4][4];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float acc = 0;
            for (int k = 0; k < 4; k++) {
                acc += P[i][k] * Rinv[k][j];
            }
            t[i][j] = acc;
        }
    }
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float acc = 0;
            for (int k = 0; k < 4; k++) {
                acc += t[i][k] * R2[k][j];
            }
            s_pcam_fix.m[i][j] = acc;
        }
    }
    copy(s_pcam_P.m, P);
    s_pcam_armed = true;
    s_pcam_applied = false;
    const float off = gfx_interp_cam_offset_deg(R, R2);
    s_stats.pcam_passes++;
    s_stats.pcam_off_sum += off;
    s_stats.pcam_off_max = std::fmax(s_stats.pcam_off_max, off);
}

void gfx_pcam_after_projection(bool load, const float projection[4][4]) {
    // The matrix command swaps in the corrected camera for a load of the expected one.
    s_pcam_applied = s_pcam_armed && load && same(projection, s_pcam_fix.m);
    if (s_pcam_applied) {
        s_stats.pcam_loads++;
    }
}

bool gfx_pcam_end(float projection[4][4]) {
    if (!s_pcam_armed) {
        return false;
    }
    s_pcam_armed = false;
    s_stats.pcam_gun_ends++;
    if (!s_pcam_applied) {
        return false;
    }
    s_pcam_applied = false;
    copy(projection, s_pcam_P.m); // only a load equal to it bit for bit was replaced
    return true;
}

bool gfx_pcam_get(float expected[4][4], float fixed[4][4]) {
    if (!s_pcam_armed) {
        return false;
    }
    copy(expected, s_pcam_P.m);
    copy(fixed, s_pcam_fix.m);
    return true;
}

void gfx_decode_mtx_words(const u32 words[16], float out[4][4]) {
    // The matrix command's conversion: each element's 32 bits rounded once to a float.
    Mtx m;
    std::memcpy(&m, words, sizeof(m));
    gfx_mtx_to_float(&m, out);
}

bool gfx_mat4_inverse_d(const double in[4][4], double out[4][4]) {
    double a[4][8];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            a[i][j] = in[i][j];
            a[i][4 + j] = i == j ? 1.0 : 0.0;
        }
    }
    for (int c = 0; c < 4; c++) {
        int p = c;
        for (int r = c + 1; r < 4; r++) {
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) {
                p = r;
            }
        }
        if (!(std::fabs(a[p][c]) >= 1e-12)) {
            return false;
        }
        if (p != c) {
            for (int j = 0; j < 8; j++) {
                std::swap(a[p][j], a[c][j]);
            }
        }
        const double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; j++) {
            a[c][j] *= inv;
        }
        for (int r = 0; r < 4; r++) {
            if (r != c && a[r][c] != 0.0) {
                const double f = a[r][c];
                for (int j = 0; j < 8; j++) {
                    a[r][j] -= f * a[c][j];
                }
            }
        }
    }
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            out[i][j] = a[i][4 + j];
        }
    }
    return true;
}

bool gfx_mat4_inverse(const float in[4][4], float out[4][4]) {
    double d[4][4], r[4][4];
    for (int i = 0; i < 16; i++) {
        d[i / 4][i % 4] = in[i / 4][i % 4];
    }
    if (!gfx_mat4_inverse_d(d, r)) {
        return false;
    }
    for (int i = 0; i < 16; i++) {
        out[i / 4][i % 4] = static_cast<float>(r[i / 4][i % 4]);
    }
    return true;
}

float gfx_interp_dist(const float prev[4][4], const float cur[4][4]) {
    return (1.0f + translationSquare(cur)) * rotationDiff(prev, cur) / 3.0f + translationDiff(prev, cur);
}

bool gfx_interp_plausible(const float prev[4][4], const float cur[4][4], bool proj) {
    const int rows = proj ? 4 : 3;
    float diff = 0.0f, mag = 0.0f;
    for (int i = 0; i < rows; i++) {
        for (int j = 0; j < 4; j++) {
            const float d = prev[i][j] - cur[i][j];
            diff += d * d;
            mag += cur[i][j] * cur[i][j];
        }
    }
    if (proj) {
        return diff <= 0.04f * mag;
    }
    if (diff > 0.25f * mag) {
        return false;
    }
    float moved2 = 0.0f;
    for (int j = 0; j < 3; j++) {
        const float d = prev[3][j] - cur[3][j];
        moved2 += d * d;
    }
    return std::sqrt(moved2) <= 16.0f + 0.35f * len3(cur[3]);
}

float gfx_interp_cam_offset_deg(const float first[4][4], const float second[4][4]) {
    static const int kRows[3] = {0, 1, 3};
    double s = 0.0;
    for (int r : kRows) {
        double aa = 0, bb = 0, ab = 0;
        for (int j = 0; j < 3; j++) {
            aa += double(first[r][j]) * first[r][j];
            bb += double(second[r][j]) * second[r][j];
            ab += double(first[r][j]) * second[r][j];
        }
        if (aa < 1e-12 || bb < 1e-12) {
            return 0.0f;
        }
        s += ab / std::sqrt(aa * bb);
    }
    double c = (s - 1.0) / 2.0;
    c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    return static_cast<float>(std::acos(c) * 180.0 / M_PI);
}

void gfx_interp_conservative_clip(float m[4][4]) {
    static const bool on = envSet("QF_INTERPCLIP_ON") && !envSet("QF_INTERPCLIP_OFF");
    static const float kf = envFloat("QF_INTERPCLIP_FAR", 1.1f);
    static const float kn = envFloat("QF_INTERPCLIP_NEAR", 1.0f);
    if (!on || (kf == 1.0f && kn == 1.0f)) {
        return;
    }
    f32 z[2];
    viGetZRange(z);
    const float n = z[0], f = z[1];
    if (!(n > 0.001f) || !(f > 1.5f * n)) {
        return;
    }
    const float o = 2.0f * n * f / (n - f);
    const float row3 =
        std::sqrt(m[3][0] * m[3][0] + m[3][1] * m[3][1] + m[3][2] * m[3][2] + m[3][3] * m[3][3]);
    if (std::fabs(row3 - (-o)) > 0.05f * (-o)) {
        return;
    }
    const float f2 = kf * f, n2 = kn * n, s = m[3][2] / o;
    m[2][2] += ((f2 + n2) / (n2 - f2) - (n + f) / (n - f)) * s;
    m[3][2] = s * (2.0f * n2 * f2 / (n2 - f2) - o) + m[3][2];
}
