// Render diagnostics: triangle traces behind their switches, tick statistics, camera slots.
#include "gfx/diag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/system.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/interpreter.h"
#include "gfx/textures.h"
#include "gfx/triangles.h"
#include "weak_refs.h"
#include "video/video.h"

// Collects render statistics and prints triangle traces to stderr, each trace behind an
// environment switch that is read on first use and then remembered. gfx_diag_note_emit passes an
// emitted triangle to the D75D frame record and to the D303, ZF and D526 traces, which divide the
// vertices by w and read the current state from g_rdp. D75D and D526 gather per frame and print
// when a later frame's event arrives. The tick counters are cleared as they are read, and the
// performance statistics are printed in blocks of 300 frames. None of this state is locked, so the
// calls belong on one thread.
u32 s_tick_batches = 0, s_tick_tris = 0, s_tick_texloads = 0, s_tick_texmiss = 0, s_tick_dynbytes = 0;
// Nanoseconds; gfx_tick_counts divides by 1000 for its callers.
u64 s_tick_texns = 0;
u32 s_tick_bigimpN = 0, s_tick_bigimpMaxUs = 0, s_tick_bigimpW = 0, s_tick_bigimpH = 0;

int s_tri_dbg = -1;
int s_perfstat = -1;

namespace {

// A variable that is set but empty counts as off.
bool envNonEmpty(const char* name) {
    const char* e = std::getenv(name);
    return e != nullptr && e[0] != '\0';
}

// Frame windows "first" or "first-last".
void parseWindow(const char* v, int* lo, int* hi) {
    *lo = static_cast<int>(std::strtol(v, nullptr, 10));
    // Without a dash hi keeps the caller's default, so "100" means from frame 100 onward and
    // "100-200" closes after frame 200. Text that is not a number gives a first frame of 0.
    if (const char* dash = std::strchr(v, '-'); dash != nullptr) {
        *hi = static_cast<int>(std::strtol(dash + 1, nullptr, 10));
    }
}

bool inWindow(u32 f, int lo, int hi) {
    // A negative lo means the window is closed, which is the state before a switch is parsed. The
    // 64-bit casts keep large frame numbers from turning negative.
    return lo >= 0 && static_cast<s64>(f) >= lo && static_cast<s64>(f) <= hi;
}

// Read four numbers of a box switch; false leaves the box as it was.
bool parseBox(const char* name, float* box) {
    const char* b = std::getenv(name);
    float v[4];
    // Parsed into a temporary so that a value with fewer than four numbers cannot leave the box
    // half changed.
    if (b == nullptr || std::sscanf(b, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4) {
        return false;
    }
    for (int i = 0; i < 4; i++) {
        box[i] = v[i];
    }
    return true;
}

// -1 means the switch has not been read yet, here and for the other switches like it.
int s_d303 = -1;
int s_zf = -1;

bool d303On() {
    if (s_d303 < 0) {
        s_d303 = envNonEmpty("QF_D303") ? 1 : 0;
    }
    return s_d303 != 0;
}

// ZF grid: a short depth history per screen cell.
constexpr int ZF_COLS = 96, ZF_ROWS = 54, ZF_HIST = 6;
// hist holds the n latest distinct depths, oldest first. osc counts how often the cell came back
// close to an older depth.
struct ZfCell {
    u32 hist[ZF_HIST];
    u8 n;
    u16 osc;
};
ZfCell zf_grid[ZF_ROWS][ZF_COLS];
// Largest depth step, in units of 1/255, that still counts as coming back to an older depth.
int zf_tol = 2;
float zfbox[4] = {-1.05f, -1.05f, 1.05f, 1.05f};
// Until QF_ZFBOX parses, zfbox is ignored and only the -1 to 1 screen test applies.
bool zfbox_on = false;
u32 zf_hits = 0;
u32 d303_hits = 0;

bool zfOn() {
    if (s_zf < 0) {
        s_zf = envNonEmpty("QF_ZF") ? 1 : 0;
        if (const char* t = std::getenv("QF_ZFTOL"); t != nullptr && t[0] != '\0') {
            zf_tol = std::atoi(t);
        }
        zfbox_on = parseBox("QF_ZFBOX", zfbox);
    }
    return s_zf != 0;
}

// D526 census.
struct D526Sig {
    // One combination of combine mode, other-mode words and alpha flag, with the number of
    // triangles that used it in the current frame.
    u64 comb;
    u32 oml, omh;
    int alpha;
    u32 cnt;
};
int s_d526 = -1;
int d526_lo = -1, d526_hi = 2147483647;
// Limits the detailed lines for the whole run. The per-frame signature counts continue after it is
// reached.
u32 d526_max = 400;
float d526_box[4] = {-1.05f, -1.05f, 1.05f, 1.05f};
bool d526_box_on = false;
u32 d526_lines = 0;
D526Sig d526_sigs[32];
int d526_nsigs = 0;
u32 d526_sig_frame = 0;
u32 d526_sig_total = 0;

bool d526On() {
    if (s_d526 < 0) {
        const char* v = std::getenv("QF_D526");
        s_d526 = v != nullptr && v[0] != '\0' ? 1 : 0;
        if (s_d526 != 0) {
            parseWindow(v, &d526_lo, &d526_hi);
            if (const char* m = std::getenv("QF_D526MAX"); m != nullptr && m[0] != '\0') {
                d526_max = static_cast<u32>(std::strtoul(m, nullptr, 10));
            }
            d526_box_on = parseBox("QF_D526BOX", d526_box);
            // Registered once, inside the first read. The last frame has no later triangle to
            // trigger its summary, so exit prints it.
            std::atexit(d526_atexit);
        }
    }
    return s_d526 != 0;
}

// D75D frame record.
constexpr u64 D75D_LG_COMB = 0x009FFE4F19FFE4F1ull;
// Event letters kept per frame. The buffer has one more byte, which the reset leaves zero as the
// terminator.
constexpr int D75D_SEQ = 4096;
int d75d_lo = -1, d75d_hi = 2147483647;
bool d75d_parsed = false;
// Stands for "no frame yet", so the first event resets the record instead of printing it.
u32 d75d_frame = 4294967295u;
// Everything gathered for one frame. The lg_ fields describe triangles drawn with the D75D_LG_COMB
// combine mode.
struct D75dRecord {
    u32 nv, vtxloaded, batchhi, nt, maxtri, rej_triv, rej_cull, emitted, emit_on, emit_off;
    float ndc_minx, ndc_maxx, ndc_miny, ndc_maxy;
    u32 emit_invis;
    int cmin, cmax;
    u32 oml;
    int oml_set;
    float zmin, zmax;
    u32 znan;
    int use_tex, comb_utex;
    u64 comb;
    int prim[4], env[4];
    u32 lg_cnt;
    int lg_set, lg_utex, lg_tex;
    TextureTile lg_tile;
    u64 lg_texaddr;
    u32 lg_texid, lg_texbytes;
    int lg_uv0[2];
    char seq[D75D_SEQ + 1];
    u32 seqlen;
};
D75dRecord d75d;

// Ranges start inverted, so the first value replaces both ends; a range that still prints inverted
// received nothing. -1 marks texture flags that have not been noted.
void d75dReset() {
    d75d = {};
    d75d.ndc_minx = d75d.ndc_miny = 1e9f;
    d75d.ndc_maxx = d75d.ndc_maxy = -1e9f;
    d75d.cmin = 999;
    d75d.cmax = -1;
    d75d.zmin = 1e9f;
    d75d.zmax = -1e9f;
    d75d.use_tex = d75d.comb_utex = -1;
    d75d.lg_utex = d75d.lg_tex = -1;
}

// An event of frame f: false outside the window; a new frame prints the record so far.
bool d75dEvent(u32 f, char letter) {
    if (!d75d_parsed) {
        d75d_init();
    }
    if (!inWindow(f, d75d_lo, d75d_hi)) {
        return false;
    }
    if (f != d75d_frame) {
        if (d75d_frame != 4294967295u) {
            // The record is printed under the number of the frame whose event closed it, and
            // d75d_flush also resets it for the new frame.
            d75d_flush(f);
        } else {
            d75dReset();
        }
        d75d_frame = f;
    }
    // Letter 0 is for events that must open the frame but do not belong in the sequence, such as
    // rejections and emitted triangles.
    if (letter != 0) {
        if (d75d.seqlen < D75D_SEQ) {
            d75d.seq[d75d.seqlen] = letter;
        }
        // Stops at one past the capacity, so the length cannot wrap however many events a frame
        // has.
        if (d75d.seqlen <= D75D_SEQ) {
            d75d.seqlen++;
        }
    }
    return true;
}

float s_cam_yaw[8], s_cam_pitch[8];

} // namespace

// Covers the same four variables that the individual traces read. A new trace that is to run under
// this switch has to be added here too.
bool gfx_tri_dbg_decide(void) {
    s_tri_dbg =
        envNonEmpty("QF_D75D") || envNonEmpty("QF_ZF") || envNonEmpty("QF_D303") || envNonEmpty("QF_D526")
            ? 1
            : 0;
    return s_tri_dbg != 0;
}

u32 gfx_diag_frame(void) {
    return videoGetFrameCount();
}

void d75d_init(void) {
    // Set even when the switch is absent. The window then stays closed and later events return
    // early without reading the environment again.
    d75d_parsed = true;
    const char* v = std::getenv("QF_D75D");
    if (v != nullptr && v[0] != '\0') {
        parseWindow(v, &d75d_lo, &d75d_hi);
    }
    d75dReset();
}

void d75d_note_vtx(u32 frame, u32 n, u32 dest) {
    if (!d75dEvent(frame, 'V')) {
        return;
    }
    d75d.nv++;
    d75d.vtxloaded += n;
    // With n and dest both zero, dest + n - 1 would wrap to 4294967295 and stay the maximum. A
    // load of 8 at 16 gives 23.
    if (n > 0) {
        d75d.batchhi = std::max(d75d.batchhi, dest + n - 1);
    }
}

void d75d_note_tri(u32 frame, u32 a, u32 b, u32 c) {
    if (!d75dEvent(frame, 'T')) {
        return;
    }
    d75d.nt++;
    // Comparable with batchhi: a larger maxtri means that a triangle named an index above every
    // load noted in this frame.
    d75d.maxtri = std::max({d75d.maxtri, a, b, c});
}

void d75d_note_rej(u32 frame, int which) {
    if (!d75dEvent(frame, 0)) {
        return;
    }
    // 1 counts as culled, and any other value as a trivial rejection.
    if (which == 1) {
        d75d.rej_cull++;
    } else {
        d75d.rej_triv++;
    }
}

namespace {
// Clamped to the int range (texture coordinates of a broken vertex may be anything).
int clampInt(float v) {
    // Converting an out-of-range float to int is undefined. 2147483520 is the largest float below
    // 2^31, and values that are not finite become 0.
    return std::isfinite(v) ? static_cast<int>(std::fmax(std::fmin(v, 2147483520.0f), -2147483520.0f)) : 0;
}
} // namespace

// Adds one emitted triangle to the frame record. Counts and ranges cover all triangles, the
// other-mode word and texture flags come from the first one, and the combine mode and colours from
// the latest.
void d75d_note_emit_z(u32 frame, const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c,
                      int use_tex, int comb_utex) {
    if (!d75dEvent(frame, 0)) {
        return;
    }
    const u32 oml = g_rdp.other_mode_l;
    d75d.emitted++;
    const LoadedVertex* vs[3] = {a, b, c};
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
    for (const LoadedVertex* v : vs) {
        d75d.cmin = std::min({d75d.cmin, static_cast<int>(v->color.r), static_cast<int>(v->color.g),
                              static_cast<int>(v->color.b)});
        d75d.cmax = std::max({d75d.cmax, static_cast<int>(v->color.r), static_cast<int>(v->color.g),
                              static_cast<int>(v->color.b)});
        const float zw = v->z / v->w;
        // The division above may give infinity or NaN. Such a depth is only counted, because it
        // would spoil the range.
        if (v->w == 0.0f || !std::isfinite(zw)) {
            d75d.znan++;
        } else {
            d75d.zmin = std::fmin(d75d.zmin, zw);
            d75d.zmax = std::fmax(d75d.zmax, zw);
        }
        // Only vertices with positive w have a usable screen position, so the bounds may rest on
        // one or two corners.
        if (v->w > 0.0f && std::isfinite(v->x / v->w) && std::isfinite(v->y / v->w)) {
            minx = std::fmin(minx, v->x / v->w);
            maxx = std::fmax(maxx, v->x / v->w);
            miny = std::fmin(miny, v->y / v->w);
            maxy = std::fmax(maxy, v->y / v->w);
        }
    }
    // Tests whether the bounding box overlaps the screen with a 0.05 margin. With no usable vertex
    // minx stays above maxx and the triangle counts as off screen.
    if (minx <= maxx && maxx >= -1.05f && minx <= 1.05f && maxy >= -1.05f && miny <= 1.05f) {
        d75d.emit_on++;
    } else {
        d75d.emit_off++;
    }
    if (minx <= maxx) {
        d75d.ndc_minx = std::fmin(d75d.ndc_minx, minx);
        d75d.ndc_maxx = std::fmax(d75d.ndc_maxx, maxx);
        d75d.ndc_miny = std::fmin(d75d.ndc_miny, miny);
        d75d.ndc_maxy = std::fmax(d75d.ndc_maxy, maxy);
    }
    // Matches when bits 24-25 hold 3 and bits 20-21 hold 1, the two fields that the D303 line
    // prints as bl and blc.
    if ((oml & 0x3300000) == 0x3100000) {
        d75d.emit_invis++;
    }
    if (!d75d.oml_set) {
        d75d.oml = oml;
        d75d.oml_set = 1;
    }
    if (d75d.use_tex < 0) {
        d75d.use_tex = use_tex;
        d75d.comb_utex = comb_utex;
    }
    d75d.comb = g_rdp.combine_mode;
    const RGBA& p = g_rdp.prim_color;
    const RGBA& e = g_rdp.env_color;
    const int prim[4] = {p.r, p.g, p.b, p.a}, env[4] = {e.r, e.g, e.b, e.a};
    for (int i = 0; i < 4; i++) {
        d75d.prim[i] = prim[i];
        d75d.env[i] = env[i];
    }
    if (g_rdp.combine_mode == D75D_LG_COMB) {
        d75d.lg_cnt++;
        // lg_cnt counts every triangle of this mode, but the tile, texture and coordinates are
        // kept from the first whose leading vertex has a nonzero w.
        if (!d75d.lg_set && a->w != 0.0f) {
            d75d.lg_set = 1;
            d75d.lg_utex = use_tex;
            d75d.lg_tex = comb_utex;
            d75d.lg_tile = g_rdp.texture_tile[g_rdp.first_tile_index & 7];
            if (const TextureCacheValue* tv = rendering_state.textures[0]; tv != nullptr) {
                d75d.lg_texaddr = tv->addr;
                d75d.lg_texid = tv->texture_id;
                d75d.lg_texbytes = tv->size_bytes;
            }
            d75d.lg_uv0[0] = clampInt(a->u);
            d75d.lg_uv0[1] = clampInt(a->v);
        }
    }
}

void d75d_flush(u32 frame) {
    // A frame with only rejections or emitted triangles prints nothing, but the record is still
    // reset below. Only the first eight sequence letters are printed.
    if (d75d.nv != 0 || d75d.nt != 0) {
        const TextureTile& t = d75d.lg_tile;
        std::fprintf(
            stderr,
            "D75D: f=%u nv=%u nt=%u maxtri=%u vtxloaded=%u batchhi=%u rej_triv=%u rej_cull=%u emitted=%u "
            "emit_on=%u "
            "emit_off=%u ndc_x=[%.3f,%.3f] ndc_y=[%.3f,%.3f] invis=%u col=[%d,%d] oml=0x%08x omset=%d "
            "z=[%.4f,%.4f] znan=%u utex=%d cutex=%d comb=0x%016llx prim=(%d,%d,%d,%d) env=(%d,%d,%d,%d) "
            "lg_cnt=%u "
            "lg_utex=%d lg_tex=%d lg_tile(tmem=%u fmt=%u siz=%u sh=%d st=%d uls=%d ult=%d lrs=%d lrt=%d) "
            "lg_texaddr=%p lg_texid=%u lg_texbytes=%u lg_uv0=(%d,%d) seq=%.8s%s\n",
            frame, d75d.nv, d75d.nt, d75d.maxtri, d75d.vtxloaded, d75d.batchhi, d75d.rej_triv, d75d.rej_cull,
            d75d.emitted, d75d.emit_on, d75d.emit_off, d75d.ndc_minx, d75d.ndc_maxx, d75d.ndc_miny,
            d75d.ndc_maxy, d75d.emit_invis, d75d.cmin, d75d.cmax, d75d.oml, d75d.oml_set, d75d.zmin,
            d75d.zmax, d75d.znan, d75d.use_tex, d75d.comb_utex, static_cast<unsigned long long>(d75d.comb),
            d75d.prim[0], d75d.prim[1], d75d.prim[2], d75d.prim[3], d75d.env[0], d75d.env[1], d75d.env[2],
            d75d.env[3], d75d.lg_cnt, d75d.lg_utex, d75d.lg_tex, t.tmem, t.fmt, t.siz, t.shifts, t.shiftt,
            t.uls, t.ult, t.lrs, t.lrt, reinterpret_cast<void*>(static_cast<uintptr_t>(d75d.lg_texaddr)),
            d75d.lg_texid, d75d.lg_texbytes, d75d.lg_uv0[0], d75d.lg_uv0[1], d75d.seq,
            d75d.seqlen >= D75D_SEQ ? "...[trunc]" : "");
    }
    d75dReset();
}

void gfx_diag_note_emit(const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c,
                        const GfxDiagTri& t) {
    const u32 f = gfx_diag_frame();
    // Called without a switch test because d75d_note_emit_z checks its own frame window. The other
    // three are guarded by their switches.
    d75d_note_emit_z(f, a, b, c, t.use_tex, t.comb_utex);
    if (d303On()) {
        d303_note_emit(f, a, b, c);
    }
    if (zfOn()) {
        zf_note_emit(f, a, b, c);
    }
    if (d526On()) {
        d526_note_emit(f, a, b, c, t);
    }
}

// Counts triangles that touch the D526 box by render state and prints a detailed line for the
// first d526_max of them.
void d526_note_emit(u32 frame, const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c,
                    const GfxDiagTri& t) {
    if (!inWindow(frame, d526_lo, d526_hi)) {
        return;
    }
    // The previous frame's counts are printed before anything of the new frame is added, even if
    // this triangle then misses the box.
    if (frame != d526_sig_frame && d526_nsigs > 0) {
        d526_flush_sigs(frame);
    }
    d526_sig_frame = frame;
    const LoadedVertex* vs[3] = {a, b, c};
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f, zsum = 0.0f;
    int n = 0, amin = 255, amax = 0;
    for (const LoadedVertex* v : vs) {
        amin = std::min<int>(amin, v->color.a);
        amax = std::max<int>(amax, v->color.a);
        // Written as a negated comparison so that a NaN w is skipped too. The alpha range above
        // still includes the vertex.
        if (!(v->w > 0.0f)) {
            continue;
        }
        const float x = v->x / v->w, y = v->y / v->w;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            continue;
        }
        minx = std::fmin(minx, x);
        maxx = std::fmax(maxx, x);
        miny = std::fmin(miny, y);
        maxy = std::fmax(maxy, y);
        zsum += v->z / v->w;
        n++;
    }
    // Compares bounding boxes, so a triangle can pass without covering any of the box. The order
    // is min x, min y, max x, max y.
    if (n == 0 || maxx < d526_box[0] || minx > d526_box[2] || maxy < d526_box[1] || miny > d526_box[3]) {
        return;
    }
    d526_sig_total++;
    const u32 oml = g_rdp.other_mode_l, omh = g_rdp.other_mode_h;
    const u64 comb = g_rdp.combine_mode;
    const int alpha = t.alpha ? 1 : 0;
    int i = 0;
    while (i < d526_nsigs && !(d526_sigs[i].comb == comb && d526_sigs[i].oml == oml &&
                               d526_sigs[i].omh == omh && d526_sigs[i].alpha == alpha)) {
        i++;
    }
    if (i < d526_nsigs) {
        d526_sigs[i].cnt++;
    } else if (d526_nsigs < 32) {
        // A 33rd combination gets no entry but is still in d526_sig_total, so the printed inbox
        // count can exceed the sum of the signatures.
        d526_sigs[d526_nsigs++] = {comb, oml, omh, alpha, 1};
    }
    // Placed after the counting so that the line limit does not affect the frame summary.
    if (d526_lines >= d526_max) {
        return;
    }
    d526_lines++;
    const int fi = g_rdp.first_tile_index & 7;
    const TextureTile& t0 = g_rdp.texture_tile[fi];
    char line[512];
    int len = std::snprintf(line, sizeof(line),
                            "D526: f=%u ndc=(%.3f,%.3f)-(%.3f,%.3f) zw=%.4f gm=0x%08x oml=0x%08x omh=0x%08x "
                            "comb=0x%016llx fi=%u tile0[tmem=%u fmt=%u siz=%u]",
                            frame, minx, miny, maxx, maxy, zsum / static_cast<float>(n), g_rsp.geometry_mode,
                            oml, omh, static_cast<unsigned long long>(comb), static_cast<unsigned>(fi),
                            t0.tmem, t0.fmt, t0.siz);
    // snprintf returns the length it wanted, which may exceed the buffer. Without this test the
    // remaining size would wrap around to a huge value.
    if (t.two_cycle && len > 0 && len < static_cast<int>(sizeof(line))) {
        const TextureTile& t1 = g_rdp.texture_tile[(fi + 1) & 7];
        len += std::snprintf(line + len, sizeof(line) - static_cast<size_t>(len),
                             " tile1[tmem=%u fmt=%u siz=%u]", t1.tmem, t1.fmt, t1.siz);
    }
    std::fprintf(stderr, "%s pa=%u va=[%d,%d] alpha=%d mod=%d inv=%d 2cyc=%d\n", line, g_rdp.prim_color.a,
                 amin, amax, alpha, t.modulate ? 1 : 0, t.invisible ? 1 : 0, t.two_cycle ? 1 : 0);
}

