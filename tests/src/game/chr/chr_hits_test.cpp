// Shots and explosions on characters: the damage rule by part, fist angle and state, armour,
// the roll deferral, the two switches, lethal hits without a death to play, explosions, and
// the reaction table's shape. The programs' animation names are empty, so no reaction here
// plays an animation: the states and counters are what is checked. The boot's pass over the
// tables runs first: it counts the reaction lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "fixtures.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/player/items.h"
#include "game/model/modelfile.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/hitscan.h"
#include "game/stage/stage_init.h"
#include "players.h"
#include "weapon_rows.h"

namespace {

std::vector<std::pair<s32, s32>> g_registered;

} // namespace

void inc_curplayer_hitcount_with_weapon(s32 item, s32 shotregister) {
    g_registered.push_back({item, shotregister});
}

namespace {
s32 g_kills = 0;
} // namespace

// Every kill counted passes here, as it does to the synthetic programs' kill trace.
void synthTraceKill(s32 /*chrnum*/) {
    g_kills++;
}

namespace {

constexpr f32 kPi = 3.14159265f;

class ChrHits : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        initWeaponAnimGroups();
        g_AiHealthModifier = 1.0f;
        tst::neutralWeaponRows();
        g_registered.clear();
        g_kills = 0;
        std::memset(&chr_, 0, sizeof chr_);
        std::memset(&prop_, 0, sizeof prop_);
        std::memset(&model_, 0, sizeof model_);
        prop_.type = PROP_TYPE_CHR;
        prop_.chr = &chr_;
        chr_.prop = &prop_;
        chr_.model = &model_;
        chr_.maxdamage = 4.0f;
        chr_.actiontype = ACT_ATTACK; // alert
        chr_.bodynum = -1;
        configSetValue("Game.NoHitstun", 0);
        configSetValue("Game.NoKnockback", 0);
    }
    void TearDown() override {
        tst::restoreWeaponRows();
        configSetValue("Game.NoHitstun", 0);
        configSetValue("Game.NoKnockback", 0);
    }
    s32 shoot(s32 part, coord3d dir = {{0, 0, -1}}, s32 weapon = ITEM_WPPK) {
        return handles_shot_actors(&chr_, part, &dir, weapon, 1);
    }
    // The guard's model as its bare root (no hit list) in a sphere of 30, and the player's view
    // matrix the identity.
    void useRootOnlyModel(s16 numMatrices) {
        static ModelFileHeader header;
        static ModelNode root;
        static ModelRoData rootData;
        header = ModelFileHeader{};
        root = ModelNode{};
        rootData = ModelRoData{};
        root.Opcode = MODELNODE_OPCODE_HEADER;
        root.Data = &rootData;
        header.RootNode = &root;
        header.BoundingVolumeRadius = 30.0f;
        header.numMatrices = numMatrices;
        model_.obj = &header;
        model_.scale = 1.0f;
        static Mtxf identity{};
        for (int i = 0; i < 4; i++) {
            identity.m[i][i] = 1.0f;
        }
        currentPlayerSetMatrix10CC(&identity);
    }
    ChrRecord chr_;
    PropRecord prop_;
    Model model_;
};

TEST_F(ChrHits, HeadChestAndLimbKills) {
    struct Case {
        s32 part;
        s32 shots; // to kill a fresh guard (maxdamage 4) at amount 1, modifier 1
        s32 reg;
    } cases[] = {
        {HIT_HEAD, 1, SHOT_REGISTER_HEAD},       {HIT_CHEST, 2, SHOT_REGISTER_BODY},
        {HIT_PELVIS, 4, SHOT_REGISTER_BODY},     {HIT_LEFT_LEG, 4, SHOT_REGISTER_LIMB},
        {HIT_RIGHT_HAND, 4, SHOT_REGISTER_LIMB},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.part);
        for (s32 i = 1; i <= c.shots; i++) {
            EXPECT_EQ(shoot(c.part), 1);
            const bool dead = i == c.shots;
            EXPECT_EQ(chr_.actiontype, dead ? ACT_DEAD : ACT_ARGH) << "shot " << i;
        }
        EXPECT_EQ(chr_.numarghs, c.shots);
        EXPECT_TRUE(chr_.chrflags & CHRFLAG_WAS_HIT);
        EXPECT_TRUE(chr_.chrflags & CHRFLAG_WAS_DAMAGED);
        ASSERT_FALSE(g_registered.empty());
        EXPECT_EQ(g_registered[0].second, c.reg);
        // No death animation to play: dead at once, fading as a body does.
        EXPECT_EQ(chr_.act_dead.allowfade, -1);
        // A dead guard only counts further hits.
        const f32 before = chr_.damage;
        EXPECT_EQ(shoot(c.part), 1);
        EXPECT_EQ(chr_.damage, before);
    }
}

