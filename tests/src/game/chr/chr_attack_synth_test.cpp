// Attacks over the synthetic twin's animation rows, resolved at start-up as the programs resolve
// them: only the groups whose animations the twin carries have records (the pistol's and the
// rifle's standing shots, and the kneel the states also play), with the values the records are
// given; a guard holding a
// pistol starts its attack on that animation, one holding a rifle with the player straight ahead
// (an empty group) starts none.
#include <gtest/gtest.h>

#include <string>

#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/stage_init.h"
#include "players.h"
#include "region.h"
#include "weapon_rows.h"

namespace {

const bool kPal = g_region.pal;
// The AK47 row gets this bit alone and the WPPK row gets both, so the second bit is the only
// difference the fixture writes between the two rows.
constexpr u32 kCharacterWeapon = 0x200;
constexpr u32 kOneHanded = 0x100;

class SynthAttack : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        // The groups resolve their records against the table loaded here, so this has to come
        // before init_weapon_animation_groups_maybe. The cartridge was already mapped when the
        // fixture was constructed, before SetUp ran.
        alloc_load_expand_ani_table();
        init_weapon_animation_groups_maybe(); // the start-up step that resolves the groups
        // Comes before the two flag writes, which change single rows on top of it;
        // restoreWeaponRows in TearDown undoes the lot.
        tst::neutralWeaponRows();
        get_ptr_item_statistics(ITEM_AK47)->BitFlags = kCharacterWeapon;
        get_ptr_item_statistics(ITEM_WPPK)->BitFlags = kCharacterWeapon | kOneHanded;
        gun_.weapon = &gunObj_;
        gun_.type = PROP_TYPE_WEAPON;
        // player_ goes away with the fixture, so the global must not keep pointing at it; TearDown
        // puts the old pointer back.
        saved_ = g_CurrentPlayer->prop;
        g_CurrentPlayer->prop = &player_;
        player_.type = PROP_TYPE_VIEWER;
        player_.pos = {{0.0f, 0.0f, 500.0f}}; // straight ahead: sector 0
        chr_.prop = &prop_;
        chr_.model = &facing_.model;
        chr_.actiontype = ACT_STAND;
        chr_.speedrating = 100;
        chr_.weapons_held[GUNRIGHT] = &gun_;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        // The way back from the model to the guard, as prop_.chr is from the prop. The links are
        // made by hand because nothing here spawns the guard.
        facing_.model.chr = &chr_;
    }
    void TearDown() override {
        tst::restoreWeaponRows();
        g_CurrentPlayer->prop = saved_;
    }

    // Declared before cart_, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the folder outlives the cartridge.
    tst::DataFolder folder_;
    tst::MappedCartridge cart_{folder_, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); },
                               kPal ? tst::kCartPal : tst::kCartJpn};
    tst::FacingModel facing_;
    ChrRecord chr_{};
    PropRecord prop_{}, player_{}, gun_{};
    WeaponObjRecord gunObj_{};
    PropRecord* saved_ = nullptr;
};

// Each case reaches a group through a sector of its table. Pistol sector 10 leads to group 4,
// whose one animation the twin lacks, so its length is 0; pistol group 1 has four animations in
// the full set and keeps one here.
TEST_F(SynthAttack, OnlyTheGroupsOfTheTwinsAnimationsHoldRecords) {
    struct Case {
        const char* what;
        anim_group_info** table;
        s32 sector;
        const char* record; // "": an empty group
    };
    const Case cases[] = {
        {"pistol group 1", ptr_pistol_firing_animation_groups, 0, "fire_standing_one_handed_weapon"},
        {"pistol group 2", ptr_pistol_firing_animation_groups, 2, "fire_standing_one_handed_weapon"},
        {"pistol group 4", ptr_pistol_firing_animation_groups, 10, ""},
        {"rifle group 1", ptr_rifle_firing_animation_groups, 0, ""},
        {"rifle group 2", ptr_rifle_firing_animation_groups, 1, "fire_standing"},
        {"rifle group 5", ptr_rifle_firing_animation_groups, 30, "fire_standing"},
        {"doubles group 1", ptr_doubles_firing_animation_groups, 0, ""},
        {"crouched rifle group 1, the kneel the states play", ptr_crouched_rifle_firing_animation_groups, 0,
         "fire_kneel_left_leg"},
        {"crouched rifle group 2", ptr_crouched_rifle_firing_animation_groups, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const anim_group_info* g = c.table[c.sector];
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->len, c.record[0] != '\0' ? 1 : 0);
        if (g->len > 0) {
            EXPECT_EQ(g->table[0].anim, chrlvAnimByName(c.record)) << "resolved to the twin's row";
        } else {
            // An empty group still has a record at index 0, its end record with a null animation,
            // so table[0] can be read when len is 0.
            EXPECT_EQ(g->table[0].anim, nullptr);
        }
    }
    // The pistol's record as given: start 12, end 140, shoot 58-92, recoil 60-79, aim 20-120.
    const weapon_firing_animation_table& p = ptr_pistol_firing_animation_groups[0]->table[0];
    EXPECT_FLOAT_EQ(p.unk04, 26.0f);
    EXPECT_FLOAT_EQ(p.start_frame, 12.0f);
    EXPECT_FLOAT_EQ(p.end_frame, 140.0f);
    EXPECT_FLOAT_EQ(p.shoot_start_frame, 58.0f);
    EXPECT_FLOAT_EQ(p.shoot_end_frame, 92.0f);
    EXPECT_FLOAT_EQ(p.recoil_start_frame, 60.0f);
    EXPECT_FLOAT_EQ(p.recoil_end_frame, 79.0f);
    EXPECT_FLOAT_EQ(p.aim_start_frame, 20.0f);
    EXPECT_FLOAT_EQ(p.aim_end_frame, 120.0f);
}

// Rifle sector 0 leads to an empty group, so the start must return 0 and leave action and
// animation alone. The pistol's group holds a single record, so the animation it starts does not
// depend on a random draw.
TEST_F(SynthAttack, APistolAttackStartsOnTheTwinsAnimationARifleOneFindsNone) {
    struct Case {
        const char* what;
        s32 item;
        s32 started;
    };
    const Case cases[] = {
        {"pistol", ITEM_WPPK, 1},
        {"rifle, the player in sector 0", ITEM_AK47, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gunObj_.weaponnum = static_cast<u8>(c.item);
        // Undoes the pistol case, which leaves the guard attacking with an animation set; the
        // rifle case expects ACT_STAND and null afterwards.
        chr_.actiontype = ACT_STAND;
        facing_.model.anim = nullptr;
        EXPECT_EQ(actor_aim_at_actor(&chr_, ATTACKTYPE_TOLV, 0), c.started);
        EXPECT_EQ(chr_.actiontype, c.started ? ACT_ATTACK : ACT_STAND);
        if (c.started) {
            EXPECT_EQ(facing_.model.anim, chrlvAnimByName("fire_standing_one_handed_weapon"));
            EXPECT_FLOAT_EQ(modelGetAnimFrame(&facing_.model), 12.0f) << "from its start frame";
        } else {
            EXPECT_EQ(facing_.model.anim, nullptr);
        }
    }
}

} // namespace
