// Both programs walk the player of stage 9 forward to the door in room 2's far wall: it stops
// him where the wall does. With the use button pressed there and the stick held, the door starts opening
// (sound set 3's "open0" line in the door trace) and he walks on into room 3; without it he
// stays in room 2.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

struct Run {
    const char* what;
    const char* script;
    bool through;
    int quitFrame = 880;
};

// Both programs walk stage 9 with the stick held forward from the start; with `through` they
// press use at the door. Each run is a test of its own, so the runs go side by side.
void walkToTheDoor(const Run& run) {
    const auto& cases = tst::kSynthPrograms;
    const tst::SynthPrepare prepare = [](const std::string& data, const tst::SynthProgram& p) {
        return tst::placeSynthCartridge(data, p.country) &&
               tst::writeFile(data + "/tamro.ini", "[Input]\nNaturalPitch = 0\n");
    };
    {
        SCOPED_TRACE(run.what);
        tst::TempDir dirs[std::size(cases)];
        const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(
            dirs, {"-level_09", "-nochr", "-ml0", "-me0", "-mgfx100", "-mvtx50", "-mt700", "-ma150"},
            {{"QF_DETERM", "1"},
             {"QF_INPUTSCRIPT", run.script},
             {"QF_AUDIOTRACE", "1"},
             {"QF_D1057PROBE", "1"},
             {"QF_QUITFRAME", std::to_string(run.quitFrame)}},
            240, prepare);
        for (size_t i = 0; i < std::size(cases); i++) {
            const tst::ProcessResult& r = results[i];
            SCOPED_TRACE(cases[i].region);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const std::vector<tst::ProbePos> pos = tst::probePositions(r.err);
            ASSERT_GE(pos.size(), 10u) << r.err;
            // Held at the door where the wall holds him (its face at z = 600, his radius 30):
            // a run of probes there before any probe beyond it.
            size_t held = 0, firstPast = pos.size();
            for (size_t k = 0; k < pos.size(); k++) {
                if (pos[k].z > 600.0f) {
                    firstPast = k;
                    break;
                }
                held += pos[k].z > 560.0f ? 1 : 0;
            }
            if (!run.through) {
                EXPECT_GE(held, 20u) << "last z " << pos.back().z;
            }
            const std::string trace = tst::readFile(dirs[i].file("audiotrace.log"));
            if (run.through) {
                const size_t open = trace.find("[DOORSND] open0");
                ASSERT_NE(open, std::string::npos) << trace;
                const std::string line = trace.substr(open, trace.find('\n', open) - open);
                EXPECT_NE(line.find(" sound=3 "), std::string::npos) << line;
                EXPECT_GT(pos.back().z, 620.0f) << "into room 3";
                EXPECT_LT(firstPast, pos.size());
            } else {
                EXPECT_EQ(trace.find("[DOORSND] open0"), std::string::npos) << trace;
                EXPECT_EQ(firstPast, pos.size()) << "still in room 2, last z " << pos.back().z;
            }
        }
    }
}

// He reaches the door before frame 600; B is the console's use button.
TEST(DoorProgram, UseOpensTheDoorToRoomThreeAndThePlayerWalksThrough) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    walkToTheDoor({"use at the door", "30:SUP;640:B", true});
}

// The PC's own use key (held, then let go) reaches the game as the console's button does.
TEST(DoorProgram, ThePcUseKeyOpensTheDoorToo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    // He is past z = 620 by frame 690 in both programs.
    walkToTheDoor({"PC use key at the door", "30:SUP;640:UHOLD;660:UREL", true, 760});
}

TEST(DoorProgram, WithoutUseThePlayerStaysInRoomTwo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames in both programs under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    walkToTheDoor({"no use", "30:SUP", false});
}

} // namespace
