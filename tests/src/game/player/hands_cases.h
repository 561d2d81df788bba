/*
 * Sets up one player's two hands in a known state, steps the game a frame at a time and compares
 * shots, sounds, ammunition and weapon states with fixed numbers. The table tests and the sampler
 * tests need no player: they read the global weapon records or call the sampler directly. The rest
 * go through the Hands fixture, where hold() writes a weapon straight into a hand, frame()
 * advances the clocks and runs gunTickGameplay, and run() turns a trigger pattern into the frame
 * numbers of the shots. The records, the current player and the sound observer are globals shared
 * by the whole test program, so whatever a test changes in them must be put back or set up afresh.
 */
#pragma once
// The hands in both regions: the weapon rows, the model slot, the state machine's timings,
// the ammunition arithmetic and the keyframe sampler. Each region's test file includes this;
// expected values read the region where the two programs differ.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/player/ammo.h"
#include "game/player/gun_keyframes.h"
#include "game/player/hand_model.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/player/weapon_change.h"
#include "game/player/weapon_stats.h"
#include "game/prop/pickup.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "players.h"
#include "region.h"

// Spies: the weapon pickup's sound and message are noted with the item (this header is
// included once per test program).
void set_sound_effect_for_weapontype_collection(s32 item) {
    // The trace entry reads as this name, a space and the item number; the weapon case test counts
    // exactly that text, so the string and the test have to change together.
    frameTraceNoteArg("set_sound_effect_for_weapontype_collection", item);
}
void display_text_for_weapon_in_lower_left_corner(s32 item) {
    frameTraceNoteArg("display_text_for_weapon_in_lower_left_corner", item);
}
namespace hands {

// One region per test program: it selects the expected value wherever a test writes two. Several
// PAL tick counts are five sixths of the JP ones, such as 5 for 6, 200 for 240 and 250 for 300.
const bool kPal = g_region.pal;

// ---- the weapon rows ----

struct Row {
    // Goes into SCOPED_TRACE, so a failed comparison in the shared loop says which record it came
    // from.
    const char* name;
    // Points at the live record the game code reads, not at a copy, so a test that edits a record
    // changes what this row sees.
    const WeaponStats* rec;
    s32 item; // -1: the neutral record
    // Both sound rates are kept in each row but only the running region's one is compared: the
    // Skorpion has 11 for JP and 9 for PAL, while the FN P90 has 2 for both.
    s32 ammo, mag, autoRate, single, through, soundRateJp, soundRatePal, sound;
    f32 damage, inaccuracy, zoom, sway;
    // Signed bytes, because several rows hold -1 in the first place.
    s8 b44[4];
    u32 flags;
};
// Rows are filled by position, so a field added to or moved in Row must be added or moved in each
// row here as well; two neighbouring integers swapped by mistake would still compile.
const Row kRows[] = {
    {"default_weaponstats",
     &default_weaponstats,
     -1,
     AMMO_NONE,
     0,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x110},
    {"fist_stats",
     &fist_stats,
     1,
     AMMO_NONE,
     0,
     255,
     6,
     1,
     0,
     0,
     0,
     2.0f,
     0.0f,
     0.0f,
     1.0f,
     {0, 0, 0, 0},
     0x64D91},
    {"knife_stats",
     &knife_stats,
     2,
     AMMO_NONE,
     0,
     255,
     6,
     1,
     0,
     0,
     0,
     3.0f,
     0.0f,
     0.0f,
     1.0f,
     {0, 0, 0, 0},
     0x160D91},
    {"throwknife_stats",
     &throwknife_stats,
     3,
     AMMO_KNIFE,
     1,
     255,
     6,
     1,
     0,
     0,
     0,
     3.0f,
     0.0f,
     0.0f,
     1.0f,
     {0, 0, 0, 0},
     0x560D83},
    {"wppk_stats",
     &wppk_stats,
     4,
     AMMO_9MM,
     7,
     255,
     16,
     1,
     0,
     0,
     0x6B,
     1.0f,
     1.0f,
     0.0f,
     1.0f,
     {0, 3, 8, 4},
     0x170FB9},
    {"wppksil_stats",
     &wppksil_stats,
     5,
     AMMO_9MM,
     7,
     255,
     16,
     1,
     0,
     0,
     0x2E,
     1.0f,
     3.0f,
     0.0f,
     1.0f,
     {0, 3, 8, 4},
     0x170FB9},
    {"tt33_stats",
     &tt33_stats,
     6,
     AMMO_9MM,
     8,
     255,
     16,
     1,
     0,
     0,
     0x70,
     1.0f,
     6.0f,
     0.0f,
     1.0f,
     {0, 3, 8, 4},
     0x170FB9},
    {"skorpion_stats",
     &skorpion_stats,
     7,
     AMMO_9MM,
     20,
     3,
     0,
     1,
     11,
     9,
     0x6A,
     0.6f,
     15.0f,
     0.0f,
     1.0f,
     {6, 0, 0, 0},
     0x170B79},
    {"ak47_stats",
     &ak47_stats,
     8,
     AMMO_RIFLE,
     30,
     3,
     0,
     1,
     4,
     3,
     0x6D,
     1.0f,
     10.0f,
     30.0f,
     1.0f,
     {6, 0, 12, 4},
     0x171A7C},
    {"uzi_stats",
     &uzi_stats,
     9,
     AMMO_9MM,
     32,
     2,
     0,
     1,
     4,
     3,
     0x6E,
     1.0f,
     9.0f,
     0.0f,
     1.0f,
     {6, 0, 18, 6},
     0x171B79},
    {"mp5k_stats",
     &mp5k_stats,
     10,
     AMMO_9MM,
     30,
     3,
     0,
     1,
     4,
     3,
     0x75,
     1.0f,
     7.0f,
     0.0f,
     1.0f,
     {6, 0, 18, 6},
     0x171A79},
    {"mp5ksil_stats",
     &mp5ksil_stats,
     11,
     AMMO_9MM,
     30,
     3,
     0,
     1,
     4,
     3,
     0x2E,
     1.0f,
     9.0f,
     0.0f,
     1.0f,
     {6, 0, 18, 6},
     0x171A79},
    {"spectre_stats",
     &spectre_stats,
     12,
     AMMO_9MM,
     50,
     3,
     0,
     1,
     4,
     3,
     0x6D,
     1.4f,
     12.0f,
     0.0f,
     1.0f,
     {6, 0, 12, 4},
     0x171A79},
    {"m16_stats",
     &m16_stats,
     13,
     AMMO_RIFLE,
     30,
     2,
     0,
     2,
     5,
     4,
     0x71,
     1.4f,
     6.0f,
     20.0f,
     0.5f,
     {8, 2, 18, 6},
     0x171A7C},
    {"fnp90_stats",
     &fnp90_stats,
     14,
     AMMO_9MM,
     80,
     2,
     0,
     3,
     2,
     2,
     0xFD,
     1.8f,
     6.0f,
     0.0f,
     1.0f,
     {3, 0, 8, 4},
     0x171A78},
    {"shotgun_stats",
     &shotgun_stats,
     15,
     AMMO_SHOTGUN,
     5,
     255,
     10,
     1,
     0,
     0,
     0x79,
     0.4f,
     20.0f,
     0.0f,
     1.0f,
     {12, 8, 18, 8},
     0x170AF9},
    {"autoshot_stats",
     &autoshot_stats,
     16,
     AMMO_SHOTGUN,
     5,
     255,
     10,
     1,
     0,
     0,
     0x74,
     0.6f,
     16.0f,
     0.0f,
     1.0f,
     {12, 8, 18, 8},
     0x170AF9},
    {"sniperrifle_stats",
     &sniperrifle_stats,
     17,
     AMMO_RIFLE,
     8,
     255,
     16,
     1,
     0,
     0,
     0x2E,
     1.0f,
     0.0f,
     15.0f,
     0.25f,
     {0, 0, 0, 0},
     0x178A70},
    {"ruger_stats",
     &ruger_stats,
     18,
     AMMO_MAGNUM,
     6,
     255,
     20,
     10,
     0,
     0,
     0x6F,
     2.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 16, 8},
     0x170FB9},
    {"zorvicgun_stats",
     &zorvicgun_stats,
     19,
     AMMO_ZGUN,
     1,
     255,
     0,
     1,
     0,
     0,
     0x75,
     100.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 8, 4},
     0x170F99},
    {"silverwppk_stats",
     &silverwppk_stats,
     20,
     AMMO_9MM,
     7,
     255,
     16,
     10,
     0,
     0,
     0x6B,
     2.0f,
     1.0f,
     0.0f,
     1.0f,
     {0, 3, 8, 4},
     0x170FB9},
    {"goldwppk_stats",
     &goldwppk_stats,
     21,
     AMMO_9MM,
     7,
     255,
     16,
     1,
     0,
     0,
     0x6B,
     100.0f,
     1.0f,
     0.0f,
     1.0f,
     {0, 3, 8, 4},
     0x170FB9},
    {"laser_stats",
     &laser_stats,
     22,
     AMMO_NONE,
     0,
     255,
     6,
     2,
     0,
     0,
     0xE4,
     2.0f,
     0.0f,
     0.0f,
     1.0f,
     {6, 6, 0, 6},
     0x170B99},
    {"watchlaser_stats",
     &watchlaser_stats,
     23,
     AMMO_WATCH_LASER,
     1000,
     255,
     0,
     1,
     0,
     0,
     0,
     2.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x600F91},
    {"grenadelaunch_stats",
     &grenadelaunch_stats,
     24,
     AMMO_GRENADEROUND,
     6,
     255,
     20,
     1,
     0,
     0,
     0x0C,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 16, 8},
     0x120AF1},
    {"rocketlaunch_stats",
     &rocketlaunch_stats,
     25,
     AMMO_ROCKETS,
     1,
     255,
     20,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     0.5f,
     {-1, 0, 0, 0},
     0x120FF1},
    {"grenade_stats",
     &grenade_stats,
     26,
     AMMO_GRENADE,
     1,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x422982},
    {"timedmine_stats",
     &timedmine_stats,
     27,
     AMMO_TIMEDMINE,
     1,
     255,
     6,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {0, 0, 0, 0},
     0x422D82},
    {"proximitymine_stats",
     &proximitymine_stats,
     28,
     AMMO_PROXMINE,
     1,
     255,
     6,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {0, 0, 0, 0},
     0x422D82},
    {"remotemine_stats",
     &remotemine_stats,
     29,
     AMMO_REMOTEMINE,
     1,
     255,
     6,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {0, 0, 0, 0},
     0x422D82},
    {"trigger_stats",
     &trigger_stats,
     30,
     AMMO_NONE,
     0,
     255,
     -1,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {0, 0, 0, 0},
     0x890},
    {"taser_stats",
     &taser_stats,
     31,
     AMMO_NONE,
     0,
     255,
     0,
     1,
     0,
     0,
     0x64,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x620F70},
    {"tank_stats",
     &tank_stats,
     32,
     AMMO_TANK,
     1,
     255,
     20,
     1,
     0,
     0,
     0x0B,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 120, 0, 120},
     0x76781},
    {"bombcase_stats",
     &bombcase_stats,
     33,
     AMMO_BOMBCASE,
     1,
     255,
     6,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {0, 0, 0, 0},
     0x402D82},
    {"plastique_stats",
     &plastique_stats,
     34,
     AMMO_PLASTIQUE,
     1,
     255,
     6,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {0, 0, 0, 0},
     0x422D82},
    {"flarepistol_stats",
     &flarepistol_stats,
     35,
     AMMO_FLARE,
     1,
     255,
     20,
     1,
     0,
     0,
     0x0C,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 16, 8},
     0xAF1},
    {"pitongun_stats",
     &pitongun_stats,
     36,
     AMMO_PITON,
     1,
     255,
     20,
     1,
     0,
     0,
     0x0C,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 16, 8},
     0xAF1},
    {"camera_stats",
     &camera_stats,
     40,
     AMMO_NONE,
     0,
     255,
     -1,
     1,
     0,
     0,
     0xF4,
     1.0f,
     0.0f,
     20.0f,
     1.0f,
     {-1, 0, 0, 0},
     0xA990},
    {"bug_stats",
     &bug_stats,
     47,
     AMMO_BUG,
     1,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x402982},
    {"microcamera_stats",
     &microcamera_stats,
     48,
     AMMO_MICRO_CAMERA,
     1,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x402982},
    {"watchmagnetattract_stats",
     &watchmagnetattract_stats,
     60,
     AMMO_WATCH_MAGNET,
     10,
     255,
     -1,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x602980},
    {"quillfernkey_stats",
     &quillfernkey_stats,
     61,
     AMMO_QFKEY,
     1,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x482982},
    {"Csuit_lf_handz_stats",
     &Csuit_lf_handz_stats,
     84,
     AMMO_NONE,
     0,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x110},
    {"joypad_stats",
     &joypad_stats,
     85,
     AMMO_NONE,
     0,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x110},
    {"null1_stats",
     &null1_stats,
     86,
     AMMO_ROCKETS,
     0,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x110},
    {"null2_stats",
     &null2_stats,
     87,
     AMMO_GRENADEROUND,
     0,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x110},
    {"token_stats",
     &token_stats,
     88,
     AMMO_TOKEN,
     0,
     255,
     0,
     1,
     0,
     0,
     0,
     1.0f,
     0.0f,
     0.0f,
     1.0f,
     {-1, 0, 0, 0},
     0x82182},
};

