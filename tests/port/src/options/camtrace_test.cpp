// The camera trace file: kind, microseconds and text per line, the player's 'C' line, the
// buffer flushed at every 1024th line. Each case runs in a child of a process that has not
// asked for the trace yet (the file is opened once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/player/player.h"
#include "game/stage/lv.h"
#include "options/camview.h"
#include "players.h"
#include "process.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trace: kind, microseconds, text; the player's 'C' line from the tick; buffered, flushed at
// every 1024th line. Each run in a child (the file is opened once per process).
TEST(CamTrace, LinesAndFlushes) {
    const fs::path path = fs::path(testing::TempDir()) / "camtrace.txt";
    fs::remove(path);
    const int rc = tst::runForked([&] {
        setenv("QF_CAMTRACE", path.c_str(), 1);
        if (!portCamTraceOn()) {
            return 1;
        }
        tst::usePlayers(1);
        player* p = g_CurrentPlayer;
        p->vv_theta = 90.5f;
        p->vv_verta = -3.25f;
        p->autoaimx = 0.125f;
        p->crosshair_x_pos = 160;
        p->gun_azimuth_angle = 0.5f;
        g_ClockTimer = 2;
        portCamViewTick();
        for (int i = 1; i < 1023; i++) {
            portCamTrace('F', "%d", i);
        }
        if (fs::file_size(path) != 0) {
            return 2; // 1023 lines: still buffered
        }
        portCamTrace(72, "%s", "last");
        return fs::file_size(path) > 0 ? 0 : 3;
    });
    ASSERT_EQ(rc, 0);
    const std::string text = slurp(path);
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    char kind = 0;
    unsigned long long us = 0;
    char rest[256] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%c %llu %255[^\n]", &kind, &us, rest), 3) << line;
    EXPECT_EQ(kind, 'C');
    EXPECT_GT(us, 0u);
    EXPECT_STREQ(rest, "90.500 -3.250 0.125 0.000 0.000 2 0 0 0 160.0000 0.0000 0.5000 0");
    int lines = 1;
    std::string last;
    while (std::getline(in, line)) {
        lines++;
        last = line;
    }
    EXPECT_EQ(lines, 1024);
    EXPECT_EQ(last.substr(0, 2), "H ");
    EXPECT_EQ(last.substr(last.size() - 5), " last");
    fs::remove(path);
}

TEST(CamTrace, OffWithoutAFile) {
    for (const char* v : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        const int rc = tst::runForked([&] {
            if (v != nullptr) {
                setenv("QF_CAMTRACE", v, 1);
            } else {
                unsetenv("QF_CAMTRACE");
            }
            portCamTrace('C', "nothing");
            return portCamTraceOn();
        });
        EXPECT_EQ(rc, 0);
    }
}

} // namespace