void d526_flush_sigs(u32 frame) {
    if (d526_nsigs == 0 && d526_sig_total == 0) {
        return;
    }
    // Built as one string because up to 32 signatures do not fit in buf.
    std::string out;
    char buf[128];
    std::snprintf(buf, sizeof(buf), "D526F: f=%u inbox=%u sigs: ", frame, d526_sig_total);
    out += buf;
    for (int i = 0; i < d526_nsigs; i++) {
        const D526Sig& s = d526_sigs[i];
        std::snprintf(buf, sizeof(buf), "(comb=0x%016llx oml=0x%08x omh=0x%08x a=%d)x%u ",
                      static_cast<unsigned long long>(s.comb), s.oml, s.omh, s.alpha, s.cnt);
        out += buf;
    }
    out += "\n";
    std::fputs(out.c_str(), stderr);
    d526_nsigs = 0;
    d526_sig_total = 0;
}

void d526_atexit(void) {
    // There is no next frame at exit, so the summary carries 4294967295 as its frame number.
    d526_flush_sigs(4294967295u);
}

void d303_note_emit(u32 frame, const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c) {
    // A limit for the whole run, as the counter is not reset.
    if (d303_hits >= 200) {
        return;
    }
    const LoadedVertex* vs[3] = {a, b, c};
    float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f, wsum = 0.0f;
    int n = 0;
    for (const LoadedVertex* v : vs) {
        if (!(v->w > 0.0f)) {
            continue;
        }
        const float x = v->x / v->w, y = v->y / v->w;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            continue;
        }
        minx = std::fmin(minx, x);
        maxx = std::fmax(maxx, x);
        miny = std::fmin(miny, y);
        maxy = std::fmax(maxy, y);
        wsum += v->w;
        n++;
    }
    if (n == 0) {
        return;
    }
    const float h = maxy - miny, w = maxx - minx;
    // Keeps tall, narrow shapes: at least 0.45 high and three times as high as wide, reaching up
    // to 0.1 and starting no higher than 0.9. From y -0.1 to 0.5, a width of 0.15 gives ratio 4
    // and passes, while 0.3 gives 2 and fails. Width is tested before the division, and the
    // negated form rejects NaN.
    if (!(h >= 0.45f) || !(w > 0.0f) || !(h / w >= 3.0f) || !(maxy >= 0.1f) || !(miny <= 0.9f)) {
        return;
    }
    d303_hits++;
    const u32 oml = g_rdp.other_mode_l;
    std::fprintf(stderr,
                 "D303: f=%u ndc=(%.3f,%.3f)-(%.3f,%.3f) h=%.3f w=%.3f asp=%.1f bl=%d blc=%d oml=0x%08x "
                 "comb=0x%016llx prim=(%u,%u,%u) env=(%u,%u,%u) wavg=%.1f c0=(%d,%d,%d)\n",
                 frame, minx, miny, maxx, maxy, h, w, h / w, static_cast<int>((oml >> 24) & 3),
                 static_cast<int>((oml >> 20) & 3), oml, static_cast<unsigned long long>(g_rdp.combine_mode),
                 g_rdp.prim_color.r, g_rdp.prim_color.g, g_rdp.prim_color.b, g_rdp.env_color.r,
                 g_rdp.env_color.g, g_rdp.env_color.b, wsum / static_cast<float>(n), a->color.r, a->color.g,
                 a->color.b);
}

