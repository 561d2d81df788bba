/*
 * Runs the pickup, use-button and casing functions on records built inside each test, with text
 * lookup, the HUD message, sound playing and file loading replaced by fakes. A test lays out an
 * object, sets the player's state, calls the function under test, then checks the returned tick
 * operation along with inventory, armour, messages or sounds. The fakes append to shared vectors,
 * which the fixture clears before each test except for the file loads. The fakes are ordinary
 * non-inline functions with external linkage, so only one translation unit of a test binary can
 * include this header.
 */
#pragma once
// Cases shared by the JP and PAL pickup tests: walked-over eligibility and reach, the amounts
// with the solo multiplier, the pickup endings, the messages in each build's word order with
// one, two and three players against a fake text bank, and the bounded message builder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/lang/language.h"
#include "game/player/casings.h"
#include "game/player/gun_projectiles.h"
#include "game/player/impact_sounds.h"
#include "game/player/ammo.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvinv.h"
#include "game/prop/chrprop.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/prop/pickup.h"
#include "game/prop/propinteract.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "game/stage/setup_records.h"
#include "players.h"
#include "stan_builder.h"
#include "region.h"

struct ALBankAlt_s;
struct ALSoundState;

namespace {

// The fake pickup bank: slot n reads "<n>", or s_long when set; slot 63 has no text.
std::string s_long;
// One buffer serves every lookup, so text from langGet lasts only until the next call overwrites
// it. At 512 bytes it holds the 300 characters of the overflow test uncut, which leaves the
// cutting to the code under test.
char s_text[512];
std::vector<std::string> s_shown;
std::vector<s32> s_sounds;

} // namespace

// Turns the id into a slot by subtracting the bank's base, so base + 5 reads "<5>". An id outside
// slots 0 to 63 gives null, as the textless slot does, even while s_long is set.
u8* langGet(s32 id) {
    const s32 slot = id - kPickupTextBase;
    if (slot < 0 || slot >= 64 || slot == PROPOBJ_STR_3F_PICKEDUPSOMETHING) {
        return nullptr;
    }
    if (!s_long.empty()) {
        std::snprintf(s_text, sizeof s_text, "%s", s_long.c_str());
    } else {
        std::snprintf(s_text, sizeof s_text, "<%d>", slot);
    }
    return reinterpret_cast<u8*>(s_text);
}
// Copies the text into a string, so the caller may reuse its buffer afterwards. An empty message
// is still recorded as an entry, which keeps "shown but empty" distinct from "nothing shown".
void jp_hudmsgBottomShow(char* text) {
    s_shown.emplace_back(text);
}
namespace {
// Header and name of each load, in call order. SetUp leaves this list alone, so a test that reads
// it has to clear it first.
std::vector<std::pair<ModelFileHeader*, std::string>> s_loaded;
} // namespace
// Records the request and leaves the header's contents untouched; no model data is available after
// a load here.
void fileLoad(ModelFileHeader* desc, char* name) {
    s_loaded.emplace_back(desc, name);
}
// Keeps just the sound number. The state slot is not written and the result is null, so callers
// see a sound that yields no handle.
ALSoundState* sndPlaySfx(ALBankAlt_s*, s16 sound, ALSoundState**) {
    s_sounds.push_back(sound);
    return nullptr;
}

