// The record types with routines of their own: doors, cameras, autoguns, monitors, crates,
// armour, tinted glass, vehicles, aircraft, tanks, tags, text overrides and objectives, and
// the room list of a placed object.
#include "game/stage/setup_place.h"

#include <gtest/gtest.h>

#include <memory>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bg_test_world.h"
#include "fixtures.h"
#include "game/main/boss.h"
#include "game/menu/mp_weapons.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/prop/chrprop.h"
#include "game/prop/monitor.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "players.h"
#include "prop_models.h"
#include "setup_builder.h"
#include "stan_builder.h"

namespace {

constexpr float kPi = 3.14159265f;

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

class SetupTypesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_CurrentSetup = {};
        room_data_float2 = 1.0f;
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        init_load_objpos_table();
        reinit_between_menus();
        something_with_stage_objectives();
        lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
        // Every model a unit box at scale 1, so a matrix keeps the pad's scale, whose bottom lies
        // 4 above its origin: the floor placement (4 above the floor) puts the origin on the floor.
        models_ =
            std::make_unique<tst::PropModelTable>(bbox{-0.5f, 0.5f, 4.0f, 5.0f, -0.5f, 0.5f}, 340, 1.0f);
    }
    void TearDown() override {
        models_.reset();
        g_CurrentSetup = {};
        room_data_float2 = 1.0f;
        g_DoorScale = 1.0f;
    }
    std::unique_ptr<tst::PropModelTable> models_;
    template <class T> T* rec(int index) { return reinterpret_cast<T*>(setupGetPtrToCommandByIndex(index)); }
};

// Tiles p1a (room 1, x 0-100) and p2a (room 2, x 100-200), z 0-100, linked.
tst::StanFileBuilder twoTiles() {
    tst::StanFileBuilder b;
    const int a = b.rect("p1a", 1, 0, 0, 100, 100);
    const int c = b.rect("p2a", 2, 100, 0, 200, 100, 20);
    b.link(a, 2, c, 0);
    return b;
}

// A door pad 10 short of the room boundary: its sides reach both rooms.
TEST_F(SetupTypesTest, DoorsStandInTheBoxTurnedAndLinked) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.boundPad({{90, 0, 50}, "p1a"}, {-5, 5, 0, 100, -2, 2});
    b.boundPad({{50, 0, 50}, "p1a"}, {-5, 5, 0, 100, -2, 2});
    b.boundPad({{30, 0, 50}, "p1a"}, {-5, 5, 0, 100, -2, 2});
    b.boundPad({{500, 0, 500}, "none"}, {-5, 5, 0, 100, -2, 2}); // no tile
    auto door = [&](int16_t pad, uint32_t flags, uint16_t type, int32_t link) {
        const int i = b.object(PROPDEF_DOOR, 135, pad, flags);
        b.word(i, 36) = static_cast<uint32_t>(link);
        b.word(i, 37) = 0x18000; // maxFrac 1.5
        b.word(i, 39) = 0x8000;  // accel 0.5
        b.word(i, 41) = static_cast<uint32_t>(-0x20000);
        b.word(i, 42) = static_cast<uint32_t>(type) << 16;
        for (int w = 54; w < 56; w++) {
            b.word(i, w) = 0xDEADBEEF; // linkedDoor from the file
        }
        return i;
    };
    const int sliding = door(0, 0x40000000, DOORTYPE_SLIDING, 1);
    const int vertical = door(1, 0, DOORTYPE_VERTICAL, -1);
    const int scale = b.record(PROPDEF_DOOR_SCALE);
    b.word(scale, 1) = 0x20000;
    const int scaled = door(2, 0, DOORTYPE_SLIDING, -1); // links to the scale record: no door
    const int noTile = door(3, 0, DOORTYPE_SLIDING, 0);
    const int noPad = door(40, 0, DOORTYPE_SLIDING, 0);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlaceRecords(true, true);

    auto* d = rec<DoorRecord>(sliding);
    ASSERT_NE(d->base.prop, nullptr);
    EXPECT_EQ(d->base.prop->type, PROP_TYPE_DOOR);
    // The box centre: pos + up * (0 + 100) / 2.
    EXPECT_FLOAT_EQ(d->base.prop->pos.x, 90);
    EXPECT_FLOAT_EQ(d->base.prop->pos.y, 50);
    EXPECT_FLOAT_EQ(d->base.prop->pos.z, 50);
    EXPECT_EQ(d->base.prop->stan, stanMatchTileName("p1a"));
    // Its own room first, then the one 50 along the side axis (+x).
    EXPECT_EQ(d->base.prop->rooms[0], 1);
    EXPECT_EQ(d->base.prop->rooms[1], 2);
    EXPECT_EQ(d->base.prop->rooms[2], kPropRoomsEnd);
    // Rz(pi/2) Rx(pi/2) on an upright pad looking along +z: model x up, y along z, z along x.
    const float want[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++) {
            EXPECT_NEAR(d->base.mtx.m[c][r], want[c][r], 1e-6) << c << "," << r;
        }
    }
    EXPECT_FLOAT_EQ(d->maxFrac, 1.5f);
    EXPECT_FLOAT_EQ(d->accel, 0.5f);
    EXPECT_FLOAT_EQ(d->maxSpeed, -2.0f);
    EXPECT_FLOAT_EQ(d->perimFrac, 0.0f);
    // A sliding door opens along the side axis, a vertical one along look.
    EXPECT_FLOAT_EQ(d->frac, 1);
    EXPECT_FLOAT_EQ(d->unkb0, 0);
    auto* v = rec<DoorRecord>(vertical);
    ASSERT_NE(v->base.prop, nullptr);
    EXPECT_FLOAT_EQ(v->frac, 0);
    EXPECT_FLOAT_EQ(v->unkb0, 1);
    EXPECT_EQ(v->base.prop->rooms[0], 1);
    EXPECT_EQ(v->base.prop->rooms[1], kPropRoomsEnd) << "no side search without the flags";
    // The two doors link each other; a link to a record that is no door links nothing.
    EXPECT_EQ(d->linkedDoor, v);
    EXPECT_EQ(v->linkedDoor, d);
    EXPECT_EQ(rec<DoorRecord>(scaled)->linkedDoor, nullptr);
    EXPECT_EQ(d->portalNumber, -1);

    // The scale record widens the boxes of the doors after it only.
    EXPECT_FLOAT_EQ(setupGetBoundPad(10001)->bbox[0], -5);
    EXPECT_FLOAT_EQ(setupGetBoundPad(10002)->bbox[0], -10);
    EXPECT_FLOAT_EQ(setupGetBoundPad(10002)->bbox[1], 10);

    EXPECT_EQ(rec<DoorRecord>(noTile)->base.prop, nullptr);
    EXPECT_EQ(rec<DoorRecord>(noPad)->base.prop, nullptr);
    EXPECT_EQ(rec<DoorRecord>(noPad)->linkedDoor, nullptr);
    // The three doors with a pad and a tile were made, and only they.
    for (const s32 made : {sliding, vertical, scaled}) {
        ASSERT_NE(rec<DoorRecord>(made)->base.prop, nullptr) << made;
        EXPECT_EQ(rec<DoorRecord>(made)->base.prop->type, PROP_TYPE_DOOR) << made;
    }
}

