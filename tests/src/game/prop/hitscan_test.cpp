// Hit-scan shots: hit recording with penetration and blocking, the items' dispatch, and rays
// against a one-room background on the synthetic stage 9's floor (the gun's aim is given).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "../stage/bg_test_world.h"
#include "game/chr/chr_hits.h"
#include "game/math/matrix.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/weapon_stats.h"
#include "game/prop/explosions.h"
#include "game/prop/chrprop.h"
#include "game/prop/hitscan.h"
#include "game/stage/bg_vis.h"
#include "game/prop/impacts.h"
#include "game/stage/bg.h"
#include "game/stage/bg_stream.h"
#include "game/stage/lights.h"
#include "game/stage/sparks.h"
#include "game/stage/stan.h"
#include "game/stage/frame_trace.h"
#include "game/tex/texpool.h"
#include "weapon_rows.h"

namespace {

void setShootThrough(s32 item, u8 n) {
    if (!tst::weaponRowsNeutral()) {
        tst::neutralWeaponRows();
    }
    get_ptr_item_statistics(item)->ObjectsShootThrough = n;
}
std::vector<std::pair<s32, s32>> g_counted; // (item, register)
std::vector<s32> g_surfaceSounds;           // textures of the background hit sounds
s32 g_texture = -1;                         // the background triangles' texture

} // namespace

void inc_curplayer_hitcount_with_weapon(s32 item, s32 shotregister) {
    g_counted.push_back({item, shotregister});
}
void recall_joy2_hits_edit_flag(s32 /*item*/, coord3d* /*point*/, s32 texture) {
    g_surfaceSounds.push_back(texture);
}
s32 lightFixtureTexnumForGfx(const Gfx_le* /*gfx*/, s32 /*room*/) {
    return g_texture;
}
// The puffs the shots ask for, noted by type.
s32 explosionCreate(PropRecord* /*source*/, coord3d* /*pos*/, StandTile* /*stan*/, s16 type,
                    s32 /*makescorch*/, s32 /*player*/, u8* /*rooms*/, s32 /*fixedrooms*/) {
    frameTraceNoteArg("explosionCreate", type);
    return 1;
}

