// Trace lines from two threads: every line whole, none lost. In this process (nothing else in
// it asks for the trace before), so that the thread checker sees both writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "options/camview.h"

namespace fs = std::filesystem;

namespace {

TEST(CamTraceThreads, TwoWritersKeepTheirLinesWhole) {
    const fs::path path = fs::path(testing::TempDir()) / "camtrace-threads.txt";
    fs::remove(path);
    setenv("QF_CAMTRACE", path.c_str(), 1);
    auto writer = [](char kind) {
        for (int i = 0; i < 1024; i++) {
            portCamTrace(kind, "%c%d %s", kind, i, "abcdefghijklmnopqrstuvwxyz");
        }
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    // 2048 lines: the second flush wrote them all.
    std::ifstream in(path);
    std::string line;
    int seen[2] = {0, 0};
    int next[2] = {0, 0};
    while (std::getline(in, line)) {
        char kind = 0, tag = 0;
        unsigned long long us = 0;
        int i = -1;
        char word[32] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "%c %llu %c%d %31s", &kind, &us, &tag, &i, word), 5) << line;
        ASSERT_TRUE(kind == 'A' || kind == 'B') << line;
        ASSERT_EQ(tag, kind) << line;
        ASSERT_STREQ(word, "abcdefghijklmnopqrstuvwxyz");
        const int w = kind - 'A';
        EXPECT_EQ(i, next[w]) << "each writer's lines in its order";
        next[w] = i + 1;
        seen[w]++;
    }
    EXPECT_EQ(seen[0], 1024);
    EXPECT_EQ(seen[1], 1024);
    fs::remove(path);
}

} // namespace
