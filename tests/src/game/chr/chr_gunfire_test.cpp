// A guard's shots: the aim cone by distance, the chance an aimed shot adds toward hurting the
// player (distance, accuracy, difficulty and stage scaling, single shots counting double, the
// shotguns, nothing while the damage flash shows) and the damage it turns into; the automatic
// rate and its tracers; the trigger order; launchers that hold fire at close range and otherwise
// send their round off from the muzzle along the aim.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chr_gunfire.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvview.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/projectile.h"
#include "game/prop/projectiles.h"
#include "game/prop/propids.h"
#include "game/stage/stage_init.h"
#include "audio/sfx.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "game/stage/stanwalk.h"
#include "players.h"
#include "region.h"
#include "stan_builder.h"
#include "weapon_rows.h"

namespace {
// The definitions below take the place of the game's own functions when this test is linked, so
// the shot code reads these values directly. SetUp resets them before each test.
f32 s_vexAccuracy = 1.0f, s_vexDamage = 1.0f, s_destruction = 4.0f;
s32 s_flash = 0;
// While set, a recorded hit switches the damage flash on, so later shots add nothing until a test
// clears s_flash.
bool s_flashAfterHit = true;
struct Damage {
    f32 amount, angle;
    s32 player, armor;
};
std::vector<Damage> s_damage;
} // namespace

// The difficulty's modifiers, the damage flash and the damage itself, as the tests set them.
f32 get_vex_accuracy_mod(void) {
    return s_vexAccuracy;
}
f32 get_vex_damage_mod(void) {
    return s_vexDamage;
}
f32 gunItemGetDestructionAmount(s32) {
    return s_destruction;
}
s32 tolvviewGetIfCurrentPlayerDamageShowTime(void) {
    return s_flash;
}
void tolvviewCallRecordDamageKills(f32 amount, f32 angle, s32 player, s32 armor) {
    s_damage.push_back({amount, angle, player, armor});
    if (s_flashAfterHit) {
        s_flash = 1;
    }
}

// The prop a shot meets (null: the wall), and what it does to it.
namespace {
PropRecord* s_metProp = nullptr;
std::vector<std::string> s_effects;
// Whether the shooter was out of the collision tests when its shot's line met something.
const ChrRecord* s_shooter = nullptr;
// Filled at the moment of the search, because the mark is put back before the shot returns and a
// test could not see it afterwards.
std::vector<bool> s_shooterOutAtSearch;
} // namespace
// Ignores the line it is given and returns the prop the test chose. It notes the shooter's mark
// only while s_shooter is set.
PropRecord* sub_GAME_7F0B1410(StandTile*, f32, f32, f32, f32, u32) {
    if (s_shooter != nullptr) {
        s_shooterOutAtSearch.push_back((s_shooter->hidden & CHRHIDDEN_MOVING) != 0);
    }
    return s_metProp;
}
void recall_joy2_hits_edit_detail_edit_flag(s32 item, PropRecord*, s32) {
    s_effects.push_back("impact on prop " + std::to_string(item));
}
void recall_joy2_hits_edit_flag(s32 item, coord3d*, s32) {
    s_effects.push_back("bullet hole " + std::to_string(item));
}
// The text holds every argument the tests compare, so one string shows who was hit, where, with
// which item and whether the player fired.
s32 handles_shot_actors(ChrRecord* chr, s32 part, coord3d*, s32 item, s32 isPlayer) {
    s_effects.push_back("hit chr " + std::to_string(chr->chrnum) + " part " + std::to_string(part) +
                        " item " + std::to_string(item) + " player " + std::to_string(isPlayer));
    return 1;
}

