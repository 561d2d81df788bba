// Manifest rows of the converter's sidecars and the region folders they live in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cart/sidecar.h"

namespace {

// Feeds manifest text to the sidecar parser and checks the rows it accepts, then checks the region
// folder chosen from a cartridge header. The parse helper copies each accepted SidecarRow into a
// Row, whose string and defaulted comparison let whole vectors be compared at once. Each parse
// starts with a fresh row array, so no rows carry over between cases.
struct Row {
    std::string name;
    u32 offset;
    u32 size;
    bool operator==(const Row&) const = default;
};

// Passes the text with its length and copies out only the first n rows, the count the parser
// returned. overflow stays null for callers that do not need it.
std::vector<Row> parse(const std::string& text, s32 maxRows = 16, int* overflow = nullptr) {
    std::vector<SidecarRow> rows(static_cast<size_t>(maxRows));
    const s32 n = sidecarParseManifest(text.data(), text.size(), rows.data(), maxRows, overflow);
    std::vector<Row> out;
    for (s32 i = 0; i < n; i++) {
        out.push_back({rows[static_cast<size_t>(i)].name, rows[static_cast<size_t>(i)].offset,
                       rows[static_cast<size_t>(i)].size});
    }
    return out;
}

} // namespace

TEST(SidecarManifest, LinesBecomeRowsInFileOrder) {
    const std::vector<Row> ab = {{"PalphaZ", 0, 16}, {"Tbg_x_all_p_stanZ", 16, 4096}};
    struct Case {
        const char* what;
        std::string text;
        std::vector<Row> rows;
    };
    // Bad lines sit beside two good ones, so expecting ab proves that they are dropped and parsing
    // goes on. 4294967296 is refused because it is one more than a u32 holds, while 4294967295 is
    // accepted.
    const Case cases[] = {
        {"header, LF", "name,offset,size\nPalphaZ,0,16\nTbg_x_all_p_stanZ,16,4096\n", ab},
        {"header, CR LF, trailing empty line",
         "name,offset,size\r\nPalphaZ,0,16\r\nTbg_x_all_p_stanZ,16,4096\r\n\r\n", ab},
        {"CR only, no header, no final line end", "PalphaZ,0,16\rTbg_x_all_p_stanZ,16,4096", ab},
        {"empty lines between", "\n\nPalphaZ,0,16\n\n\r\n\nTbg_x_all_p_stanZ,16,4096\n\n", ab},
        {"lines with fewer than two commas", "PalphaZ,0,16\nno commas\nPbetaZ,8\nTbg_x_all_p_stanZ,16,4096\n",
         ab},
        {"numbers that are not plain decimals",
         "PalphaZ,0,16\nPbetaZ,0x10,4\nPgammaZ,-1,4\nPdeltaZ,1,\nPepsZ,,5\nPzetaZ,1, 2\nPetaZ,1,2,3\n"
         "PthetaZ,1,4294967296\nTbg_x_all_p_stanZ,16,4096\n",
         ab},
        {"a header later in the file is no row either",
         "PalphaZ,0,16\nname,offset,size\nTbg_x_all_p_stanZ,16,4096\n", ab},
        {"an empty name", ",0,4\nPalphaZ,0,16\nTbg_x_all_p_stanZ,16,4096\n", ab},
        {"largest numbers", "kelm-sky,4294967295,4294967295\n", {{"kelm-sky", 4294967295u, 4294967295u}}},
        {"nothing but a header", "name,offset,size\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse(c.text), c.rows);
    }
}

TEST(SidecarManifest, LongNamesAreCutTo63Characters) {
    const std::string seventy(70, 'n');
    const auto rows = parse(seventy + ",8,24\n");
    ASSERT_EQ(rows.size(), 1u);
    // Only the name is cut; the numbers are still read from after the full 70 characters.
    EXPECT_EQ(rows[0], (Row{seventy.substr(0, 63), 8, 24}));
}

TEST(SidecarManifest, RowsPastTheLimitStopTheParse) {
    std::string text = "name,offset,size\n";
    // One row more than the limit of 1024; offsets are i * 4, so the last one kept is 1023 * 4 =
    // 4092.
    for (int i = 0; i < 1025; i++) {
        text += "P" + std::to_string(i) + "Z," + std::to_string(i * 4) + ",4\n";
    }
    int overflow = -1;
    const auto rows = parse(text, 1024, &overflow);
    ASSERT_EQ(rows.size(), 1024u);
    EXPECT_EQ(overflow, 1);
    EXPECT_EQ(rows.front(), (Row{"P0Z", 0, 4}));
    EXPECT_EQ(rows.back(), (Row{"P1023Z", 4092, 4}));

    // Exactly at the limit, or with only lines that are no rows after it, nothing overflows.
    text.resize(text.rfind("P1024Z"));
    // overflow still holds 1 from the parse above, so the 0 below shows that the parser clears it.
    EXPECT_EQ(parse(text + "\n\nnot a row\n", 1024, &overflow).size(), 1024u);
    EXPECT_EQ(overflow, 0);
}

TEST(SidecarManifest, RegionFolderFollowsTheCountryByte) {
    struct Case {
        u8 country;
        const char* name;
    };
    // Country bytes without a folder, here 'D' and 0, give null instead of a default region.
    const Case cases[] = {
        {'J', "jpn-final"}, {'P', "pal-final"}, {'E', "ntsc-final"}, {'D', nullptr}, {0, nullptr}};
    for (const Case& c : cases) {
        u8 header[0x40] = {};
        header[0x3E] = c.country;
        if (c.name) {
            EXPECT_STREQ(sidecarRegionName(header), c.name);
        } else {
            EXPECT_EQ(sidecarRegionName(header), nullptr) << c.country;
        }
    }
    EXPECT_EQ(sidecarRegionName(nullptr), nullptr);
}
