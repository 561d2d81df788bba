// Moving parts of HD props: which HD bones hang on which hinged group of the game's model, the
// display-list node that hosts each part, and which triangles move with a part.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/model/modelfile.h"
#include "game/model/modelmtx.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/props/kelmprops.h"

namespace {

// A group's matrix that may carry a part: not the body's and inside the model's matrices.
bool partMatrix(const ModelFileHeader* obj, int gm, int mtx) {
    return gm != mtx && gm >= 0 && gm < obj->numMatrices;
}

// Needs a group node with Data set; callers test that first, through isGroup or by hand.
const float* originOf(const ModelNode* n) {
    return n->Data->Group.Origin.f;
}

bool isGroup(const ModelNode* n) {
    return n->Data != nullptr && modelNodeKind(n) == MODELNODE_OPCODE_GROUP;
}

// Reads the node's data as a collision display list, so both callers check the node kind and Data
// beforehand.
const Gfx_le* primaryList(const ModelNode* n) {
    const ModelRoData_DisplayList_CollisionRecord& r = n->Data->DisplayListCollision;
    return resolveList(reinterpret_cast<const void*>(r.Primary), r.BaseAddr);
}

float dist2(const float a[3], const float b[3]) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// The environment is read once, at the first call; setting the variable to anything, even an empty
// value, turns the log on.
int roomLog() {
    static const int on = std::getenv("QF_KLROOMLOG") != nullptr ? 1 : 0;
    return on;
}

// Pass 2's walk from g's parent up to the body group; 0 when a header, LOD, switch or head
// node lies between, or the body group is never reached.
bool placeUnderBody(const ModelNode* g, int mtx, float place[3]) {
    std::memcpy(place, originOf(g), 3 * sizeof(float));
    int steps = 0;
    for (const ModelNode* n = g->Parent; n != nullptr && steps < KLP_MAX_DEPTH; n = n->Parent, steps++) {
        switch (modelNodeKind(n)) {
        case MODELNODE_OPCODE_HEADER:
        case MODELNODE_OPCODE_LOD:
        case MODELNODE_OPCODE_SWITCH:
        case MODELNODE_OPCODE_HEAD:
            return false;
        case MODELNODE_OPCODE_GROUP:
            if (n->Data == nullptr) {
                break;
            }
            // Returns before adding the body's own origin, so the sum is relative to the body. A
            // group at (0,10,0) under one at (5,0,0) under the body gives (5,10,0), wherever the
            // body stands.
            if (n->Data->Group.MatrixIDs[0] == mtx) {
                return true;
            }
            for (int a = 0; a < 3; a++) {
                place[a] += originOf(n)[a];
            }
            break;
        default:
            break;
        }
    }
    // The sum in place is partial on failure, and the caller must discard it.
    return false;
}

void leafParts(const ModelFileHeader* obj, int mtx, const KlPropMesh* mesh, KlpParts* parts,
               ModelNode** nodes, int count) {
    struct Host {
        int c;
        float place[3];
    };
    Host hosts[KLP_MAX_NODES];
    int nh = 0;
    bool body = false;
    float bodyPlace[3] = {};
    for (int i = 0; i < count && nh < KLP_MAX_NODES; i++) {
        ModelNode* n = nodes[i];
        if (modelNodeKind(n) != MODELNODE_OPCODE_DLCOLLISION || n->Data == nullptr) {
            continue;
        }
        const int c = klpListMtx(primaryList(n), nullptr);
        // Lists on matrix 0 are skipped along with those that yield no usable matrix, which is why
        // klpFindParts does not come here when the body itself is on 0.
        if (c <= 0 || c >= obj->numMatrices) {
            continue;
        }
        Host& h = hosts[nh++];
        h.c = c;
        if (n->Parent != nullptr) {
            // These places are measured from the root and include the body's own offset, unlike
            // those of placeUnderBody.
            klpGroupPlace(n->Parent, h.place);
        } else {
            h.place[0] = h.place[1] = h.place[2] = 0;
        }
        // The first list drawn with the body's matrix sets the reference point; without one no
        // bone can be compared and the pass gives up.
        if (c == mtx && !body) {
            body = true;
            std::memcpy(bodyPlace, h.place, sizeof bodyPlace);
        }
    }
    if (!body || mesh->nbones <= 0) {
        return;
    }
    for (int i = 0; i < mesh->nbones && i < 32; i++) {
        float p[3];
        for (int a = 0; a < 3; a++) {
            // Bones are relative to the body, hosts to the root, so the body's place is added
            // first. With the body at (100,0,0), a bone at (20,0,0) becomes (120,0,0) and lies 5
            // units from a host at (125,0,0).
            p[a] = mesh->bind[i][a] + bodyPlace[a];
        }
        // A squared distance: a host must lie less than 100 units away.
        float best = 10000;
        int win = -1;
        for (int k = 0; k < nh; k++) {
            if (hosts[k].c == mtx) {
                continue;
            }
            const float d = dist2(p, hosts[k].place);
            if (d < best) {
                best = d;
                win = k;
            }
        }
        if (win < 0) {
            continue;
        }
        float origin[3];
        for (int a = 0; a < 3; a++) {
            // Goes back to body-relative, the form the other passes store and klpSplitTriangles
            // subtracts; the host at 125 above gives 25.
            origin[a] = hosts[win].place[a] - bodyPlace[a];
        }
        klpTakeBone(parts, nodes, count, i, hosts[win].c, origin);
        if (roomLog()) {
            sysLogPrintf(LOG_NOTE, "kelmprops: leaf bone %d -> matrix %d, %.1f units from its hinge (D1013)",
                         i, hosts[win].c, double(std::sqrt(best)));
        }
    }
}

} // namespace

