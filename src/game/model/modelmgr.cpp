// Stand-in for the model instance pools and the model hit entries.
#include "game/model/modelmgr.h"

#include "game/stage/standin_trace.h"

namespace {
s32 s_levelResetting = 0;
} // namespace

void modelmgrSetLevelResetting(s32 on) {
    standinNoteArg("modelmgrSetLevelResetting", on);
    s_levelResetting = on;
}
s32 modelmgrGetLevelResetting(void) {
    return s_levelResetting;
}
void modelmgrResetSlotCounts(void) {
    standinNote("modelmgrResetSlotCounts");
}
void initModelHitEntryFreeList(void) {
    standinNote("initModelHitEntryFreeList");
}
