// Memory banks: layout from tokens, bump allocation, spill, resizes, resets and guard zones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixtures.h"
#include "kernel/dram.h"
#include "game/lang/language.h"
#include "core/memp.h"
#include "kernel/tlbmanage.h"
#include "core/token.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr u32 kAreaStart = 0x70050000;

// Bank addresses are compared as integers, so expectations can be written as plain console
// addresses.
uintptr_t at(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

using tst::setUpMemoryBanks;

struct Span {
    uintptr_t start;
    uintptr_t end;
};

Span span(u8 bank) {
    return {at(g_mempPools[bank].start), at(g_mempPools[bank].end)};
}

} // namespace

TEST(Memp, BankLayoutFollowsTokens) {
    struct Case {
        const char* tokens;
        bool japaneseText;
        Span bank2, stage, permanent;
    };
    // Boundaries come from running sums of the weights. With 10, 80 and 10, the first is 10% of
    // 0x6B0000, rounded down to offset 0xAB330, and the second is 90%, offset 0x604CC0. The fixed
    // permanent bank is 0x5C000 bytes with Japanese text and 0x58000 without, and in that mode the
    // -mf weight has no effect. A weight of 0 for -ml alone leaves the stage bank empty.
    const Case cases[] = {
        // 82 : 15 over 0x6B0000 bytes, boundaries rounded down to 16.
        {"", true, {0x70050000, 0x70050000}, {0x70050000, 0x705F7410}, {0x705F7410, 0x70700000}},
        {"-ml82 -me15", true, {0x70050000, 0x70050000}, {0x70050000, 0x705F7410}, {0x705F7410, 0x70700000}},
        // Automatic base: hexadecimal and octal give the same weights.
        {"-ml0x52 -me017",
         true,
         {0x70050000, 0x70050000},
         {0x70050000, 0x705F7410},
         {0x705F7410, 0x70700000}},
        {"-mf10 -ml80 -me10",
         true,
         {0x70050000, 0x700FB330},
         {0x700FB330, 0x70654CC0},
         {0x70654CC0, 0x70700000}},
        // "-me0": a fixed permanent bank, smaller without Japanese text; the stage bank takes the rest.
        {"-ml0 -me0 -mgfx100",
         true,
         {0x70050000, 0x70050000},
         {0x70050000, 0x706A4000},
         {0x706A4000, 0x70700000}},
        {"-mf40 -ml0 -me0",
         false,
         {0x70050000, 0x70050000},
         {0x70050000, 0x706A8000},
         {0x706A8000, 0x70700000}},
        {"-ml0 -me15", true, {0x70050000, 0x70050000}, {0x70050000, 0x70050000}, {0x70050000, 0x70700000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tokens);
        // The flag takes part in the layout, so it has to be set before the banks are set up.
        j_text_trigger = c.japaneseText ? 1 : 0;
        setUpMemoryBanks(c.tokens);
        // These three banks have no memory in any layout: the -mf, -ml and -me weights size banks
        // 2, stage and permanent instead.
        for (u8 bank : {MEMPOOL_MF, MEMPOOL_ML, MEMPOOL_ME}) {
            EXPECT_EQ(g_mempPools[bank].start, g_mempPools[bank].end) << "bank " << int(bank);
        }
        EXPECT_EQ(span(MEMPOOL_2).start, c.bank2.start);
        EXPECT_EQ(span(MEMPOOL_2).end, c.bank2.end);
        EXPECT_EQ(span(MEMPOOL_STAGE).start, c.stage.start);
        EXPECT_EQ(span(MEMPOOL_STAGE).end, c.stage.end);
        EXPECT_EQ(span(MEMPOOL_PERMANENT).start, c.permanent.start);
        EXPECT_EQ(span(MEMPOOL_PERMANENT).end, c.permanent.end);
        // The total bank covers the whole area whatever the weights, so it overlaps the others.
        EXPECT_EQ(span(MEMPOOL_TOTAL).start, 0x70050000u);
        EXPECT_EQ(span(MEMPOOL_TOTAL).end, 0x70700000u);
    }
}

TEST(Memp, BanksAreUnusableUntilReset) {
    setUpMemoryBanks("");
    // The set-up leaves banks ready for use. Running the layout step again returns them to the
    // state before a reset, with a null position.
    mempCheckMemflagTokens(kAreaStart, 0x6B0000);
    for (u8 bank = 0; bank < MEMPOOL_COUNT; bank++) {
        EXPECT_EQ(g_mempPools[bank].pos, nullptr) << "bank " << int(bank);
    }
    // Only the reset gives a bank its position, so a layout change must be followed by one before
    // anything is allocated.
    mempResetBank(MEMPOOL_STAGE);
    EXPECT_EQ(g_mempPools[MEMPOOL_STAGE].pos, g_mempPools[MEMPOOL_STAGE].start);
}

TEST(Memp, AllocationsBumpWithoutRounding) {
    setUpMemoryBanks("");
    u8* a = static_cast<u8*>(mempAllocBytesInBank(3, MEMPOOL_STAGE));
    u8* b = static_cast<u8*>(mempAllocBytesInBank(3, MEMPOOL_STAGE));
    EXPECT_EQ(at(a), 0x70050000u);
    EXPECT_EQ(b - a, 3);
    // The packed argument holds the size above the low three bits and the bank in them: 24 << 3 |
    // 4 is 196, and 196 >> 3 is 24 while 196 & 7 is 4.
    u8* c = static_cast<u8*>(mempAllocPackedBytesInBank((24u << 3) | MEMPOOL_STAGE));
    EXPECT_EQ(c - b, 3);
    u8* p = static_cast<u8*>(mempAllocPackedBytesInBank((5u << 3) | MEMPOOL_PERMANENT));
    EXPECT_EQ(at(p), 0x705F7410u);
    // The stage bank has given out 3 + 3 + 24 = 30 bytes, with nothing lost to alignment.
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), 0x5A7410u - 30u);
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_PERMANENT), 0x108BF0u - 5u);
    EXPECT_EQ(needmemallocation, 0);

    // The memory is console memory and writable end to end.
    c[0] = 1;
    c[23] = 2;
    mempResetBank(MEMPOOL_STAGE);
    EXPECT_EQ(mempAllocBytesInBank(8, MEMPOOL_STAGE), a) << "a reset starts the bank over";
}

