// The table patches of an active mod on doubles of the game's tables: the texture table, the
// stage table, the weapon model buffer sizes, the weapon and ammunition numbers and the body
// and head lists. Each patch is shown with a good row, a row outside its table and an empty
// table, and the patches log in their order of application.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fileentry.h"
#include "fixtures.h"
#include "game/chr/chr_tables.h"
#include "game/model/modelfile.h"
#include "game/player/hand_model.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/levelinfo.h"
#include "game/tex/texpool.h"
#include "mods/rommod.h"
#include "mods/rommod_apply.h"
#include "mods/rommod_state.h"
#include "region.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Exercises the table patches without a mod on disk: a test fills the loader's s_ variables
// itself, runs rommodPatchTable through patch(), and compares the game's tables and the log. The
// base fixture saves the tables, marks a mod active that has no rows, and puts the tables back
// afterwards. A patch runs once per activation, so a test that needs a second one calls
// rommodResetState and sets s_active again before filling in rows. kImagesJpn is the segment
// address from which the texture tests measure the band copy's distance.
constexpr u32 kImagesJpn = 0x108F9050;

// An active mod with no rows; each test adds the rows it needs and restores the game's tables.
struct RommodTablePatch : ::testing::Test {
    // Textures, lists and model tables are saved as pointers, because their patches put another
    // table in place. Stage rows, ammunition and the knife record are written in place, so those
    // are saved as full copies.
    image_entry* savedTex = g_Textures;
    s32 savedTexCount = g_TexturesCount;
    levelentry savedLevels[kLevelInfoRows];
    u32 savedItemBuf[2] = {size_item_buffer[0], size_item_buffer[1]};
    AmmoStats savedAmmo[kAmmoTypes];
    WeaponStats savedKnife = knife_stats;
    s32* savedBodies = list_of_bodies;
    s32* savedMale = random_male_heads;
    s32* savedFemale = random_female_heads;
    ItemModelFileRecord* savedProps = PitemZ_entries;
    s32 savedPropCount = g_PitemZCount;
    ChrModelFileRecord* savedChrs = c_item_entries;

    RommodTablePatch() {
        memcpy(savedLevels, levelinfotable, sizeof savedLevels);
        memcpy(savedAmmo, ammo_related, sizeof savedAmmo);
        // Reset comes first, so that nothing left by an earlier test counts as part of this mod,
        // and only then is the mod marked active.
        rommodResetState();
        s_active = 1;
        // The name appears in the log's closing line, where one test looks for it.
        snprintf(s_name, sizeof s_name, "%s", "tables");
    }
    ~RommodTablePatch() override {
        rommodResetState();
        // Pointer and count go back together, since a count belonging to another table would not
        // match the rows.
        texSetTextureTable(savedTex, savedTexCount);
        memcpy(levelinfotable, savedLevels, sizeof savedLevels);
        size_item_buffer[0] = savedItemBuf[0];
        size_item_buffer[1] = savedItemBuf[1];
        memcpy(ammo_related, savedAmmo, sizeof savedAmmo);
        knife_stats = savedKnife;
        list_of_bodies = savedBodies;
        random_male_heads = savedMale;
        random_female_heads = savedFemale;
        PitemZ_entries = savedProps;
        g_PitemZCount = savedPropCount;
        c_item_entries = savedChrs;
    }
    // Returns everything the patches wrote to stderr; the tables themselves are changed as a side
    // effect.
    static std::string patch() {
        return tst::stderrOf([] { rommodPatchTable(); });
    }
};

// ---- texture table ----

struct RommodTexturePatch : RommodTablePatch {
    void words(std::vector<u32> w, uintptr_t base, u32 band) {
        s_texWords = std::move(w);
        // Counts s_texWords and not `w`, which has been moved from by now.
        s_texCount = static_cast<int>(s_texWords.size());
        s_texBase = base;
        s_texBandSize = band;
    }
};

