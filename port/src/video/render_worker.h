#pragma once
// The render worker's side of the graphics-task hand-off.
#include "PR/os_hw.h"

// Takes a graphics task started by osSpTaskStartGo: draws its display list (on the render
// worker, or inline) and posts the signal-processor (4) and display-processor (9) done events
// once it is drawn.
void portRenderSubmitTask(OSTask* task);
