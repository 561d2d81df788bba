#include "gfx/interp/obj_instances.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <xmmintrin.h>

#include "base/system.h"
#include "gfx/addr.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/matrix.h"
#include "kernel/dram.h"

namespace {

constexpr u64 kMtxBytes = 64;

struct ObjKeyHash {
    size_t operator()(const ObjKey& k) const { return std::hash<u64>()(k.model * 31 + k.modelobj); }
};

std::vector<ObjInst> s_obj;
std::unordered_map<ObjKey, ObjPose, ObjKeyHash> s_obj_prev;
float s_obj_Lprev[4][4];
float s_obj_origin_prev[3];
u32 s_obj_serial_prev = 0;
bool s_obj_have_prev = false;
bool s_obj_frame = false;
u64 s_obj_win_lo = 0, s_obj_win_hi = 0; // span of every instance's matrices

// Counts of the report period.
struct ObjCounts {
    u32 frames, noprev, origin, instances, groups_blended, groups_exact;
    u32 loads_blended, loads_keyed, unkeyed, rejects;
    float max_step;
    double resid_sum;
    float resid_max;
    u32 resid_n;
    u32 overlaps;
};
ObjCounts s_cnt = {};

bool envSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0';
}

float envFloat(const char* name, float dflt) {
    const char* v = std::getenv(name);
    if (v == nullptr || v[0] == '\0') {
        return dflt;
    }
    char* end = nullptr;
    const float f = std::strtof(v, &end);
    return end != v && std::isfinite(f) ? f : dflt;
}

bool objOff() {
    static const bool v = envSet("QF_INTERPOBJ_OFF");
    return v;
}
float stepMax() {
    static const float v = envFloat("QF_INTERPOBJ_STEP", 120.0f);
    return v;
}
float cosMin() {
    static const float v = envFloat("QF_INTERPOBJ_COS", 0.0f);
    return v;
}

// The console-memory mirror and its main view hold the same matrix: one address for both.
u64 canonical(u64 addr) {
    if (addr >= DRAM_V2_BASE && addr - DRAM_V2_BASE < DRAM_SIZE) {
        return addr - DRAM_V2_BASE + DRAM_V1_BASE;
    }
    return addr;
}

bool finite(const float m[4][4]) {
    for (int i = 0; i < 16; i++) {
        if (!std::isfinite(m[i / 4][i % 4])) {
            return false;
        }
    }
    return true;
}

float dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// One joint of this tick against its carried previous pose: translation step, axis lengths
// and directions. The three axes side by side, a lane each, every lane working its axis out as
// one axis alone does (sums in order, the same quotients and roots).
bool gatePasses(const float cur[4][4], const float a[4][4]) {
    const float d[3] = {cur[3][0] - a[3][0], cur[3][1] - a[3][1], cur[3][2] - a[3][2]};
    const float step = std::sqrt(dot3(d, d));
    s_cnt.max_step = std::max(s_cnt.max_step, step);
    if (!(step <= stepMax())) {
        return false;
    }
    __m128 c0 = _mm_loadu_ps(cur[0]), c1 = _mm_loadu_ps(cur[1]), c2 = _mm_loadu_ps(cur[2]),
           c3 = _mm_setzero_ps();
    __m128 a0 = _mm_loadu_ps(a[0]), a1 = _mm_loadu_ps(a[1]), a2 = _mm_loadu_ps(a[2]), a3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3); // c0: the x of each axis, c1 the y, c2 the z
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    const auto dot = [](__m128 x0, __m128 y0, __m128 z0, __m128 x1, __m128 y1, __m128 z1) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x0, x1), _mm_mul_ps(y0, y1)), _mm_mul_ps(z0, z1));
    };
    const __m128 cc = dot(c0, c1, c2, c0, c1, c2), aa = dot(a0, a1, a2, a0, a1, a2);
    const __m128 ca = dot(c0, c1, c2, a0, a1, a2);
    const __m128 ratio = _mm_sqrt_ps(_mm_div_ps(cc, aa));
    const __m128 cosine = _mm_div_ps(ca, _mm_sqrt_ps(_mm_mul_ps(cc, aa)));
    const __m128 tiny = _mm_set1_ps(1e-12f);
    const __m128 ok = _mm_and_ps(_mm_and_ps(_mm_and_ps(_mm_cmpge_ps(cc, tiny), _mm_cmpge_ps(aa, tiny)),
                                            _mm_and_ps(_mm_cmpge_ps(ratio, _mm_set1_ps(0.8f)),
                                                       _mm_cmple_ps(ratio, _mm_set1_ps(1.25f)))),
                                 _mm_cmpge_ps(cosine, _mm_set1_ps(cosMin())));
    return (_mm_movemask_ps(ok) & 7) == 7;
}

