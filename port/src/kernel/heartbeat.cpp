// The kernel watchdog: reports a kernel that has stopped producing frames, with the console
// threads, the bound queues and the stacks of the threads still running.
//
// The stacks are dumped by the crash report's thread dump.
#include <atomic>

#include "boot/crash.h"
#include "kernel/kernel.h"
#include "base/system.h"

// Watches the time since the last rendered frame and logs the kernel's state when it grows too
// long. The render side stamps each frame through portFrameRendered, and portHeartbeatCheck
// compares that stamp with the kernel clock. A load hold silences the check for a limited time.
// State is shared through separate atomics, so the check must tolerate stamps newer than its own
// clock reading.
std::atomic<u64> g_lastFrameUs{0};
std::atomic<s32> g_framesRendered{0};

namespace {

constexpr u64 kStallUs = 8000000;
constexpr u64 kReportGapUs = 5000000;
// Never reset, so this caps the whole process. With the last frame at 0 s, reports come just after
// 8, 13 and 18 s, then stop.
constexpr int kMaxReports = 3;
constexpr u64 kLoadHoldMaxUs = 119999999;

std::atomic<u64> s_lastReportUs{0};
std::atomic<int> s_reports{0};
std::atomic<u64> s_holdStartUs{0}; // 0: no load hold

} // namespace

s32 portFrameRendered(void) {
    g_lastFrameUs.store(portKernelNowUs());
    return g_framesRendered.fetch_add(1) + 1;
}

void portHeartbeatStart(void) {
    const u64 now = portKernelNowUs();
    g_lastFrameUs.store(now);
    s_lastReportUs.store(now);
}

void portHeartbeatLoadHold(int on) {
    const u64 now = portKernelNowUs();
    if (on) {
        // Zero means no hold, so a clock reading of 0 is stored as 1.
        s_holdStartUs.store(now ? now : 1);
    } else {
        s_holdStartUs.store(0);
        g_lastFrameUs.store(now);
    }
}

void portHeartbeatCheck(void) {
    const u64 now = portKernelNowUs();
    const u64 hold = s_holdStartUs.load();
    // A hold stamped after `now` was read would wrap the unsigned difference, hence the order test
    // first. Once a hold expires, the old frame time counts again and a report can follow at once.
    if (hold != 0 && (now < hold || now - hold <= kLoadHoldMaxUs)) {
        return;
    }
    const u64 last = g_lastFrameUs.load();
    if (last > now || now - last <= kStallUs) {
        return;
    }
    const u64 lastReport = s_lastReportUs.load();
    if (lastReport > now || now - lastReport <= kReportGapUs || s_reports.load() >= kMaxReports) {
        return;
    }
    s_reports.fetch_add(1);
    s_lastReportUs.store(now);

    sysLogPrintf(LOG_ERROR, "kernel heartbeat: no frame rendered for %llu ms (frames=%d); state:",
                 static_cast<unsigned long long>((now - last) / 1000), g_framesRendered.load());
    const char* base = static_cast<const char*>(sysImageBase());
    PortThreadView threads[16];
    const int nThreads = portThreadList(threads, 16);
    u32 tids[16];
    const char* names[16];
    int nDump = 0;
    for (int i = 0; i < nThreads; ++i) {
        const PortThreadView& t = threads[i];
        // An offset from the image base stays comparable between runs that load the image at
        // different addresses.
        const char* entry = reinterpret_cast<const char*>(t.entry);
        sysLogPrintf(LOG_ERROR, "  T%d(id=%d) os=%p entry_rel=%p started=%d exited=%d", t.slot, t.id,
                     static_cast<void*>(t.os), reinterpret_cast<void*>(entry - base), t.started, t.exited);
        if (t.started && !t.exited && t.hostTid != 0) {
            tids[nDump] = t.hostTid;
            names[nDump] = portThreadName(t.id);
            nDump++;
        }
    }
    PortQueueView queues[64];
    const int nQueues = portQueueList(queues, 64);
    for (int i = 0; i < nQueues; ++i) {
        // Counts of -1 mean the queue's lock could not be taken in time.
        sysLogPrintf(LOG_ERROR, "  mq=%p valid=%d/%d first=%d", static_cast<void*>(queues[i].os),
                     queues[i].validCount, queues[i].msgCount, queues[i].first);
    }
    sysLogPrintf(LOG_ERROR, "  viRetraceMQ=%p msg=%llu tickInterval=%u us",
                 static_cast<void*>(g_viRetraceMQ.load()),
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(g_viRetraceMsg.load())),
                 g_tickIntervalUs.load());
    crashDumpThreads(tids, names, nDump);
}