TEST_F(SetupTypesTest, RoomsOnEitherSideOfADoorPad) {
    tst::StanFile stan(twoTiles());
    struct Case {
        float x;
        std::array<float, 3> look;
        s32 room1, room2;
    } cases[] = {
        {90, {0, 0, 1}, 2, 1},  // side +x reaches room 2
        {90, {0, 0, -1}, 1, 2}, // side -x first
        {30, {0, 0, 1}, 1, -1}, // both sides in room 1
        {90, {1, 0, 0}, 1, -1}, // side along z stays in room 1
    };
    for (const Case& c : cases) {
        BoundPadRecord pad{};
        pad.pad.pos = {{c.x, 0, 50}};
        pad.pad.up = {{0, 1, 0}};
        pad.pad.look = {{c.look[0], c.look[1], c.look[2]}};
        pad.pad.stan = stanMatchTileName("p1a");
        const float box[6] = {-5, 5, 0, 100, -2, 2};
        std::memcpy(pad.bbox, box, sizeof box);
        s32 r1 = -9, r2 = -9;
        coord3d a, b2;
        sub_GAME_7F00324C(&pad, &r1, &r2, &a, &b2);
        EXPECT_EQ(r1, c.room1) << c.x;
        EXPECT_EQ(r2, c.room2) << c.x;
    }
}

