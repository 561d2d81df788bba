// The stage start of a player: the intro section's records and their conversions, the walker's
// record lengths, crafted sections, spawn pads for two players, placement with and without a
// pad, and the body prop.
#include "game/player/tolvintro.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/random.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvview.h"
#include "game/stage/setup.h"
#include "kernel/port_addr.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"
#include "stan_builder.h"

namespace {

constexpr s32 END = INTROTYPE_END;

class IntroTest : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        unsetenv("QF_INTROCAM");
        unsetenv("QF_STARTWEAPON");
        default_player_perspective_and_height();
        tst::usePlayers(1);
        tolvinvReinitInv();
        // One floor: x -1000..1000, z -1000..1000 at height 0 (room 1), and east of it a floor
        // 40 higher, x 1000..3000 (room 2).
        tst::StanFileBuilder b;
        const int low = b.rect("p1a", 1, -1000, -1000, 1000, 1000, 0);
        const int high = b.rect("p2a", 2, 1000, -1000, 3000, 1000, 40);
        b.link(low, 2, high, 0);
        stan_ = std::make_unique<tst::StanFile>(b);
        // Pads: 0 at the origin looking +z, 1 on the high floor looking +x, 2 and 3 far apart.
        pads_.assign(5, PadRecord{});
        setPad(0, {0, 0, 0}, {0, 0, 1}, stan_->tile(0));
        setPad(1, {2000, 40, 0}, {1, 0, 0}, stan_->tile(1));
        setPad(2, {0, 0, -800}, {0, 0, -1}, stan_->tile(0));
        setPad(3, {-800, 0, 800}, {-1, 0, 0}, stan_->tile(0));
        g_CurrentSetup = {};
        g_CurrentSetup.pads = pads_.data();
    }
    void TearDown() override {
        introSetSectionForTest(nullptr, nullptr);
        g_CurrentSetup = {};
        g_ptrStageSetupFile = nullptr;
        unsetenv("QF_INTROCAM");
        unsetenv("QF_STARTWEAPON");
        tst::PropStageTest::TearDown();
    }
    void setPad(int i, coord3d pos, coord3d look, StandTile* tile) {
        pads_[i].pos = pos;
        pads_[i].look = look;
        pads_[i].up = {0, 1, 0};
        pads_[i].plink = name_;
        pads_[i].stan = tile;
    }
    // The words as a setup file of their own in the stage bank (addresses fit 32 bits).
    s32* section(const std::vector<s32>& words) {
        auto* at = static_cast<s32*>(
            mempAllocAlignedInBank(static_cast<u32>(4 * words.size() + 4), MEMPOOL_STAGE, 8));
        std::memcpy(at, words.data(), 4 * words.size());
        g_ptrStageSetupFile = reinterpret_cast<u8*>(at);
        introSetSectionForTest(at, at + words.size());
        return at;
    }
    void start() {
        init_player_TOLVdata_stats();
        init_player_TOLVdata();
        tolvviewLoadSetupIntroSection();
    }

    std::unique_ptr<tst::StanFile> stan_;
    std::vector<PadRecord> pads_;
    char name_[4] = "p1a";
};

// ---- the walker ----

TEST_F(IntroTest, EachRecordIsAsLongAsItsFields) {
    // spawn (3), item (4), ammunition (4), swirl (8), animation (2), costume (2), camera (10),
    // watch (3), credits (2), an unknown type (1), end: the starts are the running sums.
    std::vector<s32> w = {0, 0, 7, 1, 4, -1, 0, 2, 1, 50, 0, 3, 0, 0, 0, 0, 0, 0, 0,  4,
                          3, 5, 2, 6, 0, 0,  0, 0, 0, 0,  0, 0, 0, 7, 9, 9, 8, 0, 42, END};
    s32* s = section(w);
    std::vector<long> starts;
    for (s32* r = introFirstRecord(s, s + w.size()); r; r = introNextRecord(r, s + w.size())) {
        starts.push_back(r - s);
    }
    // The spawn's demo slot (7) and the watch's words (9, 9) are never read as types.
    EXPECT_EQ(starts, (std::vector<long>{0, 3, 7, 11, 19, 21, 23, 33, 36, 38}));
}

