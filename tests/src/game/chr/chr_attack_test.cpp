// Standing and kneeling attacks: the direction sectors of the six group tables and the records
// of each group, the hands and groups chosen from the weapons held, the shots to fire, the cut
// when the target has been out of the cone too long, the rolls' follow-ups and their blends, the
// plain attack's phases while only aiming, the turning step, and tables without animations.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/random.h"
#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "players.h"
#include "region.h"
#include "weapon_rows.h"

namespace {

constexpr f32 kPi = 3.14159265f;
constexpr u32 kCharacterWeapon = 0x200;
constexpr u32 kOneHanded = 0x100;

// Every group record plays an animation of its own, 200 frames long, named as the record's
// animation is named.
std::map<std::string, ModelAnimation>& anims() {
    // A map keeps its elements at fixed addresses while others are added, so the animation
    // pointers stored in records stay good as new names arrive. Being static, it also outlives the
    // single tests.
    static std::map<std::string, ModelAnimation> m;
    return m;
}
// Creates the animation on first use and returns the same pointer for the same name later. Groups
// that share a name, such as rifle groups 2 and 5 with fire_standing, therefore share one
// animation.
ModelAnimation* animNamed(const std::string& name) {
    ModelAnimation& a = anims()[name];
    a.unk04 = 200;
    return &a;
}
// Finds the name by comparing addresses, not contents, since the animations are otherwise alike. A
// null record, a null animation and one that is not in the map all give an empty name.
std::string nameOf(const weapon_firing_animation_table* e) {
    for (auto& [name, anim] : anims()) {
        if (e != nullptr && e->anim == &anim) {
            return name;
        }
    }
    return "";
}
// Stops at len, so the zeroed end record behind the last real one does not appear in the list.
std::vector<std::string> groupNames(const anim_group_info* g) {
    std::vector<std::string> out;
    for (s32 i = 0; i < g->len; i++) {
        out.push_back(nameOf(&g->table[i]));
    }
    return out;
}

// The groups' records as the animation set has them: each group's animations in order, three
// of them with their given values (the others' values stay 0).
using Names = std::vector<std::string>;
struct GroupRows {
    anim_group_info* group;
    Names names;
};
// The order matters: the sector test cuts this list by position into rifle 0-4, pistol 5-10,
// doubles 11-13, crouched rifle 14-16, crouched pistol 17-19 and crouched doubles 20-22. A group
// added or moved here needs those ranges changed too.
const std::vector<GroupRows>& groupRows() {
    static const std::vector<GroupRows> rows = {
        {&rifle_firing_animation_group1, {"fire_standing_fast"}},
        {&rifle_firing_animation_group2, {"fire_standing", "fire_hip"}},
        {&rifle_firing_animation_group3, {"fire_shoulder_left"}},
        {&rifle_firing_animation_group4, {"fire_turn_right2"}},
        {&rifle_firing_animation_group5, {"fire_standing", "fire_hip"}},
        {&pistol_firing_animation_group1,
         {"fire_standing_one_handed_weapon", "fire_hip_one_handed_weapon_fast",
          "fire_hip_one_handed_weapon_slow", "fire_hip_forward_one_handed_weapon"}},
        {&pistol_firing_animation_group2,
         {"fire_standing_one_handed_weapon", "fire_hip_forward_one_handed_weapon"}},
        {&pistol_firing_animation_group3,
         {"fire_standing_one_handed_weapon", "fire_hip_forward_one_handed_weapon",
          "fire_standing_left_one_handed_weapon_slow", "fire_standing_left_one_handed_weapon_fast"}},
        {&pistol_firing_animation_group4, {"fire_standing_left_one_handed_weapon_fast"}},
        {&pistol_firing_animation_group5, {"fire_step_right_one_handed_weapon"}},
        {&pistol_firing_animation_group6,
         {"fire_standing_one_handed_weapon", "fire_hip_forward_one_handed_weapon",
          "fire_standing_right_one_handed_weapon", "fire_step_right_one_handed_weapon"}},
        {&doubles_firing_animation_group1, {"fire_standing_dual_wield"}},
        {&doubles_firing_animation_group2,
         {"fire_standing_dual_wield_left", "fire_standing_dual_wield_hands_crossed_left"}},
        {&doubles_firing_animation_group3,
         {"fire_standing_dual_wield_right", "fire_standing_dual_wield_hands_crossed_right"}},
        {&crouched_rifle_firing_animation_group1, {"fire_kneel_right_leg", "fire_kneel_left_leg"}},
        {&crouched_rifle_firing_animation_group2, {"fire_kneel_left"}},
        {&crouched_rifle_firing_animation_group3, {"fire_kneel_right"}},
        {&crouched_pistol_firing_animation_group1,
         {"fire_kneel_forward_one_handed_weapon_slow", "fire_kneel_forward_one_handed_weapon_fast"}},
        {&crouched_pistol_firing_animation_group2,
         {"fire_kneel_left_one_handed_weapon_slow", "fire_kneel_left_one_handed_weapon_fast",
          "fire_kneel_left_one_handed_weapon"}},
        {&crouched_pistol_firing_animation_group3,
         {"fire_kneel_right_one_handed_weapon_slow", "fire_kneel_right_one_handed_weapon_fast"}},
        {&crouched_doubles_firing_animation_group1,
         {"fire_kneel_dual_wield", "fire_kneel_dual_wield_hands_crossed"}},
        {&crouched_doubles_firing_animation_group2,
         {"fire_kneel_dual_wield_left", "fire_kneel_dual_wield_hands_crossed_left"}},
        {&crouched_doubles_firing_animation_group3,
         {"fire_kneel_dual_wield_right", "fire_kneel_dual_wield_hands_crossed_right"}},
    };
    return rows;
}
// The braces fill the record by position, so they depend on the order of its fields. A name
// without a branch keeps zeros in everything but its animation.
weapon_firing_animation_table rowFor(const std::string& name) {
    weapon_firing_animation_table r{};
    if (name == "fire_standing") {
        // Start 0, no end frame (-1), shoot window 30-81, no recoil window (-1, -1), aim 25-81.
        // The attack ticks below are built on these numbers. The angles are radians: 0.698132 is
        // 40 degrees and 0.872665 is 50.
        r = {nullptr, 37, 0,  0,         0,          -1,        30,         81,   -1,
             -1,      25, 81, 0.872665f, -0.698132f, 0.698132f, -0.698132f, 1.6f, 1.75f};
    } else if (name == "fire_standing_one_handed_weapon") {
        r = {nullptr, 26, 0,   0,         12,         140,       58,         92, 60,
             79,      20, 120, 0.872665f, -0.698132f, 0.698132f, -0.698132f, 0,  0};
    } else if (name == "fire_standing_dual_wield_left") {
        r = {nullptr, 26, 0,  kPi / 2,   9,          112,       38,         87, -1,
             -1,      19, 98, 0.872665f, -0.698132f, 0.436332f, -0.436332f, 0,  0};
    }
    // Set after the branches because each of them overwrites the whole record, with null in this
    // field.
    r.anim = animNamed(name);
    return r;
}

} // namespace

