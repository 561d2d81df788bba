// Placing setup records: which records are made, where objects stand, how they fit a bound
// pad's box, and objects attached to other records.
#include "game/stage/setup_place.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/menu/frontend.h"
#include "game/menu/mp_weapons.h"
#include "game/player/items.h"
#include "game/prop/propids.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "game/stage/frame_trace.h"
#include "held_fakes.h"
#include "players.h"
#include "prop_models.h"
#include "setup_builder.h"
#include "stan_builder.h"

namespace {

// A difficulty d reads bit 4 + d of flags2, so 0 reads 0x10 and 3 reads 0x80. A game of two or
// three players also reads bit 20 + players, so two read 1 << 22 and three read 1 << 23. Either
// match leaves the record out.
TEST(SetupPlaceRules, ExclusionMaskByDifficultyAndPlayers) {
    struct Case {
        u32 flags2;
        s32 difficulty, players;
        bool excluded;
    } cases[] = {
        {0x10, 0, 1, true},                                // agent bit on agent
        {0x10, 3, 1, false},                               // agent bit on the hardest
        {0x90, 3, 1, true},                                // and the hardest's bit too
        {1u << 23, 0, 3, true},                            // three players
        {1u << 23, 0, 1, false},                           // player bits need two or more players
        {1u << 22, 0, 3, false},                           // two players' bit in a three-player game
        {1u << 22, 1, 2, true},  {0x1 | 0x4, 0, 1, false}, // placement bits are no exclusion
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setupRecordExcluded(c.flags2, c.difficulty, c.players), c.excluded)
            << std::hex << c.flags2 << std::dec << " d" << c.difficulty << " p" << c.players;
    }
    // Armour ignores the mask in the JP build only.
    EXPECT_TRUE(setupArmourCreated(0x10, 0, 1, false));
    // The last argument says whether the mask applies to armour. With it on, 0x10 stops armour on
    // difficulty 0, while 0x20 belongs to difficulty 1 and does not.
    EXPECT_FALSE(setupArmourCreated(0x10, 0, 1, true));
    EXPECT_TRUE(setupArmourCreated(0x20, 0, 1, true));
}

// The box holds low and high pairs along side, up and look, and the centre is pos plus half of
// each pair's sum along its axis. In the second case the offset is 2 side + 1 up + 3 look = (3, 1,
// -2), which takes (1, 2, 3) to (4, 3, 1).
TEST(SetupPlaceRules, BoundPadCentre) {
    struct Case {
        coord3d pos, up, look;
        f32 box[6];
        coord3d want;
    } cases[] = {
        {{{10, 0, 10}}, {{0, 1, 0}}, {{0, 0, 1}}, {-5, 5, 0, 10, -2, 2}, {{10, 5, 10}}},
        // side = up x look = (0, 0, -1); 0.5 * (4 side + 2 up + 6 look)
        {{{1, 2, 3}}, {{0, 1, 0}}, {{1, 0, 0}}, {0, 4, 0, 2, 0, 6}, {{4, 3, 1}}},
    };
    for (Case& c : cases) {
        BoundPadRecord b{};
        b.pad.pos = c.pos;
        b.pad.up = c.up;
        b.pad.look = c.look;
        for (int i = 0; i < 6; i++) {
            b.bbox[i] = c.box[i];
        }
        coord3d out;
        sub_GAME_7F001BD4(&b, &out);
        EXPECT_FLOAT_EQ(out.x, c.want.x);
        EXPECT_FLOAT_EQ(out.y, c.want.y);
        EXPECT_FLOAT_EQ(out.z, c.want.z);
    }
}

