// HD bodies: the character's HD mesh rigged and fitted to the game's skeleton, its triangles
// chosen (the head left to a separate head model), up to three weighted game matrices per
// unique vertex, the neck seam mended, and the list template the per-frame skinning copies.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "game/model/modelfile.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/chr/klc_internal.h"
#include "kelm/kelm.h"
#include "kelm/kelmpics.h"
#include "kelm/kelmtex.h"

namespace {

// Builds an HD body record once from the dump, in local arrays that pass to the record only when
// nothing can fail any more. The rig and fit come first, since the matrix indices, palette flags
// and scale they give steer the triangle choice, the weights and the neck clamp. Corners then
// become unique vertices, and the command list refers to them through bsrc, which maps a loaded
// vertex slot to its unique vertex. The mesh and its container can be freed after the build, but
// the picture proxies cannot, as the list holds their addresses. The list helpers, neck
// measurement and cached switches are shared beyond this build.
constexpr float kPi = 3.14159265358979f;
// Must stay a power of two, because the probe wraps with a mask of kHashSlots - 1.
constexpr int kHashSlots = 32768;
constexpr int kNeckVerts = 8192;

const char* const kTolv[5] = {"boilertolv", "suittolv", "timbertolv", "snowtolv", "djtolv"};

} // namespace

// The match is exact and case-sensitive, so dir has to be in the lower-case form klcDirOf
// produces.
bool klcIsTolv(const char* dir) {
    for (const char* t : kTolv) {
        if (std::strcmp(dir, t) == 0) {
            return true;
        }
    }
    return false;
}

namespace {

// Damaged HD positions may be NaN: they fall into sector 0.
int sectorOf(float dx, float dz) {
    // Splits the circle into 16 sectors: dx 0, dz 1 gives angle 0 and sector 8, while dx 0, dz -1
    // gives 16, which is clamped to 15.
    const float f = std::floor((std::atan2(dx, dz) + kPi) / (2 * kPi) * 16);
    return f >= 0 && f <= 15 ? int(f) : f > 15 ? 15 : 0;
}

// The neck's top toward a sector: its own, else the lower of the neighbours that have one.
float neckTop(const KlcNeck& n, int s) {
    // -1e9 is measureNeck's mark for a sector without vertices. The masks wrap the neighbours, so
    // sector 0 looks at 15 and 1.
    if (n.top[s] > -1e9f) {
        return n.top[s];
    }
    const float a = n.top[(s + 15) & 15], b = n.top[(s + 1) & 15];
    const bool ha = a > -1e9f, hb = b > -1e9f;
    if (ha && hb) {
        return std::min(a, b);
    }
    return ha ? a : hb ? b : n.necktop;
}
// Works like neckTop, but here 0 marks an empty sector. With no measured neighbour either, 1e9 is
// returned, which in practice means no radius limit.
float neckRadius(const KlcNeck& n, int s) {
    if (n.radius[s] > 0) {
        return n.radius[s];
    }
    const float a = n.radius[(s + 15) & 15], b = n.radius[(s + 1) & 15];
    if (a > 0 && b > 0) {
        return std::min(a, b);
    }
    return a > 0 ? a : b > 0 ? b : 1e9f;
}

// The owner matrix of a node: the first matrix of its nearest group, or the header's index.
int ownerMtx(const ModelNode* n) {
    // Starts at the parent, so a node's own group or header does not count. Ancestors without data
    // are passed over, and -1 means that none gave a matrix.
    for (const ModelNode* a = n->Parent; a; a = a->Parent) {
        const u32 k = modelNodeKind(a);
        if (k == MODELNODE_OPCODE_GROUP && a->Data) {
            return klcGroupMtx(a);
        }
        if (k == MODELNODE_OPCODE_HEADER && a->Data) {
            return a->Data->Header.MatrixIndex;
        }
    }
    return -1;
}

// Asks for at least one element, so null means the allocation failed and not that n was 0. The
// memory is zeroed and has to be released with free.
template <class T> T* heapArray(size_t n) {
    return static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
}

} // namespace

// Only the variable's presence counts: set to "0" or to nothing, it still gives 1.
int klcEnv(const char* name) {
    return std::getenv(name) != nullptr ? 1 : 0;
}

namespace {
// -1 means not read yet; the first query stores 0 or 1, and later changes to the environment go
// unseen until klcSwitchesReset.
int s_rigSwitch = -1;
int s_censusSwitch = -1;
} // namespace

int klcRigSwitch(void) {
    if (s_rigSwitch < 0) {
        s_rigSwitch = klcEnv("QF_KLCHRRIG");
    }
    return s_rigSwitch;
}

int klcCensusSwitch(void) {
    if (s_censusSwitch < 0) {
        s_censusSwitch = klcEnv("QF_KLCHRCENSUS");
    }
    return s_censusSwitch;
}

void klcSwitchesReset(void) {
    s_rigSwitch = -1;
    s_censusSwitch = -1;
}

int listMtx(const Gfx_le* list, Gfx_le* cmd) {
    if (!list) {
        return -1;
    }
    for (int i = 0; i < 64; i++) {
        const u32 op = klcOp(list[i]);
        if (op == 0x01) {
            if (cmd) {
                *cmd = list[i];
            }
            // A matrix takes 64 bytes, so shifting the offset by 6 gives its index: an offset of
            // 0xC0 is matrix 3. The mask keeps 18 bits, which drops the address's top byte (the
            // segment).
            return int((list[i].w1 >> 6) & 0x3FFFF);
        }
        if (op == 0x04 || op == 0xB8) {
            return -1;
        }
    }
    return -1;
}

