// Blood stains: nearest collision vertex, the instance's vertex copy, the paint along the chain
// of vertices that share its point.
#include "game/chr/chr_blood.h"

#include <cstring>

#include "base/random.h"
#include "game/chr/chr_hits.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/model/modelwalk.h"
#include "game/model/vtxstore.h"

namespace {

// Levels of detail, switches and heads are resolved as drawing resolves them, so the walk sees
// the lists the instance shows.
void resolve(Model* model, ModelNode* n) {
    if (n->Data == nullptr) {
        return;
    }
    switch (modelNodeKind(n)) {
    case MODELNODE_OPCODE_LOD:
        modelApplyDistanceRelations(model, n);
        break;
    case MODELNODE_OPCODE_SWITCH:
        modelApplyToggleRelations(model, n);
        break;
    case MODELNODE_OPCODE_HEAD:
        modelApplyHeadRelations(model, n);
        break;
    default:
        break;
    }
}

s32 sq(s32 v) {
    return v * v;
}

} // namespace

s32 chrBloodStainPaint(s32 hitpart, u32 random) {
    const s32 base = hitpart == HIT_HEAD ? 120 : hitpart == HIT_CHEST ? 70 : 20;
    return static_cast<s32>(random % 50) + base;
}

void chrCreateBloodStain(Model* model, s32 hitpart, ModelNode* node, coord3d* localpos) {
    if (model == nullptr || node == nullptr || localpos == nullptr) {
        return;
    }
    // The hit node is the joint's hit box; the lists it stands for hang beside it under the joint.
    ModelNode* top = node->Parent != nullptr ? node->Parent : node;
    const s32 px = static_cast<s32>(localpos->x), py = static_cast<s32>(localpos->y),
              pz = static_cast<s32>(localpos->z);
    ModelNode* best = nullptr;
    s32 bestIndex = -1;
    s64 bestDist = 0;
    ModelWalk walk{"blood stain"};
    for (ModelNode* n = top; n != nullptr; n = walk.next(n, top)) {
        resolve(model, n);
        if (modelNodeKind(n) != MODELNODE_OPCODE_DLCOLLISION || n->Data == nullptr) {
            continue;
        }
        const ModelRoData_DisplayList_CollisionRecord& r = n->Data->DisplayListCollision;
        if (r.CollisionVertices == nullptr) {
            continue;
        }
        for (s32 i = 0; i < r.numCollisionVertices; i++) {
            const coord16& c = r.CollisionVertices[i].coord;
            const s64 d = static_cast<s64>(sq(c.x - px)) + sq(c.y - py) + sq(c.z - pz);
            if (best == nullptr || d < bestDist) {
                best = n;
                bestIndex = i;
                bestDist = d;
            }
        }
    }
    if (best == nullptr) {
        return;
    }
    const ModelRoData_DisplayList_CollisionRecord& r = best->Data->DisplayListCollision;
    auto* slot = static_cast<ModelRwData_DisplayList_CollisionRecord*>(modelGetNodeRwData(model, best));
    if (slot == nullptr || r.Vertices == nullptr || r.numVertices <= 0) {
        return;
    }
    if (slot->Vertices == r.Vertices) {
        // First stain of this node: the instance draws its own copy from now on.
        Vertex* own = vtxstore_allocate(r.numVertices, VTXSTORE_BLOOD, nullptr, 0);
        if (own == nullptr) {
            return;
        }
        std::memcpy(own, r.Vertices, sizeof(Vertex) * static_cast<size_t>(r.numVertices));
        slot->Vertices = own;
    }
    // The collision vertex names the drawn vertex it stands for.
    s32 v = r.CollisionVertices[bestIndex].CollisionRelatedIndex;
    if (v < 0 || v >= r.numVertices) {
        return;
    }
    const u8 paint = static_cast<u8>(chrBloodStainPaint(hitpart, randomGetNext()));
    const s32 start = v;
    for (s32 step = 0; step < r.numVertices + 8; step++) {
        slot->Vertices[v].a = paint;
        const s32 next = r.PointUsage != nullptr ? r.PointUsage[v] : -1;
        if (next < 0 || next >= r.numVertices || next == start) {
            break;
        }
        v = next;
    }
}
