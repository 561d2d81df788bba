/*
 * Finds the world point a held weapon fires from: it walks the weapon's model to the first gunfire
 * node that has data, then takes that node's offset through the node's matrix and the
 * view-to-world matrix. A single shared pointer names the one character whose weapon matrices may
 * be read, so it must be set before the muzzle is asked for, and setting it for one character
 * shuts out the one before.
 */
#include "game/chr/chr_muzzle.h"

#include "game/chr/chrrecord.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmtx.h"
#include "game/model/modelwalk.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"

namespace {

ChrRecord* s_freshMatrices = nullptr;

ModelNode* gunfireNode(Model* m) {
    if (m == nullptr || m->obj == nullptr || m->obj->RootNode == nullptr) {
        return nullptr;
    }
    ModelNode* top = m->obj->RootNode;
    ModelWalk walk{"muzzle"};
    for (ModelNode* n = top; n != nullptr; n = walk.next(n, top)) {
        if (modelNodeKind(n) == MODELNODE_OPCODE_GUNFIRE && n->Data != nullptr) {
            return n;
        }
    }
    return nullptr;
}

} // namespace

void chrMuzzleSetFreshMatrices(ChrRecord* chr) {
    s_freshMatrices = chr;
}

s32 sub_GAME_7F02D630(ChrRecord* chr, s32 hand, coord3d* out) {
    // Null is refused before it could match a null `s_freshMatrices`, so clearing the pointer
    // turns every request down.
    if (chr == nullptr || out == nullptr || hand < 0 || hand > 1 || chr != s_freshMatrices) {
        return 0;
    }
    PropRecord* prop = chr->weapons_held[hand];
    // Off screen the weapon's matrices are not worked out this frame.
    if (prop == nullptr || prop->weapon == nullptr || !(prop->flags & PROPFLAG_ONSCREEN)) {
        return 0;
    }
    Model* m = prop->weapon->base.model;
    ModelNode* node = gunfireNode(m);
    if (node == nullptr) {
        return 0;
    }
    // The offset is in the node's own space, so the node matrix must come first and the
    // view-to-world matrix second.
    Mtxf* mtx = modelFindNodeMtx(m, node, 0);
    Mtxf* toWorld = currentPlayerGetViewToWorldMtxf();
    if (mtx == nullptr || toWorld == nullptr) {
        return 0;
    }
    // The matrices are the camera's; the view-to-world matrix takes the point back to the world.
    coord3d inView;
    matrix_4x4_transform_vector(mtx, &node->Data->Gunfire.Offset, &inView);
    matrix_4x4_transform_vector(toWorld, &inView, out);
    return 1;
}
