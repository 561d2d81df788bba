// Moving parts of HD first-person guns: each HD bone stands at the nearest group of the hand
// model (a slide, a cylinder, a magazine), hosted by the first plain list that loads the group's
// matrix; the triangles follow their corners' bones.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/system.h"
#include "game/model/modelfile.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/props/kelmprops.h"

namespace {

// The walk starts at the parent, so a switch node does not count as being under itself. It gives
// up after KLP_MAX_DEPTH steps, which ends it even on a looping parent chain; a switch further up
// than that is reported as false.
bool underSwitch(const ModelNode* n) {
    int steps = 0;
    for (const ModelNode* p = n->Parent; p != nullptr && steps < KLP_MAX_DEPTH; p = p->Parent, steps++) {
        if (modelNodeKind(p) == MODELNODE_OPCODE_SWITCH) {
            return true;
        }
    }
    return false;
}

// The variable is read from the environment on each call. Unset, empty or starting with the digit
// 0 means off, so "01" is off as well.
bool gunLog() {
    const char* v = std::getenv("QF_KLGUNLOG");
    return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// The model's node tree and the HD bones, for matching a new gun by hand.
void klpGunDump(const ModelFileHeader* obj, const char* name, ModelNode* const* nodes, int count,
                const KlPropMesh* mesh, const int corners[33]) {
    for (int i = 0; i < count; i++) {
        const ModelNode* n = nodes[i];
        const int kind = modelNodeKind(n);
        if (n->Data == nullptr) {
            sysLogPrintf(LOG_NOTE, "kelmprops: %s: node %d kind %d", name, i, kind);
        } else if (kind == MODELNODE_OPCODE_GROUP) {
            float place[3];
            // The place sums the origins up the tree. It is the figure to hold against an HD
            // bone's bind point, because klpGunParts measures its distances from it; the bare
            // origin is relative to the parent.
            klpGroupPlace(n, place);
            const float* o = n->Data->Group.Origin.f;
            sysLogPrintf(LOG_NOTE,
                         "kelmprops: %s: node %d group matrix %d origin %.1f %.1f %.1f place %.1f %.1f %.1f",
                         name, i, n->Data->Group.MatrixIDs[0], double(o[0]), double(o[1]), double(o[2]),
                         double(place[0]), double(place[1]), double(place[2]));
        } else if (kind == MODELNODE_OPCODE_DL) {
            const ModelRoData_DisplayListRecord& r = n->Data->DisplayList;
            const int mtx =
                r.Primary != 0
                    ? klpListMtx(resolveList(reinterpret_cast<const void*>(r.Primary), r.BaseAddr), nullptr)
                    : -1;
            float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
            for (int v = 0; r.Vertices != nullptr && v < r.numVertices; v++) {
                for (int a = 0; a < 3; a++) {
                    const float c = r.Vertices[v].coord.s[a];
                    // The first vertex seeds both ends of the box. Starting from the zeros above
                    // would stretch every box to take in the model's origin.
                    lo[a] = v == 0 ? c : std::fmin(lo[a], c);
                    hi[a] = v == 0 ? c : std::fmax(hi[a], c);
                }
            }
            sysLogPrintf(
                LOG_NOTE,
                "kelmprops: %s: node %d list matrix %d type %d, %d vertices, box %.0f %.0f %.0f .. %.0f "
                "%.0f %.0f%s",
                name, i, mtx, int(r.ModelType), r.Vertices != nullptr ? int(r.numVertices) : 0, double(lo[0]),
                double(lo[1]), double(lo[2]), double(hi[0]), double(hi[1]), double(hi[2]),
                underSwitch(n) ? ", under a switch" : "");
        } else {
            sysLogPrintf(LOG_NOTE, "kelmprops: %s: node %d kind %d", name, i, kind);
        }
    }
    for (int s = 0; obj->Switches != nullptr && s < obj->numSwitches; s++) {
        const ModelNode* sw = obj->Switches[s];
        for (int i = 0; sw != nullptr && i < count; i++) {
            int steps = 0;
            // A list belongs to a switch at any depth below it, so a list under nested switches is
            // printed once for each of them.
            for (const ModelNode* p = nodes[i]->Parent; p != nullptr && steps < KLP_MAX_DEPTH;
                 p = p->Parent, steps++) {
                if (p == sw) {
                    if (modelNodeKind(nodes[i]) == MODELNODE_OPCODE_DL) {
                        sysLogPrintf(LOG_NOTE, "kelmprops: %s: switch %d holds node %d", name, s, i);
                    }
                    break;
                }
            }
        }
    }
    for (int b = 0; b < mesh->nbones && b < 32; b++) {
        sysLogPrintf(LOG_NOTE, "kelmprops: %s: HD bone %d %s bind %.1f %.1f %.1f, %d vertices", name, b,
                     b < mesh->nbonenames ? mesh->bonename[b] : "?", double(mesh->bind[b][0]),
                     double(mesh->bind[b][1]), double(mesh->bind[b][2]), corners[b]);
    }
}

} // namespace

// The first sweep passes over lists under a switch and the second takes them too, so a switched
// list is returned only after the whole node list has failed to give a plain one. Within a sweep
// the earliest node wins. On null, cmd and index keep what the caller put there.
ModelNode* klpGunHostNode(ModelNode* const* nodes, int count, int mtx, Gfx_le* cmd, int* index) {
    // Lists under a switch (a muzzle flash, a spare magazine) only when nothing else loads it.
    for (int sweep = 0; sweep < 2; sweep++) {
        for (int i = 0; i < count; i++) {
            ModelNode* n = nodes[i];
            if (modelNodeKind(n) != MODELNODE_OPCODE_DL || n->Data == nullptr ||
                n->Data->DisplayList.Primary == 0 || (sweep == 0 && underSwitch(n))) {
                continue;
            }
            const ModelRoData_DisplayListRecord& r = n->Data->DisplayList;
            Gfx_le g{};
            if (klpListMtx(resolveList(reinterpret_cast<const void*>(r.Primary), r.BaseAddr), &g) == mtx) {
                if (cmd != nullptr) {
                    *cmd = g;
                }
                if (index != nullptr) {
                    *index = i;
                }
                return n;
            }
        }
    }
    return nullptr;
}

// Works in three passes: count the corners of each bone, turn the group nearest each used bone
// into a part (one part per matrix), then give every triangle to one part. The last pass subtracts
// the part's origin from mesh->pos in place, so it must run once per mesh; a second run would
// shift the triangles again.
int klpGunParts(const ModelFileHeader* obj, const char* name, KlPropMesh* mesh, KlpParts* parts, int* part,
                int* clearpart) {
    std::memset(parts, 0, sizeof *parts);
    *clearpart = -1;
    ModelNode* nodes[KLP_MAX_NODES];
    const int count = klpNodes(obj, nodes);
    int corners[33] = {}; // per bone, and the unboned ones last
    for (u32 t = 0; t < mesh->n; t++) {
        for (int k = 0; k < 3; k++) {
            const int b = mesh->bone[t][k];
            // Slot 32 gathers every index outside 0..31, negative ones included, so that corners
            // without a usable bone can be placed as if they were one more bone.
            corners[b >= 0 && b < 32 ? b : 32]++;
        }
    }
    const bool log = gunLog();
    if (log) {
        klpGunDump(obj, name, nodes, count, mesh, corners);
    }
    // Holds part + 1 for each bone, with 0 for the body, the same coding as bonepart and the part
    // array.
    int boneOf[33];
    int hostIndex[KLP_MAX_PARTS] = {};
    for (int b = 0; b < 33; b++) {
        boneOf[b] = 0;
        // A bone without corners makes no part and is not counted as unhosted, since no triangle
        // would follow it.
        if (corners[b] == 0 || count == 0) {
            continue;
        }
        ModelNode* group = nullptr;
        float place[3] = {};
        if (b == 32) {
            // Unboned corners have no bind point to measure from, so they can stand only at the
            // root, and only when that is a group. Otherwise slot 32 stays 0 and the fallback
            // below turns to bone 0.
            if (!(nodes[0]->Data != nullptr && modelNodeKind(nodes[0]) == MODELNODE_OPCODE_GROUP)) {
                continue;
            }
            group = nodes[0];
            klpGroupPlace(group, place);
        } else {
            // This is the 12 unit limit squared, which spares a square root per group. A group off
            // by 6 on each axis gives 108 and is taken; one off by 7 on each gives 147 and is not.
            // The strict comparison also keeps the earlier node on a tie.
            float best = 144;
            for (int i = 0; i < count; i++) {
                if (nodes[i]->Data == nullptr || modelNodeKind(nodes[i]) != MODELNODE_OPCODE_GROUP) {
                    continue;
                }
                float p[3];
                klpGroupPlace(nodes[i], p);
                const float dx = mesh->bind[b][0] - p[0], dy = mesh->bind[b][1] - p[1],
                            dz = mesh->bind[b][2] - p[2];
                const float d = dx * dx + dy * dy + dz * dz;
                if (d < best) {
                    best = d;
                    group = nodes[i];
                    std::memcpy(place, p, sizeof place);
                }
            }
        }
        if (group == nullptr) {
            sysLogPrintf(
                LOG_NOTE,
                "kelmprops: %s: bone %d (%d vertices, bind %.1f %.1f %.1f) stands at no group (D1002)", name,
                b, corners[b], double(mesh->bind[b][0]), double(mesh->bind[b][1]), double(mesh->bind[b][2]));
            parts->unhosted++;
            continue;
        }
        const int gm = group->Data->Group.MatrixIDs[0];
        int k = 0;
        // Bones whose groups share a matrix share a part. The part keeps the origin of the first
        // bone that made it, even when a later bone stands at another group.
        while (k < parts->n && parts->mtx[k] != gm) {
            k++;
        }
        if (k == parts->n) {
            Gfx_le cmd{};
            int at = 0;
            // With the part table full no host is looked for, and the bone takes the same way out
            // as one whose matrix no list loads: it is counted as unhosted and its entry stays 0.
            ModelNode* host =
                parts->n < KLP_MAX_PARTS ? klpGunHostNode(nodes, count, gm, &cmd, &at) : nullptr;
            if (host == nullptr) {
                sysLogPrintf(LOG_NOTE,
                             "kelmprops: %s: bone %d's group (matrix %d) has no list that loads it (D1002)",
                             name, b, gm);
                parts->unhosted++;
                continue;
            }
            parts->mtx[k] = gm;
            std::memcpy(parts->origin[k], place, sizeof place);
            parts->node[k] = host;
            parts->cmd[k] = cmd;
            hostIndex[k] = at;
            parts->n++;
        }
        if (log) {
            sysLogPrintf(LOG_NOTE, "kelmprops: %s: bone %d stands at the group of matrix %d (part %d)", name,
                         b, gm, k);
        }
        boneOf[b] = k + 1;
        // bonepart has 32 entries, so the slot of the unboned corners must stay out of it.
        if (b < 32) {
            parts->bonepart[b] = k + 1;
        }
    }
    // Node indices run depth first, so the lowest host index is the host that comes first in the
    // tree. Parts have different matrices and a list has one first matrix, so two parts cannot tie
    // on a host.
    for (int k = 0; k < parts->n; k++) {
        if (*clearpart < 0 || hostIndex[k] < hostIndex[*clearpart]) {
            *clearpart = k;
        }
    }
    // Leaving here keeps mesh->pos as it was and writes nothing to part, so the caller must not
    // read part after a return of 0.
    if (parts->n == 0) {
        return 0;
    }
    // Unboned corners go to their own part if they got one, else to bone 0's part, else to the
    // body.
    const int fallback = boneOf[32] ? boneOf[32] : mesh->nbones > 0 ? boneOf[0] : 0;
    int tris[KLP_MAX_PARTS] = {};
    float lo[KLP_MAX_PARTS][3], hi[KLP_MAX_PARTS][3];
    for (int k = 0; k < KLP_MAX_PARTS; k++) {
        for (int a = 0; a < 3; a++) {
            lo[k][a] = 1e30f;
            hi[k][a] = -1e30f;
        }
    }
    for (u32 t = 0; t < mesh->n; t++) {
        int p[3];
        for (int k = 0; k < 3; k++) {
            const int b = mesh->bone[t][k];
            p[k] = b >= 0 && b < 32 ? boneOf[b] : fallback;
        }
        int owner;
        // Two equal corners win when they name a part; with three different parts the first corner
        // decides. So (1, 2, 2) gives 2, (1, 2, 3) gives 1 and (0, 2, 3) gives 2. A body corner
        // does not outvote a part: (0, 0, 3) gives 3. Three zeros take the fallback.
        if (p[1] != 0) {
            owner = p[2] == p[1] ? p[1] : p[0] != 0 ? p[0] : p[1];
        } else {
            owner = p[0] != 0 ? p[0] : p[2] != 0 ? p[2] : fallback;
        }
        // The whole triangle moves by its owner's origin, including corners whose bones belong to
        // another part, so it keeps its shape. The boxes are measured after the move and are
        // relative to the part.
        if (owner > 0) {
            tris[owner - 1]++;
            for (int k = 0; k < 3; k++) {
                for (int a = 0; a < 3; a++) {
                    mesh->pos[t][k][a] -= parts->origin[owner - 1][a];
                    lo[owner - 1][a] = std::fmin(lo[owner - 1][a], mesh->pos[t][k][a]);
                    hi[owner - 1][a] = std::fmax(hi[owner - 1][a], mesh->pos[t][k][a]);
                }
            }
        }
        if (part != nullptr) {
            part[t] = owner;
        }
    }
    for (int k = 0; k < parts->n; k++) {
        // A part can end up without triangles when other parts win all the triangles its corners
        // are in. Its box is then still at the 1e30 seeds, so zeros are logged instead.
        const bool none = tris[k] == 0;
        sysLogPrintf(
            LOG_NOTE,
            "kelmprops: %s: part %d on matrix %d (host node %d%s): %d triangles, box %.0f %.0f %.0f .. %.0f "
            "%.0f %.0f (D1002)",
            name, k, parts->mtx[k], hostIndex[k], k == *clearpart ? ", clears depth" : "", tris[k],
            none ? 0.0 : double(lo[k][0]), none ? 0.0 : double(lo[k][1]), none ? 0.0 : double(lo[k][2]),
            none ? 0.0 : double(hi[k][0]), none ? 0.0 : double(hi[k][1]), none ? 0.0 : double(hi[k][2]));
    }
    return parts->n;
}

// Measures each draw along the gun's longest axis and marks the triangles of those that look like
// a flash by their thickness, flatness and place. The mesh itself is not changed; the caller gets
// the marks in leftOut, which needs room for mesh->n entries.
int klpFlashDraws(const KlPropMesh* mesh, const char* name, u8* leftOut) {
    const u32 n = mesh->n;
    // Cleared before the early return, so leftOut is valid even when the result is 0.
    for (u32 t = 0; t < n; t++) {
        leftOut[t] = 0;
    }
    if (mesh->ndraws == 0 || n == 0) {
        return 0;
    }
    // The gun's long axis: z only when it is the longest, y only when longer than x.
    float lo3[3] = {1e30f, 1e30f, 1e30f}, hi3[3] = {-1e30f, -1e30f, -1e30f};
    for (u32 t = 0; t < n; t++) {
        for (int k = 0; k < 3; k++) {
            for (int a = 0; a < 3; a++) {
                lo3[a] = std::fmin(lo3[a], mesh->pos[t][k][a]);
                hi3[a] = std::fmax(hi3[a], mesh->pos[t][k][a]);
            }
        }
    }
    const float ex = hi3[0] - lo3[0], ey = hi3[1] - lo3[1], ez = hi3[2] - lo3[2];
    const int axis = ez > std::fmax(ex, ey) ? 2 : ey > ex ? 1 : 0;
    const float glo = lo3[axis], ghi = hi3[axis];
    // Each end zone is 15 percent of the gun's length. For a gun from 0 to 40 they are 0 to 6 and
    // 34 to 40.
    const float end = 0.15f * (ghi - glo);
    constexpr float kThin = 0.21276596f;
    auto triLo = [&](u32 t) {
        return std::fmin(mesh->pos[t][0][axis], std::fmin(mesh->pos[t][1][axis], mesh->pos[t][2][axis]));
    };
    auto triHi = [&](u32 t) {
        return std::fmax(mesh->pos[t][0][axis], std::fmax(mesh->pos[t][1][axis], mesh->pos[t][2][axis]));
    };
    int draws = 0, tris = 0;
    for (u32 d = 0; d < mesh->ndraws; d++) {
        const KlDraw& dr = mesh->draws[d];
        int count = 0;
        float lo = 1e30f, hi = -1e30f;
        bool flat = true;
        u32 prev = 0;
        for (u32 t = 0; t < n; t++) {
            if (u32(mesh->draw[t]) != dr.pc) {
                continue;
            }
            lo = std::fmin(lo, triLo(t));
            hi = std::fmax(hi, triHi(t));
            // Triangles are tested in consecutive pairs of the same draw, each pair against its
            // own thickness. Two upright pairs at 1 and 5 span 4 units together and still count as
            // flat. An odd last triangle is not tested, so a draw of one triangle stays flat.
            if (++count % 2 == 0) {
                flat = flat && std::fmax(triHi(t), triHi(prev)) - std::fmin(triLo(t), triLo(prev)) < kThin;
            }
            prev = t;
        }
        if (count == 0) {
            continue;
        }
        const float span = hi - lo;
        // Touching an end zone is enough for reaches, while within asks for the whole draw to lie
        // inside one zone. On the 0 to 40 gun a draw from 5 to 10 reaches but is not within; one
        // from 2 to 5 is both.
        const bool reaches = !(lo > glo + end && hi < ghi - end);
        const bool within = hi <= glo + end || lo >= ghi - end;
        bool flash = false;
        // A thin draw need only touch an end zone. A thicker one must be made of flat pairs and
        // lie wholly in one zone, or long body pieces that merely extend to the end would be taken
        // too.
        if (dr.prim == 13) {
            flash = (span < kThin && reaches) || (span >= kThin && flat && within);
        } else if (dr.prim == 4 && dr.atest != 0 && count <= 8) {
            // Here the thickness limit scales with the gun: 1 percent of its length, 0.4 units for
            // a length of 40.
            flash = span < 0.01f * (ghi - glo) && (lo <= glo + end || hi >= ghi - end);
        }
        // A second chance for small blended draws, whatever their prim and thickness, provided
        // they lie wholly in one end zone.
        if (!flash && dr.blend && count <= 32 && within) {
            flash = true;
        }
        if (!flash) {
            continue;
        }
        draws++;
        for (u32 t = 0; t < n; t++) {
            if (u32(mesh->draw[t]) == dr.pc) {
                leftOut[t] = 1;
                tris++;
            }
        }
    }
    if (draws > 0) {
        sysLogPrintf(LOG_NOTE,
                     "kelmprops: %s: %d flash draws (%d triangles) left out, found by their plane (D1013)",
                     name, draws, tris);
    }
    return draws;
}

// Needs three passes in this order: sum the face normals at each corner position, vote on the
// winding, then colour. Colouring during the first pass would use sums that still lack the faces
// of later triangles. The marked triangles' old colours are overwritten, alpha included.
int klpGunTint(KlmTri* tris, const u8* tinted, int n, u32 colour, const float light[3]) {
    constexpr u32 kSlots = 65536;
    struct Slot {
        bool used;
        float p[3];
        float nrm[3];
    };
    // The vector clears every slot, which both the used test and the adding up of normals rely on.
    std::vector<Slot> slots(kSlots);
    auto slotOf = [&](const float p[3], bool make) -> Slot* {
        // Positions are hashed by cells an eighth of a unit wide, but a slot is shared only by
        // corners equal bit for bit. Corners that are merely close keep separate normals and show
        // a crease.
        const u32 h = u32(s32(std::floor(8 * p[0]))) * 0x466F45Du ^
                      u32(s32(std::floor(8 * p[1]))) * 0x127409Fu ^
                      u32(s32(std::floor(8 * p[2]))) * 0x4F9FFB7u;
        // Slots are not released, so the first unused one proves that the position is absent.
        // After 64 occupied slots the search gives up with null, and such a corner gets the middle
        // shade in the colour pass.
        for (u32 i = 0; i < 64; i++) {
            Slot& s = slots[(h + i) % kSlots];
            if (s.used && std::memcmp(s.p, p, sizeof s.p) == 0) {
                return &s;
            }
            if (!s.used) {
                if (!make) {
                    return nullptr;
                }
                s.used = true;
                std::memcpy(s.p, p, sizeof s.p);
                return &s;
            }
        }
        return nullptr;
    };
    // The cross product is left unnormalised. Its length is twice the triangle's area, so large
    // faces weigh more in a shared corner's normal.
    auto faceNormal = [](const KlmTri& t, float out[3]) {
        const float a[3] = {t.pos[1][0] - t.pos[0][0], t.pos[1][1] - t.pos[0][1], t.pos[1][2] - t.pos[0][2]};
        const float b[3] = {t.pos[2][0] - t.pos[0][0], t.pos[2][1] - t.pos[0][1], t.pos[2][2] - t.pos[0][2]};
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    int count = 0;
    float centroid[3] = {};
    for (int t = 0; t < n; t++) {
        if (!tinted[t]) {
            continue;
        }
        count++;
        float f[3];
        faceNormal(tris[t], f);
        for (int k = 0; k < 3; k++) {
            if (Slot* s = slotOf(tris[t].pos[k], true)) {
                for (int a = 0; a < 3; a++) {
                    s->nrm[a] += f[a];
                }
            }
            for (int a = 0; a < 3; a++) {
                centroid[a] += tris[t].pos[k][a];
            }
        }
    }
    if (count == 0) {
        return 0;
    }
    for (float& c : centroid) {
        // The zero count has returned already, so the divisor is at least 3. A shared corner
        // counts once for each triangle that uses it.
        c /= float(3 * count);
    }
    // The winding vote: most faces should point away from the middle.
    int vote = 0;
    for (int t = 0; t < n; t++) {
        if (!tinted[t]) {
            continue;
        }
        float f[3];
        faceNormal(tris[t], f);
        float d = 0;
        for (int a = 0; a < 3; a++) {
            d += f[a] * (tris[t].pos[0][a] - centroid[a]);
        }
        // A face with no area gives d = 0 and votes inwards. An even vote leaves the sum at 0,
        // which keeps the winding as it is.
        vote += d > 0 ? 1 : -1;
    }
    const float flip = vote < 0 ? -1.0f : 1.0f;
    const float tint[3] = {float((colour >> 16) & 0xFF), float((colour >> 8) & 0xFF), float(colour & 0xFF)};
    for (int t = 0; t < n; t++) {
        if (!tinted[t]) {
            continue;
        }
        for (int k = 0; k < 3; k++) {
            const Slot* s = slotOf(tris[t].pos[k], false);
            // The middle value stands for corners that found no slot and for those whose face
            // normals cancel out to zero length, where a division by len would fail.
            float d = 0.5f;
            const float len =
                s != nullptr
                    ? std::sqrt(s->nrm[0] * s->nrm[0] + s->nrm[1] * s->nrm[1] + s->nrm[2] * s->nrm[2])
                    : 0.0f;
            if (len > 0) {
                // Only the normal is normalised here, so light must have unit length for d to stay
                // within 0 and 1. Corners turned away from the light are held at 0.
                d = std::fmax(
                    0.0f, flip * (s->nrm[0] * light[0] + s->nrm[1] * light[1] + s->nrm[2] * light[2]) / len);
            }
            // The factor runs from 0.5 facing away to 1.35 facing the light, the eighth power
            // adding a highlight near the top. A tint channel of 200 becomes 100 at d = 0, and at
            // d = 1 it would be 270. The limit of 255 below keeps that from spilling into the next
            // channel.
            const float factor = 0.5f + 0.45f * d + 0.4f * std::pow(d, 8.0f);
            u32 c = colour & 0xFF000000u;
            for (int ch = 0; ch < 3; ch++) {
                c |= u32(std::fmin(255.0f, tint[ch] * factor)) << (16 - 8 * ch);
            }
            tris[t].argb[k] = c;
        }
    }
    return count;
}
