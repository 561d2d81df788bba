// Object hit tests and projectile flight.
#include "game/prop/objhittest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/chr/chr_senses.h"
#include "game/chr/chrrecord.h"
#include "game/math/matrix.h"
#include "game/math/ray_triangle.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelhit.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/model/modelwalk.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvtank.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/hitscan.h"
#include "game/prop/objects.h"
#include "game/prop/projectile.h"
#include "game/prop/prop_limits.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propbounds.h"
#include "game/prop/propinteract.h"
#include "game/prop/roomblocks.h"
#include "game/stage/bg.h"
#include "game/stage/bg_ray.h"
#include "game/stage/bg_vis.h"
#include "game/stage/setup.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"

// Set together with the three variables below by noteLastHit. The flight functions clear only this
// one before a step, so when it is null the others may still describe an older hit.
PropRecord* D_80030B0C = nullptr;
Model* g_CurrentProjectileModel = nullptr;
ModelNode* dword_CODE_bss_80075B74 = nullptr;
// It is -1 after an object's own test, 0 after an outline test and positive for a character's body
// part.
s32 bodypartshot = 0;
// The unit direction of the last search that found a prop, in world space; the next variable holds
// the same direction in camera space. A failed search leaves both as they were.
coord3d flt_CODE_bss_80075B78 = {};
coord3d flt_CODE_bss_80075B88 = {};