struct Crafted {
    const char* what;
    std::vector<s32> words;
    s32 pads;     // spawn pads kept
    bool credits; // a credits table found
    s32 items;    // items added besides the fists
};

TEST_F(IntroTest, CraftedSectionsStayInsideTheFile) {
    std::vector<s32> twenty;
    for (int i = 0; i < 20; i++) {
        twenty.insert(twenty.end(), {INTROTYPE_SPAWN, i % 4, 0});
    }
    twenty.push_back(END);
    const Crafted cases[] = {
        // Without its end record the walk stops at the file's end; the item record cut off by
        // the end is not read.
        {"no end record", {INTROTYPE_SPAWN, 2, 0, INTROTYPE_ITEM, 4, -1}, 1, false, 0},
        {"twenty spawns: sixteen kept", twenty, 16, false, 0},
        {"credits offset past the file", {INTROTYPE_CREDITS, 4000, END}, 0, false, 0},
        {"credits offset before the file", {INTROTYPE_CREDITS, -8, END}, 0, false, 0},
        {"credits inside the file", {INTROTYPE_CREDITS, 0, END, 0, 0, 0}, 0, true, 0},
        {"items outside the item table",
         {INTROTYPE_ITEM, 89, -1, 0, INTROTYPE_ITEM, 4, 200, 0, END},
         0,
         false,
         0},
        {"ammunition type outside the table", {INTROTYPE_AMMO, 30, 50, 0, END}, 0, false, 0},
        {"spawn pad outside the pad list", {INTROTYPE_SPAWN, 9, 0, END}, 0, false, 0},
    };
    for (const Crafted& c : cases) {
        SCOPED_TRACE(c.what);
        tolvinvReinitInv();
        section(c.words);
        start();
        EXPECT_EQ(startpadcount, c.pads);
        EXPECT_EQ(credits_pointer != nullptr, c.credits);
        EXPECT_EQ(tst::inventoryWeaponCount(), c.items + 1) << "the fist only";
        EXPECT_EQ(tst::inventoryRing().size(), static_cast<size_t>(c.items + 1)) << "no pair";
        for (s32 a : g_CurrentPlayer->ammoheldarr) {
            EXPECT_EQ(a, 0);
        }
    }
}

// ---- the records ----

