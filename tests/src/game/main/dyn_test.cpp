// Per-frame display-list memory: half sizes, alternation, the vertex pool and its reports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "fixtures.h"
#include "kernel/dram.h"
#include "game/main/dyn.h"
#include "game/player/player.h"
#include "players.h"
#include "game/stage/lv.h"
#include "core/memp.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

uintptr_t at(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Answers yes for whatever stage number it is asked about, so stage 33 counts as an HD-level
// stage.
int hdOn(int) {
    return 1;
}

// Console memory, banks sized by `tokens`, a fresh stage bank and the console-era size tables,
// with `players` in play on stage 33.
void stage(const char* tokens, s32 players) {
    // The entries run by player count, from one to four, so two players get 98304. Both global
    // tables are overwritten because the sizes expected below are worked from these numbers.
    const s32 consoleSizes[4] = {65536, 98304, 131072, 163840};
    std::copy(std::begin(consoleSizes), std::end(consoleSizes), g_GfxSizesByPlayerCount);
    std::copy(std::begin(consoleSizes), std::end(consoleSizes), g_VtxSizesByPlayerCount);
    tst::setUpMemoryBanks(tokens);
    tst::usePlayers(players);
    g_CurrentStageToLoad = 33;
}

// g_GfxBuffers holds the start of each half and then the end of the second, so neighbouring
// entries lie one half apart.
s32 halfBytes() {
    return static_cast<s32>(g_GfxBuffers[1] - g_GfxBuffers[0]);
}

} // namespace

// A half is twice the table entry for the player count, or twice the -mgfx token in KiB when one
// is given: two players get 2 * 98304 = 196608, and with -mgfx100 they get 2 * 100 * 1024 =
// 204800.
TEST(Dyn, DisplayListHalvesBySizeTableAndTokens) {
    struct Case {
        s32 players;
        const char* tokens;
        s32 half;
    };
    const Case cases[] = {
        {1, "", 131072},
        {2, "", 196608},
        {3, "", 262144},
        {4, "", 327680},
        {2, "-ml0 -me0 -mgfx100 -mvtx50", 204800},
        {1, "-ml0 -me0 -mgfx80 -mvtx20", 163840},
        {0, "", 131072}, // the title stage builds one player record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, '" << c.tokens << "'");
        stage(c.tokens, c.players);
        u8* bankPos = g_mempPools[MEMPOOL_STAGE].pos;
        dynInitMemory();
        EXPECT_EQ(halfBytes(), c.half);
        EXPECT_EQ(g_GfxBuffers[2] - g_GfxBuffers[1], c.half);
        EXPECT_EQ(portGfxHalfCon(), c.half);
        EXPECT_EQ(at(g_GfxBuffers[0]) % 16, 0u);
        EXPECT_GE(g_GfxBuffers[0], bankPos) << "both halves come from the stage bank";
        EXPECT_LE(g_GfxBuffers[2], g_mempPools[MEMPOOL_STAGE].pos);
        // A command takes 16 bytes, so an untouched half of 196608 bytes has room for 12288.
        EXPECT_EQ(dynGetFreeGfx(dynGetMasterDisplayList()), c.half / 16);
        EXPECT_EQ(portDynGfxReserve(), 0);
        EXPECT_EQ(portDynStageHeadroom(0x40000), 0x20000);
    }
}

// With two players a pool half is 0x60000 (393216) bytes, four times the 98304 byte table entry;
// the third pointer marks the end of the second half.
TEST(Dyn, VertexPoolLiesJustAfterTheBanks) {
    stage("", 2);
    dynInitMemory();
    EXPECT_EQ(at(g_VtxBuffers[0]), 0x70700000u);
    EXPECT_EQ(at(g_VtxBuffers[1]), 0x70760000u);
    EXPECT_EQ(at(g_VtxBuffers[2]), 0x707C0000u);
    EXPECT_EQ(g_GfxMemPos, g_VtxBuffers[0]);
    EXPECT_EQ(dynGetFreeVtx(), 0x60000);
}