const float* klcUnitMtx(void) {
    static float* unit = nullptr;
    // A failed allocation leaves the pointer null, so the next call tries again; after a success
    // each caller shares the same matrix.
    if (!unit) {
        unit = static_cast<float*>(kelmArenaAlloc(64));
        if (unit) {
            unit[0] = unit[5] = unit[10] = 1.0f / 16;
            unit[15] = 1;
        }
    }
    return unit;
}

int klcXluMode(Gfx_le* cmds, int n) {
    constexpr u32 kMode = 0x0C184DD8;
    static const int kFields[5][2] = {{3, 13}, {16, 2}, {20, 2}, {24, 2}, {28, 2}};
    cmds[n++] = klcCmd(0xE7000000, 0);
    for (const auto& f : kFields) {
        // Each pair is a bit position and a width, and only those bits of kMode are sent. For {3,
        // 13} the mask is 0xFFF8, so the command is 0xB900030D with the value 0x4DD8.
        const u32 mask = ((1u << f[1]) - 1) << f[0];
        cmds[n++] = klcCmd(0xB9000000u | u32(f[0]) << 8 | u32(f[1]), kMode & mask);
    }
    return n;
}

// Appends seven commands without a bounds check, so the caller must leave room. The proxy's
// address is stored in the list and has to stay valid as long as the list is drawn.
int klcLoadPic(Gfx_le* cmds, int n, const void* proxy) {
    cmds[n++] = klcCmd(0xFD100000, reinterpret_cast<u64>(proxy));
    cmds[n++] = klcCmd(0xF5100000, 0x07014050);
    cmds[n++] = klcCmd(0xE6000000, 0);
    cmds[n++] = klcCmd(0xF3000000, 0x073FF100);
    cmds[n++] = klcCmd(0xE7000000, 0);
    cmds[n++] = klcCmd(0xF5101000, 0x00014050);
    cmds[n++] = klcCmd(0xF2000000, 0x0007C07C);
    return n;
}

int klcListHead(Gfx_le* cmds, const Gfx_le& gmtx, const float* unit) {
    int n = 0;
    // The game matrix goes first because listMtx reports the first matrix load it meets; with the
    // order swapped it would read the unit matrix's address instead.
    cmds[n++] = gmtx;
    cmds[n++] = klcCmd(0x01840040, reinterpret_cast<u64>(unit));
    cmds[n++] = klcCmd(0xE7000000, 0);
    cmds[n++] = klcCmd(0xFC1219FF, 0xFFFFFE38);
    cmds[n++] = klcCmd(0xBA001001, 0);
    cmds[n++] = klcCmd(0xBB000001, 0xFFFFFFFF);
    return n;
}

// Adds up the weights of a triangle's twelve corner slots per joint and takes the heaviest joint.
// dom must have room for m->n entries, and each is written, also when no slot maps to a joint.
int klcHeadTex(const KlMesh* m, const int boneJoint[32], int* dom) {
    int use[KLC_PICS] = {};
    for (u32 t = 0; t < m->n; t++) {
        float tot[KLC_JOINTS] = {};
        for (int k = 0; k < 3; k++) {
            for (int b = 0; b < 4; b++) {
                const int bone = m->bone4[t][k][b];
                if (bone < 0 || bone > 31 || boneJoint[bone] < 0 || m->weight4[t][k][b] == 0) {
                    continue;
                }
                tot[boneJoint[bone]] += m->weight4[t][k][b];
            }
        }
        int best = -1;
        for (int j = 0; j < KLC_JOINTS; j++) {
            // The strict comparison gives a tie to the lower joint number: equal weight on
            // SKEL_BACK (1) and SKEL_NECK (2) makes the triangle a back triangle. The picture
            // choice below settles ties the same way.
            if (tot[j] > 0 && (best < 0 || tot[j] > tot[best])) {
                best = j;
            }
        }
        dom[t] = best;
        if (best == SKEL_NECK && m->tex[t] >= 0 && m->tex[t] < KLC_PICS) {
            use[m->tex[t]]++;
        }
    }
    int face = -1;
    for (int p = 0; p < KLC_PICS; p++) {
        if (use[p] > 0 && (face < 0 || use[p] > use[face])) {
            face = p;
        }
    }
    return face;
}

