// Monitor screens of HD props: the game's screen quads found in the model's switch nodes, the
// HD placeholder screen laid just behind them as black backing, HD geometry that would poke
// through pushed back, and the programme's quad fitted onto an HD pane of another size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "base/system.h"
#include "game/model/modelfile.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/kelmpics.h"
#include "kelm/props/kelmprops.h"

namespace {

float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Argument order matters: swapping a and b flips the result, and with it the direction
// klpFindScreens takes as the front of a screen.
void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float length(const float a[3]) {
    return std::sqrt(dot(a, a));
}

// The point in the screen's frame: along u, along v, and off the plane.
void frame(const KlpScreen& s, const float p[3], float out[3]) {
    // The axes are unit length and at right angles, so three dot products give the coordinates
    // without an inverse.
    const float d[3] = {p[0] - s.origin[0], p[1] - s.origin[1], p[2] - s.origin[2]};
    for (int a = 0; a < 3; a++) {
        out[a] = dot(d, s.axis[a]);
    }
}

// Tests u and v only, edges included; callers check the distance off the plane, f[2], themselves.
bool insideGrown(const KlpScreen& s, const float f[3], float grow) {
    return f[0] >= s.lo[0] - grow && f[0] <= s.hi[0] + grow && f[1] >= s.lo[1] - grow &&
           f[1] <= s.hi[1] + grow;
}

// w is the point's present height off the plane, so the point ends 2% of the size behind it
// whichever side it came from: with size 100, points at +3 and -1 move back 5 and 1, and both end
// at -2.
void pushBehind(const KlpScreen& s, float p[3], float w) {
    for (int a = 0; a < 3; a++) {
        p[a] -= s.axis[2][a] * (w + 0.02f * s.size);
    }
}

} // namespace