namespace {

// The command byte is the top one of the low 32 bits, so a word of 0xBF000000 gives 0xBF.
u32 op(const Gfx_le& g) {
    return static_cast<u32>(g.w0 >> 24) & 0xFF;
}

f32 dot(const coord3d& a, const coord3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

coord3d sub(const coord3d& a, const coord3d& b) {
    return {{a.x - b.x, a.y - b.y, a.z - b.z}};
}

// A unit vector, or (0, 0, 1) for a zero one.
coord3d unitOr001(coord3d v) {
    const f32 len = std::sqrt(dot(v, v));
    // Written as a negated comparison so that a NaN length also takes the fallback.
    if (!(len > 0.0f)) {
        return {{0.0f, 0.0f, 1.0f}};
    }
    return {{v.x / len, v.y / len, v.z / len}};
}

// One coordinate truncated to an integer; values out of range are held at its edge.
s64 trunc64(f32 v) {
    // NaN fails this comparison too and is told apart inside, where it gives 0.
    if (!(v > -2147483648.0f)) {
        return v != v ? 0 : -2147483648LL;
    }
    if (v >= 2147483648.0f) {
        return 2147483647LL;
    }
    return static_cast<s64>(v);
}

// Squared distance over whole units: an offset of (3.9, 0, -2.5) truncates to (3, 0, -2) and
// scores 13. Hits that differ by less than a unit can therefore tie.
s64 score(const coord3d& from, const coord3d& at) {
    const s64 dx = trunc64(at.x - from.x), dy = trunc64(at.y - from.y), dz = trunc64(at.z - from.z);
    return dx * dx + dy * dy + dz * dz;
}

// The state shared by the two lists of one node. Because best carries over from the first list to
// the second, the second can only replace the hit with a nearer one. The pointers belong to the
// caller.
struct Walk {
    coord3d* start;
    coord3d* end;
    coord3d* dir;
    Vertex* vertices;
    s32 numVertices;
    HitThing* hit;
    s64 best;
    bool any;
};

// One display list: vertex loads and triangles up to its end or the command bound.
void walkList(Walk& w, Gfx_le* list, s32 commands) {
    if (list == nullptr) {
        return;
    }
    // -1: no usable load yet; triangles before one (or after a bad one) are skipped.
    s32 loadFirst = -1; // the block index of the load's first vertex
    // Together with loadFirst it maps a triangle's slot to the vertex block, and stays in force
    // until the next load.
    s32 loadSlot = 0;   // the slot that vertex goes to
    coord3d zero = {{0.0f, 0.0f, 0.0f}};
    // The command bound ends a list that has no end command, which would otherwise be read past
    // its memory.
    for (s32 i = 0; i < commands; i++) {
        const Gfx_le& g = list[i];
        const u32 c = op(g);
        if (c == 0xB8) {
            return;
        }
        const u32 a0 = static_cast<u32>(g.w0), a1 = static_cast<u32>(g.w1);
        if (c == 0x04) {
            // The low 24 bits are a byte offset into the vertex block at 16 bytes a vertex, so
            // 0x120 is vertex 18. An offset that is not a multiple of 16 or starts past the block
            // makes the load unusable.
            const u32 addr = a1 & 0x00FFFFFFu;
            loadSlot = static_cast<s32>(a0 >> 16 & 0xF);
            const bool ok = w.vertices != nullptr && addr % 16 == 0 &&
                            static_cast<s64>(addr / 16) < static_cast<s64>(w.numVertices);
            loadFirst = ok ? static_cast<s32>(addr / 16) : -1;
            continue;
        }
        if ((c != 0xBF && c != 0xB1) || loadFirst < 0) {
            continue;
        }
        const s32 tris = c == 0xBF ? 1 : 4;
        for (s32 t = 0; t < tris; t++) {
            s32 s[3];
            if (c == 0xBF) {
                // This command stores each slot multiplied by ten, so a byte of 30 is slot 3.
                s[0] = static_cast<s32>(a1 >> 16 & 0xFF) / 10;
                s[1] = static_cast<s32>(a1 >> 8 & 0xFF) / 10;
                s[2] = static_cast<s32>(a1 & 0xFF) / 10;
            } else {
                // Four triangles are packed as 4-bit slots, two in the second word and one in the
                // first. For t = 2 they are bits 16 to 19 and 20 to 23 of a1 and bits 8 to 11 of
                // a0.
                s[0] = static_cast<s32>(a1 >> (8 * t) & 0xF);
                s[1] = static_cast<s32>(a1 >> (8 * t + 4) & 0xF);
                s[2] = static_cast<s32>(a0 >> (4 * t) & 0xF);
            }
            Vertex* v[3];
            bool inBlock = true;
            for (int j = 0; j < 3; j++) {
                // A slot below the load or past the block is no triangle of this model.
                const s32 idx = loadFirst + s[j] - loadSlot;
                // With vertex 18 loaded to slot 4, slot 6 is index 18 + 6 - 4 = 20. Once one
                // corner fails, the rest stay null and the triangle is skipped.
                inBlock = inBlock && idx >= 0 && idx < w.numVertices;
                v[j] = inBlock ? w.vertices + idx : nullptr;
            }
            if (!inBlock) {
                continue;
            }
            // A box around the three corners rejects most of the work cheaply before the exact
            // test. The limits start reversed at the ends of the 16-bit range, so the first corner
            // replaces them.
            s32 mn[3] = {32767, 32767, 32767}, mx[3] = {-32768, -32768, -32768};
            for (int j = 0; j < 3; j++) {
                for (int a = 0; a < 3; a++) {
                    mn[a] = std::min<s32>(mn[a], v[j]->coord.s[a]);
                    mx[a] = std::max<s32>(mx[a], v[j]->coord.s[a]);
                }
            }
            if (!bgTestRayIntersectsBbox(w.start, w.dir, mn, mx)) {
                continue;
            }
            // A fresh record for each triangle keeps a rejected one from overwriting the best hit
            // so far.
            HitThing h{};
            if (!intersectRayTriangle(v[0], v[1], v[2], &zero, w.start, w.end, w.dir, &h)) {
                continue;
            }
            const s64 sc = score(*w.start, h.hitpos);
            // On equal scores the triangle met first stays.
            if (sc >= w.best) {
                continue;
            }
            w.best = sc;
            w.any = true;
            // These point into the model's own vertices and list, so the hit is valid only while
            // that data stays loaded.
            h.vtx0 = v[0];
            h.vtx1 = v[1];
            h.vtx2 = v[2];
            h.tricmd = &list[i];
            // Tells which triangle of the command was hit: 0 for the single form, 1 to 4 for the
            // packed one.
            h.unk28 = static_cast<s16>(c == 0xBF ? 0 : t + 1);
            // The walk does not work out a texture, so the record says none.
            h.texturenum = -1;
            *w.hit = h;
        }
    }
}

// A list reference of a model record: its place in the file the record belongs to.
Gfx_le* fileList(u8* base, ModelGdlAddr addr) {
    // An address of 0 means there is no list, and it must be caught before the masking, which
    // would turn it into the start of the file.
    if (base == nullptr || addr == 0) {
        return nullptr;
    }
    // Only the low 24 bits count as the offset; 0x05000040 leads to base + 0x40.
    return reinterpret_cast<Gfx_le*>(base + (addr & 0x00FFFFFFu));
}

// A node's lists and vertices as a shot sees them; false when it has none.
struct NodeLists {
    Gfx_le* gdl;
    Gfx_le* gdl2;
    Vertex* vertices;
    s32 numVertices;
};
bool nodeLists(Model* model, ModelNode* node, NodeLists* out) {
    ModelRoData* d = node->Data;
    if (d == nullptr) {
        return false;
    }
    switch (modelNodeKind(node)) {
    case MODELNODE_OPCODE_DL: {
        const ModelRoData_DisplayListRecord& r = d->DisplayList;
        *out = {fileList(r.BaseAddr, r.Primary), fileList(r.BaseAddr, r.Secondary), r.Vertices,
                r.numVertices};
        // One list is enough; walkList ignores a null one.
        return out->gdl != nullptr || out->gdl2 != nullptr;
    }
    case MODELNODE_OPCODE_DLCOLLISION: {
        const ModelRoData_DisplayList_CollisionRecord& r = d->DisplayListCollision;
        auto* rw = static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(model, node));
        // The model's runtime data wins over the file record, so a model whose vertices were
        // replaced is hit in its current shape.
        Vertex* vertices = rw != nullptr ? rw->Vertices : r.Vertices;
        const u64 gdl = rw != nullptr ? rw->gdl : r.Primary;
        // A deformed node's own list is host memory; the file's lists are resolved in the file.
        Gfx_le* first = gdl == r.Primary || gdl == r.Secondary ? fileList(r.BaseAddr, gdl)
                                                               : reinterpret_cast<Gfx_le*>(gdl);
        *out = {first, fileList(r.BaseAddr, r.Secondary), vertices, std::max<s32>(0, r.numVertices)};
        return out->gdl != nullptr || out->gdl2 != nullptr;
    }
    default:
        return false;
    }
}

// The next node of a depth-first walk that stays below `top`.
ModelNode* nextBelow(ModelWalk& walk, ModelNode* node, ModelNode* top) {
    // Both descending and climbing spend steps, so a refused step ends the walk even when the
    // links of a damaged tree form a loop.
    if (node == nullptr || !walk.step()) {
        return nullptr;
    }
    if (node->Child != nullptr) {
        return node->Child;
    }
    // Climbs until an ancestor has a sibling. Reaching top ends the walk, so the siblings of top
    // itself are never visited.
    while (node != nullptr && node != top) {
        if (node->Next != nullptr) {
            return node->Next;
        }
        node = node->Parent;
        if (!walk.step()) {
            return nullptr;
        }
    }
    return nullptr;
}

// These matrices take a node's space to camera space. A null result covers a model without
// matrices and an index outside the table, including -1, and callers treat it as no hit.
Mtxf* renderMtx(Model* model, s32 index) {
    if (model == nullptr || model->obj == nullptr || model->render_pos == nullptr || index < 0 ||
        index >= model->obj->numMatrices) {
        return nullptr;
    }
    return &model->render_pos[index].mtx;
}

// Characters and players give null, so callers can pass any prop, including whatever is found
// among a prop's children.
ObjectRecord* objectOfProp(PropRecord* prop) {
    if (prop == nullptr) {
        return nullptr;
    }
    if (prop->type == PROP_TYPE_WEAPON) {
        return prop->weapon != nullptr ? &prop->weapon->base : nullptr;
    }
    if (prop->type == PROP_TYPE_OBJ || prop->type == PROP_TYPE_DOOR) {
        return prop->obj;
    }
    return nullptr;
}

ModelNode* rootOf(Model* model) {
    return model != nullptr && model->obj != nullptr ? model->obj->RootNode : nullptr;
}

// The facing normal of a polygon or character hit: against the ray in x/z.
coord3d againstRay(const coord3d& dir) {
    // Height is dropped, so (0.6, -0.8, 0) gives (-1, 0, 0). A vertical ray leaves nothing and
    // falls back to (0, 0, 1).
    return unitOr001({{-dir.x, 0.0f, -dir.z}});
}

// The four values are written in one place so that they describe the same hit. Later, nearer hits
// overwrite them, which leaves the nearest one at the end of a search.
void noteLastHit(PropRecord* prop, s32 part, Model* model, ModelNode* node) {
    D_80030B0C = prop;
    bodypartshot = part;
    g_CurrentProjectileModel = model;
    dword_CODE_bss_80075B74 = node;
}

player* playerOfProp(PropRecord* prop) {
    for (player* p : g_playerPointers) {
        if (p != nullptr && p->prop == prop) {
            return p;
        }
    }
    return nullptr;
}

} // namespace

