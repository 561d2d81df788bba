// The shift-and-xor generators, the seed override and the call trace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/stage/lv.h"
#include "base/random.h"

namespace {

constexpr u64 kStartState = 0xAB8D9F7781280783ULL;

// Runs body with standard error sent to a temporary file and returns what it printed.
std::string captureStderr(const std::function<void()>& body) {
    // Text already buffered must go to the real standard error first, or it would turn up in the
    // capture.
    fflush(stderr);
    FILE* tmp = tmpfile();
    int saved = dup(2);
    dup2(fileno(tmp), 2);
    body();
    // Flushing comes before descriptor 2 is put back; later, the remaining output would miss the
    // temporary file.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    // The duplicated descriptor shares its file position with tmp, so after the writes it stands
    // at the end.
    rewind(tmp);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) {
        text.append(buf, n);
    }
    fclose(tmp);
    return text;
}

// Splits at newlines and drops them. Empty text gives no lines, and a last piece without a newline
// still counts as one.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        out.push_back(l);
    }
    return out;
}

// Ends a forked child: 0 when ok, else 1 after saying why on standard error.
[[noreturn]] void childResult(bool ok, const std::string& why) {
    if (!ok) {
        fprintf(stderr, "%s\n", why.c_str());
    }
    // _exit does not flush stdio buffers or run exit handlers, so the message is flushed by hand.
    fflush(stderr);
    _exit(ok ? 0 : 1);
}

// Sixteen digits with leading zeros, the same shape as the states in the seed lines expected
// below.
std::string hex(u64 v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

} // namespace

// This holds only in a process that has neither seeded nor drawn yet, since both states are
// globals.
TEST(Random, BothStatesStartAtTheConsoleConstant) {
    EXPECT_EQ(g_randomSeed, kStartState);
    EXPECT_EQ(g_chrObjRandomSeed, kStartState);
}

// One step replaces the 64-bit state and returns its low 32 bits: from 1 the state becomes
// 0x100001000 and the result is 0x1000. The rows from 1 to 0x81000010 form a chain, each next
// state being the following row's start.
TEST(Random, StepTable) {
    struct Case {
        u64 state, next;
    } cases[] = {
        {0, 0}, // the all-zero state never leaves 0
        {1, 0x100001000ULL},
        {0x100001000ULL, 0x81000010ULL},
        {0x81000010ULL, 0x40810400ULL},
        {kStartState, 0x140EC37CFULL},
        {0xFFFFFFFFFFFFFFFFULL, 0x100000FFFULL},
        {0x123456789ULL, 0x1C7DA2FB9ULL},
    };
    for (const Case& c : cases) {
        u64 s = c.state;
        EXPECT_EQ(randomGetNextFrom(&s), static_cast<u32>(c.next)) << hex(c.state);
        EXPECT_EQ(s, c.next) << hex(c.state);
    }
}

// The state is the seed plus one, so seed 0 starts at 1 and avoids the all-zero state. The three
// results are the low halves of the chain in the step table.
TEST(Random, SeedZeroGivesTheConsoleSequence) {
    randomSetSeed(0);
    EXPECT_EQ(g_randomSeed, 1u);
    EXPECT_EQ(randomGetNext(), 0x1000u);
    EXPECT_EQ(g_randomSeed, 0x100001000ULL);
    EXPECT_EQ(randomGetNext(), 0x81000010u);
    EXPECT_EQ(randomGetNext(), 0x40810400u);
}

TEST(Random, SeedIsWidenedBeforeTheIncrement) {
    // A 32-bit sum would wrap to the all-zero state.
    randomSetSeed(0xFFFFFFFFu);
    // 0xFFFFFFFF plus one needs bit 32. Cut to 32 bits it would be 0, and the generator would then
    // return 0 for good.
    EXPECT_EQ(g_randomSeed, 0x100000000ULL);
    EXPECT_EQ(randomGetNext(), 0x80000800u);
    chrObjRandomSetSeed(0xFFFFFFFFu);
    EXPECT_EQ(g_chrObjRandomSeed, 0x100000000ULL);
}

TEST(Random, GeneratorsSeededAlikeMatchAndDoNotDisturbEachOther) {
    randomSetSeed(1234);
    chrObjRandomSetSeed(1234);
    // The caller's own state skips the seeding call, so it has to start at seed plus one, 1235, to
    // match the other two.
    u64 held = 1235;
    for (int i = 0; i < 100; i++) {
        u32 a = randomGetNext();
        // Extra deformation draws between the gameplay draws must not shift either sequence.
        u32 b = chrObjRandomGetNext();
        u32 c = randomGetNextFrom(&held);
        EXPECT_EQ(a, b) << i;
        EXPECT_EQ(a, c) << i;
    }
    // Equal results compare only the low 32 bits; these checks cover the full 64-bit states.
    EXPECT_EQ(g_randomSeed, g_chrObjRandomSeed);
    EXPECT_EQ(g_randomSeed, held);
}