TEST_F(IntroTest, RecordsFillTheStageGlobalsAndConvertInPlace) {
    // Three cameras at hundredths, angles 1.5 and -0.25 in 16.16; a swirl; a watch of 14 hours
    // 75 minutes; costume 3; animation 12; an item pair with the left hand unarmed (0);
    // ammunition 50 of type 1; credits at byte 0.
    s32* s = section({INTROTYPE_CAMERA,
                      12345,
                      -200,
                      0,
                      98304,
                      -16384,
                      7,
                      0,
                      0,
                      0, //
                      INTROTYPE_CAMERA,
                      100,
                      200,
                      300,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0, //
                      INTROTYPE_CAMERA,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0,
                      0, //
                      INTROTYPE_SWIRL,
                      1,
                      65536,
                      -32768,
                      131072,
                      16384,
                      6553600,
                      2, //
                      INTROTYPE_WATCH,
                      14,
                      75, //
                      INTROTYPE_CUFF,
                      3,
                      INTROTYPE_ANIM,
                      12, //
                      INTROTYPE_ITEM,
                      ITEM_WPPK,
                      0,
                      0,
                      INTROTYPE_ITEM,
                      ITEM_KNIFE,
                      -1,
                      0, //
                      INTROTYPE_AMMO,
                      1,
                      50,
                      0,
                      INTROTYPE_CREDITS,
                      0,
                      END});
    setenv("QF_INTROCAM", "5", 1);
    const std::string log = tst::stderrOf([&] { start(); });
    auto* cam0 = reinterpret_cast<SetupIntroCamera*>(s);
    auto* cam1 = reinterpret_cast<SetupIntroCamera*>(s + 10);
    auto* cam2 = reinterpret_cast<SetupIntroCamera*>(s + 20);
    EXPECT_EQ(g_SetupIntroCameraCount, 3);
    EXPECT_EQ(g_CurrentSetupIntroCamera, cam2);
    // 5 mod 3 = 2: two links back from the last camera read.
    EXPECT_EQ(ptr_random06cam_entry, cam0);
    EXPECT_NE(log.find("D306: intro camera index "), std::string::npos) << log;
    EXPECT_NE(log.find(" of 3\n"), std::string::npos) << log;
    EXPECT_EQ(cam2->prev, osVirtualToPhysical(cam1));
    EXPECT_EQ(cam1->prev, osVirtualToPhysical(cam0));
    EXPECT_EQ(cam0->prev, 0u);
    EXPECT_FLOAT_EQ(cam0->coords[0], 123.45f);
    EXPECT_FLOAT_EQ(cam0->coords[1], -2.0f);
    EXPECT_FLOAT_EQ(cam0->unk10, 1.5f);
    EXPECT_FLOAT_EQ(cam0->unk14, -0.25f);
    EXPECT_EQ(cam0->unk18, 7);
    EXPECT_FLOAT_EQ(cam1->coords[2], 3.0f);
    ASSERT_EQ(g_IntroSwirl, reinterpret_cast<SetupIntroSwirl*>(s + 30));
    EXPECT_FLOAT_EQ(g_IntroSwirl->offsetfromTolv[0], 1.0f);
    EXPECT_FLOAT_EQ(g_IntroSwirl->offsetfromTolv[1], -0.5f);
    EXPECT_FLOAT_EQ(g_IntroSwirl->offsetfromTolv[2], 2.0f);
    EXPECT_FLOAT_EQ(g_IntroSwirl->scale, 0.25f);
    EXPECT_FLOAT_EQ(g_IntroSwirl->duration, 100.0f);
    EXPECT_EQ(g_IntroSwirl->pad, 2);
    // (75 mod 60) x 3,600 + (14 mod 12) x 216,000.
    EXPECT_EQ(watch_time_0, 486000.0f);
    EXPECT_EQ(g_CurrentPlayer->tolvtype, 3);
    EXPECT_EQ(g_IntroAnimationIndex, 12);
    // The first item record sets the start weapons; the pair is added as a pair.
    EXPECT_EQ(starting_weapon[0], ITEM_WPPK);
    EXPECT_EQ(starting_weapon[1], ITEM_UNARMED);
    // The knife and the fist, and the pair after them in the ring's order.
    EXPECT_EQ(tst::inventoryRing(), (std::vector<tst::InvEntry>{{INV_ITEM_WEAPON, ITEM_FIST, -1},
                                                                {INV_ITEM_WEAPON, ITEM_KNIFE, -1},
                                                                {INV_ITEM_DUAL, ITEM_WPPK, ITEM_UNARMED}}));
    EXPECT_EQ(g_CurrentPlayer->ammoheldarr[1], 50);
    EXPECT_EQ(credits_pointer, reinterpret_cast<CreditsEntry*>(s));
}

TEST_F(IntroTest, ASecondPlayersWalkConvertsNothingAgain) {
    tst::usePlayers(2);
    s32* s = section({INTROTYPE_CAMERA,
                      500,
                      0,
                      0,
                      65536,
                      0,
                      0,
                      0,
                      0,
                      0, //
                      INTROTYPE_SWIRL,
                      0,
                      65536,
                      0,
                      0,
                      65536,
                      65536,
                      -1, //
                      INTROTYPE_SPAWN,
                      0,
                      0,
                      INTROTYPE_SPAWN,
                      2,
                      0,
                      END});
    start();
    set_cur_player(1);
    start();
    // Player 1 reads the spawns but leaves the cameras alone; nothing is divided twice.
    EXPECT_EQ(startpadcount, 2);
    EXPECT_EQ(g_SetupIntroCameraCount, 0);
    EXPECT_FLOAT_EQ(reinterpret_cast<SetupIntroCamera*>(s)->coords[0], 5.0f);
    EXPECT_FLOAT_EQ(reinterpret_cast<SetupIntroSwirl*>(s + 10)->offsetfromTolv[0], 1.0f);
}