TEST_F(SetupTypesTest, CamerasAimAtTheirLookPadAndConvertOnce) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.pad({{10, 0, 60}, "p1a"});
    auto camera = [&](int32_t lookpad, uint32_t convert) {
        const int i = b.object(PROPDEF_CCTV, 24, 0);
        b.word(i, 36) = static_cast<uint32_t>(lookpad);
        b.word(i, 55) = 16384;                         // one end: a quarter turn
        b.word(i, 56) = static_cast<uint32_t>(-16384); // the other
        b.word(i, 59) = 64;                            // top speed
        b.word(i, 60) = 7;                             // timer
        b.word(i, 61) = convert;
        b.word(i, 62) = 1000; // range
        return i;
    };
    const int cam = camera(1, 0);
    const int done = camera(1, 1);
    b.word(done, 55) = bitsOf(0.25f);
    const int blind = camera(-1, 0);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlaceRecords(true, true);
    auto* c = rec<CCTVRecord>(cam);
    ASSERT_NE(c->base.prop, nullptr);
    EXPECT_EQ(c->convert_to_f32, 1);
    EXPECT_FLOAT_EQ(c->unkCC, kPi / 2);
    EXPECT_FLOAT_EQ(c->unkD0, -kPi / 2);
    EXPECT_FLOAT_EQ(c->unkDC, 64 * 2 * kPi / 65536);
    EXPECT_FLOAT_EQ(c->unkE8, 1000);
    EXPECT_FLOAT_EQ(c->unkC8, kPi / 2);
    EXPECT_EQ(c->timer, 0);
    // The lens at (10, 0, 10), the pad at (10, 0, 60): lens - pad = (0, 0, -50).
    EXPECT_FLOAT_EQ(std::fabs(c->unkC4), kPi);
    // -z of the head along (0, 0, -1): the identity.
    EXPECT_NEAR(c->unk84.m[0][0], 1, 1e-6);
    EXPECT_NEAR(c->unk84.m[1][1], 1, 1e-6);
    EXPECT_NEAR(c->unk84.m[2][2], 1, 1e-6);
    EXPECT_NEAR(c->unk84.m[2][0], 0, 1e-6);

    auto* d = rec<CCTVRecord>(done);
    EXPECT_FLOAT_EQ(d->unkCC, 0.25f) << "already converted";
    EXPECT_FLOAT_EQ(d->unkC8, 0.25f);
    auto* n = rec<CCTVRecord>(blind);
    ASSERT_NE(n->base.prop, nullptr);
    EXPECT_EQ(n->convert_to_f32, 0);
    EXPECT_EQ(n->timer, 7);
}

TEST_F(SetupTypesTest, CameraTraceLine) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.pad({{10, 0, 60}, "p1a"});
    const int i = b.object(PROPDEF_CCTV, 24, 0);
    b.word(i, 36) = 1;
    b.word(i, 55) = 16384;
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    struct Case {
        bool set;
        std::string want;
    } cases[] = {
        {false, ""},
        {true, "D307: cctv cmd=0 obj=24 pad=1 bound=0 pos=(10,0,10) mtx=(1,0,0 0,1,0 0,0,1) sw=(0,0,0) "
               "watch=(10,0,10) padpos=(10,0,60) target=(10,0,60) C4=3.141593 CC=1.570796 "
               "basis=(1,-0,0 0,1,0 -0,-0,1)\n"},
    };
    for (const Case& c : cases) {
        if (c.set) {
            setenv("QF_D307", "1", 1);
        }
        // The file's stored form again, as a fresh load would give it.
        const int32_t quarter = 16384;
        rec<CCTVRecord>(i)->convert_to_f32 = 0;
        std::memcpy(&rec<CCTVRecord>(i)->unkCC, &quarter, sizeof quarter);
        testing::internal::CaptureStderr();
        setupPlaceRecords(true, true);
        const std::string err = testing::internal::GetCapturedStderr();
        unsetenv("QF_D307");
        std::string lines;
        size_t at = 0;
        while ((at = err.find("D307:", at)) != std::string::npos) {
            const size_t end = err.find('\n', at);
            lines += err.substr(at, end - at + 1);
            at = end;
        }
        EXPECT_EQ(lines, c.want);
        init_load_objpos_table();
    }
}

TEST_F(SetupTypesTest, AutogunsConvertAndAimAtTheirPad) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.pad({{40, 40, 50}, "p1a"});
    auto gun = [&](int32_t pad) {
        const int i = b.object(PROPDEF_AUTOGUN, 98, 0);
        b.word(i, 36) = static_cast<uint32_t>(pad);
        b.word(i, 38) = 16384;
        b.word(i, 39) = static_cast<uint32_t>(-8192);
        b.word(i, 45) = 32768;
        b.word(i, 46) = 65536;
        for (int w : {37, 40, 47, 50, 54, 55, 58, 59, 60}) {
            b.word(i, w) = 0x12345678; // whatever the file holds
        }
        return i;
    };
    const int aimed = gun(1);
    const int free = gun(-1);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlaceRecords(true, true);
    for (int i : {aimed, free}) {
        auto* g = rec<AutogunRecord>(i);
        ASSERT_NE(g->base.prop, nullptr);
        EXPECT_FLOAT_EQ(g->unk88, kPi / 2);
        EXPECT_FLOAT_EQ(g->unk8C, -kPi / 4);
        EXPECT_FLOAT_EQ(g->speed, kPi);
        EXPECT_FLOAT_EQ(g->aimdist, 100);
        EXPECT_FLOAT_EQ(g->unk90, 0);
        EXPECT_EQ(g->unkAC, 0);
        EXPECT_EQ(g->is_active, 0);
        EXPECT_EQ(g->unkB8, -1);
        EXPECT_EQ(g->unkBC, -1);
        EXPECT_EQ(g->unkC0, -1);
        EXPECT_EQ(g->unkC4, nullptr);
        ASSERT_NE(g->beam, nullptr);
        EXPECT_EQ(g->beam[0], 255);
    }
    // To (40, 40, 50) from (10, 0, 10): 30 across, 40 along z, 40 up over 50.
    EXPECT_FLOAT_EQ(rec<AutogunRecord>(aimed)->rot_related, std::atan2(30.0f, 40.0f));
    EXPECT_FLOAT_EQ(rec<AutogunRecord>(aimed)->unk98, std::atan2(40.0f, 50.0f));
    EXPECT_FLOAT_EQ(rec<AutogunRecord>(free)->rot_related, 0);
    EXPECT_NE(rec<AutogunRecord>(aimed)->beam, rec<AutogunRecord>(free)->beam);
}

