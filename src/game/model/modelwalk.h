#pragma once
// Walking a model's node tree in its one order (child, next sibling, climb to a parent's next
// sibling) with a bound, so links made into a loop by a bad file or a bad re-link end the walk
// with a log line instead of hanging. Region code (the tree layout lives in modelfile.h).
#include "game/model/modelfile.h"

// More nodes than any model walks (a body with its head is a few hundred).
constexpr s32 kModelWalkCap = 16384;

struct ModelWalk {
    const char* what; // named in the log line when the bound is hit
    s32 left = kModelWalkCap;

    // The node after `node`: its Child, else its Next, else the Next of the first ancestor
    // that has one; null when the climb reaches `stop` (or passes the top) or the bound is hit.
    ModelNode* next(ModelNode* node, const ModelNode* stop);
    // Counts one node visit; false once the bound is spent (logged the first time a walk of
    // this `what` hits it in the run). Inline: a walk counts every node it passes.
    bool step() {
        if (left > 1) {
            left--;
            return true;
        }
        return lastStep();
    }

  private:
    // The visit that spends the bound, or one past it.
    bool lastStep();
};

// The node's nearest sibling chain step under the bound: at most kModelWalkCap links.
constexpr s32 kModelChainCap = kModelWalkCap;