// The dark pane under the quad's centre, searched in the seed triangle's picture: the texels
// around the centre's as dark as it (give or take 16) flood-filled, and their box mapped back
// to the screen's (u, v). False when the map, the picture or the fill does not give one.
bool klpScreenFitPicture(const KlpScreen& s, const KlmTri& seed, const KlTex* tex, float lo[2], float hi[2]) {
    if (tex == nullptr || tex->gpu == nullptr) {
        return false;
    }
    float p[3][3];
    for (int k = 0; k < 3; k++) {
        frame(s, seed.pos[k], p[k]);
    }
    const double du1 = p[1][0] - p[0][0], dv1 = p[1][1] - p[0][1];
    const double du2 = p[2][0] - p[0][0], dv2 = p[2][1] - p[0][1];
    const double ds1 = seed.uv[1][0] - seed.uv[0][0], dt1 = seed.uv[1][1] - seed.uv[0][1];
    const double ds2 = seed.uv[2][0] - seed.uv[0][0], dt2 = seed.uv[2][1] - seed.uv[0][1];
    const double detP = du1 * dv2 - du2 * dv1;
    const double detT = ds1 * dt2 - ds2 * dt1;
    // These are twice the signed areas of the triangle on the screen and in the picture. A
    // collapsed one cannot be inverted: toTex divides by detP and toUv by detT.
    if (std::fabs(detP) / 2 < 1e-6 || std::fabs(detT) < 1e-12) {
        return false;
    }
    // (u, v) -> (s, t) and back, each relative to the first corner.
    auto toTex = [&](double u, double v, double* so, double* to) {
        // Weights of the two edges by Cramer's rule: with corners (0,0), (10,0), (0,10) the point
        // (2,5) gives a = 0.2 and b = 0.5.
        const double a = ((u - p[0][0]) * dv2 - (v - p[0][1]) * du2) / detP;
        const double b = ((v - p[0][1]) * du1 - (u - p[0][0]) * dv1) / detP;
        *so = seed.uv[0][0] + a * ds1 + b * ds2;
        *to = seed.uv[0][1] + a * dt1 + b * dt2;
    };
    auto toUv = [&](double so, double to, double* u, double* v) {
        const double a = ((so - seed.uv[0][0]) * dt2 - (to - seed.uv[0][1]) * ds2) / detT;
        const double b = ((to - seed.uv[0][1]) * ds1 - (so - seed.uv[0][0]) * dt1) / detT;
        *u = p[0][0] + a * du1 + b * du2;
        *v = p[0][1] + a * dv1 + b * dv2;
    };
    const int w = tex->w, h = tex->h;
    u8* img = kltexDecode(tex->gpu, tex->gpulen, tex->fmt, w, h, tex->swap, tex->mips);
    if (img == nullptr) {
        return false;
    }
    kltfBleedCutout(img, w, h);
    std::vector<u8> row(size_t(w) * 4);
    // Swaps the rows top for bottom, so row y below is row h - 1 - y as decoded; an odd height
    // keeps its middle row in place.
    for (int y = 0; y < h / 2; y++) {
        u8* a = img + size_t(y) * size_t(w) * 4;
        u8* b = img + size_t(h - 1 - y) * size_t(w) * 4;
        std::memcpy(row.data(), a, row.size());
        std::memcpy(a, b, row.size());
        std::memcpy(b, row.data(), row.size());
    }
    auto level = [&](int x, int y) {
        const u8* t = img + (size_t(y) * size_t(w) + size_t(x)) * 4;
        // The brightest of the first three bytes, so a strong single colour does not pass as dark;
        // the fourth byte is ignored.
        return std::max({t[0], t[1], t[2]});
    };
    // The remainder keeps the sign of v, hence the added n: -1 with n = 64 gives 63.
    auto wrap = [](long long v, int n) { return int(((v % n) + n) % n); };
    double cs, ct;
    toTex((s.lo[0] + s.hi[0]) / 2, (s.lo[1] + s.hi[1]) / 2, &cs, &ct);
    const int cx = wrap((long long)std::floor(cs * w), w), cy = wrap((long long)std::floor(ct * h), h);
    const int centre = level(cx, cy);
    bool ok = centre <= 96;
    int x0 = cx, x1 = cx, y0 = cy, y1 = cy;
    if (ok) {
        std::vector<u8> seen(size_t(w) * size_t(h), 0);
        std::vector<int> todo{cy * w + cx};
        // Texels are marked when pushed, not when popped, so each enters the stack at most once.
        seen[size_t(cy * w + cx)] = 1;
        while (!todo.empty() && ok) {
            const int at = todo.back();
            todo.pop_back();
            const int x = at % w, y = at / w;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
            // Neighbours wrap, so a fill that crosses a border holds both the first and the last
            // column (or row) and its box spans the picture: with w = 64, x = 0 and x = 63 give 64
            // >= 64. Such a box outlines no pane. Breaking out instead of returning lets the image
            // be freed below.
            if (x1 - x0 + 1 >= w || y1 - y0 + 1 >= h) {
                ok = false;
                break;
            }
            const int nx[4] = {wrap(x + 1, w), wrap(x - 1, w), x, x};
            const int ny[4] = {y, y, wrap(y + 1, h), wrap(y - 1, h)};
            for (int k = 0; k < 4; k++) {
                const size_t i = size_t(ny[k]) * size_t(w) + size_t(nx[k]);
                // Compared with the centre and not with the neighbouring texel, so a slow gradient
                // cannot lead the fill into bright texels: a centre of 20 admits up to 36.
                if (!seen[i] && level(nx[k], ny[k]) <= centre + 16) {
                    seen[i] = 1;
                    todo.push_back(int(i));
                }
            }
        }
    }
    std::free(img);
    if (!ok) {
        return false;
    }
    // lo and hi are first written here, so a false return leaves the caller's values alone;
    // klpScreenFit still logs them.
    lo[0] = lo[1] = 1e30f;
    hi[0] = hi[1] = -1e30f;
    // The far edge is one past the last texel: texels 10 to 19 of 64 cover 10/64 to 20/64. All
    // four corners are mapped because the picture may lie turned or mirrored on the screen.
    const int ex[2] = {x0, x1 + 1}, ey[2] = {y0, y1 + 1};
    for (int i = 0; i < 2; i++) {
        for (int j = 0; j < 2; j++) {
            double u, v;
            toUv(double(ex[i]) / w, double(ey[j]) / h, &u, &v);
            lo[0] = std::min(lo[0], float(u));
            lo[1] = std::min(lo[1], float(v));
            hi[0] = std::max(hi[0], float(u));
            hi[1] = std::max(hi[1], float(v));
        }
    }
    return true;
}