// The object maker as a recording fake: the model and item asked for, and one weapon object with
// a projectile on a prop from the pool (none while s_makeNone is set).
namespace {
struct Made {
    s32 model, item;
};
std::vector<Made> s_made;
bool s_makeNone = false;
WeaponObjRecord s_round{};
Model s_roundModel{};
bool s_busyFirstSound = false;
// Serves only as a non-null pointer that marks a sound slot as taken. It is the address of a
// Model, so it must not be read as a sound.
ALSoundState* const kBusy = reinterpret_cast<ALSoundState*>(&s_roundModel);
struct LaunchSound {
    s16 sound;
    s32 slot; // which of the round's sound slots
};
std::vector<LaunchSound> s_launchSounds;
} // namespace
// Notes the request before it can fail, so a test can tell a launch that was never tried from one
// that got no object. There is a single s_round, so each new round overwrites the last one.
WeaponObjRecord* create_new_item_instance_of_model(s32 model, s32 item) {
    s_made.push_back({model, item});
    PropRecord* prop = s_makeNone ? nullptr : chrpropAllocate();
    if (prop == nullptr) {
        return nullptr;
    }
    s_round = WeaponObjRecord{};
    s_round.weaponnum = static_cast<u8>(item);
    // Starts without a fuse, so a later value of the timer must come from the launch.
    s_round.timer = -1;
    s_roundModel = Model{};
    s_roundModel.scale = 1.0f;
    // Made as the object module makes it: without a flight record, which the launch takes from
    // the pool (its first free entry, whose first sound slot may still be busy).
    for (Projectile& p : g_Projectiles) {
        // Freeing the whole pool makes entry 0 the first free one, which is why the tests and
        // sndPlaySfx below look at g_Projectiles[0] alone.
        p = Projectile{};
        p.flags = PROJECTILEFLAG_FREE;
    }
    g_Projectiles[0].sounds[0] = s_busyFirstSound ? kBusy : nullptr;
    s_round.base.model = &s_roundModel;
    s_round.base.prop = prop;
    prop->type = PROP_TYPE_WEAPON;
    prop->weapon = &s_round;
    return &s_round;
}
// Tells launch sounds from others by the address of the slot they are to be stored in, so sounds
// of the shot itself are not recorded.
ALSoundState* sndPlaySfx(ALBankAlt_s*, s16 sound, ALSoundState** slot) {
    for (s32 i = 0; i < 2; i++) {
        if (slot == &g_Projectiles[0].sounds[i]) {
            s_launchSounds.push_back({sound, i});
        }
    }
    return nullptr;
}

namespace {

constexpr u32 kCharacterWeapon = 0x200;
constexpr f32 kPi = 3.1415927f;

// The list ends at its first entry, so the line tests find no props in any room and only the floor
// tiles can stop a line.
s16 s_noProps[1] = {-1};
const StanPropSource kNoProps = {
    [](const s16*) {},
    []() { return s_noProps; },
    [](s16) -> PropRecord* { return nullptr; },
    [](PropRecord*, u32) -> s32 { return 0; },
    [](PropRecord*, coord2d**, s32*, f32*, f32*) {},
};

// Reaches 2000 units each way from the guard at the origin, far beyond the 600 units at which the
// tests place the player.
tst::StanFileBuilder floor() {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, -2000, -2000, 2000, 2000);
    return b;
}

// Prop and weapon object belong together: prop.weapon points into this same Gun. A copy would
// still point at the original's object, so a Gun has to stay where it was made, for as long as the
// guard holds it.
struct Gun {
    WeaponObjRecord obj{};
    PropRecord prop{};
    explicit Gun(s32 item) {
        obj.weaponnum = static_cast<u8>(item);
        prop.weapon = &obj;
        prop.type = PROP_TYPE_WEAPON;
    }
};

