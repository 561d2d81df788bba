#pragma once
// Diagnostics around the game camera, inert unless asked for: the camera trace file other
// subsystems append to (QF_CAMTRACE), the fixed camera (QF_CAMVIEW or the screenshot tour),
// and a note of the last camera used, read by the HD fog and described for screenshots.
#include "types.h"

// Tracing is on (QF_CAMTRACE names a file, opened on the first call). Any thread.
int portCamTraceOn(void);
// One line: the kind as a character, the host time in microseconds and the text. Any thread.
void portCamTrace(int kind, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Once per drawn frame, from the player's view: the 'C' trace line and the fixed camera.
void portCamViewTick(void);
// The frame's camera: eye and look direction (three floats each).
void portCamViewNote(const f32* pos, const f32* look);
// The noted eye height; 1e9 before the first note.
f32 portCamViewEyeY(void);
// The noted camera as a QF_CAMVIEW value with its stage and room; "" unless noted on the
// stage being played.
void portCamViewDescribe(char* buf, int size);

// The fixed camera as read from QF_CAMVIEW: 1 when valid, with eye, look-at point, first frame
// and room hint.
s32 portCamViewFixed(f32 eye[3], f32 at[3], s32* from, s32* room);
// Frames in which the fixed camera was due (after its first frame).
s32 portCamViewDueFramesForTest(void);
// Forgets the fixed camera and the note (not the trace file).
void portCamViewResetForTest(void);
