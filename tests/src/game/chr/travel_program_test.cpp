// Both programs on stage 9 with guard 1's list 1025 replaced by one order to go to a pad or to
// patrol, then a yield each tick for ever: the action trace shows whether the guard set off
// (15 going, 14 patrolling) or stayed standing (1), and, on the way to pad 1, the speed tier
// and the arrival (back to standing).
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "guard_list_run.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

using tst::aiAsm;
using tst::be16;

struct Case {
    const char* what;
    std::vector<u8> order;
    int act; // the action it sets off in, 0 for none
};

TEST(TravelProgram, AGuardSentOffSetsOutOnlyWhenTheTablesHoldTheWay) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    // The guard stands on pad 2 at (-100 180), waypoint 2's pad; waypoint 0 is on pad 0 (0 0),
    // waypoint 1 on pad 1 (18.5 241), w0 linked to both. Its course starts at w2: to pad 0 the
    // route is w2, w0; to its own pad 2 it is w2 alone, a route of one waypoint, refused.
    // Patrol path 1 runs between w0 and w1: the guard sets off patrolling (14).
    const Case cases[] = {
        {"sprint to pad 0", aiAsm({{31}, be16(0)}), 15},
        {"sprint to pad 2, its own start waypoint", aiAsm({{31}, be16(2)}), 0},
        {"walk to a pad beyond the tables", aiAsm({{30}, be16(60)}), 0},
        {"patrol path 1", {32, 1}, 14},
        {"patrol a path the stage lacks", {32, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> list = c.order;
        list.insert(list.end(), {2, 1, 3, 1, 1, 4});
        const std::vector<tst::ProcessResult> results = tst::runGuardList(list);
        ASSERT_EQ(results.size(), std::size(tst::kSynthPrograms));
        for (size_t i = 0; i < results.size(); i++) {
            SCOPED_TRACE(tst::kSynthPrograms[i].region);
            const tst::ProcessResult& r = results[i];
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
            for (int act : {14, 15}) {
                EXPECT_EQ(r.err.find("[D193A] chr=1 act=" + std::to_string(act) + " ") != std::string::npos,
                          act == c.act)
                    << act << "\n"
                    << r.err;
            }
            if (c.act == 15) {
                EXPECT_NE(r.err.find("| tier=2 "), std::string::npos) << "at the sprint's tier" << r.err;
            }
            if (c.act == 0) {
                EXPECT_NE(r.err.find("[D193A] chr=1 act=1 "), std::string::npos) << r.err;
            }
        }
    }
}

// The guard's course to pad 1 runs w2, w0, w1; on the way to w0 the look-ahead sees pad 1
// through the doorway and cuts the corner: about 230 units. Sprinting (the twin's sprint moves
// 1.5 a tick at half speed) it arrives within the 200 frames (3.3 seconds, PAL 4) and stands
// (1); walking it sets off at the walk's tier and is still on its way.
TEST(TravelProgram, AGuardSprintsToPadOneThroughTheDoorwayAndStandsThere) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    struct Arrival {
        const char* what;
        u8 order;
        int tier;
        bool arrives;
    };
    const Arrival cases[] = {
        {"sprint", 31, 2, true},
        {"walk", 30, 0, false},
    };
    for (const Arrival& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> list = aiAsm({{c.order}, be16(1)});
        list.insert(list.end(), {2, 1, 3, 1, 1, 4});
        const std::vector<tst::ProcessResult> results = tst::runGuardList(list, 200);
        ASSERT_EQ(results.size(), std::size(tst::kSynthPrograms));
        for (size_t i = 0; i < results.size(); i++) {
            SCOPED_TRACE(tst::kSynthPrograms[i].region);
            const tst::ProcessResult& r = results[i];
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
            const size_t going = r.err.find("[D193A] chr=1 act=15 ");
            ASSERT_NE(going, std::string::npos) << r.err;
            EXPECT_NE(r.err.find("| tier=" + std::to_string(c.tier) + " ", going), std::string::npos)
                << r.err;
            const size_t standing = r.err.find("[D193A] chr=1 act=1 ", going);
            EXPECT_EQ(standing != std::string::npos, c.arrives) << r.err;
        }
    }
}

} // namespace