// Largest element difference of a pose that should not have moved; translations relative to
// the largest translation component.
float residual(const std::vector<InterpMtx>& cur, const std::vector<InterpMtx>& a) {
    float worst = 0.0f;
    for (size_t k = 0; k < cur.size(); k++) {
        const float(*c)[4] = cur[k].m;
        float big = 0.0f;
        for (int j = 0; j < 3; j++) {
            big = std::max(big, std::fabs(c[3][j]));
        }
        for (int i = 0; i < 16; i++) {
            float diff = std::fabs(c[i / 4][i % 4] - a[k].m[i / 4][i % 4]);
            if (i >= 12 && i < 15 && big > 0.0f) {
                diff /= big;
            }
            worst = std::max(worst, diff);
        }
    }
    return worst;
}

// Reads the instance's joint matrices from memory; false when they cannot be read.
bool readJoints(const IpObjInst& in, std::vector<InterpMtx>* out) {
    const void* p = gfx_mem(in.render_pos, static_cast<u64>(in.nmtx) * kMtxBytes);
    if (p == nullptr) {
        return false;
    }
    out->resize(static_cast<size_t>(in.nmtx));
    const u8* b = static_cast<const u8*>(p);
    for (s32 k = 0; k < in.nmtx; k++) {
        u32 words[16];
        std::memcpy(words, b + kMtxBytes * static_cast<u64>(k), sizeof(words));
        gfx_decode_mtx_words(words, (*out)[static_cast<size_t>(k)].m);
    }
    return true;
}

// Matrix lists no longer in use, kept with their storage for the next tick's instances and
// poses, so a steady scene allocates nothing from tick to tick.
std::vector<std::vector<InterpMtx>> s_spare;

std::vector<InterpMtx> takeSpare(void) {
    if (s_spare.empty()) {
        return {};
    }
    std::vector<InterpMtx> v = std::move(s_spare.back());
    s_spare.pop_back();
    v.clear();
    return v;
}

void giveSpare(std::vector<InterpMtx>&& v) {
    if (v.capacity() != 0) {
        s_spare.push_back(std::move(v));
    }
}

// Empties this tick's instances, their lists kept as spares.
void clearInstances(void) {
    for (ObjInst& in : s_obj) {
        giveSpare(std::move(in.cur));
        giveSpare(std::move(in.a));
    }
    s_obj.clear();
}

// Sorted by lo, those of one lo in the snapshot's order; every instance whose range meets
// another's is emptied, so a joint address never belongs to two instances and the lookup's
// bisection stays exact. The sort orders indices and then moves each instance once, into
// storage kept from tick to tick.
void emptyOverlaps(void) {
    static std::vector<u32> order;
    static std::vector<ObjInst> sorted;
    order.resize(s_obj.size());
    for (size_t i = 0; i < order.size(); i++) {
        order[i] = static_cast<u32>(i);
    }
    std::sort(order.begin(), order.end(), [](u32 x, u32 y) {
        return s_obj[x].lo < s_obj[y].lo || (s_obj[x].lo == s_obj[y].lo && x < y);
    });
    sorted.clear();
    for (const u32 i : order) {
        sorted.push_back(std::move(s_obj[i]));
    }
    s_obj.swap(sorted);
    static std::vector<u64> hiOrig;
    hiOrig.resize(s_obj.size());
    for (size_t i = 0; i < s_obj.size(); i++) {
        hiOrig[i] = s_obj[i].hi;
    }
    // Measured against the furthest-reaching range so far, not only the one before: a long
    // range can hold several short ones. (That range itself met its successor and is emptied.)
    size_t reach = 0;
    for (size_t i = 1; i < s_obj.size(); i++) {
        if (s_obj[i].lo < hiOrig[reach]) {
            s_obj[i].hi = s_obj[i].lo;
            if (s_obj[i].lo < hiOrig[i - 1]) {
                s_obj[i - 1].hi = s_obj[i - 1].lo;
            }
            s_cnt.overlaps++;
        }
        if (hiOrig[i] > hiOrig[reach]) {
            reach = i;
        }
    }
    s_obj_win_lo = s_obj.empty() ? 0 : s_obj.front().lo;
    s_obj_win_hi = s_obj.empty() ? 0 : hiOrig[reach];
}