TEST(Memp, FullBankSpillsIntoPermanent) {
    setUpMemoryBanks("");
    // This leaves exactly 0x100 bytes in the stage bank, so the next request can miss by a single
    // byte.
    u8* first = static_cast<u8*>(mempAllocBytesInBank(0x5A7410 - 0x100, MEMPOOL_STAGE));
    const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
    ASSERT_EQ(left, 0x100u);
    // A request is never split between banks: all 0x101 bytes come from the start of the permanent
    // bank.
    u8* spilled = static_cast<u8*>(mempAllocBytesInBank(left + 1, MEMPOOL_STAGE));
    EXPECT_EQ(at(spilled), 0x705F7410u);
    EXPECT_EQ(needmemallocation, 1);
    EXPECT_EQ(g_mempPools[MEMPOOL_STAGE].pos, first + 0x5A7410 - 0x100) << "the stage bank is untouched";
    const u32 permLeft = 0x108BF0u - 0x101u;
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), permLeft)
        << "after a spill every bank reports the permanent one";
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_2), permLeft);

    // What still fits in the stage bank comes from it.
    EXPECT_EQ(mempAllocBytesInBank(0x100, MEMPOOL_STAGE), first + 0x5A7410 - 0x100);

    // The spilled block is the permanent bank's last allocation: resizing through bank 4 trims it.
    EXPECT_EQ(mempAddEntryOfSizeToBank(spilled, 0x10, MEMPOOL_STAGE), 1);
    EXPECT_EQ(g_mempPools[MEMPOOL_PERMANENT].pos, spilled + 0x10);
}

TEST(Memp, EmptyStageBankReportsAndSpillsToPermanent) {
    setUpMemoryBanks("-ml0 -me15");
    // An empty bank reports the permanent bank's room even before the first spill. Here that is
    // the whole area, because the stage bank's weight is 0.
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), 0x6B0000u);
    EXPECT_EQ(at(mempAllocBytesInBank(16, MEMPOOL_STAGE)), 0x70050000u);
    EXPECT_EQ(needmemallocation, 1);
}