// Walks the table and compares field by field with EXPECT, so one wrong value does not hide the
// others in the same record.
TEST(HandRows, EveryRecordHoldsItsRow) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.rec->AmmoType, r.ammo);
        EXPECT_EQ(r.rec->MagSize, r.mag);
        EXPECT_EQ(r.rec->AutomaticFiringRate, r.autoRate);
        EXPECT_EQ(r.rec->SingleFiringRate, r.single);
        EXPECT_EQ(r.rec->ObjectsShootThrough, r.through);
        EXPECT_EQ(r.rec->SoundTriggerRate, kPal ? r.soundRatePal : r.soundRateJp);
        EXPECT_EQ(r.rec->Sound, r.sound);
        EXPECT_FLOAT_EQ(r.rec->DestructionAmount, r.damage);
        EXPECT_FLOAT_EQ(r.rec->Inaccuracy, r.inaccuracy);
        EXPECT_FLOAT_EQ(r.rec->Zoom, r.zoom);
        EXPECT_FLOAT_EQ(r.rec->Sway, r.sway);
        for (int i = 0; i < 4; i++) {
            // The index is printed on failure because the four bytes share one expression.
            EXPECT_EQ(r.rec->b44[i], r.b44[i]) << i;
        }
        EXPECT_EQ(r.rec->BitFlags, r.flags);
        // The neutral record has no item number of its own, so its row skips the lookup.
        if (r.item >= 0) {
            // Compares addresses, not contents: several records hold equal values, and a lookup
            // that landed on the wrong one of them would otherwise pass.
            EXPECT_EQ(get_ptr_item_statistics(r.item), r.rec);
        }
    }
}

