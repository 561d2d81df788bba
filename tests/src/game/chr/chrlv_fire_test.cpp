// Firing on the move: walking and running attacks wait 180 ticks after a walk (150 at 50 Hz)
// and need a usable weapon and the player 1000 units off; the walk-and-fire record by the
// weapons held; the roll's lanes, record and burst; where a firing animation stops; the pitch
// split into back and shoulders; the facing of the joints in the attacks; the muzzle flash; and
// the weapon's firing sound with its repeat rate and two handles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/sfx.h"
#include "base/random.h"
#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/stage/stanwalk.h"
#include "players.h"
#include "region.h"
#include "stan_builder.h"
#include "weapon_rows.h"

#include <map>

// A recording fake of the weapon models' muzzle-flash switch: the test's weapons have no models,
// so the switch is kept per prop.
namespace {
// The map lives in a function-local static, so both fakes below reach the same one and it is built
// on first use. It is keyed by the prop's address and keeps its entries from one test to the next.
std::map<PropRecord*, s32>& shownFlash() {
    static std::map<PropRecord*, s32> m;
    return m;
}
} // namespace
// Defined at global scope, outside the unnamed namespace, because calls from the game code must
// link to it. A null prop is dropped here, so an empty hand leaves no entry in the map.
void weaponSetGunfireVisible(PropRecord* prop, s32 firing) {
    if (prop != nullptr) {
        shownFlash()[prop] = firing;
    }
}
// Looks up with find rather than the index operator, so that asking does not create an entry. A
// prop that was not set, a null one included, reads as 0.
s32 weaponIsGunfireVisible(PropRecord* prop) {
    auto it = shownFlash().find(prop);
    return it != shownFlash().end() ? it->second : 0;
}

namespace {

constexpr f32 kPi = 3.14159265f;
// The two bits steer the expected results below. Without kCharacterWeapon a weapon does not count
// as one to fire, as with the knife. A single weapon with kOneHanded takes walking record 2, and
// one without it takes record 0.
constexpr u32 kCharacterWeapon = 0x200;
constexpr u32 kOneHanded = 0x100;

// An empty list: its first entry is already the -1 that ends it.
s16 s_noProps[1] = {-1};
// A source that reports no props, so that the lanes in the roll test are blocked by the edges of
// the tiles and by nothing standing on them. The initialisers are positional and must keep the
// order of the struct's function pointers.
const StanPropSource kNoProps = {
    [](const s16*) {},
    []() { return s_noProps; },
    [](s16) -> PropRecord* { return nullptr; },
    [](PropRecord*, u32) -> s32 { return 0; },
    [](PropRecord*, coord2d**, s32*, f32*, f32*) {},
};

// One tile x 0..400 and a long one x 2000..3000, both z 0..100.
tst::StanFileBuilder corridors() {
    tst::StanFileBuilder b;
    // The build order gives the tile numbers used by the roll test: this one is tile 0 and the
    // long one tile 1. They are not linked, so the gap from x 400 to 2000 cannot be crossed.
    b.rect("p1a", 1, 0, 0, 400, 100);
    b.rect("p3a", 3, 2000, 0, 3000, 100);
    return b;
}

// A weapon prop of an item.
struct Gun {
    WeaponObjRecord obj{};
    PropRecord prop{};
    // The prop points into the same object's obj, so a Gun has to stay where it was built: the
    // prop of a copy would still point at the source's record.
    explicit Gun(s32 item) {
        obj.weaponnum = static_cast<u8>(item);
        prop.weapon = &obj;
    }
};

// The character stands at (200 50) and the player 1500 north of it, both made from plain records
// owned by the fixture. The weapon rows, the prop source, the timer, the reaction speed and the
// player's prop are shared by the whole program, so SetUp overrides them and TearDown puts them
// back. A test that changes something else global has to restore it itself.
class Fire : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        stanSetPropSourceForTest(&kNoProps);
        tst::neutralWeaponRows();
        // A rifle (automatic), a pistol (single shots), a one-handed automatic, a launcher, the
        // laser, and a knife guards do not fire.
        row(ITEM_AK47, kCharacterWeapon, 3);
        // A rate of 255 goes with single shots and 3 with automatic fire in the cases below. The
        // laser also has 255, yet the roll test expects it to count as neither.
        row(ITEM_WPPK, kCharacterWeapon | kOneHanded, 255);
        row(ITEM_UZI, kCharacterWeapon | kOneHanded, 3);
        row(ITEM_GRENADELAUNCH, kCharacterWeapon, 255);
        row(ITEM_LASER, kCharacterWeapon | kOneHanded, 255);
        row(ITEM_KNIFE, kOneHanded, 255);
        // Has to follow usePlayers, since it reads through g_CurrentPlayer, and has to come before
        // the overrides below. The values go in by position: timer, prop, reaction speed.
        saved_ = {g_GlobalTimer, g_CurrentPlayer->prop, g_AiReactionSpeed};
        g_CurrentPlayer->prop = &player_;
        player_.type = PROP_TYPE_VIEWER;
        player_.pos = {{200.0f, 0.0f, 1550.0f}};
        chr_.prop = &prop_;
        chr_.model = &facing_.model;
        chr_.chrwidth = 20.0f;
        chr_.chrheight = 100.0f;
        chr_.actiontype = ACT_STAND;
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        prop_.pos = {{200.0f, 0.0f, 50.0f}};
        facing_.model.chr = &chr_;
        // Large enough that the cases can set a last walk up to 181 ticks back and stay above
        // zero, and that the zeroed sound times in the character record already lie in the past.
        g_GlobalTimer = 5000;
        g_AiReactionSpeed = 1.0f;
    }
    void TearDown() override {
        stanSetPropSourceForTest(nullptr);
        tst::restoreWeaponRows();
        g_GlobalTimer = saved_.timer;
        g_CurrentPlayer->prop = saved_.prop;
        g_AiReactionSpeed = saved_.reaction;
    }
    // Writes into the program's own row through the pointer, so the change is seen by the code
    // under test and lasts until restoreWeaponRows.
    static void row(s32 item, u32 bits, u8 rate) {
        WeaponStats* r = get_ptr_item_statistics(item);
        r->BitFlags = bits;
        r->AutomaticFiringRate = rate;
    }
    // Sets both hands at once, so a weapon from the case before cannot stay in the hand that a
    // case leaves empty.
    void hold(PropRecord* right, PropRecord* left) {
        chr_.weapons_held[GUNRIGHT] = right;
        chr_.weapons_held[GUNLEFT] = left;
    }

    // The field order is the order of the braced list in SetUp; the two must change together.
    struct {
        s32 timer;
        PropRecord* prop;
        f32 reaction;
    } saved_{};
    tst::FacingModel facing_;
    ChrRecord chr_{};
    PropRecord prop_{};
    PropRecord player_{};
    // Two pistols and two launchers are needed because the hands hold separate props, and the roll
    // test tells its paired cases by the address of the left one.
    Gun rifle_{ITEM_AK47}, pistol_{ITEM_WPPK}, pistol2_{ITEM_WPPK}, uzi_{ITEM_UZI};
    Gun launcher_{ITEM_GRENADELAUNCH}, launcher2_{ITEM_GRENADELAUNCH}, laser_{ITEM_LASER}, knife_{ITEM_KNIFE};
};