// Lists nodes parent first, then children, then siblings. out must have room for KLP_MAX_NODES,
// and nodes past that are left out. klpHostNode takes the first match, so this order decides which
// node hosts a part.
int klpNodes(const ModelFileHeader* obj, ModelNode** out) {
    if (obj == nullptr || obj->RootNode == nullptr) {
        return 0;
    }
    int n = 0;
    ModelNode* node = obj->RootNode;
    while (node != nullptr && n < KLP_MAX_NODES) {
        out[n++] = node;
        if (node->Child != nullptr) {
            node = node->Child;
            continue;
        }
        // At the end of a branch, climbs to the nearest ancestor that has a sibling; running out
        // of parents ends the walk.
        while (node != nullptr && node->Next == nullptr) {
            node = node->Parent;
        }
        if (node != nullptr) {
            node = node->Next;
        }
    }
    return n;
}

int klpListMtx(const Gfx_le* list, Gfx_le* cmd) {
    return listMtx(list, cmd);
}

ModelNode* klpHostNode(ModelNode* const* nodes, int count, int mtx, Gfx_le* cmd) {
    for (int i = 0; i < count; i++) {
        ModelNode* n = nodes[i];
        if (modelNodeKind(n) != MODELNODE_OPCODE_DLCOLLISION || n->Data == nullptr) {
            continue;
        }
        // Read into a local so that cmd changes on a match alone.
        Gfx_le g{};
        if (klpListMtx(primaryList(n), &g) == mtx) {
            if (cmd != nullptr) {
                *cmd = g;
            }
            return n;
        }
    }
    return nullptr;
}

// Adds the origins of the node and its ancestors up to the root, the body's included, as plain
// offsets with no rotation.
void klpGroupPlace(const ModelNode* node, float out[3]) {
    out[0] = out[1] = out[2] = 0;
    int steps = 0;
    for (const ModelNode* n = node; n != nullptr && steps < KLP_MAX_DEPTH; n = n->Parent, steps++) {
        if (isGroup(n)) {
            for (int a = 0; a < 3; a++) {
                out[a] += originOf(n)[a];
            }
        }
    }
}

// Ties a bone to the part on matrix pm, making the part on first use. bonepart holds the part's
// index plus one, so 0 means the bone stays with the body. The origin comes from the first bone to
// claim the matrix; later bones join without changing it.
void klpTakeBone(KlpParts* parts, ModelNode* const* nodes, int count, int bone, int pm,
                 const float origin[3]) {
    if (bone < 0 || bone >= 32) {
        return;
    }
    for (int k = 0; k < parts->n; k++) {
        if (parts->mtx[k] == pm) {
            parts->bonepart[bone] = k + 1;
            return;
        }
    }
    if (parts->n >= KLP_MAX_PARTS) {
        parts->unhosted++;
        return;
    }
    Gfx_le cmd{};
    // The host is looked up before a slot is taken, so a failure leaves the part list whole.
    // unhosted counts failed attempts, not distinct matrices.
    ModelNode* host = klpHostNode(nodes, count, pm, &cmd);
    if (host == nullptr) {
        parts->unhosted++;
        return;
    }
    const int k = parts->n++;
    parts->mtx[k] = pm;
    std::memcpy(parts->origin[k], origin, sizeof parts->origin[k]);
    parts->node[k] = host;
    parts->cmd[k] = cmd;
    parts->bonepart[bone] = parts->n;
}