TEST_F(ChrHits, ModifierScalesOnlyThePlayersShots) {
    g_AiHealthModifier = 0.5f;
    shoot(HIT_CHEST);
    EXPECT_FLOAT_EQ(chr_.damage, 1.0f);
    handles_shot_actors(&chr_, HIT_CHEST, &chr_.fallspeed, ITEM_WPPK, 0);
    EXPECT_FLOAT_EQ(chr_.damage, 3.0f);
}

// A shot on another player's body hurts that player (an eighth of a chest shot's 2), credited to
// the one who shot, and the shooter stays current.
TEST_F(ChrHits, AShotOnAPlayersBodyHurtsThatPlayer) {
    tst::usePlayers(2);
    prop_.type = PROP_TYPE_VIEWER;
    g_playerPointers[1]->prop = &prop_;
    g_playerPlayerData[1].handicap = 1.0f;
    g_playerPointers[1]->vv_theta = 180; // facing the shot
    EXPECT_EQ(shoot(HIT_CHEST, {{0, 0, -1}}), 1);
    EXPECT_EQ(get_cur_playernum(), 0);
    EXPECT_FLOAT_EQ(g_playerPointers[1]->tolvhealth, 0.75f);
    EXPECT_FLOAT_EQ(g_playerPointers[0]->tolvhealth, 1.0f);
    EXPECT_FLOAT_EQ(g_playerPointers[1]->tolvshotspeed.z, -2.0f);
    EXPECT_EQ(chr_.damage, 0.0f);
    g_playerPointers[1]->prop = nullptr;
}

TEST_F(ChrHits, FistByAngleAndState) {
    struct Case {
        u8 action;
        coord3d dir; // the shot's travel: from the front it travels along -z towards the guard
        f32 damage;
        const char* what;
    } cases[] = {
        {ACT_ATTACK, {{0, 0, -1}}, 0.125f, "alert, front"},
        {ACT_ATTACK, {{1, 0, 0}}, 0.25f, "alert, side"},
        {ACT_ATTACK, {{-1, 0, 0}}, 0.25f, "alert, other side"},
        {ACT_ATTACK, {{0, 0, 1}}, 0.5f, "alert, back"},
        {ACT_PATROL, {{0, 0, -1}}, 1.0f, "patrolling"},
        {ACT_STAND, {{0, 0, -1}}, 1.0f, "standing"},
        {ACT_SURRENDER, {{0, 0, -1}}, 1.0f, "surrendering"},
        {ACT_ANIM, {{0, 0, -1}}, 1.0f, "AI-ordered animation"},
        {ACT_GOPOS, {{0, 0, -1}}, 1.0f, "going, unk59 0"},
    };
    for (const Case& c : cases) {
        SetUp();
        chr_.actiontype = c.action;
        chr_.maxdamage = 100.0f;
        shoot(HIT_LEFT_LEG, c.dir, ITEM_FIST);
        EXPECT_FLOAT_EQ(chr_.damage, c.damage) << c.what;
    }
    SetUp();
    chr_.actiontype = ACT_GOPOS;
    chr_.act_gopos.unk59 = 1;
    chr_.maxdamage = 100.0f;
    shoot(HIT_LEFT_LEG, {{0, 0, -1}}, ITEM_FIST);
    EXPECT_FLOAT_EQ(chr_.damage, 0.125f) << "going somewhere with unk59 set is alert";
}

TEST_F(ChrHits, PartMultipliers) {
    struct Case {
        s32 part;
        f32 damage;
    } cases[] = {{HIT_HEAD, 4},           {HIT_CHEST, 2},  {HIT_GUN, 0},      {HIT_GENERAL, 1},
                 {HIT_GENERALHALF, 0.5f}, {HIT_PELVIS, 1}, {HIT_NULL_PART, 1}};
    for (const Case& c : cases) {
        SetUp();
        chr_.maxdamage = 100.0f;
        shoot(c.part);
        EXPECT_FLOAT_EQ(chr_.damage, c.damage) << c.part;
    }
}