TEST(Dyn, HalvesAlternateEveryFrame) {
    stage("", 2);
    dynInitMemory();
    for (int frame = 0; frame < 4; frame++) {
        SCOPED_TRACE(frame);
        const int half = frame % 2;
        // The flag is clear when a frame begins, is set by fetching the master list and is cleared
        // again by dynSwapBuffers(), which the next pass checks.
        EXPECT_EQ(g_GfxRequestedDisplayList, 0);
        EXPECT_EQ(dynGetMasterDisplayList(), g_GfxBuffers[half]);
        EXPECT_EQ(g_GfxRequestedDisplayList, 1);
        EXPECT_EQ(g_GfxActiveBufferIndex, half);
        EXPECT_EQ(dynGetFreeGfx(g_GfxBuffers[half] + 16 * 100), 12288 - 100);
        u8* v = static_cast<u8*>(dynAllocate(1));
        EXPECT_EQ(v, g_VtxBuffers[half]);
        EXPECT_EQ(g_GfxMemPos, v + 16);
        dynSwapBuffers();
        EXPECT_EQ(g_GfxMemPos, g_VtxBuffers[1 - half]);
    }
}

// Sizes are rounded up to 16 bytes, so 1 byte takes 16 and 17 bytes take 32. A request for nothing
// moves nothing but still returns the current position, not null.
TEST(Dyn, VertexAllocationsTakeWholeRecords) {
    struct Case {
        const char* name;
        void* (*take)();
        s32 bytes;
    };
    const Case cases[] = {
        {"3 vertices", [] { return dynAllocateVertices(3); }, 48},
        {"a matrix", [] { return static_cast<void*>(dynAllocateMatrix()); }, 64},
        {"2 lights", [] { return static_cast<void*>(dynAllocateLights(2)); }, 32},
        {"1 byte", [] { return dynAllocate(1); }, 16},
        {"16 bytes", [] { return dynAllocate(16); }, 16},
        {"17 bytes", [] { return dynAllocate(17); }, 32},
        {"nothing", [] { return dynAllocate(0); }, 0},
    };
    stage("", 1);
    dynInitMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u8* before = g_GfxMemPos;
        const s32 free = dynGetFreeVtx();
        EXPECT_EQ(c.take(), before);
        EXPECT_EQ(g_GfxMemPos - before, c.bytes);
        EXPECT_EQ(dynGetFreeVtx(), free - c.bytes);
    }
}

TEST(Dyn, VertexRequestPastItsHalfIsRefused) {
    stage("", 2);
    dynInitMemory();
    ASSERT_NE(dynAllocate(0x60000 - 16), nullptr);
    u8* full = g_GfxMemPos;

    testing::internal::CaptureStderr();
    // Only 16 bytes are left, so the 32 and the 64 byte request are refused, as is the negative
    // count; none of them may move the pool position.
    EXPECT_EQ(dynAllocateVertices(2), nullptr);
    EXPECT_EQ(dynAllocateMatrix(), nullptr);
    EXPECT_EQ(dynAllocateVertices(-1), nullptr);
    EXPECT_EQ(g_GfxMemPos, full) << "nothing taken from the other half";
    EXPECT_EQ(dynAllocate(16), full) << "what still fits is given";
    EXPECT_EQ(dynGetFreeVtx(), 0);
    // The swap writes the overrun line for the frame. Refused requests count as used there: 393200
    // + 32 + 64 + 16 = 393312, with the negative one adding nothing.
    dynSwapBuffers();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err,
                HasSubstr("[ERROR] dyn: stage 33: vertex pool half full, 32 bytes refused (393200 of 393216 "
                          "used); later refusals this stage are not logged"));
    EXPECT_EQ(err.find("half full"), err.rfind("half full")) << "logged once";
    EXPECT_THAT(err, HasSubstr("D500: vtx pool OVERRUN: frame used 393312 bytes, port pool 393216\n"));

    // The next frame starts empty in the other half; a second overrun is not printed again.
    EXPECT_EQ(g_GfxMemPos, g_VtxBuffers[1]);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dynAllocate(0x60001), nullptr);
    dynSwapBuffers();
    err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, Not(HasSubstr("OVERRUN")));
    EXPECT_THAT(err, Not(HasSubstr("half full")));
}

// Use of exactly the 98304 byte budget is not reported. The second frame goes over it and is; the
// third is just as large but must add no line, since the whole captured text is compared.
TEST(Dyn, VertexUseOverTheConsoleBudgetIsReportedOnce) {
    stage("", 2);
    dynInitMemory();
    testing::internal::CaptureStderr();
    dynAllocate(98304);
    dynSwapBuffers();
    dynAllocate(100000);
    dynSwapBuffers();
    dynAllocate(100000);
    dynSwapBuffers();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "D500: vtx pool: frame used 100000 bytes, console budget 98304 (port pool 393216)\n");
}

