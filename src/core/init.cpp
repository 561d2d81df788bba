// The boot thread.
#include "core/init.h"

#include "PR/os_hw.h"
#include "base/system.h"
#include "core/sched.h"
#include "core/token.h"
#include "game/main/boss.h"

OSThread mainThread;
OSThread idleThread;
OSThread rmonThread;

namespace {

constexpr OSId kIdleId = 1;
constexpr OSId kMonitorId = 0;
constexpr OSPri kIdlePri = 0;
constexpr OSPri kMonitorPri = 250;
constexpr OSPri kGamePri = 10;

// The kernel parks the idle thread itself: there is nothing to idle on the host.
void idleproc(void*) {}

} // namespace

void mainproc(void*) {
    osCreateThread(&idleThread, kIdleId, idleproc, nullptr, nullptr, kIdlePri);
    osStartThread(&idleThread);
    osCreateThread(&rmonThread, kMonitorId, rmonMain, nullptr, nullptr, kMonitorPri);
    osStartThread(&rmonThread);
    if (tokenReadIo()) {
        // "-d": the game does not run; the window stays and its pump goes on.
        sysLogPrintf(LOG_NOTE, "boot: the stop token (-d) is given: the game does not run");
        osStopThread(nullptr);
    }
    osSetThreadPri(nullptr, kGamePri);
    schedulerInitThread();
    bossEntry();
}