namespace {

// The buffer starts as an empty string and its text is copied into the returned string before the
// buffer goes out of scope.
std::string ammoText(s32 type, s32 amount) {
    char buffer[kPickupTextLen] = {};
    prepare_ammo_type_collection_text(buffer, type, amount);
    return buffer;
}
std::string weaponText(s32 item) {
    char buffer[kPickupTextLen] = {};
    generate_language_specific_text_for_weapon(buffer, item);
    return buffer;
}

// An object of the given record type lying on the floor with its prop.
struct Lying {
    // The same zeroed storage serves every record type: the size table counts 4-byte words, hence
    // the factor of 4. A type read through as() must fit in these bytes, as nothing checks it.
    alignas(8) u8 bytes[kPropDefSizes[PROPDEF_AMMO] * 4] = {};
    PropRecord prop{};
    // Links the object and prop to each other by address, so a copied Lying would still point into
    // the one it was copied from. The line check is off by default, which lets most tests work
    // without floor tiles; the floor test sets flags2 itself.
    Lying(u8 type, coord3d at) {
        ObjectRecord& o = obj();
        o.header.type = type;
        o.flags2 = PROPFLAG2_NOLINECHECK;
        o.prop = &prop;
        o.runtime_pos = at;
        prop.type = type == PROPDEF_COLLECTABLE ? PROP_TYPE_WEAPON : PROP_TYPE_OBJ;
        prop.obj = &o;
        prop.pos = at;
        prop.rooms[0] = 255;
        if (type == PROPDEF_COLLECTABLE) {
            // The zeroed bytes would otherwise leave timer at 0, which counts as a running fuse
            // and makes weaponTickPlayer refuse the weapon.
            reinterpret_cast<WeaponObjRecord*>(bytes)->timer = -1;
            reinterpret_cast<WeaponObjRecord*>(bytes)->LinkedWeaponType = -1;
        }
    }
    ObjectRecord& obj() { return *reinterpret_cast<ObjectRecord*>(bytes); }
    template <typename T> T& as() { return *reinterpret_cast<T*>(bytes); }
};

class Pickup : public testing::Test {
  protected:
    // Saves the globals before changing them so that TearDown can put them back. The clock must be
    // nonzero, because a pickup with g_ClockTimer at 0 is refused; a multiplier of 1 leaves
    // amounts as they are.
    void SetUp() override {
        clock_ = g_ClockTimer;
        mult_ = g_SoloAmmoMultiplier;
        g_ClockTimer = 1;
        g_SoloAmmoMultiplier = 1.0f;
        s_long.clear();
        s_shown.clear();
        s_sounds.clear();
        players(1);
    }
    void TearDown() override {
        g_ClockTimer = clock_;
        g_SoloAmmoMultiplier = mult_;
        tst::usePlayers(0);
    }
    // Starts over with n players and puts the current one at the origin with the magnet off. Loops
    // call it for each case so that inventory and armour from the previous case don't carry over.
    // It overwrites self_ and magnetattracttime, so a case's own values have to be set after it.
    void players(s32 n) {
        tst::usePlayers(n);
        self_ = PropRecord{};
        self_.rooms[0] = 255;
        g_CurrentPlayer->prop = &self_;
        g_CurrentPlayer->magnetattracttime = -1;
    }
    PropRecord self_{};
    s32 clock_ = 0;
    f32 mult_ = 1.0f;
};

// ---- eligibility and reach ----
struct ReachCase {
    const char* name;
    u8 type;
    u32 flags;
    f32 pitch; // degrees, negative looking down
    s32 magnet;
    f32 dx, dy;
    bool taken;
};
// Rows sit on both sides of each limit. Without the magnet, 50 across is taken and 100.5 is not,
// and 200 below is taken while 201 above is not. At magnet time 60, 349 across and 499 up is still
// taken, yet at 59 even 150 across is refused. Where both flags are set, 0x80000 overrides
// 0x40000.
const ReachCase kReach[] = {
    {"close key", PROPDEF_KEY, 0, 0, -1, 50, 0, true},
    {"key just out of reach", PROPDEF_KEY, 0, 0, -1, 100.5f, 0, false},
    {"key too high", PROPDEF_KEY, 0, 0, -1, 50, 201, false},
    {"key just low enough", PROPDEF_KEY, 0, 0, -1, 50, -200, true},
    {"uncollectable key", PROPDEF_KEY, PROPFLAG_UNCOLLECTABLE, 0, -1, 50, 0, false},
    {"key flagged 0x80000", PROPDEF_KEY, PROPFLAG_00080000, 0, -1, 50, 0, false},
    {"plain object", PROPDEF_PROP, 0, 0, -1, 50, 0, false},
    {"plain object flagged 0x40000", PROPDEF_PROP, PROPFLAG_00040000, 0, -1, 50, 0, true},
    {"plain object flagged both", PROPDEF_PROP, PROPFLAG_00040000 | PROPFLAG_00080000, 0, -1, 50, 0, false},
    {"looking at the floor", PROPDEF_KEY, 0, -50, -1, 0, 0, false},
    {"looking down 44 degrees", PROPDEF_KEY, 0, -44, -1, 0, 0, true},
    {"looking at the floor with the magnet on", PROPDEF_KEY, 0, -50, 0, 50, 0, true},
    {"magnet attracting far", PROPDEF_KEY, 0, 0, 60, 349, 499, true},
    {"magnet attracting too far", PROPDEF_KEY, 0, 0, 60, 351, 0, false},
    {"magnet not yet attracting", PROPDEF_KEY, 0, 0, 59, 150, 0, false},
};

TEST_F(Pickup, WalkedOverEligibilityAndReach) {
    for (const ReachCase& c : kReach) {
        SCOPED_TRACE(c.name);
        players(1);
        g_CurrentPlayer->vv_verta = c.pitch;
        g_CurrentPlayer->magnetattracttime = c.magnet;
        Lying key(c.type, {{c.dx, c.dy, 0.0f}});
        key.obj().flags = c.flags;
        const s32 op = objTickPlayer(&key.prop);
        // A taken key must both return the give operation and appear in the inventory; a refused
        // one must do neither.
        EXPECT_EQ(op, c.taken ? TICKOP_GIVETOPLAYER : TICKOP_NONE);
        EXPECT_EQ(tst::inventoryRing().size(), c.taken ? 1u : 0u);
    }
}

// Player and key stand 80 apart, which the first case shows to be within reach, so the floor alone
// decides the other results. The last case can cross the shared edge to the key's position but is
// refused because the key's prop names a different tile.
TEST_F(Pickup, TheFloorLineMustReachTheObjectsOwnTile) {
    // Tiles a (x -200..0) and b (0..200); a third, c, lies apart from both.
    struct Case {
        const char* name;
        bool linked;
        bool onOtherTile;
        u32 flags2;
        bool taken;
    };
    const Case cases[] = {
        {"across a shared edge", true, false, 0, true},
        {"through a wall", false, false, 0, false},
        {"through a wall, no line check", false, false, PROPFLAG2_NOLINECHECK, true},
        {"reached but standing on another tile", true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tst::StanFileBuilder plan;
        const int a = plan.rect("p1a", 1, -200, -200, 0, 200);
        const int b = plan.rect("p1b", 1, 0, -200, 200, 200);
        const int other = plan.rect("p1c", 1, 1000, 1000, 1200, 1200);
        // Touching at x = 0 is not enough to connect the tiles: without this link the border
        // between a and b acts as a wall.
        if (c.linked) {
            plan.link(a, 2, b, 0);
        }
        tst::StanFile floor(plan);
        self_.stan = floor.tile(a);
        self_.pos = {{-40, 0, 0}};
        Lying key(PROPDEF_KEY, {{40, 0, 0}});
        key.obj().flags2 = c.flags2;
        key.prop.stan = floor.tile(c.onOtherTile ? other : b);
        EXPECT_EQ(objTickPlayer(&key.prop), c.taken ? TICKOP_GIVETOPLAYER : TICKOP_NONE);
        // Empties the inventory for the next case and drops self_'s tile pointer while the floor
        // it points into still exists.
        players(1);
    }
}

// Each refusal has a single cause: the clock runs again before the player is marked dead. Both
// calls pass 1 as the second argument, as the message test does, so the empty lists show that a
// refusal is silent.
TEST_F(Pickup, NothingIsTakenByTheDeadOrWithoutATick) {
    Lying key(PROPDEF_KEY, {{0, 0, 0}});
    g_ClockTimer = 0;
    EXPECT_EQ(propPickupByPlayer(&key.prop, 1), TICKOP_NONE);
    g_ClockTimer = 1;
    g_CurrentPlayer->tolvdead = 1;
    EXPECT_EQ(propPickupByPlayer(&key.prop, 1), TICKOP_NONE);
    EXPECT_TRUE(s_shown.empty());
    EXPECT_TRUE(s_sounds.empty());
}

// Flag 0x40000 makes the plain object eligible for walking over, which leaves the projectile as
// the only reason to refuse it. Changing unk90 from 0 to 1 is enough to reverse the result.
TEST_F(Pickup, AThrownObjectNotYetBouncedStaysWhereItIs) {
    Projectile proj{};
    proj.refreshrate = 1;
    Lying w(PROPDEF_PROP, {{0, 0, 0}});
    w.obj().flags = PROPFLAG_00040000;
    w.obj().runtime_bitflags = RUNTIMEBITFLAG_HASPROJECTILE;
    w.obj().projectile = &proj;
    EXPECT_EQ(objTickPlayer(&w.prop), TICKOP_NONE);
    proj.unk90 = 1; // a player has bounced it
    EXPECT_EQ(objTickPlayer(&w.prop), TICKOP_GIVETOPLAYER);
}

// A timer of 0 already counts as fused; the -1 set by Lying means no fuse.
TEST_F(Pickup, AFusedExplosiveIsNotTaken) {
    Lying w(PROPDEF_COLLECTABLE, {{0, 0, 0}});
    w.as<WeaponObjRecord>().weaponnum = ITEM_GRENADE;
    w.as<WeaponObjRecord>().timer = 0;
    EXPECT_EQ(weaponTickPlayer(&w.prop), TICKOP_NONE);
    EXPECT_TRUE(s_sounds.empty());
}

// ---- amounts ----
struct MagazineCase {
    s32 type;
    s32 players;
    f32 multiplier;
    s32 amount;
};
// The multiplier applies to a lone player: darts give 4 with three players, but 4 * 0.5 = 2 alone.
// Fractions are dropped: the 7 shotgun shells come from 5 * 1.5 = 7.5, and the 4 for AMMO_ZGUN
// from 3 * 1.5 = 4.5.
const MagazineCase kMagazines[] = {
    {AMMO_9MM, 1, 2.0f, 20}, // the easiest difficulty alone
    {AMMO_9MM, 2, 2.0f, 10}, // the same magazine with two players
    {AMMO_RIFLE, 1, 1.0f, 10},     {AMMO_SHOTGUN, 1, 1.5f, 7}, {AMMO_MAGNUM, 2, 1.5f, 5},
    {AMMO_ZGUN, 1, 1.5f, 4},       {AMMO_DARTS, 1, 0.5f, 2},   {AMMO_DARTS, 3, 0.5f, 4},
    {AMMO_REMOTEMINE, 1, 2.0f, 1}, // one is never multiplied
    {AMMO_TOKEN, 1, 2.0f, 1},
};

TEST_F(Pickup, MagazineAmountsWithTheSoloMultiplier) {
    for (const MagazineCase& c : kMagazines) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.players << " players");
        players(c.players);
        g_SoloAmmoMultiplier = c.multiplier;
        Lying mag(PROPDEF_MAGAZINE, {{0, 0, 0}});
        mag.as<AmmoCrateRecord>().ammoType = c.type;
        EXPECT_EQ(get_ammo_in_magazine(&mag.as<AmmoCrateRecord>()), c.amount);
    }
}

