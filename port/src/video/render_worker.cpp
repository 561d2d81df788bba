// Stand-in for the render worker's hand-off: no renderer yet, so a task counts as drawn at once.
#include "video/render_worker.h"

#include "kernel/kernel.h"

void portRenderSubmitTask(OSTask* /*task*/) {
    portFrameRendered();
    portPostEventForce(OS_EVENT_SP);
    portPostEventForce(OS_EVENT_DP);
}