// The hip fire is entry 3 of the character animation table, which this region leaves empty:
// here it is the test's own.
ModelAnimation* chrlvAnimationEntry(s32 animID) {
    // Returns the same object that the fire_hip records point to, so looking it up by entry or by
    // record compares equal. Other entry numbers give null.
    return animID == 3 ? animNamed("fire_hip") : nullptr;
}

namespace {

// Puts those records in place of the region's (none, with `empty`), and the region's back.
class GroupsInPlace {
  public:
    void install(bool empty) {
        // Without this, a second install in the same test would save the test's own rows as if
        // they were the region's, and restore would then put back pointers to freed tables.
        restore();
        for (const GroupRows& g : groupRows()) {
            saved_.push_back({g.group, *g.group});
            std::vector<weapon_firing_animation_table> rows;
            if (!empty) {
                for (const std::string& n : g.names) {
                    rows.push_back(rowFor(n));
                }
            }
            // A zeroed end record closes each table and is left out of len. With three names the
            // vector holds four records and len is 3; with `empty` it holds this one alone, len is
            // 0 and table[0].anim is null.
            rows.push_back({});
            // Moving a vector hands over its buffer, and growth of tables_ moves the inner vectors
            // in the same way. The data pointers already given to earlier groups therefore stay
            // good while later ones are added.
            tables_.push_back(std::move(rows));
            g.group->table = tables_.back().data();
            g.group->len = static_cast<s32>(tables_.back().size()) - 1;
        }
    }
    // Puts the pointers back before freeing the tables they replace, and does nothing when nothing
    // is installed. Records taken from the groups earlier, such as one left in
    // act_attack.animfloats, are gone after this.
    void restore() {
        for (const auto& [group, was] : saved_) {
            *group = was;
        }
        saved_.clear();
        tables_.clear();
    }