// The wait is strict and the distance is not. At 60 Hz 180 ticks is still refused and 181 starts;
// at 50 Hz the same edge lies between 150 and 151. A distance of 999 is refused while exactly 1000
// starts. Dying and ACT_PREARGH refuse, and ACT_ARGH refuses unless CHRFLAG_00000200 is set.
TEST_F(Fire, WalkingAndFiringWaitsAfterAWalkAndNeedsAWeaponAndRange) {
    struct Case {
        s32 sinceWalk;
        f32 distance;
        PropRecord* right;
        PropRecord* left;
        ACT_TYPE act;
        u32 flags;
        s32 started;
    };
    Gun rifle{ITEM_AK47}, knife{ITEM_KNIFE};
    const Case cases[] = {
        {150, 1500, &rifle.prop, nullptr, ACT_STAND, 0, 0},
        {151, 1500, &rifle.prop, nullptr, ACT_STAND, 0, g_region.pal ? 1 : 0},
        {180, 1500, &rifle.prop, nullptr, ACT_STAND, 0, g_region.pal ? 1 : 0},
        {181, 1500, &rifle.prop, nullptr, ACT_STAND, 0, 1},
        {181, 1500, nullptr, &rifle.prop, ACT_STAND, 0, 1},
        {181, 1500, &knife.prop, nullptr, ACT_STAND, 0, 0}, // not a guard's weapon
        {181, 1500, nullptr, nullptr, ACT_STAND, 0, 0},
        {181, 999, &rifle.prop, nullptr, ACT_STAND, 0, 0},
        {181, 1000, &rifle.prop, nullptr, ACT_STAND, 0, 1},
        {181, 1500, &rifle.prop, nullptr, ACT_DIE, 0, 0},
        {181, 1500, &rifle.prop, nullptr, ACT_PREARGH, 0, 0},
        {181, 1500, &rifle.prop, nullptr, ACT_ARGH, 0, 0},
        {181, 1500, &rifle.prop, nullptr, ACT_ARGH, CHRFLAG_00000200, 1},
        {181, 1500, &rifle.prop, nullptr, ACT_ATTACK, 0, 1},
    };
    for (const Case& c : cases) {
        for (s32 run = 0; run < 2; run++) {
            SCOPED_TRACE(testing::Message()
                         << c.sinceWalk << " ticks since walking, " << c.distance << " off, action " << +c.act
                         << (run ? ", running" : ", walking"));
            // The state is written again for both runs, because a walking start leaves
            // ACT_ATTACKWALK behind and the running call would otherwise begin from it.
            chr_.actiontype = c.act;
            chr_.chrflags = c.flags;
            chr_.lastwalk60 = g_GlobalTimer - c.sinceWalk;
            // The player is moved along z alone, so the distance is exact: 50 + 999 - 50 is 999,
            // with no rounding from a square root to blur the limit.
            player_.pos = {{200.0f, 0.0f, 50.0f + c.distance}};
            hold(c.right, c.left);
            EXPECT_EQ(run ? actor_runs_and_fires(&chr_) : actor_walks_and_fires(&chr_), c.started);
            EXPECT_EQ(chr_.actiontype, c.started ? ACT_ATTACKWALK : c.act);
            if (c.started) {
                // Records come in pairs, walking first and running second, so run doubles as the
                // index within the pair at 0.
                EXPECT_EQ(chr_.act_attackwalk.animfloats, &g_WalkFireAnims[run]) << "the rifle pair";
            }
        }
    }
}

