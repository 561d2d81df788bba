// Console threads and the tick thread get 8 MiB stacks whatever the process's default is. A
// new thread's default stack follows the stack limit the process started with (often 8 MiB
// itself), so the check runs in a child started under a 1 MiB limit.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "PR/os.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "process.h"
#include "wait.h"

namespace {

constexpr size_t kEightMiB = 0x800000;

size_t ownStackBytes() {
    pthread_attr_t attr;
    size_t size = 0;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

std::atomic<size_t> s_consoleStack{0};
OSThread s_thread;

void reportStack(void*) {
    s_consoleStack.store(ownStackBytes());
}

// Runs only in the child: prints the three stack sizes.
TEST(ThreadStacksChild, Report) {
    if (!getenv("TAMRO_STACK_CHILD")) {
        GTEST_SKIP() << "runs as the child of ThreadStacks";
    }
    size_t plain = 0;
    std::thread([&] { plain = ownStackBytes(); }).join();
    osCreateThread(&s_thread, 4, reportStack, nullptr, nullptr, 20);
    osStartThread(&s_thread);
    portKernelInit();
    ASSERT_TRUE(tst::waitFor([] { return s_consoleStack.load() != 0 && kernelTestTickStackBytes() != 0; }));
    printf("plain=%zu console=%zu tick=%zu\n", plain, s_consoleStack.load(), kernelTestTickStackBytes());
}

TEST(ThreadStacks, AreEightMiBUnderASmallStackLimit) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &small), 0);
    tst::ProcessOptions opt;
    opt.setEnv["TAMRO_STACK_CHILD"] = "1";
    const tst::ProcessResult r =
        tst::runProcess({"/proc/self/exe", "--gtest_filter=ThreadStacksChild.Report"}, opt);
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &saved), 0);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    size_t plain = 0, console = 0, tick = 0;
    const size_t at = r.out.find("plain=");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(sscanf(r.out.c_str() + at, "plain=%zu console=%zu tick=%zu", &plain, &console, &tick), 3);
    EXPECT_LT(plain, kEightMiB) << "the limit did not shrink the default; the check would prove nothing";
    EXPECT_GE(console, kEightMiB);
    EXPECT_GE(tick, kEightMiB);
}

} // namespace
