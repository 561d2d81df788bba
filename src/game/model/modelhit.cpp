// Per-joint lists: the entry pool, depths and their sort, and the ray tests against the boxes
// and hit spheres below the joints.
#include "game/model/modelhit.h"

#include <cmath>

#include "base/system.h"
#include "game/model/modeldraw.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/model/modelwalk.h"
#include "kernel/port_addr.h"
#include "region.h"

// Joint nodes of models are represented by entries from one fixed pool, held either on the free
// list or on a caller's doubly linked list. Set the pool up first, then add a model's joints to a
// list, compute their depths, and sort them far to near. Drawing follows the sorted list forward
// so nearer joints come later, while the ray search starts at its tail and goes back. Both handle
// the nodes below a joint until they meet another joint, which has its own entry. Give the list
// back when done. A separate search tests a whole model without a list.
ModelHitEntry g_ModelHitEntries[MODEL_HIT_ENTRIES];
// Null until the pool is set up and again once it is used up; adding a model then returns the
// caller's list unchanged.
ModelHitEntry* g_ModelHitFreeList;

namespace {

// A list never holds more entries than the pool; a longer chain is a broken link.
constexpr s32 kListCap = MODEL_HIT_ENTRIES;

// Unit of the offsets in orderAttached, which subtracts 1, 2, 4 or 6 of them so that joints moved
// next to the same depth still differ from one another.
constexpr f32 kEps = 1.0f / 65536.0f;

// Null for an empty list. At most kListCap - 1 links are followed, so a looped chain ends at some
// entry instead of hanging.
ModelHitEntry* listTail(ModelHitEntry* list) {
    s32 left = kListCap;
    while (list && list->next && --left > 0) {
        list = list->next;
    }
    return list;
}

// View-space Z of p under m.
f32 viewZ(const Mtxf* m, const coord3d& p) {
    return m->m[0][2] * p.x + m->m[1][2] * p.y + m->m[2][2] * p.z + m->m[3][2];
}

// Applies the three axes and then the translation in m[3]. out must not be p itself, because p is
// read again after the first component is written.
void transform(const Mtxf* m, const coord3d& p, coord3d* out) {
    for (int r = 0; r < 3; r++) {
        out->f[r] = m->m[0][r] * p.x + m->m[1][r] * p.y + m->m[2][r] * p.z + m->m[3][r];
    }
}

f32 dot3(const coord3d& a, const coord3d& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Axis c of the joint as the matrix carries it, scale included, so its length need not be 1.
coord3d column(const Mtxf* m, int c) {
    return {{m->m[c][0], m->m[c][1], m->m[c][2]}};
}

// The depth of one entry's joint, or false when its node has no record or no matrix.
bool entryDepth(ModelHitEntry* e, f32* out) {
    ModelNode* node = e->rootnode;
    Model* inst = e->model;
    if (!node || !node->Data || !inst) {
        return false;
    }
    ModelRoData* d = node->Data;
    const u32 kind = modelNodeKind(node);
    Mtxf* m = modelFindNodeMtx(inst, node, 0);
    if (!m) {
        return false;
    }
    switch (kind) {
    case MODELNODE_OPCODE_HEADER:
    case MODELNODE_OPCODE_GROUP:
    case MODELNODE_OPCODE_OP03: {
        // With a second group the depth is that of the midpoint between both origins: view Z of
        // -100 and -140 gives -(-240) / 2 = 120. Depths are negated view Z, so a larger value is
        // farther away.
        ModelNode* second = kind == MODELNODE_OPCODE_HEADER ? d->Header.FirstGroup : d->Group.ChildGroup;
        Mtxf* m2 = second ? modelFindNodeMtx(inst, second, 0) : nullptr;
        *out = m2 ? -(m->m[3][2] + m2->m[3][2]) / 2.0f : -m->m[3][2];
        return true;
    }
    case MODELNODE_OPCODE_OP11:
    case MODELNODE_OPCODE_GUNFIRE:
    case MODELNODE_OPCODE_OP14:
    // These kinds share one read through Op14.pos, which relies on their records keeping the
    // position at the same offset.
    case MODELNODE_OPCODE_OP16:
        *out = -viewZ(m, d->Op14.pos);
        return true;
    case MODELNODE_OPCODE_SHADOW: {
        // The shadow lies on the ground, so its point is lowered from the header's height to the
        // ground; pos.y of the record is the Z coordinate. Without header data the height
        // difference stays 0.
        f32 ground = 0, rooty = 0;
        ModelNode* header = d->Shadow.Header;
        auto* slot = header ? static_cast<ModelRwData*>(modelGetNodeRwData(inst, header)) : nullptr;
        if (slot) {
            ground = slot->Header.ground;
            rooty = slot->Header.pos.y;
        }
        const coord3d p = {{d->Shadow.pos.x, ground - rooty, d->Shadow.pos.y}};
        *out = -viewZ(m, p);
        return true;
    }
    // The end nearer the eye decides: view Z of -100 and -140 gives a depth of 100.
    case MODELNODE_OPCODE_INTERLINK:
        *out = -std::fmax(viewZ(m, d->Interlinkage.pos), viewZ(m, d->Interlinkage.pos2));
        return true;
    case MODELNODE_OPCODE_GROUPSIMPLE:
        *out = -m->m[3][2];
        return true;
    default:
        return false;
    }
}

// Both model and node must match, since a list can hold joints of several models. A null node from
// switchNode finds nothing among entries filled from a model, whose rootnode is set.
ModelHitEntry* findEntry(ModelHitEntry* list, Model* inst, ModelNode* node) {
    s32 left = kListCap;
    for (ModelHitEntry* e = list; e && left-- > 0; e = e->next) {
        if (e->rootnode == node && e->model == inst) {
            return e;
        }
    }
    return nullptr;
}

ModelNode* switchNode(ModelFileHeader* file, s32 index) {
    if (!file || !file->Switches || index < 0 || index >= file->numSwitches) {
        return nullptr;
    }
    return file->Switches[index];
}

// A model attached to another (a gun in a hand) is ordered against three joints of the model
// it hangs on, so the hand and the gun overlap the right way round.
void orderAttached(ModelHitEntry* list) {
    ModelHitEntry* gun = nullptr;
    s32 left = kListCap;
    for (ModelHitEntry* e = list; e && left-- > 0; e = e->next) {
        if (e->rootnode && modelNodeKind(e->rootnode) == MODELNODE_OPCODE_OP16) {
            // No break here: with several such entries the last one in the list is used.
            gun = e;
        }
    }
    if (!gun || !gun->model || !gun->model->attachedto || !gun->rootnode->Data) {
        return;
    }
    Model* host = gun->model->attachedto;
    const ModelNode_Op16Record& rec = gun->rootnode->Data->Op16;
    ModelHitEntry* ea = findEntry(list, host, switchNode(host->obj, rec.nodeindex0e));
    ModelHitEntry* ec = findEntry(list, host, switchNode(host->obj, rec.nodeindex0c));
    ModelHitEntry* ed = findEntry(list, host, switchNode(host->obj, rec.nodeindex10));
    Mtxf* m = modelFindNodeMtx(gun->model, gun->rootnode, 0);
    if (!ea || !ec || !ed || !m) {
        return;
    }
    // The unchanged depths are kept because the later steps ask which joint was in front before
    // anything moved.
    const f32 a0 = ea->sortvalue, c0 = ec->sortvalue, d0 = ed->sortvalue;
    f32 a = a0, c = c0, d = d0, s = gun->sortvalue;
    coord3d p;
    transform(m, rec.pos, &p);
    // p is the position seen from the eye, so a negative product means axis 2 points back toward
    // the eye. The gun then goes after the nearer of a and d: with a = 12, d = 11, s = 15 it
    // becomes 11 - 2 * kEps. Otherwise a and d are moved after the gun instead.
    if (dot3(column(m, 2), p) < 0) {
        if (d < a && d < s) {
            s = d - 2 * kEps;
        } else if (d >= a && a < s) {
            s = a - 2 * kEps;
        }
    } else {
        if (a > s) {
            a = s - 4 * kEps;
        }
        if (d > s) {
            // Keeps a and d in their old order behind the gun: with s = 10, a = 12, d = 11, a
            // takes 4 steps off and d takes 6, so d is still drawn last.
            d = d0 < a0 ? s - 6 * kEps : s - 2 * kEps;
        }
    }
    if (dot3(column(m, 1), p) < 0) {
        if (c < s) {
            if (a < s && c < a) {
                // The gun is about to move just past c, so a joint lying between c and the gun
                // must move further. With c = 8, a = 9, s = 10, a becomes 8 - 4 * kEps and s
                // becomes 8 - kEps, which leaves a after the gun.
                a = c - 4 * kEps;
            }
            if (d < s && c < d) {
                d = d0 < a0 ? c - 6 * kEps : c - 2 * kEps;
            }
            s = c - kEps;
        }
    } else if (c > s) {
        c = s - kEps;
        // If c was nearer than a at the start, it must stay so after the first step moved a; the
        // same goes for d below.
        if (a0 > c0 && a < c) {
            c = a - kEps;
        }
        if (d0 > c0 && d < c) {
            c = d - kEps;
        }
    }
    ea->sortvalue = a;
    ec->sortvalue = c;
    ed->sortvalue = d;
    gun->sortvalue = s;
}

// The node after `node` inside the subtree of `top`; `enter` false skips node's children.
ModelNode* nextInside(ModelWalk& walk, ModelNode* node, ModelNode* top, bool enter) {
    if (!node || !walk.step()) {
        return nullptr;
    }
    // Child is read here, after the caller has handled the node, so links changed by that handling
    // decide where the walk goes.
    if (enter && node->Child) {
        return node->Child;
    }
    // Climbs until a sibling is found and stops at top, whose own siblings are thus left out. With
    // a null top the climb ends at the root, so siblings of the start node are visited too.
    // Climbing also uses up steps, so a loop in the Parent links cannot run on once step()
    // refuses.
    while (node && node != top) {
        if (node->Next) {
            return node->Next;
        }
        node = node->Parent;
        if (!walk.step()) {
            return nullptr;
        }
    }
    return nullptr;
}

// A template so that the branch not taken is never instantiated; isLoaded need not exist in a
// region that does not read it.
template <class H> bool fileLoaded(const H* file) {
    if constexpr (!kRegion.pal) {
        return file->isLoaded != 0;
    } else {
        return true;
    }
}

// The debug lines of the per-joint drawing; false when the entry cannot be drawn.
bool jointDrawable(ModelHitEntry* e) {
    Model* inst = e->model;
    if constexpr (!kRegion.pal) {
        if (inst && !inst->obj) {
            osSyncPrintf("drawjointlist: no object! (0x%X)\n", osVirtualToPhysical(inst));
            return_null();
        } else if (inst && !fileLoaded(inst->obj)) {
            osSyncPrintf("drawjointlist: object not initialised! (0x%X)\n", osVirtualToPhysical(inst->obj));
            return_null();
        }
    }
    return inst && inst->obj && e->rootnode;
}

// Also used for hit sphere nodes, so their record must hold the part number where the box record
// does.
s32 hitPart(ModelNode* node) {
    return static_cast<s32>(node->Data->BoundingBox.ModelNumber);
}

// One node of a ray walk: levels of detail, switches and heads are re-linked as drawing would,
// boxes and hit spheres are tested. True on a hit; `enter` says whether the walk goes on below
// the node (not below a tested one).
bool rayStep(Model* inst, ModelNode* n, coord3d* start, coord3d* dir, bool* enter) {
    *enter = true;
    if (!n->Data) {
        return false; // nothing to test or re-link: go on below
    }
    switch (modelNodeKind(n)) {
    case MODELNODE_OPCODE_LOD:
        modelApplyDistanceRelations(inst, n);
        return false;
    case MODELNODE_OPCODE_SWITCH:
        modelApplyToggleRelations(inst, n);
        return false;
    case MODELNODE_OPCODE_HEAD:
        modelApplyHeadRelations(inst, n);
        return false;
    case MODELNODE_OPCODE_BBOX:
        *enter = false;
        return modelTestRayIntersectsNodeBBox(inst, n, start, dir);
    case MODELNODE_OPCODE_OP17:
        *enter = false;
        return sub_GAME_7F074CAC(inst, n, start, dir);
    default:
        return false;
    }
}

} // namespace

// Decides which nodes get an entry and where the walk below another joint stops. It must agree
// with the cases of entryDepth: a kind added here alone would be sorted by whatever value its
// entry last held.
bool modelHitIsJointKind(u32 kind) {
    switch (kind) {
    case MODELNODE_OPCODE_HEADER:
    case MODELNODE_OPCODE_GROUP:
    case MODELNODE_OPCODE_OP03:
    case MODELNODE_OPCODE_OP11:
    case MODELNODE_OPCODE_GUNFIRE:
    case MODELNODE_OPCODE_SHADOW:
    case MODELNODE_OPCODE_OP14:
    case MODELNODE_OPCODE_INTERLINK:
    case MODELNODE_OPCODE_OP16:
    case MODELNODE_OPCODE_GROUPSIMPLE:
        return true;
    default:
        return false;
    }
}

// Links the whole pool into the free list. Call it before any list is built and not while one is
// in use, because it takes back entries that are still linked there.
void initModelHitEntryFreeList(void) {
    for (s32 i = 0; i < MODEL_HIT_ENTRIES; i++) {
        ModelHitEntry& e = g_ModelHitEntries[i];
        e.model = nullptr;
        e.rootnode = nullptr;
        e.sortvalue = 0;
        e.prev = i > 0 ? &g_ModelHitEntries[i - 1] : nullptr;
        e.next = i + 1 < MODEL_HIT_ENTRIES ? &g_ModelHitEntries[i + 1] : nullptr;
    }
    g_ModelHitFreeList = &g_ModelHitEntries[0];
}

// Appends the joints in walk order and returns the head, which the caller must keep because an
// empty list gets a new one. If the pool runs out, the remaining joints are left out. Sort values
// are not set here.
ModelHitEntry* sub_GAME_7F06B120(ModelHitEntry* list, Model* inst) {
    if (!inst || !inst->obj || !inst->obj->RootNode || !g_ModelHitFreeList) {
        return list;
    }
    // Entries are taken from the front of the free list one after another, so they are already
    // linked to each other and just the two ends need cutting afterwards.
    ModelHitEntry* first = g_ModelHitFreeList;
    ModelHitEntry* last = nullptr;
    ModelWalk walk{"joint list"};
    for (ModelNode* n = inst->obj->RootNode; n && g_ModelHitFreeList; n = walk.next(n, nullptr)) {
        if (modelHitIsJointKind(modelNodeKind(n))) {
            last = g_ModelHitFreeList;
            last->model = inst;
            last->rootnode = n;
            g_ModelHitFreeList = last->next;
        }
    }
    if (!last) {
        return list;
    }
    if (g_ModelHitFreeList) {
        g_ModelHitFreeList->prev = nullptr;
    }
    last->next = nullptr;
    if (!list) {
        first->prev = nullptr;
        return first;
    }
    ModelHitEntry* tail = listTail(list);
    tail->next = first;
    first->prev = tail;
    return list;
}

// Expects the head of a list, since entries before it would not be returned. The whole chain goes
// in front of the free list, so the caller's pointer must not be used as a list afterwards.
void sub_GAME_7F06B248(ModelHitEntry* list) {
    if (!list) {
        return;
    }
    ModelHitEntry* tail = listTail(list);
    tail->next = g_ModelHitFreeList;
    if (g_ModelHitFreeList) {
        g_ModelHitFreeList->prev = tail;
    }
    list->prev = nullptr;
    g_ModelHitFreeList = list;
}

// An entry whose depth cannot be found keeps its old value. The attached model is ordered last
// because it compares depths that must all be up to date.
void sub_GAME_7F06B29C(ModelHitEntry* list) {
    s32 left = kListCap;
    for (ModelHitEntry* e = list; e && left-- > 0; e = e->next) {
        f32 v;
        if (entryDepth(e, &v)) {
            e->sortvalue = v;
        }
    }
    orderAttached(list);
}

// Returns the new head; the old one may now be anywhere in the list. Depths 5, 9, 5, NaN come out
// as 9, 5, 5, NaN with the two fives in their old order.
ModelHitEntry* sub_GAME_7F06BB28(ModelHitEntry* list) {
    // A short, well-linked list (a model's joints: all of them in practice) is put in the order
    // the picking below gives without its walk over the list for every place: the entries it
    // can pick, far to near with equal depths in their order, then those it never picks (not a
    // number, or no larger than its start) in theirs.
    constexpr s32 kShort = 64;
    constexpr f32 kNeverPicked = -4294967296.0f;
    ModelHitEntry* picked[kShort];
    ModelHitEntry* kept[kShort];
    s32 np = 0, nk = 0;
    ModelHitEntry* at = list;
    ModelHitEntry* before = nullptr;
    // Nothing is relinked during this pass, so a list that is too long or has a wrong prev link
    // reaches the slower sort below untouched. Exactly 64 entries still fit, because at is null by
    // then.
    for (; at != nullptr && np + nk < kShort && at->prev == before; before = at, at = at->next) {
        if (at->sortvalue > kNeverPicked) {
            s32 i = np++;
            // The strict comparison stops behind an equal depth, which keeps equal entries in
            // order.
            for (; i > 0 && picked[i - 1]->sortvalue < at->sortvalue; i--) {
                picked[i] = picked[i - 1];
            }
            picked[i] = at;
        } else {
            kept[nk++] = at;
        }
    }
    if (at == nullptr) {
        ModelHitEntry* prev = nullptr;
        ModelHitEntry* first = nullptr;
        for (s32 i = 0; i < np + nk; i++) {
            ModelHitEntry* e = i < np ? picked[i] : kept[i - np];
            e->prev = prev;
            if (prev) {
                prev->next = e;
            } else {
                first = e;
            }
            prev = e;
        }
        // The last entry may still point to one now placed before it; without this the list would
        // loop.
        if (prev) {
            prev->next = nullptr;
        }
        return first;
    }
    ModelHitEntry* head = nullptr;
    ModelHitEntry* tail = nullptr;
    s32 rounds = kListCap;
    while (list && rounds-- > 0) {
        ModelHitEntry* best = nullptr;
        f32 bestValue = -4294967296.0f;
        s32 left = kListCap;
        for (ModelHitEntry* e = list; e && left-- > 0; e = e->next) {
            if (e->sortvalue > bestValue) {
                best = e;
                bestValue = e->sortvalue;
            }
        }
        // A value no larger than the start (or not a number) would never be picked: it takes
        // the next place as it stands, so no entry falls out of the list.
        if (!best) {
            best = list;
        }
        // Taking an entry out relies on prev being null at the head alone, as that is how the head
        // is recognised.
        if (best->prev) {
            best->prev->next = best->next;
        } else {
            list = best->next;
        }
        if (best->next) {
            best->next->prev = best->prev;
        }
        best->prev = tail;
        best->next = nullptr;
        if (tail) {
            tail->next = best;
        } else {
            head = best;
        }
        tail = best;
    }
    if (list) {
        sysLogPrintf(LOG_ERROR, "model: a joint list is longer than the pool (a loop in its links?); cut");
    }
    return head;
}

// Starts a new search at the near end, so the list must already be sorted. *list is overwritten
// with an entry inside the list; keep the head elsewhere to release it.
s32 sub_GAME_7F06C010(ModelHitEntry** list, coord3d* start, coord3d* dir, Model** outInst,
                      ModelNode** outNode) {
    if (!list) {
        return 0;
    }
    *list = listTail(*list);
    if (outInst) {
        *outInst = nullptr;
    }
    if (outNode) {
        *outNode = nullptr;
    }
    return probably_damage_detail_blood_effect_related(list, start, dir, outInst, outNode);
}

// Searches from *entry back toward the far end. On a hit, *entry and *node hold the place, and
// calling again with them continues after it. Within a joint the first hit in walk order is
// returned, not the closest along the ray.
s32 probably_damage_detail_blood_effect_related(ModelHitEntry** entry, coord3d* start, coord3d* dir,
                                                Model** outInst, ModelNode** node) {
    if (!entry) {
        return 0;
    }
    ModelNode* resume = node ? *node : nullptr;
    s32 left = kListCap;
    for (ModelHitEntry* e = *entry; e && left-- > 0; e = e->prev) {
        ModelNode* top = e->rootnode;
        Model* inst = e->model;
        if (!top || !inst) {
            resume = nullptr;
            continue;
        }
        ModelWalk walk{"joint hit test"};
        // The start node itself is not tested. After a hit the walk goes on below the hit node,
        // whereas the children of a box that was missed are skipped.
        ModelNode* from = resume ? resume : top;
        resume = nullptr;
        for (ModelNode* n = nextInside(walk, from, top, true); n;) {
            // Joints below this one are tested through their own entries.
            bool enter = false;
            if (!modelHitIsJointKind(modelNodeKind(n)) && rayStep(inst, n, start, dir, &enter)) {
                if (outInst) {
                    *outInst = inst;
                }
                if (node) {
                    *node = n;
                }
                *entry = e;
                return hitPart(n);
            }
            n = nextInside(walk, n, top, enter);
        }
    }
    *entry = nullptr;
    // A miss clears *entry but leaves *node and *outInst as they were. A null *entry is the sure
    // sign, since a part number may itself be 0.
    return 0;
}

// Walks the whole model in tree order, passing through joints, and needs no list. A non-null *node
// on entry is the previous hit to continue from; it is null again after a miss.
s32 modelFindNextProjectileHitCandidate(Model* inst, coord3d* start, coord3d* dir, ModelNode** node) {
    ModelNode* from = node ? *node : nullptr;
    if (node) {
        *node = nullptr;
    }
    if (!inst || !inst->obj || !inst->obj->RootNode) {
        return 0;
    }
    if (!from) {
        from = inst->obj->RootNode;
    }
    ModelWalk walk{"model hit test"};
    for (ModelNode* n = nextInside(walk, from, nullptr, true); n;) {
        bool enter = true;
        if (rayStep(inst, n, start, dir, &enter)) {
            if (node) {
                *node = n;
            }
            return hitPart(n);
        }
        n = nextInside(walk, n, nullptr, enter);
    }
    return 0;
}

// Clears *node first so the search begins at the root instead of continuing from an old hit.
s32 sub_GAME_7F07549C(Model* inst, coord3d* start, coord3d* dir, ModelNode** node) {
    ModelNode* none = nullptr;
    if (!node) {
        node = &none;
    }
    *node = nullptr;
    return modelFindNextProjectileHitCandidate(inst, start, dir, node);
}

bool modelTestRayIntersectsNodeBBox(Model* inst, ModelNode* node, coord3d* start, coord3d* dir) {
    if (!node || !node->Data) {
        return false;
    }
    Mtxf* m = modelFindNodeMtx(inst, node, 0);
    return m && modelTestRayIntersectsTransformedBBox(&node->Data->BoundingBox, m, start, dir);
}

// Slab test in the box's own axes. Limits are scaled by the squared axis length instead of
// inverting the matrix, which needs axes at right angles to each other. There is no far limit, and
// a start inside the box counts as a hit.
bool modelTestRayIntersectsTransformedBBox(ModelRoData_BoundingBoxRecord* box, Mtxf* mtx, coord3d* start,
                                           coord3d* dir) {
    if (!box || !mtx || !start || !dir) {
        return false;
    }
    const f32 lo[3] = {box->Bounds.xmin, box->Bounds.ymin, box->Bounds.zmin};
    const f32 hi[3] = {box->Bounds.xmax, box->Bounds.ymax, box->Bounds.zmax};
    const coord3d rel = {{start->x - mtx->m[3][0], start->y - mtx->m[3][1], start->z - mtx->m[3][2]}};
    // Per axis: entry and exit numerators over a common non-negative denominator.
    f32 in[3], out[3], den[3];
    for (int i = 0; i < 3; i++) {
        const coord3d v = column(mtx, i);
        // For a unit axis, limits 2 and 4, start at 0 and s = 1, f0 and f1 are -2 and -4 and flip
        // to 2 and 4: entry at 2 / 1, exit at 4 / 1. With s = -1 they stay negative, as the slab
        // is behind the start.
        f32 s = dot3(*dir, v);
        const f32 r = dot3(rel, v);
        const f32 g = -dot3(v, v);
        f32 f0 = g * lo[i] + r;
        f32 f1 = g * hi[i] + r;
        if (s < 0) {
            s = -s;
        } else {
            f0 = -f0;
            f1 = -f1;
        }
        if (f0 < 0 && f1 < 0) {
            return false;
        }
        in[i] = f0 < f1 ? f0 : f1;
        out[i] = f0 < f1 ? f1 : f0;
        den[i] = s;
        // Parallel to this slab and starting outside it: never crosses it. The comparisons
        // below find that too, except for a ray without direction, which they call a hit.
        if (s == 0 && in[i] > 0) {
            return false;
        }
    }
    // a/b > c/d with b, d >= 0, without dividing.
    auto greater = [&](f32 a, f32 b, f32 c, f32 d) { return a * d > c * b; };
    // big is the one of the first two axes entered later. If the ray has left the other by then,
    // the two ranges do not overlap: ranges 2 to 4 and 5 to 6 miss because 5 > 4.
    const int big = greater(in[0], den[0], in[1], den[1]) ? 0 : 1;
    const int other = 1 - big;
    if (greater(in[big], den[big], out[other], den[other])) {
        return false;
    }
    // When axis 2 is entered last, that entry must not come after the earlier of the other two
    // exits. Otherwise the latest entry is that of big, and just the exit of axis 2 is left to
    // check.
    if (greater(in[2], den[2], in[big], den[big])) {
        const int near = greater(out[0], den[0], out[1], den[1]) ? 1 : 0;
        return !greater(in[2], den[2], out[near], den[near]);
    }
    return !greater(in[big], den[big], out[2], den[2]);
}

// The centre is the joint's origin unless a flag in the opcode selects the record's position or
// the midpoint between two joints. A midpoint node without a second node falls back to the origin.
bool sub_GAME_7F074CAC(Model* inst, ModelNode* node, coord3d* start, coord3d* dir) {
    if (!node || !node->Data || !start || !dir) {
        return false;
    }
    Mtxf* m = modelFindNodeMtx(inst, node, 0);
    if (!m) {
        return false;
    }
    const ModelRoData_Op17Record& rec = node->Data->Op17;
    const u16 op = node->Opcode;
    coord3d centre = {{m->m[3][0], m->m[3][1], m->m[3][2]}};
    if (op & MODELHIT_SPHERE_AT_POS) {
        transform(m, rec.pos, &centre);
    } else if ((op & MODELHIT_SPHERE_MIDPOINT) && rec.othernode) {
        Mtxf* o = modelFindNodeMtx(inst, rec.othernode, 0);
        if (!o) {
            return false;
        }
        for (int r = 0; r < 3; r++) {
            centre.f[r] = (m->m[3][r] + o->m[3][r]) * 0.5f;
        }
    }
    coord3d c = {{centre.x - start->x, centre.y - start->y, centre.z - start->z}};
    coord3d u = *dir;
    // Stretches space along one axis by 1 + f times its squared length, for centre and direction
    // alike, so the plain sphere test still applies. With a unit axis and f = 1 distances double,
    // making the sphere half as long that way.
    auto squash = [&](int axis, f32 f) {
        const coord3d k = column(m, axis);
        const f32 kc = dot3(k, c) * f;
        const f32 ku = dot3(k, u) * f;
        for (int r = 0; r < 3; r++) {
            c.f[r] += k.f[r] * kc;
            u.f[r] += k.f[r] * ku;
        }
    };
    // The first matching flag wins, and scale2 is read just for the two-axis case.
    if (op & MODELHIT_SQUASH_AXES01) {
        squash(0, rec.scale1);
        squash(1, rec.scale2);
    } else if (op & MODELHIT_SQUASH_AXIS0) {
        squash(0, rec.scale1);
    } else if (op & MODELHIT_SQUASH_AXIS1) {
        squash(1, rec.scale1);
    } else if (op & MODELHIT_SQUASH_AXIS2) {
        squash(2, rec.scale1);
    }
    // Needs no unit direction. With c = (0, 0, 10) and radiusSq = 4, u = (0, 1, 10) gives 10000 >=
    // 96 * 101 and hits; u = (0, 3, 10) gives 10000 against 96 * 109 = 10464 and misses. A centre
    // behind the start fails on g > 0, even when the start is inside the sphere.
    const f32 g = dot3(u, c);
    return g > 0 && g * g >= (dot3(c, c) - rec.radiusSq) * dot3(u, u);
}

// Draws in list order, so the list must be sorted far to near for nearer joints to cover farther
// ones.
void drawjointlist(ModelRenderData* rd, ModelHitEntry* list) {
    if constexpr (!kRegion.pal) {
        if (rd && !rd->gdl) {
            osSyncPrintf("drawjointlist: no gfxlist!\n");
            return_null();
        }
    }
    // Nowhere to write.
    if (!rd || !rd->gdl) {
        return;
    }
    s32 left = kListCap;
    for (ModelHitEntry* e = list; e && left-- > 0; e = e->next) {
        if (!jointDrawable(e)) {
            continue;
        }
        ModelNode* top = e->rootnode;
        if (rd->unk18) {
            // Depth-clipped: a joint reaching the eye's plane is left out.
            if (getjointsize(e->model, top) > e->sortvalue) {
                continue;
            }
        } else {
            if (!modelGdlHasRoom(rd->gdl, MODEL_NODE_COMMANDS)) {
                return; // the frame's list is full
            }
            // Set again for each entry because neighbours in the sorted list may belong to
            // different models, such as a gun and the model holding it.
            rd->gdl->w0 = 0xBC000C06u; // segment 3: this entry's matrices
            rd->gdl->w1 = osVirtualToPhysical(e->model->render_pos);
            rd->gdl++;
        }
        ModelWalk walk{"joint drawing"};
        // Unlike in the ray search, the joint node itself is handled too, so the walk starts at
        // top and not below it.
        ModelNode* n = top;
        while (n) {
            // Joints below this one are drawn through their own entries.
            const bool other = n != top && modelHitIsJointKind(modelNodeKind(n));
            if (!other) {
                sub_GAME_7F074534(rd, e->model, n);
            }
            n = nextInside(walk, n, top, !other);
        }
    }
}
