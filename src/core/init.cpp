// Stand-in for the boot thread and scheduler: the game thread waits for quit.
#include "core/init.h"

#include "base/system.h"

OSThread mainThread;

// The boot thread and scheduler come with the main loop; until then the game thread says
// so once and waits for the window to close the process.
void mainproc(void*) {
    sysLogPrintf(LOG_WARNING, "mainproc: the game is not built yet; waiting for quit");
    OSMesgQueue idle;
    OSMesg slot[1];
    osCreateMesgQueue(&idle, slot, 1);
    OSMesg msg;
    osRecvMesg(&idle, &msg, OS_MESG_BLOCK);
}