TEST_F(RommodTexturePatch, RowsRunFromTheBandCopyWithTheirClassBits) {
    // The segment address used here belongs to one region only, so another build must stop at this
    // line.
    ASSERT_FALSE(g_region.pal);
    // Sizes 0x10, 0x8 and 0x4 (bit 23 is not part of a size); band copy 0x1000 past the segment.
    words({0x01000010, 0x20000008, 0x00800004}, kImagesJpn + 0x1000, 0x20);
    const std::string log = patch();
    EXPECT_THAT(log, HasSubstr("[INFO ] rommod: texture table patched (3 textures, band copy at 0x108FA050, "
                               "delta 0x1000)\n"));
    ASSERT_EQ(g_TexturesCount, 4097) << "at least 4,097 rows";
    ASSERT_NE(g_Textures, savedTex);
    // Each row is the class bits of its word joined with a running offset that starts at the
    // delta. The offsets go 0x1000, then 0x1010 after size 0x10, then 0x1018 after 8, and end at
    // 0x101C after 4.
    EXPECT_EQ(g_Textures[0].word0, 0x01001000u);
    EXPECT_EQ(g_Textures[1].word0, 0x20001010u);
    EXPECT_EQ(g_Textures[2].word0, 0x00001018u);
    EXPECT_EQ(g_Textures[3].word0, 0x0000101Cu) << "rows past the words hold the running offset";
    EXPECT_EQ(g_Textures[4096].word0, 0x0000101Cu);
    for (int i : {0, 1, 2, 3, 4096}) {
        EXPECT_EQ(g_Textures[i].word1, 0u);
    }
    EXPECT_EQ(rommodTextureCap(3001), 3001u) << "3 textures do not raise the cap";
}

TEST_F(RommodTexturePatch, ALargeTableRaisesTheCap) {
    // The copy lies exactly on the segment, so the delta is 0 and row i holds just i * 8.
    words(std::vector<u32>(5000, 8), kImagesJpn, 5000 * 8);
    patch();
    // One row more than there are words, for the offset at which the last texture ends.
    EXPECT_EQ(g_TexturesCount, 5001);
    EXPECT_EQ(g_Textures[4999].word0, 4999u * 8);
    EXPECT_EQ(rommodTextureCap(3001), 5000u);
}

// Offsets have 24 bits, so 0xFFFFFF is the highest. The first case reaches 0x1000000. The second
// lies 8 bytes before the segment, and its delta wraps to 0xFFFFFFF8. In the third the band ends
// at 0xFFFF10, but its two sizes add 0xFFFFFE and would carry the running offset to 0x1FFFEFE.
TEST_F(RommodTexturePatch, ACopyOutOfReachKeepsTheGameTable) {
    struct Case {
        uintptr_t base;
        u32 band;
        std::vector<u32> w;
        const char* line;
    };
    const Case cases[] = {
        // 0xFFFF00 + 0x100 ends 16 MiB past the segment start.
        {kImagesJpn + 0xFFFF00, 0x100, {0x10}, "(delta 0xFFFF00 + 0x100)"},
        {kImagesJpn - 8, 0x10, {0x10}, "(delta 0xFFFFFFF8 + 0x10)"},
        // The band fits but the sizes would run the offsets past 24 bits.
        {kImagesJpn + 0xFFFF00, 0x10, {0x7FFFFF, 0x7FFFFF}, "(delta 0xFFFF00 + 0x10)"},
    };
    for (const Case& c : cases) {
        // Each case needs a new activation, since the one before it has used up its patch.
        rommodResetState();
        s_active = 1;
        words(c.w, c.base, c.band);
        const std::string log = patch();
        EXPECT_THAT(log, HasSubstr(std::string("[ERROR] rommod: texture band copy out of 24-bit reach ") +
                                   c.line + "; keeping vanilla textures\n"));
        EXPECT_EQ(g_Textures, savedTex);
        EXPECT_EQ(g_TexturesCount, savedTexCount);
        EXPECT_EQ(rommodTextureCap(3001), 3001u);
        EXPECT_THAT(log, HasSubstr("rommod: table patched (0 entries")) << "the other patches still run";
    }
}