// Looks for depths that flicker between close values at one place. The triangle's centre picks a
// grid cell, and its depth is compared with that cell's recent history, which carries over from
// frame to frame.
void zf_note_emit(u32 frame, const LoadedVertex* a, const LoadedVertex* b, const LoadedVertex* c) {
    const LoadedVertex* vs[3] = {a, b, c};
    float sw = 0.0f, sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (const LoadedVertex* v : vs) {
        // One vertex at or behind the eye drops the whole triangle, which also keeps sw above zero
        // for the divisions.
        if (!(v->w > 0.0f)) {
            return;
        }
        // Weights w over coordinates divided by w: the sums of the raw coordinates.
        sw += v->w;
        sx += v->x;
        sy += v->y;
        sz += v->z;
    }
    const float x = sx / sw, y = sy / sw, z = sz / sw;
    // A non-finite centroid or depth has no cell.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        return;
    }
    if (x < -1.0f || x > 1.0f || y < -1.0f || y > 1.0f) {
        return;
    }
    if (zfbox_on && (x < zfbox[0] || y < zfbox[1] || x > zfbox[2] || y > zfbox[3])) {
        return;
    }
    // x = 0 falls in column 48. x = 1 would give 96, one past the end, so it is held to 95; rows
    // work the same way.
    const int col = std::min(static_cast<int>(std::floor((1.0f + x) * 0.5f * ZF_COLS)), ZF_COLS - 1);
    const int row = std::min(static_cast<int>(std::floor((y + 1.0f) * 0.5f * ZF_ROWS)), ZF_ROWS - 1);
    const float zd = std::floor(z * 255.0f);
    // Checked before the cast, because converting a float outside the u32 range is undefined.
    if (!(zd >= 0.0f && zd <= 4294967295.0f)) {
        return; // depth outside the cell history's range
    }
    const u32 d = static_cast<u32>(zd);
    ZfCell& cell = zf_grid[row][col];
    for (int i = 0; i < cell.n; i++) {
        // A depth already in the history changes nothing, so the entries stay distinct and steady
        // surfaces do not push older values out.
        if (cell.hist[i] == d) {
            return;
        }
    }
    if (cell.n >= 2) {
        bool rises = false, falls = false;
        for (int i = 1; i < cell.n; i++) {
            rises |= cell.hist[i] > cell.hist[i - 1];
            falls |= cell.hist[i] < cell.hist[i - 1];
        }
        // Requires a history that has gone both up and down, which takes at least three entries. A
        // depth that only drifts one way is not counted.
        if (rises && falls) {
            // The newest entry is left out, since the search is for a return to an older depth.
            // With history 10, 14, 11 and tolerance 2, a new 13 is too far from 10 but one away
            // from 14, so osc rises.
            for (int i = 0; i + 1 < cell.n; i++) {
                const long diff = static_cast<long>(d) - static_cast<long>(cell.hist[i]);
                const long ad = diff < 0 ? -diff : diff;
                if (ad < 1 || ad > zf_tol) {
                    continue;
                }
                cell.osc++;
                // Only the fifth oscillation of a cell and multiples of ten go on to the log, so
                // one busy cell cannot use up the 600 lines.
                if (cell.osc != 5 && cell.osc % 10 != 0) {
                    break;
                }
                if (zf_hits < 600) {
                    zf_hits++;
                    std::fprintf(stderr,
                                 "ZF: f=%u z24=%u dprev=%ld osc=%u ndc=(%.3f,%.3f) oml=0x%08x comb=0x%016llx "
                                 "wavg=%.1f\n",
                                 frame, d, diff, static_cast<unsigned>(cell.osc), x, y, g_rdp.other_mode_l,
                                 static_cast<unsigned long long>(g_rdp.combine_mode), sw / 3.0f);
                }
            }
        }
    }
    // When full, the oldest depth is shifted out, which leaves room for the append below.
    if (cell.n == ZF_HIST) {
        for (int i = 1; i < ZF_HIST; i++) {
            cell.hist[i - 1] = cell.hist[i];
        }
        cell.n--;
    }
    cell.hist[cell.n++] = d;
}