// Previous poses carried through C and gated; then the verdict of each prop group: it blends
// when every instance of it passed.
void decide(const float C[4][4]) {
    static std::vector<std::pair<s32, u32>> byGroup; // (group, instance), then sorted
    static std::vector<u8> passed;
    byGroup.clear();
    passed.assign(s_obj.size(), 0);
    for (size_t i = 0; i < s_obj.size(); i++) {
        ObjInst& in = s_obj[i];
        bool ok = false;
        const auto it = s_obj_prev.find(in.key);
        if (it != s_obj_prev.end() && it->second.mtx.size() == in.cur.size()) {
            const ObjPose& prev = it->second;
            if (in.a.capacity() == 0) {
                in.a = takeSpare();
            }
            in.a.resize(in.cur.size());
            ok = true;
            for (size_t k = 0; k < in.cur.size(); k++) {
                gfx_matrix_mul(in.a[k].m, prev.mtx[k].m, C);
                if (!gatePasses(in.cur[k].m, in.a[k].m)) {
                    s_cnt.rejects++;
                    ok = false;
                }
            }
            if (in.rigid != 0 && std::memcmp(in.pos, prev.pos, sizeof(in.pos)) == 0) {
                const float r = residual(in.cur, in.a);
                s_cnt.resid_sum += r;
                s_cnt.resid_max = std::max(s_cnt.resid_max, r);
                s_cnt.resid_n++;
            }
        }
        passed[i] = ok ? 1 : 0;
        byGroup.emplace_back(in.group, static_cast<u32>(i));
    }
    std::sort(byGroup.begin(), byGroup.end());
    for (size_t g = 0; g < byGroup.size();) {
        size_t end = g;
        bool all = true;
        for (; end < byGroup.size() && byGroup[end].first == byGroup[g].first; end++) {
            all = all && passed[byGroup[end].second] != 0;
        }
        for (size_t k = g; k < end; k++) {
            s_obj[byGroup[k].second].blend = all;
        }
        if (all) {
            s_cnt.groups_blended++;
        } else {
            s_cnt.groups_exact++;
        }
        g = end;
    }
}

} // namespace

void gfx_interp_obj_prepare(void) {
    clearInstances();
    s_obj_frame = false;
    if (objOff()) {
        return;
    }
    s32 pw[16], rw[16];
    if (!interpPortalCamMatrices(pw, rw)) {
        return;
    }
    float P[4][4], R[4][4], Pinv[4][4], L[4][4];
    gfx_decode_mtx_words(reinterpret_cast<const u32*>(pw), P);
    gfx_decode_mtx_words(reinterpret_cast<const u32*>(rw), R);
    if (!gfx_mat4_inverse(P, Pinv)) {
        return;
    }
    gfx_matrix_mul(L, R, Pinv);
    if (!finite(L)) {
        return;
    }
    static std::vector<IpObjInst> snap(kIpMaxObj);
    float origin[3] = {};
    u32 serial = 0;
    const int n = interpPortalObjInstances(snap.data(), origin, &serial);
    if (n <= 0) {
        return;
    }
    s_obj_frame = true;
    s_cnt.frames++;
    s_obj.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        const IpObjInst& in = snap[static_cast<size_t>(i)];
        ObjInst o{};
        o.cur = takeSpare();
        if (!readJoints(in, &o.cur)) {
            giveSpare(std::move(o.cur));
            continue;
        }
        o.lo = canonical(in.render_pos);
        o.hi = o.lo + kMtxBytes * static_cast<u64>(in.nmtx);
        o.nmtx = in.nmtx;
        o.group = in.group;
        o.type = in.type;
        o.rigid = in.rigid;
        o.key = ObjKey{in.model, in.modelobj};
        std::memcpy(o.pos, in.pos, sizeof(o.pos));
        s_obj.push_back(std::move(o));
    }
    s_cnt.instances += static_cast<u32>(s_obj.size());
    emptyOverlaps();

    float Lpinv[4][4], C[4][4];
    const bool sameOrigin = std::memcmp(origin, s_obj_origin_prev, sizeof(origin)) == 0;
    const bool next = serial == s_obj_serial_prev + 1;
    bool cont = s_obj_have_prev && sameOrigin && next && gfx_mat4_inverse(s_obj_Lprev, Lpinv);
    if (cont) {
        gfx_matrix_mul(C, Lpinv, L);
        cont = finite(C);
    }
    if (cont) {
        decide(C);
    } else if (s_obj_have_prev && next && !sameOrigin) {
        s_cnt.origin++;
    } else {
        s_cnt.noprev++;
    }
    std::memcpy(s_obj_Lprev, L, sizeof(L));
    std::memcpy(s_obj_origin_prev, origin, sizeof(origin));
    s_obj_serial_prev = serial;
}