// Returns 1 when either list holds a triangle on the ray, with the nearest one in hit; on 0 hit is
// left untouched. The ray must already be in the space of the vertices.
s32 bgTestHitOnObj(coord3d* start, coord3d* end, coord3d* dir, Gfx_le* gdl, Gfx_le* gdl2, Vertex* vertices,
                   HitThing* hit, const ObjHitBounds& bounds) {
    // The starting best is 2^32, the square of 65536, so a triangle at that distance or farther is
    // not accepted.
    Walk w{start, end, dir, vertices, std::max<s32>(0, bounds.numVertices), hit, s64{1} << 32, false};
    // A negative bound reads nothing and a large one is cut to kObjHitMaxCommands.
    walkList(w, gdl, std::clamp<s32>(bounds.gdlCommands, 0, kObjHitMaxCommands));
    if (gdl2 != nullptr) {
        walkList(w, gdl2, std::clamp<s32>(bounds.gdl2Commands, 0, kObjHitMaxCommands));
    }
    return w.any ? 1 : 0;
}

// Walks the tree from startNode and stops at the first node whose triangles meet the ray. The hit
// is the nearest within that node, not across all nodes. The ray comes in camera space, while hit
// stays in the space of the node, so the caller needs mtxIndexOut to place it.
s32 propobjFindHit(Model* model, ModelNode* startNode, coord3d* rayPos, coord3d* rayDir, HitThing* hit,
                   s32* mtxIndexOut, ModelNode** nodeOut) {
    if (model == nullptr || startNode == nullptr || rayPos == nullptr || rayDir == nullptr ||
        hit == nullptr) {
        return 0;
    }
    // No usable matrix has index -1, so the first node tested always sets up the local ray.
    s32 lastMtx = -1;
    coord3d start{}, dir{}, end{};
    struct MtxMemo {
        ModelNode* node;
        s32 index;
    };
    constexpr size_t kMemos = 64;
    MtxMemo memos[kMemos] = {};
    ModelWalk walk{"object hit test"};
    for (ModelNode* n = startNode; n != nullptr; n = nextBelow(walk, n, startNode)) {
        switch (modelNodeKind(n)) {
        // These three kinds carry no triangles of their own here. Their relations are applied
        // before nextBelow reads the child link, so the walk follows the branch they leave in
        // place.
        case MODELNODE_OPCODE_LOD:
            modelApplyDistanceRelations(model, n);
            continue;
        case MODELNODE_OPCODE_SWITCH:
            modelApplyToggleRelations(model, n);
            continue;
        case MODELNODE_OPCODE_HEAD:
            modelApplyHeadRelations(model, n);
            continue;
        default:
            break;
        }
        NodeLists lists{};
        if (!nodeLists(model, n, &lists)) {
            continue;
        }
        // Remembered per node: a damaged tree that loops would otherwise climb the same long
        // parent chain at every visit.
        MtxMemo& memo = memos[(reinterpret_cast<uintptr_t>(n) / sizeof(ModelNode)) % kMemos];
        // Two nodes can share a slot; they then overwrite each other, which costs a repeated
        // lookup but never gives a wrong index.
        if (memo.node != n) {
            memo = {n, modelFindNodeMtxIndex(n, 0)};
        }
        const s32 index = memo.index;
        Mtxf* m = renderMtx(model, index);
        if (m == nullptr) {
            continue;
        }
        // Neighbouring nodes often share a matrix, so the inverse and the local ray are rebuilt
        // only when the index changes.
        if (index != lastMtx) {
            Mtxf inv;
            matrix_4x4_invert_affine(m, &inv);
            // The position takes the full inverse but the direction only its rotation, since a
            // direction must not pick up the translation.
            matrix_4x4_transform_vector(&inv, rayPos, &start);
            matrix_4x4_rotate_vector(&inv, rayDir, &dir);
            end = {{start.x + 32767.0f * dir.x, start.y + 32767.0f * dir.y, start.z + 32767.0f * dir.z}};
            lastMtx = index;
        }
        if (bgTestHitOnObj(&start, &end, &dir, lists.gdl, lists.gdl2, lists.vertices, hit,
                           ObjHitBounds{lists.numVertices})) {
            if (mtxIndexOut != nullptr) {
                *mtxIndexOut = index;
            }
            if (nodeOut != nullptr) {
                *nodeOut = n;
            }
            return 1;
        }
    }
    return 0;
}

// Tests a camera-space ray against the object's model as posed by its render matrices. With a
// current player the position and normal come back in world space; without one they stay in the
// space of the ray. The outputs are written only on success.
s32 projectileLineTestModel(ObjectRecord* obj, coord3d* rayOrigin, coord3d* rayDir, coord3d* hitPos,
                            coord3d* hitNormal, Model** hitModel, ModelNode** hitNode) {
    Model* model = obj != nullptr ? obj->model : nullptr;
    ModelNode* root = rootOf(model);
    if (root == nullptr) {
        return 0;
    }
    HitThing hit{};
    s32 mtxIndex = -1;
    ModelNode* node = nullptr;
    bool found = false;
    if (obj->header.type == PROPDEF_DOOR) {
        auto* door = reinterpret_cast<DoorRecord*>(obj);
        Mtxf* rootMtx = modelFindNodeMtx(model, root, 0);
        // The cheap box test runs first, and the whole tree is searched only when the ray meets
        // the door's box.
        found = rootMtx != nullptr &&
                modelTestRayIntersectsTransformedBBox(&door->bbox, rootMtx, rayOrigin, rayDir) &&
                propobjFindHit(model, root, rayOrigin, rayDir, &hit, &mtxIndex, &node);
    } else {
        ModelNode* candidate = nullptr;
        ModelWalk guard{"object hit candidates"};
        // The candidate doubles as the cursor: each call continues from the previous one. The
        // guard ends the loop should the candidates never run out.
        while (guard.step() &&
               modelFindNextProjectileHitCandidate(model, rayOrigin, rayDir, &candidate) > 0 &&
               candidate != nullptr) {
            if (propobjFindHit(model, candidate, rayOrigin, rayDir, &hit, &mtxIndex, &node)) {
                found = true;
                break;
            }
        }
    }
    Mtxf* m = found ? renderMtx(model, mtxIndex) : nullptr;
    if (m == nullptr) {
        return 0;
    }
    Mtxf* toWorld = g_CurrentPlayer != nullptr ? currentPlayerGetViewToWorldMtxf() : nullptr;
    coord3d view{}, n{};
    matrix_4x4_transform_vector(m, &hit.hitpos, &view);
    matrix_4x4_rotate_vector(m, &hit.normal, &n);
    // The normal is turned to face the ray: with both at (0, 0, -1) the dot is 1 and it becomes
    // (0, 0, 1). This must happen before the rotation to world space, because rayDir is in camera
    // space.
    if (dot(n, *rayDir) > 0.0f) {
        n = {{-n.x, -n.y, -n.z}};
    }
    if (toWorld != nullptr) {
        matrix_4x4_transform_vector(toWorld, &view, hitPos);
        coord3d w{};
        matrix_4x4_rotate_vector(toWorld, &n, &w);
        n = w;
    } else {
        *hitPos = view;
    }
    *hitNormal = unitOr001(n);
    if (hitModel != nullptr) {
        *hitModel = model;
    }
    if (hitNode != nullptr) {
        *hitNode = node;
    }
    return 1;
}

