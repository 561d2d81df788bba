// Stand-in for the diagnostic tools the stage and player code call.
#include "options/diagnostics.h"

namespace {
s32 s_authoredPass = 0;
} // namespace

s32 portD466Active(void) {
    return 0;
}
void portD466FrameLog(void) {}
void portD466SetAuthoredPass(s32 on) {
    s_authoredPass = on;
}
s32 portD466InAuthoredPass(void) {
    return s_authoredPass;
}
void portD466StoreRoom(s32 /*room*/, u8 /*rendered*/, u8 /*neighbour*/) {}
void portD468ShrinkBox(bbox2d* /*box*/) {}
void portD468UpdateClamp(void) {}
void portCamViewTick(void) {}
void portCamViewNote(const f32* /*pos*/, const f32* /*look*/) {}
