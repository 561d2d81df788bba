// Argument tokens in the JP program: splitting, prefix lookups, the buffer limits and the
// boot switches read from the command line.
#include "core/token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/lang/language.h"
#include "boot/main.h"

namespace {

// Copies the recorded arguments out of the globals, so the result stays good when the next split
// overwrites them. The loop starts at 1 because g_TokenCount also counts slot 0, which holds no
// argument: two tokens give a count of 3 and fill slots 1 and 2.
std::vector<std::string> recorded() {
    std::vector<std::string> out;
    for (s32 i = 1; i < g_TokenCount; i++) {
        out.emplace_back(g_Tokens[i]);
    }
    return out;
}

struct Lookup {
    // Counts matches of the prefix from 1, not tokens: in "-level_09 -hard2" index 1 with "-hard"
    // reaches the second token, and index 2 finds nothing.
    s32 index;
    const char* prefix;
    const char* want; // null: not found
};

struct SplitCase {
    const char* name;
    const char* str;
    std::vector<std::string> tokens;
    std::vector<Lookup> lookups;
};

const char kTitleTokens[] = "          -ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400";

TEST(Token, SplitsIntoTokensAndFindsTextAfterAPrefix) {
    const SplitCase cases[] = {
        {"blanks around two tokens",
         "   -level_09   -hard2  ",
         {"-level_09", "-hard2"},
         {{1, "-level_", "09"}, {1, "-hard", "2"}, {2, "-hard", nullptr}, {1, "-lev", "el_09"}}},
        {"second token of a shared prefix",
         "-ml0 -me0",
         {"-ml0", "-me0"},
         {{1, "-m", "l0"}, {2, "-m", "e0"}, {3, "-m", nullptr}}},
        {"title memory tokens",
         kTitleTokens,
         {"-ml0", "-me0", "-mgfx100", "-mvtx50", "-mt700", "-ma400"},
         {{1, "-ma", "400"},
          {1, "-mgfx", "100"},
          {1, "-mvtx", "50"},
          {1, "-mt", "700"},
          {1, "-ml", "0"},
          {1, "-me", "0"},
          {6, "-m", "a400"},
          {1, "-mf", nullptr}}},
        {"switch at the end",
         "-level_09 -hard2 -nochr",
         {"-level_09", "-hard2", "-nochr"},
         {{1, "-nochr", ""}, {1, "-noobj", nullptr}}},
        {"control bytes separate, high bytes do not",
         "\t-a\n-b\r\x01-c\xe9",
         {"-a", "-b", "-c\xe9"},
         {{1, "-c", "\xe9"}, {3, "-", "c\xe9"}}},
        {"index outside the matches",
         "-x -y",
         {"-x", "-y"},
         {{0, "-", nullptr}, {-1, "-", nullptr}, {3, "-", nullptr}}},
        {"empty", "", {}, {{1, "-", nullptr}, {1, "", nullptr}}},
        {"blanks only", "   \t ", {}, {{1, "", nullptr}}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        tokenSetString(c.str);
        EXPECT_EQ(recorded(), c.tokens);
        EXPECT_STREQ(g_Tokens[0], "");
        for (const Lookup& l : c.lookups) {
            SCOPED_TRACE(testing::Message() << "lookup " << l.index << " '" << l.prefix << "'");
            const char* got = tokenFind(l.index, l.prefix);
            if (!l.want) {
                EXPECT_EQ(got, nullptr);
            } else {
                ASSERT_NE(got, nullptr);
                EXPECT_STREQ(got, l.want);
            }
        }
    }
}

TEST(Token, SplitReturnsTheEndAndPointsIntoTheString) {
    unsigned char s[] = "  -a -bc ";
    unsigned char* end = tokenSplit(s);
    // sizeof counts the closing zero, so s + 9 is the address of that zero: the split returns the
    // end of the string, past the trailing blank, not the end of the last token.
    EXPECT_EQ(end, s + sizeof s - 1);
    ASSERT_EQ(g_TokenCount, 3);
    // The slots hold addresses inside s, not copies, so they are usable only while the caller's
    // buffer lives. Two blanks put "-a" at offset 2, and the blank after it puts "-bc" at 5.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(g_Tokens[1]), s + 2);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(g_Tokens[2]), s + 5);
}

TEST(Token, TokensBeyondTheSlotsAreNotRecorded) {
    std::string many;
    for (int i = 0; i < 40; i++) {
        // One-letter tokens that wrap after Z, so a token's letter shows its place: the 34th has i
        // = 33, and 33 % 26 = 7 gives H.
        many += static_cast<char>('A' + i % 26);
        many += ' ';
    }
    tokenSetString(many.c_str());
    // Slot 0 plus 34 tokens; the last 6 of the 40 are dropped without disturbing those already
    // stored.
    EXPECT_EQ(g_TokenCount, 35);
    ASSERT_NE(tokenFind(34, ""), nullptr);
    EXPECT_STREQ(tokenFind(34, ""), "H"); // the 34th letter
    EXPECT_EQ(tokenFind(35, ""), nullptr);
}

TEST(Token, SetStringCutsAtTheBuffer) {
    const std::string longToken(700, 'a');
    tokenSetString(("-" + longToken).c_str());
    ASSERT_EQ(g_TokenCount, 2);
    // The input is 701 characters with its dash. What is kept is the dash and 638 letters, 639 in
    // all, which leaves index 639 for the closing zero checked below.
    EXPECT_EQ(std::string(g_Tokens[1]).size(), 639u);
    EXPECT_EQ(g_TokenString[639], 0);
}

// The boot switches come from the command line, which the process reads once: one process
// per case.
struct BootCase {
    // Becomes part of the test's name through the lambda at the end of the suite, so it must be
    // unique and is kept to letters.
    const char* name;
    std::vector<std::string> args;
    s32 stops;
    // The "-s" row expects 1 and the "-stanlinelog" row 0, so the sound switch can't be a plain
    // prefix match, unlike "-d", which also takes "-debugmenu".
    s8 noSound;
};

class TokenBoot : public testing::TestWithParam<BootCase> {};

TEST_P(TokenBoot, AppliesTheBootSwitches) {
    const BootCase& c = GetParam();
    std::vector<std::string> store = {"tamro.jpn"};
    store.insert(store.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // argv points into the strings' own storage, so store must have its final size before this
    // loop: growing it later could move the short strings and leave the pointers dangling.
    for (std::string& s : store) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    sysSetArgs(static_cast<int>(store.size()), argv.data());

    EXPECT_EQ(tokenReadIo(), c.stops);
    EXPECT_EQ(g_sndBootswitchSound, c.noSound);
    EXPECT_EQ(j_text_trigger, 1) << "the JP program starts in Japanese text";
}

INSTANTIATE_TEST_SUITE_P(Args, TokenBoot,
                         testing::Values(BootCase{"Nothing", {}, 0, 0},
                                         BootCase{"LevelAndDifficulty", {"-level_09", "-hard2"}, 0, 0},
                                         BootCase{"StopBeforeRunning", {"-level_09", "-d"}, 1, 0},
                                         BootCase{"DebugMenuStartsWithD", {"-debugmenu"}, 1, 0},
                                         BootCase{"NoSound", {"-s", "-level_09"}, 0, 1},
                                         BootCase{"SwitchesWithoutSound", {"-stanlinelog", "-stanshow_3"}, 0, 0}),
                         [](const testing::TestParamInfo<BootCase>& info) { return info.param.name; });

TEST(TokenBootLevel, LevelAndDifficultyFromTheCommandLine) {
    char prog[] = "tamro.jpn";
    char level[] = "-level_09";
    char hard[] = "-hard2";
    char* argv[] = {prog, level, hard, nullptr};
    sysSetArgs(3, argv);
    ASSERT_EQ(tokenReadIo(), 0);
    ASSERT_NE(tokenFind(1, "-level_"), nullptr);
    EXPECT_STREQ(tokenFind(1, "-level_"), "09");
    ASSERT_NE(tokenFind(1, "-hard"), nullptr);
    EXPECT_STREQ(tokenFind(1, "-hard"), "2");
}

} // namespace