TEST_F(RommodTexturePatch, NoWordsOrNoCopyLeavesTheTable) {
    // No words but an address, then below two words with address 0: either half missing must skip
    // the patch without a log line.
    words({}, kImagesJpn, 0);
    EXPECT_THAT(patch(), Not(HasSubstr("texture")));
    rommodResetState();
    s_active = 1;
    words({8, 8}, 0, 16);
    EXPECT_THAT(patch(), Not(HasSubstr("texture")));
    EXPECT_EQ(g_Textures, savedTex);
}

// ---- model headers through sidecar rows ----

TEST_F(RommodTablePatch, ASidecarRowSetsItsCompiledHeadersCounts) {
    const s32 savedMax = file_entry_max;
    const fileentry savedRows[3] = {file_resource_table[6], file_resource_table[7], file_resource_table[726]};
    // Makes 729 the last valid row and 730 the first one outside the table.
    file_entry_max = 730;
    ModelFileHeader h7{}, h6{}, h726{};
    // Starts at 5, so that a count written by mistake would be noticed.
    h6.numSwitches = 5;
    rommod_header_slot[7] = &h7;
    rommod_header_slot[6] = &h6;
    rommod_header_slot[726] = &h726;
    // The address is only stored in the rows, never read through, so it need not be mapped.
    s_sideBase = 0x40000000;
    s_sidecars = {{0, 7, 0, 16, 3, 9, std::nullopt, 0},
                  {1, 8, 16, 16, 2, 2, std::nullopt, 0},    // no compiled header for row 8
                  {2, 6, 32, 16, -1, 4, std::nullopt, 0},   // counts not given
                  {3, 726, 48, 16, 1, 1, std::nullopt, 0},  // the last row with a slot
                  {4, 729, 64, 16, 1, 1, std::nullopt, 0},  // past the slots
                  {5, 730, 64, 16, 1, 1, std::nullopt, 0}}; // outside the file table
    const std::string log = patch();
    EXPECT_THAT(log, HasSubstr("[WARN ] rommod: 1 row(s) outside the file table ignored\n"));
    // Five of the six sidecars fall inside the table, but only rows 7 and 726 have both a header
    // slot and their counts, which gives 2 headers.
    EXPECT_THAT(log, HasSubstr("[INFO ] rommod: table patched (5 entries, 2 model headers, for 'tables')\n"));
    EXPECT_EQ(h7.numSwitches, 3);
    EXPECT_EQ(h7.numtextures, 9);
    EXPECT_EQ(h726.numSwitches, 1);
    EXPECT_EQ(h6.numSwitches, 5);
    // The sidecar does give 4 textures, but its switch count is -1, so neither count is written.
    EXPECT_EQ(h6.numtextures, 0);
    EXPECT_EQ(file_resource_table[7].hw_address, 0x40000000u);
    // The slots point at headers on this function's stack and must be cleared before it returns.
    rommod_header_slot[6] = rommod_header_slot[7] = rommod_header_slot[726] = nullptr;
    file_resource_table[6] = savedRows[0];
    file_resource_table[7] = savedRows[1];
    file_resource_table[726] = savedRows[2];
    file_entry_max = savedMax;
}

// ---- prop and character model tables ----

ModelSkeleton* skel(int i) {
    // Four distinct addresses stand in as skeletons. They are only compared, never used as a
    // ModelSkeleton, so what lies behind them does not matter.
    static int s[4];
    return reinterpret_cast<ModelSkeleton*>(&s[i]);
}

rommodModelRow modelRow(const char* name, u32 sk) {
    // The four counts are 1, 2, 3 and 4, so that a value copied into the wrong header field shows
    // up.
    return {name, 2.0f, 5.5f, 0.5f, sk, 1, 2, 3, 4, 1, 1};
}

