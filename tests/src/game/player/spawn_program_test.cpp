// Both programs start stage 9 on a synthetic cartridge: the stage's intro section spawns the
// player on pad 0 (the origin) with its body prop, and the gait model of the synthetic data
// library gives the standing height; the movement probe reports both.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

TEST(SpawnProgram, StageNineStartsOnPadZero) {
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(
        dirs, {"-level_09"}, {{"QF_DETERM", "1"}, {"QF_QUITFRAME", "20"}, {"QF_D1057PROBE", "1"}}, 120);
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The probe reads the record from the input thread while the stage loads: the last
        // line shows the finished start.
        const size_t at = r.err.rfind("D1057: ");
        ASSERT_NE(at, std::string::npos) << "the player is placed: " << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        float x = 0, y = 0, z = 0;
        const size_t pos = line.find(" pos=(");
        ASSERT_NE(pos, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + pos, " pos=(%f,%f,%f)", &x, &y, &z), 3) << line;
        EXPECT_LE(std::fabs(x), 1.0f) << line;
        EXPECT_LE(std::fabs(z), 1.0f) << line;
        // The synthetic gait model's head stands 168 above its base.
        EXPECT_NE(line.find(" hanim=0 sth=168.0"), std::string::npos) << line;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    }
}
