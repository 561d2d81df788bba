// Bounded walks of a model's node tree.
#include "game/model/modelwalk.h"

#include <mutex>

#include "base/system.h"

namespace {

// The walks already reported: a tree that loops is walked every frame, and one line per kind
// of walk and run says it all.
constexpr int kReportedKept = 64;
std::mutex s_reportedLock;
const char* s_reported[kReportedKept];
int s_reportedCount = 0;

bool firstReport(const char* what) {
    std::lock_guard<std::mutex> lock(s_reportedLock);
    for (int i = 0; i < s_reportedCount; i++) {
        if (s_reported[i] == what) {
            return false;
        }
    }
    if (s_reportedCount < kReportedKept) {
        s_reported[s_reportedCount++] = what;
    }
    return true;
}

} // namespace

bool ModelWalk::lastStep() {
    if (left <= 0) {
        return false;
    }
    if (--left == 0) {
        if (firstReport(what)) {
            sysLogPrintf(LOG_ERROR,
                         "model: %s walked %d nodes without ending (a loop in the node links?); stopped",
                         what ? what : "a walk", kModelWalkCap);
        }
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