TEST_F(Pickup, AWeaponFlaggedWithoutAmmunitionGivesNone) {
    Lying w(PROPDEF_COLLECTABLE, {{0, 0, 0}});
    w.as<WeaponObjRecord>().weaponnum = ITEM_WPPK;
    w.obj().flags = PROPFLAG_NO_AMMO;
    EXPECT_EQ(ammo_collected_from_weapon(&w.as<WeaponObjRecord>()), 0);
}

TEST_F(Pickup, AFullRemoteMineMagazineIsStillTakenForTheMissingMine) {
    Lying mag(PROPDEF_MAGAZINE, {{0, 0, 0}});
    mag.as<AmmoCrateRecord>().ammoType = AMMO_REMOTEMINE;
    // With the ammunition already at its maximum, the absent mine is the only reason left to take
    // the magazine.
    give_cur_player_ammo(AMMO_REMOTEMINE, get_max_ammo_for_type(AMMO_REMOTEMINE));
    // A maximum of zero would make "full" meaningless, so the test stops here in that case.
    ASSERT_GT(check_cur_player_ammo_amount_in_inventory(AMMO_REMOTEMINE), 0);
    // The magazine is used up, not carried, hence the free operation. Mine and trigger are both
    // handed over, yet one sound and one message cover them.
    EXPECT_EQ(objTickPlayer(&mag.prop), TICKOP_FREE);
    EXPECT_TRUE(tolvinvHasInvItem(ITEM_REMOTEMINE));
    EXPECT_TRUE(tolvinvHasInvItem(ITEM_TRIGGER));
    EXPECT_EQ(s_sounds, std::vector<s32>{PICKUP_MINE_SFX});
    EXPECT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(mag.obj().prop, nullptr) << "freed";
    // Now the mine is carried: a second full magazine stays on the floor.
    Lying again(PROPDEF_MAGAZINE, {{0, 0, 0}});
    again.as<AmmoCrateRecord>().ammoType = AMMO_REMOTEMINE;
    EXPECT_EQ(objTickPlayer(&again.prop), TICKOP_NONE);
}