TEST_F(Fire, TheWalkingRecordAndFiringHandsFollowTheWeaponsHeld) {
    // Two usable weapons: a draw mod 3 and a mirror bit; 1 and 2 take a dual pair with both
    // hands, 0 the one-handed pair with the mirror's hand.
    struct Case {
        PropRecord* right;
        PropRecord* left;
        s32 entry;  // walking; -1: by the draws
        s32 mirror; // -1: by the draws
        // In these arrays index 0 is the right hand and 1 the left. The first marks the hands that
        // fire, the second those with single shots and the third those that fire a launcher.
        s8 fires[2];
        s8 semi[2];
        s8 launch[2];
    };
    const Case cases[] = {
        {&rifle_.prop, nullptr, 0, 0, {1, 0}, {0, 0}, {0, 0}},
        {nullptr, &rifle_.prop, 0, 1, {0, 1}, {0, 0}, {0, 0}},
        {&pistol_.prop, nullptr, 2, 0, {1, 0}, {1, 0}, {0, 0}},
        {nullptr, &uzi_.prop, 2, 1, {0, 1}, {0, 0}, {0, 0}},
        {&launcher_.prop, nullptr, 0, 0, {1, 0}, {1, 0}, {1, 0}},
        {&knife_.prop, &pistol_.prop, 2, 1, {0, 1}, {0, 1}, {0, 0}}, // only the left one fires
        {&rifle_.prop, &knife_.prop, 0, 0, {1, 0}, {0, 0}, {0, 0}},
        {&pistol_.prop, &uzi_.prop, -1, -1, {}, {}, {}},
    };
    for (const Case& c : cases) {
        for (s32 seedCase = 0; seedCase < 12; seedCase++) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ", seed " << seedCase);
            // A fixed seed makes a failing case repeatable, and twelve of them vary the draws for
            // the case with two usable weapons.
            randomSetSeed(1000 + seedCase);
            hold(c.right, c.left);
            chr_.actiontype = ACT_STAND;
            // The expected values come from replaying the draws on a copy of the seed, in the
            // order the code has to make them: for two usable weapons the pair and then the
            // mirror, after that the time for any weapons, then the bit. A draw added, dropped or
            // moved puts the copy out of step with g_randomSeed.
            u64 seed = g_randomSeed;
            s32 entry = c.entry, mirror = c.mirror;
            s8 fires[2] = {c.fires[0], c.fires[1]};
            s8 semi[2] = {c.semi[0], c.semi[1]};
            if (entry < 0) {
                const u32 draw = randomGetNextFrom(&seed) % 3;
                mirror = static_cast<s32>(randomGetNextFrom(&seed) & 1);
                // With the pistol on the right and the automatic on the left, draw 1 gives record
                // 4, both hands firing and single shots on the right. Draw 0 with the mirror bit
                // set gives record 2 with the left hand alone, so no single shots are marked.
                entry = draw == 1 ? 4 : draw == 2 ? 6 : 2;
                fires[0] = draw != 0 || !mirror;
                fires[1] = draw != 0 || mirror;
                semi[0] = fires[0]; // the pistol
                semi[1] = 0;        // the automatic
            }
            // 120 + a draw mod 400 x the reaction speed (1 here); 100 + mod 333 at 50 Hz.
            const s32 timer = g_region.pal ? 100 + static_cast<s32>(randomGetNextFrom(&seed) % 333)
                                           : 120 + static_cast<s32>(randomGetNextFrom(&seed) % 400);
            const s32 bit = static_cast<s32>(randomGetNextFrom(&seed) & 1);
            chrlvInitActAttackWalk(&chr_, 1);
            const ActAttackWalk& w = chr_.act_attackwalk;
            EXPECT_EQ(chr_.actiontype, ACT_ATTACKWALK);
            EXPECT_EQ(w.animfloats, &g_WalkFireAnims[entry + 1]) << "running: the pair's second record";
            EXPECT_EQ(w.flip, mirror);
            EXPECT_EQ(w.unk48[0], fires[0]);
            EXPECT_EQ(w.unk48[1], fires[1]);
            EXPECT_EQ(w.unk4a[0], semi[0]);
            EXPECT_EQ(w.unk4a[1], semi[1]);
            // Neither the pistol nor the automatic is a launcher, so the drawn case expects 0 for
            // both hands whatever the draws were.
            EXPECT_EQ(w.unk4C[0], c.entry < 0 ? 0 : c.launch[0]);
            EXPECT_EQ(w.unk4C[1], c.entry < 0 ? 0 : c.launch[1]);
            // At reaction speed 1 the time falls in 120..519, or in 100..432 at 50 Hz.
            EXPECT_EQ(w.clock_timer34, timer);
            EXPECT_EQ(w.unk044, bit);
            EXPECT_EQ(w.clock_timer30, 0);
            EXPECT_EQ(w.timer40, 0);
            EXPECT_EQ(w.speed, 0.0f);
            EXPECT_EQ(chr_.sleep, 0);
            EXPECT_EQ(g_randomSeed, seed) << "no other draws";
        }
    }
}