struct RommodModelTables : RommodTablePatch {
    ModelFileHeader vh[3]{};
    ItemModelFileRecord props[4]{};
    ChrModelFileRecord chrs[3]{};
    // Both tables end with a row whose header is null. The first character row uses vh[1] and not
    // vh[0], so a skeleton taken by row number instead of through the header would be wrong.
    RommodModelTables() {
        vh[0].Skeleton = skel(0);
        vh[1].Skeleton = skel(1);
        vh[2].Skeleton = skel(2);
        props[0] = {&vh[0], const_cast<char*>("pa"), 1.0f};
        props[1] = {&vh[1], const_cast<char*>("pb"), 1.0f};
        props[2] = {&vh[2], const_cast<char*>("pc"), 1.0f};
        props[3] = {nullptr, const_cast<char*>(""), 1.0f};
        chrs[0] = {&vh[1], const_cast<char*>("ca"), 1.0f, 0.0f, 1, 1, {0, 0}};
        chrs[1] = {&vh[2], const_cast<char*>("cb"), 1.0f, 0.0f, 0, 0, {0, 0}};
        chrs[2] = {nullptr, nullptr, 1.0f, 0.0f, 0, 0, {0, 0}};
    }
};

TEST_F(RommodModelTables, ThePropTableIsRebuiltOnTheGamesSkeletons) {
    PitemZ_entries = props;
    g_PitemZCount = 4;
    // Row 2 repeats id 10; the table's own skeletons for 10 and 20 are row 0's and row 1's.
    s_propTbl.vanSkel = {10, 20, 10};
    // vanSkel[i] is the id of the skeleton in the game's row i. Id 20 therefore leads to row 1 and
    // its skeleton, while 99 is in no row and is counted as unmapped.
    s_propTbl.rows = {modelRow("Pnew1", 20), modelRow("Pnew2", 99)};
    const std::string log = patch();
    EXPECT_THAT(log,
                HasSubstr("[INFO ] rommod: item table rebuilt (2 props, 2 skeletons mapped, 1 unmapped)\n"));
    ASSERT_NE(PitemZ_entries, props);
    // The two rows of the mod plus a closing row.
    EXPECT_EQ(g_PitemZCount, 3);
    const ItemModelFileRecord* t = PitemZ_entries;
    ASSERT_NE(t[0].header, nullptr);
    EXPECT_EQ(t[0].header->Skeleton, skel(1));
    EXPECT_EQ(t[0].header->BoundingVolumeRadius, 5.5f);
    EXPECT_EQ(t[0].header->numSwitches, 1);
    EXPECT_EQ(t[0].header->numMatrices, 2);
    EXPECT_EQ(t[0].header->numRecords, 3);
    EXPECT_EQ(t[0].header->numtextures, 4);
    EXPECT_STREQ(t[0].filename, "Pnew1");
    EXPECT_EQ(t[0].scale, 2.0f);
    EXPECT_EQ(t[1].header->Skeleton, skel(0)) << "an unknown id takes the first mapped skeleton";
    EXPECT_EQ(t[2].header, nullptr);
    EXPECT_STREQ(t[2].filename, "");
    EXPECT_EQ(t[2].scale, 1.0f);
    // The new rows have headers of their own; only the skeleton pointers are shared with the
    // game's table.
    EXPECT_EQ(vh[0].numSwitches, 0) << "the game's headers are not touched";
}

TEST_F(RommodModelTables, OnlyTheGamesRowsInUseAreMapped) {
    PitemZ_entries = props;
    g_PitemZCount = 1; // row 1 is past the count
    // Five ids are given for a table of four rows with one in use. The walk has to stop at the
    // count, or it would read past the end of props.
    s_propTbl.vanSkel = {10, 20, 30, 40, 50};
    s_propTbl.rows = {modelRow("P", 20)};
    EXPECT_THAT(patch(), HasSubstr("item table rebuilt (1 props, 1 skeletons mapped, 1 unmapped)"));
    // Id 20 belongs to row 1, which is not in use, so the fallback to the first mapped skeleton
    // applies.
    EXPECT_EQ(PitemZ_entries[0].header->Skeleton, skel(0));
}

