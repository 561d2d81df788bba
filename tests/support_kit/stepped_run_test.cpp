// A stepped run is the same run on an idle machine and on a saturated one: both programs on
// the kit's props stage (a camera's alarm, whose repeats follow the sound output, an autogun,
// pistol shots and a walk, all at fixed frames), run once alone and once while every core is
// kept busy, give byte for byte the same audio trace, the same frame lines on standard error
// (the fixed counter's, the movement probe's) and the same picture.
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "busy_cores.h"
#include "stage23_run.h"

namespace {

// The lines of a run's standard error the frames make.
std::string frameLines(const std::string& err) {
    std::istringstream in(err);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find("DETERMTRACE ") != std::string::npos || line.find("D1057: ") != std::string::npos) {
            out += line + "\n";
        }
    }
    return out;
}

TEST(SteppedRun, IdleAndLoadedRunsGiveTheSameTracesAndPicture) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "four runs of a thousand frames: the plain build runs it";
#endif
    // Shots before and after the camera's sight time (JP 600 ticks, PAL 500), the walk back into
    // the autogun's reach, a picture near the end.
    std::vector<tst::Stage23Run> runs;
    for (size_t i = 0; i < std::size(tst::kSynthPrograms); i++) {
        runs.push_back({i, "100:Z;760:Z;900:SDOWN;1150:SNONE", 1200, 1190, {{"QF_DETERM_TRACE", "1"}}});
    }
    const std::vector<tst::Stage23Outcome> idle = tst::runStage23(runs);
    std::vector<tst::Stage23Outcome> loaded;
    {
        const tst::BusyCores load;
        loaded = tst::runStage23(runs);
    }
    ASSERT_EQ(idle.size(), runs.size());
    ASSERT_EQ(loaded.size(), runs.size());
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(tst::kSynthPrograms[i].region);
        ASSERT_EQ(idle[i].result.exitCode, 0) << idle[i].result.err;
        ASSERT_EQ(loaded[i].result.exitCode, 0) << loaded[i].result.err;
        // Something to compare: the alarm sounded again and again, the frames were probed.
        EXPECT_GT(tst::playedSounds(idle[i].trace).size(), 5u) << idle[i].trace;
        EXPECT_GT(frameLines(idle[i].result.err).size(), 1000u);
        EXPECT_FALSE(idle[i].shot.empty());
        EXPECT_TRUE(idle[i].trace == loaded[i].trace) << "the audio traces differ";
        EXPECT_TRUE(frameLines(idle[i].result.err) == frameLines(loaded[i].result.err))
            << "the frame lines differ";
        EXPECT_TRUE(idle[i].shot == loaded[i].shot) << "the pictures differ";
    }
}

} // namespace
