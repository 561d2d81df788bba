// Kernel start with the real clock and the real tick thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "PR/os.h"
#include "kernel/kernel.h"

namespace {

OSMesgQueue s_viQ;
OSMesg s_viBuf[8];

int tickThreads() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name == "tamro-tick";
    }
    return n;
}

TEST(KernelInit, TheTickThreadPostsRetracesAtTheRegionPeriod) {
    osCreateMesgQueue(&s_viQ, s_viBuf, 8);
    osViSetEvent(&s_viQ, reinterpret_cast<OSMesg>(666), 1);
    const u64 startedAt = portKernelNowUs();
    portKernelInit();
    portKernelInit(); // a second start does nothing
    EXPECT_EQ(osTvType, static_cast<u32>(OS_TV_NTSC));
    EXPECT_EQ(g_tickNominalUs.load(), 16666u);
    EXPECT_EQ(g_tickIntervalUs.load(), 16666u);
    EXPECT_EQ(g_determQuantum.load(), 775875u);
    EXPECT_EQ(portDetermEnabled(), 0);
    u64 lastVi = 0;
    constexpr int kRetraces = 7;
    for (int i = 0; i < kRetraces; ++i) {
        OSMesg m = nullptr;
        ASSERT_EQ(osRecvMesg(&s_viQ, &m, OS_MESG_BLOCK), 0);
        EXPECT_EQ(m, reinterpret_cast<OSMesg>(666));
        const u64 vi = g_lastViUs.load();
        // A later retrace may already be posted when this one is taken: never older, maybe equal.
        EXPECT_GE(vi, lastVi);
        EXPECT_LE(vi, portKernelNowUs());
        lastVi = vi;
    }
    // Due times are at least a period apart and none comes before the start, so seven
    // retraces take six periods at least: a faster tick, or a second tick thread, would post
    // them sooner. No upper bound: a loaded machine is slow.
    EXPECT_GE(portKernelNowUs() - startedAt, 6u * 16666u);
    EXPECT_EQ(tickThreads(), 1) << "each tick thread names itself before its first retrace";
    // Game clock and counter run with the microsecond clock.
    const u64 before = portKernelNowUs();
    const u64 game = portGameUs();
    EXPECT_GE(game, before);
    EXPECT_LE(game, portKernelNowUs());
}

TEST(KernelInit, DeterministicModeIsAnnouncedAtStart) {
    setenv("QF_DETERM", "yes", 1);
    unsetenv("QF_DETERM_TRACE");
    testing::internal::CaptureStderr();
    portKernelInit();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[NOTE ] QF_DETERM=1: fixed-tick deterministic mode (test-only, quantum=775875) -- "
                   "osGetCount() is now frame-locked, not wall-clock\n");
    EXPECT_EQ(portDetermEnabled(), 1);
    EXPECT_EQ(osGetCount(), 775875u);
}

TEST(KernelInit, AnEmptyDeterminismSwitchIsOn) {
    setenv("QF_DETERM", "", 1); // set, whatever its value
    testing::internal::CaptureStderr();
    portKernelInit();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("QF_DETERM=1: fixed-tick deterministic mode"),
              std::string::npos);
    EXPECT_EQ(portDetermEnabled(), 1);
}

TEST(KernelInit, WithoutTheSwitchTheClockRunsFree) {
    unsetenv("QF_DETERM");
    testing::internal::CaptureStderr();
    portKernelInit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(portDetermEnabled(), 0);
}

} // namespace