// Switches are read once per process, so each case runs in a forked child whose parent has
// not touched the generator.
TEST(RandomEnvDeathTest, SeedOverrideTable) {
    // The override is hexadecimal and becomes the state as it is, without the added one: "ff"
    // gives 0xFF, not 0x100. "0x10" stops at the x after a single 0. Of the 18 digits in the last
    // row, the leading 1 and 2 are lost.
    struct Case {
        const char* value;
        u64 state;
    } cases[] = {
        {"ff", 0xFF},
        {"FF", 0xFF},
        {"1a2g3", 0x1A2}, // reading stops at the first non-hex character
        {"0x10", 0},
        {"zz", 0},
        {"123456789abcdef0ff", 0x3456789ABCDEF0FFULL}, // the last 16 digits remain
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                setenv("QF_RSEED", c.value, 1);
                unsetenv("QF_D318R");
                std::string err = captureStderr([] {
                    randomSetSeed(7);
                    // The second generator ends at 8, its own seed 7 plus one, whatever the
                    // variable holds.
                    chrObjRandomSetSeed(7); // never overridden, never traced
                });
                std::string want = "D318R: SETSEED OVERRIDDEN by QF_RSEED -> " + hex(c.state) + "\n";
                childResult(g_randomSeed == c.state && g_chrObjRandomSeed == 8 && err == want,
                            "state " + hex(g_randomSeed) + " chrobj " + hex(g_chrObjRandomSeed) +
                                " printed '" + err + "'");
            },
            testing::ExitedWithCode(0), "")
            << c.value;
    }
}

// An empty value must not be read as the number 0: the seed 7 gives state 8 as usual and nothing
// is printed.
TEST(RandomEnvDeathTest, EmptySeedOverrideIsUnset) {
    EXPECT_EXIT(
        {
            setenv("QF_RSEED", "", 1);
            unsetenv("QF_D318R");
            std::string err = captureStderr([] { randomSetSeed(7); });
            childResult(g_randomSeed == 8 && err.empty(),
                        "state " + hex(g_randomSeed) + " printed '" + err + "'");
        },
        testing::ExitedWithCode(0), "");
}

// Two kinds of output hang on one switch. Any non-empty value in the table brings the seed line,
// but only "1" and "10" bring a line per draw as well.
TEST(RandomEnvDeathTest, TraceSwitchTable) {
    struct Case {
        const char* value;
        bool seedLine;
        bool callLines;
    } cases[] = {
        {"1", true, true}, {"10", true, true}, {"0", true, false}, {"yes", true, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                unsetenv("QF_RSEED");
                setenv("QF_D318R", c.value, 1);
                g_GlobalTimer = 42;
                u32 got[3];
                std::string err = captureStderr([&] {
                    randomSetSeed(5);
                    for (u32& v : got) {
                        v = randomGetNext();
                    }
                });
                // Tracing must not change the sequence.
                u64 ref = 6;
                bool ok = true;
                for (u32 v : got) {
                    // The reference runs from state 6, which is seed 5 plus one, on a state of its
                    // own, so it leaves the traced generator alone.
                    ok = ok && v == randomGetNextFrom(&ref);
                }
                std::vector<std::string> want;
                if (c.seedLine) {
                    want.push_back("D318R: SETSEED arg=00000005 -> 0000000000000006");
                }
                std::vector<std::string> got_lines = lines(err);
                size_t calls = c.callLines ? 3 : 0;
                ok = ok && got_lines.size() == want.size() + calls;
                for (size_t i = 0; ok && i < want.size(); i++) {
                    ok = got_lines[i] == want[i];
                }
                for (size_t i = 0; ok && i < calls; i++) {
                    // Calls are counted from 1 in the fresh child, and t is the g_GlobalTimer
                    // value set above. Only the start of the line is compared; the digits after
                    // ra=0x are left open.
                    std::string prefix = "D318R: n=" + std::to_string(i + 1) + " t=42 ra=0x";
                    ok = got_lines[want.size() + i].rfind(prefix, 0) == 0;
                }
                childResult(ok, "printed '" + err + "'");
            },
            testing::ExitedWithCode(0), "")
            << "QF_D318R='" << c.value << "'";
    }
}

// Of 4,100 draws the first 4,000 are printed. Checking the first and last numbers shows that the
// trace stops at the limit and does not keep the latest calls instead.
TEST(RandomEnvDeathTest, CallTraceStopsAfter4000Calls) {
    EXPECT_EXIT(
        {
            unsetenv("QF_RSEED");
            setenv("QF_D318R", "1", 1);
            g_GlobalTimer = 7;
            std::string err = captureStderr([] {
                for (int i = 0; i < 4100; i++) {
                    randomGetNext();
                }
            });
            std::vector<std::string> l = lines(err);
            bool ok = l.size() == 4000 && l.front().rfind("D318R: n=1 t=7 ra=0x", 0) == 0 &&
                      l.back().rfind("D318R: n=4000 t=7 ra=0x", 0) == 0;
            childResult(ok, std::to_string(l.size()) + " lines");
        },
        testing::ExitedWithCode(0), "");
}