// An axis's ratio is pad / (model * scale), so pads 10, 20 and 30 over a model of 5 give 2, 4 and
// 6. Apart from the uniform flag, the largest ratio asked for becomes the common factor and out is
// relative to it. The real stretch is out times common: with x alone, y and z come out as 0.5 * 2
// = 1, unstretched.
TEST(SetupPlaceRules, FitToBox) {
    // Two cases have no usable ratio. A flat x has no model size to divide by, so it takes the
    // common factor 4 that y gives. A pad depth of 1e-5 gives z a ratio of 2e-6, a millionth of
    // x's 2, so all three relative scales go back to 1 and the common factor stays 2.
    struct Case {
        const char* what;
        u32 flags;
        f32 pad[3], model[3], scale;
        f32 want[3], c;
    } cases[] = {
        {"uniform takes the smallest", 0x10, {10, 20, 30}, {5, 5, 5}, 1, {1, 1, 1}, 2},
        {"x alone", 0x20, {10, 20, 30}, {5, 5, 5}, 1, {1, 0.5f, 0.5f}, 2},
        {"each axis", 0xE0, {10, 20, 30}, {5, 5, 5}, 1, {1.0f / 3, 2.0f / 3, 1}, 6},
        {"wall: the y flag picks z", 0x42, {10, 20, 30}, {5, 5, 5}, 1, {1.0f / 6, 1.0f / 6, 1}, 6},
        {"flat model axis takes c", 0x60, {10, 20, 30}, {0, 5, 5}, 1, {1, 1, 0.25f}, 4},
        {"model scale counts", 0x20, {10, 20, 30}, {5, 5, 5}, 2, {1, 1, 1}, 1},
        {"a vanishing ratio resets", 0xA0, {10, 20, 1e-5f}, {5, 5, 5}, 1, {1, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        f32 out[3], common = 0;
        setupFitToBox(c.flags, c.pad, c.model, c.scale, out, &common);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(out[i], c.want[i], 1e-6) << c.what << " axis " << i;
        }
        EXPECT_FLOAT_EQ(common, c.c) << c.what;
    }
}

// Tests build a tile file and a setup file, load them in that order, then run setupPlaceRecords
// and, where ties between records matter, setupLinkRecords. The second pass works on props made by
// the first, so the order cannot be swapped.
class SetupPlaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_CurrentSetup = {};
        room_data_float2 = 1.0f;
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        init_load_objpos_table();
        // On this difficulty a record with 0x10 in flags2 is left out, which the tests use to get
        // records without a prop.
        lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
        // Every model a unit box at scale 1, so a matrix keeps the pad's scale, whose bottom lies
        // 4 above its origin: the floor placement (4 above the floor) puts the origin on the floor.
        models_ =
            std::make_unique<tst::PropModelTable>(bbox{-0.5f, 0.5f, 4.0f, 5.0f, -0.5f, 0.5f}, 340, 1.0f);
    }
    // These globals outlive the fixture, so they are reset here for whatever test runs next in the
    // same program.
    void TearDown() override {
        models_.reset();
        g_CurrentSetup = {};
        room_data_float2 = 1.0f;
    }
    // Model instances made by placing point at this table's hdr, so it must live until the test
    // body is done.
    std::unique_ptr<tst::PropModelTable> models_;
};

// Two squares of 100 by 100 that meet at x = 100 and are linked there. The pads in these tests
// name p1a, the square with x from 0 to 100.
tst::StanFileBuilder twoTiles() {
    tst::StanFileBuilder b;
    const int a = b.rect("p1a", 1, 0, 0, 100, 100);
    const int c = b.rect("p2a", 2, 100, 0, 200, 100);
    b.link(a, 2, c, 0);
    return b;
}