  private:
    std::vector<std::pair<anim_group_info*, anim_group_info>> saved_;
    std::vector<std::vector<weapon_firing_animation_table>> tables_;
};

// The prop points at the object inside the same Gun, so a copied or moved Gun would still refer to
// the old one. The fixture holds its guns as members, where they stay put.
struct Gun {
    WeaponObjRecord obj{};
    PropRecord prop{};
    explicit Gun(s32 item) {
        obj.weaponnum = static_cast<u8>(item);
        prop.weapon = &obj;
        prop.type = PROP_TYPE_WEAPON;
    }
};

// A standing guard with the player 1000 units straight ahead, and the test's own records in the
// groups. The props, the guard and the model are plain members linked by hand, so a test can
// change one field and run a single start or tick.
class Attack : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        // Has to precede the three row calls, which set flags and firing rate on top of it.
        tst::neutralWeaponRows();
        row(ITEM_AK47, kCharacterWeapon, 3);
        row(ITEM_WPPK, kCharacterWeapon | kOneHanded, 255);
        row(ITEM_ROCKETLAUNCH, kCharacterWeapon, 255);
        // The region's groups are saved here and come back in TearDown. A test that wants empty
        // groups calls install again.
        groups_.install(false);
        saved_ = {g_GlobalTimer, g_CurrentPlayer->prop};
        g_CurrentPlayer->prop = &player_;
        player_.type = PROP_TYPE_VIEWER;
        player_.pos = {{0.0f, 0.0f, 1000.0f}};
        chr_.prop = &prop_;
        chr_.model = &facing_.model;
        chr_.actiontype = ACT_STAND;
        chr_.speedrating = 100;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        facing_.model.chr = &chr_;
        // Far enough above zero that tests can take ticks off it: a last move 61 ticks ago is
        // 4939, still a positive time.
        g_GlobalTimer = 5000;
        // The same seed before each test makes its random draws repeat, so the shot ranges and the
        // share of paired attacks come out the same on each run.
        randomSetSeed(7);
    }
    void TearDown() override {
        // The groups and the player pointer are globals that refer to members of this fixture, so
        // both must be put back before it is destroyed.
        groups_.restore();
        tst::restoreWeaponRows();
        g_GlobalTimer = saved_.timer;
        g_CurrentPlayer->prop = saved_.prop;
    }
    static void row(s32 item, u32 bits, u8 rate) {
        WeaponStats* r = get_ptr_item_statistics(item);
        r->BitFlags = bits;
        r->AutomaticFiringRate = rate;
    }
    // Either hand may be null. Both are written each time, so no gun from an earlier case stays in
    // the other hand.
    void hold(PropRecord* right, PropRecord* left) {
        chr_.weapons_held[GUNRIGHT] = right;
        chr_.weapons_held[GUNLEFT] = left;
    }
    // The player `deg` degrees to the left of the facing (facing 0 looks along +z).
    void playerAt(f32 deg) {
        // Left is +x: 90 degrees puts the player at x 1000, z 0, and 240 degrees at about x -866,
        // z -500. The distance stays 1000, so only the direction changes between cases.
        const f32 a = deg * kPi / 180.0f;
        player_.pos = {{1000.0f * std::sin(a), 0.0f, 1000.0f * std::cos(a)}};
    }
    // Points into the installed tables, so it has a meaning only after an attack has started and
    // before the groups are installed again or restored.
    const weapon_firing_animation_table* entry() {
        return static_cast<const weapon_firing_animation_table*>(chr_.act_attack.animfloats);
    }

    struct {
        s32 timer;
        PropRecord* prop;
    } saved_{};
    GroupsInPlace groups_;
    tst::FacingModel facing_;
    ChrRecord chr_{};
    PropRecord prop_{};
    PropRecord player_{};
    Gun rifle_{ITEM_AK47}, pistol_{ITEM_WPPK}, pistol2_{ITEM_WPPK}, rocket_{ITEM_ROCKETLAUNCH},
        rocket2_{ITEM_ROCKETLAUNCH};
};

TEST_F(Attack, EachTablesSectorsPointToTheirGroupsRecords) {
    // The groups of each table, in order.
    const auto names = [](s32 from, s32 n) {
        std::vector<Names> out;
        for (s32 i = from; i < from + n; i++) {
            out.push_back(groupRows()[static_cast<size_t>(i)].names);
        }
        return out;
    };
    // Start and length of each table's run in groupRows, in the order the groups are listed there.
    const std::vector<Names> rifle = names(0, 5), pistol = names(5, 6), doubles = names(11, 3),
                             crifle = names(14, 3), cpistol = names(17, 3), cdoubles = names(20, 3);
    // Group number of each sector 0..31, written out from the sector runs.
    const char* rifleSectors = "12222222223333334444445555555551";
    // One character for each sector, read as a group number counted from 1. Sector 10 is '4', and
    // '4' - '1' gives index 3, the fourth pistol group.
    const char* pistolSectors = "11222333334444445555556666622211";
    // The first and last runs belong together, since sector 31 borders on sector 0: group 1 covers
    // 27-31 and 0-4, group 2 covers 5-15 and group 3 covers 16-26.
    const char* doublesSectors = "11111222222222223333333333311111";
    const char* crouchedSectors = "11111111112222223333331111111111";
    struct Table {
        const char* name;
        anim_group_info** table;
        const std::vector<Names>& groups;
        const char* sectors;
    };
    const Table tables[] = {
        {"rifle", ptr_rifle_firing_animation_groups, rifle, rifleSectors},
        {"pistol", ptr_pistol_firing_animation_groups, pistol, pistolSectors},
        {"doubles", ptr_doubles_firing_animation_groups, doubles, doublesSectors},
        {"crouched rifle", ptr_crouched_rifle_firing_animation_groups, crifle, crouchedSectors},
        {"crouched pistol", ptr_crouched_pistol_firing_animation_groups, cpistol, crouchedSectors},
        {"crouched doubles", ptr_crouched_doubles_firing_animation_groups, cdoubles, crouchedSectors},
    };
    for (const Table& t : tables) {
        for (s32 k = 0; k < kFiringSectors; k++) {
            SCOPED_TRACE(std::string(t.name) + " sector " + std::to_string(k));
            // Compares the full list of names in order, so a missing, extra or swapped record in a
            // group fails and not just a wrong first one.
            EXPECT_EQ(groupNames(t.table[k]), t.groups[t.sectors[k] - '1']);
        }
    }
}

