// Object records: stored sizes, set-up with its give-backs, the collision block, the floor
// shade and the colour blends, the placements and the damage counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "game/chr/chr_spawn.h"
#include "game/math/matrix.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/propbounds.h"
#include "game/stage/setup.h"
#include "game/stage/setup_place.h"
#include "game/stage/setup_records.h"
#include "game/stage/stan.h"
#include "prop_models.h"
#include "prop_stage.h"
#include "stan_builder.h"

namespace {

// The stored record sizes by type, as the setup file lays them out.
static_assert(sizeof(DoorRecord) == kPropDefSizes[PROPDEF_DOOR]);
// A member added or resized in one of these structs stops the build here, before a record could
// disagree with the length by which sizepropdef steps through the setup data.
static_assert(sizeof(GlobalDoorScaleRecord) == kPropDefSizes[PROPDEF_DOOR_SCALE]);
static_assert(sizeof(ObjectRecord) == kPropDefSizes[PROPDEF_PROP]);
static_assert(sizeof(KeyRecord) == kPropDefSizes[PROPDEF_KEY]);
static_assert(sizeof(CCTVRecord) == kPropDefSizes[PROPDEF_CCTV]);
static_assert(sizeof(WeaponObjRecord) == kPropDefSizes[PROPDEF_COLLECTABLE]);
static_assert(sizeof(GuardRecord) == kPropDefSizes[PROPDEF_GUARD]);
static_assert(sizeof(MonitorObjRecord) == kPropDefSizes[PROPDEF_MONITOR]);
static_assert(sizeof(MultiMonitorObjRecord) == kPropDefSizes[PROPDEF_MULTI_MONITOR]);
static_assert(sizeof(AutogunRecord) == kPropDefSizes[PROPDEF_AUTOGUN]);
static_assert(sizeof(LinkRecord) == kPropDefSizes[PROPDEF_LINK]);
static_assert(sizeof(HatRecord) == kPropDefSizes[PROPDEF_HAT]);
static_assert(sizeof(GuardAttributeRecord) == kPropDefSizes[PROPDEF_GUARD_ATTRIBUTE]);
static_assert(sizeof(SwitchRecord) == kPropDefSizes[PROPDEF_SWITCH]);
static_assert(sizeof(MultiAmmoCrateRecord) == kPropDefSizes[PROPDEF_AMMO]);
static_assert(sizeof(BodyArmourRecord) == kPropDefSizes[PROPDEF_ARMOUR]);
static_assert(sizeof(TagObjectRecord) == kPropDefSizes[PROPDEF_TAG]);
static_assert(sizeof(MissionObjectiveRecord) == kPropDefSizes[PROPDEF_WATCH_MENU_OBJECTIVE_TEXT]);
static_assert(sizeof(RenameObjectRecord) == kPropDefSizes[PROPDEF_RENAME]);
static_assert(sizeof(LockDoorRecord) == kPropDefSizes[PROPDEF_LOCK_DOOR]);
static_assert(sizeof(VehichleRecord) == kPropDefSizes[PROPDEF_VEHICHLE]);
static_assert(sizeof(AircraftRecord) == kPropDefSizes[PROPDEF_AIRCRAFT]);
static_assert(sizeof(SafeItemRecord) == kPropDefSizes[PROPDEF_SAFE_ITEM]);
static_assert(sizeof(TankRecord) == kPropDefSizes[PROPDEF_TANK]);
static_assert(sizeof(CutsceneRecord) == kPropDefSizes[PROPDEF_CAMERAPOS]);
static_assert(sizeof(TintedGlassRecord) == kPropDefSizes[PROPDEF_TINTED_GLASS]);

TEST(ObjectRecords, RecordLengthsFollowTheTypeAndUnknownTypesAreOneWord) {
    PropDefHeaderRecord h{};
    // Runs through every value the type byte can hold. The result is in words of 4 bytes, so a
    // door's 296 bytes come back as 74. Type 0 and types from 48 up give one word, which means a
    // walk over the records still moves forward on a type it does not know.
    for (s32 t = 0; t < 256; t++) {
        h.type = static_cast<u8>(t);
        const s32 want = (t >= 1 && t <= 47) ? kPropDefSizes[t] : 4;
        EXPECT_EQ(sizepropdef(&h) * 4, want) << "type " << t;
    }
    // The table's figures as the setup format states them, for a few types read by hand.
    EXPECT_EQ(kPropDefSizes[PROPDEF_DOOR], 296);
    EXPECT_EQ(kPropDefSizes[PROPDEF_MULTI_MONITOR], 664);
    EXPECT_EQ(kPropDefSizes[PROPDEF_OBJECTIVE_START], 16);
    EXPECT_EQ(kPropDefSizes[PROPDEF_OBJECTIVE_COPY_ITEM], 12);
    EXPECT_EQ(kPropDefSizes[PROPDEF_SAFE], 144);
}

TEST(ObjectRecords, TypeSetsAndMortality) {
    // Written out by number instead of taken from the code's own tests, so a type added to either
    // set by mistake shows up. No number is in both lists.
    const std::vector<s32> destroyable = {1, 3, 5, 6, 10, 11, 12, 13, 36, 39, 40, 41, 42, 43, 45, 47};
    const std::vector<s32> collectable = {4, 7, 8, 17, 20, 21};
    for (s32 t = 0; t < 256; t++) {
        PropDefHeaderRecord h{0, 0, static_cast<u8>(t)};
        const bool d = std::find(destroyable.begin(), destroyable.end(), t) != destroyable.end();
        const bool c = std::find(collectable.begin(), collectable.end(), t) != collectable.end();
        EXPECT_EQ(check_if_destroyable_object_type(&h), d ? 1 : 0) << t;
        EXPECT_EQ(objIsCollectable(&h), c ? 1 : 0) << t;
    }
    // The rows come in pairs where a flag matters: a key becomes mortal through
    // PROPFLAG_FORCEMORTAL, while armour and plain objects are mortal until PROPFLAG_INVINCIBLE is
    // set.
    struct Case {
        u8 type;
        u32 flags;
        s32 mortal;
        const char* what;
    } cases[] = {
        {PROPDEF_DOOR, 0, 0, "a door never"},
        {PROPDEF_KEY, 0, 0, "a key only when forced"},
        {PROPDEF_KEY, PROPFLAG_FORCEMORTAL, 1, "a forced key"},
        {PROPDEF_ARMOUR, 0, 1, "armour like any object"},
        {PROPDEF_ARMOUR, PROPFLAG_INVINCIBLE, 0, "invincible armour"},
        {PROPDEF_PROP, 0, 1, "a plain object"},
        {PROPDEF_PROP, PROPFLAG_INVINCIBLE, 0, "an invincible object"},
    };
    for (const Case& c : cases) {
        ObjectRecord o{};
        o.header.type = c.type;
        o.flags = c.flags;
        EXPECT_EQ(objIsMortal(&o), c.mortal) << c.what;
    }
    ObjectRecord key{};
    key.header.type = PROPDEF_KEY;
    ObjectRecord crate{};
    crate.header.type = PROPDEF_PROP;
    EXPECT_EQ(objGetWidth(&key), 20.0f);
    EXPECT_EQ(objGetWidth(&crate), 10.0f);
}

TEST(ObjectRecords, DamageCounters) {
    // While the object is whole, shots is the damage taken x 3 / strength, cut to an integer. Once
    // destroyed, the field is a hit counter: shots is the counter + 4 and the level is the counter
    // / 4, rounded down, + 1. So 9 gives 13 shots and level 3, and -1 gives 3 shots and level 0.
    // An object is healthy exactly when its level is 0, so a negative counter makes a destroyed
    // one healthy again.
    struct Case {
        bool destroyed;
        f32 taken; // maxdamage
        f32 strength;
        s32 shots, level, healthy;
    } cases[] = {
        {false, 0.0f, 1000.0f, 0, 0, 1},
        {false, 500.0f, 1000.0f, 1, 0, 1}, // 500 x 3 / 1000 = 1.5
        {false, 1000.0f, 1000.0f, 3, 0, 1},
        {true, 0.0f, 1000.0f, 4, 1, 0}, // just destroyed: not healthy
        {true, 4.0f, 1000.0f, 8, 2, 0}, // four hits on
        {true, 9.0f, 1000.0f, 13, 3, 0},
        {true, -4.0f, 1000.0f, 0, 0, 1}, // regenerated
        {true, -1.0f, 1000.0f, 3, 0, 1},
        {false, 5.0f, 0.0f, 0, 0, 1}, // no strength: no division
        // Damaged records: not a number counts as 0, past the integers is held at their end.
        {false, std::nanf(""), 1000.0f, 0, 0, 1},
        {true, std::nanf(""), 1000.0f, 0, 1, 0},
        {true, 1e30f, 1000.0f, INT32_MAX, (INT32_MAX >> 2) + 1, 0},
    };
    for (const Case& c : cases) {
        ObjectRecord o{};
        o.header.state = c.destroyed ? PROPSTATE_DESTROYED : 0;
        o.maxdamage = c.taken;
        o.damage = c.strength;
        SCOPED_TRACE(std::to_string(c.taken) + (c.destroyed ? " destroyed" : " whole"));
        EXPECT_EQ(objGetShotsTaken(&o), c.shots);
        EXPECT_EQ(objGetDestroyedLevel(&o), c.level);
        EXPECT_EQ(objIsHealthy(&o), c.healthy);
    }
}

TEST(ObjectShade, ColourBlends) {
    // Each step adds (target - current + 7) >> 3. From 0 to 255 that is 262 >> 3 = 32. Going down
    // from 100 to 0 it is -93 >> 3 = -12, which leaves 88. The 7 makes a rising channel reach its
    // target, as 254 to 255 shows, while a falling one stops once it is 7 or less above.
    struct Step {
        u8 cur, target, want;
    } steps[] = {
        {0, 255, 32}, {100, 0, 88}, {10, 10, 10}, {254, 255, 255}, {1, 0, 1}}; // rounded up: one below stays
    for (const Step& s : steps) {
        rgba_u8 c{s.cur, s.cur, s.cur, s.cur};
        rgba_u8 t{s.target, s.target, s.target, s.target};
        update_color_shading(&c, &t);
        EXPECT_EQ(c.r, s.want) << int(s.cur) << " -> " << int(s.target);
        EXPECT_EQ(c.a, s.want);
    }

    rgba_u8 d{100, 100, 100, 100};
    // The first three entries are a colour from 0 to 1 and the fourth is the weight of the blend.
    // Alpha has no entry of its own and moves towards 255.
    f32 tint[4] = {1.0f, 0.0f, 0.5f, 0.5f};
    lerp_rgba_s32_with_rgba_f32(&d, 1, tint);
    EXPECT_EQ(d.r, 177); // (255 - 100) x 0.5 + 100 = 177.5
    EXPECT_EQ(d.g, 50);
    EXPECT_EQ(d.b, 113); // (127.5 - 100) x 0.5 + 100 = 113.75
    EXPECT_EQ(d.a, 177);
    // The three colour entries come back multiplied by 255, so the same array must not be passed a
    // second time without being refilled. The weight is left as it was.
    EXPECT_EQ(tint[0], 255.0f) << "the tint is scaled in place";
    EXPECT_EQ(tint[3], 0.5f);

    rgba_u8 off{1, 2, 3, 4};
    f32 t2[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    lerp_rgba_s32_with_rgba_f32(&off, 0, t2);
    EXPECT_EQ(off.r, 1);
    EXPECT_EQ(t2[0], 1.0f) << "nothing happens unless enabled";
}

TEST(ObjectShade, EachChannelBlendsOnItsOwn) {
    // Four different starts and targets, so that a channel read from or written to its neighbour's
    // place gives a wrong number.
    rgba_u8 c{0, 100, 10, 254};
    rgba_u8 t{255, 0, 10, 255};
    update_color_shading(&c, &t);
    EXPECT_EQ(c.r, 32); // 0 + (255 + 7) >> 3
    EXPECT_EQ(c.g, 88); // 100 + (-93 >> 3)
    EXPECT_EQ(c.b, 10);
    EXPECT_EQ(c.a, 255);

    rgba_u8 d{0, 200, 40, 0};
    f32 tint[4] = {0.0f, 1.0f, 0.2f, 0.25f};
    lerp_rgba_s32_with_rgba_f32(&d, 1, tint);
    EXPECT_EQ(d.r, 0);   // (0 - 0) x 0.25
    EXPECT_EQ(d.g, 213); // (255 - 200) x 0.25 + 200 = 213.75, cut
    EXPECT_EQ(d.b, 42);  // (51 - 40) x 0.25 + 40 = 42.75, cut
    EXPECT_EQ(d.a, 63);  // 255 x 0.25 = 63.75
}

class ObjectStage : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        // Every model in the table gets this box: x -10 to 10, y -5 to 20, z -10 to 10. The
        // heights expected by the placement and collision tests are worked out from ymin -5, ymax
        // 20 and zmin -10, so changing the box changes them all.
        models_ = std::make_unique<tst::PropModelTable>(bbox{-10.0f, 10.0f, -5.0f, 20.0f, -10.0f, 10.0f});
    }
    void TearDown() override {
        // The models are released first and the stage after them, the reverse of the order in
        // SetUp.
        models_.reset();
        tst::PropStageTest::TearDown();
    }
    // A 200 x 100 floor of two tiles in room 1 at height 0 (the second coloured as given).
    static tst::StanFileBuilder floor(u8 r = 15, u8 g = 15, u8 b = 15) {
        tst::StanFileBuilder sb;
        const int a = sb.rect("p1a", 1, 0, 0, 100, 100);
        const int c = sb.rect("p2a", 1, 100, 0, 200, 100);
        // Joins the two tiles along x = 100. Without the link a walk from the first tile could not
        // cross to the second, and the placement at x = 150 would fail.
        sb.link(a, 2, c, 0);
        sb[a].r = sb[a].g = sb[a].b = 15;
        sb[c].r = r;
        sb[c].g = g;
        sb[c].b = b;
        return sb;
    }
    // A plain object with model number 7. With no flags it gets no collision block; tests that
    // need one pass PROPFLAG_00000100.
    static ObjectRecord record(u32 flags = 0) {
        ObjectRecord o{};
        o.header.type = PROPDEF_PROP;
        o.obj = 7;
        o.flags = flags;
        return o;
    }
    static Mtxf identity() {
        Mtxf m{};
        for (int i = 0; i < 4; i++) {
            m.m[i][i] = 1.0f;
        }
        return m;
    }
    std::unique_ptr<tst::PropModelTable> models_;
};