TEST(Memp, ResizeOnlyTheLastAllocation) {
    struct Case {
        const char* name;
        u32 newsize;
        bool last; // resize the bank's last allocation, or the one before it
        s32 result;
        u32 posAfter; // bank position after, as an offset from the resized block
    };
    // A resize moves the bank's position to the block's start plus the new size, so size 0 gives
    // the whole block back. In the last row a block of 0x80 follows the first of 0x100, so the
    // position must stay at 0x180 and the call answers 2 instead of 1.
    const Case cases[] = {
        {"shrink", 0x40, true, 1, 0x40},
        {"shrink to nothing", 0, true, 1, 0},
        {"same size", 0x100, true, 1, 0x100},
        {"grow", 0x2000, true, 1, 0x2000},
        {"not last", 0x40, false, 2, 0x100 + 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpMemoryBanks("");
        u8* first = static_cast<u8*>(mempAllocBytesInBank(0x100, MEMPOOL_STAGE));
        u8* block = first;
        if (!c.last) {
            mempAllocBytesInBank(0x80, MEMPOOL_STAGE);
        }
        // Capturing starts after the set-up and the allocations, so the log checks see only what
        // the resize prints.
        testing::internal::CaptureStderr();
        EXPECT_EQ(mempAddEntryOfSizeToBank(block, c.newsize, MEMPOOL_STAGE), c.result);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_mempPools[MEMPOOL_STAGE].pos, block + c.posAfter);
        if (c.result == 2) {
            EXPECT_THAT(err, HasSubstr("mempAddEntry: NOT_LAST bank=4 alloc="));
        } else {
            EXPECT_THAT(err, Not(HasSubstr("NOT_LAST")));
        }
    }
}

TEST(Memp, NulledBankIsUnusableUntilItsNextReset) {
    setUpMemoryBanks("");
    // A nulled bank keeps its bounds and loses only its position, which is why a plain reset is
    // enough to bring it back at the same start.
    mempNullNextEntryInBank(MEMPOOL_STAGE);
    EXPECT_EQ(g_mempPools[MEMPOOL_STAGE].pos, nullptr);
    // The size left is 0 here, unlike an empty bank that was reset, which reports the permanent
    // bank's room.
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), 0u);
    mempResetBank(MEMPOOL_STAGE);
    EXPECT_EQ(at(mempAllocBytesInBank(1, MEMPOOL_STAGE)), 0x70050000u);
}

TEST(MempDeathTest, ExhaustionAndMisuseAreFatal) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; what they need
        // is in the global banks.
        void (*act)();
        const char* message;
    };
    // The messages are regular expressions, so brackets and parentheses are escaped. The first
    // request, 0x600000, exceeds both the stage bank's 0x5A7410 and the permanent bank's 0x108BF0,
    // so spilling cannot help, and the report names the bank that was asked. The second is one
    // byte more than the permanent bank holds. In the last row, 1 << 3 | 7 asks for one byte from
    // bank 7.
    const Case cases[] = {
        {"both banks full", [] { mempAllocBytesInBank(0x600000, MEMPOOL_STAGE); },
         "\\[FATAL\\] memp OOM: bank=4 bytes=0x600000 left=0x5A7410 pos=0x70050000 end=0x705f7410"},
        {"permanent full", [] { mempAllocBytesInBank(0x108BF1, MEMPOOL_PERMANENT); },
         "\\[FATAL\\] memp OOM: bank=6 bytes=0x108BF1 left=0x108BF0 pos=0x705f7410 end=0x70700000"},
        {"grow past the end",
         [] {
             void* p = mempAllocBytesInBank(0x10, MEMPOOL_PERMANENT);
             mempAddEntryOfSizeToBank(p, 0x200000, MEMPOOL_PERMANENT);
         },
         "\\[FATAL\\] memp OOM: bank=6 bytes=0x200000"},
        {"nulled bank",
         [] {
             mempNullNextEntryInBank(MEMPOOL_STAGE);
             mempAllocBytesInBank(1, MEMPOOL_STAGE);
         },
         "\\[FATAL\\] memp: bank 4 used while not usable: pos=\\(nil\\)"},
        {"never reset", [] { mempAllocBytesInBank(1, MEMPOOL_ME); },
         "\\[FATAL\\] memp: bank 5 used while not usable"},
        {"no such bank", [] { mempAllocPackedBytesInBank((1u << 3) | 7); },
         "\\[FATAL\\] memp: bank 7 does not exist"},
    };
    // One set-up serves all cases because EXPECT_DEATH runs each statement in a child process: a
    // nulled bank or an allocation made there does not reach the next case.
    setUpMemoryBanks("");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.act(), c.message);
    }
}