TEST_F(SetupPlaceTest, FirstAndSecondPassPlaceWhatTheRecordsAsk) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.boundPad({{20, 0, 20}, "p1a"}, {-5, 5, 0, 10, -2, 2});
    // Builder calls return the record's index in the list, counted from 0 and not in bytes. The
    // notes and the index differences use the same numbers.
    const int floor = b.object(PROPDEF_PROP, 5, 0);
    const int excluded = b.object(PROPDEF_PROP, 6, 0, 0, 0x10);
    // Pad numbers from 10000 up name bound pads, so 10000 is the first of them. Flag 0x2 asks for
    // the wall placement instead of the floor one.
    const int wall = b.object(PROPDEF_PROP, 7, 10000, 0x2);
    const int armour = b.object(PROPDEF_ARMOUR, 8, 0, 0, 0x10);
    // The file has a single plain pad, so pad 5 does not exist and the record must end up without
    // a prop.
    const int nopad = b.object(PROPDEF_PROP, 9, 5);
    // With flag 0x8000 the pad field is an index difference to the host: record 5 stores -5 and
    // reaches record 0.
    const int attached = b.object(PROPDEF_PROP, 10, static_cast<int16_t>(floor - 5), 0x8000);
    const int big = b.object(PROPDEF_PROP, 11, 0, 0, 0, 512);
    const int scale = b.record(PROPDEF_DOOR_SCALE);
    // The door scale is 16.16 fixed point, so 0x18000 / 0x10000 gives the 1.5 expected below.
    b.word(scale, 1) = 0x18000;
    // The difference to the host was written before this index was known, so it is right only if
    // the record really is number 5.
    ASSERT_EQ(attached, 5);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    // Notes are collected between open and close, one for each record placed on a pad, in list
    // order. The attached record makes none, since it has no place of its own.
    setupPlacementNotesOpen();
    setupPlaceRecords(true, true);
    setupLinkRecords();
    const std::vector<PlacementNote> notes = setupPlacementNotesClose();

    std::vector<s32> placed;
    for (const PlacementNote& n : notes) {
        placed.push_back(n.index);
    }
    std::vector<s32> want = {floor, wall, big};
    // Armour ignores the exclusion mask outside PAL. It is record 3, so its note comes after the
    // wall object, record 2, and before the big one, record 6.
    if (!TAMRO_REGION_PAL) {
        want.insert(want.begin() + 2, armour);
    }
    EXPECT_EQ(placed, want);
    EXPECT_FLOAT_EQ(g_DoorScale, 1.5f);
    (void)excluded;
    (void)nopad;

    const PlacementNote& a = notes[0];
    EXPECT_EQ(a.model, 5);
    EXPECT_FALSE(a.wall);
    EXPECT_EQ(a.tile, stanMatchTileName("p1a"));
    EXPECT_FLOAT_EQ(a.pos.x, 10);
    EXPECT_FLOAT_EQ(a.pos.z, 10);
    EXPECT_FLOAT_EQ(a.mtx.m[0][0], 1);
    EXPECT_FLOAT_EQ(a.mtx.m[1][1], 1);
    EXPECT_FLOAT_EQ(a.mtx.m[2][2], 1);

    // A bound pad stands at its box centre, its floor point at the box's bottom.
    const PlacementNote& w = notes[1];
    EXPECT_TRUE(w.wall);
    // The x pair -5, 5 and the z pair -2, 2 cancel out, so only y moves: half of 0 + 10 lifts the
    // centre to 5 while the floor point stays at 0.
    EXPECT_FLOAT_EQ(w.pos.x, 20);
    EXPECT_FLOAT_EQ(w.pos.y, 5);
    EXPECT_FLOAT_EQ(w.pos.z, 20);
    EXPECT_FLOAT_EQ(w.floorpoint.y, 0);

    // extrascale 512 doubles the matrix.
    const PlacementNote& g = notes.back();
    EXPECT_EQ(g.index, big);
    EXPECT_FLOAT_EQ(g.mtx.m[0][0], 2);
    EXPECT_FLOAT_EQ(g.mtx.m[1][1], 2);
    EXPECT_FLOAT_EQ(g.mtx.m[2][2], 2);

    // The attached object is made without a place and hangs on its host's prop.
    ObjectRecord* host = setupGetPtrToCommandByIndex(floor);
    ObjectRecord* rider = setupGetPtrToCommandByIndex(attached);
    ASSERT_NE(host->prop, nullptr);
    ASSERT_NE(rider->prop, nullptr);
    EXPECT_EQ(rider->prop->parent, host->prop);
    EXPECT_TRUE(rider->runtime_bitflags & 0x80000);
    EXPECT_EQ(setupGetPtrToCommandByIndex(excluded)->prop, nullptr);
    EXPECT_EQ(setupGetPtrToCommandByIndex(nopad)->prop, nullptr);
}

