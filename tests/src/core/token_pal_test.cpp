// Argument tokens in the PAL program: a 60-byte string and ten slots.
#include "core/token.h"

#include <gtest/gtest.h>

#include <string>

#include "game/lang/language.h"
#include "boot/main.h"

namespace {

TEST(TokenPal, StringHoldsFiftyNineCharacters) {
    tokenSetString("-level_09 -hard2 -ml0 -me0 -mgfx100 -mvtx50 -mt7000 -ma4000 -mf9");
    EXPECT_EQ(g_TokenString[59], 0);
    ASSERT_NE(tokenFind(1, "-ma"), nullptr);
    EXPECT_STREQ(tokenFind(1, "-ma"), "4000");
    EXPECT_EQ(tokenFind(1, "-mf"), nullptr) << "cut at the buffer";
}

TEST(TokenPal, NineTokensAreRecorded) {
    tokenSetString("a b c d e f g h i j k l");
    EXPECT_EQ(g_TokenCount, 10);
    ASSERT_NE(tokenFind(9, ""), nullptr);
    EXPECT_STREQ(tokenFind(9, ""), "i");
    EXPECT_EQ(tokenFind(10, ""), nullptr);
}

TEST(TokenPal, ArgumentsLongerThanTheBufferStayTerminated) {
    // The joined arguments (up to 254 characters) are longer than the PAL buffer: the read
    // stops one byte short so that the split finds an end inside it.
    char prog[] = "tamro.pal";
    char a1[] = "-level_09";
    char a2[] = "-hard2";
    char a3[] = "-mgfx100abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    char* argv[] = {prog, a1, a2, a3, nullptr};
    sysSetArgs(4, argv);
    EXPECT_EQ(tokenReadIo(), 0);
    EXPECT_EQ(g_TokenString[59], 0);
    ASSERT_EQ(g_TokenCount, 4);
    EXPECT_EQ(std::string(g_Tokens[3]).size(), 59u - 17u);
}

// The switch is read from the command line once: one process per case.
struct SwitchCase {
    const char* name;
    const char* arg;
    s32 japanese;
};

class TokenPalSwitch : public testing::TestWithParam<SwitchCase> {};

TEST_P(TokenPalSwitch, JapaneseTextNeedsTheWholeToken) {
    char prog[] = "tamro.pal";
    std::string arg = GetParam().arg;
    char* argv[] = {prog, arg.data(), nullptr};
    ASSERT_EQ(j_text_trigger, 0) << "the PAL program starts in its own languages";
    sysSetArgs(2, argv);
    EXPECT_EQ(tokenReadIo(), 0);
    EXPECT_EQ(j_text_trigger, GetParam().japanese);
}

INSTANTIATE_TEST_SUITE_P(Args, TokenPalSwitch,
                         testing::Values(SwitchCase{"Alone", "-j", 1}, SwitchCase{"WithMoreLetters", "-jx", 0}),
                         [](const testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

} // namespace
