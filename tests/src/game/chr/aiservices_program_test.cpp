// Both programs on stage 9 with guard 1's list 1025 replaced by a chain of tests that reach the
// AI services: its own flag and the stage flags set and read back, its distance to the player
// (about 206 units: pad 2 lies 100 aside and 180 ahead of the player's spawn on pad 0), the
// player's distance to pad 2, the rooms of pads 2 and 0 against its own and the player's, and
// its timer just started. Each test jumps to the next; a test that does not jump ends the chain
// in an idle loop, so the animation at its end (the action trace's 3) plays only when every one
// jumps as written, and otherwise the guard stands (1).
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
using tst::be24;
using tst::be32;

constexpr u8 kIdle = 98;

// The chain with the guard's distance bound (decimetres) and the pad whose room it must be in.
std::vector<u8> chain(u16 nearerThanDm, u16 selfRoomPad) {
    return aiAsm({{148, 0x20},    // its flag 0x20 set
                  {150, 0x20, 1}, // ... and read back
                  {0, kIdle},
                  {2, 1},
                  {154}, // stage flag 0x100 set
                  be32(0x100),
                  {156}, // ... and read back
                  be32(0x100),
                  {2, 0, kIdle, 2, 2},
                  {75}, // the player nearer than the bound
                  be16(nearerThanDm),
                  {3, 0, kIdle, 2, 3},
                  {76}, // ... and beyond 100
                  be16(10),
                  {4, 0, kIdle, 2, 4},
                  {82}, // the player within 300 of pad 2
                  be16(30),
                  be16(2),
                  {5, 0, kIdle, 2, 5},
                  {84, 253}, // self in the pad's room
                  be16(selfRoomPad),
                  {6, 0, kIdle, 2, 6},
                  {85}, // the player in pad 0's room
                  be16(0),
                  {7, 0, kIdle, 2, 7},
                  {174, 179}, // the timer started, below one second
                  be24(60),
                  {8, 0, kIdle, 2, 8},
                  {10}, // the animation, as the kit's own list plays it
                  be16(0),
                  be16(0xFFFF),
                  be16(0xFFFF),
                  {0x04, 16},
                  {2, kIdle, 3, 1, kIdle}});
}

struct Case {
    const char* what;
    std::vector<u8> list;
    int act;
};

} // namespace

TEST(AiServicesProgram, AChainOfTestsPlaysItsAnimationOnlyWhenEveryTestJumps) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Minutes of frames under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    const Case cases[] = {
        {"every test jumps", chain(30, 2), 3},
        {"the player is not within 100", chain(10, 2), 1},
        {"pad 1 lies in another room", chain(30, 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<tst::ProcessResult> results = tst::runGuardList(c.list);
        ASSERT_EQ(results.size(), std::size(tst::kSynthPrograms));
        for (size_t i = 0; i < results.size(); i++) {
            SCOPED_TRACE(tst::kSynthPrograms[i].region);
            const tst::ProcessResult& r = results[i];
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("[D193A] chr=1 act=" + std::to_string(c.act) + " "), std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("[D193A] chr=1 act=" + std::to_string(c.act == 3 ? 1 : 3) + " "),
                      std::string::npos)
                << r.err;
        }
    }
}