// The file is outside input: what it leaves in the runtime fields is never followed, and a
// linking record that one-word records push off an 8-byte boundary is left untied.
TEST_F(SetupPlaceTest, FileRuntimeFieldsAndShiftedLinkRecordsAreNotTrusted) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.boundPad({{20, 0, 20}, "p1a"}, {-5, 5, 0, 10, -2, 2});
    const int dirty = b.object(PROPDEF_PROP, 5, 0);
    // Each pointer slot is 8 bytes, two words, so words 4 to 7 cover both. Placing must overwrite
    // them without reading them first.
    for (int w = 4; w < 8; w++) {
        b.word(dirty, w) = 0xDEADBEEF; // the prop and model slots
    }
    const int door = b.object(PROPDEF_DOOR, 6, 10000);
    // Words 2 and 4 hold the object and the door as differences from the switch's own index.
    auto sw = [&](int diffObj, int diffDoor) {
        const int i = b.record(PROPDEF_SWITCH);
        b.word(i, 2) = static_cast<uint32_t>(diffObj);
        b.word(i, 4) = static_cast<uint32_t>(diffDoor);
        return i;
    };
    // This pushes the next switch 4 bytes off the boundary, and the second one-word record puts
    // the last switch back on it. Both switches name records 0 and 1 (3 - 3 and 3 - 2, then 5 - 5
    // and 5 - 4), so alignment is the only thing that sets them apart.
    b.record(PROPDEF_OBJECTIVE_END); // one word
    const int shifted = sw(dirty - (door + 2), -2);
    b.record(PROPDEF_OBJECTIVE_END);
    const int straight = sw(dirty - (door + 4), -4);
    ASSERT_EQ(shifted, door + 2);
    ASSERT_EQ(straight, door + 4);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlacementNotesOpen();
    setupPlaceRecords(true, true);
    const std::vector<PlacementNote> notes = setupPlacementNotesClose();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].index, dirty);
    ObjectRecord* d = setupGetPtrToCommandByIndex(dirty);
    ASSERT_NE(d->prop, nullptr);
    EXPECT_EQ(d->prop->obj, d);
    ASSERT_NE(d->model, nullptr) << "an instance from the pool, not the file's slot";
    EXPECT_EQ(d->model->obj, &models_->hdr);

    // The switch is tied to the door's prop and not to its record, so the prop must exist before
    // the second pass runs.
    setupGetPtrToCommandByIndex(door)->prop = chrpropAllocate(); // the door creator's part
    setupLinkRecords();
    ASSERT_EQ(g_LevelLoadPropSwitch, reinterpret_cast<SwitchRecord*>(setupGetPtrToCommandByIndex(straight)));
    EXPECT_EQ(g_LevelLoadPropSwitch->next, nullptr) << "the shifted copy stays out of the list";
}

// Carried things go to characters; weapons 0 and the flag token stay home; a multiplayer set
// number in a one-player game is placed as the raw number.
TEST_F(SetupPlaceTest, WeaponsHatsAndCameraPositions) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    // Word 36 of a collectable record carries the weapon number.
    auto weapon = [&](uint8_t num, uint32_t flags = 0) {
        const int i = b.object(PROPDEF_COLLECTABLE, 9, 0, flags);
        b.word(i, 36) = num;
        return i;
    };
    const int pistol = weapon(2);
    weapon(0);
    weapon(88);
    const int set0 = weapon(240);
    weapon(2, 0x4000); // carried by character 0, who does not exist
    const int hat = b.object(PROPDEF_HAT, 12, 0);
    b.object(PROPDEF_HAT, 12, 0, 0x4000);
    const int cam = b.record(PROPDEF_CAMERAPOS);
    // The first three values are stored in hundredths and the last two in 16.16 fixed point: 150 /
    // 100 = 1.5 and 16384 / 65536 = 0.25.
    const int32_t stored[5] = {150, -250, 1000, 16384, -32768};
    for (int k = 0; k < 5; k++) {
        b.word(cam, 1 + k) = static_cast<uint32_t>(stored[k]);
    }
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    frameTraceOpen();
    setupPlacementNotesOpen();
    setupPlaceRecords(true, true);
    const std::vector<PlacementNote> notes = setupPlacementNotesClose();
    const std::vector<std::string> trace = frameTraceClose();
    std::vector<s32> placed;
    for (const PlacementNote& n : notes) {
        placed.push_back(n.index);
    }
    // A carried record whose character is missing is dropped. It does not fall back to pad 0,
    // although its pad field holds 0.
    EXPECT_EQ(placed, (std::vector<s32>{pistol, set0, hat}));
    for (const std::string& line : trace) {
        EXPECT_EQ(line.rfind("hatAssignToChr", 0), std::string::npos) << "no carrier, no hat";
        EXPECT_EQ(line.rfind("sub_GAME_7F052030", 0), std::string::npos) << "no carrier, no weapon";
    }

    const auto* r = reinterpret_cast<const u8*>(setupGetPtrToCommandByIndex(cam));
    f32 got[5];
    // Placing turns words 1 to 5 of the camera record into floats in place, so they are read from
    // byte 4. Copying the bytes avoids reading floats through a pointer of another type.
    std::memcpy(got, r + 4, sizeof got);
    const f32 want[5] = {1.5f, -2.5f, 10.0f, 0.25f, -0.5f};
    for (int k = 0; k < 5; k++) {
        EXPECT_FLOAT_EQ(got[k], want[k]) << k;
    }
}