TEST_F(SetupTypesTest, MonitorsTakeTheDefaultScreen) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    const int owner = b.object(PROPDEF_PROP, 75, 0);
    const int single = b.object(PROPDEF_MONITOR, 77, 0, 0x40000000);
    const int hanging = b.object(PROPDEF_MONITOR, 77, -1);
    b.word(hanging, 68) = static_cast<uint32_t>(owner - hanging);
    b.word(hanging, 33) = 0x20000; // damage 2
    const int multi = b.object(PROPDEF_MULTI_MONITOR, 78, 0);
    for (int w = 36; w < 164; w++) {
        b.word(single, w < 68 ? w : 36) = 0xFFFFFFFF;
        b.word(multi, w) = 0xFFFFFFFF;
    }
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlacementNotesOpen();
    setupPlaceRecords(true, true);
    const std::vector<PlacementNote> notes = setupPlacementNotesClose();
    std::vector<s32> placed;
    for (const PlacementNote& n : notes) {
        placed.push_back(n.index);
    }
    EXPECT_EQ(placed, (std::vector<s32>{owner, single, multi}));

    // The stored screens are replaced; their script numbers (all bits set) are outside the
    // table, so each runs script 0 from its start.
    auto screenIsDefault = [](const MonitorRecord& m) {
        return m.pause60 == -1 && m.cmdlist == monitorScript(0) && m.offset == 0 && m.xscale == 1.0f &&
               m.ymid == 0.5f && m.alpha == 255 && m.colfrac == 1.0f && m.colinc == 0.0f;
    };
    auto* s = rec<MonitorObjRecord>(single);
    EXPECT_TRUE(screenIsDefault(s->Monitor));
    EXPECT_TRUE(s->base.prop->flags & PROPFLAG_RENDERPOSTBG);
    auto* m = rec<MultiMonitorObjRecord>(multi);
    for (const MonitorRecord& screen : m->Monitors) {
        EXPECT_TRUE(screenIsDefault(screen));
    }
    EXPECT_FALSE(m->base.prop->flags & PROPFLAG_RENDERPOSTBG);
    // Made without a place, it hangs on its owner, tilted 21 degrees forward about x; without
    // models both scales count as 1.
    auto* h = rec<MonitorObjRecord>(hanging);
    ASSERT_NE(h->base.prop, nullptr);
    EXPECT_FLOAT_EQ(h->base.damage, 2.0f);
    EXPECT_EQ(h->base.prop->parent, rec<ObjectRecord>(owner)->prop);
    EXPECT_TRUE(h->base.runtime_bitflags & 0x40);
    auto* e = static_cast<Embedment*>(h->base.projectile);
    ASSERT_EQ(e, &g_Embedments[0]);
    EXPECT_EQ(e->flags, 0);
    const float expected[4][4] = {
        {1, 0, 0, 0}, {0, 0.9335804f, 0.3583679f, 0}, {0, -0.3583679f, 0.9335804f, 0}, {0, 0, 0, 1}};
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            EXPECT_NEAR(e->matrix.m[c][r], expected[c][r], 1e-6) << c << " " << r;
        }
    }
}