// Chooses between two tests: the model's triangles for a prop on screen, its floor outline for one
// that is not. Both report the distance along worldDir, which must be a unit vector for it to
// compare with maxDist. On a miss hitPos and hitNormal may already have been written, so callers
// pass temporaries.
s32 projectileTestObjectCollision(ObjectRecord* obj, coord3d* worldStart, coord3d* worldEnd,
                                  coord3d* worldDir, f32 maxDist, coord3d* camStart, coord3d* camDir,
                                  coord3d* hitPos, coord3d* hitNormal, f32* hitDist, Model** hitModel,
                                  ModelNode** hitNode) {
    if (obj == nullptr || obj->prop == nullptr || obj->model == nullptr) {
        return 0;
    }
    PropRecord* prop = obj->prop;
    const f32 size = getinstsize(obj->model);
    // An attached prop counts as distance 0, which passes the range check below whatever its own
    // runtime_pos holds.
    const f32 d = prop->parent != nullptr ? 0.0f : dot(sub(obj->runtime_pos, *worldStart), *worldDir);
    // The size widens the range at both ends: with size 50 and maxDist 100, centres from -50 to
    // 150 along the ray are kept.
    if (d < -size || d > size + maxDist) {
        return 0;
    }
    if (prop->flags & PROPFLAG_ONSCREEN) {
        if (!projectileLineTestModel(obj, camStart, camDir, hitPos, hitNormal, hitModel, hitNode)) {
            return 0;
        }
        // Measured again in world space, because the triangle test knows nothing of the length of
        // the step.
        const f32 along = dot(sub(*hitPos, *worldStart), *worldDir);
        if (along < 0.0f || along > maxDist) {
            return 0;
        }
        *hitDist = along;
        return 1;
    }
    // The outline test accepts only what is nearer than the value passed in, so it starts at the
    // full range.
    f32 dist = maxDist;
    if (!projectileTestPropBoundingSphere(worldStart, worldDir, &obj->runtime_pos, size) ||
        !sub_GAME_7F041400(prop, worldStart, worldEnd, worldDir, hitPos, hitNormal, &dist)) {
        return 0;
    }
    *hitDist = dist;
    if (hitModel != nullptr) {
        *hitModel = obj->model;
    }
    // The outline test finds no node, so the root stands in for it.
    if (hitNode != nullptr) {
        *hitNode = rootOf(obj->model);
    }
    return 1;
}

// Tests the object and then what it carries, narrowing bestHitDist as it goes. Returns 1 when any
// of them beat the distance passed in, and the best outputs then belong to the nearest.
s32 projectileTestObjectCollisionRecursive(ObjectRecord* obj, coord3d* worldStart, coord3d* worldEnd,
                                           coord3d* worldDir, f32 maxDist, coord3d* camStart, coord3d* camDir,
                                           coord3d* bestHitPos, coord3d* bestHitNormal, f32* bestHitDist) {
    if (obj == nullptr || obj->prop == nullptr) {
        return 0;
    }
    s32 found = 0;
    coord3d pos{}, normal{};
    f32 dist = 0.0f;
    Model* model = nullptr;
    ModelNode* node = nullptr;
    // The temporaries are copied only when nearer, so a farther hit cannot spoil an earlier
    // result.
    if (projectileTestObjectCollision(obj, worldStart, worldEnd, worldDir, maxDist, camStart, camDir, &pos,
                                      &normal, &dist, &model, &node) &&
        dist < *bestHitDist) {
        *bestHitDist = dist;
        *bestHitPos = pos;
        *bestHitNormal = normal;
        noteLastHit(obj->prop, -1, model, node);
        found = 1;
    }
    // Children are searched only under a prop on screen; off screen, the prop's own outline is all
    // that is tested.
    if (!(obj->prop->flags & PROPFLAG_ONSCREEN)) {
        return found;
    }
    // Caps the sibling chain at the size of the prop pool, so a chain that loops still ends.
    s32 left = kPropPoolLen;
    for (PropRecord* child = obj->prop->child; child != nullptr && left-- > 0; child = child->prev) {
        ObjectRecord* c = objectOfProp(child);
        if (c != nullptr &&
            projectileTestObjectCollisionRecursive(c, worldStart, worldEnd, worldDir, maxDist, camStart,
                                                   camDir, bestHitPos, bestHitNormal, bestHitDist)) {
            found = 1;
        }
    }
    return found;
}

// The sphere is met when its centre lies ahead and the ray passes within radius of it, for a dir
// of any length. With an offset of (10, 0, 3) and dir (1, 0, 0), radius 5 gives 100 >= 84, a hit,
// and radius 2 gives 100 >= 105, a miss.
s32 projectileTestPropBoundingSphere(coord3d* origin, coord3d* dir, coord3d* centre, f32 radius) {
    const coord3d v = sub(*centre, *origin);
    const f32 d = dot(v, *dir);
    return d > 0.0f && d * d >= (dot(v, v) - radius * radius) * dot(*dir, *dir) ? 1 : 0;
}

