// Both programs on stage 9 open the watch at frame 60 and hold the stick forward from frame
// 100: the player stays put while the watch is up, and walks on towards room 2 once a second
// Start at frame 400 has closed it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

struct Probe {
    int frame;
    tst::ProbePos pos;
};

// The frame of each probe line beside its position.
std::vector<Probe> probes(const std::string& err) {
    const std::vector<tst::ProbePos> pos = tst::probePositions(err);
    std::vector<Probe> out;
    size_t k = 0;
    for (size_t at = err.find("D1057: f="); at != std::string::npos && k < pos.size();
         at = err.find("D1057: f=", at + 1)) {
        out.push_back({std::atoi(err.c_str() + at + 9), pos[k++]});
    }
    return out;
}

TEST(WatchProgram, ThePlayerStaysPutWhileTheWatchIsUp) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const auto& cases = tst::kSynthPrograms;
    tst::TempDir dirs[std::size(cases)];
    const tst::SynthPrepare prepare = [](const std::string& data, const tst::SynthProgram& p) {
        return tst::placeSynthCartridge(data, p.country) &&
               tst::writeFile(data + "/tamro.ini", "[Input]\nNaturalPitch = 0\n");
    };
    const std::vector<tst::ProcessResult> results =
        tst::runSynthPrograms(dirs, {"-level_09"},
                              {{"QF_DETERM", "1"},
                               {"QF_INPUTSCRIPT", "60:START;100:SUP;400:START"},
                               {"QF_D104", "1"},
                               {"QF_D1057PROBE", "1"},
                               {"QF_QUITFRAME", "800"}},
                              240, prepare);
    for (size_t i = 0; i < std::size(cases); i++) {
        const tst::ProcessResult& r = results[i];
        SCOPED_TRACE(cases[i].region);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        const std::vector<Probe> ps = probes(r.err);
        ASSERT_GE(ps.size(), 20u) << r.err;
        float held = 0;
        bool have = false;
        for (const Probe& p : ps) {
            SCOPED_TRACE(p.frame);
            if (p.frame >= 100 && p.frame <= 400) {
                if (!have) {
                    held = p.pos.z;
                    have = true;
                }
                EXPECT_NEAR(p.pos.z, held, 1.0f) << "moved while the watch was up";
            }
        }
        ASSERT_TRUE(have) << r.err;
        // Closing takes its steps back; by the end the walk has carried the player on.
        EXPECT_GT(ps.back().pos.z, held + 100.0f) << r.err;
    }
}

} // namespace