// A sector is 360 / 32 = 11.25 degrees and the direction is rounded to the nearest: 120 / 11.25 =
// 10.67 gives 11, and 240 / 11.25 = 21.33 gives 21. With the gun in the left hand the angle is
// mirrored first, so 240 becomes 360 - 240 = 120 and the left-side animation is played flipped.
TEST_F(Attack, ATargetsSectorPicksTheAnimationStandingKneelingAndFlipped) {
    struct Case {
        f32 deg; // to the left
        bool leftHand;
        bool kneel;
        const char* anim;
    };
    const Case cases[] = {
        {120, false, false, "fire_shoulder_left"}, // sector 11
        {120, false, true, "fire_kneel_left"},
        {240, true, false, "fire_shoulder_left"}, // mirrored: 120 to the left
        {240, true, true, "fire_kneel_left"},
        {240, false, false, "fire_turn_right2"}, // sector 21
        {0, false, false, "fire_standing_fast"},
        {5, false, false, "fire_standing_fast"},   // 0.44 of a sector rounds to 0
        {354, false, false, "fire_standing_fast"}, // sector 31.5 rounds to 32: sector 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // The case before left the guard attacking; each start is tried from standing.
        chr_.actiontype = ACT_STAND;
        hold(c.leftHand ? nullptr : &rifle_.prop, c.leftHand ? &rifle_.prop : nullptr);
        playerAt(c.deg);
        ASSERT_EQ(c.kneel ? actor_kneel_aim_at_actor(&chr_, ATTACKTYPE_TOLV, 0)
                          : actor_aim_at_actor(&chr_, ATTACKTYPE_TOLV, 0),
                  1);
        EXPECT_EQ(chr_.actiontype, ACT_ATTACK);
        EXPECT_EQ(nameOf(entry()), c.anim);
        EXPECT_EQ(facing_.model.anim, &anims()[c.anim]);
        EXPECT_EQ(facing_.model.gunhand, c.leftHand ? 1 : 0);
        EXPECT_EQ(chr_.act_attack.unk54, c.kneel ? 0u : 1u);
    }
}

