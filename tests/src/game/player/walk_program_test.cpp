// Both programs walk the player of stage 9 forward from frame 30: through the doorway into
// room 2, up its 20-unit step, to a stop against its far wall (z = 600 less the radius of 30).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

// Both programs on stage 9 from their own folders, with the input script and the frame to stop
// at. The stick's y walks in the first control style (the natural-look roles look with it).
std::vector<tst::ProcessResult> walk(tst::TempDir (&dirs)[std::size(tst::kSynthPrograms)], const char* script,
                                     const char* quitFrame) {
    const tst::SynthPrepare prepare = [](const std::string& data, const tst::SynthProgram& p) {
        return tst::placeSynthCartridge(data, p.country) &&
               tst::writeFile(data + "/tamro.ini", "[Input]\nNaturalPitch = 0\n");
    };
    return tst::runSynthPrograms(dirs, {"-level_09"},
                                 {{"QF_DETERM", "1"},
                                  {"QF_INPUTSCRIPT", script},
                                  {"QF_D104", "1"},
                                  {"QF_D1057PROBE", "1"},
                                  {"QF_QUITFRAME", quitFrame}},
                                 240, prepare);
}

TEST(WalkProgram, StageNineWalksThroughTheDoorwayAndUpTheStep) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    const std::vector<tst::ProcessResult> results = walk(dirs, "30:SUP", "600");
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        // The camera's room: 1 at the start, 2 once through the doorway.
        const size_t room1 = r.err.find("curRoom=1 ");
        const size_t room2 = r.err.find("curRoom=2 ");
        ASSERT_NE(room1, std::string::npos) << r.err;
        ASSERT_NE(room2, std::string::npos) << r.err;
        EXPECT_LT(room1, room2);

        const std::vector<tst::ProbePos> pos = tst::probePositions(r.err);
        ASSERT_GE(pos.size(), 4u) << r.err;
        float lowY = 0, highY = 0;
        int low = 0, high = 0;
        for (size_t k = 0; k < pos.size(); k++) {
            SCOPED_TRACE(k);
            if (k > 0) {
                EXPECT_GE(pos[k].z, pos[k - 1].z - 0.01f) << "never walks back";
            }
            EXPECT_NEAR(pos[k].x, 0.0f, 1.0f) << "straight ahead";
            if (pos[k].z < 150) {
                lowY = pos[k].y;
                low++;
            } else if (pos[k].z > 420) {
                highY = pos[k].y;
                high++;
            }
        }
        ASSERT_GT(low, 0) << r.err;
        ASSERT_GT(high, 0) << r.err;
        EXPECT_NEAR(highY - lowY, 20.0f, 3.0f);
        const tst::ProbePos& a = pos[pos.size() - 2];
        const tst::ProbePos& b = pos.back();
        EXPECT_NEAR(a.z, b.z, 1.0f) << "stopped at the wall";
        EXPECT_GT(b.z, 540.0f);
        EXPECT_LT(b.z, 600.0f);
    }
}

// The mouse turns the player himself: sideways moves early on turn his facing (the probe's
// th=(x,y,z), straight ahead (0,0,1) without them).
TEST(WalkProgram, TheMouseTurnsThePlayersWalk) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    const std::vector<tst::ProcessResult> results = walk(dirs, "30:SUP;40:MDX20;80:MDX0", "300");
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        int turned = 0, probes = 0;
        for (size_t at = r.err.find("D1057:"); at != std::string::npos; at = r.err.find("D1057:", at + 1)) {
            const size_t th = r.err.find(" th=(", at);
            if (th == std::string::npos) {
                break;
            }
            probes++;
            turned += std::fabs(std::strtof(r.err.c_str() + th + 5, nullptr)) > 0.05f ? 1 : 0;
        }
        ASSERT_GE(probes, 4) << r.err;
        EXPECT_GT(turned, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
    }
}

} // namespace