// With every embedment taken, or no owner record, a hanging monitor is made but hangs on
// nothing, and no embedment stays taken for it.
TEST_F(SetupTypesTest, HangingMonitorWithoutEmbedmentOrOwner) {
    struct Case {
        bool poolFull;
        bool ownerThere;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        reinit_between_menus();
        tst::StanFile stan(twoTiles());
        tst::SetupFileBuilder b;
        b.pad({{10, 0, 10}, "p1a"});
        const int owner = b.object(PROPDEF_PROP, 75, 0);
        const int hanging = b.object(PROPDEF_MONITOR, 77, -1);
        // Without an owner the offset runs past the list.
        b.word(hanging, 68) = c.ownerThere ? static_cast<uint32_t>(owner - hanging) : 5000u;
        tst::LoadedSetup f(b.bytes());
        ASSERT_TRUE(f.ok());
        if (c.poolFull) {
            for (Embedment& e : g_Embedments) {
                e.flags = 0;
            }
        }
        testing::internal::CaptureStderr();
        setupPlaceRecords(true, true);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("which is no object; left unowned") != std::string::npos, !c.ownerThere) << log;
        auto* h = rec<MonitorObjRecord>(hanging);
        ASSERT_NE(h->base.prop, nullptr) << c.poolFull;
        EXPECT_EQ(h->base.prop->parent, nullptr);
        EXPECT_FALSE(h->base.runtime_bitflags & 0x40);
        EXPECT_EQ(h->base.projectile, nullptr);
        EXPECT_EQ(g_Embedments[0].flags, c.poolFull ? 0 : EMBEDMENT_FREE);
    }
}

TEST_F(SetupTypesTest, CratesArmourAndGlass) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.boundPad({{20, 0, 20}, "p1a"}, {-5, 5, 0, 10, -2, 2});
    const int crate = b.object(PROPDEF_AMMO, 3, 0);
    b.word(crate, 37) = 0x0005FFFF; // ammo type 2: five rounds, no box model
    const int armour = b.object(PROPDEF_ARMOUR, 115, 0);
    b.word(armour, 36) = 0x28000;
    const int glass = b.object(PROPDEF_TINTED_GLASS, 104, 10000, 0x10000000);
    b.word(glass, 39) = 7;
    b.word(glass, 40) = 0x4000;
    const int plain = b.object(PROPDEF_TINTED_GLASS, 104, 10000);
    b.word(plain, 39) = 7;
    b.word(plain, 40) = 0x4000;
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlaceRecords(true, true);
    EXPECT_NE(rec<MultiAmmoCrateRecord>(crate)->base.prop, nullptr);
    EXPECT_FLOAT_EQ(rec<BodyArmourRecord>(armour)->initialamount, 2.5f);
    EXPECT_FLOAT_EQ(rec<BodyArmourRecord>(armour)->amount, 2.5f);
    // No background portal between the points 10 above and below the box centre.
    EXPECT_EQ(rec<TintedGlassRecord>(glass)->portalnum, -1);
    EXPECT_FLOAT_EQ(rec<TintedGlassRecord>(glass)->unk90, 0.25f);
    EXPECT_EQ(rec<TintedGlassRecord>(plain)->portalnum, 7);
    EXPECT_NE(rec<TintedGlassRecord>(glass)->base.prop, nullptr);
    EXPECT_NE(rec<TintedGlassRecord>(plain)->base.prop, nullptr);
}

TEST_F(SetupTypesTest, CratesWaitForTheMultiplayerWeaponSet) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    const int crate = b.object(PROPDEF_AMMO, 3, 0);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    tst::usePlayers(2);
    setupPlaceRecords(true, true);
    tst::usePlayers(1);
    EXPECT_EQ(rec<MultiAmmoCrateRecord>(crate)->base.prop, nullptr);
}

// In a multiplayer game a crate holds the ammunition of the weapon-set row its weapon took:
// five grenades behind the grenade set's slot 7 (a weapon that is not made itself); none
// behind the slappers' slot, which carries no ammunition.
TEST_F(SetupTypesTest, MultiplayerCratesHoldTheirWeaponRowsAmmunition) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    auto weapon = [&](uint8_t num) {
        const int i = b.object(PROPDEF_COLLECTABLE, 9, 0);
        b.word(i, 36) = num;
        return i;
    };
    auto crate = [&]() {
        const int i = b.object(PROPDEF_AMMO, 3, 0);
        for (int k = 0; k < kAmmoCrateSlots; k++) {
            b.word(i, 36 + k) = 0x0000FFFF; // nothing, no box model
        }
        return i;
    };
    weapon(246);
    const int grenades = crate();
    weapon(2); // a plain weapon between forgets the row
    const int orphan = crate();
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    tst::usePlayers(2);
    setMPWeaponSet(6);
    setupPlaceRecords(true, true);
    EXPECT_EQ(rec<MultiAmmoCrateRecord>(grenades)->slots[AMMO_GRENADE - 1].quantity, 5);
    EXPECT_NE(rec<MultiAmmoCrateRecord>(grenades)->base.prop, nullptr);
    EXPECT_EQ(rec<MultiAmmoCrateRecord>(orphan)->base.prop, nullptr);
    init_load_objpos_table();

    setMPWeaponSet(0); // slappers: no ammunition at all
    rec<MultiAmmoCrateRecord>(grenades)->base.prop = nullptr;
    setupPlaceRecords(true, true);
    EXPECT_EQ(rec<MultiAmmoCrateRecord>(grenades)->base.prop, nullptr);
    tst::usePlayers(1);
}