namespace {

// Reads the data as a collision record without checking the node's kind, so callers must know it
// already; the result can be null.
const Vertex* nodeVertices(const ModelNode* n) {
    const ModelRoData_DisplayList_CollisionRecord& r = n->Data->DisplayListCollision;
    return reinterpret_cast<const Vertex*>(resolveList(r.Vertices, r.BaseAddr));
}

} // namespace

// Packs the usable screens among the first four switches to the front of `out` and returns their
// count. An index in `out` can therefore differ from the switch number, which `part` keeps.
int klpFindScreens(const ModelFileHeader* obj, int mtx, KlpScreen out[4]) {
    int n = 0;
    if (obj == nullptr || obj->Switches == nullptr) {
        return 0;
    }
    for (int k = 0; k < 4 && k < obj->numSwitches; k++) {
        const ModelNode* node = obj->Switches[k];
        if (node == nullptr || node->Data == nullptr || modelNodeKind(node) != MODELNODE_OPCODE_DLCOLLISION) {
            continue;
        }
        const ModelRoData_DisplayList_CollisionRecord& r = node->Data->DisplayListCollision;
        const Vertex* v = nodeVertices(node);
        if (r.numVertices < 4 || v == nullptr ||
            klpListMtx(resolveList(reinterpret_cast<const void*>(r.Primary), r.BaseAddr), nullptr) != mtx) {
            continue;
        }
        float c[4][3];
        for (int i = 0; i < 4; i++) {
            for (int a = 0; a < 3; a++) {
                c[i][a] = float(v[i].coord.s[a]);
            }
        }
        // Vertex 0 is the origin, vertex 1 gives the u direction, and vertex 2 settles the side
        // the normal points to, so the quad's winding decides what "behind" means for the pushes.
        const float e[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const float f[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
        float nrm[3];
        cross(e, f, nrm);
        const float le = length(e), ln = length(nrm);
        // Vertices 0 and 1 coincide, or the first three lie on a line: there is no direction to
        // divide out. n is not raised yet, so no slot is lost.
        if (le < 1 || ln < 1) {
            continue;
        }
        KlpScreen& s = out[n++];
        s = KlpScreen{};
        std::memcpy(s.origin, c[0], sizeof s.origin);
        for (int a = 0; a < 3; a++) {
            s.axis[0][a] = e[a] / le;
            s.axis[2][a] = nrm[a] / ln;
        }
        // Both inputs are unit length and at right angles, so v needs no normalising. Corners
        // (0,0,0), (40,0,0), (40,30,0) give u = (1,0,0), normal (0,0,1) and v = (0,1,0).
        cross(s.axis[2], s.axis[0], s.axis[1]);
        for (int i = 0; i < 4; i++) {
            float fr[3];
            frame(s, c[i], fr);
            for (int a = 0; a < 2; a++) {
                s.lo[a] = std::min(s.lo[a], fr[a]);
                s.hi[a] = std::max(s.hi[a], fr[a]);
            }
        }
        // The longer side, on which the percentage tolerances are based: a 40 by 30 quad has size
        // 40, so 1% is 0.4.
        s.size = std::max(s.hi[0] - s.lo[0], s.hi[1] - s.lo[1]);
        // A list of more than four vertices is still a screen, boxed by its first four, but
        // klpScreenFace and klpScreenFit pass it over; klpScreenBacking does not.
        s.quad = r.numVertices == 4 ? 1 : 0;
        s.part = k;
    }
    return n;
}

// Sets bit k when p lies on corner k within 1% of the size. The bits add up over calls, and 0xF
// means that points were met at all four corners. klpScreenFace and klpScreenFit read the result,
// so the model's points must go through here before them.
void klpScreenCorners(KlpScreen* s, const float p[3]) {
    float f[3];
    frame(*s, p, f);
    const float tol = 0.01f * s->size;
    if (std::fabs(f[2]) > tol) {
        return;
    }
    // Corners in order: (lo u, lo v), (hi u, lo v), (hi u, hi v), (lo u, hi v).
    const float cu[4] = {s->lo[0], s->hi[0], s->hi[0], s->lo[0]};
    const float cv[4] = {s->lo[1], s->lo[1], s->hi[1], s->hi[1]};
    for (int k = 0; k < 4; k++) {
        if (std::fabs(f[0] - cu[k]) <= tol && std::fabs(f[1] - cv[k]) <= tol) {
            s->corners |= 1 << k;
        }
    }
}

// Moves p behind the first screen that has all four corners met and p in its plane. Left there,
// the HD face would share the plane of the game's quad and the two would fight for depth. p is
// unchanged when this returns 0.
int klpScreenFace(const KlpScreen* screens, int n, float p[3]) {
    for (int i = 0; i < n; i++) {
        const KlpScreen& s = screens[i];
        if (!s.quad || s.corners != 0xF) {
            continue;
        }
        float f[3];
        frame(s, p, f);
        if (std::fabs(f[2]) <= 0.01f * s.size && insideGrown(s, f, 0.01f * s.size)) {
            pushBehind(s, p, f[2]);
            return 1;
        }
    }
    return 0;
}

// Looser than klpScreenFace: it takes points up to 5% off the plane on either side and 10% outside
// the box, whatever `quad` and `corners` say. argb is written only when it returns 1.
int klpScreenBacking(const KlpScreen* screens, int n, float p[3], u32* argb) {
    for (int i = 0; i < n; i++) {
        const KlpScreen& s = screens[i];
        float f[3];
        frame(s, p, f);
        if (f[2] >= -0.05f * s.size && f[2] <= 0.05f * s.size && insideGrown(s, f, 0.1f * s.size)) {
            pushBehind(s, p, f[2]);
            *argb = 0xFF000000u;
            return 1;
        }
    }
    return 0;
}

// Looks for the HD pane in up to three ways, going on to the next while the box is too large: the
// connected flat face, the seed triangle alone, then the dark area of the seed's picture. Only
// fit, fitlo and fithi are written, and only when the final box passes the size and centre checks.
void klpScreenFit(KlpScreen* s, const char* name, int index, const KlmTri* tris, const int* meshTri,
                  int ntris, const KlPropMesh* mesh, const int* picOrd, const KlTex* texs, int ntex) {
    const float area = (s->hi[0] - s->lo[0]) * (s->hi[1] - s->lo[1]);
    // With all four corners met the HD face already matches the quad. Writing !(area > 0) also
    // turns away a NaN.
    if (!s->quad || s->corners == 0xF || !(area > 0) || ntris <= 0) {
        return;
    }
    auto placeholder = [&](int tex) {
        const int ord = tex >= 0 ? picOrd[tex] : -1;
        return ord >= 0 && ord < ntex && std::strncmp(texs[ord].name, kScreenPlaceholder, 11) == 0;
    };
    // Draws in first-met order, at most 256.
    std::vector<int> draws;
    for (int t = 0; t < ntris && draws.size() < 256; t++) {
        const int d = mesh->draw[meshTri[t]];
        if (std::find(draws.begin(), draws.end(), d) == draws.end()) {
            draws.push_back(d);
        }
    }
    const float margin = 0.01f * s->size;
    const float cu = (s->lo[0] + s->hi[0]) / 2, cv = (s->lo[1] + s->hi[1]) / 2;
    auto uvw = [&](int t, int k, float out[3]) { frame(*s, tris[t].pos[k], out); };
    // Pass 1: the HD model's own placeholder screen at the quad: nothing to fit.
    for (int d : draws) {
        for (int t = 0; t < ntris; t++) {
            if (mesh->draw[meshTri[t]] != d || !placeholder(tris[t].tex)) {
                continue;
            }
            for (int k = 0; k < 3; k++) {
                float f[3];
                uvw(t, k, f);
                // The same bounds as klpScreenBacking, so a single corner which that function
                // would blacken ends the fit, without a log line.
                if (std::fabs(f[2]) <= 0.05f * s->size && insideGrown(*s, f, 0.1f * s->size)) {
                    return;
                }
            }
        }
    }
    // Pass 2: a flat face under the quad's centre, grown over the flat triangles it touches.
    // Vertices are shared by source buffer and index.
    std::unordered_set<u64> flagged;
    // The buffer takes the upper 32 bits, so index 5 in two buffers gives two keys. Vertices that
    // merely share a position stay apart, and the growth does not cross such a seam.
    auto key = [&](int t, int k) {
        return u64(u32(mesh->vbo[meshTri[t]])) << 32 | u32(mesh->vi[meshTri[t]][k]);
    };
    int seed = -1;
    auto flat = [&](int t) {
        for (int k = 0; k < 3; k++) {
            float f[3];
            uvw(t, k, f);
            if (std::fabs(f[2]) > margin) {
                return false;
            }
        }
        return true;
    };
    int seedDraw = -1;
    for (int d : draws) {
        if (seed >= 0) {
            break;
        }
        for (int t = 0; t < ntris && seed < 0; t++) {
            if (mesh->draw[meshTri[t]] != d || placeholder(tris[t].tex) || !flat(t)) {
                continue;
            }
            float f[3][3];
            for (int k = 0; k < 3; k++) {
                uvw(t, k, f[k]);
            }
            float e[3];
            for (int k = 0; k < 3; k++) {
                const float* a = f[k];
                const float* b = f[(k + 1) % 3];
                // The sign tells the side of edge k on which the centre lies. For (0,0), (10,0),
                // (0,10) and centre (2,2) the values are 20, 60 and 20, so it is inside.
                e[k] = (b[0] - a[0]) * (cv - a[1]) - (b[1] - a[1]) * (cu - a[0]);
            }
            // Accepting either sign makes the winding irrelevant; zero counts too, since the
            // centre of a pane made of two triangles lies on their shared diagonal.
            if ((e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0)) {
                seed = t;
                seedDraw = d;
            }
        }
    }
    if (seed < 0) {
        return;
    }
    for (int k = 0; k < 3; k++) {
        flagged.insert(key(seed, k));
    }
    // Repeats until a pass adds nothing, as a triangle early in the list may touch only one that
    // is flagged later. Each change adds at least one key, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (int t = 0; t < ntris; t++) {
            if (mesh->draw[meshTri[t]] != seedDraw || !flat(t)) {
                continue;
            }
            int on = 0;
            for (int k = 0; k < 3; k++) {
                on += flagged.count(key(t, k)) ? 1 : 0;
            }
            if (on > 0 && on < 3) {
                for (int k = 0; k < 3; k++) {
                    flagged.insert(key(t, k));
                }
                changed = true;
            }
        }
    }
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    for (int t = 0; t < ntris; t++) {
        for (int k = 0; k < 3; k++) {
            if (!flagged.count(key(t, k))) {
                continue;
            }
            float f[3];
            uvw(t, k, f);
            for (int a = 0; a < 2; a++) {
                lo[a] = std::min(lo[a], f[a]);
                hi[a] = std::max(hi[a], f[a]);
            }
        }
    }
    bool pane = true;
    // A quad of 40 by 30 has area 1200 and a limit of 1800, so a face of 60 by 40 (2400) is more
    // than the pane, and the seed's own box is tried instead.
    if ((hi[0] - lo[0]) * (hi[1] - lo[1]) > 1.5f * area) {
        lo[0] = lo[1] = 1e30f;
        hi[0] = hi[1] = -1e30f;
        for (int k = 0; k < 3; k++) {
            float f[3];
            uvw(seed, k, f);
            for (int a = 0; a < 2; a++) {
                lo[a] = std::min(lo[a], f[a]);
                hi[a] = std::max(hi[a], f[a]);
            }
        }
        if ((hi[0] - lo[0]) * (hi[1] - lo[1]) > 1.5f * area) {
            const int tex = tris[seed].tex;
            const int ord = tex >= 0 ? picOrd[tex] : -1;
            pane = klpScreenFitPicture(*s, tris[seed], ord >= 0 && ord < ntex ? &texs[ord] : nullptr, lo, hi);
        }
    }
    const float f = (hi[0] - lo[0]) * (hi[1] - lo[1]);
    // For the 40 by 30 quad this accepts areas from 600 to 1800 whose centre is within 4 units of
    // the quad's along both u and v.
    if (pane && f >= 0.5f * area && f <= 1.5f * area &&
        std::fabs((lo[0] + hi[0]) / 2 - cu) <= 0.1f * s->size &&
        std::fabs((lo[1] + hi[1]) / 2 - cv) <= 0.1f * s->size) {
        s->fit = 1;
        s->fitlo[0] = lo[0];
        s->fitlo[1] = lo[1];
        s->fithi[0] = hi[0];
        s->fithi[1] = hi[1];
    }
    sysLogPrintf(LOG_NOTE,
                 "kelmprops: %s screen %d: the HD pane is %.0f..%.0f x %.0f..%.0f, Quillfern's quad "
                 "%.0f..%.0f x %.0f..%.0f%s (D940)",
                 name, index, double(lo[0]), double(hi[0]), double(lo[1]), double(hi[1]), double(s->lo[0]),
                 double(s->hi[0]), double(s->lo[1]), double(s->hi[1]),
                 s->fit ? ", programme fitted to the pane" : ", not a screen's size: left alone");
}