// Finds the collision display lists owned by the neck matrix, moves their vertices into
// neck-relative space and records the highest point and the widest radius for each of 16 sectors
// around the neck. ok stays 0 when no vertex was found.
void measureNeck(const ModelFileHeader* obj, const KlcRig* rig, int neckmtx, KlcNeck* out) {
    std::memset(out, 0, sizeof *out);
    // The cleared radius of 0 can mean "empty", but 0 is a possible height, so the tops need a
    // mark of their own.
    for (int s = 0; s < 16; s++) {
        out->top[s] = -1e9f;
    }
    out->necktop = -1e9f;
    if (!obj || !obj->RootNode || neckmtx < 0 || neckmtx >= KLC_MTX || !rig->hasrest[neckmtx]) {
        out->necktop = 0;
        return;
    }
    std::vector<float> hx(kNeckVerts), hy(kNeckVerts), hz(kNeckVerts);
    int nv = 0;
    const bool log = klcEnv("QF_KLCHRRIG");
    const ModelNode* root = obj->RootNode;
    int visited = 0;
    // The visit count bounds the walk, so a damaged tree whose links form a loop cannot hang it.
    for (const ModelNode* n = root; n && visited < KLC_NODES; n = klcNextNode(n, root, true), visited++) {
        if (modelNodeKind(n) != MODELNODE_OPCODE_DLCOLLISION || !n->Data) {
            continue;
        }
        const ModelRoData_DisplayList_CollisionRecord& r = n->Data->DisplayListCollision;
        const int owner = ownerMtx(n);
        const Gfx_le* list = resolveList(reinterpret_cast<const void*>(r.Primary), r.BaseAddr);
        const int nvtx = r.numVertices > 0 ? r.numVertices : 0;
        if (log) {
            sysLogPrintf(
                LOG_NOTE,
                "kelmchr: neck probe: list node under joint matrix %d (neck %d), its first list loads "
                "matrix %d, %d vertices",
                owner, neckmtx, listMtx(list, nullptr), nvtx);
        }
        if (owner != neckmtx || !list || !r.Vertices || nvtx == 0) {
            continue;
        }
        // A list may switch matrices between vertex loads, so the walk below notes for each vertex
        // the matrix current when it is loaded. Vertices the list does not load keep the owner.
        std::vector<int> vmtx(size_t(nvtx), owner);
        int cur = owner;
        for (int i = 0; i < 4096; i++) {
            const u32 op = klcOp(list[i]);
            if (op == 0xB8) {
                break;
            }
            if (op == 0x01) {
                cur = int((list[i].w1 >> 6) & 0x3FFFF);
            } else if (op == 0x04) {
                // The count field holds the number less one, so 15 means 16 vertices. A vertex is
                // 16 bytes, so the offset shifted by 4 is its index: 0x120 gives vertex 18.
                // Indices past the node's vertex count are ignored.
                const int cnt = int((list[i].w0 >> 20) & 0xF) + 1;
                const int first = int((list[i].w1 >> 4) & 0xFFFFF);
                for (int v = first; v < first + cnt && v < nvtx; v++) {
                    vmtx[size_t(v)] = cur;
                }
            }
        }
        for (int v = 0; v < nvtx && nv < kNeckVerts; v++) {
            const int mx = vmtx[size_t(v)];
            float p[3] = {float(r.Vertices[v].coord.x), float(r.Vertices[v].coord.y),
                          float(r.Vertices[v].coord.z)};
            // Coordinates are relative to the vertex's own matrix. Adding that matrix's rest
            // position and taking away the neck's makes them neck-relative: y 10 under a matrix
            // resting at 150, with the neck at 140, becomes 20. For a vertex on the neck matrix
            // the two steps cancel out.
            if (mx >= 0 && mx < KLC_MTX && rig->hasrest[mx]) {
                for (int l = 0; l < 3; l++) {
                    p[l] += rig->rest[mx][l];
                }
            }
            for (int l = 0; l < 3; l++) {
                p[l] -= rig->rest[neckmtx][l];
            }
            hx[size_t(nv)] = p[0];
            hy[size_t(nv)] = p[1];
            hz[size_t(nv)] = p[2];
            const int s = sectorOf(p[0], p[2]);
            out->top[s] = std::max(out->top[s], p[1]);
            out->necktop = std::max(out->necktop, p[1]);
            nv++;
        }
    }
    // Needs a second pass because a sector's top is final only once all vertices are in. Only
    // vertices within 20 units of it count: with a top of 100, one at 80 widens the radius and one
    // at 79 does not.
    for (int v = 0; v < nv; v++) {
        const int s = sectorOf(hx[size_t(v)], hz[size_t(v)]);
        if (hy[size_t(v)] >= out->top[s] - 20) {
            out->radius[s] = std::max(out->radius[s], std::hypot(hx[size_t(v)], hz[size_t(v)]));
        }
    }
    out->nverts = nv;
    out->ok = nv > 0 ? 1 : 0;
    if (!out->ok) {
        out->necktop = 0;
    }
}

// Drops the first and last characters and lowers ASCII capitals; the last one may be anything. The
// length is checked before the copy, so "CdjtolvZ" needs a cap of at least 7 for its six letters
// and the terminator.
int klcDirOf(const char* name, char* dir, size_t cap) {
    if (!name || name[0] != 'C') {
        return 0;
    }
    const size_t l = std::strlen(name);
    if (l < 3 || l - 2 > 63 || l - 2 >= cap) {
        return 0;
    }
    for (size_t i = 0; i + 2 < l; i++) {
        const char ch = name[i + 1];
        dir[i] = ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
    }
    dir[l - 2] = '\0';
    return 1;
}