TEST_F(RommodModelTables, AnEmptyPropTableIsKept) {
    PitemZ_entries = nullptr;
    g_PitemZCount = 0;
    s_propTbl.vanSkel = {10};
    s_propTbl.rows = {modelRow("P", 10)};
    const std::string log = patch();
    // With no skeleton mapped there is nothing to fall back on, so the whole table is kept and not
    // rebuilt with null skeletons.
    EXPECT_THAT(log, HasSubstr("[ERROR] rommod: no prop skeletons mapped; keeping vanilla props\n"));
    EXPECT_EQ(PitemZ_entries, nullptr);
    EXPECT_EQ(g_PitemZCount, 0);
    EXPECT_THAT(log, HasSubstr("rommod: table patched (")) << "the other patches still run";
}

TEST_F(RommodModelTables, TheCharacterTableIsRebuiltWithItsOwnFields) {
    c_item_entries = chrs;
    // This table has no count, so its end is the row with a null header.
    s_chrTbl.vanSkel = {7, 8, 9}; // the closing row ends the walk before id 9
    rommodModelRow r = modelRow("Cnew", 8);
    // male and head get different values, so swapping the two fields would be noticed; pov differs
    // from modelRow's 0.5 as well.
    r.male = 0;
    r.head = 1;
    r.pov = 0.25f;
    s_chrTbl.rows = {r};
    EXPECT_THAT(
        patch(),
        HasSubstr("[INFO ] rommod: guard list rebuilt (1 bodies/heads, 2 skeletons mapped, 0 unmapped)\n"));
    ASSERT_NE(c_item_entries, chrs);
    // Id 8 is that of the game's row 1, whose header is vh[2].
    EXPECT_EQ(c_item_entries[0].header->Skeleton, skel(2));
    EXPECT_STREQ(c_item_entries[0].filename, "Cnew");
    EXPECT_EQ(c_item_entries[0].pov, 0.25f);
    EXPECT_EQ(c_item_entries[0].isMale, 0);
    EXPECT_EQ(c_item_entries[0].hasHead, 1);
    EXPECT_EQ(c_item_entries[1].header, nullptr);
    EXPECT_EQ(c_item_entries[1].scale, 1.0f);
}

TEST_F(RommodModelTables, AnEmptyCharacterTableIsKept) {
    // Points at the closing row, which makes the table empty from its first entry.
    c_item_entries = &chrs[2];
    s_chrTbl.vanSkel = {7};
    s_chrTbl.rows = {modelRow("C", 7)};
    EXPECT_THAT(patch(), HasSubstr("[ERROR] rommod: no chr skeletons mapped; keeping vanilla bodies\n"));
    EXPECT_EQ(c_item_entries, &chrs[2]);
}

// ---- stage table ----

TEST_F(RommodTablePatch, StageRowsAreMatchedByNumberUpToTheClosingRow) {
    // Clears the real stages first, so that only the numbers set below can match.
    for (levelentry& e : levelinfotable) {
        e = {LEVELID_NONE, nullptr, nullptr, 0, 0, 0};
    }
    levelinfotable[3].levelID = 33;
    levelinfotable[10].levelID = 34;
    levelinfotable[12].levelID = LEVELID_MAX; // the closing row ends the scan
    // This stage is in the mod's list, but it lies behind the closing row and must not be reached.
    levelinfotable[20].levelID = 35;
    s_levels = {{33, "bg_dam", "stan_dam", 1.25f, 2.5f, 0.75f},
                {35, "bg_x", "stan_x", 3.0f, 3.0f, 3.0f},
                {12, "bg_y", "stan_y", 4.0f, 4.0f, 4.0f}};
    // Only stage 33 is found. Stage 35 is hidden behind the closing row, and 12 is an index in the
    // table but no stage's number, which shows that matching does not go by index.
    EXPECT_THAT(patch(), HasSubstr("[INFO ] rommod: level table patched (1/3 rows)\n"));
    EXPECT_STREQ(levelinfotable[3].bg_seg_filename, "bg_dam");
    EXPECT_STREQ(levelinfotable[3].bg_stan_filename, "stan_dam");
    EXPECT_EQ(levelinfotable[3].levelscale, 1.25f);
    EXPECT_EQ(levelinfotable[3].visibility, 2.5f);
    EXPECT_EQ(levelinfotable[3].unknownfloat, 0.75f);
    EXPECT_EQ(levelinfotable[20].bg_seg_filename, nullptr) << "past the closing row";
    // Stage 34 is within the scan, but the mod has no row for it.
    EXPECT_EQ(levelinfotable[10].bg_seg_filename, nullptr);
}