// A tagged object goes into the inventory and keeps its prop. One set to respawn reports itself
// freed but also keeps its prop, so that it can return. Any other loses the prop pointer. The
// armour value reaches the player in all three endings.
TEST_F(Pickup, EndingsTaggedRegeneratingOrFreed) {
    struct Case {
        u32 bits;
        u8 state;
        s32 op;
        bool keepsProp;
        size_t carried;
    };
    const Case cases[] = {
        {RUNTIMEBITFLAG_TAGGED, 0, TICKOP_GIVETOPLAYER, true, 1},
        {0, PROPSTATE_RESPAWN, TICKOP_FREE, true, 0},
        {0, 0, TICKOP_FREE, false, 0},
    };
    for (const Case& c : cases) {
        players(1);
        Lying vest(PROPDEF_ARMOUR, {{0, 0, 0}});
        vest.as<BodyArmourRecord>().amount = 0.5f;
        vest.obj().runtime_bitflags = c.bits;
        vest.obj().header.state = c.state;
        EXPECT_EQ(propPickupByPlayer(&vest.prop, 0), c.op);
        EXPECT_EQ(vest.obj().prop != nullptr, c.keepsProp);
        EXPECT_EQ(tst::inventoryRing().size(), c.carried);
        EXPECT_FLOAT_EQ(currentPlayerGetArmor(), 0.5f);
    }
}