// Puts a guard at the origin with the player 250 units ahead along +z, both on one floor tile.
// Weapon rows, modifiers and timer are fixed so that a shot's chance works out to round numbers.
class Gunfire : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        // Must come before g_CurrentPlayer is read below, both to save its prop and to replace it.
        tst::usePlayers(1);
        stanSetPropSourceForTest(&kNoProps);
        // Resets the rows first; the four set after it would be lost the other way round. Rate 3
        // makes the rifle automatic, while the items with 0x80 fire single shots.
        tst::neutralWeaponRows();
        row(ITEM_AK47, 3);
        row(ITEM_WPPK, 0x80);
        row(ITEM_SHOTGUN, 0x80);
        row(ITEM_GRENADELAUNCH, 0x80);
        s_vexAccuracy = s_vexDamage = 1.0f;
        s_destruction = 4.0f;
        s_flash = 0;
        s_flashAfterHit = true;
        s_damage.clear();
        s_metProp = nullptr;
        s_effects.clear();
        // Listed in the order of the fields of saved_, and read before the lines below overwrite
        // the same globals.
        saved_ = {g_GlobalTimer,      g_CurrentPlayer->prop, g_AiAccuracyModifier,
                  g_AiDamageModifier, g_JP_GlobalTimerDelta, g_TolvviewVisibleToGuards};
        g_AiAccuracyModifier = g_AiDamageModifier = 1.0f;
        g_JP_GlobalTimerDelta = 1.0f;
        g_TolvviewVisibleToGuards = 1;
        g_CurrentPlayer->prop = &player_;
        player_.type = PROP_TYPE_VIEWER;
        player_.pos = {{0.0f, 0.0f, 250.0f}};
        player_.stan = file_.tile(0);
        chr_.prop = &prop_;
        chr_.model = &facing_.model;
        chr_.actiontype = ACT_ATTACK;
        chr_.act_attack.attacktype = ATTACKTYPE_TOLV;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        prop_.stan = file_.tile(0);
        facing_.model.chr = &chr_;
        g_GlobalTimer = 5000;
        // A clear line seen just now keeps automatic weapons from holding fire; the test of that
        // rule moves the time back itself.
        chr_.seen_tolv_time = g_GlobalTimer;
    }
    void TearDown() override {
        stanSetPropSourceForTest(nullptr);
        tst::restoreWeaponRows();
        g_GlobalTimer = saved_.timer;
        g_CurrentPlayer->prop = saved_.prop;
        g_AiAccuracyModifier = saved_.acc;
        g_AiDamageModifier = saved_.dmg;
        g_JP_GlobalTimerDelta = saved_.delta;
        g_TolvviewVisibleToGuards = saved_.visible;
    }
    // Replaces the flags as a whole, so whatever the neutral row held there is gone.
    static void row(s32 item, u8 rate) {
        WeaponStats* r = get_ptr_item_statistics(item);
        r->BitFlags = kCharacterWeapon;
        r->AutomaticFiringRate = rate;
    }
    struct {
        s32 timer;
        PropRecord* prop;
        f32 acc, dmg, delta;
        s32 visible;
    } saved_{};
    tst::StanFile file_{floor()};
    tst::FacingModel facing_;
    ChrRecord chr_{};
    PropRecord prop_{};
    PropRecord player_{};
};