// A character with a prop and a model takes what its records carry.
TEST_F(SetupPlaceTest, CarriedRecordsGoToTheirCharacter) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    // With flag 0x4000 the pad field is a character number and not a pad: 7 is the character made
    // below, and 8 is nobody.
    const int gun = b.object(PROPDEF_COLLECTABLE, 9, 7, 0x4000);
    b.word(gun, 36) = 2;
    const int hat = b.object(PROPDEF_HAT, 12, 7, 0x4000);
    const int held = b.object(PROPDEF_KEY, 13, 7, 0x4000);
    const int nobody = b.object(PROPDEF_KEY, 13, 8, 0x4000);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    ChrRecord* const savedSlots = g_ChrSlots;
    const s32 savedCount = g_NumChrSlots;
    ChrRecord chr{};
    chr.chrnum = 7;
    chr.prop = chrpropAllocate();
    chr.model = reinterpret_cast<Model*>(&chr); // any model: the slot is live
    // The slot table is pointed at one local character for the placing pass alone.
    g_ChrSlots = &chr;
    g_NumChrSlots = 1;

    frameTraceOpen();
    setupPlacementNotesOpen();
    setupPlaceRecords(true, true);
    const std::vector<PlacementNote> notes = setupPlacementNotesClose();
    const std::vector<std::string> trace = frameTraceClose();
    // The globals go back before the first check, so a failing ASSERT cannot leave them pointing
    // at the local chr.
    g_ChrSlots = savedSlots;
    g_NumChrSlots = savedCount;

    EXPECT_TRUE(notes.empty()) << "carried things are not placed on pads";
    auto has = [&](const std::string& line) {
        return std::find(trace.begin(), trace.end(), line) != trace.end();
    };
    // The gun and the hat are followed through trace lines that end in the record's index. The key
    // is checked by its prop, which must hang on the character's prop.
    EXPECT_TRUE(has("sub_GAME_7F052030 " + std::to_string(gun)));
    EXPECT_TRUE(has("hatAssignToChr " + std::to_string(hat)));
    ObjectRecord* key = setupGetPtrToCommandByIndex(held);
    ASSERT_NE(key->prop, nullptr);
    EXPECT_EQ(key->prop->parent, chr.prop);
    EXPECT_EQ(setupGetPtrToCommandByIndex(nobody)->prop, nullptr);
}

// In a multiplayer game weapons 240-247 take their row of the selected set; a row whose weapon
// cannot be picked up, or is no weapon, is not made.
TEST_F(SetupPlaceTest, MultiplayerWeaponSlotsTakeTheSelectedSet) {
    tst::StanFile stan(twoTiles());
    struct Case {
        const char* name;
        s32 set;
        uint8_t num;
        bool made;
        // What the record holds after placing. A row that is not made leaves the file's own weapon
        // number, model 9 and scale 256; a row that is made writes all three, and 768 is 3 * 256.
        s32 item, model, scale;
    } cases[] = {
        {"grenade set slot 1: the pistol three times its size", 6, 240, true, ITEM_TT33, PROP_CHRTT33, 768},
        {"grenade set slot 8: a grenade, only its ammunition", 6, 247, false, 247, 9, 256},
        {"pistol set slot 2", 1, 241, true, ITEM_TT33, PROP_CHRTT33, 256},
        {"slappers: unarmed is not made", 0, 243, false, 243, 9, 256},
    };
    // More than one player makes this a multiplayer game, without which 240 to 247 stay raw
    // numbers.
    tst::usePlayers(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tst::SetupFileBuilder b;
        b.pad({{10, 0, 10}, "p1a"});
        const int i = b.object(PROPDEF_COLLECTABLE, 9, 0);
        b.word(i, 36) = c.num;
        tst::LoadedSetup f(b.bytes());
        ASSERT_TRUE(f.ok());
        setMPWeaponSet(c.set);
        setupPlacementNotesOpen();
        setupPlaceRecords(true, true);
        EXPECT_EQ(setupPlacementNotesClose().size(), c.made ? 1u : 0u);
        const auto* w = reinterpret_cast<const WeaponObjRecord*>(setupGetPtrToCommandByIndex(i));
        EXPECT_EQ(w->weaponnum, c.item);
        EXPECT_EQ(w->base.obj, c.model);
        EXPECT_EQ(w->base.header.extrascale, c.scale);
        // The row is remembered even when its weapon is not made: 247 sets it to 7, so ammunition
        // later in the list still finds its row.
        EXPECT_EQ(lastmpweaponnum, c.num - 240) << "the row the ammunition after it takes";
        // Repeats the reset from SetUp, so the next case does not start with this one's objects.
        init_load_objpos_table();
    }
    setMPWeaponSet(0);
    tst::usePlayers(1);
}