// The comparison is strict: a 0.5 vest is refused at 0.5 armour, and 0.75 is accepted. The same
// vest serves twice because a refusal leaves it in place, and the single sound at the end shows
// that the first try made none.
TEST_F(Pickup, ArmourIsTakenOnlyWhenItIsBetter) {
    tolvviewAddCurrentPlayerArmor(0.5f);
    Lying vest(PROPDEF_ARMOUR, {{0, 0, 0}});
    vest.as<BodyArmourRecord>().amount = 0.5f;
    EXPECT_EQ(objTickPlayer(&vest.prop), TICKOP_NONE);
    vest.as<BodyArmourRecord>().amount = 0.75f;
    EXPECT_EQ(objTickPlayer(&vest.prop), TICKOP_FREE);
    EXPECT_EQ(s_sounds, std::vector<s32>{ARMOUR_COLLECT_SFX});
    EXPECT_EQ(s_shown, std::vector<std::string>{"<61>"});
}

TEST_F(Pickup, PickupMessagesAndSoundsOfKeysArmourAndOtherThings) {
    struct Case {
        u8 type;
        s32 players;
        const char* shown;
        s32 sound;
    };
    const Case cases[] = {
        {PROPDEF_KEY, 1, "<60>", KEYCARD_SFX},
        {PROPDEF_ARMOUR, 2, "<61>", ARMOUR_COLLECT_SFX},
        {PROPDEF_ARMOUR, 3, "<62>", ARMOUR_COLLECT_SFX},
        {PROPDEF_PROP, 1, "", KEYCARD_SFX}, // slot 63 missing from the bank reads as empty
    };
    for (const Case& c : cases) {
        players(c.players);
        s_shown.clear();
        s_sounds.clear();
        Lying thing(c.type, {{0, 0, 0}});
        thing.as<BodyArmourRecord>().amount = 1.0f;
        // Calling the pickup directly skips the eligibility check in objTickPlayer, which is why
        // an unflagged plain object can be picked up here. Its expected list holds one empty
        // string: a message is shown, with no text in it.
        propPickupByPlayer(&thing.prop, 1);
        EXPECT_EQ(s_shown, std::vector<std::string>{c.shown});
        EXPECT_EQ(s_sounds, std::vector<s32>{c.sound});
    }
}