TEST_F(ObjectStage, TileShadingWhiteBlackAndColoured) {
    // A tile's channels run from 0 to 15 and are spread to 0 to 255 by 17, so 8 becomes 136.
    // Darkness goes into alpha as (255 - luminance) x 0.75, cut to an integer: 161 gives 70 and
    // the grey's 136 gives 89. The colour comes out halved, 255 to 127 and 136 to 68, and a grey
    // leaves none at all.
    struct Case {
        u8 r, g, b;
        rgba_u8 want;
    } cases[] = {
        {15, 15, 15, {0, 0, 0, 0}},   // white: no colour and no shade
        {0, 0, 0, {0, 0, 0, 191}},    // black: (255 - 0) x 0.75
        {15, 8, 0, {127, 68, 0, 70}}, // 255, 136, 0: luminance 161
        {8, 8, 8, {0, 0, 0, 89}},     // grey: ties rank red, green, blue
        {0, 0, 15, {0, 0, 127, 176}}, // blue only
    };
    for (const Case& c : cases) {
        tst::StanFile stan(floor(c.r, c.g, c.b));
        PropRecord prop{};
        // The second tile is the one floor() colours, and the position below lies within it.
        prop.stan = stan.tile(1);
        prop.pos = {{150.0f, 0.0f, 50.0f}};
        // Starts from 9 in every channel, so a channel the function fails to write does not pass
        // for a 0.
        rgba_u8 out{9, 9, 9, 9};
        set_color_shading_from_tile(&prop, &out);
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        EXPECT_EQ(out.r, c.want.r);
        EXPECT_EQ(out.g, c.want.g);
        EXPECT_EQ(out.b, c.want.b);
        EXPECT_EQ(out.a, c.want.a);
    }
}