// Hands over the counts since the previous call and starts again from zero, so two callers would
// split the numbers between them. All pointers are written without a null check.
void gfx_tick_counts(u32* batches, u32* tris, u32* texloads, u32* texmiss, u32* dynbytes, u32* texus) {
    *batches = s_tick_batches;
    *tris = s_tick_tris;
    *texloads = s_tick_texloads;
    *texmiss = s_tick_texmiss;
    *dynbytes = s_tick_dynbytes;
    *texus = static_cast<u32>(s_tick_texns / 1000);
    s_tick_batches = s_tick_tris = s_tick_texloads = s_tick_texmiss = s_tick_dynbytes = 0;
    s_tick_texns = 0;
}

void gfx_tick_counts2(u32* shN, u32* shUs, u32* upN, u32* upUs, u32* bigImpN, u32* bigImpUs, u32* bigImpW,
                      u32* bigImpH) {
    u64 sh = 0, up = 0;
    // The two times arrive as 64-bit values and are narrowed for the caller.
    gfx_gl_tick_counts(shN, &sh, upN, &up);
    *shUs = static_cast<u32>(sh);
    *upUs = static_cast<u32>(up);
    *bigImpN = s_tick_bigimpN;
    *bigImpUs = s_tick_bigimpMaxUs;
    *bigImpW = s_tick_bigimpW;
    *bigImpH = s_tick_bigimpH;
    // The largest import is tracked per reading, so its time and size are cleared together with
    // the count.
    s_tick_bigimpN = s_tick_bigimpMaxUs = s_tick_bigimpW = s_tick_bigimpH = 0;
}

