// Text banks in the PAL program: PAL English files, and the Japanese files once "-j" is given.
#include <gtest/gtest.h>

#include "game/lang/language.h"

TEST(LanguagePal, ThePalProgramReadsPalEnglishOrJapaneseFiles) {
    EXPECT_EQ(j_text_trigger, 0);
    struct Case {
        s32 bank;
        const char* english;
        const char* japanese;
    };
    const Case cases[] = {
        {1, "LameP", "LameJ"},
        {2, "LarchP", "LarchJ"},
        {39, "LtitleP", "LtitleJ"},
        {44, "LmiscP", "LmiscJ"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(LnameX_lookuptable[c.bank][0], c.english);
        EXPECT_STREQ(LnameX_lookuptable[c.bank][1], c.japanese);
    }
}