TEST_F(IntroTest, StartWeaponFromTheEnvironment) {
    struct Case {
        const char* value; // null: unset
        std::vector<s32> words;
        s32 right;
        s32 items; // items added, fists included
    };
    const Case cases[] = {
        {nullptr, {END}, ITEM_FIST, 1},
        {nullptr, {INTROTYPE_ITEM, ITEM_KNIFE, -1, 0, END}, ITEM_KNIFE, 2},
        {"17", {END}, ITEM_SNIPERRIFLE, 2},
        {"17", {INTROTYPE_ITEM, ITEM_KNIFE, -1, 0, END}, ITEM_SNIPERRIFLE, 3},
        // Not an item: nothing added, the record's weapon stays.
        {"500", {INTROTYPE_ITEM, ITEM_KNIFE, -1, 0, END}, ITEM_KNIFE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value) {
            setenv("QF_STARTWEAPON", c.value, 1);
        } else {
            unsetenv("QF_STARTWEAPON");
        }
        tolvinvReinitInv();
        section(c.words);
        start();
        EXPECT_EQ(starting_weapon[0], c.right);
        EXPECT_EQ(tst::inventoryWeaponCount(), c.items);
    }
}

TEST_F(IntroTest, ADemoSlotOtherThanThePlaysIsSkipped) {
    section({INTROTYPE_SPAWN, 1, 3, INTROTYPE_ITEM, ITEM_KNIFE, -1, 2, INTROTYPE_AMMO, 1, 9, 1, END});
    start();
    EXPECT_EQ(startpadcount, 0);
    EXPECT_EQ(starting_weapon[0], ITEM_FIST);
    EXPECT_EQ(g_CurrentPlayer->ammoheldarr[1], 0);
}

// ---- placement ----

