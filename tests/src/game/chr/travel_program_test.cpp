// Both programs on stage 9 with guard 1's list 1025 replaced by one order to go to a pad or to
// patrol, then a yield each tick for ever: the action trace shows whether the guard set off
// (15 going, 14 patrolling) or stayed standing (1).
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
    // The guard stands on pad 2 at (-100 180); waypoint 0 is on pad 0 (0 0), waypoint 1 on pad 1
    // (18.5 241), linked. From the guard, w1 is the nearer of the two (about 133 against 206), so
    // its course always starts at w1: to pad 0 the route is w1, w0; to pad 1 it is w1 alone, a
    // route of one waypoint, refused.
    // Patrol path 1 runs between the two waypoints: the guard sets off patrolling (14).
    const Case cases[] = {
        {"sprint to pad 0", aiAsm({{31}, be16(0)}), 15},
        {"sprint to pad 1, its own start waypoint", aiAsm({{31}, be16(1)}), 0},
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

} // namespace
