// The HD prop mesh: a source's mesh decoded, its texture coordinates scaled, the known faults of
// single source files mended, and everything carried into the ROM model's space.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "kelm/kelmtex.h"
#include "kelm/props/kelmprops.h"

namespace {

// Decodes a source container into per-triangle arrays laid out in the ROM model's axes and units.
// kelmpropsBuildMesh checks the row, opens the container and hands it to kelmpropsBuildMeshFrom,
// which decodes, mends coordinates, finds and applies the divisor, then copies the kept triangles
// while mending colours. The fix tables match on source name, vertex buffer and vertex index, so a
// source with other numbering passes them by. The finished KlPropMesh owns its arrays and goes
// back through kelmpropsFreeMesh.
struct UvFix {
    const char* source;
    int vbo, vi;
    int oldu, oldv, newu, newv;
};
// A seat whose top ring was cut a texel short.
constexpr UvFix kUvFixes[] = {
    {"prop/stool1", 0, 40, -8191, 15455, -7936, 16384},
    {"prop/stool1", 0, 41, 0, 15455, 0, 16384},
    {"prop/stool1", 0, 42, 0, 8191, 0, 8192},
    {"prop/stool1", 0, 43, -8192, 8192, -7936, 8192},
};

// Both ends of first..last are included. Colours are packed alpha, red, green, blue from the high
// byte down, and the whole old value must match, so a corner that is not fully opaque stays as it
// was.
struct ColourFix {
    const char* source;
    int vbo, first, last;
    u32 oldc, newc;
};
// Vertex colours left white or black where the model is shaded.
constexpr ColourFix kColourFixes[] = {
    {"prop/doorprison1", 0, 0, 5, 0xFFFFFFFF, 0xFF4A4A4A},
    {"prop/doorprison1", 0, 6, 7, 0xFFFFFFFF, 0xFF666666},
    {"prop/doorprison1", 0, 8, 9, 0xFFFFFFFF, 0xFF4A4A4A},
    {"prop/doorprison1", 0, 10, 11, 0xFFFFFFFF, 0xFF666666},
    {"prop/woodentable1", 0, 0, 67, 0xFF000000, 0xFF292929},
};

// The range counts vertices, not triangles, and includes both ends.
struct Drop {
    const char* source;
    int vbo, first, last;
};
// Stray triangles the sources carry outside the model.
constexpr Drop kDrops[] = {
    {"prop/console2", 0, 118, 133},
    {"prop/console3", 0, 118, 133},
    {"prop/modembox", 1264, 0, 3},
    {"prop/doorpanel", 1160, 0, 7},
};

bool sameSource(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Builds the word by shifts, so the host's byte order does not matter: 39 80 00 00 gives
// 0x39800000, which is 1/4096.
float beFloat(const u8* p) {
    const u32 w = u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// The divisor named by the shader constants after the mesh's buffers: 0 when none or two.
double shaderDivisor(const KlCaff* c, u32 end) {
    size_t len = 0;
    const u8* g = klcaffPool(c, ".gpu", &len);
    if (g == nullptr) {
        return 0;
    }
    double found = 0;
    // Rounds up to the next multiple of four, so an end of 10 starts at 12; the 64-bit sum cannot
    // wrap near the top of u32.
    for (u64 o = (u64(end) + 3) & ~u64(3); o + 4 <= len; o += 4) {
        const float f = beFloat(g + o);
        // The constant is the reciprocal of the divisor, so this admits divisors strictly between
        // 32 and 2^20; the negated test also throws out NaN.
        if (!(f > 0x1p-20f && f < 1.0f / 32)) {
            continue;
        }
        const double inv = 1.0 / double(f);
        const double p = std::exp2(std::nearbyint(std::log2(inv)));
        // Accepts powers of two within a tenth of a percent: 1/4096 passes, while 0.001 gives
        // 1000, is compared with 1024 and fails.
        if (std::fabs(inv - p) > p * 0.001) {
            continue;
        }
        // Two different candidates leave no way to choose, so the answer is 0 and klpUvDivisor
        // measures instead. Repeats of one value are fine.
        if (found != 0 && found != p) {
            return 0;
        }
        found = p;
    }
    return found;
}

// The divisor measured from the pictures' largest coordinates: the lower median of the drawn
// pictures' maxima against the usual texture sizes, with a quarter's slack.
double measuredDivisor(const KlCaff* c, const KlMesh* m) {
    u8 tiny[256] = {};
    u32 cursor = 0;
    KlTex t;
    for (int i = 0; i < 256 && kltexNext(c, &cursor, &t); i++) {
        tiny[i] = s64(t.w) * t.h < 5 ? 1 : 0;
    }
    u8 drawn[256] = {};
    float most[256] = {};
    for (u32 i = 0; i < m->n; i++) {
        const s32 tex = m->tex[i];
        if (tex < 0 || tex >= 256 || tiny[tex]) {
            continue;
        }
        // Marked before the sphere test, so a picture drawn just by sphere triangles still enters
        // the median, with a maximum of 0.
        drawn[tex] = 1;
        if (m->sphere[i]) {
            continue;
        }
        for (int k = 0; k < 3; k++) {
            most[tex] = std::max(most[tex], std::max(std::fabs(m->uv[i][k][0]), std::fabs(m->uv[i][k][1])));
        }
    }
    std::vector<float> maxima;
    for (int i = 0; i < 256; i++) {
        if (drawn[i]) {
            maxima.push_back(most[i]);
        }
    }
    if (maxima.empty()) {
        return 32768;
    }
    std::sort(maxima.begin(), maxima.end());
    // With four maxima this takes index 1. A median of 5000 becomes 4000 after the slack and gives
    // 4096; 6000 becomes 4800 and gives 8192.
    const double median = maxima[(maxima.size() - 1) / 2];
    for (double d : {1024.0, 2048.0, 4096.0, 8192.0, 16384.0}) {
        if (d >= median / 1.25) {
            return d;
        }
    }
    return 32768;
}

// Asks for at least one element, so a null result means failure even for an empty mesh.
template <class T> bool allocArray(T** p, u32 n) {
    *p = static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
    return *p != nullptr;
}

// Swaps axes, flips signs, then offsets and scales. p and out must be separate arrays, because
// with swapped axes a later component still reads an earlier one of p.
void place(const KlPropRow* row, const float p[3], float out[3]) {
    for (int c = 0; c < 3; c++) {
        out[c] = (float(row->sign[c]) * p[row->perm[c]] - row->voskc[c]) * row->scale + row->conc[c];
    }
}

// One corner inside the range loses the whole triangle: 117, 118, 119 in buffer 0 of prop/console2
// goes.
bool dropped(const char* source, const KlMesh* m, u32 t) {
    for (const Drop& d : kDrops) {
        if (u32(d.vbo) != m->vbo[t] || !sameSource(d.source, source)) {
            continue;
        }
        for (int k = 0; k < 3; k++) {
            if (m->vi[t][k] >= u32(d.first) && m->vi[t][k] <= u32(d.last)) {
                return true;
            }
        }
    }
    return false;
}

u8 s_uncalibratedLogged[KLP_ROWS];

} // namespace

// Expects coordinates still in source units. Measuring ones already divided would find maxima of a
// few units and settle on 1024.
double klpUvDivisor(const KlCaff* c, const KlMesh* m) {
    const double d = shaderDivisor(c, m->bufend);
    return d != 0 ? d : measuredDivisor(c, m);
}

// Clearing the struct at the end leaves null pointers, so a second call does no harm, nor does a
// call on a mesh that was half allocated.
void kelmpropsFreeMesh(KlPropMesh* m) {
    if (m == nullptr) {
        return;
    }
    std::free(m->pos);
    std::free(m->uv);
    std::free(m->col);
    std::free(m->tex);
    std::free(m->refl);
    std::free(m->nrm);
    std::free(m->blend);
    std::free(m->draws);
    std::free(m->glass);
    std::free(m->bone);
    std::free(m->draw);
    std::free(m->vbo);
    std::free(m->vi);
    std::memset(m, 0, sizeof *m);
}

// Returns the number of triangles kept, or -1 on failure. The row's scale is taken as it comes;
// the check for a usable one is in kelmpropsBuildMesh.
int kelmpropsBuildMeshFrom(const KlCaff* c, const KlPropRow* row, KlPropMesh* out) {
    if (out == nullptr) {
        return -1;
    }
    std::memset(out, 0, sizeof *out);
    if (c == nullptr || row == nullptr) {
        return -1;
    }
    KlMesh src{};
    if (!klmeshBuild(&src, c, 1, KLMESH_SKINNED)) {
        return -1;
    }
    if (klmeshShaderUv20(c, src.bufend)) {
        klmeshFree(&src);
        if (!klmeshBuild(&src, c, 1, KLMESH_SKINNED | KLMESH_UV20)) {
            return -1;
        }
        out->uv20 = 1;
    }
    const char* source = row->source;
    for (u32 t = 0; t < src.n; t++) {
        for (int k = 0; k < 3; k++) {
            for (const UvFix& f : kUvFixes) {
                // Coordinates are rounded to the nearest whole unit before the comparison, and the
                // old pair must match too, so a corner sharing the index but holding other values
                // is untouched.
                if (u32(f.vbo) == src.vbo[t] && u32(f.vi) == src.vi[t][k] && sameSource(f.source, source) &&
                    std::floor(src.uv[t][k][0] + 0.5f) == float(f.oldu) &&
                    std::floor(src.uv[t][k][1] + 0.5f) == float(f.oldv)) {
                    src.uv[t][k][0] = float(f.newu);
                    src.uv[t][k][1] = float(f.newv);
                    break;
                }
            }
        }
    }
    // Comes after the mending, since the measured divisor reads these same coordinates, and before
    // the division below.
    const double div = klpUvDivisor(c, &src);
    out->uvscale = div;
    for (u32 t = 0; t < src.n; t++) {
        if (src.sphere[t]) {
            continue;
        }
        for (int k = 0; k < 3; k++) {
            src.uv[t][k][0] = float(src.uv[t][k][0] / div);
            src.uv[t][k][1] = float(src.uv[t][k][1] / div);
        }
    }
    const u32 n = src.n;
    // The chain stops at the first failure; the pointers after it are still null from the memset,
    // so kelmpropsFreeMesh can clean up. Sizes use the count before drops, which kept cannot
    // exceed.
    const bool ok = allocArray(&out->pos, n) && allocArray(&out->uv, n) && allocArray(&out->col, n) &&
                    allocArray(&out->tex, n) && allocArray(&out->refl, n) && allocArray(&out->nrm, n) &&
                    allocArray(&out->blend, n) && allocArray(&out->bone, n) && allocArray(&out->draw, n) &&
                    allocArray(&out->vbo, n) && allocArray(&out->vi, n);
    if (!ok) {
        klmeshFree(&src);
        kelmpropsFreeMesh(out);
        return -1;
    }
    u32 kept = 0, drops = 0, mended = 0;
    for (u32 t = 0; t < n; t++) {
        if (dropped(source, &src, t)) {
            drops++;
            continue;
        }
        const u32 o = kept++;
        for (int k = 0; k < 3; k++) {
            place(row, src.pos[t][k], out->pos[o][k]);
            out->uv[o][k][0] = src.uv[t][k][0];
            out->uv[o][k][1] = src.uv[t][k][1];
            u8* col = out->col[o][k];
            std::memcpy(col, src.col[t][k], 4);
            const u32 argb = u32(col[3]) << 24 | u32(col[0]) << 16 | u32(col[1]) << 8 | col[2];
            for (const ColourFix& f : kColourFixes) {
                if (u32(f.vbo) == src.vbo[t] && src.vi[t][k] >= u32(f.first) && src.vi[t][k] <= u32(f.last) &&
                    argb == f.oldc && sameSource(f.source, source)) {
                    col[0] = u8(f.newc >> 16);
                    col[1] = u8(f.newc >> 8);
                    col[2] = u8(f.newc);
                    col[3] = 255;
                    mended++;
                    break;
                }
            }
            // Must follow the fixes: the table's opaque black would already be white here and no
            // longer match 0xFF000000.
            if (col[0] == 0 && col[1] == 0 && col[2] == 0 && col[3] == 255) {
                col[0] = col[1] = col[2] = 255;
            }
            out->bone[o][k] = src.bone[t][k];
            out->vi[o][k] = int(src.vi[t][k]);
        }
        out->tex[o] = src.tex[t];
        out->refl[o] = src.refl ? src.refl[t] : 0;
        out->blend[o] = src.blend[t];
        out->draw[o] = int(src.draw[t]);
        out->vbo[o] = int(src.vbo[t]);
        // Normals are filled just for reflecting triangles, the rest staying zero. They take the
        // row's axis order and signs but not its scale or offsets, which would bend a direction.
        if (out->refl[o]) {
            for (int k = 0; k < 3; k++) {
                float v[3];
                for (int c3 = 0; c3 < 3; c3++) {
                    v[c3] = float(row->sign[c3]) * src.nrm[t][k][row->perm[c3]];
                }
                const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                if (len > 1e-6f) {
                    for (float& x : v) {
                        x /= len;
                    }
                }
                std::memcpy(out->nrm[o][k], v, sizeof v);
            }
        }
    }
    out->n = kept;
    out->nbones = src.nbones;
    out->nbonenames = std::min(src.nbonenames, 32);
    std::memcpy(out->bonename, src.bonename, sizeof out->bonename);
    // Bones go through the same placement as the vertices, so klpFindParts can compare them with
    // the origins of the game's groups.
    for (int b = 0; b < 32 && b < src.nbones; b++) {
        place(row, src.bind[b], out->bind[b]);
    }
    if (drops > 0 || mended > 0) {
        sysLogPrintf(LOG_NOTE, "kelmprops: %s: %u triangles left out, %u vertex colours mended (D935)",
                     source, drops, mended);
    }
    // Ownership of both lists moves to out; src's pointers are cleared first so that klmeshFree
    // does not release them.
    out->draws = src.draws;
    out->ndraws = src.ndraws;
    out->glass = src.glass;
    out->nglass = src.nglass;
    src.draws = nullptr;
    src.ndraws = src.capdraws = 0;
    src.glass = nullptr;
    src.nglass = 0;
    klmeshFree(&src);
    return int(kept);
}

int kelmpropsBuildMesh(const char* folder, int row, KlPropMesh* out) {
    if (out == nullptr) {
        return -1;
    }
    std::memset(out, 0, sizeof *out);
    const KlPropRow* r = kelmpropsRowData(row);
    if (folder == nullptr || r == nullptr) {
        return -1;
    }
    // Written as a negation so NaN is refused along with zero and negative scales. Indexing the
    // log flags by row relies on kelmpropsRowData having returned null for a row out of range.
    if (!(r->scale > 0)) {
        if (!s_uncalibratedLogged[row]) {
            s_uncalibratedLogged[row] = 1;
            sysLogPrintf(LOG_INFO, "kelmprops: %s: no placement known for %s; kept console", r->file,
                         r->source);
        }
        return -1;
    }
    char path[1024];
    // snprintf returns the length it wanted, so a value of sizeof path or more means the path was
    // cut.
    if (std::snprintf(path, sizeof path, "%s/new/%s/default.bin", folder, r->source) >= int(sizeof path)) {
        return -1;
    }
    KlCaff c{};
    if (!klcaffOpen(&c, path)) {
        return -1;
    }
    const int n = kelmpropsBuildMeshFrom(&c, r, out);
    klcaffFree(&c);
    return n;
}