// Shots and hands are drawn at random, so each case starts 300 attacks and looks at the extremes.
// The lowest and highest counts must equal the limits exactly, which proves that both ends are
// reached as well as never passed.
TEST_F(Attack, HandsGroupsAndShotsFollowTheWeaponsHeld) {
    struct Case {
        const char* name;
        PropRecord* right;
        PropRecord* left;
        u32 type;
        s32 minShots, maxShots;
        bool pairsSeen, singlesSeen; // both hands fire / one of the two fires
    };
    const Case cases[] = {
        {"rifle", &rifle_.prop, nullptr, ATTACKTYPE_TOLV, 2, 5, false, true},
        {"rifle at a target", &rifle_.prop, nullptr, ATTACKTYPE_TOLV | ATTACKTYPE_TARGET, 1, 1, false, true},
        {"two pistols", &pistol_.prop, &pistol2_.prop, ATTACKTYPE_TOLV, 2, 10, true, true},
        {"two pistols at a target", &pistol_.prop, &pistol2_.prop, ATTACKTYPE_TOLV | ATTACKTYPE_TARGET, 1, 1,
         true, true},
        {"launcher right", &rocket_.prop, nullptr, ATTACKTYPE_TOLV, 1, 1, false, true},
        {"launcher left", nullptr, &rocket_.prop, ATTACKTYPE_TOLV, 1, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hold(c.right, c.left);
        // 99 lies above and 0 below the shot counts expected here, so the first attack replaces
        // both.
        s32 lo = 99, hi = 0, pairs = 0, singles = 0;
        for (s32 i = 0; i < 300; i++) {
            chr_.actiontype = ACT_STAND;
            playerAt(0);
            ASSERT_EQ(actor_aim_at_actor(&chr_, c.type, 0), 1);
            const ActAttack& a = chr_.act_attack;
            lo = std::min<s32>(lo, a.unk34);
            hi = std::max<s32>(hi, a.unk34);
            const bool both = a.unk38[0] && a.unk38[1];
            (both ? pairs : singles)++;
            // Both hands play the doubles records, one hand a pistol or rifle one.
            const std::string n = nameOf(entry());
            // Ties two results of one start together: when both hands are marked to fire, the
            // record must come from a doubles group, and when one is, it must not.
            EXPECT_EQ(both, n.find("dual_wield") != std::string::npos) << n;
        }
        EXPECT_EQ(lo, c.minShots);
        EXPECT_EQ(hi, c.maxShots);
        EXPECT_EQ(pairs > 0, c.pairsSeen);
        EXPECT_EQ(singles > 0, c.singlesSeen);
        if (c.pairsSeen) {
            // Two usable pistols fire together two times in three.
            EXPECT_NEAR(pairs / 300.0, 2.0 / 3.0, 0.08);
        }
    }
    // Both launchers: two shots.
    hold(&rocket_.prop, &rocket2_.prop);
    for (s32 i = 0; i < 40; i++) {
        chr_.actiontype = ACT_STAND;
        ASSERT_EQ(actor_aim_at_actor(&chr_, ATTACKTYPE_TOLV, 0), 1);
        const ActAttack& a = chr_.act_attack;
        // Holding two launchers does not mean that both fire. The count follows the hands drawn
        // for this attack, one shot for each.
        EXPECT_EQ(a.unk34, a.unk38[0] && a.unk38[1] ? 2 : 1);
    }
}

// Covers two reasons for refusing an attack, empty groups and empty hands. In both the start
// returns 0, which tells the caller that nothing was begun.
TEST_F(Attack, WithoutAnimationsNoAttackStartsAndTheActionStays) {
    groups_.install(true);
    hold(&rifle_.prop, nullptr);
    chr_.actiontype = ACT_STAND;
    EXPECT_EQ(actor_aim_at_actor(&chr_, ATTACKTYPE_TOLV, 0), 0);
    EXPECT_EQ(actor_kneel_aim_at_actor(&chr_, ATTACKTYPE_TOLV, 0), 0);
    EXPECT_EQ(chr_.actiontype, ACT_STAND);
    for (s32 k = 0; k < kFiringSectors; k++) {
        EXPECT_EQ(ptr_pistol_firing_animation_groups[k]->len, 0);
        EXPECT_EQ(ptr_pistol_firing_animation_groups[k]->table[0].anim, nullptr);
    }
    // Nothing to tick either.
    chr_.actiontype = ACT_ATTACK;
    // Clears the record pointer as well, so the tick meets an attack that has no record to read
    // and must return without using it.
    chr_.act_attack = ActAttack{};
    chrlvTickAttack(&chr_);
    chr_.actiontype = ACT_ATTACKROLL;
    chrlvTickAttackRoll(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_ATTACKROLL);
    // No weapon at all: no attack.
    groups_.install(false);
    // The records are back by now, so this refusal can come only from the empty hands.
    hold(nullptr, nullptr);
    chr_.actiontype = ACT_STAND;
    EXPECT_EQ(actor_aim_at_actor(&chr_, ATTACKTYPE_TOLV, 0), 0);
}

// An attack in progress on an automatic record with a shoot window 30..81.
class AttackTick : public Attack {
  protected:
    // Builds an attack already under way without going through a start, so each test sets only the
    // fields its case is about. Attack::SetUp must run first because the record is copied from the
    // groups it installs.
    void SetUp() override {
        Attack::SetUp();
        // A copy, so a test can change a value, as the aim-only one does with recoil_end_frame,
        // without touching the group. Sector 1 leads to rifle group 2, whose first record is
        // fire_standing.
        rec_ = ptr_rifle_firing_animation_groups[1]->table[0]; // fire_standing
        anim_.unk04 = 200;
        hold(&rifle_.prop, nullptr);
        chr_.actiontype = ACT_ATTACK;
        ActAttack& a = chr_.act_attack;
        a = ActAttack{};
        a.animfloats = &rec_;
        a.unk30 = 2;
        a.unk34 = 3;
        a.unk37 = 1;
        a.unk38[0] = 1;
        a.attacktype = ATTACKTYPE_TOLV;
        facing_.model.anim = &anim_;
        facing_.model.anim2 = nullptr;
        // With -1 no earlier end is set and the animation's own length counts: 200 frames, so 199
        // is the last one.
        facing_.model.endframe = -1;
    }
    // Places the animation directly, so a tick can be tried at a chosen frame without playing up
    // to it.
    void at(f32 frame) { facing_.model.animframe1 = frame; }
    weapon_firing_animation_table rec_{};
    ModelAnimation anim_{};
};

// The cut needs all of its conditions: more than `limit` ticks since the cone, a frame past 40
// (ten into the window that opens at 30) but before its end at 81, and no animation being blended
// in. Each uncut case fails just one of them, by the smallest step where it is a number.
TEST_F(AttackTick, ALongLostTargetCutsTheRemainingShots) {
    const s32 limit = g_region.pal ? 25 : 30;
    struct Case {
        s32 sinceCone; // ticks between the last shot in the cone and the last shot
        f32 frame;
        bool merging;
        bool cut;
    };
    const Case cases[] = {
        {limit + 1, 50, false, true}, {limit, 50, false, false},     {limit + 1, 40, false, false},
        {limit + 1, 41, false, true}, {limit + 1, 81, false, false}, {limit + 1, 50, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        ActAttack& a = chr_.act_attack;
        a.unk33 = 1;
        a.unk44 = 4000;
        // Only the gap between the two times counts: at 60 Hz, 4000 against 3969 is 31 ticks and
        // cuts, while 3970 is 30 and does not.
        a.attack_time = 4000 - c.sinceCone;
        // Set again for each case, because a cut moves the model to frame 81 and a blending case
        // leaves anim2 set.
        facing_.model.anim = &anim_;
        facing_.model.anim2 = c.merging ? &anim_ : nullptr;
        facing_.model.endframe = -1;
        at(c.frame);
        chrlvTickAttack(&chr_);
        // A cut lifts unk33 to 4, above the 3 that SetUp put in unk34, so no shots remain.
        EXPECT_EQ(a.unk33, c.cut ? 4 : 1);
        if (c.cut) {
            // The automatic attack lowers the weapon from the window's end.
            EXPECT_FLOAT_EQ(facing_.model.animframe1, 81.0f);
        }
    }
}

// The window includes its start and excludes its end: frame 30 fires and 81 does not. A shot also
// stamps unk44 with the global timer, the time the lost-target cut measures from.
TEST_F(AttackTick, AnAutomaticHandFiresInsideItsWindowOnly) {
    struct Case {
        f32 frame;
        bool fires;
    };
    const Case cases[] = {{29.5f, false}, {30, true}, {80.9f, true}, {81, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // The tick sets fire bits here, so they are cleared first; otherwise a shot from the case
        // before would count as this one's.
        chr_.hidden = 0;
        chr_.act_attack.unk44 = 0;
        at(c.frame);
        chrlvTickAttack(&chr_);
        EXPECT_EQ((chr_.hidden & CHRHIDDEN_FIRE_WEAPON_RIGHT) != 0, c.fires);
        EXPECT_EQ(chr_.hidden & CHRHIDDEN_FIRE_WEAPON_LEFT, 0);
        EXPECT_EQ(chr_.act_attack.unk44, c.fires ? g_GlobalTimer : 0);
        EXPECT_FLOAT_EQ(facing_.model.speed, c.fires ? 0.5f : 0.8f);
    }
}

// With one usable hand the drawn turn does not matter: the right hand fires even on the left's
// turn. The turn then passes on from the hand that fired, not from the one drawn, so that case
// ends with GUNLEFT again.
TEST_F(AttackTick, ASemiAutomaticShotTakesTurnsAndASingleHandFiresWhicheverTurnWasDrawn) {
    constexpr u16 kRight = CHRHIDDEN_FIRE_WEAPON_RIGHT, kLeft = CHRHIDDEN_FIRE_WEAPON_LEFT;
    struct Case {
        const char* what;
        bool both;
        s8 turn;
        u16 fired;
    };
    const Case cases[] = {
        {"one hand, its turn", false, GUNRIGHT, kRight},
        {"one hand, the unused hand's turn drawn", false, GUNLEFT, kRight},
        {"two hands, the right's turn", true, GUNRIGHT, kRight},
        {"two hands, the left's turn", true, GUNLEFT, kLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hold(&pistol_.prop, c.both ? &pistol2_.prop : nullptr);
        ActAttack& a = chr_.act_attack;
        a.unk31 = 0;
        a.unk32 = c.turn;
        a.unk33 = 0;
        a.unk36 = 1;
        a.unk37 = 0;
        a.unk38[GUNRIGHT] = 1;
        a.unk38[GUNLEFT] = c.both ? 1 : 0;
        a.unk3a[GUNRIGHT] = 1;
        a.unk3a[GUNLEFT] = c.both ? 1 : 0;
        // Equal times leave a gap of 0, so the cut for a lost target stays out of the way at frame
        // 50.
        a.unk44 = a.attack_time = 0;
        chr_.hidden = 0;
        at(50); // past the shoot window's start, no recoil window
        chrlvTickAttack(&chr_);
        EXPECT_EQ(chr_.hidden & (kRight | kLeft), c.fired);
        EXPECT_EQ(a.unk33, 1) << "one shot a segment";
        EXPECT_EQ(a.unk31, 1) << "pending";
        EXPECT_EQ(a.unk32, c.fired == kRight ? GUNLEFT : GUNRIGHT) << "the turn passes";
    }
}

// The player stands away from the fixture's usual spot, so the remembered z of 700 can come only
// from this tick.
TEST_F(AttackTick, TheAttackEndsAtItsAnimationsEndAndNotesThePlayer) {
    player_.pos = {{30.0f, 0.0f, 700.0f}};
    at(199);
    chrlvTickAttack(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_STAND);
    EXPECT_EQ(chr_.act_stand.checkfacingwall, 1u);
    EXPECT_EQ(chr_.lastseetarget60, g_GlobalTimer);
    EXPECT_EQ(chr_.lastknowntargetpos.f[2], 700.0f);
}

TEST_F(AttackTick, AnAimOnlyAttackHoldsItsAimAndLowersWhenTheTargetLeaves) {
    ActAttack& a = chr_.act_attack;
    // The copied record has -1 here. The lowering step jumps to this frame, so it is given a value
    // that the check further down can recognise.
    rec_.recoil_end_frame = 90;
    // The ticks in this test build on one another: turn and aim, hold, start to lower, lower,
    // start again. Each needs the state left by the one before, so they cannot be reordered or run
    // alone.
    a.attacktype = ATTACKTYPE_TOLV | ATTACKTYPE_AIMONLY;
    a.unk30 = 1;
    // Before the end the common tick runs (it turns and aims); at the end it holds.
    at(199);
    chrlvTickAttack(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_ATTACK);
    EXPECT_EQ(a.attacktype, ATTACKTYPE_TOLV | ATTACKTYPE_AIMONLY | ATTACKTYPE_DONTTURN);
    EXPECT_EQ(a.unk30, 2);
    EXPECT_EQ(chr_.hidden & (CHRHIDDEN_FIRE_WEAPON_RIGHT | CHRHIDDEN_FIRE_WEAPON_LEFT), 0);
    // Held: the player ahead stays within the side limits, nothing changes.
    playerAt(10);
    chrlvTickAttack(&chr_);
    EXPECT_EQ(a.type_of_motion, 0);
    EXPECT_EQ(chr_.aimendcount, 10);
    // The player moves 90 degrees to the side, beyond the 40-degree limit: lower the weapon.
    playerAt(90);
    chrlvTickAttack(&chr_);
    EXPECT_EQ(a.type_of_motion, 1);
    // The aim is held at the limit, 40 degrees or 0.698132 radians, although the player is at 90.
    // The next tick jumps to the lowering frame and sets the aim to 0.
    EXPECT_FLOAT_EQ(chr_.aimendsideback, 0.698132f);
    chrlvTickAttack(&chr_);
    EXPECT_EQ(a.type_of_motion, 2);
    EXPECT_FLOAT_EQ(facing_.model.animframe1, 90.0f);
    EXPECT_EQ(chr_.aimendsideback, 0.0f);
    // Once lowered it starts again, turning once more.
    at(199);
    chrlvTickAttack(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_ATTACK);
    EXPECT_EQ(a.type_of_motion, 0);
    // The don't-turn flag added at the first end is gone again, so the guard can turn toward the
    // player in the new round.
    EXPECT_EQ(a.attacktype, ATTACKTYPE_TOLV | ATTACKTYPE_AIMONLY);
    EXPECT_EQ(a.unk30, 1);
}

TEST_F(Attack, ARollOfTheOneHandedHalfContinuesWithItsFollowUpAndBlend) {
    struct Case {
        s32 entry;
        bool both;
        f32 frame;
        std::set<s32> next;
        f32 blend; // seen on the root when the follow-up fires to the side
    };
    const Case cases[] = {
        {4, true, 76, {12, 16}, 0}, {4, false, 76, {8}, 0},      {4, true, 75, {4}, 0},
        {5, false, 63, {9}, 24},    {5, true, 63, {13, 17}, 34}, {7, false, 50, {11}, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Where two follow-ups are possible the choice may differ from try to try, so each case
        // runs eight times and accepts either member of its set.
        for (s32 i = 0; i < 8; i++) {
            chr_.actiontype = ACT_ATTACKROLL;
            ActAttackRoll& r = chr_.act_attackroll;
            r = ActAttackRoll{};
            // The entry is an index into g_RollFireAnims, and the check below recovers the new
            // index by subtracting the table's start from the pointer the tick left.
            r.animfloats = &g_RollFireAnims[c.entry];
            r.unk35 = 1;
            r.unk30 = 1;
            r.unk34 = 5;
            r.unk37 = 1;
            r.unk38[0] = 1;
            r.unk38[1] = c.both ? 1 : 0;
            ModelAnimation anim{};
            anim.unk04 = 200;
            facing_.model.anim = &anim;
            facing_.model.endframe = -1;
            // The frame decides whether the roll goes on: entry 4 stays at 75 and continues at 76.
            facing_.model.animframe1 = c.frame;
            facing_.model.gunhand = 1;
            auto* root = chrlvModelRoot(&facing_.model);
            ASSERT_NE(root, nullptr);
            // Cleared on each pass, or the blend of the previous one would still be there when a
            // follow-up sets none.
            root->unk5c = 0;
            root->unk58 = 0;
            chrlvTickAttackRoll(&chr_);
            const s32 next =
                static_cast<s32>(static_cast<weapon_firing_animation_table*>(r.animfloats) - g_RollFireAnims);
            EXPECT_TRUE(c.next.count(next)) << next;
            if (next != c.entry) {
                EXPECT_EQ(r.unk30, 2);
            }
            // Worked out from the follow-up that was actually reached, since entries 13 and 17
            // share the blend of 34 and the others without one expect 0.
            const f32 blend = next == 9 ? 24 : next == 13 || next == 17 ? 34 : next == 11 ? 44 : 0;
            EXPECT_EQ(root->unk5c, blend);
            if (blend > 0) {
                // A quarter turn spread over the blend: for 24 that is 1.5708 / 24, about 0.0654
                // radians a step.
                EXPECT_FLOAT_EQ(root->unk58, kPi / 2 / blend);
            }
            // The animation is a local of this pass, so the model must let go of it before it goes
            // out of scope.
            facing_.model.anim = nullptr;
        }
        (void)c.blend;
    }
}

TEST_F(Attack, ATurningStepSnapsWithinOneStepAndTurnsTheShortWayOtherwise) {
    // speed 1 at one tick per frame: a step of 2 pi / 100 = 3.6 degrees.
    struct Case {
        f32 target; // degrees to the left
        f32 frame, endframe;
        s32 state;
        f32 facing; // degrees afterwards
        s32 result;
    };
    // A target within one step is reached exactly: 3 is less than 3.6, so the facing becomes 3 and
    // the result is 3. 350 is 10 to the right, so the facing goes to 360 - 3.6 = 356.4, and 180.5
    // goes right as well because 179.5 is the shorter way. Reaching the end frame gives 2, and in
    // state 2 the guard does not turn.
    const Case cases[] = {
        {3, 0, 50, 1, 3, 3},      {10, 0, 50, 1, 3.6f, 1}, {350, 0, 50, 1, 356.4f, 1},
        {10, 50, 50, 1, 3.6f, 2}, {10, 0, 50, 2, 0, 2},    {180.5f, 0, 50, 1, 356.4f, 1},
    };
    const f32 savedDelta = g_JP_GlobalTimerDelta;
    // The step grows with this delta, so it is fixed at one tick to make 3.6 degrees hold, and put
    // back at the end because it is a global.
    g_JP_GlobalTimerDelta = 1.0f;
    chr_.actiontype = ACT_STAND;
    chr_.act_stand.face_entitytype = ATTACKTYPE_DIRECTION;
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        facing_.face(0);
        // The direction is given in 65536ths of a turn and cut to a whole number: 10 degrees is
        // 1820.4, stored as 1820, or 9.998 degrees. The tolerance of 0.01 below leaves room for
        // that.
        chr_.act_stand.face_entityid = static_cast<s32>(c.target / 360.0f * 65536.0f);
        facing_.model.animframe1 = c.frame;
        ModelAnimation anim{};
        anim.unk04 = 200;
        facing_.model.anim = &anim;
        EXPECT_EQ(chrlvSetSubroty(&chr_, c.state, c.endframe, 1.0f, 0.0f), c.result);
        EXPECT_NEAR(getsubroty(&facing_.model) * 180.0f / kPi, c.facing, 0.01f);
    }
    facing_.model.anim = nullptr;
    g_JP_GlobalTimerDelta = savedDelta;
}

} // namespace

namespace {

// The clock advances before it is tested: a walk at 29 reaches 30 and holds its fire, one at 30
// reaches 31 and shoots (24 and 25 at 50 Hz). With two single-shot hands the wait is halved, 40 to
// 20, or 33 to 16 in whole ticks.
TEST_F(Attack, AWalkingAttackAimsAndFiresOnItsScheduleAndEndsNearThePlayer) {
    const bool pal = g_region.pal;
    const s32 fireAfter = pal ? 25 : 30;
    struct Case {
        const char* name;
        bool rightSemi, leftUsed, leftSemi, launcher;
        s32 clock; // ticks of the walk before this one
        bool fires;
        s32 gap; // the next single shot's wait
    };
    const Case cases[] = {
        {"too early", true, false, false, false, fireAfter - 1, false, 0},
        {"one single-shot hand", true, false, false, false, fireAfter, true, pal ? 33 : 40},
        {"two single-shot hands", true, true, true, false, fireAfter, true, pal ? 16 : 20},
        {"a launcher", true, false, false, true, fireAfter, true, pal ? 150 : 180},
        {"two launchers", true, true, true, true, fireAfter, true, pal ? 75 : 90},
        {"automatic", false, false, false, false, fireAfter, true, 0},
    };
    s32 savedClock = g_ClockTimer;
    // One tick per call, which is why clock_timer30 is expected to grow by exactly 1.
    g_ClockTimer = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Far outside the 300 units at which the walk ends, so that only the firing schedule is
        // under test.
        player_.pos = {{0.0f, 0.0f, 2000.0f}};
        chr_.actiontype = ACT_ATTACKWALK;
        chr_.hidden = 0;
        chr_.invalidmove = 0;
        // A move noted just now keeps the rule about standing still from ending the walk.
        chr_.lastmoveok60 = g_GlobalTimer;
        ActAttackWalk& w = chr_.act_attackwalk;
        w = ActAttackWalk{};
        w.animfloats = &g_WalkFireAnims[0];
        w.clock_timer30 = c.clock;
        w.clock_timer34 = 1000;
        w.unk044 = 0;
        w.unk48[0] = 1;
        w.unk4a[0] = c.rightSemi;
        w.unk4C[0] = c.launcher;
        w.unk48[1] = c.leftUsed;
        w.unk4a[1] = c.leftSemi;
        w.unk4C[1] = c.leftUsed && c.launcher;
        chrlvTickAttackWalk(&chr_);
        EXPECT_EQ(chr_.actiontype, ACT_ATTACKWALK);
        EXPECT_EQ(w.clock_timer30, c.clock + 1);
        EXPECT_EQ((chr_.hidden & CHRHIDDEN_FIRE_WEAPON_RIGHT) != 0, c.fires);
        EXPECT_EQ(chr_.hidden & CHRHIDDEN_FIRE_WEAPON_LEFT, 0) << "the right hand's turn";
        // The automatic and the too-early case have no single shot to wait for, so their timer and
        // turn are not checked.
        if (c.gap > 0) {
            EXPECT_EQ(w.timer40, g_GlobalTimer + c.gap);
            EXPECT_EQ(w.unk044, 1);
        }
    }
    // Within 300 units on both axes the walk ends and notes the player.
    chr_.act_attackwalk.clock_timer30 = 5;
    // The straight distance is about 423, more than 300; the walk still ends because each axis is
    // compared separately.
    player_.pos = {{299.0f, 0.0f, -299.0f}};
    chrlvTickAttackWalk(&chr_);
    EXPECT_EQ(chr_.actiontype, ACT_STAND);
    EXPECT_EQ(chr_.lastseetarget60, g_GlobalTimer);
    EXPECT_EQ(chr_.act_stand.checkfacingwall, 1u);
    // So does one that has not moved for 60 ticks (50 at 50 Hz).
    for (s32 since : {pal ? 50 : 60, pal ? 51 : 61}) {
        chr_.actiontype = ACT_ATTACKWALK;
        chr_.act_attackwalk = ActAttackWalk{};
        chr_.act_attackwalk.animfloats = &g_WalkFireAnims[0];
        chr_.act_attackwalk.clock_timer34 = 1000;
        player_.pos = {{0.0f, 0.0f, 2000.0f}};
        chr_.lastmoveok60 = g_GlobalTimer - since;
        chrlvTickAttackWalk(&chr_);
        EXPECT_EQ(chr_.actiontype, since > (pal ? 50 : 60) ? ACT_STAND : ACT_ATTACKWALK) << since;
    }
    g_ClockTimer = savedClock;
}

} // namespace

namespace {

// The run without the flag shows that both records of the sector's group are drawn in 60 tries,
// which gives the second run its meaning: with the flag the hip record must never come up.
// Comparing whole sets checks what is missing as well as what was seen.
TEST_F(Attack, AGuardWithoutBloodNeverFiresFromTheHip) {
    hold(&rifle_.prop, nullptr);
    for (u32 flags : {0u, static_cast<u32>(CHRSTART_FORCENOBLOOD)}) {
        std::set<std::string> seen;
        for (s32 i = 0; i < 60; i++) {
            chr_.actiontype = ACT_STAND;
            chr_.chrflags = flags;
            playerAt(45); // sector 4: fire_standing or fire_hip
            ASSERT_EQ(actor_aim_at_actor(&chr_, ATTACKTYPE_TOLV, 0), 1);
            seen.insert(nameOf(entry()));
            EXPECT_NE(entry()->anim, nullptr);
        }
        if (flags) {
            EXPECT_EQ(seen, (std::set<std::string>{"fire_standing"}));
        } else {
            EXPECT_EQ(seen, (std::set<std::string>{"fire_standing", "fire_hip"}));
        }
    }
}

} // namespace