TEST_F(Fire, AWalkingAttackWithoutReactionSpeedLastsItsBaseTime) {
    hold(&rifle_.prop, nullptr);
    // The random part spans 400 (333 at 50 Hz) times this speed. At 0 the span is empty, so no
    // number may be drawn for it: a modulus by zero has no result, and a draw would also show in
    // the seed check at the end.
    g_AiReactionSpeed = 0.0f;
    u64 seed = g_randomSeed;
    randomGetNextFrom(&seed); // the bit of unk044 only
    chrlvInitActAttackWalk(&chr_, 0);
    EXPECT_EQ(chr_.act_attackwalk.clock_timer34, g_region.pal ? 100 : 120);
    EXPECT_EQ(g_randomSeed, seed);
}

TEST_F(Fire, TheWalkingRecordsAimWithinTheirLimits) {
    for (s32 i = 0; i < kWalkFireEntries; i++) {
        SCOPED_TRACE(i);
        const weapon_firing_animation_table& e = g_WalkFireAnims[i];
        EXPECT_EQ(e.start_frame, 0.0f);
        EXPECT_EQ(e.end_frame, -1.0f);
        // Negative frames mean the record has no such point. The end-frame cases below use -1 in
        // the same way, for no recoil and for playing to the end.
        EXPECT_LT(e.shoot_start_frame, 0.0f);
        EXPECT_LT(e.recoil_start_frame, 0.0f);
        // The limits are in radians: up is 50 degrees, and down, left and right are 30. The signs
        // matter, since down and right are negative.
        EXPECT_FLOAT_EQ(e.max_up, 0.872665f);
        EXPECT_FLOAT_EQ(e.max_down, -0.523599f);
        EXPECT_FLOAT_EQ(e.max_left, 0.523599f);
        EXPECT_FLOAT_EQ(e.max_right, -0.523599f);
        // Records 8 and 9 are turned a quarter and three quarters of a circle; the others fire
        // straight ahead.
        EXPECT_FLOAT_EQ(e.angle_offset, i == 8 ? kPi / 2 : i == 9 ? 3 * kPi / 2 : 0.0f);
        // The factors scale the pitch of one arm. In record 0 a pitch of 0.5 gives that arm 0.5 x
        // 1.4 = 0.7, as the pitch test below expects.
        EXPECT_FLOAT_EQ(e.free_arm_frac_up, i == 0 ? 1.4f : i == 1 ? 1.1f : 0.0f);
        EXPECT_FLOAT_EQ(e.free_arm_frac_down, i == 0 ? 1.3f : i == 1 ? 1.2f : 0.0f);
    }
}

