// The prop and gun row tables: lookups, source folders, placements of held items and guns.
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "kelm/props/kelmprops.h"

namespace {

// The match is exact and minds case: a small first letter, a missing closing Z and a doubled one
// each give -1. The hits also pin rows that other tests here use by number, among them 208, the
// last prop, and 209, the first gun.
TEST(KlpRows, LookupsByFileName) {
    struct Case {
        const char* file;
        int row;
    } cases[] = {
        {"Palarm2Z", 0},
        {"Pbridge_console1aZ", 6},
        {"PchrdoordecoderZ", 129},
        {"PchrwppkZ", 184},
        {"PchrremotemineZ", 208},
        {"Csuit_lf_handZ", 209},
        {"GzorvicgunZ", 228},
        {"GremotemineZ", 238},
        {"palarm2Z", -1},
        {"Palarm2", -1},
        {"", -1},
        {"GzorvicgunZZ", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelmpropsRow(c.file), c.row) << c.file;
    }
    EXPECT_EQ(kelmpropsRow(nullptr), -1);
}

// A source keeps the case of the file name while losing the first letter, the closing Z and the
// underscores: PICBM_noseZ gives ICBMnose. Row 209 shows that a gun row may have its source in
// char/ instead of gun/.
TEST(KlpRows, SourcesDropTheLetterAroundAndTheUnderscores) {
    struct Case {
        int row;
        const char* source;
    } cases[] = {
        {0, "prop/alarm2"},
        {6, "prop/bridgeconsole1a"},
        {kelmpropsRow("PICBM_noseZ"), "prop/ICBMnose"},
        {kelmpropsRow("Pconsole_sev_QFaZ"), "prop/consolesevQFa"},
        {208, "prop/chrremotemine"},
        {209, "char/suitlfhand"},
        {228, "gun/zorvicgun"},
        {229, "gun/silverPPK"},
        {238, "gun/remotemine"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(kelmpropsSource(c.row), nullptr) << c.row;
        EXPECT_STREQ(kelmpropsSource(c.row), c.source) << c.row;
    }
    // Minus 1 is what kelmpropsRow gives for an unknown name, so its answer can be passed on
    // without a check; 239 is one past the last row.
    EXPECT_EQ(kelmpropsSource(-1), nullptr);
    EXPECT_EQ(kelmpropsSource(239), nullptr);
}

TEST(KlpRows, GunRowsAndRanges) {
    struct Case {
        int row, gun;
    } cases[] = {{-1, 0}, {0, 0}, {208, 0}, {209, 1}, {238, 1}, {239, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(kelmpropsRowIsGun(c.row), c.gun) << c.row;
    }
    EXPECT_EQ(kelmpropsRowData(239), nullptr);
    const KlPropRow* arm = kelmpropsRowData(209);
    const KlPropRow* ppk = kelmpropsRowData(kelmpropsRow("GwppkZ"));
    ASSERT_TRUE(arm && ppk);
    EXPECT_EQ(arm->scale, 1.0f);
    EXPECT_EQ(ppk->scale, 0.212766f);
    // The w of GwppkZ is gone as well, so a source can't be worked out from the file name by one
    // rule alone.
    EXPECT_STREQ(ppk->source, "gun/ppk");
    // Both rows keep the axes in order, unflipped and with zero offsets, so scale is the only
    // placement value in which they differ.
    for (const KlPropRow* r : {arm, ppk}) {
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(r->perm[c], c);
            EXPECT_EQ(r->sign[c], 1);
            EXPECT_EQ(r->conc[c], 0.0f);
            EXPECT_EQ(r->voskc[c], 0.0f);
        }
    }
}

TEST(KlpRows, HeldItemsLieOnTheirSide) {
    // The door decoder and the 25 held weapons and mines from PchrwppkZ on.
    int held = 0;
    for (int r = 0; r < KLP_PROP_ROWS; r++) {
        const KlPropRow* row = kelmpropsRowData(r);
        // Swapping the first two axes alone would mirror the model; the one negative sign makes it
        // a quarter turn about the third axis.
        const bool side = row->perm[0] == 1 && row->perm[1] == 0 && row->perm[2] == 2 && row->sign[0] == 1 &&
                          row->sign[1] == -1 && row->sign[2] == 1;
        const bool plain = row->perm[0] == 0 && row->perm[1] == 1 && row->perm[2] == 2 && row->sign[0] == 1 &&
                           row->sign[1] == 1 && row->sign[2] == 1;
        EXPECT_TRUE(side || plain) << row->file;
        held += side ? 1 : 0;
        EXPECT_EQ(side, r == 129 || r >= 184) << row->file;
        EXPECT_EQ(std::string(row->source).rfind("prop/", 0), 0u) << row->file;
    }
    // Row 129 plus rows 184 to 208 make 1 + 25, so the total also pins KLP_PROP_ROWS at 209.
    EXPECT_EQ(held, 26);
}

TEST(KlpRows, OnlyMeasuredRowsCarryAPlacement) {
    const KlPropRow* alarm = kelmpropsRowData(0);
    EXPECT_EQ(alarm->scale, 7.01461f);
    EXPECT_EQ(alarm->conc[0], -960.13f);
    EXPECT_EQ(alarm->conc[1], -1958.24f);
    EXPECT_EQ(alarm->conc[2], 36.08f);
    const KlPropRow* ppk = kelmpropsRowData(184);
    EXPECT_EQ(ppk->scale, 0.23791f);
    EXPECT_EQ(ppk->conc[1], -288.47f);
    // A scale the table only gives roughly, and no centre: not calibrated.
    EXPECT_EQ(kelmpropsRowData(kelmpropsRow("Pammo_crate1Z"))->scale, 0.0f);
    EXPECT_EQ(kelmpropsRowData(kelmpropsRow("Pstool1Z"))->scale, 0.0f);
}

} // namespace