TEST_F(ChrHits, ArmourOnlyFlinchesAndInvincibleNeverHurts) {
    chr_.damage = -3.0f;
    EXPECT_EQ(shoot(HIT_CHEST), 0);
    EXPECT_FLOAT_EQ(chr_.damage, -1.0f);
    EXPECT_EQ(chr_.actiontype, ACT_ATTACK) << "armour left: no reaction";
    EXPECT_EQ(shoot(HIT_CHEST), 1);
    EXPECT_EQ(chr_.actiontype, ACT_ARGH);

    SetUp();
    chr_.chrflags = CHRFLAG_INVINCIBLE;
    EXPECT_EQ(shoot(HIT_HEAD), 0);
    EXPECT_EQ(chr_.damage, 0.0f);
    EXPECT_EQ(chr_.numarghs, 1);
    EXPECT_EQ(chr_.actiontype, ACT_ATTACK);
}

TEST_F(ChrHits, LethalHitWithoutADeathEntryStillKills) {
    // Row 0 (part 0), a part without a row, and a row whose deaths the region cannot play.
    for (s32 part : {s32(HIT_NULL_PART), 55, s32(HIT_CHEST)}) {
        SetUp();
        chr_.damage = 3.5f;
        shoot(part);
        EXPECT_GE(chr_.damage, chr_.maxdamage) << part;
        EXPECT_EQ(chr_.actiontype, ACT_DEAD) << part;
        EXPECT_EQ(chr_.act_dead.allowfade, -1) << part;
        EXPECT_EQ(g_kills, 1) << part;
        // A further hit on the body counts no second kill.
        shoot(part);
        EXPECT_EQ(g_kills, 1) << part;
        EXPECT_EQ(chr_.actiontype, ACT_DEAD) << part;
    }
}

TEST_F(ChrHits, RollDefersTheReactionToItsFrame) {
    // The firing-animation record: the animation slot, then unk04, two more, start and end.
    struct Record {
        void* anim;
        f32 unk04, turn, offset, start, end;
        f32 rest[13];
    };
    struct Case {
        f32 unk04, end;
        s8 oneHanded;
        f32 frame;
        bool defers;
        f32 want;
    } cases[] = {
        {76, -1, 0, 30, true, 68}, {58, -1, 0, 30, true, 50},
        {61, 40, 0, 30, true, 53}, {63, -1, 0, 62, false, 0}, // past the frame: at once
        {64, 56, 1, 30, true, 56},                            // one-handed half, unk04 above the end frame
        {58, 60, 1, 30, true, 50},                            // one-handed, unk04 below it
    };
    ModelAnimation anim{};
    anim.unk04 = 200;
    for (const Case& c : cases) {
        SetUp();
        Record rec{};
        rec.unk04 = c.unk04;
        rec.end = c.end;
        chr_.actiontype = ACT_ATTACKROLL;
        chr_.act_attackroll.animfloats = &rec;
        chr_.act_attackroll.unk35 = c.oneHanded;
        model_.anim = &anim;
        model_.animframe1 = c.frame;
        model_.endframe = -1;
        shoot(HIT_LEFT_LEG, {{0, 0, -1}});
        SCOPED_TRACE(c.unk04);
        if (c.defers) {
            EXPECT_EQ(chr_.actiontype, ACT_PREARGH);
            EXPECT_FLOAT_EQ(model_.endframe, c.want);
            EXPECT_EQ(chr_.act_preargh.unk03c, HIT_LEFT_LEG);
            EXPECT_EQ(chr_.act_preargh.unk040, ITEM_WPPK);
            EXPECT_FLOAT_EQ(chr_.act_preargh.pos.z, -1.0f);
        } else {
            EXPECT_EQ(chr_.actiontype, ACT_ARGH);
        }
    }
    // About to react: a new hit replaces the stored one and keeps the end frame.
    SetUp();
    chr_.actiontype = ACT_PREARGH;
    model_.anim = &anim;
    model_.endframe = 40;
    chr_.maxdamage = 100;
    shoot(HIT_HEAD, {{1, 0, 0}}, ITEM_AK47);
    EXPECT_EQ(chr_.actiontype, ACT_PREARGH);
    EXPECT_EQ(chr_.act_preargh.unk03c, HIT_HEAD);
    EXPECT_EQ(chr_.act_preargh.unk040, ITEM_AK47);
    EXPECT_FLOAT_EQ(model_.endframe, 40.0f);
}