TEST_F(IntroTest, PlacedOnThePadWithItsHeading) {
    // One player always takes the first pad: pad 1 on the floor 40 high, looking along +x.
    section({INTROTYPE_SPAWN, 1, 0, INTROTYPE_SPAWN, 0, 0, END});
    start();
    player* p = g_CurrentPlayer;
    const collision434& col = p->field_488;
    EXPECT_EQ(col.current_tile_ptr, stan_->tile(1));
    EXPECT_FLOAT_EQ(col.collision_position.x, 2000.0f);
    EXPECT_FLOAT_EQ(col.collision_position.z, 0.0f);
    // The eye height is still the record's 1 until the life starts.
    EXPECT_FLOAT_EQ(col.collision_position.y, 41.0f);
    EXPECT_FLOAT_EQ(p->stanHeight, 40.0f);
    EXPECT_FLOAT_EQ(p->field_70, 40.0f);
    EXPECT_FLOAT_EQ(p->field_6C, 40.0f / (kRegion.pal ? 0.2004f : 0.17f));
    // Looking along +x: a = 2 pi - atan2(1, 0) = 3 pi / 2, 270 degrees, theta (1, 0, 0).
    EXPECT_NEAR(p->vv_theta, 270.0f, 1e-4);
    EXPECT_NEAR(col.theta_transform.x, 1.0f, 1e-6);
    EXPECT_NEAR(col.theta_transform.z, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(col.collision_radius, 30.0f);
    const f32 swirl = kRegion.pal ? 0.1188f : 0.1f;
    EXPECT_FLOAT_EQ(p->field_3B8.x, 2000.0f / swirl);
    EXPECT_FLOAT_EQ(p->field_3B8.y, 41.0f / swirl);
    // The body prop: the player's own prop type, active and enabled, at the position.
    ASSERT_NE(p->prop, nullptr);
    EXPECT_EQ(p->prop->type, PROP_TYPE_VIEWER);
    EXPECT_EQ(p->prop->chr, nullptr);
    EXPECT_EQ(p->prop->stan, stan_->tile(1));
    EXPECT_FLOAT_EQ(p->prop->pos.x, 2000.0f);
    EXPECT_NE(p->prop->flags & PROPFLAG_ENABLED, 0);
    EXPECT_EQ(g_ActivePropsTail, p->prop);
    EXPECT_FLOAT_EQ(p->tolvprevpos.x, 2000.0f);
    // No intro camera plays yet: straight to first person.
    EXPECT_EQ(g_CameraMode, 4);
    EXPECT_EQ(g_tolvviewTolvDeathAnimationsCount, 12);

    tolvviewPlayerBeginLife();
    EXPECT_FLOAT_EQ(p->eyeheight, 175.0f); // 185 x 1 - 10
    EXPECT_TRUE(tolvinvHasInvItem(ITEM_FIST));
}

TEST_F(IntroTest, WithoutASpawnTheFloorNearestTheOrigin) {
    section({END});
    start();
    const collision434& col = g_CurrentPlayer->field_488;
    EXPECT_EQ(col.current_tile_ptr, stan_->tile(0));
    EXPECT_FLOAT_EQ(col.collision_position.x, 0.0f);
    EXPECT_FLOAT_EQ(col.collision_position.y, 1.0f);
    EXPECT_FLOAT_EQ(col.collision_position.z, 0.0f);
    EXPECT_EQ(g_CurrentPlayer->vv_theta, 0.0f);
    EXPECT_FLOAT_EQ(col.theta_transform.z, 1.0f);
}

TEST_F(IntroTest, WithNoFloorAtAllThePlayerStandsAtTheOrigin) {
    stan_.reset();
    tst::StanFile empty(std::string(16, '\0'));
    section({END});
    start();
    const collision434& col = g_CurrentPlayer->field_488;
    EXPECT_EQ(col.current_tile_ptr, nullptr);
    EXPECT_FLOAT_EQ(col.collision_position.y, 1.0f);
}

// ---- spawn pads ----

TEST_F(IntroTest, TwoPlayersTakeSuccessivePads) {
    tst::usePlayers(2);
    section(
        {INTROTYPE_SPAWN, 0, 0, INTROTYPE_SPAWN, 1, 0, INTROTYPE_SPAWN, 2, 0, INTROTYPE_SPAWN, 3, 0, END});
    g_playerPointers[0]->field_29E0 = 5;
    g_playerPointers[1]->field_29E0 = 6;
    start();
    set_cur_player(1);
    start();
    // Counters 5 and 6 become 6 and 7: pads 6 mod 4 = 2 and 7 mod 4 = 3.
    EXPECT_FLOAT_EQ(g_playerPointers[0]->field_488.collision_position.z, -800.0f);
    EXPECT_FLOAT_EQ(g_playerPointers[1]->field_488.collision_position.x, -800.0f);
    EXPECT_EQ(g_playerPointers[0]->field_29E0, 6);
    EXPECT_EQ(g_playerPointers[1]->field_29E0, 7);
}

TEST_F(IntroTest, EveryPadTakenGivesARandomPad) {
    tst::usePlayers(2);
    section({INTROTYPE_SPAWN, 0, 0, INTROTYPE_SPAWN, 2, 0, END});
    // Player 0's body stands between pad 0 and pad 2 (both within 1,000 units).
    start();
    g_playerPointers[0]->prop->pos = {0, 0, -400};
    set_cur_player(1);
    g_CurrentPlayer->field_29E0 = 10;
    randomSetSeed(1234);
    const u32 r = randomGetNext();
    randomSetSeed(1234);
    EXPECT_EQ(tolvviewGetRandomSpawnPadIndex(), static_cast<s32>(r % 2));
    EXPECT_EQ(g_CurrentPlayer->field_29E0, 12) << "both pads tried";
}

TEST_F(IntroTest, APadFarFromTheOthersIsTaken) {
    tst::usePlayers(2);
    section({INTROTYPE_SPAWN, 0, 0, INTROTYPE_SPAWN, 1, 0, END});
    start();
    // Player 0's body on pad 0; player 1's counter points at pad 0 first, then pad 1 (2,000
    // away).
    g_playerPointers[0]->prop->pos = {0, 0, 0};
    set_cur_player(1);
    g_CurrentPlayer->field_29E0 = 1;
    EXPECT_EQ(tolvviewGetRandomSpawnPadIndex(), 1);
    EXPECT_EQ(g_CurrentPlayer->field_29E0, 3);
}

// ---- hand buffers ----

TEST_F(IntroTest, HandBuffersComeFromTheStageBankWhileItHasRoom) {
    init_player_TOLVdata_stats();
    player* p = g_CurrentPlayer;
    const MemoryPool& bank = g_mempPools[MEMPOOL_STAGE];
    for (ModelFileHeader* b : p->ptr_hand_weapon_buffer) {
        const auto* at = reinterpret_cast<const u8*>(b);
        EXPECT_TRUE(at >= bank.start && at + 143360 <= bank.pos);
    }
    EXPECT_NE(p->ptr_hand_weapon_buffer[0], p->ptr_hand_weapon_buffer[1]);
    // A full stage bank (a heap that took all of it) leaves the hands without buffers rather
    // than spilling them into the permanent bank.
    mempAllocBytesInBank(static_cast<u32>(bank.end - bank.pos), MEMPOOL_STAGE);
    const u8* permBefore = g_mempPools[MEMPOOL_PERMANENT].pos;
    const std::string log = tst::stderrOf([] { init_player_TOLVdata_stats(); });
    EXPECT_EQ(p->ptr_hand_weapon_buffer[0], nullptr);
    EXPECT_EQ(p->ptr_hand_weapon_buffer[1], nullptr);
    EXPECT_EQ(g_mempPools[MEMPOOL_PERMANENT].pos, permBefore);
    EXPECT_NE(log.find("no room in the stage bank for a 143360-byte weapon buffer"), std::string::npos)
        << log;
}

TEST_F(IntroTest, MultiplayerLeftHandsHaveNoBufferOfTheirOwn) {
    tst::usePlayers(2);
    init_player_TOLVdata_stats();
    EXPECT_NE(g_CurrentPlayer->ptr_hand_weapon_buffer[0], nullptr);
    EXPECT_EQ(g_CurrentPlayer->ptr_hand_weapon_buffer[1], nullptr);
}

// ---- setters ----

TEST_F(IntroTest, CrouchSwayAndCameraSetters) {
    player* p = g_CurrentPlayer;
    const struct { s32 from, delta, want; } crouch[] = {{2, 1, 2}, {2, -1, 1}, {1, -5, 0}, {0, 3, 2}};
    for (const auto& c : crouch) {
        p->crouchpos = c.from;
        currentPlayerAdjustCrouchPos(c.delta);
        EXPECT_EQ(p->crouchpos, c.want) << c.from << " + " << c.delta;
    }
    p->crouchpos = 2;
    p->autocrouchpos = 0;
    EXPECT_EQ(currentPlayerGetCrouchPos(), 0);
    EXPECT_EQ(playerGetCrouchPos(0), 0);
    currentPlayerSetSwayTarget(-2);
    EXPECT_EQ(p->swaytarget, -150.0f);
    currentPlayerSetCameraMode(1);
    EXPECT_EQ(p->cameramode, 1);
}

TEST_F(IntroTest, ProjectileModels) {
    const struct {
        s32 item, model;
    } cases[] = {{ITEM_THROWKNIFE, 186},
                 {ITEM_GRENADELAUNCH, 203},
                 {ITEM_ROCKETLAUNCH, 202},
                 {ITEM_TANKSHELLS, 202},
                 {ITEM_GRENADE, 196},
                 {ITEM_TIMEDMINE, 201},
                 {ITEM_PROXIMITYMINE, 200},
                 {ITEM_REMOTEMINE, 199},
                 {ITEM_BOMBCASE, 226},
                 {ITEM_PLASTIQUE, 273},
                 {ITEM_BUG, 245},
                 {ITEM_MICROCAMERA, 246},
                 {ITEM_WPPK, 0},
                 {ITEM_FIST, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(weaponLoadProjectileModels(c.item), c.model) << c.item;
    }
}

TEST_F(IntroTest, CameraViewFindsTheTileUnderTheEye) {
    player* p = g_CurrentPlayer;
    const coord3d eye = {2000, 300, 0}, at = {2000, 300, 100}, up = {0, 1, 0}, from = {0, 0, 0};
    tolvviewSetCurrentPlayerPosition(&eye, &at, &up, stan_->tile(0), &from);
    EXPECT_EQ(p->cameratile, stan_->tile(1));
    EXPECT_FLOAT_EQ(p->pos3.y, 40.0f);
    EXPECT_FLOAT_EQ(p->pos2.z, 100.0f);
    // The same view again changes nothing, even from a wrong tile.
    tolvviewSetCurrentPlayerPosition(&eye, &at, &up, nullptr, &from);
    EXPECT_EQ(p->cameratile, stan_->tile(1));
}

} // namespace
