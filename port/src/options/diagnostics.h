#pragma once
// Stand-in for the diagnostic tools the stage and player code call: the authored-visibility
// pass, the view-box clamp and the diagnostic camera view. All are off: visibility is computed
// with the drawing, boxes keep their size, and the camera view records nothing.
#include "types.h"

struct bbox2d;

s32 portD466Active(void);
void portD466FrameLog(void);
void portD466SetAuthoredPass(s32 on);
s32 portD466InAuthoredPass(void);
void portD466StoreRoom(s32 room, u8 rendered, u8 neighbour);
void portD468ShrinkBox(bbox2d* box);
void portD468UpdateClamp(void);
void portCamViewTick(void);
void portCamViewNote(const f32* pos, const f32* look);