TEST_F(ChrHits, NoHitstunKeepsTheActionButCountsTheHit) {
    configSetValue("Game.NoHitstun", 1);
    EXPECT_EQ(shoot(HIT_CHEST), 1);
    EXPECT_EQ(chr_.actiontype, ACT_ATTACK);
    EXPECT_FLOAT_EQ(chr_.damage, 2.0f);
    EXPECT_EQ(chr_.numarghs, 1);
    EXPECT_TRUE(chr_.chrflags & CHRFLAG_WAS_DAMAGED);
    shoot(HIT_CHEST);
    EXPECT_EQ(chr_.actiontype, ACT_DEAD) << "a lethal hit still kills";

    // No knock-back: a lethal hit pushes nobody.
    SetUp();
    configSetValue("Game.NoKnockback", 1);
    chr_.chrflags = CHRFLAG_IMPACT_ALWAYS;
    shoot(HIT_HEAD);
    EXPECT_EQ(chr_.act_die.timeextra, 0.0f);
}

TEST_F(ChrHits, NoKnockbackAvoidsKnockbackDeaths) {
    const ChrHitReaction* chest = chrHitReactionRow(HIT_CHEST);
    s32 knock = 0;
    for (s32 i = 0; i < 400; i++) {
        knock += chrPickDeathAnim(chest)->knockback;
    }
    EXPECT_GT(knock, 0) << "knock-back deaths are drawn while the switch is off";
    configSetValue("Game.NoKnockback", 1);
    for (s32 i = 0; i < 400; i++) {
        const StruckAnim* e = chrPickDeathAnim(chest);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->knockback, 0) << e->name;
    }
    // A row whose every death knocks back keeps its pick.
    const ChrHitReaction* shoulder = chrHitReactionRow(HIT_LEFT_SHOULDER);
    EXPECT_EQ(chrPickDeathAnim(shoulder)->knockback, 1);
    EXPECT_EQ(chrPickDeathAnim(chrHitReactionRow(HIT_HAT)), nullptr);
}

TEST_F(ChrHits, ExplosionAtTheGuardsOwnPosition) {
    prop_.pos = {{10, 0, 20}};
    coord3d centre = prop_.pos;
    EXPECT_EQ(chrlvExplosionDamage(&chr_, &centre, 2.0f, 0), 1);
    EXPECT_EQ(chr_.actiontype, ACT_DIE);
    EXPECT_FLOAT_EQ(chr_.damage, chr_.maxdamage);
    EXPECT_FLOAT_EQ(chr_.fallspeed.x, 0.0f);
    EXPECT_FLOAT_EQ(chr_.fallspeed.y, 0.0f);
    EXPECT_FLOAT_EQ(chr_.fallspeed.z, 10.0f) << "5 x damage along +z";
    // Sector 0: the first thud of one of entries 0 to 5.
    const f32 t = chr_.act_die.thudframe1;
    EXPECT_TRUE(t == 29 || t == 31 || t == 27) << t;
    EXPECT_EQ(chr_.act_die.thudframe2, -1.0f);
    EXPECT_EQ(chrlvExplosionDamage(&chr_, &centre, 2.0f, 0), 0) << "already dying";

    // A push whose size does not depend on the distance.
    SetUp();
    prop_.pos = {{0, 0, 0}};
    coord3d far = {{-300, 0, 0}};
    chrlvExplosionDamage(&chr_, &far, 1.0f, 0);
    EXPECT_FLOAT_EQ(chr_.fallspeed.x, 5.0f);

    // Armour absorbs it.
    SetUp();
    chr_.damage = -10.0f;
    EXPECT_EQ(chrlvExplosionDamage(&chr_, &centre, 2.0f, 0), 0);
    EXPECT_EQ(chr_.actiontype, ACT_ATTACK);
    EXPECT_FLOAT_EQ(chr_.damage, -8.0f);
}