TEST_F(RommodTablePatch, AnEmptyStageTableTakesNoRow) {
    // There is no closing row either, so the scan has to end at the table's own size.
    for (levelentry& e : levelinfotable) {
        e = {LEVELID_NONE, nullptr, nullptr, 0, 0, 0};
    }
    s_levels = {{33, "bg", "stan", 1, 1, 1}};
    EXPECT_THAT(patch(), HasSubstr("[INFO ] rommod: level table patched (0/1 rows)\n"));
    for (const levelentry& e : levelinfotable) {
        EXPECT_EQ(e.bg_seg_filename, nullptr);
    }
    // A second activation, this time with no stage rows, which must leave the line out instead of
    // logging 0/0.
    rommodResetState();
    s_active = 1;
    EXPECT_THAT(patch(), Not(HasSubstr("level table"))) << "no rows, no line";
}

// ---- weapon model buffers ----

TEST_F(RommodTablePatch, ALargerItemBufferSetsBothSizes) {
    // One byte above the default; rounding up to a multiple of 64 gives 0x23040.
    s_itemBufReq = 0x23001;
    EXPECT_THAT(patch(),
                HasSubstr("[INFO ] rommod: tolvview/weapon model buffer raised 0x23000 -> 0x23040\n"));
    EXPECT_EQ(size_item_buffer[0], 0x23040u);
    EXPECT_EQ(size_item_buffer[1], 0x23040u);
    EXPECT_EQ(rommodItemBufSize(), 0x23040u);
}

TEST_F(RommodTablePatch, ASmallerItemBufferKeepsTheSizes) {
    // Exactly the default, the largest request that still changes nothing.
    s_itemBufReq = 0x23000;
    EXPECT_THAT(patch(), Not(HasSubstr("weapon model buffer")));
    EXPECT_EQ(size_item_buffer[0], 0x23000u);
    EXPECT_EQ(size_item_buffer[1], 0x23000u);
}

// ---- weapon and ammunition numbers ----

rommodWeaponCfgRow weaponRow(int item, std::initializer_list<std::pair<int, f32>> keys) {
    // Zeroed, so each key counts as not given until the loop marks it.
    rommodWeaponCfgRow r{};
    r.item = item;
    for (const auto& [k, v] : keys) {
        // The mark is kept apart from the value, so that a given 0 can be told from a missing key.
        r.have[k] = 1;
        r.val[k] = v;
    }
    return r;
}

TEST_F(RommodTablePatch, WeaponKeysGivenAreWrittenToTheItemsRecord) {
    // No key for Sway is given below, so a patch that wrote the whole record would turn this into
    // 0.
    knife_stats.Sway = 9.0f;
    // Item 2 leads to knife_stats. The values arrive as floats and are converted to each field's
    // type.
    s_weaponCfg = {weaponRow(2, {{WCFG_MAGSIZE, 12},
                                 {WCFG_AUTOFIRINGRATE, 200},
                                 {WCFG_SINGLEFIRINGRATE, -3},
                                 {WCFG_OBJECTSSHOOTTHROUGH, 1},
                                 {WCFG_ZOOM, 1.5f},
                                 {WCFG_FORCEOFIMPACT, 0.25f},
                                 {WCFG_AMMOTYPE, 7}})};
    s_ammoCfg = {{3, 200}};
    EXPECT_THAT(patch(), HasSubstr("[INFO ] rommod: modconfig applied (1 weapon, 1 ammo override(s))\n"));
    const WeaponStats& s = knife_stats;
    EXPECT_EQ(s.MagSize, 12);
    // 200 would come back as -56 from a signed byte, and the -3 below as 253 from an unsigned one,
    // so the pair checks the sign of both fields.
    EXPECT_EQ(s.AutomaticFiringRate, 200);
    EXPECT_EQ(s.SingleFiringRate, -3);
    EXPECT_EQ(s.ObjectsShootThrough, 1);
    EXPECT_EQ(s.Zoom, 1.5f);
    EXPECT_EQ(s.ForceOfImpact, 0.25f);
    EXPECT_EQ(s.AmmoType, 7);
    EXPECT_EQ(s.Sway, 9.0f) << "a key not given is kept";
    EXPECT_EQ(ammo_related[3].MaxAmmo, 200u);
}

