// Both programs on stage 9 with guard 1's list 1025 replaced by one order to go to a pad, then
// a yield each tick for ever: the action trace shows whether the guard set off (15) or stayed
// standing (1).
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace {

using tst::aiAsm;
using tst::be16;

struct Case {
    const char* what;
    u8 command;
    s32 pad;
    bool setsOff;
};

TEST(TravelProgram, AGuardSentToAPadSetsOffOnlyWhenTheTablesHoldIt) {
    // The guard stands on pad 2 at (-100 180); waypoint 0 is on pad 0 (0 0), waypoint 1 on pad 1
    // (18.5 241), linked. From the guard, w1 is the nearer of the two (about 133 against 206), so
    // its course always starts at w1: to pad 0 the route is w1, w0; to pad 1 it is w1 alone, a
    // route of one waypoint, refused.
    const Case cases[] = {
        {"sprint to pad 0", 31, 0, true},
        {"sprint to pad 1, its own start waypoint", 31, 1, false},
        {"walk to a pad beyond the tables", 30, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<u8> list = aiAsm({{c.command}, be16(static_cast<u16>(c.pad)), {2, 1, 3, 1, 1, 4}});
        tst::TempDir dirs[std::size(tst::kSynthPrograms)];
        const std::string listFile = dirs[0].file("guard.ai");
        ASSERT_TRUE(tst::writeFile(listFile, std::string(list.begin(), list.end())));
        const auto prepare = [&listFile](const std::string& data, const tst::SynthProgram& p) {
            std::filesystem::create_directories(data);
            std::string err;
            return tst::mkcartMain({"--synth", "--region", p.country == 'P' ? "pal" : "jpn", "--sidecars",
                                    data, "--ailist", "1025=" + listFile,
                                    data + "/tamro." + p.region + ".z64"},
                                   err) == 0;
        };
        const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(
            dirs, {"-level_09"}, {{"QF_DETERM", "1"}, {"QF_D193A", "1"}, {"QF_QUITFRAME", "94"}}, 240,
            prepare);
        for (size_t i = 0; i < results.size(); i++) {
            SCOPED_TRACE(tst::kSynthPrograms[i].region);
            const tst::ProcessResult& r = results[i];
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("[D193A] chr=1 act=15 ") != std::string::npos, c.setsOff) << r.err;
            if (c.setsOff) {
                EXPECT_NE(r.err.find("[D193A] chr=1 act=15 speed="), std::string::npos);
                EXPECT_NE(r.err.find("| tier=2 "), std::string::npos) << "at the sprint's tier" << r.err;
            }
            if (!c.setsOff) {
                EXPECT_NE(r.err.find("[D193A] chr=1 act=1 "), std::string::npos) << r.err;
            }
        }
    }
}

} // namespace