// Tests the segment against the prop's outline, a polygon in x and z with a top and a bottom. It
// writes hitDist and the other outputs only when the contact is nearer than the hitDist passed in.
s32 sub_GAME_7F041400(PropRecord* prop, coord3d* start, coord3d* end, coord3d* dir, coord3d* hitPos,
                      coord3d* hitNormal, f32* hitDist) {
    coord2d* outline = nullptr;
    s32 count = 0;
    f32 top = 0.0f, bottom = 0.0f;
    chraiGetCollisionBounds(prop, &outline, &count, &top, &bottom);
    if (outline == nullptr || count <= 0) {
        return 0;
    }
    // Rejects only a segment wholly above or wholly below the prop; one that passes through the
    // height range anywhere goes on to the edges.
    if ((start->y > top && end->y > top) || (start->y < bottom && end->y < bottom)) {
        return 0;
    }
    // In these 2D points y holds the world z.
    const coord2d s = {{start->x, start->z}}, e = {{end->x, end->z}};
    s32 best = -1;
    f32 bestFrac = 1.0f;
    for (s32 i = 0; i < count; i++) {
        const coord2d& a = outline[i];
        // The modulo joins the last point back to the first, closing the outline.
        const coord2d& b = outline[(i + 1) % count];
        if (!doSegmentsIntersect(s.x, s.y, e.x, e.y, a.x, a.y, b.x, b.y)) {
            continue;
        }
        const f32 frac = calculateSegmentIntersectionFraction(&s, &e, &a, &b);
        // Strictly below 1, so an edge met exactly at the end of the segment does not count.
        if (frac < bestFrac) {
            bestFrac = frac;
            best = i;
        }
    }
    if (best < 0) {
        return 0;
    }
    coord3d p1 = {{outline[best].x, 0.0f, outline[best].y}};
    coord3d p2 = {{outline[(best + 1) % count].x, 0.0f, outline[(best + 1) % count].y}};
    coord3d at{};
    chrlvLineLineIntersection(&p1, &p2, start, dir, &at);
    const f32 d = dot(sub(at, *start), *dir);
    // The negated comparison also turns away a NaN distance.
    if (!(d < *hitDist)) {
        return 0;
    }
    *hitDist = d;
    *hitPos = at;
    *hitNormal = againstRay(*dir);
    // No model part is known here. For an object, the recursive test then replaces this record
    // with its own if it accepts the hit.
    noteLastHit(prop, 0, nullptr, nullptr);
    return 1;
}

// Tests a character through its list of hit entries, which only applies on screen. World and
// camera versions of one ray are both needed: the entries are tested in camera space, and the
// contact is reported in world space.
s32 sub_GAME_7F041BB8(ChrRecord* chr, coord3d* start, coord3d* dir, f32 maxDist, coord3d* camStart,
                      coord3d* camDir, coord3d* hitPos, coord3d* hitNormal, f32* hitDist) {
    if (chr == nullptr || chr->prop == nullptr || chr->model == nullptr ||
        !(chr->prop->flags & PROPFLAG_ONSCREEN)) {
        return 0;
    }
    const f32 size = getinstsize(chr->model);
    const f32 along = dot(sub(chr->prop->pos, *start), *dir);
    if (along < -size || along > size + maxDist) {
        return 0;
    }
    // A local copy of the list head is handed over, so the call cannot move the character's own
    // pointer.
    ModelHitEntry* list = chr->field_20;
    Model* model = nullptr;
    ModelNode* node = nullptr;
    const s32 part = sub_GAME_7F06C010(&list, camStart, camDir, &model, &node);
    if (part <= 0) {
        return 0;
    }
    Mtxf* m = model != nullptr && node != nullptr ? modelFindNodeMtx(model, node, 0) : nullptr;
    if (m == nullptr) {
        return 0;
    }
    // The distance is that of the struck part's matrix origin, projected on the ray, not of its
    // surface. An origin at (2, 1, -50) seen from (0, 0, 0) along (0, 0, -1) gives 50, and the
    // contact is the point 50 along the world ray.
    const coord3d t = {{m->m[3][0], m->m[3][1], m->m[3][2]}};
    const f32 d = dot(sub(t, *camStart), *camDir);
    if (!(d < *hitDist)) {
        return 0;
    }
    *hitDist = d;
    *hitPos = {{start->x + dir->x * d, start->y + dir->y * d, start->z + dir->z * d}};
    *hitNormal = againstRay(*dir);
    noteLastHit(chr->prop, part, model, node);
    return 1;
}