TEST_F(ChrHits, ShotsPastAGuardCountNearMisses) {
    // A guard whose model has no hit list: the ray can only pass it by.
    useRootOnlyModel(0);
    struct Case {
        coord3d pos;
        f32 maxdist;
        u8 action;
        u8 flags;
        bool near;
        const char* what;
    } cases[] = {
        {{{0, 0, -100}}, kShotReachAll, ACT_STAND, PROPFLAG_ONSCREEN, true, "through its sphere"},
        {{{500, 0, -100}}, kShotReachAll, ACT_STAND, PROPFLAG_ONSCREEN, false, "wide of it"},
        {{{0, 0, -100}}, 50.0f, ACT_STAND, PROPFLAG_ONSCREEN, false, "stopped short of it"},
        {{{0, 0, -100}}, 90.0f, ACT_STAND, PROPFLAG_ONSCREEN, false, "reaching its sphere, not its depth"},
        {{{0, 0, -100}}, kShotReachAll, ACT_DEAD, PROPFLAG_ONSCREEN, false, "dead"},
        {{{0, 0, -100}}, kShotReachAll, ACT_STAND, 0, false, "not on screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chr_.chrflags = 0;
        chr_.numclosearghs = 0;
        chr_.actiontype = c.action;
        prop_.flags = c.flags;
        prop_.pos = c.pos;
        prop_.zDepth = 100.0f;
        ShotData shot{};
        shot.viewDir = {{0, 0, -1}};
        shot.maxdist = c.maxdist;
        chrTestHit(&prop_, &shot);
        EXPECT_EQ((chr_.chrflags & CHRFLAG_NEAR_MISS) != 0, c.near);
        EXPECT_EQ(chr_.numclosearghs, c.near ? 1 : 0);
        EXPECT_EQ(shot.hits[0].prop, nullptr);
    }
}

TEST_F(ChrHits, TheHitSphereSitsOnTheRootAsPlaced) {
    // The root drawn in line with the ray while the prop's own position lies wide, and the
    // other way round: the placed root decides.
    useRootOnlyModel(1);
    RenderPosView placed[1];
    model_.render_pos = placed;
    struct Case {
        f32 rootX, propX;
        bool near;
    } cases[] = {{0, 500, true}, {500, 0, false}};
    for (const Case& c : cases) {
        matrix_4x4_set_identity(&placed[0].mtx);
        placed[0].mtx.m[3][0] = c.rootX;
        placed[0].mtx.m[3][2] = -100.0f;
        chr_.chrflags = 0;
        chr_.numclosearghs = 0;
        chr_.actiontype = ACT_STAND;
        prop_.flags = PROPFLAG_ONSCREEN;
        prop_.pos = {{c.propX, 0, -100}};
        prop_.zDepth = 100.0f;
        ShotData shot{};
        shot.viewDir = {{0, 0, -1}};
        shot.maxdist = kShotReachAll;
        chrTestHit(&prop_, &shot);
        EXPECT_EQ(chr_.numclosearghs, c.near ? 1 : 0) << c.rootX;
    }
    model_.render_pos = nullptr;
}

TEST_F(ChrHits, YelpCyclesByBody) {
    static ModelFileHeader header{};
    ChrModelFileRecord rows[3] = {};
    rows[0] = {&header, nullptr, 1.0f, 1.0f, 0, 0, {}};
    rows[1] = {&header, nullptr, 1.0f, 1.0f, 1, 0, {}};
    ChrModelFileRecord* saved = c_item_entries;
    c_item_entries = rows;
    struct Case {
        s32 body;
        s32 female, male; // the counters after the yelp
    } cases[] = {
        {0, 1, 0}, {0, 2, 0},  {0, 0, 0}, // a female body: 13, 14, 15, then 13 again
        {1, 0, 1}, {-1, 0, 2}, {7, 0, 3}, // male, no row, a row past the table's end
    };
    female_guard_yelp_counter = 0;
    male_guard_yelp_counter = 0;
    for (const Case& c : cases) {
        chr_.bodynum = c.body;
        play_sound_for_shot_actor(&chr_);
        EXPECT_EQ(female_guard_yelp_counter, c.female) << c.body;
        EXPECT_EQ(male_guard_yelp_counter, c.male) << c.body;
    }
    male_guard_yelp_counter = 24;
    play_sound_for_shot_actor(&chr_);
    EXPECT_EQ(male_guard_yelp_counter, 0) << "158 is followed by 134";
    // Another player's body in a two-player game: its character's gender (male while the
    // character rows are not built), not the body row's.
    tst::usePlayers(2);
    prop_.type = PROP_TYPE_VIEWER;
    chr_.bodynum = 0;
    play_sound_for_shot_actor(&chr_);
    EXPECT_EQ(male_guard_yelp_counter, 1);
    EXPECT_EQ(female_guard_yelp_counter, 0);
    c_item_entries = saved;
}

TEST(ChrHitTables, ReactionRowsAndExplosionSets) {
    initWeaponAnimGroups(); // counts the lists
    struct Row {
        s32 part, puffs;
        f32 size;
        s32 back;
        f32 backSize;
        s32 deaths, flinches;
    } rows[] = {
        {0, 0, 0, 0, 0, 0, 0},     {1, 1, 17, 3, 34, 4, 2},   {2, 1, 17, 3, 39, 4, 2},
        {3, 1, 21, 3, 43, 5, 3},   {4, 1, 17, 3, 34, 4, 2},   {5, 1, 17, 3, 39, 4, 2},
        {6, 1, 21, 3, 43, 5, 3},   {7, 1, 21, 3, 52, 16, 8},  {8, 1, 21, 3, 43, 28, 6},
        {9, 1, 17, 3, 34, 4, 2},   {10, 1, 17, 3, 43, 4, 2},  {11, 1, 21, 3, 52, 4, 3},
        {12, 1, 17, 3, 34, 4, 2},  {13, 1, 17, 3, 43, 4, 2},  {14, 1, 21, 3, 52, 4, 3},
        {15, 1, 26, 3, 60, 24, 4}, {100, 1, 26, 0, 0, 16, 4}, {110, 1, 21, 0, 0, 0, 0},
    };
    s32 i = 0;
    for (const Row& r : rows) {
        const ChrHitReaction& t = g_HitReactionTable[i++];
        SCOPED_TRACE(r.part);
        EXPECT_EQ(t.hitpart, r.part);
        EXPECT_EQ(t.impactPuffCount, r.puffs);
        EXPECT_EQ(t.impactPuffSize, r.size);
        EXPECT_EQ(t.backImpactPuffCount, r.back);
        EXPECT_EQ(t.backImpactPuffSize, r.backSize);
        EXPECT_EQ(t.deathAnimCount, r.deaths);
        EXPECT_EQ(t.flinchAnimCount, r.flinches);
        for (s32 k = 0; k < t.deathAnimCount; k++) {
            EXPECT_NE(t.deathAnims[k].name, nullptr);
            EXPECT_EQ(t.deathAnims[k].struck_anim, nullptr) << "the programs list no animation";
            EXPECT_EQ(t.deathAnims[k].speed, 0.5f);
        }
        if (t.deathAnims != nullptr) {
            EXPECT_EQ(t.deathAnims[t.deathAnimCount].name, nullptr) << "the list's end";
        }
    }
    EXPECT_EQ(g_HitReactionTable[18].hitpart, -1);
    EXPECT_EQ(chrHitReactionRow(55), &g_HitReactionTable[0]) << "a part without a row";
    EXPECT_EQ(chrHitReactionRow(HIT_HAT), &g_HitReactionTable[17]);

    // The chest set: its knock-back entries are the first backward fall and the four spins.
    const ChrHitReaction& chest = g_HitReactionTable[15];
    s32 knock = 0;
    for (s32 k = 0; k < chest.deathAnimCount; k++) {
        knock += chest.deathAnims[k].knockback;
    }
    EXPECT_EQ(knock, 10);

    // Every explosion entry lies in exactly one sector.
    std::vector<s32> seen(26, 0);
    for (const ExplosionAnimSet& s : explosion_animation_table) {
        for (s32 k = 0; k < s.count; k++) {
            seen[static_cast<size_t>(s.entries[k])]++;
        }
    }
    for (s32 e = 0; e < 26; e++) {
        EXPECT_EQ(seen[static_cast<size_t>(e)], 1) << "entry " << e;
        EXPECT_EQ(D_8002E648[e].flip, e % 2) << "pairs: even unmirrored";
        EXPECT_EQ(D_8002E648[e].speed, 0.5f);
    }
    EXPECT_EQ(D_8002E648[12].endframe, 55.0f);
    EXPECT_EQ(chrAnimIdByName("death_neck"), -1) << "the programs know no animation by name";
}

} // namespace