// Needs a screen that klpScreenFit has fitted and the node it was found in, as the vertices are
// read without a null check. Corner c of `out` belongs to vertex c.
void klpScreenQuadOf(const KlpScreen& s, const ModelNode* node, float out[4][3]) {
    const Vertex* v = nodeVertices(node);
    for (int c = 0; c < 4; c++) {
        float p[3];
        for (int a = 0; a < 3; a++) {
            p[a] = float(v[c].coord.s[a]);
        }
        float fr[3];
        frame(s, p, fr);
        float g[2];
        for (int a = 0; a < 2; a++) {
            const float ext = s.hi[a] - s.lo[a];
            // The corner's share of the old box carries over to the pane: for u 0..40 fitted to
            // 2..36, u = 40 becomes 36. A box without extent gives 0 instead of a division by
            // zero.
            const float t = ext > 0 ? (fr[a] - s.lo[a]) / ext : 0;
            g[a] = s.fitlo[a] + t * (s.fithi[a] - s.fitlo[a]);
        }
        for (int a = 0; a < 3; a++) {
            // Laid 1% of the size in front of the plane, the most that klpScreenFit lets a flat
            // face stand off it.
            out[c][a] =
                s.origin[a] + g[0] * s.axis[0][a] + g[1] * s.axis[1][a] + 0.01f * s.size * s.axis[2][a];
        }
    }
}