TEST(HandRows, ItemsWithoutAModelAnswerFromTheNeutralRecord) {
    // Inclusive ranges of item numbers, so {0, 0} is a single item. Together they are the gaps
    // between the item numbers in kRows: 36 is followed by 40, 40 by 47, 48 by 60 and 61 by 84.
    const std::vector<std::pair<int, int>> noModel = {{0, 0}, {37, 39}, {41, 46}, {49, 59}, {62, 83}};
    for (int item = 0; item < ITEM_IDS_MAX; item++) {
        bool expected = false;
        for (auto [lo, hi] : noModel) {
            expected = expected || (item >= lo && item <= hi);
        }
        // Checked in both directions: an item outside the ranges must have the flag clear, so a
        // model dropped by accident fails here too.
        EXPECT_EQ(gitem_structs[item].has_no_model != 0, expected) << item;
        if (expected) {
            EXPECT_EQ(get_ptr_item_statistics(item), &default_weaponstats) << item;
        }
    }
    // No file for the unarmed hand, the tank shells and the three rounds.
    for (int item : {0, 32, 86, 87, 88}) {
        // Having no file name is not the same as having no model: 32, 86, 87 and 88 lie outside
        // the ranges above, so their has_no_model is clear although the name is null.
        EXPECT_EQ(gitem_structs[item].item_file_name, nullptr) << item;
    }
    EXPECT_STREQ(gitem_structs[ITEM_FIST].item_file_name, "GfistZ");
    EXPECT_STREQ(gitem_structs[ITEM_SUIT_LF_HAND].item_file_name, "Csuit_lf_handZ");
}

TEST(HandRows, AmmunitionCaps) {
    // Indexed by ammunition type, so the order matters. An initialiser that is too long does not
    // compile, but one that is too short is filled up with zeros and shows as a failed comparison
    // at the end.
    const u32 caps[kAmmoTypes] = {0,  800, 200, 400, 100, 12, 3,  10, 10, 10,   10, 12, 200, 100, 50,
                                  10, 2,   8,   6,   10,  10, 10, 1,  10, 1000, 10, 10, 10,  50,  1};
    for (int k = 0; k < kAmmoTypes; k++) {
        EXPECT_EQ(ammo_related[k].MaxAmmo, caps[k]) << k;
    }
    EXPECT_EQ(ammo_related[AMMO_RIFLE].IconImage, 0x02000C90u);
    EXPECT_EQ(ammo_related[AMMO_RIFLE].IconYOffset, -2.0f);
}