// In a multiplayer game placed objects come back, but the scenario's own token.
TEST_F(SetupPlaceTest, MultiplayerObjectsRespawnButTheScenarioToken) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    const int crate = b.object(PROPDEF_PROP, 5, 0);
    // Models 333 and 208 are the tokens of scenarios 2 and 3. In any other scenario of the table
    // they come back like the crate.
    const int flag = b.object(PROPDEF_PROP, 333, 0);
    const int gun = b.object(PROPDEF_PROP, 208, 0);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    const s32 savedScenario = scenario;
    tst::usePlayers(2);
    struct Case {
        s32 scenario;
        bool crate, flag, gun; // flags2 bit 2 after placing
    } cases[] = {{0, true, true, true}, {2, true, false, true}, {3, true, true, false}};
    for (const Case& c : cases) {
        scenario = c.scenario;
        // The file is loaded once for all cases and placing sets the bit in the loaded records, so
        // a bit left from the last case would hide a missing one.
        for (int i : {crate, flag, gun}) {
            setupGetPtrToCommandByIndex(i)->flags2 = 0;
        }
        setupPlaceRecords(true, true);
        EXPECT_EQ((setupGetPtrToCommandByIndex(crate)->flags2 & 0x4) != 0, c.crate) << c.scenario;
        EXPECT_EQ((setupGetPtrToCommandByIndex(flag)->flags2 & 0x4) != 0, c.flag) << c.scenario;
        EXPECT_EQ((setupGetPtrToCommandByIndex(gun)->flags2 & 0x4) != 0, c.gun) << c.scenario;
        init_load_objpos_table();
    }
    scenario = savedScenario;
    tst::usePlayers(1);
}

