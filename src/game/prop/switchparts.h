#pragma once
// Reading an object model's parts by their switch-node number: the node, its stored origin, its
// box, and a part matrix placed at its origin. Every lookup answers "none" outside the file's
// switch table, so short or partial models work. Game thread only.
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "types.h"

// Switch node n of the file, or null.
inline ModelNode* partNode(const ModelFileHeader* file, s32 n) {
    return file != nullptr && file->Switches != nullptr && n >= 0 && n < file->numSwitches ? file->Switches[n]
                                                                                           : nullptr;
}
inline ModelNode* partNode(const Model* model, s32 n) {
    return model != nullptr ? partNode(model->obj, n) : nullptr;
}

// The origin of a position node (a group); the model's origin for anything else.
inline coord3d partOrigin(const Model* model, s32 n) {
    const ModelNode* node = partNode(model, n);
    if (node != nullptr && node->Data != nullptr) {
        switch (node->Opcode & 0xFF) {
        case MODELNODE_OPCODE_GROUP:
            return node->Data->Group.Origin;
        case MODELNODE_OPCODE_GROUPSIMPLE:
            return node->Data->GroupSimple.Origin;
        default:
            break;
        }
    }
    return {{0.0f, 0.0f, 0.0f}};
}

// The box of a box node, or null.
inline const bbox* partBox(const Model* model, s32 n) {
    const ModelNode* node = partNode(model, n);
    return node != nullptr && node->Data != nullptr && (node->Opcode & 0xFF) == MODELNODE_OPCODE_BBOX
               ? &node->Data->BoundingBox.Bounds
               : nullptr;
}

// out = base x (local moved to part n's origin).
inline void partMatrixAt(Mtxf* base, Mtxf local, const Model* model, s32 n, Mtxf* out) {
    const coord3d at = partOrigin(model, n);
    local.m[3][0] = at.x;
    local.m[3][1] = at.y;
    local.m[3][2] = at.z;
    matrix_4x4_multiply(base, &local, out);
}