// Mods write rows and setup files name items: out of range answers neutrally.
TEST(HandRows, RowsAModWroteBadlyReadNeutrally) {
    // The record is global and is also read by the row test, so it is copied first and written
    // back below. The checks in between are EXPECT, not ASSERT, so a failure cannot leave the test
    // before the copy is restored.
    const WeaponStats saved = uzi_stats;
    // Types run from 0 to 29, so 31 is past the end and the -2 further down is before the start;
    // both must read as AMMO_NONE instead of indexing the ammunition table. The negative magazine
    // size must read as 0.
    uzi_stats.AmmoType = 31;
    uzi_stats.MagSize = -5;
    EXPECT_EQ(get_ammo_type_for_weapon(ITEM_UZI), AMMO_NONE);
    EXPECT_EQ(itemGetMagSize(ITEM_UZI), 0);
    uzi_stats.AmmoType = -2;
    EXPECT_EQ(get_ammo_type_for_weapon(ITEM_UZI), AMMO_NONE);
    uzi_stats = saved;
    // One below the first item, one above the last row's 88, and one far outside, to catch a check
    // that is off by one at either end.
    for (int item : {-1, 89, 100000}) {
        EXPECT_EQ(get_ptr_item_statistics(item), &default_weaponstats) << item;
        EXPECT_EQ(get_ammo_type_for_weapon(item), AMMO_NONE) << item;
        EXPECT_EQ(get_ptr_item_text_call_line(item), nullptr) << item;
    }
}

// ---- a player with hands ----

struct Hands : ::testing::Test {
    std::vector<std::pair<int, int>> sounds; // (hand, sound)
    // The observer lambda captures nothing, so it finds the running fixture through this pointer.
    static Hands* s_self;
    player* p = nullptr;
    int frameNo = 0;

    Hands() {
        // Has to come before g_CurrentPlayer is read, since p is used by the rest of the fixture
        // and must be the player set up here.
        tst::usePlayers(1);
        tolvinvReinitInv();
        p = g_CurrentPlayer;
        p->hands[0] = p->hands[1] = hand{};
        // Must follow the zeroing above, which would otherwise leave 0 in this field in place of
        // ITEM_NOTHING.
        p->hands[0].weaponnum_watchmenu = p->hands[1].weaponnum_watchmenu = ITEM_NOTHING;
        // Marks both model slots as loaded. The change tests read the same field as negative while
        // a load is pending, and the empty slot test sets it to 0.
        p->hand_invisible[0] = p->hand_invisible[1] = 1;
        g_GlobalTimer = 100;
        s_self = this;
        g_HandSoundObserver = [](s32 hand, s32 sound) { s_self->sounds.push_back({hand, sound}); };
    }
    // The observer writes into this fixture's vector, so it is removed before the vector goes
    // away; a later sound would otherwise be added to a destroyed object.
    ~Hands() override { g_HandSoundObserver = nullptr; }
    // Bypasses the weapon change: no lowering, no inventory entry and no reset of the action
    // state. The reserve belongs to the ammunition type, not to the hand, so holding the same kind
    // in both hands keeps the reserve passed last.
    void hold(int h, int item, int magazine, int reserve) {
        p->hands[h].weaponnum = item;
        p->hand_item[h] = static_cast<ITEM_IDS>(item);
        p->hands[h].weapon_ammo_in_magazine = magazine;
        p->ammoheldarr[get_ammo_type_for_weapon(item)] = reserve;
    }
    // One frame of `ticks` ticks; answers the hands that fired (bit per hand).
    int frame(int trigger, int ticks = 1) {
        frameNo++;
        // Both timers get the same step: g_ClockTimer is the length of this frame and
        // g_GlobalTimer the running total. A step of 0 gives a frame in which no time passes,
        // which the camera test uses.
        g_ClockTimer = ticks;
        g_GlobalTimer += ticks;
        gunTickGameplay(trigger);
        // Bit 0 is hand 0, the right one, and bit 1 is hand 1, the left one: 1, 2 and 3 mean
        // right, left and both.
        return get_hands_firing_status(0) | (get_hands_firing_status(1) << 1);
    }
    // Runs a trigger pattern (1 held, 0 up), one tick a frame; the frames (from 1) a hand fired.
    std::vector<int> run(const std::vector<int>& trigger, int handBit = 1) {
        // Numbers come from frameNo, which goes on counting across calls; a test that runs more
        // than one pattern sets it back to 0 to have its shots counted from 1. Pass 2 as handBit
        // to follow the left hand.
        std::vector<int> shots;
        for (int t : trigger) {
            if (frame(t) & handBit) {
                shots.push_back(frameNo);
            }
        }
        return shots;
    }
    // Counts over both hands and from the start of the test, so compare two counts to learn what a
    // single frame added.
    int count(int sound) const {
        int n = 0;
        for (auto [h, s] : sounds) {
            n += s == sound;
        }
        return n;
    }
};
inline Hands* Hands::s_self = nullptr;

// Expands (value, frames) pairs into one entry per frame: {{1, 1}, {0, 3}} becomes 1, 0, 0, 0.
std::vector<int> pattern(std::initializer_list<std::pair<int, int>> spans) {
    std::vector<int> v;
    for (auto [value, frames] : spans) {
        // vector::insert takes the count before the value, the reverse of the pair's order; both
        // are ints, so swapping them would compile.
        v.insert(v.end(), frames, value);
    }
    return v;
}

TEST_F(Hands, PistolHeldFiresAgainAfterItsRecoilAndSingleRate) {
    hold(0, ITEM_WPPK, 7, 0);
    // Shot on frame 1; the 12-tick recoil starts a tick later; 16 more ticks and it fires again.
    EXPECT_EQ(run(pattern({{1, 40}})), (std::vector<int>{1, 30}));
    // Two shots from seven rounds: 1 + 1 + 12 + 16 gives frame 30, and the next shot would fall on
    // frame 59, after the 40 frames have run out.
    EXPECT_EQ(p->hands[0].weapon_ammo_in_magazine, 5);
    EXPECT_EQ(count(0x6B), 2);
}