void klpFindParts(const ModelFileHeader* obj, int mtx, const KlPropMesh* mesh, KlpParts* parts, int leaves) {
    std::memset(parts, 0, sizeof *parts);
    if (obj == nullptr || mesh == nullptr) {
        return;
    }
    ModelNode* nodes[KLP_MAX_NODES];
    const int count = klpNodes(obj, nodes);
    const int nb = mesh->nbones < 32 ? mesh->nbones : 32;
    // Pass 1: a bone near a hinged group hanging right on the body.
    for (int i = 0; i < nb; i++) {
        for (int j = 0; j < count; j++) {
            ModelNode* g = nodes[j];
            if (!isGroup(g) || !partMatrix(obj, g->Data->Group.MatrixIDs[0], mtx) || g->Parent == nullptr ||
                modelFindNodeMtxIndex(g->Parent, 0) != mtx) {
                continue;
            }
            const float* o = originOf(g);
            const float dx = mesh->bind[i][0] - o[0], dy = mesh->bind[i][1] - o[1],
                        dz = mesh->bind[i][2] - o[2];
            // Less than 25 units off in the y-z plane and less than 350 along x. Offsets of 300,
            // 20, 10 pass (500 < 625); 300, 20, 20 fail (800).
            if (dy * dy + dz * dz < 625 && dx * dx < 122500) {
                klpTakeBone(parts, nodes, count, i, g->Data->Group.MatrixIDs[0], o);
                // Stops at the first fitting group, not the nearest. If the group found no host,
                // bonepart is still 0 and pass 2 tries the bone again.
                break;
            }
        }
    }
    // Pass 2: the nearest group deeper down, placed through its groups up to the body.
    for (int i = 0; i < nb; i++) {
        if (parts->bonepart[i] != 0) {
            continue;
        }
        // Squared again, so the limit is 100 units in a straight line, and here the nearest group
        // wins.
        float best = 10000;
        int cand = -1;
        float candOrigin[3] = {};
        for (int j = 0; j < count; j++) {
            ModelNode* g = nodes[j];
            if (!isGroup(g) || !partMatrix(obj, g->Data->Group.MatrixIDs[0], mtx) || g->Parent == nullptr ||
                modelFindNodeMtxIndex(g->Parent, 0) == mtx) {
                continue;
            }
            float place[3];
            if (!placeUnderBody(g, mtx, place)) {
                continue;
            }
            const float d = dist2(mesh->bind[i], place);
            if (d < best) {
                best = d;
                cand = g->Data->Group.MatrixIDs[0];
                std::memcpy(candOrigin, place, sizeof candOrigin);
            }
        }
        if (cand >= 0) {
            klpTakeBone(parts, nodes, count, i, cand, candOrigin);
        }
    }
    // Pass 3: moving pieces that are plain lists under the body.
    if (leaves && parts->n == 0 && mtx != 0) {
        leafParts(obj, mtx, mesh, parts, nodes, count);
    }
}

// Changes mesh->pos in place, so run it once per mesh; a second run would subtract the origins
// again. part, when given, needs mesh->n entries, and across is added to, not reset.
void klpSplitTriangles(const KlpParts* parts, KlPropMesh* mesh, int* part, int* across) {
    for (u32 t = 0; t < mesh->n; t++) {
        int p[3];
        for (int k = 0; k < 3; k++) {
            const int b = mesh->bone[t][k];
            p[k] = b >= 0 && b < 32 ? parts->bonepart[b] : 0;
        }
        int owner = 0;
        // A triangle moves with a part when its three corners agree. Corners in parts 2, 2, 2
        // belong to part 2, whose origin is at index 1; 2, 2, 0 stays with the body and counts as
        // across.
        if (p[0] == p[1] && p[1] == p[2]) {
            owner = p[0];
        } else if (across != nullptr) {
            (*across)++;
        }
        if (owner > 0) {
            for (int k = 0; k < 3; k++) {
                for (int a = 0; a < 3; a++) {
                    // Moves the corner into the part's own space: x of 30 with a hinge at 25
                    // becomes 5.
                    mesh->pos[t][k][a] -= parts->origin[owner - 1][a];
                }
            }
        }
        if (part != nullptr) {
            part[t] = owner;
        }
    }
}

// Finds the hosts afresh from the stored matrices, since node pointers belong to one loaded obj.
// With a null obj the node list is empty and each entry becomes null.
void klpBindPartNodes(KlpModel* rec, const ModelFileHeader* obj) {
    ModelNode* nodes[KLP_MAX_NODES];
    const int count = klpNodes(obj, nodes);
    for (int k = 0; k < rec->nparts && k < KLP_MAX_PARTS; k++) {
        rec->partnode[k] = klpHostNode(nodes, count, rec->partmtx[k], nullptr);
    }
}