// Finds the nearest prop between two world points among the props of the listed rooms. The outputs
// are written only on success, and a segment without length hits nothing. The rooms list ends with
// a negative entry, and cdtypes selects which kinds of prop are tested.
s32 projectileFindCollidingProp(PropRecord* ignoreProp, coord3d* worldStart, coord3d* worldEnd, u32 cdtypes,
                                coord3d* outHitPos, coord3d* outHitNormal, s16* rooms) {
    coord3d dir = sub(*worldEnd, *worldStart);
    const f32 len = std::sqrt(dot(dir, dir));
    if (!(len > 0.0f)) {
        return 0;
    }
    dir = {{dir.x / len, dir.y / len, dir.z / len}};
    // Without a current player there is no camera, and the world ray serves as both.
    coord3d camStart = *worldStart, camDir = dir;
    if (Mtxf* toCam = g_CurrentPlayer != nullptr ? camGetWorldToScreenMtxf() : nullptr) {
        matrix_4x4_transform_vector(toCam, worldStart, &camStart);
        matrix_4x4_rotate_vector(toCam, &dir, &camDir);
    }
    // Starts at the length of the segment and shrinks with each hit, so later props must be nearer
    // and pos and normal end up with the nearest.
    f32 best = len;
    if (cdtypes == 0 || rooms == nullptr) {
        return 0;
    }
    roomGetProps(rooms);
    // The tests below may search rooms again: work on a copy.
    s16 props[512];
    s32 n = 0;
    for (const s16* p = ptr_list_object_lookup_indices; p != nullptr && *p >= 0 && n < 511; p++) {
        props[n++] = *p;
    }
    bool found = false;
    coord3d pos{}, normal{};
    for (s32 i = 0; i < n; i++) {
        // An index past the props in use, or past the pool itself, is skipped before it is used.
        if (props[i] >= g_MaxProps || props[i] >= kPropPoolLen) {
            continue;
        }
        PropRecord* prop = &g_Props[props[i]];
        if (prop == ignoreProp) {
            continue;
        }
        switch (prop->type) {
        case PROP_TYPE_OBJ:
        case PROP_TYPE_DOOR:
        case PROP_TYPE_WEAPON: {
            ObjectRecord* obj = objectOfProp(prop);
            if (obj == nullptr || (obj->runtime_bitflags & RUNTIMEBITFLAG_ISRETICK) ||
                (obj->flags2 & PROPFLAG2_THROWTHROUGH)) {
                break;
            }
            if (prop->type == PROP_TYPE_DOOR) {
                // A door is tested when doors are asked for as a whole, or when cdtypes shares a
                // bit with the door's own types.
                if (!(cdtypes & CDTYPE_HIT_DOORS) && !(cdtypes & propDoorGetCdTypes(prop))) {
                    break;
                }
            } else if (!(cdtypes & CDTYPE_HIT_OBJS)) {
                break;
            }
            if (prop == get_ptr_for_players_tank() && (obj->header.state & 0x20)) {
                break;
            }
            if (projectileTestObjectCollisionRecursive(obj, worldStart, worldEnd, &dir, best, &camStart,
                                                       &camDir, &pos, &normal, &best)) {
                found = true;
            }
            break;
        }
        case PROP_TYPE_CHR:
            if (prop->chr == nullptr || (prop->chr->hidden & 0x100) || !(cdtypes & CDTYPE_HIT_CHRS)) {
                break;
            }
            if (sub_GAME_7F041BB8(prop->chr, worldStart, &dir, best, &camStart, &camDir, &pos, &normal,
                                  &best)) {
                found = true;
            }
            break;
        case PROP_TYPE_VIEWER: {
            player* p = playerOfProp(prop);
            if (p == nullptr || p->field_AC == 0) {
                break;
            }
            // A player with a character body is tested by its parts like any character; one
            // without is tested by its outline.
            if (prop->chr != nullptr) {
                if ((cdtypes & CDTYPE_HIT_PLAYERS) &&
                    sub_GAME_7F041BB8(prop->chr, worldStart, &dir, best, &camStart, &camDir, &pos, &normal,
                                      &best)) {
                    found = true;
                }
            } else if (sub_GAME_7F041400(prop, worldStart, worldEnd, &dir, &pos, &normal, &best)) {
                found = true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (!found) {
        return 0;
    }
    flt_CODE_bss_80075B78 = dir;
    flt_CODE_bss_80075B88 = camDir;
    *outHitPos = pos;
    *outHitNormal = normal;
    return 1;
}

namespace {

// Height is written to both positions at once. The prop's x and z are left to keepOnFloor, which
// needs the old ones to walk from.
void setY(ObjectRecord* obj, f32 y) {
    obj->runtime_pos.y = y;
    obj->prop->pos.y = y;
}

// Keeps the prop on the floor graph after a step: its tile follows it, or is searched for below
// it once lost.
void keepOnFloor(ObjectRecord* obj, Projectile* proj, u8* crossed) {
    PropRecord* prop = obj->prop;
    if (!(proj->flags & PROJECTILEFLAG_LOSTTILE)) {
        StandTile* tile = prop->stan;
        // The walk runs from the prop's old x and z to the new ones in runtime_pos, so prop->pos
        // must not have been moved sideways yet. It works on a local tile, which is stored only if
        // the walk succeeds.
        if (tile != nullptr && walkTilesBetweenPoints_NoCallback(&tile, prop->pos.x, prop->pos.z,
                                                                 obj->runtime_pos.x, obj->runtime_pos.z)) {
            prop->stan = tile;
            prop->pos.x = obj->runtime_pos.x;
            prop->pos.z = obj->runtime_pos.z;
        } else {
            proj->flags |= PROJECTILEFLAG_LOSTTILE;
            prop->flags |= PROPFLAG_FIXEDROOMS;
        }
    }
    // Not an else: a tile lost just above is searched for in the same call. While none is found,
    // the prop keeps its last x and z on the floor graph.
    if (proj->flags & PROJECTILEFLAG_LOSTTILE) {
        f32 y = 0.0f;
        if (StandTile* tile = stanFindTileBelowPos(&obj->runtime_pos, crossed, &y)) {
            prop->stan = tile;
            prop->pos.x = obj->runtime_pos.x;
            prop->pos.z = obj->runtime_pos.z;
            proj->flags &= ~PROJECTILEFLAG_LOSTTILE;
            prop->flags &= ~PROPFLAG_FIXEDROOMS;
        }
    }
}

// The rooms a step from `from` to `to` is tested in: those the segment crosses from
// `startRooms` (ended by 0xFF), then those drawn this frame, ended by -1.
struct StepRooms {
    // One entry more than both sources together, for the closing -1.
    s16 all[kFlightCrossedRooms + kFlightVisibleRooms + 1];
    s32 n = 0;
    u8 crossed[kFlightCrossedRooms + 1];
    s32 nCrossed = 0;
};

void listStepRooms(const u8* startRooms, s32 maxStart, coord3d* from, coord3d* to, StepRooms& out) {
    u8 start[kFlightStoredRooms + 1];
    s32 k = 0;
    // The source may be full without an end mark, so maxStart bounds the copy, and the mark is
    // added after it.
    for (; k < kFlightStoredRooms && k < maxStart && startRooms[k] != 0xFF; k++) {
        start[k] = startRooms[k];
    }
    start[k] = 0xFF;
    u8 endRooms[kFlightStoredRooms + 1];
    s32 traversed[kFlightCrossedRooms];
    s32 crossed = 0;
    bgFindRoomsAlongSegment(from, to, start, endRooms, traversed, &crossed, kFlightCrossedRooms);
    // The returned counts are clamped before they index the arrays. A room both crossed and
    // visible is listed twice.
    crossed = std::clamp<s32>(crossed, 0, kFlightCrossedRooms);
    u8 visible[kFlightVisibleRooms];
    const s32 nVisible =
        std::clamp<s32>(bgCopyVisibleRoomsToList(visible, kFlightVisibleRooms), 0, kFlightVisibleRooms);
    out.n = 0;
    for (s32 i = 0; i < crossed; i++) {
        out.all[out.n++] = static_cast<s16>(traversed[i]);
        out.crossed[i] = static_cast<u8>(traversed[i]);
    }
    for (s32 i = 0; i < nVisible; i++) {
        out.all[out.n++] = visible[i];
    }
    out.all[out.n] = -1;
    out.nCrossed = crossed;
    out.crossed[crossed] = 0xFF;
}

// A wall of the rooms between `from` and `to` (on each axis, ends included, not `from` itself):
// the one of the room last in the list stands. A hit comes back through the rooms' file units:
// each axis allows that rounding, or a step that keeps its height (a slide) would meet no wall.
bool wallOnStep(const coord3d& from, const coord3d& to, const StepRooms& rooms, coord3d* at,
                coord3d* normal) {
    bool wall = false;
    const f32 scale = get_room_data_float2();
    for (s32 i = 0; i < rooms.n; i++) {
        HitThing h{};
        // Copies, because the call takes pointers it could write through and each room needs the
        // same segment.
        coord3d a = from, b = to;
        if (!bgTestBulletHitBackground(&a, &b, rooms.all[i], &h)) {
            continue;
        }
        const coord3d p = {{h.hitpos.x * scale, h.hitpos.y * scale, h.hitpos.z * scale}};
        bool within = true;
        for (int k = 0; k < 3; k++) {
            const f32 lo = std::min(from.f[k], to.f[k]), hi = std::max(from.f[k], to.f[k]);
            // The allowance grows with the coordinate: near 2000 it is 0.02, and below 1 it stays
            // at 0.00001.
            const f32 slack = 1e-5f * std::max({1.0f, std::fabs(lo), std::fabs(hi)});
            within = within && p.f[k] >= lo - slack && p.f[k] <= hi + slack;
        }
        // A contact exactly at the start is ignored, so an object already resting on a wall can
        // move off it.
        if (!within || std::memcmp(&p, &from, sizeof(coord3d)) == 0) {
            continue;
        }
        wall = true;
        *at = p;
        *normal = unitOr001(h.normal);
    }
    return wall;
}

} // namespace

// Returns 1 when a wall or a prop lies between the points and moves nothing. After a prop blocks,
// D_80030B0C names it; after a wall it is null, which tells the two apart.
s32 projectileWayIsBlocked(ObjectRecord* obj, coord3d* from, coord3d* to) {
    D_80030B0C = nullptr;
    if (obj == nullptr || obj->prop == nullptr || std::memcmp(from, to, sizeof(coord3d)) == 0) {
        return 0;
    }
    StepRooms rooms;
    // Starts from the rooms of the prop, not those stored with the flight, so an object without a
    // projectile can be asked about too.
    listStepRooms(obj->prop->rooms, kPropRoomsLen, from, to, rooms);
    coord3d at{}, normal{};
    if (wallOnStep(*from, *to, rooms, &at, &normal)) {
        return 1;
    }
    return projectileFindCollidingProp(obj->prop, from, to, CDTYPE_HIT_ALL, &at, &normal, rooms.all);
}

// Carries a sticky projectile one step towards target. Walls are tested first, then props up to
// the wall or the target, and last the floor tile and the stored rooms are updated. When the
// object is not such a projectile, or target is where it already stands, it returns
// FLIGHTSTEP_MOVED and changes no position.
s32 handles_projectile_motion(ObjectRecord* obj, coord3d* target, coord3d* outPos, coord3d* outNormal,
                              s32 stick, s32 probe) {
    D_80030B0C = nullptr;
    if (obj == nullptr || obj->prop == nullptr || target == nullptr) {
        return FLIGHTSTEP_MOVED;
    }
    if (std::memcmp(target, &obj->runtime_pos, sizeof(coord3d)) == 0 ||
        !(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) || obj->projectile == nullptr) {
        return FLIGHTSTEP_MOVED;
    }
    auto* proj = static_cast<Projectile*>(obj->projectile);
    if (!(proj->flags & PROJECTILEFLAG_STICKY)) {
        return FLIGHTSTEP_MOVED;
    }
    PropRecord* prop = obj->prop;
    // A copy, because runtime_pos is overwritten below.
    coord3d from = obj->runtime_pos;

    StepRooms stepRooms;
    // The search starts from the rooms the previous step stored in unkCC.
    listStepRooms(proj->unkCC, kFlightStoredRooms, &from, target, stepRooms);
    s16* rooms = stepRooms.all;
    u8* crossedRooms = stepRooms.crossed;
    const s32 crossed = stepRooms.nCrossed;

    const bool wall = wallOnStep(from, *target, stepRooms, outPos, outNormal);

    s32 result;
    coord3d hitPos{}, hitNormal{};
    if (wall) {
        // Pull back from the wall so the prop search does not meet what the wall test met.
        const coord3d move = sub(*outPos, from);
        const f32 len = std::sqrt(dot(move, move));
        coord3d back = *outPos;
        if (len > 0.1f) {
            // Stops 0.1 short of the wall: a move of 10 is scaled by 0.99 to 9.9. A move of 0.1 or
            // less is halved instead, which keeps the point between the start and the wall.
            const f32 f = (len - 0.1f) / len;
            back = {{from.x + move.x * f, from.y + move.y * f, from.z + move.z * f}};
        } else {
            back = {{from.x + move.x * 0.5f, from.y + move.y * 0.5f, from.z + move.z * 0.5f}};
        }
        if (projectileFindCollidingProp(prop, &from, &back, CDTYPE_HIT_ALL, &hitPos, &hitNormal, rooms)) {
            if (probe) {
                return FLIGHTSTEP_STOPPED;
            }
            setY(obj, back.y);
            result = stick ? FLIGHTSTEP_STUCK : FLIGHTSTEP_STOPPED;
        } else if (stick) {
            // The object stays where it is: the caller places it at outPos.
            if (probe) {
                return FLIGHTSTEP_STUCK;
            }
            result = FLIGHTSTEP_STUCK;
        } else {
            if (probe) {
                return FLIGHTSTEP_STOPPED;
            }
            obj->runtime_pos = back;
            // Only the height goes to the prop here; keepOnFloor brings x and z along once it has
            // walked the tiles.
            prop->pos.y = back.y;
            result = FLIGHTSTEP_STOPPED;
        }
    } else if (projectileFindCollidingProp(prop, &from, target, CDTYPE_HIT_ALL, &hitPos, &hitNormal, rooms)) {
        // The contact and its normal are the prop's: the caller meets its face as it meets a wall.
        *outPos = hitPos;
        *outNormal = hitNormal;
        if (probe) {
            return FLIGHTSTEP_MOVED;
        }
        // The object takes the target's height but keeps its x and z; the contact itself is in
        // outPos.
        setY(obj, target->y);
        result = stick ? FLIGHTSTEP_STUCK : FLIGHTSTEP_STOPPED;
    } else {
        obj->runtime_pos = *target;
        prop->pos.y = target->y;
        result = FLIGHTSTEP_MOVED;
    }

    // Must follow the move, since it compares the new runtime_pos with the prop's old x and z.
    keepOnFloor(obj, proj, crossedRooms);
    s32 i = 0;
    // The crossed rooms become the start of the next step's search. At most kFlightStoredRooms are
    // kept, so unkCC needs one more entry for the 0xFF.
    for (; i < crossed && i < kFlightStoredRooms; i++) {
        proj->unkCC[i] = crossedRooms[i];
    }
    proj->unkCC[i] = 0xFF;
    return result;
}

// Sends sticky projectiles to the segment flight above and everything else to the ordinary move
// with collision, where stick and probe have no effect.
s32 sub_GAME_7F042EB4(ObjectRecord* obj, coord3d* target, coord3d* outPos, coord3d* outNormal, s32 stick,
                      s32 probe) {
    if (obj != nullptr && (obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE) &&
        obj->projectile != nullptr &&
        (static_cast<Projectile*>(obj->projectile)->flags & PROJECTILEFLAG_STICKY)) {
        return handles_projectile_motion(obj, target, outPos, outNormal, stick, probe);
    }
    D_80030B0C = nullptr;
    return objTryMovePropWithCollision(obj, target, outPos, outNormal);
}

// Records the shot's hit on a prop and on everything it carries, each as its own entry, for objHit
// to apply. A wrecked or off-screen prop returns before its children are reached, so nothing it
// carries is tested either.
void sub_GAME_7F04E720(PropRecord* prop, ShotData* shot) {
    ObjectRecord* obj = objectOfProp(prop);
    if (obj == nullptr || (obj->runtime_bitflags & RUNTIMEBITFLAG_WRECKED) ||
        !(prop->flags & PROPFLAG_ONSCREEN)) {
        return;
    }
    s32 left = kPropPoolLen;
    // Children come before the prop's own test, so they are recorded even when the ray misses the
    // carrier.
    for (PropRecord* child = prop->child; child != nullptr && left-- > 0; child = child->prev) {
        sub_GAME_7F04E720(child, shot);
    }
    Model* model = obj->model;
    ModelNode* root = rootOf(model);
    if (root == nullptr) {
        return;
    }
    HitThing hit{};
    s32 mtxIndex = -1;
    ModelNode* node = nullptr;
    s32 part = 0;
    bool found = false;
    // Only these doors are tested as one box with the whole tree behind it; other doors go through
    // the candidate search like any object.
    if (obj->header.type == PROPDEF_DOOR && ((reinterpret_cast<DoorRecord*>(obj)->doorFlags & 0x4) ||
                                             reinterpret_cast<DoorRecord*>(obj)->doorType == 6 ||
                                             reinterpret_cast<DoorRecord*>(obj)->doorType == 7)) {
        auto* door = reinterpret_cast<DoorRecord*>(obj);
        Mtxf* rootMtx = modelFindNodeMtx(model, root, 0);
        if (rootMtx != nullptr &&
            modelTestRayIntersectsTransformedBBox(&door->bbox, rootMtx, &shot->viewOrigin, &shot->viewDir) &&
            propobjFindHit(model, root, &shot->viewOrigin, &shot->viewDir, &hit, &mtxIndex, &node)) {
            // This path has no candidate to number the part, so the number comes from the door's
            // box.
            part = static_cast<s32>(door->bbox.ModelNumber);
            found = true;
        }
    } else {
        ModelNode* candidate = nullptr;
        ModelWalk guard{"object shot candidates"};
        while (guard.step()) {
            const s32 p =
                modelFindNextProjectileHitCandidate(model, &shot->viewOrigin, &shot->viewDir, &candidate);
            if (p <= 0 || candidate == nullptr) {
                break;
            }
            if (propobjFindHit(model, candidate, &shot->viewOrigin, &shot->viewDir, &hit, &mtxIndex, &node)) {
                part = p;
                found = true;
                break;
            }
        }
    }
    Mtxf* m = found ? renderMtx(model, mtxIndex) : nullptr;
    if (m == nullptr) {
        return;
    }
    coord3d view{};
    matrix_4x4_transform_vector(m, &hit.hitpos, &view);
    // Camera space looks down -z: the hit's depth is -z.
    if (-view.z > shot->maxdist) {
        return;
    }
    // Breakable glass and the pane at switch 3 of a plain door count as not penetrated, which
    // objHit uses to choose the glass decals and count hits on the window. An invincible object
    // keeps 1, so its glass is treated as a solid surface.
    s32 penetrated = 1;
    if (!(obj->flags & PROPFLAG_INVINCIBLE)) {
        const u8 type = obj->header.type;
        ModelSkeleton* skel = model->obj->Skeleton;
        const bool doorPane = skel == &skeleton_door && model->obj->Switches != nullptr &&
                              model->obj->numSwitches > 3 && model->obj->Switches[3] == node;
        if (type == PROPDEF_GLASS || type == PROPDEF_TINTED_GLASS || doorPane) {
            penetrated = 0;
        }
    }
    // The hit stays in the node's space; its matrix index goes where a room hit keeps its room.
    chrpropAddBulletHit(shot, prop, -view.z, part, node, &hit, mtxIndex, 0, model, penetrated,
                        (obj->flags2 & PROPFLAG2_00100000) ? 1 : 0);
}

// A coarse check before the triangle tests: a prop whose nearest depth lies beyond the shot's
// reach is left out, together with what it carries.
void sub_GAME_7F04E9BC(PropRecord* prop, ShotData* shot) {
    ObjectRecord* obj = objectOfProp(prop);
    if (obj == nullptr || shot == nullptr || !(prop->flags & PROPFLAG_ONSCREEN) ||
        (obj->runtime_bitflags & RUNTIMEBITFLAG_WRECKED) || (obj->flags2 & PROPFLAG2_SHOOTTHROUGH)) {
        return;
    }
    Model* model = obj->model;
    ModelNode* root = rootOf(model);
    Mtxf* rootMtx = root != nullptr ? modelFindNodeMtx(model, root, 0) : nullptr;
    if (rootMtx == nullptr) {
        return;
    }
    ModelRoData_BoundingBoxRecord* box = chrobjGetBboxFromObjFile(model->obj);
    // Depth is -z, so the matrix origin and the box's extent are summed and negated. An origin at
    // -500 with an extent of 40 gives 460, which a maxdist of 450 does not reach. Without a box
    // the origin alone decides.
    const f32 nearest =
        -(rootMtx->m[3][2] + (box != nullptr ? chrpropSumMatrixNegZ(&box->Bounds, rootMtx) : 0.0f));
    if (shot->maxdist >= nearest) {
        sub_GAME_7F04E720(prop, shot);
    }
}