// Recoil tick 0 is frame 2, so tick 3 is frame 5. In the first case the press arrives on that
// frame; in the second it arrives on frame 4 and is held over to frame 5. Both therefore fire on
// frame 5, which shows that an early press waits and is not lost.
TEST_F(Hands, PistolSecondPressFromRecoilTickThree) {
    struct Case {
        const char* name;
        std::vector<int> trigger;
        std::vector<int> shots;
    } cases[] = {
        {"pressed again at recoil tick 3", pattern({{1, 1}, {0, 3}, {1, 2}, {0, 20}}), {1, 5}},
        {"pressed at tick 2 and held", pattern({{1, 1}, {0, 2}, {1, 3}, {0, 20}}), {1, 5}},
        {"released: nothing more", pattern({{1, 1}, {0, 30}}), {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hold(0, ITEM_WPPK, 7, 0);
        // hold() leaves the action state alone, so it is cleared here and frameNo restarted;
        // otherwise a case would begin in the state the previous one ended in and its shots would
        // be numbered on from there.
        p->hands[0].weapon_action_state = 0;
        frameNo = 0;
        EXPECT_EQ(run(c.trigger), c.shots);
        // Ends on a released trigger, so the next case's first frame counts as a new press.
        frame(0, 1);
    }
}

TEST_F(Hands, ShotgunSecondPressWaitsForTickEightThenATwelveTickRecoil) {
    hold(0, ITEM_SHOTGUN, 5, 0);
    // Recoil from frame 2; the press at tick 2 waits until tick 8 (frame 10), then 12 ticks.
    EXPECT_EQ(run(pattern({{1, 1}, {0, 2}, {1, 30}})), (std::vector<int>{1, 22}));
}

TEST_F(Hands, RevolverFiresAfterItsDelayEvenWhenReleased) {
    hold(0, ITEM_RUGER, 6, 0);
    // The trigger is up from frame 3, yet the shot comes on frame 6 for PAL or frame 7 for JP:
    // once started, the delay runs to its end without the trigger.
    const int at = (kPal ? 5 : 6) + 1;
    EXPECT_EQ(run(pattern({{1, 2}, {0, 20}})), (std::vector<int>{at}));
}

TEST_F(Hands, EmptyAutomaticClicksOncePerPress) {
    hold(0, ITEM_SKORPION, 0, 0);
    // Two presses of 10 and 5 frames. With nothing in the reserve no reload can step in, and the
    // two clicks expected show that the length of a press does not matter.
    run(pattern({{1, 10}, {0, 2}, {1, 5}, {0, 2}}));
    EXPECT_EQ(count(89), 2);
    EXPECT_EQ(p->hands[0].weapon_ammo_in_magazine, 0);
}

TEST_F(Hands, AutomaticFiresEveryTwiceItsRate) {
    hold(0, ITEM_SKORPION, 20, 0);
    // Rate 3: a shot every 6 ticks while held, from the first frame.
    EXPECT_EQ(run(pattern({{1, 14}, {0, 10}})), (std::vector<int>{1, 7, 13}));
}

TEST_F(Hands, DryGunChangesWeaponOnlyAfterARelease) {
    // hold() does not add to the inventory, so the weapons are added here to give the change
    // something to choose; the knife is the one that needs no ammunition.
    tolvinvAddInvItem(ITEM_KNIFE);
    tolvinvAddInvItem(ITEM_WPPK);
    hold(0, ITEM_WPPK, 0, 0);
    run(pattern({{1, 10}}));
    EXPECT_NE(p->hands[0].weapon_action_state, GUN_ANIM_STATE_SWITCH_LOWER);
    // A single released frame is enough to start the change that ten held frames did not.
    frame(0);
    EXPECT_EQ(p->hands[0].weapon_action_state, GUN_ANIM_STATE_SWITCH_LOWER);
    EXPECT_EQ(p->hands[0].weapon_next_weapon, ITEM_KNIFE);
}

TEST_F(Hands, TwoPistolsAlternatePressByPressAndBothFireWhenHeld) {
    hold(0, ITEM_WPPK, 7, 0);
    hold(1, ITEM_WPPK, 7, 0);
    std::vector<int> who;
    for (int press = 0; press < 4; press++) {
        const int fired = frame(1);
        who.push_back(fired);
        // Thirty released frames let the recoil of one shot finish, so the next press is judged by
        // whose turn it is and not by which hand is still busy. The left hand takes the first
        // turn.
        for (int i = 0; i < 30; i++) {
            frame(0);
        }
    }
    EXPECT_EQ(who, (std::vector<int>{2, 1, 2, 1}));
    // Held past the sharing limit: both hands fire.
    int left = 0, right = 0;
    // Checks only that each hand fires at least once within 80 held frames, so the exact moment at
    // which sharing ends is not fixed here.
    for (int i = 0; i < 80; i++) {
        const int fired = frame(1);
        right += fired & 1;
        left += (fired >> 1) & 1;
    }
    EXPECT_GT(right, 0);
    EXPECT_GT(left, 0);
}

TEST_F(Hands, GrenadeHeldTooLongIsThrownAtTheLimit) {
    hold(0, ITEM_GRENADE, 1, 3);
    const int limit = kPal ? 200 : 240;
    int thrownAt = 0;
    // The loop runs past both limits and thrownAt keeps the last throw seen. With three more
    // grenades in reserve, a second throw under the same held trigger would overwrite it and fail
    // the check below.
    for (int i = 1; i <= 300; i++) {
        if (frame(1) & 1) {
            thrownAt = i;
        }
    }
    EXPECT_EQ(p->last_z_trigger_timer, limit);
    // The timer stops at the limit and the throw is reported one frame later: frame 241 for JP,
    // 201 for PAL.
    EXPECT_EQ(thrownAt, limit + 1);
}

TEST_F(Hands, CameraGoesBlackForItsFirstFrameAndFadesBackOverEightTicks) {
    hold(0, ITEM_CAMERA, 0, 0);
    frame(1);
    EXPECT_EQ(p->colourscreenfrac, 1.0f);
    // The three colour parts are added up so that one comparison covers them; a sum of 0 means
    // black.
    EXPECT_EQ(p->colourscreenred + p->colourscreengreen + p->colourscreenblue, 0);
    EXPECT_EQ(p->hands[0].weapon_action_state, GUN_ANIM_STATE_TRIGGER_PRESS);
    // The black frame has to be on screen for some time before the picture is taken, so a frame of
    // 0 ticks must not move the state on; the next frame of one tick does.
    EXPECT_EQ(frame(1, 0) & 1, 0) << "a frame without ticks waits";
    EXPECT_EQ(frame(1) & 1, 1);
    EXPECT_EQ(p->colourfadetimemax60, 8.0f);
    // The fade's target: it runs from the full black above to 0, no overlay at all.
    EXPECT_EQ(p->colourfadefracnew, 0.0f);
}

// ---- weapon change and the model slot ----

TEST_F(Hands, ChangeLowersSwapsAndLoadsTheNewModelOnTheThirdTick) {
    hold(0, ITEM_WPPK, 7, 0);
    currentPlayerEquipWeaponWrapper(0, ITEM_AK47);
    // Taken from the region table, so the loop fits both regions; during all of these frames the
    // old weapon must stay in the hand.
    const int lower = g_region.hands.switchLower[0];
    for (int i = 0; i < lower; i++) {
        frame(0);
        EXPECT_EQ(p->hands[0].weaponnum, ITEM_WPPK) << i;
    }
    frame(0); // the swap: the magazine back to the reserve, the load pending
    EXPECT_EQ(p->hands[0].weaponnum, ITEM_AK47);
    EXPECT_EQ(p->ammoheldarr[AMMO_9MM], 7);
    EXPECT_EQ(p->hands[0].previous_weapon, ITEM_WPPK);
    // Negative means the load is still pending. The swap frame counts as the first tick, so the
    // slot stays negative for one more frame and turns to 1 on the one after, and only then does
    // the hand start to rise.
    EXPECT_LT(p->hand_invisible[0], 0);
    frame(0);
    EXPECT_LT(p->hand_invisible[0], 0);
    frame(0);
    EXPECT_EQ(p->hand_invisible[0], 1) << "loaded on the third tick";
    EXPECT_EQ(p->hand_item[0], ITEM_AK47);
    frame(0);
    EXPECT_EQ(p->hands[0].weapon_action_state, GUN_ANIM_STATE_SWITCH_RAISE);
}

TEST_F(Hands, SlotLoadsAtOnceIntoAnEmptySlot) {
    // No old model and a visibility of 0 make the slot empty, so there is nothing to wait for: the
    // first call of the loader finishes, where a change from a loaded weapon takes three ticks.
    p->hand_item[0] = ITEM_UNARMED;
    p->hand_invisible[0] = 0;
    place_item_in_hand_swap_and_make_visible(0, ITEM_WPPK);
    // Answers 0 while the load is pending and 1 once it is done, the opposite of what the name
    // suggests.
    EXPECT_EQ(Gun_hand_without_item(0), 0);
    used_to_load_1st_person_model_on_demand(0);
    EXPECT_EQ(p->hand_invisible[0], 1);
    EXPECT_EQ(p->hand_item[0], ITEM_WPPK);
    EXPECT_EQ(Gun_hand_without_item(0), 1) << "a row without a descriptor counts as loaded";
}

TEST_F(Hands, FistWithTheSniperRifleUsesTheRifleButt) {
    // The file name for the fist depends on this field, while the size of the model area depends
    // on the item alone. The field is set back to the fist at the end to show that the name
    // follows it both ways.
    p->cur_item_weapon_getname = ITEM_SNIPERRIFLE;
    EXPECT_STREQ(get_ptr_item_text_call_line(ITEM_FIST), "GsniperrifleZ");
    EXPECT_EQ(handModelAreaBytes(ITEM_FIST), 61440) << "the fist's split, not the rifle's";
    EXPECT_EQ(handModelAreaBytes(ITEM_WATCHLASER), 0x17000);
    EXPECT_EQ(handModelAreaBytes(ITEM_SUIT_LF_HAND), 0x18000);
    p->cur_item_weapon_getname = ITEM_FIST;
    EXPECT_STREQ(get_ptr_item_text_call_line(ITEM_FIST), "GfistZ");
}

TEST_F(Hands, ChangeRequestDuringLoweringPushesTheChangePointBack) {
    hold(0, ITEM_WPPK, 7, 0);
    gunRequestHandWeaponChange(0, ITEM_AK47, 1);
    // Three frames bring the hand into the lowering state; the ASSERT below stops the test if they
    // did not, as the tick read afterwards would then belong to another state.
    frame(0);
    frame(0);
    frame(0);
    ASSERT_EQ(p->hands[0].weapon_action_state, GUN_ANIM_STATE_SWITCH_LOWER);
    const int t = p->hands[0].field_890;
    gunRequestHandWeaponChange(0, ITEM_UZI, 1);
    // The second request gets the full delay again, counted from the current tick t: t + 17 for
    // JP, t + 14 for PAL. The new weapon replaces the one asked for first.
    EXPECT_EQ(p->hands[0].field_8B0, t + g_region.hands.switchPoint[0]);
    EXPECT_EQ(p->hands[0].weapon_next_weapon, ITEM_UZI);
    // Literal values for the table entries used above; without them a wrong table would agree with
    // itself.
    EXPECT_EQ(g_region.hands.switchPoint[0], kPal ? 14 : 17);
    EXPECT_EQ(g_region.hands.switchPoint[1], kPal ? 10 : 13);
}

TEST_F(Hands, CyclingFromAGadgetGoesBackToThePreviousWeapons) {
    hold(0, ITEM_CAMERA, 0, 0);
    p->hands[0].previous_weapon = ITEM_WPPK;
    p->hands[1].previous_weapon = ITEM_UNARMED;
    advance_through_inventory();
    // No frame is run here, so the change is only requested, and it is read from
    // weapon_current_animation rather than from the state the hand is in.
    EXPECT_EQ(p->hands[0].weapon_current_animation, GUN_ANIM_STATE_SWITCH_LOWER);
    EXPECT_EQ(p->hands[0].weapon_next_weapon, ITEM_WPPK);
}

TEST_F(Hands, RunningDryWithRemoteMinesSelectsTheDetonator) {
    tolvinvAddInvItem(ITEM_REMOTEMINE);
    tolvinvAddInvItem(ITEM_TRIGGER);
    // The pistol is there as a rival choice, so the result shows the detonator being preferred and
    // not merely being the last item left.
    tolvinvAddInvItem(ITEM_WPPK);
    hold(0, ITEM_REMOTEMINE, 0, 0);
    autoadvance_on_deplete_all_ammo();
    EXPECT_EQ(p->hands[0].weapon_next_weapon, ITEM_TRIGGER);
}

TEST_F(Hands, ReloadPlaysItsSoundAndFillsTheMagazine) {
    hold(0, ITEM_WPPK, 0, 10);
    int frames = 0;
    // The limit of 100 frames ends the loop if the reload never happens, so the test fails instead
    // of hanging.
    while (p->hands[0].weapon_ammo_in_magazine == 0 && frames < 100) {
        frame(0);
        frames++;
    }
    EXPECT_EQ(count(50), 1);
    EXPECT_EQ(p->hands[0].weapon_ammo_in_magazine, 7);
    // The magazine takes 7 of the 10 rounds and 3 stay in the reserve; the two together must still
    // make 10.
    EXPECT_EQ(p->ammoheldarr[AMMO_9MM], 3);
    // The extra frame is the one that starts the reload, giving 18 frames for JP and 15 for PAL.
    EXPECT_EQ(frames, (kPal ? 14 : 17) + 1);
}

// ---- ammunition ----

TEST_F(Hands, AmmunitionCases) {
    give_cur_player_ammo(AMMO_9MM, 1000);
    EXPECT_EQ(p->ammoheldarr[AMMO_9MM], 800);

    hold(0, ITEM_WATCHLASER, 10, 0);
    // Ammunition for the watch laser goes straight into the magazine and skips the reserve: 10 +
    // 500 = 510. The next 5000 stop at 1000, its magazine size.
    give_cur_player_ammo(AMMO_WATCH_LASER, 500);
    EXPECT_EQ(p->hands[0].weapon_ammo_in_magazine, 510);
    EXPECT_EQ(p->ammoheldarr[AMMO_WATCH_LASER], 0);
    give_cur_player_ammo(AMMO_WATCH_LASER, 5000);
    EXPECT_EQ(p->hands[0].weapon_ammo_in_magazine, 1000);

    hold(0, ITEM_SHOTGUN, 0, 7);
    // The reserve is passed as 7 again because this call overwrites the one written for the other
    // hand. Of those 7 the other hand accounts for 5, which leaves 2 for hand 0.
    hold(1, ITEM_SHOTGUN, 5, 7);
    p->hands[1].numvisibleshells = 5;
    EXPECT_EQ(get_ammo_in_hands_weapon(0), 2);

    // Empties the left hand so that it has no claim on the rounds in the next step.
    hold(1, ITEM_UNARMED, 0, 0);
    hold(0, ITEM_WPPK, 3, 2);
    sub_GAME_7F0649D8(0);
    // The magazine has room for 4 but the reserve holds 2, so it ends at 3 + 2 = 5 and the reserve
    // at 0, not below.
    EXPECT_EQ(p->hands[0].weapon_ammo_in_magazine, 5);
    EXPECT_EQ(p->ammoheldarr[AMMO_9MM], 0);

    hold(0, ITEM_WPPK, 7, 0);
    currentPlayerUnEquipWeaponWrapper(0, ITEM_KNIFE);
    EXPECT_EQ(p->ammoheldarr[AMMO_9MM], 7);
    // Seven and not fourteen: the rounds moved to the reserve must no longer be counted in the
    // magazine.
    EXPECT_EQ(currentPlayerGetAmmoCount(AMMO_9MM), 7);

    // The types just outside 0 to 29. Giving must do nothing and both questions must answer 0,
    // without touching the array.
    for (int bad : {-1, 30}) {
        give_cur_player_ammo(bad, 5);
        EXPECT_EQ(check_cur_player_ammo_amount_in_inventory(bad), 0);
        EXPECT_EQ(get_max_ammo_for_type(bad), 0);
    }
    add_ammo_to_weapon(500, 3); // not an item: nothing
    EXPECT_EQ(p->ammoheldarr[AMMO_9MM], 7);
}

TEST_F(Hands, KeyAnalyserWithoutTheKeySendsBothHandsBack) {
    hold(0, ITEM_KEYANALYSERCASE, 0, 0);
    p->hands[0].previous_weapon = ITEM_WPPK;
    p->hands[1].previous_weapon = ITEM_UNARMED;
    // The inventory is given no key, so the press copies nothing, the flag stays 0 and the hand is
    // sent back to its previous weapon.
    frame(1);
    EXPECT_EQ(p->copiedquillfern, 0);
    EXPECT_EQ(get_keyanalyzer_flag(), 0);
    EXPECT_EQ(p->hands[0].weapon_current_animation, GUN_ANIM_STATE_SWITCH_LOWER);
    EXPECT_EQ(p->hands[0].weapon_next_weapon, ITEM_WPPK);
}

TEST_F(Hands, WeaponCaseOpensIntoTheSniperRifleWithItsPickupSoundAndText) {
    tolvinvAddInvItem(ITEM_WEAPONCASE);
    hold(0, ITEM_WEAPONCASE, 0, 0);
    const int kind = get_ammo_type_for_weapon(ITEM_SNIPERRIFLE);
    p->ammoheldarr[kind] = 3;
    // The trace is open for this one frame only, so calls made while setting up cannot add to the
    // counts.
    frameTraceOpen();
    frame(1);
    const std::vector<std::string> trace = frameTraceClose();
    const std::string rifle = std::to_string(ITEM_SNIPERRIFLE);
    for (const char* call :
         {"set_sound_effect_for_weapontype_collection ", "display_text_for_weapon_in_lower_left_corner "}) {
        // Compares whole entries, name and item together; exactly one means that the sound and the
        // text are neither missing nor repeated.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), call + rifle), 1) << call;
    }
    EXPECT_TRUE(tolvinvHasInvItem(ITEM_SNIPERRIFLE));
    EXPECT_FALSE(tolvinvHasInvItem(ITEM_WEAPONCASE));
    // Opening the case adds one full magazine to the reserve, 3 + 8 = 11, unless the cap for that
    // type is lower.
    EXPECT_EQ(p->ammoheldarr[kind],
              std::min(3 + itemGetMagSize(ITEM_SNIPERRIFLE), get_max_ammo_for_type(kind)));
    EXPECT_EQ(p->hands[0].weapon_next_weapon, ITEM_SNIPERRIFLE);
}

TEST_F(Hands, MagnetHumsUntilItsTimeRunsOut) {
    // Zero starts the timer and -1 means off. The trigger stays up throughout, so the magnet runs
    // on elapsed ticks alone.
    p->magnetattracttime = 0;
    const int limit = kPal ? 250 : 300;
    for (int i = 0; i < limit; i++) {
        frame(0);
    }
    EXPECT_EQ(p->magnetattracttime, -1);
    EXPECT_GT(count(246), 0);
    // Taken after the time has run out, so the comparison below covers just the one extra frame.
    const int hums = count(246);
    frame(0);
    EXPECT_EQ(count(246), hums) << "silent once the time is up";
}

TEST_F(Hands, OneArmedHandTakesTheTrigger) {
    hold(1, ITEM_WPPK, 7, 0);
    // Starts with the trigger on the empty right hand; the same press must both fire the left
    // pistol and move the trigger over to it.
    p->current_trigger_hand = 0;
    EXPECT_EQ(frame(1), 2);
    EXPECT_EQ(p->current_trigger_hand, 1);
}

// ---- the keyframe sampler ----

Weapon1PTransformKeyframe key(float x, float rx, float duration, bool final = false) {
    // Varies only x, the first rotation angle and the duration. Position y and z stay at 1 and 2,
    // so a key made here is never all zero, unlike the unused entries at the end of an array.
    Weapon1PTransformKeyframe k{};
    k.isFinalKey = final ? 1 : 0;
    k.pos = {x, 1, 2};
    k.rot = {rx, 0, 0};
    k.interpParam = 0.5f;
    k.duration = duration;
    return k;
}

TEST(HandKeys, EmptyArraySamplesAsEndedWithTheIdentity) {
    Weapon1PTransformKeyframe none[6] = {};
    Mtxf m;
    // A value the identity does not have, so the check below proves that the matrix was written
    // even though there was nothing to play.
    m.m[0][0] = 5;
    EXPECT_EQ(gunSample1PTransform(keysOf(none), 3, &m, 0), 0);
    EXPECT_EQ(m.m[0][0], 1.0f);
    EXPECT_EQ(m.m[3][0], 0.0f);
}

TEST(HandKeys, RunsThenEndsAtTheKeyBeforeTheFinalTwo) {
    Weapon1PTransformKeyframe a[6] = {key(0, 0, 10),  key(10, 0, 10), key(20, 0, 10),
                                      key(30, 0, 10), key(40, 0, 10), key(50, 0, 10, true)};
    Mtxf m;
    // Playing starts at key 1, with key 0 serving only to shape the curve: time 5 of 10 lies
    // halfway between 10 and 20. The result 1 means still running.
    EXPECT_EQ(gunSample1PTransform(keysOf(a), 5, &m, 0), 1);
    EXPECT_NEAR(m.m[3][0], 15.0f, 1e-3) << "halfway from key 1 to key 2 on an even spline";
    // Key 3 is reached at time 20, so time 25 is past the end: the sampler answers 0 and holds key
    // 3's position, 30, without moving on to keys 4 and 5.
    EXPECT_EQ(gunSample1PTransform(keysOf(a), 25, &m, 0), 0);
    EXPECT_NEAR(m.m[3][0], 30.0f, 1e-4);
    EXPECT_EQ(gunSample1PTransform(keysOf(a), 5, &m, 1), 1);
    EXPECT_NEAR(m.m[3][0], -15.0f, 1e-3) << "the left hand is mirrored";
}

TEST(HandKeys, NoFinalKeyEndsAtTheLastAndZeroDurationNeverDivides) {
    // Five keys without a final mark, followed by two zeroed entries. The last filled one, key 4,
    // acts as the final key, so playing ends two keys earlier at key 2, where x is 20.
    Weapon1PTransformKeyframe a[7] = {key(0, 0, 0), key(10, 0, 0), key(20, 0, 0), key(30, 0, 0),
                                      key(40, 0, 0)};
    Mtxf m;
    EXPECT_EQ(gunSample1PTransform(keysOf(a), 0, &m, 0), 0);
    // A division by the zero duration would give infinity or NaN, which this catches.
    EXPECT_TRUE(std::isfinite(m.m[3][0]));
    EXPECT_NEAR(m.m[3][0], 20.0f, 1e-4);
}

} // namespace hands
