#pragma once
// Trees of model nodes built by hand in host memory, for tests that craft trees directly.
#include "game/model/model.h"
#include "game/model/modelfile.h"

namespace mdl {

// Links `n` as the last child of `parent`, or makes it the root of `file` when `parent` is null
// and the file has none yet.
inline void linkTestNode(ModelFileHeader& file, ModelNode* n, ModelNode* parent) {
    if (parent) {
        n->Parent = parent;
        ModelNode** link = &parent->Child;
        ModelNode* prev = nullptr;
        while (*link) {
            prev = *link;
            link = &(*link)->Next;
        }
        *link = n;
        n->Prev = prev;
    } else if (!file.RootNode) {
        file.RootNode = n;
    }
}

} // namespace mdl