TEST_F(RommodTablePatch, WeaponAndAmmoRowsOutsideTheirTablesAreSkipped) {
    // One index past the end and one negative, for weapons here and for ammunition below.
    s_weaponCfg = {weaponRow(89, {{WCFG_MAGSIZE, 1}}), weaponRow(-1, {{WCFG_MAGSIZE, 1}})};
    s_ammoCfg = {{30, 5}, {-1, 5}};
    const std::string log = patch();
    // Skipped rows are not counted, and with no row applied the line is left out.
    EXPECT_THAT(log, Not(HasSubstr("modconfig applied")));
    EXPECT_EQ(default_weaponstats.MagSize, 0) << "no row lands on the neutral record";
    for (s32 i = 0; i < kAmmoTypes; i++) {
        EXPECT_EQ(ammo_related[i].MaxAmmo, savedAmmo[i].MaxAmmo) << i;
    }
}

// ---- body and head lists ----

TEST_F(RommodTablePatch, TheModsListsOutliveItsState) {
    // The lists carry no length; -1 marks their end and has to be copied with them.
    s_bodies = {4, 7, -1};
    s_femaleHeads = {9, -1};
    random_male_heads = nullptr;
    EXPECT_THAT(patch(), HasSubstr("[INFO ] rommod: body/head lists replaced\n"));
    // The mod's state goes (its storage freed); the game keeps reading its lists.
    rommodResetState();
    // Swapping with an empty vector gives the memory back, which clear() need not do. Had the game
    // been given pointers into these vectors, the reads below would touch freed memory.
    std::vector<s32>().swap(s_bodies);
    std::vector<s32>().swap(s_femaleHeads);
    ASSERT_NE(list_of_bodies, nullptr);
    EXPECT_EQ(list_of_bodies[0], 4);
    EXPECT_EQ(list_of_bodies[1], 7);
    EXPECT_EQ(list_of_bodies[2], -1);
    ASSERT_NE(random_female_heads, nullptr);
    EXPECT_EQ(random_female_heads[0], 9);
    EXPECT_EQ(random_female_heads[1], -1);
    EXPECT_EQ(random_male_heads, nullptr) << "a list the mod does not give is kept";
}

TEST_F(RommodTablePatch, NoListsNoChange) {
    // Set to null so that any list put in its place would be noticed.
    list_of_bodies = nullptr;
    EXPECT_THAT(patch(), Not(HasSubstr("body/head")));
    EXPECT_EQ(list_of_bodies, nullptr);
}

// ---- order ----

TEST_F(RommodTablePatch, PatchesLogInTheirOrderOnce) {
    // Gives one row to each kind of patch that the list below expects, so that each of them has a
    // reason to log.
    s_texWords = {8};
    s_texCount = 1;
    s_texBase = kImagesJpn;
    levelinfotable[0].levelID = 33;
    s_levels = {{33, "b", "s", 1, 1, 1}};
    s_itemBufReq = 0x30000;
    s_ammoCfg = {{1, 10}};
    s_bodies = {1, -1};
    const std::string log = patch();
    const char* order[] = {"texture table patched", "level table patched",      "weapon model buffer raised",
                           "modconfig applied",     "body/head lists replaced", "table patched (0 entries"};
    size_t at = 0;
    for (const char* line : order) {
        // Each search starts where the last line was found, so a line logged too early is not
        // found and fails the test.
        const size_t p = log.find(line, at);
        ASSERT_NE(p, std::string::npos) << line << " after offset " << at << " in\n" << log;
        at = p;
    }
    EXPECT_EQ(patch(), "") << "once per activation";
}

} // namespace