void gfx_camtrace_record(int k, float yaw, float pitch) {
    // Eight slots reused in turn: k = 9 overwrites k = 1. gfx_camtrace_slot returns whatever was
    // stored last, so only the latest eight consecutive values of k can be read back.
    const int s = k & 7;
    s_cam_yaw[s] = yaw;
    s_cam_pitch[s] = pitch;
}

void gfx_camtrace_slot(int k, float* yaw, float* pitch) {
    const int s = k & 7;
    *yaw = s_cam_yaw[s];
    *pitch = s_cam_pitch[s];
}

namespace {
// Total at the last printed summary; an unchanged total prints nothing.
u32 s_conlod_last_sum = 0;

// Presentation statistics not kept by the interpreter.
double s_perf_present = 0.0;
// Counts over the whole run, unlike p.frames, which restarts with each block.
u64 s_perf_frames = 0;
// Running totals at the start of the block. The block's own triangles and batches are the
// difference from these.
u64 s_perf_batches_at = 0, s_perf_tris_at = 0;
double s_perf_seen_max = 0.0;
u64 s_perf_maxiv_frame = 0;
} // namespace

void gfx_conlod_summary(const char* why) {
    const GfxTextureStats& st = gfx_texture_stats();
    const u32 a = st.conlod_auth;
    u32 t = 0;
    for (u32 v : st.conlod_fb) {
        t += v;
    }
    // Silent when nothing was counted or the sum has not moved, so repeated calls do not repeat
    // the line.
    if ((a == 0 && t == 0) || a + t == s_conlod_last_sum) {
        return;
    }
    s_conlod_last_sum = a + t;
    std::string reasons;
    // Entry 0 has no place in this list but is part of t, so the listed reasons can add up to less
    // than the total.
    for (int r = 1; r <= 10; r++) {
        if (st.conlod_fb[r] != 0) {
            char buf[64];
            std::snprintf(buf, sizeof(buf), " %s=%u", gfx_conlod_reason_name(r), st.conlod_fb[r]);
            reasons += buf;
        }
    }
    const bool any = !reasons.empty();
    sysLogPrintf(LOG_NOTE,
                 "ConLod (%s): %u textures with authored mip chains, %u fell back to generated mips%s%s%s",
                 why, a, t, any ? " [" : "", reasons.c_str(), any ? " ]" : "");
}