void gfx_interp_obj_matrix(u64 addr, float m[4][4]) {
    if (!s_obj_frame || s_obj.empty()) {
        return;
    }
    const u64 a = canonical(addr);
    // The last instance starting at or before the address.
    const auto it =
        std::upper_bound(s_obj.begin(), s_obj.end(), a, [](u64 v, const ObjInst& in) { return v < in.lo; });
    if (it == s_obj.begin()) {
        return;
    }
    ObjInst& in = *(it - 1);
    if (a >= in.hi || (a - in.lo) % kMtxBytes != 0) {
        if (a >= s_obj_win_lo && a < s_obj_win_hi) {
            s_cnt.unkeyed++;
        }
        return;
    }
    in.hit = true;
    s_cnt.loads_keyed++;
    const bool blending = s_interp_mode == 2 && std::fabs(s_interp_alpha - 1.0f) > 0.0001f;
    if (!blending || !in.blend) {
        return;
    }
    // The joint's blend, made where it is loaded.
    const size_t k = (a - in.lo) / kMtxBytes;
    const float alpha = s_interp_alpha;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            const float p = in.a[k].m[i][j], c = in.cur[k].m[i][j];
            m[i][j] = p + (c - p) * alpha;
        }
    }
    s_cnt.loads_blended++;
}

void gfx_interp_obj_tick_end(void) {
    // The poses are replaced by those of the instances hit; their map nodes and lists are kept
    // for them rather than freed and made again.
    using Node = decltype(s_obj_prev)::node_type;
    static std::vector<Node> nodes;
    while (!s_obj_prev.empty()) {
        Node nh = s_obj_prev.extract(s_obj_prev.begin());
        giveSpare(std::move(nh.mapped().mtx));
        nodes.push_back(std::move(nh));
    }
    s_obj_have_prev = s_obj_frame;
    if (s_obj_frame) {
        for (ObjInst& in : s_obj) {
            if (!in.hit) {
                continue;
            }
            auto it = s_obj_prev.find(in.key);
            if (it == s_obj_prev.end()) {
                if (nodes.empty()) {
                    it = s_obj_prev.emplace(in.key, ObjPose{}).first;
                } else {
                    Node nh = std::move(nodes.back());
                    nodes.pop_back();
                    nh.key() = in.key;
                    it = s_obj_prev.insert(std::move(nh)).position;
                }
            }
            ObjPose& p = it->second;
            giveSpare(std::move(p.mtx));
            p.mtx = std::move(in.cur);
            std::memcpy(p.pos, in.pos, sizeof(p.pos));
        }
    }
    clearInstances();
    s_obj_frame = false;
}

void gfx_interp_obj_reset(void) {
    clearInstances();
    s_obj_prev.clear();
    s_obj_have_prev = false;
    s_obj_frame = false;
    s_obj_serial_prev = 0;
    std::memset(s_obj_Lprev, 0, sizeof(s_obj_Lprev));
    std::memset(s_obj_origin_prev, 0, sizeof(s_obj_origin_prev));
}

void gfx_interp_obj_report(void) {
    const ObjCounts& c = s_cnt;
    const double mean = c.resid_n > 0 ? c.resid_sum / c.resid_n : 0.0;
    // Off: the switch is set, or this tick has no instances (no cameras, singular camera).
    const char* off = s_obj_frame ? "" : " (OFF)";
    sysLogPrintf(
        LOG_NOTE,
        "D955 obj%s: %u frames (%u no prev, %u room-origin change), %u instances, groups %u blended / %u "
        "exact, joint loads %u blended of %u keyed, %u unkeyed in window, %u gate rejects, max step %.1f, "
        "static residual mean %.2g max %.2g (%u)",
        off, c.frames, c.noprev, c.origin, c.instances, c.groups_blended, c.groups_exact, c.loads_blended,
        c.loads_keyed, c.unkeyed, c.rejects, static_cast<double>(c.max_step), mean,
        static_cast<double>(c.resid_max), c.resid_n);
    gfx_interp_obj_clear_counts();
}

void gfx_interp_obj_clear_counts(void) {
    s_cnt = ObjCounts{};
}

const std::vector<ObjInst>& gfx_interp_obj_instances(void) {
    return s_obj;
}

bool gfx_interp_obj_active(void) {
    return s_obj_frame;
}

u32 gfx_interp_obj_overlaps(void) {
    return s_cnt.overlaps;
}