// Stores new arrays over the pointers in e without freeing the old ones, so pass a record that has
// not been built. The rig is filled even when a later step fails; the other fields change only on
// success.
int buildBodyFrom(KlcBody* e, const ModelFileHeader* hdr, const char* dir, const KlMesh* m,
                  const KlcPics* pics, const Gfx_le* gmtx) {
    if (!m || m->n == 0 || !gmtx) {
        return 0;
    }
    KlcRig& rig = e->rig;
    int boneJoint[32];
    float bind[KLC_JOINTS][3];
    u8 havebind[KLC_JOINTS];
    if (!kelmChrRig(hdr, &rig)) {
        return 0;
    }
    klcMapBones(m, boneJoint, bind, havebind);
    if (!kelmChrFit(&rig, bind, havebind)) {
        return 0;
    }
    const float* unit = klcUnitMtx();
    if (!unit) {
        return 0;
    }
    const int basemtx = rig.mtx[SKEL_BASE];
    const int neckmtx = rig.mtx[SKEL_NECK];
    const int backmtx = rig.mtx[SKEL_BACK];
    const float scale = rig.scale;
    float maxuv = 0;
    for (u32 t = 0; t < m->n; t++) {
        for (int k = 0; k < 3; k++) {
            maxuv = std::max({maxuv, std::fabs(m->uv[t][k][0]), std::fabs(m->uv[t][k][1])});
        }
    }
    // The limit of 16500 lets coordinates slightly above 16384 keep the smaller divisor. A largest
    // value of 16400 still divides by 16384, while 20000 switches the whole mesh to 32768.
    const float uvdiv = maxuv <= 16500 ? 16384.0f : 32768.0f;
    const int npics = std::min(pics->n, KLC_PICS);
    // A slot counts only if its bone maps to a joint, its weight is not zero and the fit gave that
    // joint's matrix a palette entry; skinning would have no transform to use otherwise.
    auto usable = [&](u32 t, int k, int b) -> int { // the slot's matrix, or -1
        const int bone = m->bone4[t][k][b];
        if (bone < 0 || bone > 31 || m->weight4[t][k][b] == 0 || boneJoint[bone] < 0) {
            return -1;
        }
        const int mx = rig.mtx[boneJoint[bone]];
        return mx >= 0 && mx < KLC_MTX && rig.haspal[mx] ? mx : -1;
    };
    std::vector<int> dom(m->n);
    const int facePic0 = klcHeadTex(m, boneJoint, dom.data());
    // Head handling.
    const bool tolv = e->hashead == 0 && klcIsTolv(dir);
    int face = -1;
    std::vector<float> seam; // corners of the face triangles, three floats each
    KlcNeck neck{};
    int fillOn = 0;
    if (tolv && facePic0 >= 0) {
        face = facePic0;
        for (u32 t = 0; t < m->n; t++) {
            if (dom[t] == SKEL_NECK && m->tex[t] == face) {
                for (int k = 0; k < 3; k++) {
                    seam.insert(seam.end(), m->pos[t][k], m->pos[t][k] + 3);
                }
            }
        }
    } else if (e->hashead == 0) {
        if (!klcEnv("QF_KLNOFILL")) {
            measureNeck(hdr, &rig, neckmtx, &neck);
            fillOn = neck.ok;
        }
    }
    // Triangle choice.
    int dNoDom = 0, dNoPic = 0, dNeck = 0, dBones = 0, nCollar = 0;
    std::vector<u32> kept;
    std::vector<u8> fill;
    for (u32 t = 0; t < m->n; t++) {
        if (dom[t] < 0) {
            dNoDom++;
            continue;
        }
        // A collar triangle is mostly neck but has a corner with some back weight, so it bridges
        // the two. It is kept to fill the gap under the separate head, and its vertices may be
        // clamped below.
        bool collar = false;
        if (fillOn && dom[t] == SKEL_NECK) {
            for (int k = 0; k < 3 && !collar; k++) {
                for (int b = 0; b < 4; b++) {
                    const int bone = m->bone4[t][k][b];
                    if (bone >= 0 && bone < 32 && boneJoint[bone] == SKEL_BACK && m->weight4[t][k][b]) {
                        collar = true;
                        break;
                    }
                }
            }
        }
        const int tex = m->tex[t];
        if (tex < 0 || tex >= npics || !pics->stand[tex]) {
            dNoPic++;
            continue;
        }
        if (collar || e->hashead == 1 || dom[t] != SKEL_NECK || (face >= 0 && tex != face)) {
            // Each corner needs at least one usable slot, or its vertex would have no matrix to
            // follow; one bad corner drops the whole triangle.
            bool ok = true;
            for (int k = 0; k < 3 && ok; k++) {
                bool any = false;
                for (int b = 0; b < 4; b++) {
                    any = any || usable(t, k, b) >= 0;
                }
                ok = any;
            }
            if (!ok) {
                dBones++;
                continue;
            }
            kept.push_back(t);
            fill.push_back(collar ? 1 : 0);
            nCollar += collar ? 1 : 0;
        } else {
            dNeck++;
        }
    }
    const int nk = int(kept.size());
    // 5461 triangles make 16383 corners and pass; 5462 make 16386 and are refused. The limit keeps
    // the vertex numbers within u16 and the hash table at most half full, so probing reaches a
    // free slot.
    if (nk * 3 >= 16384) {
        sysLogPrintf(LOG_WARNING, "kelmchr: char/%s: %d triangles kept, more than a body list holds", dir,
                     nk);
        return 0;
    }
    // Unique vertices.
    std::vector<s32> hashU(kHashSlots, -1);
    std::vector<u32> hashDraw(kHashSlots), hashVtx(kHashSlots);
    const int cap = nk * 3;
    float(*sb)[3] = heapArray<float[3]>(size_t(cap));
    u8(*vm)[3] = heapArray<u8[3]>(size_t(cap));
    float(*vw)[3] = heapArray<float[3]>(size_t(cap));
    std::vector<float> uvs(size_t(cap) * 2);
    std::vector<u8> pinned(static_cast<size_t>(cap)), excluded(static_cast<size_t>(cap));
    std::vector<int> tv(static_cast<size_t>(cap));
    if (!sb || !vm || !vw) {
        std::free(sb);
        std::free(vm);
        std::free(vw);
        return 0;
    }
    u8 used[KLC_MTX] = {};
    int nu = 0, nClamped = 0, nSeam = 0;
    // The neck's bind position at the rig's scale. Subtracting it makes vertex offsets comparable
    // with the neck-relative sizes from measureNeck.
    const float o[3] = {scale * bind[SKEL_NECK][0], scale * bind[SKEL_NECK][1], scale * bind[SKEL_NECK][2]};
    for (int i = 0; i < nk; i++) {
        const u32 t = kept[size_t(i)];
        for (int k = 0; k < 3; k++) {
            // The vertex number is unique only within its draw, so both form the key. The first
            // kept triangle to reach a vertex fixes its position, texture coordinates, weights and
            // flags; later ones only reuse its number.
            const u32 draw = m->draw[t], vtx = m->vi[t][k];
            u32 h = ((vtx * 0x9E37u) ^ (draw * 0x9E3779B1u)) & (kHashSlots - 1);
            while (hashU[h] >= 0 && !(hashDraw[h] == draw && hashVtx[h] == vtx)) {
                h = (h + 1) & (kHashSlots - 1);
            }
            if (hashU[h] >= 0) {
                tv[size_t(i * 3 + k)] = hashU[h];
                continue;
            }
            const int u = nu++;
            hashU[h] = u;
            hashDraw[h] = draw;
            hashVtx[h] = vtx;
            tv[size_t(i * 3 + k)] = u;
            for (int l = 0; l < 3; l++) {
                sb[u][l] = m->pos[t][k][l] * scale;
            }
            uvs[size_t(u) * 2] = m->uv[t][k][0] / uvdiv;
            uvs[size_t(u) * 2 + 1] = m->uv[t][k][1] / uvdiv;
            bool pin = false;
            // Only fill vertices with dz above 0 that stand higher than the measured stub are
            // moved. With a top of 100 and a radius of 30, an offset of (0, 120, 40) becomes (0,
            // 100, 30). Moved vertices are pinned, so they follow the neck alone.
            if (fill[size_t(i)] && fillOn && neck.ok) {
                const float dx = sb[u][0] - o[0], dy = sb[u][1] - o[1], dz = sb[u][2] - o[2];
                if (dz > 0) {
                    const int s = sectorOf(dx, dz);
                    const float top = neckTop(neck, s);
                    if (dy > top) {
                        sb[u][1] = o[1] + top;
                        const float radius = neckRadius(neck, s);
                        const float d = std::sqrt(dx * dx + dz * dz);
                        if (d > radius && d > 0) {
                            sb[u][0] = o[0] + dx * radius / d;
                            sb[u][2] = o[2] + dz * radius / d;
                        }
                        pin = true;
                        nClamped++;
                    }
                }
            }
            // Weights: slots summed per matrix, the three heaviest kept and normalised.
            int mxs[4];
            float ws[4];
            int nm = 0;
            for (int b = 0; b < 4; b++) {
                const int mx = usable(t, k, b);
                if (mx < 0) {
                    continue;
                }
                int at = 0;
                while (at < nm && mxs[at] != mx) {
                    at++;
                }
                if (at == nm) {
                    if (nm == 4) {
                        continue;
                    }
                    mxs[nm] = mx;
                    ws[nm] = 0;
                    nm++;
                }
                ws[at] += m->weight4[t][k][b];
            }
            for (int a = 1; a < nm; a++) { // stable insertion sort, heaviest first
                for (int b = a; b > 0 && ws[b] > ws[b - 1]; b--) {
                    std::swap(ws[b], ws[b - 1]);
                    std::swap(mxs[b], mxs[b - 1]);
                }
            }
            // Without the fourth matrix the weights no longer add up to 1, hence the division:
            // 0.5, 0.3, 0.15 and 0.05 become about 0.526, 0.316 and 0.158.
            nm = std::min(nm, 3);
            float sum = 0;
            for (int a = 0; a < nm; a++) {
                sum += ws[a];
            }
            for (int a = 0; a < nm; a++) {
                ws[a] /= sum;
            }
            // Compares unscaled source positions exactly, because seam holds copies of the same
            // mesh data. A body vertex lying on a corner of the cut face is tied to the neck, so
            // that the cut edge moves rigidly with it.
            if (!pin && !seam.empty()) {
                for (size_t s = 0; s < seam.size(); s += 3) {
                    if (seam[s] == m->pos[t][k][0] && seam[s + 1] == m->pos[t][k][1] &&
                        seam[s + 2] == m->pos[t][k][2]) {
                        pin = true;
                        nSeam++;
                        break;
                    }
                }
            }
            if (pin) {
                mxs[0] = neckmtx;
                ws[0] = 1;
                nm = 1;
            }
            if (nm == 0) {
                mxs[0] = basemtx;
                ws[0] = 1;
                nm = 1;
            }
            // Spare places repeat the first matrix with weight 0, so all three indices stay usable
            // and the extra terms add nothing.
            for (int a = 0; a < 3; a++) {
                vm[u][a] = u8(a < nm ? mxs[a] : mxs[0]);
                vw[u][a] = a < nm ? ws[a] : 0;
                if (vw[u][a] > 0 && vm[u][a] < KLC_MTX) {
                    used[vm[u][a]] = 1;
                }
            }
            pinned[size_t(u)] = pin ? 1 : 0;
            // The neck triangles a Tolv body keeps are not part of the neck seam, so their
            // vertices are left out of the smoothing.
            if (tolv && dom[t] == SKEL_NECK && m->tex[t] != face) {
                excluded[size_t(u)] = 1;
            }
        }
    }
    // Neck and back smoothing.
    int nSmoothed = 0;
    if (!klcEnv("QF_KLNOSMOOTH") && neckmtx >= 0 && backmtx >= 0 && neckmtx != backmtx && nu > 0) {
        // share is the back's part of a vertex's weight, and -1 marks a vertex that takes no part:
        // one with no neck weight or with weight on a third matrix. Neck 0.75 and back 0.25 give
        // 0.25.
        std::vector<float> share(size_t(nu), -1), sum(size_t(nu), 0);
        std::vector<int> cnt(size_t(nu), 0);
        for (int u = 0; u < nu; u++) {
            float nw = 0, bw = 0;
            bool only = true;
            for (int a = 0; a < 3; a++) {
                if (vw[u][a] <= 0) {
                    continue;
                }
                if (vm[u][a] == neckmtx) {
                    nw += vw[u][a];
                } else if (vm[u][a] == backmtx) {
                    bw += vw[u][a];
                } else {
                    only = false;
                }
            }
            if (only && nw > 0) {
                share[size_t(u)] = bw / (nw + bw);
            }
        }
        // Each triangle edge between two taking part adds both shares to the opposite ends. An
        // edge shared by two triangles is added twice, so cnt counts triangle edges and not
        // distinct neighbours.
        for (int i = 0; i < nk; i++) {
            for (int k = 0; k < 3; k++) {
                const int a = tv[size_t(i * 3 + k)], b = tv[size_t(i * 3 + (k + 1) % 3)];
                if (a == b || share[size_t(a)] < 0 || share[size_t(b)] < 0) {
                    continue;
                }
                sum[size_t(a)] += share[size_t(b)];
                sum[size_t(b)] += share[size_t(a)];
                cnt[size_t(a)]++;
                cnt[size_t(b)]++;
            }
        }
        for (int u = 0; u < nu; u++) {
            // Vertices with three or fewer counted edges are left alone, as their mean rests on
            // too few neighbours.
            if (share[size_t(u)] < 0 || cnt[size_t(u)] <= 3 || excluded[size_t(u)]) {
                continue;
            }
            const float mean = sum[size_t(u)] / float(cnt[size_t(u)]);
            // Only outliers change: a share of 0.9 among neighbours averaging 0.3 becomes neck 0.7
            // and back 0.3. share itself is not updated, so the result does not depend on the
            // vertex order.
            if (std::fabs(share[size_t(u)] - mean) > 0.3f) {
                vm[u][0] = u8(neckmtx);
                vm[u][1] = u8(backmtx);
                vm[u][2] = u8(neckmtx);
                vw[u][0] = 1 - mean;
                vw[u][1] = mean;
                vw[u][2] = 0;
                nSmoothed++;
            }
        }
    }
    // Smoothing may have given a pinned vertex back weight again, so pins are applied once more
    // and must come after it.
    for (int u = 0; u < nu; u++) {
        if (pinned[size_t(u)]) {
            vm[u][0] = vm[u][1] = vm[u][2] = u8(neckmtx);
            vw[u][0] = 1;
            vw[u][1] = vw[u][2] = 0;
        }
    }
    if (neckmtx >= 0 && neckmtx < KLC_MTX) {
        used[neckmtx] = 1;
    }
    // Smoothing can bring in back weight after used was filled. Marks are only added, so mtxused
    // may name a matrix that no final weight needs.
    if (nSmoothed > 0 && backmtx >= 0 && backmtx < KLC_MTX) {
        used[backmtx] = 1;
    }
    // The list: opaque and cut-out pictures first, then the soft ones.
    std::vector<Gfx_le> cmds(size_t(16 + nk * 2 + npics * 32 + 8));
    Gfx_le first = *gmtx;
    // Replaces the low 24 bits with the base matrix's offset and keeps the top byte of the game's
    // address; base matrix 3 gives 0xC0. listMtx does the reverse.
    first.w1 = (first.w1 & ~u64(0xFFFFFF)) | (u64(u32(basemtx) * 64) & 0xFFFFFF);
    int nc = klcListHead(cmds.data(), first, unit);
    std::vector<u16> bsrc;
    bool alpha = false, softSeen = false;
    std::vector<std::vector<int>> byPic(size_t(std::max(npics, 1)));
    for (int i = 0; i < nk; i++) {
        byPic[size_t(m->tex[kept[size_t(i)]])].push_back(i);
    }
    // Blended pictures need the surfaces behind them drawn already, so class 2 waits for the
    // second pass. Within a pass the pictures keep their number order.
    for (int pass = 0; pass < 2; pass++) {
        for (int p = 0; p < npics; p++) {
            if ((pics->cls[p] == 2) != (pass == 1) || byPic[size_t(p)].empty()) {
                continue;
            }
            if (pass == 1 && !softSeen) {
                softSeen = true;
                if (alpha) {
                    cmds[size_t(nc++)] = klcCmd(0xB9000002, 0);
                }
                nc = klcXluMode(cmds.data(), nc);
                alpha = false;
            }
            cmds[size_t(nc++)] = klcCmd(0xE7000000, 0);
            // alpha remembers whether the cut-out mode is on, so the command is written only when
            // the mode changes.
            if ((pics->cls[p] == 1) != alpha) {
                alpha = pics->cls[p] == 1;
                cmds[size_t(nc++)] = klcCmd(0xB9000002, alpha ? 1 : 0);
            }
            nc = klcLoadPic(cmds.data(), nc, pics->stand[p]);
            // Batches of up to 16 vertex slots and 64 triangles.
            const std::vector<int>& tris = byPic[size_t(p)];
            size_t at = 0;
            while (at < tris.size()) {
                int slotU[16];
                int ns = 0;
                std::vector<std::array<int, 3>> bt;
                const int firstV = int(bsrc.size());
                while (at < tris.size() && bt.size() < 64) {
                    const int i = tris[at];
                    // need collects the corners not yet in the batch, counting a repeated corner
                    // once, so that the room can be checked before anything is added.
                    int need[3], nn = 0;
                    for (int k = 0; k < 3; k++) {
                        const int u = tv[size_t(i * 3 + k)];
                        bool have = std::find(slotU, slotU + ns, u) != slotU + ns;
                        for (int q = 0; q < nn && !have; q++) {
                            have = need[q] == u;
                        }
                        if (!have) {
                            need[nn++] = u;
                        }
                    }
                    // With 15 slots taken and two new corners the batch closes, and the triangle
                    // opens the next one since at has not moved. An empty batch has room for any
                    // triangle, so the outer loop makes progress.
                    if (ns + nn > 16) {
                        break;
                    }
                    for (int q = 0; q < nn; q++) {
                        slotU[ns++] = need[q];
                        bsrc.push_back(u16(need[q]));
                    }
                    std::array<int, 3> s{};
                    for (int k = 0; k < 3; k++) {
                        s[size_t(k)] = int(std::find(slotU, slotU + ns, tv[size_t(i * 3 + k)]) - slotU);
                    }
                    bt.push_back(s);
                    at++;
                }
                // The first word holds the slot count less one and the size in bytes: 16 slots
                // give 0x04F00100. The second holds the batch's first index into bsrc, not an
                // address, as this list is a template.
                cmds[size_t(nc++)] = klcCmd(0x04000000u | u32(ns - 1) << 20 | u32(ns * 16), u64(firstV));
                for (const auto& s : bt) {
                    // The command takes slot numbers times 10, so slots 0, 1 and 2 become
                    // 0x000A14.
                    cmds[size_t(nc++)] =
                        klcCmd(0xBF000000, u64(s[0] * 10) << 16 | u64(s[1] * 10) << 8 | u64(s[2] * 10));
                }
                // A batch writes at most 65 commands and the change to the next picture at most
                // 15, the translucent mode included. 80 free entries therefore last until the next
                // check. Resizing may move the storage, so cmds.data() must be fetched anew for
                // each helper call.
                if (size_t(nc) + 80 > cmds.size()) {
                    cmds.resize(cmds.size() * 2);
                }
            }
            if (size_t(nc) + 64 > cmds.size()) {
                cmds.resize(cmds.size() * 2);
            }
        }
    }
    // Turns the cut-out mode off if the last picture left it on, so it does not leak into whatever
    // is drawn after this list.
    if (alpha) {
        cmds[size_t(nc++)] = klcCmd(0xB9000002, 0);
    }
    cmds[size_t(nc++)] = klcCmd(0xBD000000, 0);
    cmds[size_t(nc++)] = klcCmd(0xB8000000, 0);
    const int nv = int(bsrc.size());
    Gfx_le* list = heapArray<Gfx_le>(size_t(nc));
    KlcVtx* tmpl = heapArray<KlcVtx>(size_t(nv));
    u16* bs = heapArray<u16>(size_t(nv));
    float(*skinned)[3] = heapArray<float[3]>(size_t(nu));
    // The last point that can fail. All the heap arrays are released together, as none of them
    // belongs to the record yet.
    if (!list || !tmpl || !bs || !skinned) {
        std::free(list);
        std::free(tmpl);
        std::free(bs);
        std::free(skinned);
        std::free(sb);
        std::free(vm);
        std::free(vw);
        return 0;
    }
    std::memcpy(list, cmds.data(), sizeof(Gfx_le) * size_t(nc));
    for (int v = 0; v < nv; v++) {
        const int u = bsrc[size_t(v)];
        bs[v] = u16(u);
        // The scaled coordinate times 1024: a source value of 8192 with divisor 16384 gives 0.5
        // and so 512. Position and flag stay 0 from the allocation; the template carries only the
        // texture coordinates and a full-white colour.
        tmpl[v].tc[0] = klcTruncS16(double(uvs[size_t(u) * 2]) * 1024);
        tmpl[v].tc[1] = klcTruncS16(double(uvs[size_t(u) * 2 + 1]) * 1024);
        std::memset(tmpl[v].cn, 0xFF, 4);
    }
    int soft = 0, placeholders = 0;
    for (int p = 0; p < npics; p++) {
        soft += pics->stand[p] && pics->cls[p] == 2 ? 1 : 0;
        placeholders += pics->placeholder[p] ? 1 : 0;
    }
    // From here the record owns the arrays. Its state field is not set here, so marking the record
    // as built is left to the caller.
    e->basemtx = basemtx;
    e->neckmtx = neckmtx;
    e->fillOn = fillOn;
    e->nu = nu;
    e->sb = sb;
    e->vm = vm;
    e->vw = vw;
    e->skinned = skinned;
    std::memcpy(e->mtxused, used, sizeof used);
    e->nv = nv;
    e->bsrc = bs;
    e->tmpl = tmpl;
    e->list = list;
    e->ncmd = nc;
    const char* nm = e->name;
    sysLogPrintf(
        LOG_NOTE,
        "kelmchr: AUDIT %s <- char/%s: %u source tris, kept %d; dropped: %d no-bone-dominant, %d no picture "
        "(of %d pictures), %d neck (no head), %d unusable bones; %d soft pictures drawn blended (D1013), %d "
        "placeholder pictures",
        nm, dir, m->n, nk, dNoDom, dNoPic, npics, dNeck, dBones, soft, placeholders);
    sysLogPrintf(
        LOG_NOTE,
        "kelmchr: %s <- char/%s: %d triangles skinned (%s), scale %.4f, uv 1/%.0f, %d unique vertices in "
        "%d loaded, %d list commands (D944, D948)",
        nm, dir, nk, e->hashead == 1 ? "Vosk's head drawn" : "Vosk's head left out, console neck kept",
        double(scale), double(uvdiv), nu, nv, nc);
    if (e->hashead == 0 || nSmoothed > 0) {
        sysLogPrintf(
            LOG_NOTE,
            "kelmchr: %s: neck (D1016): %s; %d collar triangles kept as the fill, %d fill vertices clamped "
            "under the console neck top (%.0f, %d vertices measured), %d neck/back weights smoothed",
            nm, fillOn ? "console stub blanked, Vosk's fill drawn" : "console stub kept", nCollar, nClamped,
            neck.ok ? double(neck.necktop) : 0.0, neck.nverts, nSmoothed);
    }
    if (face >= 0) {
        sysLogPrintf(
            LOG_NOTE,
            "kelmchr: %s: Tolv body, face picture %d cut off for the Ferrish head, %d seam vertices pinned "
            "to the neck (D1003)",
            nm, face, nSeam);
    }
    return 1;
}