TEST_F(ObjectStage, InitTakesPropAndModelAndGivesThemBackOnFailure) {
    ObjectRecord o = record(PROPFLAG_00000100);
    // Damage left in the record must be cleared by the set-up, as the check for 0 below shows.
    o.maxdamage = 5.0f;
    o.header.state = 0;
    PropRecord* prop = objInitWithAutoModel(&o);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->type, PROP_TYPE_OBJ);
    EXPECT_EQ(prop->obj, &o);
    EXPECT_EQ(o.prop, prop);
    ASSERT_NE(o.model, nullptr);
    EXPECT_EQ(o.model->unk00, -1);
    EXPECT_EQ(o.model->chr, nullptr);
    EXPECT_FLOAT_EQ(o.model->scale, 0.1f) << "the table's scale";
    EXPECT_EQ(o.maxdamage, 0.0f);
    ASSERT_NE(o.ptr_allocated_collisiondata_block, nullptr);
    EXPECT_TRUE(o.header.state & PROPSTATE_EXT_COLISION_BLOCK);

    ObjectRecord plain = record();
    // The stored bit must not be believed: this record asks for no block, so the bit has to be
    // cleared along with the null pointer. Otherwise later code would take the record to own a
    // block.
    plain.header.state = PROPSTATE_EXT_COLISION_BLOCK; // whatever the file held
    ASSERT_NE(objInitWithAutoModel(&plain), nullptr);
    EXPECT_EQ(plain.ptr_allocated_collisiondata_block, nullptr);
    EXPECT_FALSE(plain.header.state & PROPSTATE_EXT_COLISION_BLOCK);

    // No model to be had (no header): the caller's prop goes back to the pool.
    PropRecord* given = chrpropAllocate();
    ASSERT_NE(given, nullptr);
    // Remembered so that the checks below can tell that the freed prop became the new head of the
    // free list and links back to the old one.
    PropRecord* head = g_FreeProps;
    ObjectRecord none = record();
    EXPECT_EQ(objInit(&none, nullptr, given, nullptr), nullptr);
    EXPECT_EQ(g_FreeProps, given) << "the prop is freed";
    EXPECT_EQ(given->prev, head);

    // No prop to be had: the model made here goes back.
    while (chrpropAllocate() != nullptr) {
    }
    ObjectRecord starved = record();
    EXPECT_EQ(objInitWithAutoModel(&starved), nullptr);
    // Only the models of the two records that were set up may still hold a slot. A third one in
    // use would be the model made for the starved record and not given back.
    for (s32 i = 0; i < g_MaxModelSlots; i++) {
        if (g_ModelSlots[i].obj != nullptr) {
            EXPECT_TRUE(&g_ModelSlots[i] == o.model || &g_ModelSlots[i] == plain.model)
                << "slot " << i << " still taken";
        }
    }

    ObjectRecord beyond = record();
    beyond.obj = 340;
    EXPECT_EQ(objInitWithAutoModel(&beyond), nullptr) << "a number outside the table";
}