namespace {

PropRecord g_fakeProps[12];

ShotData freshShot(s32 weapon) {
    ShotData s{};
    s.weapon = weapon;
    s.maxdist = kShotReachAll;
    return s;
}

void add(ShotData& s, s32 i, f32 dist, bool through = false, bool blocks = false) {
    HitThing h{};
    chrpropAddBulletHit(&s, &g_fakeProps[i], dist, HIT_CHEST, nullptr, &h, 0, 0, nullptr, through ? 1 : 0,
                        blocks ? 1 : 0);
}

std::vector<f32> dists(const ShotData& s) {
    std::vector<f32> out;
    for (const BulletHit& h : s.hits) {
        out.push_back(h.prop != nullptr ? h.dist : -1.0f);
    }
    return out;
}

TEST(HitScanRecord, FullSlotsDropFurtherHits) {
    ShotData s = freshShot(ITEM_WPPK);
    for (s32 i = 0; i < 11; i++) {
        add(s, i, 100.0f + i);
    }
    for (s32 i = 0; i < kShotHits; i++) {
        EXPECT_EQ(s.hits[i].prop, &g_fakeProps[i]);
        EXPECT_EQ(s.hits[i].dist, 100.0f + i);
    }
    EXPECT_EQ(s.maxdist, kShotReachAll) << "plain hits leave the reach alone";
}

TEST(HitScanRecord, BlockingHitFreesTheSlotsBehindItExceptForTwoPistols) {
    struct Case {
        s32 weapon;
        std::vector<f32> want;
        f32 maxdist;
    } cases[] = {
        {ITEM_WPPK, {10, 20, -1, -1, -1, -1, -1, -1, -1, -1}, 20},
        {ITEM_RUGER, {10, 30, 50, 20, -1, -1, -1, -1, -1, -1}, kShotReachAll},
        {ITEM_SILVERWPPK, {10, 30, 50, 20, -1, -1, -1, -1, -1, -1}, kShotReachAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        ShotData s = freshShot(c.weapon);
        add(s, 0, 10);
        add(s, 1, 30);
        add(s, 2, 50);
        add(s, 3, 20, false, true);
        EXPECT_EQ(dists(s), c.want);
        EXPECT_EQ(s.maxdist, c.maxdist);
    }
}

TEST(HitScanRecord, PenetrationAgainstTheShootThroughNumber) {
    // Shoot-through 1: the first penetrating hit shortens the reach; the second takes the place
    // of the farther one and the reach shrinks to it.
    setShootThrough(ITEM_AK47, 1);
    ShotData s = freshShot(ITEM_AK47);
    add(s, 0, 40, true);
    EXPECT_EQ(s.maxdist, 40.0f);
    add(s, 1, 25, true);
    EXPECT_EQ(dists(s), (std::vector<f32>{25, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(s.maxdist, 25.0f);

    // Shoot-through 2: the third penetrating hit drops the farthest, the reach goes back to the
    // larger of the new hit and the one before the farthest, and plain hits beyond that go.
    setShootThrough(ITEM_M16, 2);
    ShotData t = freshShot(ITEM_M16);
    add(t, 0, 30, true);
    EXPECT_EQ(t.maxdist, kShotReachAll);
    add(t, 1, 60, true);
    add(t, 2, 50);
    add(t, 3, 20, true);
    EXPECT_EQ(dists(t), (std::vector<f32>{30, 20, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(t.maxdist, 30.0f);
    tst::restoreWeaponRows();
}

// ---- rays against the background ----

constexpr f32 kLs = 0.5393143f; // stage 9's file units per world unit

// Room 1 with a wall across the view at world z = -150 (x -100..100, y -50..50).
std::string wallRoom() {
    tst::BgFileBuilder b;
    tst::BgRoom r;
    const int16_t z = static_cast<int16_t>(-150 * kLs);
    const int16_t x = static_cast<int16_t>(100 * kLs), y = static_cast<int16_t>(50 * kLs);
    for (const auto& p : {std::array<int16_t, 3>{int16_t(-x), int16_t(-y), z},
                          {x, int16_t(-y), z},
                          {x, y, z},
                          {int16_t(-x), y, z}}) {
        r.vtx.push_back({p[0], p[1], p[2], 0, 0, 0, {255, 255, 255, 255}});
    }
    // The first slot becomes the wall's picture command once loaded (a test sets it).
    r.pri = {{0xE7000000u, 0}, tst::bgVtx(0, 4), tst::bgTri(0, 1, 2), tst::bgTri(0, 2, 3), tst::bgEnd()};
    b.rooms = {r};
    return b.build();
}

class HitScanRay : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::neutralWeaponRows();
        world_ = std::make_unique<bgtest::World>(background());
        ASSERT_EQ(world_->loaded, 1) << world_->why;
        bgLoadRoomModelData(1);
        player* p = g_CurrentPlayer;
        ASSERT_NE(p, nullptr);
        p->pos = p->field_488.pos = {{0.0f, 0.0f, 0.0f}};
        p->field_488.current_tile_ptr = stanMatchTileName("p1c");
        ASSERT_NE(p->field_488.current_tile_ptr, nullptr);
        look(0.0f);
        g_LastOnScreenProp = g_OnScreenPropList;
        g_OnScreenPropList[0] = nullptr;
        g_texture = -1;
        g_counted.clear();
        g_surfaceSounds.clear();
        savedTex_ = g_Textures;
        savedTexCount_ = g_TexturesCount;
        savedImpacts_ = g_BulletImpactBuffer;
        g_BulletImpactBuffer = reinterpret_cast<u8*>(impacts_);
    }
    virtual std::string background() const { return wallRoom(); }
    void TearDown() override {
        g_BulletImpactBuffer = savedImpacts_;
        texSetTextureTable(savedTex_, savedTexCount_);
        tst::restoreWeaponRows();
    }
    // The view turned by `yaw` about y: view -z looks along world -z turned.
    void look(f32 yaw) {
        matrix_4x4_set_rotation_around_y(yaw, &v2w_);
        matrix_4x4_set_rotation_around_y(-yaw, &w2v_);
        currentPlayerSetViewToWorldMtxf(&v2w_);
        currentPlayerSetMatrix10CC(&w2v_);
        currentPlayerSetViewToWorldMtxf(&v2w_);
        currentPlayerSetMatrix10CC(&w2v_);
    }
    std::vector<std::string> fire(s32 weapon, coord3d o = {{0, 0, 0}}, coord3d d = {{0, 0, -1}}) {
        g_CurrentPlayer->hands[0].weaponnum = weapon;
        bullet_sparks_reset_all();
        for (BulletImpact& i : impacts_) {
            i.room = -1;
        }
        g_NumImpactEntries = 0;
        frameTraceOpen();
        chraiFireHitScanRay(0, &o, &d);
        return frameTraceClose();
    }
    // Live sparks of the wall-hit kind (1: pale yellow) the last shot left.
    static s32 wallSparks() {
        s32 n = 0;
        for (const s_bullet_spark& sp : g_BulletSparkArray) {
            n += sp.lifetime != 0 && sp.colour[0] == 255 && sp.colour[1] == 255 && sp.colour[2] == 200;
        }
        return n;
    }
    // (type, room) of the room decals the last shot left.
    std::vector<std::pair<s16, s16>> decals() const {
        std::vector<std::pair<s16, s16>> out;
        for (const BulletImpact& i : impacts_) {
            if (i.room >= 0 && i.prop == nullptr) {
                out.push_back({i.impact_type, i.room});
            }
        }
        return out;
    }
    static bool has(const std::vector<std::string>& t, const std::string& what) {
        return std::find(t.begin(), t.end(), what) != t.end();
    }

    std::unique_ptr<bgtest::World> world_;
    Mtxf v2w_{}, w2v_{};
    image_entry* savedTex_ = nullptr;
    s32 savedTexCount_ = 0;
    BulletImpact impacts_[kImpactCount] = {};
    u8* savedImpacts_ = nullptr;
};

TEST_F(HitScanRay, AShotAtAWallLeavesItsMarks) {
    const std::vector<std::string> t = fire(ITEM_WPPK);
    EXPECT_EQ(decals(), (std::vector<std::pair<s16, s16>>{{7, 1}}))
        << "the default surface's impact in room 1";
    EXPECT_TRUE(has(t, "explosionCreate 1")) << "a puff";
    EXPECT_EQ(wallSparks(), 1);
    // The tracer end of both hands: the hit 26 units back towards the gun.
    // The wall's z in whole file units, back in world units, 26 nearer.
    const f32 wallZ = static_cast<f32>(static_cast<int16_t>(-150 * kLs)) / kLs;
    for (const hand& h : g_CurrentPlayer->hands) {
        EXPECT_EQ(std::lround(h.item_related.x), 0);
        EXPECT_EQ(std::lround(h.item_related.z), std::lround(wallZ + 26.0f));
    }
    EXPECT_EQ(g_surfaceSounds.size(), 1u);
}

TEST_F(HitScanRay, WatchLaserNearAndFar) {
    // Near (150): no decal, but the sound, the puff and the spark.
    std::vector<std::string> t = fire(ITEM_WATCHLASER);
    EXPECT_TRUE(decals().empty());
    EXPECT_TRUE(has(t, "explosionCreate 1"));
    EXPECT_EQ(wallSparks(), 1);
    EXPECT_EQ(g_surfaceSounds.size(), 1u);

    // Far: turned round, the floor runs through the doorway to room 2's far wall at z = 600:
    // only the tracer end.
    look(3.14159265f);
    g_surfaceSounds.clear();
    g_CurrentPlayer->hands[0].item_related = {{0, 0, 0}};
    t = fire(ITEM_WATCHLASER);
    EXPECT_GT(g_CurrentPlayer->hands[0].item_related.z, 600.0f) << "the tracer ends past the far wall";
    EXPECT_FALSE(has(t, "explosionCreate 1"));
    EXPECT_EQ(wallSparks(), 0);
    EXPECT_TRUE(g_surfaceSounds.empty());

    // A pistol the same way stops at the floor's edge: a puff but no decal.
    t = fire(ITEM_WPPK);
    EXPECT_TRUE(has(t, "explosionCreate 1"));
    EXPECT_TRUE(decals().empty());
    ASSERT_EQ(g_surfaceSounds.size(), 1u);
    EXPECT_EQ(g_surfaceSounds[0], -1) << "no texture at the floor's edge";
}

TEST_F(HitScanRay, WaterAndSnowSoundButMakeNoPuff) {
    struct Case {
        u32 cls;
        bool puff;
    } cases[] = {{5, false}, {6, false}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        static image_entry rows[4];
        rows[2] = {c.cls << 24, 0};
        texSetTextureTable(rows, 4);
        g_texture = 2;
        g_BgRoomInfo[1].ptr_expanded_mapping_info[0] = {0xFD100000u, 0x12345678u};
        g_surfaceSounds.clear();
        const std::vector<std::string> t = fire(ITEM_WPPK);
        EXPECT_EQ(has(t, "explosionCreate 1"), c.puff);
        ASSERT_EQ(g_surfaceSounds.size(), 1u);
        EXPECT_EQ(g_surfaceSounds[0], 2);
        EXPECT_EQ(wallSparks(), 1);
    }
}

// A shot on a light texture breaks the lamp it hits: the wall's two triangles share their
// vertices, so all four are quartered.
TEST_F(HitScanRay, AShotOnALightBreaksTheLamp) {
    Gfx_le* list = g_BgRoomInfo[1].ptr_expanded_mapping_info;
    list[0] = {0xFD100000u, 0x12345678u};
    lightFixtureInitTables();
    clear_light_fixturetable_in_room(1);
    lightFixtureEntryBegin(&list[2]);
    lightFixtureSetTexnum(201);
    lightFixtureEntryEnd(&list[4]);
    const auto* vtx = static_cast<const Vertex*>(g_BgRoomInfo[1].vertices);
    for (s32 texture : {200, 201}) {
        SCOPED_TRACE(texture);
        g_texture = texture;
        fire(ITEM_WPPK);
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(vtx[i].r, texture == 201 ? 63 : 255) << i;
        }
    }
}

TEST_F(HitScanRay, ItemsFireByKind) {
    struct Case {
        s32 item;
        s32 counted; // shots counted
        s32 rays;    // sparks at the wall
    } cases[] = {
        {ITEM_SHOTGUN, 1, 5}, {ITEM_AUTOSHOT, 1, 5}, {ITEM_WPPK, 1, 1},    {ITEM_UNARMED, 1, 1},
        {ITEM_KNIFE, 0, 0},   {ITEM_FIST, 0, 0},     {ITEM_GRENADE, 0, 0}, {ITEM_BUG, 0, 0},
        {ITEM_TOKEN, 0, 0},   {ITEM_LASER, 1, 1},    {200, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        g_counted.clear();
        g_CurrentPlayer->hands[0].weaponnum = c.item;
        bullet_sparks_reset_all();
        chraiUseHeldItem(0, c.item);
        EXPECT_EQ(static_cast<s32>(g_counted.size()), c.counted);
        for (const auto& k : g_counted) {
            EXPECT_EQ(k.second, SHOT_REGISTER_TOTAL);
        }
        EXPECT_EQ(wallSparks(), c.rays);
    }
    g_CurrentPlayer->magnetattracttime = 77;
    chraiUseHeldItem(0, ITEM_WATCHMAGNETATTRACT);
    EXPECT_EQ(g_CurrentPlayer->magnetattracttime, 0);
}

} // namespace

namespace {

// Stage 9's three rooms. Room 2's far wall (z = 600) is drawn whole across the doorway to
// room 3, while the stand tiles of the doorway's column run on into room 3.
class HitScanThreeRooms : public HitScanRay {
  protected:
    std::string background() const override { return bgtest::stage9(); }
    void SetUp() override {
        HitScanRay::SetUp();
        bgLoadRoomModelData(2);
        bgLoadRoomModelData(3);
        look(3.14159265f); // towards the doorway
    }
};

TEST_F(HitScanThreeRooms, TheDecalGoesToTheRoomOfTheShotsEndTile) {
    struct Case {
        const char* what;
        coord3d dir; // view space
        s16 room;    // the decal's room
        f32 z;       // world z of the mark's wall
    } cases[] = {
        // The floor walk leaves room 2 through the door's column and ends in room 3: room 3 is
        // tested first and its far wall is hit behind room 2's far wall.
        {"straight through both doorways", {{0, 0, -1}}, 3, 1000},
        // The walk ends at room 2's far edge beside the door's column: room 2's far wall.
        {"beside the door's column", {{0.2f, 0, -1}}, 2, 600},
        {"beside it on the other side", {{-0.2f, 0, -1}}, 2, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> t = fire(ITEM_WPPK, {{0, 70, 0}}, c.dir);
        const auto d = decals();
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].second, c.room);
        for (const BulletImpact& i : impacts_) {
            if (i.room == c.room && i.prop == nullptr) {
                // The corners lie on the wall (room units), a little out from it.
                EXPECT_NEAR(i.vertex_list[0].coord.s[2] / kLs, c.z, 5.0f);
            }
        }
    }
}

// Drawn this frame, room 2's far wall (z 600) lies nearer on the level shot straight through
// both doorways than room 3's (z 1000) the search found first: the nearer wall takes the mark.
TEST_F(HitScanThreeRooms, ALevelShotTakesTheNearerWallOfARoomDrawnThisFrame) {
    // Exactly level and along the z axis: the eye at the gun's height, turned half round
    // with no rounding in the turn.
    v2w_ = {};
    v2w_.m[0][0] = -1;
    v2w_.m[1][1] = 1;
    v2w_.m[2][2] = -1;
    v2w_.m[3][3] = 1;
    w2v_ = v2w_;
    g_CurrentPlayer->field_488.pos = {{0, 70, 0}};
    const u8 drawn[] = {2};
    bgSetVisibleRoomsForTest(drawn, 1);
    fire(ITEM_WPPK, {{0, 70, 0}}, {{0, 0, -1}});
    bgSetVisibleRoomsForTest(nullptr, 0);
    const auto d = decals();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].second, 2);
    for (const BulletImpact& i : impacts_) {
        if (i.room == 2 && i.prop == nullptr) {
            EXPECT_NEAR(i.vertex_list[0].coord.s[2] / kLs, 600.0f, 5.0f);
        }
    }
}

} // namespace

namespace {

// Whether a hit in a room drawn this frame replaces the best background hit so far: a level
// or axis-aligned shot leaves the best hit level with its start on an axis, which decides
// nothing; the moving axes keep the rule.
TEST(HitScanCloserHit, TheAxesTheShotMovesOnDecide) {
    struct Case {
        const char* what;
        coord3d start, hit, best;
        bool closer;
    } cases[] = {
        {"a level shot takes a closer hit", {{0, 70, 0}}, {{0, 70, 600}}, {{0, 70, 1000}}, true},
        {"an axis-aligned shot the same", {{10, 70, 0}}, {{10, 70, -300}}, {{10, 70, -900}}, true},
        {"a diagonal shot takes a closer hit", {{0, 70, 0}}, {{120, 100, 600}}, {{200, 120, 1000}}, true},
        {"a diagonal shot going down", {{0, 70, 0}}, {{-60, 40, 300}}, {{-100, 20, 500}}, true},
        {"a diagonal hit short on one axis only", {{0, 70, 0}}, {{120, 100, 600}}, {{100, 120, 1000}}, false},
        {"a level shot refuses a farther hit", {{0, 70, 0}}, {{0, 70, 1000}}, {{0, 70, 600}}, false},
        {"a level shot refuses the best hit itself", {{0, 70, 0}}, {{0, 70, 600}}, {{0, 70, 600}}, false},
        {"a hit behind the start", {{0, 70, 0}}, {{0, 70, -200}}, {{0, 70, 600}}, false},
        {"a diagonal hit behind the start", {{0, 70, 0}}, {{-20, 60, -100}}, {{100, 120, 500}}, false},
        {"a hit at the start", {{0, 70, 0}}, {{0, 70, 0}}, {{0, 70, 600}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chrpropBgHitIsCloser(&c.start, &c.hit, &c.best), c.closer);
    }
}

} // namespace
