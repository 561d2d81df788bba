// A guard's shots: the aim cone by distance, the chance an aimed shot adds toward hurting the
// player (distance, accuracy, difficulty and stage scaling, single shots counting double, the
// shotguns, nothing while the damage flash shows) and the damage it turns into; the automatic
// rate and its tracers; the trigger order; launchers that hold fire at close range.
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
#include "game/stage/lv.h"
#include "game/stage/standin_trace.h"
#include "game/stage/stanwalk.h"
#include "players.h"
#include "region.h"
#include "stan_builder.h"
#include "weapon_rows.h"

namespace {
f32 s_vexAccuracy = 1.0f, s_vexDamage = 1.0f, s_destruction = 4.0f;
s32 s_flash = 0;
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
} // namespace
PropRecord* sub_GAME_7F0B1410(StandTile*, f32, f32, f32, f32, u32) {
    return s_metProp;
}
void recall_joy2_hits_edit_detail_edit_flag(s32 item, PropRecord*, s32) {
    s_effects.push_back("impact on prop " + std::to_string(item));
}
void recall_joy2_hits_edit_flag(s32 item, coord3d*, s32) {
    s_effects.push_back("bullet hole " + std::to_string(item));
}
s32 handles_shot_actors(ChrRecord* chr, s32 part, coord3d*, s32 item, s32 isPlayer) {
    s_effects.push_back("hit chr " + std::to_string(chr->chrnum) + " part " + std::to_string(part) +
                        " item " + std::to_string(item) + " player " + std::to_string(isPlayer));
    return 1;
}

namespace {

constexpr u32 kCharacterWeapon = 0x200;

s16 s_noProps[1] = {-1};
const StanPropSource kNoProps = {
    [](const s16*) {},
    []() { return s_noProps; },
    [](s16) -> PropRecord* { return nullptr; },
    [](PropRecord*, u32) -> s32 { return 0; },
    [](PropRecord*, coord2d**, s32*, f32*, f32*) {},
};

tst::StanFileBuilder floor() {
    tst::StanFileBuilder b;
    b.rect("p1a", 1, -2000, -2000, 2000, 2000);
    return b;
}

struct Gun {
    WeaponObjRecord obj{};
    PropRecord prop{};
    explicit Gun(s32 item) {
        obj.weaponnum = static_cast<u8>(item);
        prop.weapon = &obj;
        prop.type = PROP_TYPE_WEAPON;
    }
};

class Gunfire : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        stanSetPropSourceForTest(&kNoProps);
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
        s_flash = 0;
        s32 damaging = 0;
        for (s32 shot = 1; shot <= 12 && damaging == 0; shot++) {
            const f32 before = chr_.shottolvsum;
            s32 aimed = 0, hit = 0;
            chrlvUpdateShottolvsum(&chr_, &aimed, &hit, c.item);
            EXPECT_EQ(aimed, 1);
            if (!s_damage.empty()) {
                damaging = shot;
                EXPECT_EQ(hit, 1);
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
    g_AiAccuracyModifier = 1;
    // The damage and the difficulty's damage modifier scale the hit.
    chr_.accuracyrating = 0;
    player_.pos = {{0.0f, 0.0f, 250.0f}};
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
        chr_.shottolvsum = 0.5f;
        s_flash = c.flash;
        s32 aimed = -1, hit = -1;
        chrlvUpdateShottolvsum(&chr_, &aimed, &hit, ITEM_AK47);
        EXPECT_EQ(aimed, c.aimed);
        EXPECT_EQ(hit, 0);
        EXPECT_FLOAT_EQ(chr_.shottolvsum, c.flash || !c.aimed ? 0.5f : 0.66f);
    }
}

TEST_F(Gunfire, AnAutomaticRifleOfRateThreeFiresEveryThirdRequestWithATracerEverySixth) {
    Gun rifle{ITEM_AK47};
    chr_.weapons_held[GUNRIGHT] = &rifle.prop;
    std::string fired, traced;
    for (s32 request = 1; request <= 12; request++) {
        chr_.shottolvsum = 0;
        chr_.beams[GUNRIGHT].item_id = 0;
        chr_.beams[GUNRIGHT].unk00 = -1;
        chr_.hidden |= CHRHIDDEN_FIRE_WEAPON_RIGHT;
        chrlvTriggerFireWeapon(&chr_);
        EXPECT_EQ(chr_.hidden & CHRHIDDEN_FIRE_WEAPON_RIGHT, 0);
        fired += chr_.shottolvsum > 0 ? 'x' : '.';
        traced += chr_.beams[GUNRIGHT].item_id == ITEM_AK47 ? 't' : '.';
    }
    EXPECT_EQ(fired, "..x..x..x..x");
    EXPECT_EQ(traced, ".....t.....t");
    EXPECT_EQ(chr_.firecount[GUNRIGHT], 12);
    EXPECT_EQ(chr_.act_attack.attack_time, g_GlobalTimer);
    EXPECT_EQ(chr_.seen_tolv_time, g_GlobalTimer);
}

TEST_F(Gunfire, AnAutomaticWeaponWithoutARecentClearLineHoldsFire) {
    Gun rifle{ITEM_AK47};
    chr_.weapons_held[GUNRIGHT] = &rifle.prop;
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
        EXPECT_EQ(chr_.firecount[GUNRIGHT], c.counted ? 1 : 0);
    }
}

TEST_F(Gunfire, ALauncherHoldsFireWithin400Units) {
    Gun launcher{ITEM_GRENADELAUNCH};
    chr_.weapons_held[GUNLEFT] = &launcher.prop;
    struct Case {
        s32 edge; // the tile's far edge ahead
        bool launched;
    };
    const Case cases[] = {{300, false}, {1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        tst::StanFileBuilder b;
        b.rect("p1a", 1, -2000, -2000, 2000, static_cast<s16>(c.edge));
        tst::StanFile room(b);
        prop_.stan = room.tile(0);
        player_.stan = room.tile(0);
        standinTraceOpen();
        chrlvFireWeaponRelated(&chr_, GUNLEFT);
        const auto trace = standinTraceClose();
        EXPECT_EQ(!trace.empty(), c.launched);
        if (c.launched) {
            EXPECT_EQ(trace[0], "chrLaunchProjectile 24");
        }
    }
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
        EXPECT_EQ(chr_.firecount[GUNRIGHT] > 0, true);
        EXPECT_EQ(chr_.beams[GUNRIGHT].item_id == c.item, c.beam);
    }
}

} // namespace