bool gfx_perfstat_decide(void) {
    s_perfstat = envNonEmpty("QF_PERFSTAT") ? 1 : 0;
    return s_perfstat != 0;
}

// Called once per frame with the time spent presenting. It adds to the block and, once p holds 300
// frames, prints the averages and starts a new block.
void gfx_perfstat_frame_end(double present_ms) {
    GfxPerfStats& p = g_gfx_perf;
    s_perf_frames++;
    s_perf_present += present_ms;
    // interval_max_ms is the block's maximum so far, so a rise here means that a new peak has just
    // been noted and this frame number belongs to it.
    if (p.interval_max_ms > s_perf_seen_max) {
        s_perf_seen_max = p.interval_max_ms;
        s_perf_maxiv_frame = s_perf_frames;
    }
    if (p.frames < 300) {
        return;
    }
    const double n = static_cast<double>(p.frames);
    // 300 frames over 5000 ms give 60 fps. An interval sum of zero prints 0 instead of dividing by
    // it.
    const double fps = p.interval_ms > 0.0 ? n * 1000.0 / p.interval_ms : 0.0;
    std::fprintf(stderr, "PERFSTAT pre=%.2f post=%.2f swap/pace=%.2f | ", p.pre_ms / n, p.post_ms / n,
                 p.swap_ms / n);
    std::fprintf(stderr,
                 "frames=%llu dl=%.2fms run=%.2fms present=%.2fms interval=%.2fms (%.1f fps) tris=%.0f "
                 "batches=%.0f\n",
                 static_cast<unsigned long long>(s_perf_frames), p.list_ms / n, p.run_ms / n,
                 s_perf_present / n, p.interval_ms / n, fps,
                 static_cast<double>(s_perf_tris - s_perf_tris_at) / n,
                 static_cast<double>(s_perf_batches - s_perf_batches_at) / n);
    std::fprintf(stderr,
                 "PERFSTAT spikes: max=%.2fms at frame %llu (dl=%.2f run=%.2f) >20ms=%llu >33ms=%llu\n",
                 p.interval_max_ms, static_cast<unsigned long long>(s_perf_maxiv_frame),
                 p.max_interval_list_ms, p.max_interval_run_ms, static_cast<unsigned long long>(p.over20),
                 static_cast<unsigned long long>(p.over33));
    // Everything belonging to the block is cleared together. A peak left in s_perf_seen_max would
    // hide smaller peaks of the next block, whose frame would then print as 0.
    p = {};
    s_perf_present = 0.0;
    s_perf_seen_max = 0.0;
    s_perf_maxiv_frame = 0;
    s_perf_tris_at = s_perf_tris;
    s_perf_batches_at = s_perf_batches;
}