// A lane needs 224 units of floor along x. At x 2150 the west lane would end at 1926, off the
// tile, so side 1 remains; at 2850 the east one would end at 3074, so side 0 does. On the short
// tile x 200 fails both ways, at -24 and 424. The width is never the obstacle: z 50 with 24 either
// side stays within 0..100. The player's distance counts from exactly 200.
TEST_F(Fire, RollingNeedsAWeaponRangeAndAClearLaneAcrossThePlayer) {
    tst::StanFile file(corridors());
    // The player due north: side 0 is west. Lanes of 200 reach 24 more and 24 either side.
    struct Case {
        f32 x;
        f32 playerOff;
        PropRecord* right;
        s32 started;
        s32 side; // -1: the other side of the first random bit
    };
    const Case cases[] = {
        {2500, 400, &rifle_.prop, 1, -1}, {2150, 400, &rifle_.prop, 1, 1},
        {2850, 400, &rifle_.prop, 1, 0},  {200, 400, &rifle_.prop, 0, 0}, // both lanes blocked
        {2500, 199, &rifle_.prop, 0, 0},                                  // the player too near
        {2500, 200, &rifle_.prop, 1, -1},                                 //
        {2500, 400, &knife_.prop, 0, 0},                                  // nothing to fire
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", player " << c.playerOff << " off");
        chr_.actiontype = ACT_STAND;
        hold(c.right, nullptr);
        prop_.pos = {{c.x, 0.0f, 50.0f}};
        // The tile has to match the position, since the lanes are followed from the tile the prop
        // stands on.
        prop_.stan = file.tile(c.x >= 2000 ? 1 : 0);
        player_.pos = {{c.x, 0.0f, 50.0f + c.playerOff}};
        // Copied before the call, because the call moves the global seed on.
        u64 seed = g_randomSeed;
        // With both lanes open an even draw must end in side 1 and an odd one in side 0. Where one
        // lane is blocked, the case names the open side and the draw does not matter.
        const s32 other = (randomGetNextFrom(&seed) & 1) == 0 ? 1 : 0;
        EXPECT_EQ(actor_rolls_fires_crouched(&chr_), c.started);
        if (!c.started) {
            EXPECT_EQ(chr_.actiontype, ACT_STAND) << "left as it was";
            continue;
        }
        // A right-hand rifle is unmirrored: the rolls 0 and 2 are for side 0.
        const s32 side = c.side < 0 ? other : c.side;
        EXPECT_EQ(chr_.actiontype, ACT_ATTACKROLL);
        // The record pointer less the start of the table gives the record's number; the cast is
        // needed for the subtraction to count whole records.
        const s32 roll = static_cast<s32>(
            static_cast<weapon_firing_animation_table*>(chr_.act_attackroll.animfloats) - g_RollFireAnims);
        EXPECT_EQ(roll % 2, side == 0 ? 0 : 1) << roll;
        EXPECT_LT(roll, 4) << "the rifle half";
    }
    chr_.actiontype = ACT_DEAD;
    prop_.pos = {{2500.0f, 0.0f, 50.0f}};
    prop_.stan = file.tile(1);
    EXPECT_EQ(actor_rolls_fires_crouched(&chr_), 0);
    EXPECT_EQ(chr_.actiontype, ACT_DEAD);
}

// A firing hand adds 2 to 5 shots, or exactly 1 if it holds a launcher, and two firing hands add
// up. Two pistols therefore give 4 to 10 when both fire and 2 to 5 when one does. The knife beside
// the rifle adds no shots, yet holding two things still selects the one-handed half.
TEST_F(Fire, TheRollsBurstAndFlagsFollowTheFiringHands) {
    struct Case {
        PropRecord* right;
        PropRecord* left;
        s32 half; // 0 rifle, 4 one-handed
        s32 shotsMin, shotsMax;
        // These are not opposites: an automatic weapon sets the second, a single-shot one the
        // first, and the laser neither.
        s8 semi, automatic;
    };
    const Case cases[] = {
        {&rifle_.prop, nullptr, 0, 2, 5, 0, 1},
        {&pistol_.prop, nullptr, 4, 2, 5, 1, 0},
        {&launcher_.prop, nullptr, 0, 1, 1, 1, 0},
        {&laser_.prop, nullptr, 4, 2, 5, 0, 0}, // single shots, but the laser
        {&launcher_.prop, &launcher2_.prop, 4, 1, 2, 1, 0},
        {&pistol_.prop, &pistol2_.prop, 4, 2, 10, 1, 0},
        {&rifle_.prop, &knife_.prop, 4, 2, 5, 0, 1}, // two held: the one-handed half
    };
    for (const Case& c : cases) {
        for (s32 s = 0; s < 16; s++) {
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ", seed " << s);
            randomSetSeed(77 + s);
            hold(c.right, c.left);
            chr_.actiontype = ACT_STAND;
            // The low bit of the counter alternates the side, so both sides are tried with eight
            // seeds.
            chrlvInitActAttackRoll(&chr_, s & 1);
            const ActAttackRoll& r = chr_.act_attackroll;
            const s32 roll =
                static_cast<s32>(static_cast<weapon_firing_animation_table*>(r.animfloats) - g_RollFireAnims);
            EXPECT_EQ(chr_.actiontype, ACT_ATTACKROLL);
            EXPECT_GE(roll, c.half);
            EXPECT_LT(roll, c.half + 4);
            EXPECT_EQ(r.unk35, c.half ? 1 : 0);
            // Whether two held weapons fire together depends on the draws, so the tighter shot
            // limits are chosen from the hands the record reports rather than from the case.
            const bool both = r.unk38[0] && r.unk38[1];
            EXPECT_GE(r.unk34, c.shotsMin);
            EXPECT_LE(r.unk34, c.shotsMax);
            if (c.left == &pistol2_.prop) {
                EXPECT_GE(r.unk34, both ? 4 : 2) << "two hands, two bursts";
                EXPECT_LE(r.unk34, both ? 10 : 5);
            }
            if (c.left == &launcher2_.prop) {
                EXPECT_EQ(r.unk34, both ? 2 : 1) << "a shot a launcher";
            }
            EXPECT_EQ(r.unk36, c.semi);
            EXPECT_EQ(r.unk37, c.automatic ? 1 : 0);
            // From here on the values are the fixed start state of a roll, the same for all the
            // weapons and seeds.
            EXPECT_EQ(r.unk30, 1);
            EXPECT_EQ(r.unk31, 0);
            EXPECT_EQ(r.unk33, 0);
            EXPECT_EQ(r.unk40, 0u);
            EXPECT_EQ(r.attack_time, 0);
            EXPECT_EQ(r.unk4c[0], 1);
            EXPECT_EQ(r.unk4c[1], 0);
            EXPECT_EQ(r.unk54[0], 1);
            EXPECT_EQ(r.unk54[1], 0);
            EXPECT_EQ(chr_.sleep, 0);
        }
    }
}