TEST_F(ObjectStage, ModelBeyondTheTableIsSkippedWithOneLine) {
    ObjectRecord o = record();
    // The first number past the table, whose last row is 340.
    o.obj = 341;
    o.pad = 0;
    // Runs the set-up while collecting standard error, so that the message and its number of lines
    // can be checked. The object is left without a prop and the call returns normally.
    const std::string log = tst::stderrOf([&] { domakedefaultobj(&o, 0); });
    EXPECT_EQ(o.prop, nullptr);
    EXPECT_NE(log.find("modelLoad bad modelid 341"), std::string::npos) << log;
    EXPECT_EQ(log.find('\n'), log.rfind('\n')) << "one line: " << log;
}

TEST_F(ObjectStage, CollisionBlockOutlinesTheBoxAndLowersAnAircraft) {
    // Both types go through the same steps with the same box, so the difference in the bottom edge
    // can come from the type alone.
    for (u8 type : {u8(PROPDEF_PROP), u8(PROPDEF_AIRCRAFT)}) {
        ObjectRecord o = record(PROPFLAG_00000100);
        o.header.type = type;
        ASSERT_NE(objInitWithAutoModel(&o), nullptr);
        Mtxf m;
        matrix_4x4_set_rotation_around_y(0.5f, &m);
        o.mtx = m;
        o.runtime_pos = {{50.0f, 100.0f, 50.0f}};
        chrobjCollisionRelated(&o);
        collision_data* c = o.ptr_allocated_collisiondata_block;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->edges, 4) << "a turned box's footprint has four corners";
        EXPECT_GE(c->top, c->bottom);
        // The height is the position plus the box: 100 + 20 at the top and 100 - 5 at the bottom.
        // An aircraft's bottom goes another 200 down, to -105, while its top stays.
        EXPECT_FLOAT_EQ(c->top, 120.0f);
        EXPECT_FLOAT_EQ(c->bottom, type == PROPDEF_AIRCRAFT ? 95.0f - 200.0f : 95.0f);
        // The box reaches 10 from its centre along each side and about 14.1 to a corner, so a
        // point 20 away lies outside however the box is turned.
        coord3d inside = {{50.0f, 0.0f, 50.0f}}, outside = {{70.0f, 0.0f, 50.0f}};
        EXPECT_EQ(chrpropTestPointInPolygon(&inside, c->polygon, c->edges), 1);
        EXPECT_EQ(chrpropTestPointInPolygon(&outside, c->polygon, c->edges), 0);
    }
}

