// The game's 16 skeleton joints found in a character model's node tree, HD bone names mapped to
// them, and the HD bind pose fitted onto the game's rest pose as one palette entry per matrix.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/model/modelfile.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/chr/klc_internal.h"

namespace {

// Two inputs meet in kelmChrFit: kelmChrRig walks the game model and records each joint's matrix
// index and rest position, while klcMapBones turns a mesh's bone names into joint numbers and
// collects their bind positions. The fit then turns each bone to the game's direction, stretches
// it to the game's length and writes one 3 x 4 palette entry per matrix. KlcRig carries the state
// between the steps, so the fit needs a rig for which kelmChrRig returned 1. A joint's number is
// its index in this table and in the per-joint tables below.
const char* const kSkel[KLC_JOINTS] = {
    "SKEL_BASE",        "SKEL_BACK",     "SKEL_NECK",     "SKEL_POSITION",
    "SKEL_LF_SHOULDER", "SKEL_LF_ELBOW", "SKEL_LF_WRIST", "SKEL_RT_SHOULDER",
    "SKEL_RT_ELBOW",    "SKEL_RT_WRIST", "SKEL_LF_HIP",   "SKEL_LF_KNEE",
    "SKEL_LF_ANKLE",    "SKEL_RT_HIP",   "SKEL_RT_KNEE",  "SKEL_RT_ANKLE"};
// The joint each bone points to, and whose rotation a joint without a child takes.
const int kChild[KLC_JOINTS] = {1, 2, -1, -1, 5, 6, -1, 8, 9, -1, 11, 12, -1, 14, 15, -1};
// Every source named here has a child of its own in kChild, so one pass of copying is enough.
const int kInherit[KLC_JOINTS] = {-1, -1, 1, 0, -1, -1, 5, -1, -1, 8, -1, -1, 11, -1, -1, 14};
// The joints of limb groups 0..3 (left arm, left leg, right arm, right leg).
const int kLimb[4][3] = {{SKEL_LF_SHOULDER, SKEL_LF_ELBOW, SKEL_LF_WRIST},
                         {SKEL_LF_HIP, SKEL_LF_KNEE, SKEL_LF_ANKLE},
                         {SKEL_RT_SHOULDER, SKEL_RT_ELBOW, SKEL_RT_WRIST},
                         {SKEL_RT_HIP, SKEL_RT_KNEE, SKEL_RT_ANKLE}};

void ident3(float m[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            m[r][c] = r == c ? 1.0f : 0.0f;
        }
    }
}
// Matrices act on column vectors, so out applies b first and then a. out must not be a or b,
// because it is written while both are still being read.
void mul3(const float a[3][3], const float b[3][3], float out[3][3]) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
        }
    }
}
float len3(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
void cross3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
double det3(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool rigLog() {
    return klcRigSwitch() == 1;
}

// A limb node waiting to be sorted: its matrix, its model-space position, and its distance from
// the centre line as the sort key.
struct Cand {
    int mx;
    float p[3];
    float key;
};

} // namespace

// With enterChildren false the whole subtree of n is skipped. Climbing stops at root, so root's
// own siblings are not visited even when root sits inside a larger tree.
const ModelNode* klcNextNode(const ModelNode* n, const ModelNode* root, bool enterChildren) {
    if (enterChildren && n->Child) {
        return n->Child;
    }
    while (n && n != root) {
        if (n->Next) {
            return n->Next;
        }
        n = n->Parent;
    }
    return nullptr;
}

int klcGroupMtx(const ModelNode* n) {
    return n->Data ? n->Data->Group.MatrixIDs[0] : -1;
}

// Accepts a joint name alone or followed by an underscore and any run of the letters in "_WEPR":
// SKEL_LF_ELBOW and SKEL_LF_ELBOW_W both give 5, while SKEL_LF_ELBOW_X gives -1. Several bones can
// therefore share one joint. Null gives -1.
int kelmChrSkelOf(const char* name) {
    if (!name) {
        return -1;
    }
    for (int i = 0; i < KLC_JOINTS; i++) {
        const size_t l = std::strlen(kSkel[i]);
        if (std::strncmp(name, kSkel[i], l) != 0) {
            continue;
        }
        const char* rest = name + l;
        if (*rest == '\0') {
            return i;
        }
        if (*rest != '_') {
            continue;
        }
        bool ok = true;
        for (const char* s = rest + 1; *s; s++) {
            if (!std::strchr("_WEPR", *s)) {
                ok = false;
                break;
            }
        }
        if (ok) {
            return i;
        }
    }
    return -1;
}

const char* kelmChrSkelName(int sk) {
    return sk >= 0 && sk < KLC_JOINTS ? kSkel[sk] : "?";
}

// Recognises joints by where the nodes lie, not by name: nodes near the centre line become base,
// back or neck, the others go into four limb groups that must hold exactly three nodes each.
// Returns 0 with badlimb and badcount, or missing, telling what failed; the rig is then only
// partly filled.
int kelmChrRig(const ModelFileHeader* obj, KlcRig* rig) {
    std::memset(rig, 0, sizeof *rig);
    for (int i = 0; i < KLC_JOINTS; i++) {
        rig->mtx[i] = -1;
    }
    if (!obj || !obj->RootNode) {
        return 0;
    }
    Cand cand[4][8];
    int ncand[4] = {};
    bool hips = false;
    const ModelNode* root = obj->RootNode;
    int visited = 0;
    // The count bounds the walk. Nodes past KLC_NODES are not seen, and joints among them show up
    // as a wrong limb count or a missing joint.
    for (const ModelNode* n = root; n && visited < KLC_NODES; n = klcNextNode(n, root, true), visited++) {
        const u32 kind = modelNodeKind(n);
        if (kind != MODELNODE_OPCODE_HEADER && kind != MODELNODE_OPCODE_GROUP) {
            continue;
        }
        if (!n->Data) {
            continue;
        }
        int taken = -1;
        int mx;
        float p[3] = {0, 0, 0};
        // The first node offered for a joint keeps it. mx and p are captured by reference, so both
        // must be set before the call.
        auto offer = [&](int j) {
            if (!rig->have[j]) {
                rig->have[j] = 1;
                rig->mtx[j] = mx;
                std::memcpy(rig->joint[j], p, sizeof p);
                taken = j;
            }
        };
        if (kind == MODELNODE_OPCODE_HEADER) {
            mx = n->Data->Header.MatrixIndex;
            if (mx >= 0 && mx < KLC_MTX) {
                rig->hasrest[mx] = 1;
                std::memset(rig->rest[mx], 0, sizeof rig->rest[mx]);
            }
            offer(SKEL_BASE);
        } else {
            mx = klcGroupMtx(n);
            // Each origin is relative to the parent group, so the sum up the chain is the
            // model-space position: origins (0, 100, 0) and (0, 150, 10) give (0, 250, 10).
            for (const ModelNode* a = n; a; a = a->Parent) {
                if (modelNodeKind(a) == MODELNODE_OPCODE_GROUP && a->Data) {
                    p[0] += a->Data->Group.Origin.x;
                    p[1] += a->Data->Group.Origin.y;
                    p[2] += a->Data->Group.Origin.z;
                }
            }
            if (mx >= 0 && mx < KLC_MTX) {
                rig->hasrest[mx] = 1;
                std::memcpy(rig->rest[mx], p, sizeof p);
            }
            const float x = p[0], y = p[1], z = p[2];
            const bool underHeader = n->Parent && modelNodeKind(n->Parent) == MODELNODE_OPCODE_HEADER;
            // The hips are the first group directly under a header that lies within one unit of
            // the origin on all axes. Only the first one counts; later nodes there go through the
            // ordinary tests.
            if (!hips && underHeader && std::fabs(x) < 1) {
                if (std::fabs(y) < 1 && std::fabs(z) < 1) {
                    // The hips replace the header's offer.
                    rig->have[SKEL_BASE] = 1;
                    rig->mtx[SKEL_BASE] = mx;
                    std::memcpy(rig->joint[SKEL_BASE], p, sizeof p);
                    taken = SKEL_BASE;
                    hips = true;
                } else {
                    offer(y < 200 ? SKEL_BACK : SKEL_NECK);
                }
            } else if (std::fabs(x) < 30) {
                offer(y >= 200 ? SKEL_NECK : SKEL_BACK);
            } else {
                // Bit 0 means leg and bit 1 means right side, matching the rows of kLimb: x =
                // -120, y = 150 gives 1 + 2 = 3, the right leg.
                const int g = (y <= 200 ? 1 : 0) + (x <= 0 ? 2 : 0);
                if (ncand[g] < 8) {
                    cand[g][ncand[g]] = {mx, {x, y, z}, std::fabs(x)};
                }
                // Counted even when the array is full, so the check below sees the true number and
                // badcount can report it.
                ncand[g]++;
            }
        }
        // Limb nodes print skel -1 here, since they get their joints only after the walk.
        if (rigLog()) {
            int parent = -1;
            for (const ModelNode* a = n->Parent; a; a = a->Parent) {
                const u32 k = modelNodeKind(a);
                if (k == MODELNODE_OPCODE_GROUP && a->Data) {
                    parent = klcGroupMtx(a);
                    break;
                }
                if (k == MODELNODE_OPCODE_HEADER && a->Data) {
                    parent = a->Data->Header.MatrixIndex;
                    break;
                }
            }
            sysLogPrintf(LOG_NOTE, "kelmchr: rig node mtx %d parent %d rest (%.0f %.0f %.0f) skel %d", mx,
                         parent, double(p[0]), double(p[1]), double(p[2]), taken);
        }
    }
    for (int g = 0; g < 4; g++) {
        if (ncand[g] != 3) {
            // Stored plus one, as missing is below, so that the zero from the memset means no
            // failure.
            rig->badlimb = g + 1;
            rig->badcount = ncand[g];
            return 0;
        }
    }
    // Sorting by distance from the centre line puts each limb in kLimb's order whatever order the
    // walk met its nodes in: keys 90, 40, 60 become 40, 60, 90, so 40 is the shoulder or hip and
    // 90 the wrist or ankle.
    for (int g = 0; g < 4; g++) {
        Cand* c = cand[g];
        auto cswap = [](Cand& a, Cand& b) {
            if (b.key < a.key) {
                const Cand t = a;
                a = b;
                b = t;
            }
        };
        cswap(c[0], c[1]);
        cswap(c[0], c[2]);
        cswap(c[1], c[2]);
        for (int k = 0; k < 3; k++) {
            const int j = kLimb[g][k];
            rig->have[j] = 1;
            rig->mtx[j] = c[k].mx;
            std::memcpy(rig->joint[j], c[k].p, sizeof c[k].p);
        }
    }
    // The limbs are complete by now, so only base, back or neck can still be missing.
    for (int j = 0; j < KLC_JOINTS; j++) {
        if (j != SKEL_POSITION && !rig->have[j]) {
            rig->missing = j + 1;
            return 0;
        }
    }
    // No node is searched for SKEL_POSITION; it shares the base's matrix and place.
    rig->have[SKEL_POSITION] = rig->have[SKEL_BASE];
    rig->mtx[SKEL_POSITION] = rig->mtx[SKEL_BASE];
    std::memcpy(rig->joint[SKEL_POSITION], rig->joint[SKEL_BASE], sizeof rig->joint[0]);
    return 1;
}

// Finds the linear map that best carries the scaled bind offsets from joint a to its three
// children onto the game's offsets, by least squares. Returns 0 and leaves out untouched when the
// offsets are degenerate or the map would mirror or flatten.
int fitBranch(const KlcRig* rig, int a, const int c[3], const float bind[KLC_JOINTS][3], float scale,
              float out[3][3]) {
    float db[4][3], dj[4][3];
    for (int k = 0; k < 3; k++) {
        for (int l = 0; l < 3; l++) {
            db[k][l] = scale * (bind[c[k]][l] - bind[a][l]);
            dj[k][l] = rig->joint[c[k]][l] - rig->joint[a][l];
        }
    }
    // The normal of the first two offsets serves as a fourth pair. It keeps the system solvable
    // when the three children lie in one plane with the joint.
    cross3(db[0], db[1], db[3]);
    cross3(dj[0], dj[1], dj[3]);
    const float lb = len3(db[3]);
    const float lj = len3(dj[3]);
    if (lb < 1e-6f || lj < 1e-6f) {
        return 0;
    }
    // The game's normal is given the HD normal's length, so this pair asks for no change of
    // thickness: lengths 6 and 8 scale it by 0.75.
    for (int l = 0; l < 3; l++) {
        dj[3][l] *= lb / lj;
    }
    // G sums dj times db transposed and H sums db times db transposed; the least-squares map is G
    // times the inverse of H.
    double G[3][3] = {}, H[3][3] = {};
    for (int k = 0; k < 4; k++) {
        for (int r = 0; r < 3; r++) {
            for (int s = 0; s < 3; s++) {
                G[r][s] += double(dj[k][r]) * db[k][s];
                H[r][s] += double(db[k][r]) * db[k][s];
            }
        }
    }
    const double dh = det3(H);
    if (std::fabs(dh) < 1e-12) {
        return 0;
    }
    double Hi[3][3];
    for (int r = 0; r < 3; r++) {
        for (int s = 0; s < 3; s++) {
            // Taking the indices cyclically builds the cofactor's sign into the subtraction, so no
            // separate sign table is needed.
            const int r1 = (s + 1) % 3, r2 = (s + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            Hi[r][s] = (H[r1][c1] * H[r2][c2] - H[r1][c2] * H[r2][c1]) / dh;
        }
    }
    double L[3][3];
    for (int r = 0; r < 3; r++) {
        for (int s = 0; s < 3; s++) {
            L[r][s] = G[r][0] * Hi[0][s] + G[r][1] * Hi[1][s] + G[r][2] * Hi[2][s];
        }
    }
    if (det3(L) <= 0) {
        return 0;
    }
    for (int r = 0; r < 3; r++) {
        for (int s = 0; s < 3; s++) {
            out[r][s] = float(L[r][s]);
        }
    }
    return 1;
}

// Works in order: a rotation per bone, one overall scale, a stretched map per joint, then the
// palette. Returns 0 when a joint on a bone chain has no bind position; SKEL_POSITION's is not
// required. The palette is rebuilt only on success.
int kelmChrFit(KlcRig* rig, const float bind[KLC_JOINTS][3], const u8 havebind[KLC_JOINTS]) {
    double num = 0, den = 0;
    for (int a = 0; a < KLC_JOINTS; a++) {
        ident3(rig->rot[a]);
    }
    for (int a = 0; a < KLC_JOINTS; a++) {
        const int c = kChild[a];
        if (c < 0) {
            continue;
        }
        if (!havebind[a] || !havebind[c]) {
            return 0;
        }
        float db[3], dj[3];
        for (int l = 0; l < 3; l++) {
            db[l] = bind[c][l] - bind[a][l];
            dj[l] = rig->joint[c][l] - rig->joint[a][l];
        }
        const float lb = len3(db), lj = len3(dj);
        // The scale is total game length over total HD length, leaving out the bone from base to
        // back: 600 over 3000 gives 0.2.
        if (a != SKEL_BASE) {
            num += lj;
            den += lb;
        }
        if (lb < 1e-6f || lj < 1e-6f) {
            continue;
        }
        float uh[3], ug[3], v[3];
        for (int l = 0; l < 3; l++) {
            uh[l] = db[l] / lb;
            ug[l] = dj[l] / lj;
        }
        cross3(uh, ug, v);
        const float co = uh[0] * ug[0] + uh[1] * ug[1] + uh[2] * ug[2];
        float(*R)[3] = rig->rot[a];
        if (len3(v) < 1e-9f) {
            if (co < 0) {
                for (int l = 0; l < 3; l++) {
                    R[l][l] = -1;
                }
            }
            continue;
        }
        // The shortest rotation taking uh to ug, as I + K + K*K / (1 + co), with K the
        // cross-product matrix of v. For uh = x and ug = y, v is z and co is 0, which gives a
        // quarter turn about z.
        const float K[3][3] = {{0, -v[2], v[1]}, {v[2], 0, -v[0]}, {-v[1], v[0], 0}};
        float K2[3][3];
        mul3(K, K, K2);
        for (int r = 0; r < 3; r++) {
            for (int s = 0; s < 3; s++) {
                R[r][s] = (r == s ? 1.0f : 0.0f) + K[r][s] + K2[r][s] / (1 + co);
            }
        }
    }
    // Has to wait until all bones have their rotations, since these are copies.
    for (int a = 0; a < KLC_JOINTS; a++) {
        if (kInherit[a] >= 0) {
            std::memcpy(rig->rot[a], rig->rot[kInherit[a]], sizeof rig->rot[a]);
        }
    }
    rig->scale = den > 0 ? float(num / den) : 0.213f;
    const float scale = rig->scale;
    static const int kBranch[2][3] = {{SKEL_BACK, SKEL_LF_HIP, SKEL_RT_HIP},
                                      {SKEL_NECK, SKEL_LF_SHOULDER, SKEL_RT_SHOULDER}};
    for (int a = 0; a < KLC_JOINTS; a++) {
        std::memcpy(rig->lin[a], rig->rot[a], sizeof rig->lin[a]);
        // Base and back each carry three branches, which a single bone direction cannot fit. If
        // the branch fit fails, the plain stretch below is used instead.
        if ((a == SKEL_BASE || a == SKEL_BACK) && fitBranch(rig, a, kBranch[a], bind, scale, rig->lin[a])) {
            continue;
        }
        const int c = kChild[a];
        if (c < 0) {
            continue;
        }
        float db[3], dj[3];
        for (int l = 0; l < 3; l++) {
            db[l] = scale * (bind[c][l] - bind[a][l]);
            dj[l] = rig->joint[c][l] - rig->joint[a][l];
        }
        const float lb = len3(db);
        if (lb < 1e-6f) {
            continue;
        }
        const float u[3] = {db[0] / lb, db[1] / lb, db[2] / lb};
        // Stretches along the bone only: a scaled HD length of 80 against a game length of 100
        // gives s = 0.25, so lengths along u grow by a quarter and the girth stays. S is applied
        // before the rotation because u is a bind-pose direction.
        const float s = len3(dj) / lb - 1;
        float S[3][3];
        for (int r = 0; r < 3; r++) {
            for (int q = 0; q < 3; q++) {
                S[r][q] = (r == q ? 1.0f : 0.0f) + s * u[r] * u[q];
            }
        }
        mul3(rig->rot[a], S, rig->lin[a]);
    }
    for (int a = 0; a < KLC_JOINTS; a++) {
        if (kInherit[a] >= 0 && a != SKEL_POSITION) {
            std::memcpy(rig->lin[a], rig->lin[kInherit[a]], sizeof rig->lin[a]);
        }
    }
    std::memcpy(rig->lin[SKEL_POSITION], rig->lin[SKEL_BASE], sizeof rig->lin[0]);
    std::memset(rig->haspal, 0, sizeof rig->haspal);
    for (int i = 0; i < KLC_JOINTS; i++) {
        const int mx = rig->mtx[i];
        // The first joint to claim a matrix fills its entry, so SKEL_POSITION, which shares the
        // base's matrix, adds none. Joints with an index out of range are skipped.
        if (!rig->have[i] || mx < 0 || mx >= KLC_MTX || rig->haspal[mx]) {
            continue;
        }
        const float(*L)[3] = rig->lin[i];
        float sb[3], t[3], target[3], rest[3];
        for (int l = 0; l < 3; l++) {
            sb[l] = scale * bind[i][l];
        }
        for (int l = 0; l < 3; l++) {
            t[l] = L[l][0] * sb[0] + L[l][1] * sb[1] + L[l][2] * sb[2];
            target[l] = rig->joint[i][l];
        }
        // The back's fit is a compromise between three children and may miss the game's neck
        // joint. The neck is therefore placed where the back's map puts it, so that both maps
        // agree at that joint.
        if (i == SKEL_NECK) {
            float d[3];
            for (int l = 0; l < 3; l++) {
                d[l] = scale * (bind[SKEL_NECK][l] - bind[SKEL_BACK][l]);
            }
            const float(*B)[3] = rig->lin[SKEL_BACK];
            for (int l = 0; l < 3; l++) {
                target[l] = rig->joint[SKEL_BACK][l] + B[l][0] * d[0] + B[l][1] * d[1] + B[l][2] * d[2];
            }
        }
        for (int l = 0; l < 3; l++) {
            rest[l] = rig->hasrest[mx] ? rig->rest[mx][l] : rig->joint[i][l];
        }
        // Row-major 3 x 4, for positions already multiplied by rig->scale. The translation sends
        // the bind joint to target and takes off the matrix's own rest position. With L the
        // identity, a scaled bind of 100 and target and rest both 110, it is -100, so the joint
        // lands on the matrix's origin.
        for (int l = 0; l < 3; l++) {
            rig->pal[mx][4 * l + 0] = L[l][0];
            rig->pal[mx][4 * l + 1] = L[l][1];
            rig->pal[mx][4 * l + 2] = L[l][2];
            rig->pal[mx][4 * l + 3] = target[l] - rest[l] - t[l];
        }
        rig->haspal[mx] = 1;
    }
    return 1;
}

// Fills all 32 slots of boneJoint, with -1 for bones that are absent, unnamed or not recognised.
// When several bones map to one joint, the last one's bind position stays.
void klcMapBones(const KlMesh* m, int boneJoint[32], float bind[KLC_JOINTS][3], u8 havebind[KLC_JOINTS]) {
    std::memset(havebind, 0, KLC_JOINTS);
    // bind is a pointer here, so sizeof bind would not give the table's size.
    std::memset(bind, 0, sizeof(float) * 3 * KLC_JOINTS);
    for (int b = 0; b < 32; b++) {
        boneJoint[b] = -1;
        if (b >= m->nbones) {
            continue;
        }
        const int j = b < m->nbonenames ? kelmChrSkelOf(m->bonename[b]) : -1;
        boneJoint[b] = j;
        if (j >= 0) {
            std::memcpy(bind[j], m->bind[b], sizeof m->bind[b]);
            havebind[j] = 1;
        }
    }
}