// Aiming only stops at the earlier of the shooting and recoil starts: 58 of 58 and 60, but 20 of
// 30 and 20. A firing attack stops at the recoil if there is one, so the pistol gives 60 with or
// without single shots. With no recoil, single shots stop where shooting starts (30 and 38), and
// other fire runs to the record's end (-1 and 112). A null record gives -1.
TEST(FireEndFrame, AFiringAnimationStopsWhereTheAttackTypeAndTheHandsSay) {
    // The standing pistol (shoot 58-92, recoil 60-79, end 140), the standing rifle (shoot
    // 30-81, no recoil, to its end), the dual wield to the left (shoot 38-87, end 112) and one
    // whose recoil comes before its shooting.
    weapon_firing_animation_table pistol{}, rifle{}, dual{}, early{};
    pistol.end_frame = 140, pistol.shoot_start_frame = 58, pistol.recoil_start_frame = 60;
    rifle.end_frame = -1, rifle.shoot_start_frame = 30, rifle.recoil_start_frame = -1;
    dual.end_frame = 112, dual.shoot_start_frame = 38, dual.recoil_start_frame = -1;
    early.end_frame = 90, early.shoot_start_frame = 30, early.recoil_start_frame = 20;
    struct Case {
        const weapon_firing_animation_table* e;
        u32 type;
        s32 semi;
        f32 end;
    };
    const Case cases[] = {
        {&pistol, ATTACKTYPE_AIMONLY, 0, 58},
        {&pistol, ATTACKTYPE_TOLV, 1, 60},
        {&pistol, ATTACKTYPE_TOLV, 0, 60},
        {&rifle, ATTACKTYPE_AIMONLY, 0, 30},
        {&rifle, 0, 1, 30},
        {&rifle, 0, 0, -1},
        {&dual, ATTACKTYPE_AIMONLY, 1, 38},
        {&dual, 0, 1, 38},
        {&dual, 0, 0, 112},
        {&early, ATTACKTYPE_AIMONLY, 0, 20},
        {nullptr, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(chrlvAttackEndFrame(c.e, c.type, c.semi), c.end);
    }
}

// The current attack must be ACT_ATTACK and carry either ATTACKTYPE_AIMONLY or
// ATTACKTYPE_DONTTURN. In the other cases the type, the entity and the end frame must all stay as
// they were, not just the returned value.
TEST_F(Fire, OnlyAnAimingOrFixedAttackTakesANewTargetAndItsEndFrame) {
    ModelAnimation anim{};
    anim.unk04 = 200; // frames
    weapon_firing_animation_table pistol{};
    pistol.end_frame = 140, pistol.shoot_start_frame = 58, pistol.recoil_start_frame = 60;
    struct Case {
        ACT_TYPE act;
        u32 type;
        bool taken;
    };
    const Case cases[] = {
        {ACT_ATTACK, ATTACKTYPE_AIMONLY | ATTACKTYPE_TOLV, true},
        {ACT_ATTACK, ATTACKTYPE_DONTTURN | ATTACKTYPE_CHR, true},
        {ACT_ATTACK, ATTACKTYPE_TOLV, false},
        {ACT_STAND, ATTACKTYPE_AIMONLY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        chr_.actiontype = c.act;
        chr_.act_attack.animfloats = &pistol;
        chr_.act_attack.attacktype = c.type;
        chr_.act_attack.entityid = 3;
        chr_.act_attack.unk36 = 0;
        facing_.model.anim = &anim;
        // Reset for each case, so a refused call that touched the end frame would show instead of
        // hiding behind the 58 of an earlier case.
        facing_.model.endframe = -1.0f;
        // The new target aims only: the animation stops at the start of its shooting.
        EXPECT_EQ(actor_fire_or_aim_at_target_update(&chr_, ATTACKTYPE_AIMONLY | ATTACKTYPE_PAD, 12),
                  c.taken);
        EXPECT_EQ(chr_.act_attack.attacktype, c.taken ? ATTACKTYPE_AIMONLY | ATTACKTYPE_PAD : c.type);
        EXPECT_EQ(chr_.act_attack.entityid, c.taken ? 12u : 3u);
        EXPECT_EQ(facing_.model.endframe, c.taken ? 58.0f : -1.0f);
    }
    // The animation is a local of this test while the model belongs to the fixture, so the pointer
    // is cleared before the local goes away.
    facing_.model.anim = nullptr;
}

TEST(FireAim, APitchSplitsIntoBackAndShouldersWithinTheRecordsLimits) {
    // The rifle's walking record: up 0.872665, down -0.523599, free arm 1.4 up and 1.3 down.
    const weapon_firing_animation_table* walk = &g_WalkFireAnims[0];
    struct Case {
        const weapon_firing_animation_table* e;
        s32 same, swap;
        f32 angle;
        f32 back, l, r;
    };
    const Case cases[] = {
        {walk, 0, 0, 0.5f, 0.0f, 0.5f, 0.7f},
        {walk, 0, 0, 1.0f, 0.127335f, 0.872665f, 1.221731f},
        {walk, 0, 0, -0.6f, -0.076401f, -0.523599f, -0.6806787f},
        {walk, 0, 0, -0.2f, 0.0f, -0.2f, -0.26f},
        {walk, 0, 1, 0.5f, 0.0f, 0.7f, 0.5f},
        {walk, 1, 1, 0.5f, 0.0f, 0.5f, 0.5f},
        {walk, 1, 0, 0.5f, 0.0f, 0.5f, 0.7f},
        {nullptr, 0, 0, 1.0f, 0.0f, 1.0f, 0.0f},
        {nullptr, 0, 1, 1.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // A fresh record per case, so a shoulder the call fails to write reads 0 and not the value
        // of the case before.
        ChrRecord chr{};
        chrlvUpdateAimendbackShoulders(&chr, c.e, c.same, c.swap, c.angle);
        EXPECT_NEAR(chr.aimendback, c.back, 1e-5f);
        EXPECT_NEAR(chr.aimendlshoulder, c.l, 1e-5f);
        EXPECT_NEAR(chr.aimendrshoulder, c.r, 1e-5f);
    }
}

// The facing is the model's yaw plus the sideways turn of the back, plus the record's offset in a
// standing or rolling attack, brought back into 0..2 pi. So 6.0 + 0.5 loses a full turn, and 0.1 -
// 0.5 = -0.4 gains one. With the gun in the left hand the offset is mirrored, a quarter turn
// becoming three quarters. The walking attack adds nothing, although its record 8 has an offset of
// its own.
TEST_F(Fire, TheJointsFacingAddsTheFiringAnimationsOffsetInTheAttacks) {
    const weapon_firing_animation_table* left = &g_RollFireAnims[9]; // fires to the left
    struct Case {
        ACT_TYPE act;
        f32 yaw, side;
        u8 gunhand;
        f32 facing;
    };
    const Case cases[] = {
        {ACT_STAND, 1.0f, 0.5f, GUNRIGHT, 1.5f},
        {ACT_ATTACK, 1.0f, 0.5f, GUNRIGHT, 1.5f + kPi / 2},
        {ACT_ATTACKROLL, 1.0f, 0.5f, GUNRIGHT, 1.5f + kPi / 2},
        {ACT_ATTACK, 1.0f, 0.5f, GUNLEFT, 1.5f + 3 * kPi / 2},
        {ACT_ATTACKWALK, 1.0f, 0.5f, GUNRIGHT, 1.5f},
        {ACT_STAND, 6.0f, 0.5f, GUNRIGHT, 6.5f - 2 * kPi},
        {ACT_STAND, 0.1f, -0.5f, GUNRIGHT, 2 * kPi - 0.4f},
        {ACT_ATTACK, 5.0f, 0.0f, GUNRIGHT, 5.0f + kPi / 2 - 2 * kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        chr_.actiontype = c.act;
        chr_.act_attack.animfloats = const_cast<weapon_firing_animation_table*>(left);
        chr_.act_attackwalk.animfloats = &g_WalkFireAnims[8];
        if (c.act == ACT_ATTACKROLL) {
            chr_.act_attackroll.animfloats = const_cast<weapon_firing_animation_table*>(left);
        }
        facing_.face(c.yaw);
        facing_.model.gunhand = c.gunhand;
        chr_.aimsideback = c.side;
        EXPECT_NEAR(chrlvGetSubrotySideback(&chr_), c.facing, 1e-5f);
    }
}

// The flash is kept by weapon prop, so checking both hands after each step shows that a call
// reached the weapon of its own hand and left the other alone.
TEST_F(Fire, TheMuzzleFlashOfAHandShowsUntilFiringStops) {
    hold(&rifle_.prop, &pistol_.prop);
    chrSetFiring(&chr_, GUNRIGHT, 1);
    EXPECT_EQ(sub_GAME_7F02D148(&chr_, GUNRIGHT), 1);
    EXPECT_EQ(sub_GAME_7F02D148(&chr_, GUNLEFT), 0);
    chrSetFiring(&chr_, GUNLEFT, 1);
    chrlvToggleHiddenRelated(&chr_, GUNRIGHT, 0);
    EXPECT_EQ(sub_GAME_7F02D148(&chr_, GUNRIGHT), 0) << "unmarking a hand hides its flash";
    EXPECT_EQ(sub_GAME_7F02D148(&chr_, GUNLEFT), 1);
    chrStopFiring(&chr_);
    EXPECT_EQ(sub_GAME_7F02D148(&chr_, GUNLEFT), 0);
    hold(nullptr, nullptr);
    chrSetFiring(&chr_, GUNRIGHT, 1);
    EXPECT_EQ(sub_GAME_7F02D148(&chr_, GUNRIGHT), 0) << "no weapon, no flash";
}

// Held in a static because the observer set below captures nothing and could not reach a local
// list.
std::vector<std::string>& heard() {
    static std::vector<std::string> h;
    return h;
}

// With a rate of 6 the first sound at tick 5000 stores 5006. At 5007 the tracer flag still blocks;
// once it is cleared the sound plays and stores 5013. At 5013 it is refused, since the stored tick
// must have passed, and at 5014 it plays. A rate of 0 skips both checks, so the pistol sounds
// twice in the same tick.
TEST_F(Fire, TheWeaponSoundKeepsItsRepeatRateAndNeedsAFreeHandle) {
    WeaponStats* rifle = get_ptr_item_statistics(ITEM_AK47);
    rifle->Sound = 40;
    rifle->SoundTriggerRate = 6;
    WeaponStats* pistol = get_ptr_item_statistics(ITEM_WPPK);
    pistol->Sound = 41;
    pistol->SoundTriggerRate = 0;
    get_ptr_item_statistics(ITEM_UZI)->Sound = 0;
    hold(&rifle_.prop, &pistol_.prop);
    heard().clear();
    g_ChrWeaponSoundObserver = [](ChrRecord*, s32 hand, s32 sound) {
        heard().push_back(std::to_string(hand) + ":" + std::to_string(sound));
    };
    // Clears the list first, so the result holds just the sounds of this call. The lambda returns
    // a copy, which a later call cannot change.
    auto fire = [&](s32 hand, s32 start) {
        heard().clear();
        sub_GAME_7F02BFE4(&chr_, hand, start);
        return heard();
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(fire(GUNRIGHT, 0), V{}) << "not asked to start";
    EXPECT_EQ(fire(GUNRIGHT, 1), V{"0:40"});
    EXPECT_EQ(chr_.field_178[GUNRIGHT], g_GlobalTimer + 6);
    EXPECT_NE(chr_.hidden & CHRHIDDEN_FIRE_TRACER, 0);
    g_GlobalTimer += 7;
    EXPECT_EQ(fire(GUNRIGHT, 1), V{}) << "the tracer of the last sound still shows";
    // Cleared by hand, so that the next call depends on the repeat time alone.
    chr_.hidden &= static_cast<u16>(~CHRHIDDEN_FIRE_TRACER);
    EXPECT_EQ(fire(GUNRIGHT, 1), V{"0:40"});
    chr_.hidden &= static_cast<u16>(~CHRHIDDEN_FIRE_TRACER);
    g_GlobalTimer += 6;
    EXPECT_EQ(fire(GUNRIGHT, 1), V{}) << "the repeat time has not passed";
    g_GlobalTimer += 1;
    EXPECT_EQ(fire(GUNRIGHT, 1), V{"0:40"});
    EXPECT_EQ(fire(GUNLEFT, 1), V{"1:41"}) << "no repeat rate: the tracer does not hold it";
    EXPECT_EQ(fire(GUNLEFT, 1), V{"1:41"});

    // Both handles busy: nothing; once one has ended it is freed and used.
    ALSoundState busy{}, ended{};
    // A nonzero playing state makes a handle busy; the zeroed one counts as ended. One busy object
    // can fill both places, because the test compares just the addresses.
    busy.playingState = 1;
    chr_.field_160[GUNLEFT] = {&busy, &busy};
    EXPECT_EQ(fire(GUNLEFT, 1), V{});
    EXPECT_EQ(chr_.field_160[GUNLEFT].ptr_SEbuffer1, &busy);
    chr_.field_160[GUNLEFT] = {&busy, &ended};
    EXPECT_EQ(fire(GUNLEFT, 1), V{"1:41"});
    EXPECT_EQ(chr_.field_160[GUNLEFT].ptr_SEbuffer1, &busy);
    EXPECT_EQ(chr_.field_160[GUNLEFT].ptr_SEbuffer2, nullptr) << "no mixer here: the freed handle stays free";

    hold(&uzi_.prop, nullptr);
    // Starts from a clear flag, so the check after the call can tell that a weapon without a sound
    // does not mark a tracer either.
    chr_.hidden = 0;
    EXPECT_EQ(fire(GUNRIGHT, 1), V{}) << "no sound number";
    EXPECT_EQ(chr_.hidden & CHRHIDDEN_FIRE_TRACER, 0);
    hold(nullptr, nullptr);
    EXPECT_EQ(fire(GUNRIGHT, 1), V{}) << "no weapon";
    // The observer is global and TearDown does not reset it, so it is removed here before other
    // tests run.
    g_ChrWeaponSoundObserver = nullptr;
}

} // namespace
