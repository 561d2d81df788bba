// The render worker's hand-off. No renderer exists yet: a task counts as drawn at once.
#include "sdk.h"

#include "kernel.h"

void portRenderSubmitTask(OSTask* /*task*/) {
    portFrameRendered();
    portPostEventForce(OS_EVENT_SP);
    portPostEventForce(OS_EVENT_DP);
}