TEST_F(ObjectStage, FloorCeilingPadHeightAndWallPlacements) {
    tst::StanFile stan(floor());
    StandTile* t0 = stan.tile(0);
    // The walk starts at (10, 0, 10) on the first tile and heads for centre. If it arrives, the
    // prop and runtime_pos both get the new place. If it fails, the prop stays at the start, and
    // whether runtime_pos still gets the computed place depends on the flags for a floor
    // placement; a wall placement sets it regardless. With flags2 0x1 the prop stays put even
    // where the walk would succeed.
    struct Case {
        u32 flags, flags2;
        bool wall;
        coord3d centre;
        coord3d wantProp, wantRuntime;
        const char* what;
    } cases[] = {
        // Floor: y = 0 - ymin + 4.
        {0, 0, false, {{30, 50, 40}}, {{30, 9, 40}}, {{30, 9, 40}}, "floor"},
        // Hanging: turned over about z, the box's top at the centre.
        {PROPFLAG_ENABLED, 0, false, {{30, 50, 40}}, {{30, 70, 40}}, {{30, 70, 40}}, "ceiling"},
        {PROPFLAG_00000008, 0, false, {{30, 50, 40}}, {{30, 55, 40}}, {{30, 55, 40}}, "pad height"},
        // The walk reaches the next tile: the object goes there.
        {0, 0, false, {{150, 50, 40}}, {{150, 9, 40}}, {{150, 9, 40}}, "floor on the next tile"},
        // Off every tile: stays at the pad; runtime_pos only with the flags that ask for it.
        {0, 0, false, {{500, 50, 40}}, {{10, 0, 10}}, {{10, 0, 10}}, "floor, walk fails"},
        {PROPFLAG_00001000, 0, false, {{500, 50, 40}}, {{10, 0, 10}}, {{500, 9, 40}}, "walk fails, 0x1000"},
        {0, PROPFLAG2_00000001, false, {{30, 50, 40}}, {{10, 0, 10}}, {{30, 9, 40}}, "flags2 0x1"},
        // Wall: the back (zmin) against the wall.
        {0, 0, true, {{30, 50, 40}}, {{30, 60, 40}}, {{30, 60, 40}}, "wall"},
        {0, 0, true, {{500, 50, 40}}, {{10, 0, 10}}, {{500, 60, 40}}, "wall, walk fails"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRecord o = record(c.flags);
        o.flags2 = c.flags2;
        ASSERT_NE(objInitWithAutoModel(&o), nullptr);
        // Position, matrix and centre are made anew for each case because the placements take them
        // by pointer.
        coord3d pos = {{10, 0, 10}};
        Mtxf m = identity();
        coord3d centre = c.centre;
        if (c.wall) {
            // With the identity matrix the wall's normal lies along y, so zmin = -10 moves the
            // origin from 50 to 60. The other placements use ymin or ymax: 50 + 20 = 70 for a
            // hanging object and 50 + 5 = 55 at pad height.
            sub_GAME_7F040BA0(&o, &pos, &m, t0, &centre);
        } else {
            sub_GAME_7F04088C(&o, &pos, &m, t0, &centre);
        }
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(o.prop->pos.f[i], c.wantProp.f[i], 1e-3) << "prop axis " << i;
            EXPECT_NEAR(o.runtime_pos.f[i], c.wantRuntime.f[i], 1e-3) << "runtime axis " << i;
        }
        EXPECT_EQ(o.runtime_bitflags & RUNTIMEBITFLAG_ON_OBJECT, 0u);
        EXPECT_EQ(o.shadecol.a, 0) << "a white floor";
    }
}

