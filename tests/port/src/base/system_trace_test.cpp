// Trace files kept open by path, and the console-era debug print.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "base/system.h"
#include "tempdir.h"

namespace {

TEST(SystemTrace, FifthPathIsRefusedWhileTheFirstFourStayOpen) {
    tst::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 5; i++) {
        paths.push_back(dir.file("trace" + std::to_string(i) + ".txt"));
    }
    for (int i = 0; i < 4; i++) {
        // The result is the number of characters written: "first 0\n" has 8, and "second 0\n"
        // below has 9.
        EXPECT_EQ(qfTracePrintf(paths[i].c_str(), "first %d\n", i), 8) << i;
    }
    // Refusal has to come before the file is opened for writing, or an empty fifth file would be
    // left behind.
    EXPECT_EQ(qfTracePrintf(paths[4].c_str(), "refused\n"), 0);
    EXPECT_FALSE(tst::fileExists(paths[4]));
    for (int i = 0; i < 4; i++) {
        // A different string with the same text finds the same entry.
        std::string again = paths[i];
        EXPECT_EQ(qfTracePrintf(again.c_str(), "second %d\n", i), 9);
        // Read back while the trace is still open, so each call's text must have reached the file
        // by the time it returns.
        EXPECT_EQ(tst::readFile(paths[i]),
                  "first " + std::to_string(i) + "\nsecond " + std::to_string(i) + "\n");
    }
}

TEST(SystemTrace, UnopenableFileGivesZeroAndIsTriedAgain) {
    tst::TempDir dir;
    // The parent folder doesn't exist yet, so the first open fails. That failure must not be
    // remembered for the path: after the mkdir the same call writes "now" and returns 3.
    const std::string path = dir.file("later/trace.txt");
    EXPECT_EQ(qfTracePrintf(path.c_str(), "x"), 0);
    ASSERT_EQ(mkdir(dir.file("later").c_str(), 0755), 0);
    EXPECT_EQ(qfTracePrintf(path.c_str(), "%s", "now"), 3);
    EXPECT_EQ(tst::readFile(path), "now");
    EXPECT_EQ(qfTracePrintf(nullptr, "x"), 0);
    EXPECT_EQ(qfTracePrintf(path.c_str(), nullptr), 0);
}

TEST(SystemTrace, AppendsToAnExistingFile) {
    tst::TempDir dir;
    const std::string path = dir.file("t.txt");
    ASSERT_TRUE(tst::writeFile(path, "old\n"));
    // Only the new text counts towards the result, 4 characters, not the 4 already in the file.
    EXPECT_EQ(qfTracePrintf(path.c_str(), "new\n"), 4);
    EXPECT_EQ(tst::readFile(path), "old\nnew\n");
}

TEST(SystemTrace, ThreadsShareOneTraceWithoutTearingLines) {
    tst::TempDir dir;
    const std::string path = dir.file("shared.txt");
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // The loop variable is captured by value because it changes while the threads run; path is
        // shared by reference and outlives them through the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; i++) {
                qfTracePrintf(path.c_str(), "thread %d line %03d\n", t, i);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    const std::string text = tst::readFile(path);
    EXPECT_EQ(text.size(), static_cast<size_t>(kThreads * kLines) * 18);
    size_t pos = 0;
    int count = 0;
    while (pos < text.size()) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(sscanf(text.c_str() + pos, "thread %d line %d\n", &t, &i), 2);
        pos = text.find('\n', pos) + 1;
        count++;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(SystemSyncPrint, GoesToStderrWholeAndNotToTheLog) {
    tst::TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_EQ(mkdir("data", 0755), 0);
    setenv("QF_LOGSYNC", "1", 1);
    // Text still buffered for the real stderr must leave before descriptor 2 is pointed at the
    // file, or it would end up in the capture.
    fflush(stderr);
    int saved = dup(2);
    int fd = open(dir.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
    sysLogOpenFile();
    const std::string big(5000, 's');
    osSyncPrintf("%s|%d\n", big.c_str(), 42);
    // Descriptor 2 goes back before the checks, so that their failure messages reach the real
    // stderr and not the captured file.
    dup2(saved, 2);
    close(saved);
    // All 5000 letters plus "|42\n" must arrive, 5004 characters, so a shorter fixed buffer on the
    // way would show as a cut.
    EXPECT_EQ(tst::readFile(dir.file("stderr.txt")), big + "|42\n");
    EXPECT_EQ(tst::readFile(dir.file("data/tamro.log")), "");
    (void)chdir("/");
}

} // namespace