// A pointer exactly at the end of the half is no overrun and gives 0; past it the result is
// negative, in commands. Only the first overrun is logged, so the text names 3 commands and not
// the later 5.
TEST(Dyn, DisplayListOverrunIsReportedOncePerSetUp) {
    stage("", 2);
    dynInitMemory();
    u8* end = g_GfxBuffers[1];
    testing::internal::CaptureStderr();
    EXPECT_EQ(dynGetFreeGfx2(end), 0);
    EXPECT_EQ(dynGetFreeGfx2(end + 3 * 16), -3);
    EXPECT_EQ(dynGetFreeGfx2(end + 5 * 16), -5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err, "[ERROR] dyn: stage 33 overran the master display list: 3 commands past a 12288 command half\n");

    // The second set-up takes its halves from an emptied bank and lets the overrun be reported
    // again.
    mempResetBank(MEMPOOL_STAGE);
    dynInitMemory();
    testing::internal::CaptureStderr();
    dynGetFreeGfx2(g_GfxBuffers[1] + 16);
    err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("1 commands past a 12288 command half"));
}

// Both halves together take 4 * a * mult bytes, and 0x20000 bytes must stay free beside them. The
// factor is the largest of 8, 4 and 2 that fits, else 1: x8 needs 32 * a, so one byte less gives
// x4, and 8 * a - 1 is too little even for x2.
TEST(Dyn, HdLevelStageEnlargesHalvesAsTheStageBankAllows) {
    struct Case {
        u32 stageLeft; // stage bank space before the set-up
        s32 mult;
    };
    constexpr u32 a = 98304; // two players
    const Case cases[] = {
        {0x654000, 8},        {0x20000 + 32 * a - 1, 4}, {0x20000 + 16 * a, 4},
        {0x20000 + 8 * a, 2}, {0x20000 + 8 * a - 1, 1},
    };
    dynSetHdStageQueryForTest(hdOn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stageLeft);
        stage("-ml0 -me0", 2);
        EXPECT_EQ(portDynStageHeadroom(0x40000), 0x20000) << "only the big layout keeps more";
        EXPECT_EQ(portDynGfxReserve(), 16 * 196608);
        const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
        // The sizes are unsigned, so a smaller bank would wrap the subtraction below, which uses
        // up the surplus to leave the room the case asks for.
        ASSERT_GE(left, c.stageLeft);
        mempAllocBytesInBank(left - c.stageLeft, MEMPOOL_STAGE);

        testing::internal::CaptureStderr();
        dynInitMemory();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(halfBytes(), 2 * static_cast<s32>(a) * c.mult);
        EXPECT_THAT(err, HasSubstr(testing::PrintToString(c.mult).insert(0, "(x")));
        if (c.mult == 8) {
            EXPECT_THAT(err,
                        HasSubstr("[INFO ] dyn: KELM stage 33: master display list 1536 KB per half (x8), "
                                  "stage bank left 6480 KB, 128 KB kept for the level load"));
        }
    }
}

TEST(Dyn, BigLayoutMovesThePoolAndKeepsHeadroomForTheLevelLoad) {
    setenv("QF_BIGDRAM", "1", 1);
    dynSetHdStageQueryForTest(hdOn);
    stage("-ml0 -me0", 2);
    // This is 8 MB more than the 0x654000 of the test above, and the vertex pool starts higher by
    // the same 0x800000.
    ASSERT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), 0xE54000u);
    // Stage bank less the authored heap, both base halves and the level load's own need.
    EXPECT_EQ(portDynStageHeadroom(0x10000), 0xE54000 - (0x10000 + 2 * 196608 + 0xB0BC00));
    dynInitMemory();
    EXPECT_EQ(at(g_VtxBuffers[0]), 0x70F00000u);
    EXPECT_EQ(at(g_VtxBuffers[2]), 0x70FC0000u);
    EXPECT_EQ(halfBytes(), 8 * 196608);

    // The big layout alone does not raise the headroom, and the test above shows that an HD-level
    // stage alone does not either; it takes both.
    dynSetHdStageQueryForTest(nullptr);
    EXPECT_EQ(portDynStageHeadroom(0x10000), 0x20000) << "not an HD-level stage";
}
