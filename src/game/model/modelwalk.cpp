// Bounded walks of a model's node tree.
#include "game/model/modelwalk.h"

#include "base/system.h"

bool ModelWalk::step() {
    if (left <= 0) {
        return false;
    }
    if (--left == 0) {
        sysLogPrintf(LOG_ERROR,
                     "model: %s walked %d nodes without ending (a loop in the node links?); stopped",
                     what ? what : "a walk", kModelWalkCap);
        return false;
    }
    return true;
}

ModelNode* ModelWalk::next(ModelNode* node, const ModelNode* stop) {
    if (!node || !step()) {
        return nullptr;
    }
    if (node->Child) {
        return node->Child;
    }
    while (node) {
        if (node->Next) {
            return node->Next;
        }
        node = node->Parent;
        if (node == stop || !step()) {
            return nullptr;
        }
    }
    return nullptr;
}