TEST_F(SetupTypesTest, VehiclesAircraftAndTanksStartAtRest) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.pad({{150, 20, 50}, "p2a", {0, 1, 0}, {1, 0, 0}});
    const int car = b.object(PROPDEF_VEHICHLE, 280, 0);
    const int heli = b.object(PROPDEF_AIRCRAFT, 282, 0);
    for (int w = 36; w < 52; w++) {
        b.word(car, w) = 0x41414141;
        b.word(heli, w) = 0x41414141;
    }
    b.word(car, 36) = 0x7FFFFFF0; // an AI list ID no table holds
    b.word(car, 37) = 0;
    b.word(heli, 36) = 0x7FFFFFF0;
    b.word(heli, 37) = 0;
    const int tank = b.object(PROPDEF_TANK, 288, 0);
    const int turned = b.object(PROPDEF_TANK, 288, 1);
    b.word(tank, 55) = bitsOf(1.0f);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlaceRecords(true, true);
    auto* v = rec<VehichleRecord>(car);
    ASSERT_NE(v->base.prop, nullptr);
    EXPECT_EQ(v->ailist, nullptr);
    EXPECT_EQ(v->aioffset, 0);
    EXPECT_EQ(v->aireturnlist, -1);
    for (float x : {v->speed, v->wheelxrot, v->wheelyrot, v->speedaim, v->turnrot60, v->roty}) {
        EXPECT_EQ(x, 0.0f);
    }
    EXPECT_EQ(v->speedtime60, -1.0f);
    EXPECT_EQ(v->path, nullptr);
    EXPECT_EQ(v->nextstep, 0);
    EXPECT_EQ(v->Sound, nullptr);

    auto* a = rec<AircraftRecord>(heli);
    ASSERT_NE(a->base.prop, nullptr);
    EXPECT_EQ(a->ailist, nullptr);
    EXPECT_EQ(a->aireturnlist, -1);
    for (float x : {a->rotoryrot, a->rotaryspeed, a->rotaryspeedaim, a->speed, a->speedaim, a->yrot}) {
        EXPECT_EQ(x, 0.0f);
    }
    EXPECT_EQ(a->rotaryspeedtime, -1.0f);
    EXPECT_EQ(a->speedtime60, -1.0f);
    EXPECT_EQ(a->path, nullptr);
    EXPECT_EQ(a->Sound, nullptr);

    // Looking along +z: column 2 is (0, 0, 1), 2pi - atan2(0, 1); along +x: 2pi - pi/2.
    auto* t = rec<TankRecord>(tank);
    EXPECT_FLOAT_EQ(t->tank_orientation_angle, 2 * kPi);
    EXPECT_EQ(t->turret_vertical_angle, 0.0f);
    EXPECT_FLOAT_EQ(t->stan_y, 0);
    auto* u = rec<TankRecord>(turned);
    EXPECT_FLOAT_EQ(u->tank_orientation_angle, 1.5f * kPi);
    EXPECT_FLOAT_EQ(u->stan_y, 20);
    EXPECT_FLOAT_EQ(u->unkD0, 20 / 0.17f);
}