// The new object's box is 25 high and its underside would rest 4 above the floor, so it needs 29
// free. A body whose bottom is at 40 leaves that room and the object goes beneath it, at 9. One
// that starts at 0 does not, so the object stands on its top, at 50 + 5 = 55.
TEST_F(ObjectStage, StandsOnAnotherObjectOnlyWhenItWouldNotFitBeneath) {
    tst::StanFile stan(floor());
    StandTile* t0 = stan.tile(0);
    struct Case {
        f32 bottom, top;
        bool onTop;
        f32 y;
    } cases[] = {
        {0.0f, 50.0f, true, 55.0f},   // a crate: on it, 50 - ymin
        {40.0f, 50.0f, false, 9.0f},  // a table top above 4 + 25: beneath it
        {-20.0f, -1.0f, false, 9.0f}, // below the floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bottom);
        ObjectRecord base = record(PROPFLAG_00000100);
        ASSERT_NE(objInitWithAutoModel(&base), nullptr);
        collision_data* cd = base.ptr_allocated_collisiondata_block;
        // The outline is written by hand over the one the set-up made: a square from 0 to 40 that
        // contains the placement point (10, 10), with the case's own bottom and top.
        cd->edges = 4;
        cd->polygon[0] = {{0, 0}};
        cd->polygon[1] = {{0, 40}};
        cd->polygon[2] = {{40, 40}};
        cd->polygon[3] = {{40, 0}};
        cd->bottom = c.bottom;
        cd->top = c.top;
        base.prop->pos = {{20, 0, 20}};
        // The tiles are in room 1, so the object below has to be listed there to be found by the
        // placement.
        chrpropRegisterRoom(base.prop, 1);

        ObjectRecord o = record();
        ASSERT_NE(objInitWithAutoModel(&o), nullptr);
        coord3d pos = {{10, 0, 10}}, centre = {{10, 0, 10}};
        Mtxf m = identity();
        sub_GAME_7F04088C(&o, &pos, &m, t0, &centre);
        EXPECT_NEAR(o.runtime_pos.y, c.y, 1e-4);
        EXPECT_EQ((o.runtime_bitflags & RUNTIMEBITFLAG_ON_OBJECT) != 0, c.onTop);
        // The record is local to this pass of the loop. Left in the room, it would be found by the
        // next case after its life had ended.
        chrpropDeregisterRoom(base.prop, 1);
    }
}