// ---- messages ----
struct MessageCase {
    s32 players;
    s32 type, amount;
    const char* jp;
    const char* pal;
};
// One or two players get slot 0, at the end in JP and at the start in PAL; with three it is left
// out, and PAL drops its slot 1 to 4 part too. For 10 rounds of AMMO_9MM, slot 5 is followed by 18
// because the amount is above one, while a single AMMO_SHOTGUN is slot 6 alone. Knives switch
// between slots 16 and 17 instead.
const MessageCase kAmmoMessages[] = {
    {1, AMMO_9MM, 10, "<5><18><0>\n", "<0><1><5><18>.\n"},
    {2, AMMO_9MM, 10, "<5><18><0>\n", "<0><1><5><18>.\n"},
    {3, AMMO_9MM, 10, "<5><18>\n", "<5><18>.\n"},
    {1, AMMO_SHOTGUN, 1, "<6><0>\n", "<0><2><6>.\n"},
    {2, AMMO_KNIFE, 1, "<15><16><0>\n", "<0><2><15><16>.\n"},
    {3, AMMO_KNIFE, 2, "<15><17>\n", "<15><17>.\n"},
    {1, AMMO_DYNAMITE, 3, "<26><24><0>\n", "<0><1><26><24>.\n"},
    {1, AMMO_EXPLOSIVEPEN, 1, "<20><0>\n", "<0><3><20>.\n"},
    {2, AMMO_QFKEY, 1, "<29><0>\n", "<0><4><29>.\n"},
    {1, AMMO_TOKEN, 2, "<30><18><0>\n", "<0><1><30><18>.\n"},
    {1, AMMO_WATCH_LASER, 2, "<18><0>\n", "<0><18>.\n"},
};

// Both columns are compiled into either build, and the region picks the one to compare.
TEST_F(Pickup, AmmunitionMessagesInTheBuildsWordOrder) {
    for (const MessageCase& c : kAmmoMessages) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " x" << c.amount << ", " << c.players);
        players(c.players);
        EXPECT_EQ(ammoText(c.type, c.amount), kRegion.pal ? c.pal : c.jp);
    }
}