TEST_F(SetupTypesTest, TagsOverridesObjectivesAndBriefings) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    const int obj = b.object(PROPDEF_PROP, 5, 0);
    auto tag = [&](uint16_t id, int16_t diff) {
        const int i = b.record(PROPDEF_TAG);
        b.word(i, 1) = id | static_cast<uint32_t>(static_cast<uint16_t>(diff)) << 16;
        b.word(i, 4) = 0xDEADBEEF;
        return i;
    };
    const int tagged = tag(3, -1);
    const int nothing = tag(4, 40);
    const int rename = b.record(PROPDEF_RENAME);
    b.word(rename, 1) = static_cast<uint32_t>(obj - rename);
    const int weaponRename = b.record(PROPDEF_RENAME);
    auto objective = [&](int32_t n) {
        const int i = b.record(PROPDEF_OBJECTIVE_START);
        b.word(i, 1) = static_cast<uint32_t>(n);
        return i;
    };
    const int first = objective(0);
    b.record(PROPDEF_OBJECTIVE_END);
    const int third = objective(2);
    b.record(PROPDEF_OBJECTIVE_END);
    objective(12); // out of the table
    b.record(PROPDEF_OBJECTIVE_END);
    b.record(PROPDEF_OBJECTIVE_END); // realigns what follows
    const int photo = b.record(PROPDEF_OBJECTIVE_PHOTOGRAPH);
    const int room = b.record(PROPDEF_OBJECTIVE_ENTER_ROOM);
    const int deposit = b.record(PROPDEF_OBJECTIVE_DEPOSIT_OBJECT_IN_ROOM);
    const int brief1 = b.record(PROPDEF_WATCH_MENU_OBJECTIVE_TEXT);
    const int brief2 = b.record(PROPDEF_WATCH_MENU_OBJECTIVE_TEXT);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlaceRecords(true, true);
    ObjectRecord* o = setupGetPtrToCommandByIndex(obj);
    auto* t1 = rec<TagObjectRecord>(tagged);
    auto* t2 = rec<TagObjectRecord>(nothing);
    EXPECT_EQ(t1->TaggedObject, o);
    EXPECT_EQ(t2->TaggedObject, nullptr);
    EXPECT_TRUE(o->runtime_bitflags & 0x10);
    EXPECT_EQ(ptr_last_tag_entry_type16, t2);
    EXPECT_EQ(t2->NextTag, t1);
    EXPECT_EQ(t1->NextTag, nullptr);

    auto* r1 = rec<textoverride>(rename);
    auto* r2 = rec<textoverride>(weaponRename);
    EXPECT_EQ(r1->obj, o);
    EXPECT_EQ(r2->obj, nullptr) << "an offset of 0 names a weapon";
    EXPECT_TRUE(o->runtime_bitflags & 0x400);
    ASSERT_NE(g_CurrentPlayer, nullptr);
    EXPECT_EQ(g_CurrentPlayer->textoverrides, r2);
    EXPECT_EQ(r2->next, r1);

    EXPECT_EQ(objective_ptrs[0], rec<objective_entry>(first));
    EXPECT_EQ(objective_ptrs[1], nullptr);
    EXPECT_EQ(objective_ptrs[2], rec<objective_entry>(third));
    EXPECT_EQ(objective_count, 2);
    EXPECT_EQ(ptr_last_photo_obj_in_room_subobject_entry_type1E, rec<criteria_picture>(photo));
    EXPECT_EQ(ptr_last_enter_room_subobject_entry_type20, rec<criteria_roomentered>(room));
    EXPECT_EQ(ptr_last_deposit_in_room_subobject_entry_type21, rec<criteria_deposit>(deposit));
    EXPECT_EQ(ptr_last_briefing_setup_entry_type23, rec<watchMenuObjectiveText>(brief2));
    EXPECT_EQ(rec<watchMenuObjectiveText>(brief2)->nextentry, rec<watchMenuObjectiveText>(brief1));
}

// The objectives read what placement made: the tagged object's prop and the room of a pad.
TEST_F(SetupTypesTest, PlacedObjectivesFollowTheirObjectsAndRooms) {
    // A game stage's reset: the title stage keeps the count an earlier mission left.
    const s32 stage = g_StageNum;
    g_StageNum = 9;
    something_with_stage_objectives();
    g_StageNum = stage;
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    const int obj = b.object(PROPDEF_PROP, 5, 0); // 36 words
    const int tag = b.record(PROPDEF_TAG);
    b.word(tag, 1) = 3 | static_cast<uint32_t>(obj - tag) << 16;
    b.word(b.record(PROPDEF_OBJECTIVE_START), 1) = 0;
    b.word(b.record(PROPDEF_OBJECTIVE_DESTROY_OBJECT), 1) = 3;
    b.record(PROPDEF_OBJECTIVE_END);
    b.word(b.record(PROPDEF_OBJECTIVE_START), 1) = 1;
    b.record(PROPDEF_OBJECTIVE_NULL); // the room criterion's link on its boundary
    const int room = b.record(PROPDEF_OBJECTIVE_ENTER_ROOM);
    b.word(room, 1) = 0; // pad 0, room 1
    b.record(PROPDEF_OBJECTIVE_END);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());

    setupPlaceRecords(true, true);
    ASSERT_EQ(objectiveGetCount(), 2);
    ASSERT_EQ(ptr_last_enter_room_subobject_entry_type20, rec<criteria_roomentered>(room));
    ObjectRecord* o = setupGetPtrToCommandByIndex(obj);
    ASSERT_NE(o->prop, nullptr);
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVESTATUS_INCOMPLETE);
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVESTATUS_INCOMPLETE);
    EXPECT_FALSE(objectiveIsAllComplete());

    o->header.state |= PROPSTATE_DESTROYED;
    o->maxdamage = 0.0f;
    EXPECT_EQ(get_status_of_objective(0), OBJECTIVESTATUS_COMPLETE);
    objectivestatusCheckRoomEntered(2);
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVESTATUS_INCOMPLETE);
    objectivestatusCheckRoomEntered(1);
    EXPECT_EQ(get_status_of_objective(1), OBJECTIVESTATUS_COMPLETE);
    EXPECT_TRUE(objectiveIsAllComplete());
}