TEST_F(ObjectStage, IlluminatedObjectKeepsItsShade) {
    // The second tile is black, the strongest shade a floor gives, so an object that takes the
    // floor's colour cannot be mistaken for one that keeps its own.
    tst::StanFile stan(floor(0, 0, 0));
    ObjectRecord lit = record(PROPFLAG_ILLUMINATED);
    ASSERT_NE(objInitWithAutoModel(&lit), nullptr);
    lit.nextcol = {10, 20, 30, 40};
    coord3d pos = {{150, 0, 50}};
    Mtxf m = identity();
    // For an illuminated object the current shade is copied from nextcol and the tile is ignored:
    // alpha stays 40, where the black floor would give 191.
    objChangeShading(&lit, &pos, &m, stan.tile(1));
    EXPECT_EQ(lit.shadecol.g, 20);
    EXPECT_EQ(lit.shadecol.a, 40);
    rgba_u8 target{1, 2, 3, 4};
    sub_GAME_7F0402B4(lit.prop, &target);
    EXPECT_EQ(target.r, 1) << "left alone";

    ObjectRecord dark = record();
    ASSERT_NE(objInitWithAutoModel(&dark), nullptr);
    // Without the flag, both the current and the next colour take the floor's value at once, so
    // the object does not fade in from another shade after being placed.
    objChangeShading(&dark, &pos, &m, stan.tile(1));
    EXPECT_EQ(dark.shadecol.a, 191);
    EXPECT_EQ(dark.nextcol.a, 191);
}

} // namespace