// Line endings differ from the ammunition messages: PAL weapon texts have neither full stop nor
// newline, and JP drops the newline when three players leave out slot 0.
TEST_F(Pickup, WeaponMessagesInTheBuildsWordOrder) {
    struct Case {
        s32 players, item;
        const char* jp;
        const char* pal;
    };
    const Case cases[] = {
        {1, ITEM_KNIFE, "<32><0>\n", "<0><32>"}, {2, ITEM_SNIPERRIFLE, "<46><0>\n", "<0><46>"},
        {3, ITEM_SNIPERRIFLE, "<46>", "<46>"},   {1, ITEM_KEYBOLT, "<58><0>\n", "<0><58>"},
        {2, ITEM_TASER, "<59><0>\n", "<0><59>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << ", " << c.players << " players");
        players(c.players);
        EXPECT_EQ(weaponText(c.item), kRegion.pal ? c.pal : c.jp);
    }
}

// Every slot with text now reads as 300 characters. One and three players cover the messages with
// and without slot 0.
TEST_F(Pickup, LongBankTextsAreCutNeverOverflowing) {
    s_long.assign(300, 'x');
    for (s32 players_ : {1, 3}) {
        players(players_);
        char guarded[kPickupTextLen + 16];
        // Filling with a marker makes a stray write visible. Text is written contiguously, so an
        // overrun would hit the first byte past kPickupTextLen before the others.
        std::memset(guarded, '#', sizeof guarded);
        guarded[0] = '\0';
        prepare_ammo_type_collection_text(guarded, AMMO_DYNAMITE, 3);
        EXPECT_EQ(std::strlen(guarded), kPickupTextLen - 1);
        EXPECT_EQ(guarded[kPickupTextLen], '#') << "nothing written past the buffer";
        // The previous call filled the buffer, so it is made an empty string again before the next
        // message is built.
        guarded[0] = '\0';
        generate_language_specific_text_for_weapon(guarded, ITEM_KNIFE);
        EXPECT_EQ(std::strlen(guarded), kPickupTextLen - 1);
        EXPECT_EQ(guarded[kPickupTextLen], '#');
    }
}

// ---- use button ----
TEST_F(Pickup, UseButtonRangeAndViewCone) {
    struct Case {
        const char* name;
        u8 type;
        u32 flags;
        f32 theta; // the player's view, degrees
        f32 dx, dy, dz;
        bool chosen;
    };
    // The player looks along +z at theta 0 and along -x at theta 90.
    const Case cases[] = {
        {"alarm ahead", PROPDEF_ALARM, 0, 0, 0, 0, 150, true},
        {"alarm too far", PROPDEF_ALARM, 0, 0, 0, 0, 201, false},
        {"alarm too high", PROPDEF_ALARM, 0, 0, 0, 201, 100, false},
        {"alarm just inside the cone", PROPDEF_ALARM, 0, 0, 38, 0, 100, true},   // 20.8 degrees
        {"alarm just outside the cone", PROPDEF_ALARM, 0, 0, 45, 0, 100, false}, // 24.2 degrees
        {"alarm to the left, facing left", PROPDEF_ALARM, 0, 90, -150, 0, 0, true},
        {"alarm to the right, facing left", PROPDEF_ALARM, 0, 90, 150, 0, 0, false},
        {"facing across the zero line", PROPDEF_ALARM, 0, 350, 20, 0, 150, true},
        {"an unusable object", PROPDEF_PROP, 0, 0, 0, 0, 100, false},
        {"an object flagged 0x80000", PROPDEF_PROP, PROPFLAG_00080000, 0, 0, 0, 100, true},
        {"an alarm that cannot be used", PROPDEF_ALARM, PROPFLAG_CANNOT_ACTIVATE, 0, 0, 0, 100, false},
        {"a flagged aircraft wide", PROPDEF_AIRCRAFT, PROPFLAG_00080000 | 0x20000000, 0, 300, 0, 200, true},
        {"an aircraft without the flag", PROPDEF_AIRCRAFT, PROPFLAG_00080000, 0, 300, 0, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_CurrentPlayer->vv_theta = c.theta;
        Lying thing(c.type, {{c.dx, c.dy, c.dz}});
        thing.obj().flags = c.flags;
        // This is the prop's own flags field, separate from the object flags set just above.
        thing.prop.flags = PROPFLAG_ONSCREEN;
        g_InteractProp = nullptr;
        // The return value is 1 whether or not the object is chosen; the choice is reported
        // through g_InteractProp, which is why it is cleared before each call.
        EXPECT_EQ(objTestForInteract(&thing.prop), 1);
        EXPECT_EQ(g_InteractProp == &thing.prop, c.chosen);
        // Repeats each case off screen, where even an object that was just chosen must be ignored.
        thing.prop.flags = 0;
        g_InteractProp = nullptr;
        objTestForInteract(&thing.prop);
        EXPECT_EQ(g_InteractProp, nullptr) << "off screen";
    }
    // The pointer is global and the props were local to the loop, so it must not outlive them.
    g_InteractProp = nullptr;
}

// Flag 0x80000 stops a key from being taken by walking over it and leaves it to the use button.
// propobjInteract is called directly, without the range and view test that normally selects the
// object.
TEST_F(Pickup, UsingAnObjectPicksItUpAndMarksItActivated) {
    Lying thing(PROPDEF_KEY, {{0, 0, 100}});
    thing.obj().flags = PROPFLAG_00080000;
    EXPECT_EQ(propobjInteract(&thing.prop), TICKOP_GIVETOPLAYER);
    EXPECT_TRUE(thing.obj().runtime_bitflags & RUNTIMEBITFLAG_ACTIVATED);
    EXPECT_EQ(s_shown, std::vector<std::string>{"<60>"});
}

TEST_F(Pickup, UsingAnAlarmTogglesIt) {
    // The fixture doesn't save alarm_timer, so this test restores it itself. The checks are
    // EXPECTs, which carry on after a failure and so still reach the restore.
    const s32 saved = alarm_timer;
    Lying alarm(PROPDEF_ALARM, {{0, 0, 100}});
    alarm_timer = 0;
    EXPECT_EQ(propobjInteract(&alarm.prop), TICKOP_NONE);
    EXPECT_EQ(alarm_timer, 1) << "a silent alarm starts";
    alarm_timer = 500;
    propobjInteract(&alarm.prop);
    EXPECT_EQ(alarm_timer, 0) << "a sounding one is silenced";
    EXPECT_EQ(s_sounds, (std::vector<s32>{ALARM_SWITCH_SFX, ALARM_SWITCH_SFX}));
    EXPECT_TRUE(alarm.obj().runtime_bitflags & RUNTIMEBITFLAG_ACTIVATED);
    alarm_timer = saved;
}

// ---- object queries ----
TEST_F(Pickup, TheObstacleSwitchHidesTheCollisionPolygon) {
    collision_data cd{};
    cd.edges = 4;
    cd.top = 50;
    cd.bottom = -5;
    Lying box(PROPDEF_PROP, {{0, 0, 0}});
    box.obj().ptr_allocated_collisiondata_block = &cd;
    coord2d* poly = nullptr;
    // Starting at -1 shows that the 0 expected below was really written by the call.
    s32 edges = -1;
    f32 top = 0, bottom = 0;
    sub_GAME_7F04F244(&box.prop, &poly, &edges, &top, &bottom);
    EXPECT_EQ(edges, 0) << "without flag 0x100";
    box.obj().flags = PROPFLAG_00000100;
    sub_GAME_7F04F244(&box.prop, &poly, &edges, &top, &bottom);
    EXPECT_EQ(edges, 4);
    // The result points at the polygon inside the collision block itself, so it is valid only as
    // long as that block is.
    EXPECT_EQ(poly, cd.polygon);
    EXPECT_EQ(top, 50);
    EXPECT_EQ(bottom, -5);
    // Passing 0 sets the no-obstacle state and passing 1 clears it again; the collision data stays
    // in place throughout.
    sub_GAME_7F04F218(&box.prop, 0);
    EXPECT_TRUE(box.obj().header.state & PROPSTATE_NO_OBSTACLE);
    sub_GAME_7F04F244(&box.prop, &poly, &edges, &top, &bottom);
    EXPECT_EQ(edges, 0);
    sub_GAME_7F04F218(&box.prop, 1);
    sub_GAME_7F04F244(&box.prop, &poly, &edges, &top, &bottom);
    EXPECT_EQ(edges, 4);
}

// Freeing one of a pair has to clear the link on both sides, or the survivor would still point at
// a freed weapon. The first call keeps the prop, and only the permanent one detaches it.
TEST_F(Pickup, FreeingAWeaponUnlinksItsPartner) {
    Lying right(PROPDEF_COLLECTABLE, {{0, 0, 0}});
    Lying left(PROPDEF_COLLECTABLE, {{0, 0, 0}});
    right.as<WeaponObjRecord>().dualweapon = &left.as<WeaponObjRecord>();
    left.as<WeaponObjRecord>().dualweapon = &right.as<WeaponObjRecord>();
    objFree(&right.obj(), 0, 1);
    EXPECT_EQ(right.as<WeaponObjRecord>().dualweapon, nullptr);
    EXPECT_EQ(left.as<WeaponObjRecord>().dualweapon, nullptr);
    EXPECT_EQ(right.obj().prop, &right.prop) << "kept for regeneration";
    objFreePermanently(&right.obj(), 0);
    EXPECT_EQ(right.obj().prop, nullptr);
}

// ---- ejected casings ----
TEST_F(Pickup, TheFourCasingModelsLoadInTableOrderAndTheCountersClear) {
    s_loaded.clear();
    // The counters and sound states start out nonzero, so the zeros and nulls checked later must
    // come from the init call.
    cartridges_eject = 7;
    g_gunDebKeyframeIndex = 3;
    // Any non-null address will do. No ALSoundState lives there, so the init may clear these
    // pointers but must not read through them.
    ALSoundState* someSound = reinterpret_cast<ALSoundState*>(&s_text);
    g_CasingSfxState = someSound;
    for (ALSoundState*& state : g_ImpactSfxStates) {
        state = someSound;
    }
    init_ejected_cartridges();
    // The loop below indexes four entries, so a shorter list has to stop the test here.
    ASSERT_EQ(s_loaded.size(), 4u);
    const char* names[] = {"GcartridgeZ", "GcartrifleZ", "GcartblueZ", "GcartshellZ"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(s_loaded[i].second, names[i]);
        EXPECT_EQ(s_loaded[i].first, ejected_cartridge[i].header);
        // Two null headers would pass the comparison above, so null is ruled out separately.
        EXPECT_NE(s_loaded[i].first, nullptr);
    }
    EXPECT_EQ(cartridges_eject, 0);
    EXPECT_EQ(g_gunDebKeyframeIndex, 0);
    EXPECT_EQ(g_CasingSfxState, nullptr);
    for (ALSoundState* state : g_ImpactSfxStates) {
        EXPECT_EQ(state, nullptr);
    }
}

} // namespace