TEST(Memp, GuardZonesReportAWriteBehindABlockOnce) {
    // The variable is set before the banks are set up, so both blocks below are allocated with
    // guard zones.
    setenv("QF_MEMPREDZONE", "1", 1);
    setUpMemoryBanks("");
    u8* a = static_cast<u8*>(mempAllocBytesInBank(3, MEMPOOL_STAGE));
    u8* b = static_cast<u8*>(mempAllocBytesInBank(16, MEMPOOL_STAGE));
    // The second block starts at 3 + 64 = 67 bytes, or 0x43, which gives the address 0x70050043
    // expected in the report.
    EXPECT_EQ(b - a, 3 + 64) << "each block is followed by its guard zone";
    // The three bytes checked fit a pattern that rises by 13 a byte and wraps at 256: 0xA5 + 13 is
    // 0xB2, and 0xA5 + 63 * 13 = 984 leaves 0xD8.
    EXPECT_EQ(b[16], 0xA5);
    EXPECT_EQ(b[17], 0xB2);
    EXPECT_EQ(b[16 + 63], 0xD8);
    // Inverting the byte changes it whatever its value, whereas a stored constant could match the
    // pattern and go unnoticed.
    b[16] ^= 0xFF; // one byte past the block

    testing::internal::CaptureStderr();
    // The order of the four calls matters. The first check finds the damage and the second must
    // not count it again. The first reset still checks both blocks before it drops them, so the
    // second has none left to check.
    mempRedzoneCheck("frame");
    mempRedzoneCheck("frame");
    mempResetBank(MEMPOOL_STAGE);
    mempResetBank(MEMPOOL_STAGE);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err,
                testing::ContainsRegex("\\[ERROR\\] MEMPREDZONE: HIT id=2 bank=4 size=16 block=0x70050043 "
                                       "rz_first_off=0 changed=1/64 caller=0x[0-9a-f]+ \\(frame\\)"));
    EXPECT_THAT(err, HasSubstr("MEMPREDZONE: check 'frame': 2 tracked, 1 new hit(s), 0 untracked(no room)"));
    EXPECT_THAT(err, HasSubstr("MEMPREDZONE: check 'frame': 2 tracked, 0 new hit(s), 0 untracked(no room)"));
    EXPECT_THAT(err, HasSubstr("MEMPREDZONE: check 'mempResetBank': 2 tracked, 0 new hit(s)"));
    EXPECT_THAT(err, HasSubstr("MEMPREDZONE: check 'mempResetBank': 0 tracked, 0 new hit(s)"))
        << "a reset drops the bank's blocks";
    // The first and last places where the word occurs are the same, so it occurs once. The summary
    // lines write \"hit\" in lower case and do not count.
    EXPECT_EQ(err.find("HIT"), err.rfind("HIT")) << "reported once";
}

TEST(Memp, GuardZonesFollowResizesAndCountBlocksWithoutRoom) {
    setenv("QF_MEMPREDZONE", "1", 1);
    setUpMemoryBanks("-mf1 -ml0 -me0");
    // A block that fills its bank but for less than a zone's room is allocated plain.
    const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
    // Ten bytes remain behind the block, too few for a 64-byte zone. The allocation still
    // succeeds, and the final summary counts it as the one block without room.
    u8* big = static_cast<u8*>(mempAllocBytesInBank(left - 10, MEMPOOL_STAGE));
    EXPECT_EQ(g_mempPools[MEMPOOL_STAGE].pos, big + left - 10);
    // Shrunk by more than a zone, it gains one.
    EXPECT_EQ(mempAddEntryOfSizeToBank(big, 100, MEMPOOL_STAGE), 1);
    EXPECT_EQ(g_mempPools[MEMPOOL_STAGE].pos, big + 100 + 64);
    // The first byte of a zone is 0xA5, so a zero changes it. The later report shows that the zone
    // gained by shrinking is really checked.
    big[100] = 0;

    // A padded block keeps its zone behind its new size.
    u8* p = static_cast<u8*>(mempAllocBytesInBank(200, MEMPOOL_PERMANENT));
    EXPECT_EQ(mempAddEntryOfSizeToBank(p, 40, MEMPOOL_PERMANENT), 1);
    // The zone moves with the block's end: it was written behind 200 bytes and must be written
    // afresh behind 40.
    EXPECT_EQ(g_mempPools[MEMPOOL_PERMANENT].pos, p + 40 + 64);
    EXPECT_EQ(p[40], 0xA5);
    // These are bytes 5 and 6 of the zone, and neither is 0 in the pattern, so the report must
    // give 5 as the first changed offset and 2 as the count.
    p[45] = 0;
    p[46] = 0;

    testing::internal::CaptureStderr();
    // A null label is allowed and is printed as a question mark.
    mempRedzoneCheck(nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, testing::ContainsRegex(
                         "HIT id=[0-9]+ bank=4 size=100 .*rz_first_off=0 changed=1/64 .*\\(\\?\\)"));
    EXPECT_THAT(err, testing::ContainsRegex("HIT id=[0-9]+ bank=6 size=40 .*rz_first_off=5 changed=2/64"));
    // The shrunk block is now tracked, but the count of blocks allocated without room is not taken
    // back.
    EXPECT_THAT(err, HasSubstr("check '?': 2 tracked, 2 new hit(s), 1 untracked(no room)"));
}