// An object's rooms: its tile's room (no model box yet), re-registered on each call.
TEST_F(SetupTypesTest, PlacedObjectsJoinTheirTilesRoom) {
    tst::StanFile stan(twoTiles());
    tst::SetupFileBuilder b;
    b.pad({{10, 0, 10}, "p1a"});
    b.pad({{150, 20, 50}, "p2a"});
    // flags2 0x2: the tile's room alone, not the rooms the model's box reaches.
    const int a = b.object(PROPDEF_PROP, 5, 0, 0, 0x2);
    const int c = b.object(PROPDEF_PROP, 5, 1, 0, 0x2);
    tst::LoadedSetup f(b.bytes());
    ASSERT_TRUE(f.ok());
    setupPlaceRecords(true, true);
    PropRecord* pa = setupGetPtrToCommandByIndex(a)->prop;
    PropRecord* pc = setupGetPtrToCommandByIndex(c)->prop;
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pa->rooms[0], 1);
    EXPECT_EQ(pa->rooms[1], kPropRoomsEnd);
    EXPECT_EQ(pc->rooms[0], 2);
    // Moved onto the other tile, the object's rooms follow.
    pa->stan = stanMatchTileName("p2a");
    setupUpdateObjectRoomPosition(setupGetPtrToCommandByIndex(a));
    EXPECT_EQ(pa->rooms[0], 2);
    EXPECT_EQ(pa->rooms[1], kPropRoomsEnd);
    pa->stan = nullptr;
    setupUpdateObjectRoomPosition(setupGetPtrToCommandByIndex(a));
    EXPECT_EQ(pa->rooms[0], kPropRoomsEnd);
}

// Stage 9's doorway (portal 0 at z = 200 between rooms 1 and 2): a door standing in it finds
// the portal; a scale record doubles its width and its distance to the portal's plane.
TEST(SetupDoorPortal, ADoorInTheDoorwayFindsItsPortal) {
    struct Case {
        int32_t scale; // 16.16, 0: no scale record
        float z, halfWidth;
        bool keepOpen; // starts open: the stored open position alone does not open a door
    } cases[] = {{0, 195, 2, false}, {0x20000, 190, 4, false}, {0, 195, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.keepOpen ? " open" : " shut"));
        g_CurrentSetup = {};
        g_DoorScale = 1.0f;
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        bgtest::World w(bgtest::stage9());
        ASSERT_EQ(w.loaded, 1) << w.why;
        init_load_objpos_table();
        // Pads are stored in file units; the loader multiplies them into room units.
        const float k = get_room_data_float2();
        tst::SetupFileBuilder b;
        b.boundPad({{0, 0, 195 / k}, "p1i", {0, 1, 0}, {1, 0, 0}},
                   {-2 / k, 2 / k, 0, 190 / k, -50 / k, 50 / k});
        if (c.scale != 0) {
            const int r = b.record(PROPDEF_DOOR_SCALE);
            b.word(r, 1) = static_cast<uint32_t>(c.scale);
        }
        const int door = b.object(PROPDEF_DOOR, 135, 0, 0x10000000 | (c.keepOpen ? 0x80000000u : 0));
        b.word(door, 37) = 0x10000; // fully open at 1 (16.16)
        b.word(door, 49) = bitsOf(1.0f);
        tst::LoadedSetup f(b.bytes());
        ASSERT_TRUE(f.ok());
        setupPlaceRecords(true, true);

        auto* d = reinterpret_cast<DoorRecord*>(setupGetPtrToCommandByIndex(door));
        ASSERT_NE(d->base.prop, nullptr);
        EXPECT_EQ(d->portalNumber, 0);
        EXPECT_EQ(d->base.prop->rooms[0], 1);
        EXPECT_EQ(d->base.prop->rooms[1], 2);
        EXPECT_NEAR(d->base.prop->pos.z, c.z, 1e-3);
        EXPECT_NEAR(d->base.prop->pos.y, 95, 1e-3);
        EXPECT_NEAR(setupGetBoundPad(10000)->bbox[1], c.halfWidth, 1e-4);
        // A shut door closes its portal to sight; an open one leaves it.
        EXPECT_EQ(d->openPosition, c.keepOpen ? 1.0f : 0.0f);
        EXPECT_EQ(bgGetDataPortalsControlBytes1Bit1(0) & 1, c.keepOpen ? 0 : 1);
        g_CurrentSetup = {};
        g_DoorScale = 1.0f;
    }
}

} // namespace