// The input is a squared distance and each limit belongs to the nearer band: 40000 (200 units)
// still has the wide cone and 40001 the next one. The further limits lie at 400, 800 and 1600
// units.
TEST(AimCone, TheConeNarrowsByDistanceBand) {
    struct Case {
        f32 distsq, angle;
    };
    const Case cases[] = {
        {0, 0.25132743f},      {40000, 0.25132743f},   {40001, 0.14959966f},    {160000, 0.14959966f},
        {160001, 0.07479983f}, {640001, 0.037623864f}, {2560000, 0.037623864f}, {2560001, 0.018755777f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(chrlvGetAimLimitAngle(c.distsq), c.angle) << c.distsq;
    }
}

// Chances add up in shottolvsum until they reach 1. At 0.16 a shot, six shots make 0.96 and the
// seventh 1.12, so the seventh does the damage. At 0.08 even twelve shots stop at 0.96, hence the
// 0 in damagingShot.
TEST_F(Gunfire, AnAimedShotAddsItsChanceAndTheDamageComesOnceItReachesOne) {
    struct Case {
        const char* name;
        s32 item;
        f32 distance;
        s8 accuracy;
        f32 vex, stage;
        f32 perShot;
        s32 damagingShot; // 0: none within 12
        f32 damage;
    };
    // 250 units: p = 0.16 per tick; beyond 300 units p x 300 / d.
    const Case cases[] = {
        {"automatic at 250", ITEM_AK47, 250, 0, 1, 1, 0.16f, 7, 0.5f},
        {"single shots at 250", ITEM_WPPK, 250, 0, 1, 1, 0.32f, 4, 0.5f},
        {"shotgun: twice the chance, three times the damage", ITEM_SHOTGUN, 250, 0, 1, 1, 0.64f, 2, 1.5f},
        {"automatic at 600", ITEM_AK47, 600, 0, 1, 1, 0.08f, 0, 0},
        {"accuracy 10 doubles", ITEM_AK47, 250, 10, 1, 1, 0.32f, 4, 0.5f},
        {"accuracy -50 halves", ITEM_AK47, 250, -50, 1, 1, 0.08f, 0, 0},
        {"accuracy -100 never hits", ITEM_AK47, 250, -100, 1, 1, 0, 0, 0},
        {"difficulty 0.5", ITEM_AK47, 250, 0, 0.5f, 1, 0.08f, 0, 0},
        {"difficulty 2: 9 / 8.001", ITEM_AK47, 250, 0, 2, 1, 0.16f * 9 / 8.001f, 6, 0.5f},
        {"stage modifier 2", ITEM_AK47, 250, 0, 1, 2, 0.32f, 4, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player_.pos = {{0.0f, 0.0f, c.distance}};
        chr_.accuracyrating = c.accuracy;
        chr_.shottolvsum = 0;
        s_vexAccuracy = c.vex;
        g_AiAccuracyModifier = c.stage;
        s_damage.clear();
        // The previous case's hit has switched the flash on, and with it showing no chance would
        // add.
        s_flash = 0;
        s32 damaging = 0;
        // Stops at the first damaging shot, so the sum and the single damage record below belong
        // to that shot.
        for (s32 shot = 1; shot <= 12 && damaging == 0; shot++) {
            const f32 before = chr_.shottolvsum;
            s32 aimed = 0, hit = 0;
            chrlvUpdateShottolvsum(&chr_, &aimed, &hit, c.item);
            EXPECT_EQ(aimed, 1);
            if (!s_damage.empty()) {
                damaging = shot;
                EXPECT_EQ(hit, 1);
                // The part above 1 is dropped: after 1.12 the next count starts at 0, not at 0.12.
                EXPECT_EQ(chr_.shottolvsum, 0.0f);
            } else {
                EXPECT_EQ(hit, 0);
                EXPECT_NEAR(chr_.shottolvsum - before, c.perShot, 1e-5f);
            }
        }
        EXPECT_EQ(damaging, c.damagingShot);
        if (c.damagingShot != 0) {
            ASSERT_EQ(s_damage.size(), 1u);
            // 4 x 0.125 (x 3 for the shotguns).
            EXPECT_FLOAT_EQ(s_damage[0].amount, c.damage);
            EXPECT_EQ(s_damage[0].player, -1);
            EXPECT_EQ(s_damage[0].armor, 1);
        }
    }
    // The last case left the stage modifier at 2, which would double the chance of the shot below.
    g_AiAccuracyModifier = 1;
    // The damage and the difficulty's damage modifier scale the hit.
    chr_.accuracyrating = 0;
    player_.pos = {{0.0f, 0.0f, 250.0f}};
    // 0.9 + 0.16 passes 1, so a single shot is enough to see the damage: 4 x 0.125 x 0.5 x 3 =
    // 0.75.
    chr_.shottolvsum = 0.9f;
    s_flash = 0;
    s_damage.clear();
    g_AiDamageModifier = 0.5f;
    s_vexDamage = 3.0f;
    s32 aimed, hit;
    chrlvUpdateShottolvsum(&chr_, &aimed, &hit, ITEM_AK47);
    ASSERT_EQ(s_damage.size(), 1u);
    EXPECT_FLOAT_EQ(s_damage[0].amount, 4 * 0.125f * 0.5f * 3.0f);
}

TEST_F(Gunfire, NothingAddsWhileTheDamageFlashShowsOrOutsideTheCone) {
    struct Case {
        f32 x, z;
        s32 flash;
        s32 aimed;
    };
    const Case cases[] = {
        {0, 250, 1, 1},
        {100, 250, 0, 0}, // 0.38 rad off: outside the 0.15 rad cone at 250 units
        {30, 250, 0, 1},  // 0.12 rad off: inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        player_.pos = {{c.x, 0.0f, c.z}};
        // Half-way to a hit, so a shot that adds gives 0.66 and one that does not leaves 0.5;
        // neither comes near 1.
        chr_.shottolvsum = 0.5f;
        s_flash = c.flash;
        s32 aimed = -1, hit = -1;
        chrlvUpdateShottolvsum(&chr_, &aimed, &hit, ITEM_AK47);
        EXPECT_EQ(aimed, c.aimed);
        EXPECT_EQ(hit, 0);
        // With the flash showing the shot still counts as aimed but adds nothing, while outside
        // the cone it is not even aimed.
        EXPECT_FLOAT_EQ(chr_.shottolvsum, c.flash || !c.aimed ? 0.5f : 0.66f);
    }
}

// Requests 3, 6, 9 and 12 fire, and every second one of those shots draws a tracer, which gives
// requests 6 and 12.
TEST_F(Gunfire, AnAutomaticRifleOfRateThreeFiresEveryThirdRequestWithATracerEverySixth) {
    Gun rifle{ITEM_AK47};
    chr_.weapons_held[GUNRIGHT] = &rifle.prop;
    std::string fired, traced;
    for (s32 request = 1; request <= 12; request++) {
        // Cleared for each request, so a sum above 0 means that this very request fired. It also
        // keeps the sum from reaching 1, which would set it back to 0 and look like no shot.
        chr_.shottolvsum = 0;
        chr_.beams[GUNRIGHT].item_id = 0;
        chr_.beams[GUNRIGHT].unk00 = -1;
        // The trigger takes one request by clearing this bit, so it has to be set again each time
        // round.
        chr_.hidden |= CHRHIDDEN_FIRE_WEAPON_RIGHT;
        chrlvTriggerFireWeapon(&chr_);
        EXPECT_EQ(chr_.hidden & CHRHIDDEN_FIRE_WEAPON_RIGHT, 0);
        fired += chr_.shottolvsum > 0 ? 'x' : '.';
        traced += chr_.beams[GUNRIGHT].item_id == ITEM_AK47 ? 't' : '.';
    }
    EXPECT_EQ(fired, "..x..x..x..x");
    EXPECT_EQ(traced, ".....t.....t");
    // Counts the requests, not the four shots: the rate is worked out from this running number.
    EXPECT_EQ(chr_.firecount[GUNRIGHT], 12);
    EXPECT_EQ(chr_.act_attack.attack_time, g_GlobalTimer);
    EXPECT_EQ(chr_.seen_tolv_time, g_GlobalTimer);
}

TEST_F(Gunfire, AnAutomaticWeaponWithoutARecentClearLineHoldsFire) {
    Gun rifle{ITEM_AK47};
    chr_.weapons_held[GUNRIGHT] = &rifle.prop;
    // Two seconds in ticks of either program. The limit itself is already too old: at 60 Hz a line
    // seen 119 ticks ago still counts and one 120 ticks ago does not.
    const s32 window = g_region.pal ? 100 : 120;
    struct Case {
        s32 since;
        u32 type;
        bool counted;
    };
    const Case cases[] = {
        {window - 1, ATTACKTYPE_TOLV, true},
        {window, ATTACKTYPE_TOLV, false},
        {window, ATTACKTYPE_CHR, true}, // such shots never hurt the player: no line needed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        chr_.firecount[GUNRIGHT] = 0;
        chr_.act_attack.attacktype = c.type;
        chr_.seen_tolv_time = g_GlobalTimer - c.since;
        chrlvFireWeaponRelated(&chr_, GUNRIGHT);
        // A weapon that holds fire does not count the request, so its place in the firing rhythm
        // stays as it was.
        EXPECT_EQ(chr_.firecount[GUNRIGHT], c.counted ? 1 : 0);
    }
}

TEST_F(Gunfire, ALauncherSendsItsRoundFromTheMuzzleAlongTheAimOnlyBeyond400Units) {
    // Facing +x with the aim raised to a slope of 3 in 4: the direction is (0.8, 0.6, 0), and
    // the left hand's stand-by muzzle is 30 up and 10 to the left, at (0, 30, -10).
    facing_.face(kPi / 2.0f);
    // An angle whose sine is 0.6 and cosine 0.8 keeps the expected directions free of rounding.
    chr_.aimuprshoulder = std::asin(0.6f);
    // The fuse is three seconds and the refresh rate one second, each in ticks of the running
    // program.
    const f32 fuse = g_region.pal ? 150.0f : 180.0f;
    const s32 refresh = g_region.pal ? 50 : 60;
    struct Case {
        s32 item;
        // The guard stands at x = 0 and looks along +x, so this is also the clear distance ahead:
        // 300 is below the 400 units a launcher needs and 1000 above it.
        s16 edge; // the floor's far edge ahead
        bool busyFirstSound;
        bool launched;
        s32 model, round; // the object made
        f32 speed;
    };
    const Case cases[] = {
        {ITEM_ROCKETLAUNCH, 300, false, false, 0, 0, 0.0f},
        {ITEM_GRENADELAUNCH, 300, false, false, 0, 0, 0.0f},
        {ITEM_ROCKETLAUNCH, 1000, false, true, PROP_CHRROCKET, ITEM_ROCKETROUND, 1.1111f},
        {ITEM_ROCKETLAUNCH, 1000, true, true, PROP_CHRROCKET, ITEM_ROCKETROUND, 1.1111f},
        {ITEM_GRENADELAUNCH, 1000, false, true, PROP_CHRGRENADEROUND, ITEM_GRENADEROUND, 33.333332f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << " edge " << c.edge << " busy " << c.busyFirstSound);
        // Each launch takes a prop from the pool, so the table is set up afresh for every case.
        init_load_objpos_table();
        Gun launcher{c.item};
        chr_.weapons_held[GUNLEFT] = &launcher.prop;
        tst::StanFileBuilder b;
        b.rect("p1a", 1, -2000, -2000, c.edge, 2000);
        tst::StanFile room(b);
        // Both props must move to this room's tile, since the fixture's floor would give 2000
        // clear units in every case. The tiles belong to room and last only for this pass of the
        // loop.
        prop_.stan = room.tile(0);
        player_.stan = room.tile(0);
        s_made.clear();
        s_launchSounds.clear();
        s_busyFirstSound = c.busyFirstSound;
        chrlvFireWeaponRelated(&chr_, GUNLEFT);
        if (!c.launched) {
            // The distance is checked before anything is made, so a held shot does not even ask
            // for a round.
            EXPECT_TRUE(s_made.empty());
            continue;
        }
        ASSERT_EQ(s_made.size(), 1u);
        EXPECT_EQ(s_made[0].model, c.model);
        EXPECT_EQ(s_made[0].item, c.round);
        ObjectRecord* obj = &s_round.base;
        ASSERT_NE(obj->prop, nullptr);
        EXPECT_NEAR(obj->prop->pos.x, 0.0f, 1e-4f);
        EXPECT_NEAR(obj->prop->pos.y, 30.0f, 1e-4f);
        EXPECT_NEAR(obj->prop->pos.z, -10.0f, 1e-4f);
        EXPECT_EQ(obj->prop->stan, room.tile(0));
        // The round's +Z axis lies along the aim, its up axis leans back with the pitch.
        const f32 along[3] = {0.8f, 0.6f, 0.0f}, up[3] = {-0.6f, 0.8f, 0.0f};
        // Rows 2 and 1 of the matrix are the round's forward and up axes. They stay at right
        // angles: 0.8 x -0.6 + 0.6 x 0.8 = 0.
        for (s32 i = 0; i < 3; i++) {
            EXPECT_NEAR(obj->mtx.m[2][i], along[i], 1e-5f) << i;
            EXPECT_NEAR(obj->mtx.m[1][i], up[i], 1e-5f) << i;
        }
        ASSERT_NE(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE, 0u) << "the launch gave it one";
        ASSERT_EQ(obj->projectile, &g_Projectiles[0]);
        const Projectile& p = g_Projectiles[0];
        EXPECT_EQ(p.ownerprop, &prop_);
        EXPECT_EQ(p.obj, obj);
        // The speed is split along the aim: a grenade at 33.33 gets 26.67 across and 20 up, a
        // rocket at 1.1111 gets 0.889 and 0.667.
        EXPECT_NEAR(p.speed.x, 0.8f * c.speed, 1e-4f);
        EXPECT_NEAR(p.speed.y, 0.6f * c.speed, 1e-4f);
        EXPECT_NEAR(p.speed.z, 0.0f, 1e-4f);
        EXPECT_EQ(p.flags & 0x1u, 0x1u); // in flight
        if (c.item == ITEM_ROCKETLAUNCH) {
            EXPECT_EQ(p.flags & 0xA0u, 0xA0u);
            EXPECT_FLOAT_EQ(p.unkB0, 30.0f);
            ASSERT_EQ(s_launchSounds.size(), 1u);
            EXPECT_EQ(s_launchSounds[0].sound, 1);
            // When the first slot still holds a sound, the launch must use the second one and not
            // overwrite it.
            EXPECT_EQ(s_launchSounds[0].slot, c.busyFirstSound ? 1 : 0);
        } else {
            EXPECT_EQ(p.flags & 0xA0u, 0u);
            // A grenade round gets a fuse where the rocket gets its two flags and a launch sound.
            EXPECT_EQ(s_round.timer, static_cast<s16>(fuse));
            EXPECT_FLOAT_EQ(p.unk8C, 0.3f);
            EXPECT_FLOAT_EQ(p.unk94, 0.13333333f);
            EXPECT_EQ(p.refreshrate, refresh);
            EXPECT_TRUE(s_launchSounds.empty());
        }
    }
}

TEST_F(Gunfire, ALauncherWhoseRoundCannotBeMadeLaunchesNothing) {
    init_load_objpos_table();
    Gun launcher{ITEM_ROCKETLAUNCH};
    chr_.weapons_held[GUNLEFT] = &launcher.prop;
    // Set back right after the shot, before the checks, because SetUp does not touch it and later
    // launches need the maker to work.
    s_makeNone = true;
    s_launchSounds.clear();
    s_made.clear();
    chrlvFireWeaponRelated(&chr_, GUNLEFT);
    s_makeNone = false;
    // One request shows that the launcher did try, so the missing sound comes from the failed
    // round and not from a shot held back.
    EXPECT_EQ(s_made.size(), 1u);
    EXPECT_TRUE(s_launchSounds.empty());
}

TEST_F(Gunfire, AShotMeetingAnotherCharacterHurtsItOnlyFromAGuardAllowedTo) {
    Gun pistol{ITEM_WPPK};
    chr_.weapons_held[GUNRIGHT] = &pistol.prop;
    ChrRecord other{};
    other.chrnum = 7;
    PropRecord otherProp{};
    otherProp.type = PROP_TYPE_CHR;
    otherProp.chr = &other;
    chr_.act_attack.attacktype = ATTACKTYPE_CHR; // never hurts the player
    struct Case {
        PropRecord* met;
        u32 flags;
        std::vector<std::string> effects;
    };
    // A character that is met shows the impact in either case, but is hurt only if the shooter
    // carries the flag. With no prop in the way the shot leaves a bullet hole.
    const Case cases[] = {
        {&otherProp, 0, {"impact on prop 4"}},
        {&otherProp, CHRFLAG_CAN_SHOOT_CHRS, {"impact on prop 4", "hit chr 7 part 15 item 4 player 0"}},
        {nullptr, 0, {"bullet hole 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        s_metProp = c.met;
        s_effects.clear();
        chr_.chrflags = c.flags;
        chrlvFireWeaponRelated(&chr_, GUNRIGHT);
        EXPECT_EQ(s_effects, c.effects);
        EXPECT_EQ(chr_.act_attack.attack_time, g_GlobalTimer);
    }
}

// The shooter's own outline surrounds its muzzle: it is out of its shot's line tests, and its
// mark is as it was afterwards.
TEST_F(Gunfire, TheShooterIsOutOfItsOwnShotsLineTestsAndKeepsItsMark) {
    Gun pistol{ITEM_WPPK};
    chr_.weapons_held[GUNRIGHT] = &pistol.prop;
    chr_.act_attack.attacktype = ATTACKTYPE_CHR;
    s_shooter = &chr_;
    // Runs with the mark clear and with it already set: a shot that simply cleared the mark at its
    // end would pass the first round and fail the second.
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked);
        // The argument is the reverse of the mark: false sets CHRHIDDEN_MOVING and true clears it.
        chrSetMoving(&chr_, !marked);
        s_shooterOutAtSearch.clear();
        chrlvFireWeaponRelated(&chr_, GUNRIGHT);
        // Exactly one search per shot, with the mark set while it ran.
        EXPECT_EQ(s_shooterOutAtSearch, std::vector<bool>{true});
        EXPECT_EQ((chr_.hidden & CHRHIDDEN_MOVING) != 0, marked);
    }
    // s_shooter outlives the fixture, so it must not go on pointing at this test's chr_.
    s_shooter = nullptr;
    chrSetMoving(&chr_, true);
}

TEST_F(Gunfire, TracersFollowOnlyTheItemsThatDrawThem) {
    struct Case {
        s32 item;
        bool beam;
    };
    const Case cases[] = {{ITEM_WPPK, true}, {ITEM_SHOTGUN, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Gun gun{c.item};
        chr_.weapons_held[GUNRIGHT] = &gun.prop;
        chr_.beams[GUNRIGHT].item_id = 0;
        chrlvFireWeaponRelated(&chr_, GUNRIGHT);
        // Proves that the request went through, so a beam that is missing is due to the item and
        // not to a shot held back.
        EXPECT_EQ(chr_.firecount[GUNRIGHT] > 0, true);
        EXPECT_EQ(chr_.beams[GUNRIGHT].item_id == c.item, c.beam);
    }
}

} // namespace