// Each linking record names its targets by index differences in its slots (words 2, 4, 6).
TEST_F(SetupPlaceTest, SecondPassTiesSwitchesLocksSafeItemsAndDualWeapons) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.boundPad({{20, 0, 20}, "p1a"}, {-5, 5, 0, 10, -2, 2});
    // Puts difference k in word 2 + 2k. A target's index is the record's own index plus the
    // difference.
    auto rec = [&](uint8_t type, std::vector<int32_t> diffs) {
        const int i = b.record(type);
        for (size_t k = 0; k < diffs.size(); k++) {
            b.word(i, 2 + 2 * static_cast<int>(k)) = static_cast<uint32_t>(diffs[k]);
        }
        return i;
    };
    const int obj = b.object(PROPDEF_PROP, 5, 0);
    const int door = b.object(PROPDEF_DOOR, 6, 10000);
    // This is record 2, so -2 and -1 reach the object, 0, and the door, 1. Each good record here
    // has a faulty copy later in the list that must not be tied.
    const int sw = rec(PROPDEF_SWITCH, {-2, -1});
    rec(PROPDEF_SWITCH, {-3, -3}); // the "door" is a plain object
    // A lock record names the door first and then the lock: from record 4, -3 reaches 1 and -4
    // reaches 0.
    const int lock = rec(PROPDEF_LOCK_DOOR, {-3, -4});
    rec(PROPDEF_LOCK_DOOR, {-5, -4}); // door and lock swapped
    const int safe = b.object(PROPDEF_SAFE, 7, 0);
    // The order is item, safe, door. From record 7 the differences reach 0, 6 and 1.
    const int item = rec(PROPDEF_SAFE_ITEM, {-7, -1, -6});
    // From record 8 the item is 9, the object that the mask leaves out just below.
    rec(PROPDEF_SAFE_ITEM, {1, -2, -7});   // the item has no prop
    b.object(PROPDEF_PROP, 8, 0, 0, 0x10); // left out on this difficulty
    const int gun1 = b.object(PROPDEF_COLLECTABLE, 9, 0);
    const int gun2 = b.object(PROPDEF_COLLECTABLE, 9, 0);
    rec(PROPDEF_LINK, {-2, -1});
    // From record 13 these reach the first gun, 10, and the plain object, 0, so the pair must not
    // become dual weapons.
    rec(PROPDEF_LINK, {-3, -13});    // a weapon and a plain object
    rec(PROPDEF_SWITCH, {100, -13}); // past the end of the list
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlaceRecords(true, true);
    // Doors come from their own creator; stand in for it with a bare prop.
    ObjectRecord* doorRec = setupGetPtrToCommandByIndex(door);
    doorRec->prop = chrpropAllocate();
    ASSERT_NE(doorRec->prop, nullptr);
    frameTraceOpen();
    setupLinkRecords();
    const std::vector<std::string> trace = frameTraceClose();

    ObjectRecord* objRec = setupGetPtrToCommandByIndex(obj);
    auto* swRec = reinterpret_cast<SwitchRecord*>(setupGetPtrToCommandByIndex(sw));
    // Tied records form a list through next. The good switch being the head with nothing after it
    // shows that neither faulty switch was added; the lock and safe item lists are checked the
    // same way.
    ASSERT_EQ(g_LevelLoadPropSwitch, swRec);
    EXPECT_EQ(swRec->next, nullptr);
    EXPECT_EQ(swRec->obj, objRec->prop);
    EXPECT_EQ(swRec->door, doorRec->prop);
    EXPECT_TRUE(objRec->runtime_bitflags & 0x1);

    auto* lockRec = reinterpret_cast<LockDoorRecord*>(setupGetPtrToCommandByIndex(lock));
    ASSERT_EQ(g_LevelLoadPropLockDoor, lockRec);
    EXPECT_EQ(lockRec->next, nullptr);
    EXPECT_EQ(lockRec->door, doorRec);
    EXPECT_EQ(lockRec->lock, objRec);
    EXPECT_TRUE(doorRec->runtime_bitflags & 0x2000);

    auto* itemRec = reinterpret_cast<SafeItemRecord*>(setupGetPtrToCommandByIndex(item));
    ASSERT_EQ(g_LevelLoadPropSafeItem, itemRec);
    EXPECT_EQ(itemRec->next, nullptr);
    EXPECT_EQ(itemRec->item, objRec);
    EXPECT_EQ(itemRec->safe, setupGetPtrToCommandByIndex(safe));
    EXPECT_EQ(itemRec->door, doorRec);
    EXPECT_TRUE(objRec->flags2 & 0x400);
    EXPECT_TRUE(doorRec->flags2 & 0x400);

    const std::vector<std::string> dual = {"propweaponSetDual " + std::to_string(gun1),
                                           "propweaponSetDual " + std::to_string(gun2)};
    std::vector<std::string> seen;
    for (const std::string& line : trace) {
        if (line.rfind("propweaponSetDual", 0) == 0) {
            seen.push_back(line);
        }
    }
    // Each gun of the good pair is set once, in order. A further line would mean that the mixed
    // pair got through.
    EXPECT_EQ(seen, dual);
}

// A guard record that a one-word record pushes off its 8-byte boundary is left unspawned with
// one line instead of being read misaligned.
TEST_F(SetupPlaceTest, AGuardRecordOffItsBoundaryIsNotSpawned) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    // Its 4 bytes make the guard, record 1, start halfway between two 8-byte boundaries.
    b.record(PROPDEF_OBJECTIVE_END); // one word
    const int guard = b.record(PROPDEF_GUARD);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    // The message is written while placing runs, so the pass itself has to run inside the capture.
    const std::string log = tst::stderrOf([] { setupPlaceRecords(true, true); });
    const std::string line =
        "chr: guard record " + std::to_string(guard) + " is off its 8-byte boundary; not spawned";
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

} // namespace