// Pictures are stored in the order they are read, because the mesh's tex values index them. One
// that cannot be decoded keeps its place with a null proxy, so later numbers do not shift and the
// build drops its triangles.
int klcReadPics(const KlCaff* c, const KlMesh* m, KlcPics* pics) {
    std::memset(pics, 0, sizeof *pics);
    std::vector<KlTex> texs;
    u32 cur = 0;
    KlTex t;
    while (texs.size() < size_t(KLC_PICS) && kltexNext(c, &cur, &t)) {
        texs.push_back(t);
    }
    pics->n = int(texs.size());
    for (int i = 0; i < pics->n; i++) {
        KelmPic p{};
        if (kelmPicFromTex(&texs[size_t(i)], 0, 0, &p) && p.stand) {
            pics->stand[i] = p.stand;
            pics->cls[i] = p.cls;
        }
        int sub = -1, paint = 0;
        pics->placeholder[i] =
            kelmPicPlaceholder(m->draws, int(m->ndraws), texs.data(), pics->n, i, &sub, &paint) ? 1 : 0;
    }
    return pics->n;
}

int buildBody(KlcBody* e, const char* name, const Gfx_le* gmtx) {
    const char* files = kelmDumpFiles();
    char dir[64];
    if (!files || !klcDirOf(name, dir, sizeof dir)) {
        return 0;
    }
    // These three folders are turned down before any file is opened, so such characters keep the
    // game's own lists.
    if (!std::strcmp(dir, "blueman") || !std::strcmp(dir, "bluewoman") || !std::strcmp(dir, "greyman")) {
        return 0;
    }
    char path[1024];
    // snprintf returns the length it needed, so a result of at least the buffer size means the
    // path was cut short and must not be opened.
    if (std::snprintf(path, sizeof path, "%s/new/char/%s/default.bin", files, dir) >= int(sizeof path)) {
        return 0;
    }
    KlCaff c{};
    if (!klcaffOpen(&c, path)) {
        return 0;
    }
    KlMesh m{};
    if (!klmeshBuild(&m, &c, 1, KLMESH_SKINNED)) {
        klcaffFree(&c);
        return 0;
    }
    KlcPics pics;
    klcReadPics(&c, &m, &pics);
    // Rigs the live header when the record has one, else obj. The mesh and container are freed
    // whatever the result, which works because the build copies what it keeps from them.
    const int ok = buildBodyFrom(e, e->live ? e->live : e->obj, dir, &m, &pics, gmtx);
    klmeshFree(&m);
    klcaffFree(&c);
    return ok;
}
