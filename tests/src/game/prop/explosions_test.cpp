// Explosions: both tables of the region, the pool of 6 (24 with the option) and the refused
// seventh, an empty prop pool, the tick's sub-steps and end, the bullet puff's smoke, damage
// cadence and closeness for objects, characters and players, the multiplayer smoke stop, the
// scorch of one player and flames kept until drawn.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/sfx.h"
#include "base/config.h"
#include "core/memp.h"
#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/prop/chrprop.h"
#include "game/prop/explosions.h"
#include "game/prop/objects.h"
#include "game/prop/roomblocks.h"
#include "game/prop/smoke.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "players.h"
#include "prop_stage.h"
#include "region.h"

namespace {

// Runs the explosion code, and the smoke and scorches it makes, against small replacements for
// what it damages and plays: a damage call appends a Hit, a sound appends its id, and tests read
// the lists. The usual path is load() for the pools, blast() for one explosion, then frame(),
// which sets the clock before explosionTick. blast() also points g_watched at the explosion, so a
// hit can carry the age at which it was dealt. load() comes before any explosion, since it resets
// the memory bank that holds the pools.
struct Hit {
    PropRecord* prop;
    f32 damage;
    s32 age;
    s32 player; // the credited player (objects, players) or -1
    // The player who was current when the damage was recorded. It and the direction are filled
    // only for players; for objects and characters they keep these defaults.
    s32 current = -1;
    f32 x = 0, z = 0;
};
std::vector<Hit> g_hits;
std::vector<s16> g_sounds;
// Points into g_ExplosionBuffer and owns nothing. While it is null, hits are noted with age -1.
Explosion* g_watched = nullptr;

s32 watchedAge() {
    return g_watched != nullptr ? g_watched->age : -1;
}

} // namespace

// What the explosions damage, noted rather than run.
void maybe_detonate_object_and_its_children(PropRecord* prop, f32 damage, coord3d* /*pos*/, s32 weapon,
                                            s32 owner) {
    EXPECT_EQ(weapon, 29);
    g_hits.push_back({prop, damage, watchedAge(), owner});
}
s32 chrlvExplosionDamage(ChrRecord* chr, coord3d* /*centre*/, f32 damage, s32 playsound) {
    EXPECT_EQ(playsound, 1);
    // The call passes only the character record, while a Hit holds a prop, so the prop is looked
    // up by its chr pointer. No credited player is passed either, hence the -1.
    for (PropRecord& p : g_Props) {
        if (p.type == PROP_TYPE_CHR && p.chr == chr) {
            g_hits.push_back({&p, damage, watchedAge(), -1});
        }
    }
    return 0;
}
// No victim is passed: the damage goes to the current player, so the explosion has to switch
// players before it calls this. The number noted here shows whether it did.
void record_damage_kills(f32 damage, f32 x, f32 z, s32 player, s32 armour) {
    EXPECT_EQ(armour, 1);
    g_hits.push_back({g_CurrentPlayer->prop, damage, watchedAge(), player, get_cur_playernum(), x, z});
}
// Returns null, so the explosion code runs on without a playing sound to follow.
ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 sound, ALSoundState** /*slot*/) {
    g_sounds.push_back(sound);
    return nullptr;
}

namespace {

constexpr bool kPal = kRegion.pal;

// Loads fresh pools for each test and afterwards puts back the clocks, the stage, the option, the
// tank flag, the damage multiplier and the player count. Props hold only raw pointers to their
// records, so the fixture owns the characters and objects that standing() makes.
class Explosions : public tst::PropStageTest {
  protected:
    void SetUp() override {
        PropStageTest::SetUp();
        saved_ = {g_ClockTimer, g_GlobalTimer};
        savedStage_ = g_CurrentStageToLoad;
        g_hits.clear();
        g_sounds.clear();
        g_watched = nullptr;
        g_ClockTimer = 1;
        g_GlobalTimer = 0;
        load(1);
    }
    void TearDown() override {
        g_ClockTimer = saved_[0];
        g_GlobalTimer = saved_[1];
        g_CurrentStageToLoad = savedStage_;
        configSetValue("Game.QoLExplosionLimit", 0);
        g_PlayerIsInTank = 0;
        g_SpExplosionDamageMult = 1.0f;
        tst::usePlayers(1);
        PropStageTest::TearDown();
    }
    // A stage load of the effect pools for that many players.
    void load(s32 players, bool more = false, s32 stage = LEVELID_BUNKER1) {
        // The bank is emptied first, which ends the life of everything allocated in it before; the
        // prop pool is then laid out anew. The option has to be set before the last call, because
        // it decides whether that call makes room for 6 explosions or 24.
        mempResetBank(MEMPOOL_STAGE);
        PropStageTest::stage(600, 8); // the prop pool and room lists live in the stage bank too
        tst::usePlayers(players);
        g_CurrentStageToLoad = stage;
        ASSERT_TRUE(configSetValue("Game.QoLExplosionLimit", more ? 1 : 0));
        alloc_explosion_smoke_casing_scorch_impact_buffers();
    }
    // An explosion at the origin in room 1 (rooms kept as given).
    Explosion* blast(s16 type, PropRecord* source = nullptr, s32 player = 0) {
        coord3d at = {{0, 0, 0}};
        u8 rooms[] = {1, 255};
        // A refused explosion gives null. An accepted one returns only 1, not its slot, so the
        // slot has to be searched for below.
        if (explosionCreate(source, &at, &tile_, type, 0, player, rooms, 1) != 1) {
            return nullptr;
        }
        for (s32 i = 0; i < g_ExplosionBufferLen; i++) {
            // Age 0 tells the new explosion from older ones that have been ticked. The loop does
            // not stop at the first match, so among several untouched explosions of one type the
            // highest slot is returned.
            if (g_ExplosionBuffer[i].prop != nullptr && g_ExplosionBuffer[i].prop->pos.x == 0.0f &&
                g_ExplosionBuffer[i].age == 0 && g_ExplosionBuffer[i].explosion_type == type) {
                g_watched = &g_ExplosionBuffer[i];
            }
        }
        return g_watched;
    }
    // One frame of t ticks for the explosion; true when it ended.
    static bool frame(Explosion* e, s32 t = 1) {
        // explosionTick takes its number of steps from g_ClockTimer, so the clock is set before
        // the call. The explosion must still be alive, because its prop is cleared when it ends.
        g_ClockTimer = t;
        g_GlobalTimer += t;
        return explosionTick(e->prop) == TICKOP_FREE;
    }
    // A prop of that type registered in room 1 at (x, y, z).
    PropRecord* standing(u8 type, f32 x, f32 y, f32 z) {
        PropRecord* p = chrpropAllocate();
        p->type = type;
        p->pos = {{x, y, z}};
        p->rooms[0] = 1;
        p->rooms[1] = kPropRoomsEnd;
        if (type == PROP_TYPE_CHR) {
            chrs_.push_back(std::make_unique<ChrRecord>());
            p->chr = chrs_.back().get();
        } else if (type != PROP_TYPE_VIEWER) {
            // Any other type except a viewer gets an object record, doors and weapons included. A
            // viewer gets none; it stands for a player's body.
            objs_.push_back(std::make_unique<ObjectRecord>());
            p->obj = objs_.back().get();
            p->obj->prop = p;
            p->obj->runtime_pos = p->pos;
        }
        chrpropRegisterRoom(p, 1);
        return p;
    }
    static s32 liveFlames(const Explosion* e) {
        s32 n = 0;
        for (const ExplosionPart& p : e->parts) {
            // A part burns while its frame is above 0; at 0 it is free to be used again.
            n += p.frame > 0 ? 1 : 0;
        }
        return n;
    }
    static s32 liveSmoke() {
        s32 n = 0;
        for (s32 i = 0; i < g_SmokeBufferLen; i++) {
            n += g_SmokeBuffer[i].prop != nullptr ? 1 : 0;
        }
        return n;
    }

    std::array<s32, 2> saved_{};
    s32 savedStage_ = 0;
    StandTile tile_{}; // a prop without a tile is in no room
    std::vector<std::unique_ptr<ChrRecord>> chrs_;
    std::vector<std::unique_ptr<ObjectRecord>> objs_;
};

// Compares table rows field by field. Only hchange, vchange and duration have a second column,
// because they are measured in ticks: type 13 grows 2 per tick for 180 ticks at 60 Hz and 2.4 for
// 150 at 50 Hz, 3 seconds either way. The ratio does not hold for each row: type 10 has 162, where
// five sixths of 170 would be about 141. The 50 Hz values therefore have to be listed, not
// calculated.
TEST_F(Explosions, BothTablesOfTheRegion) {
    struct Row {
        s32 type;
        f32 hrange, vrange, hchange60, vchange60, size, range, dmgRange;
        s16 duration60, rate;
        f32 anim;
        s16 debris;
        f32 debrisSize, scatter, hvel, vvel;
        u8 smoke, sound;
        f32 damage;
        f32 hchange50, vchange50;
        s16 duration50;
    };
    const Row rows[] = {
        {0, 0.1f, 0.1f, 0, 0, 0.1f, 0, 0, 1, 1, 1, 0, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {1, 1, 1, 0, 0, 1, 0, 0, 30, 1, 1, 10, 5, 0, 2, 6, 7, 0, 0, 0, 0, 25},
        {2, 20, 20, 0, 0, 30, 50, 50, 80, 1, 3, 40, 6, 5, 0.7f, 6, 2, 181, 0.125f, 0, 0, 67},
        {4, 60, 80, 1, 0.3f, 100, 150, 280, 120, 2, 5, 80, 8, 30, 2, 6, 1, 172, 1, 1.2f, 0.36f, 100},
        {10, 40, 40, 0.4f, 0.2f, 70, 100, 180, 170, 4, 5, 120, 6, 30, 2.5f, 6, 4, 174, 1, 0.5f, 0.24f, 162},
        {12, 70, 60, 1, 0.6f, 150, 225, 320, 180, 2, 5, 150, 6, 30, 4, 12, 5, 172, 4, 1.2f, 0.7f, 150},
        {13, 80, 60, 2, 0.7f, 200, 300, 480, 180, 2, 5, 200, 6, 30, 6, 15, 6, 173, 4, 2.4f, 0.9f, 150},
        {14, 50, 50, 0, 0, 120, 200, 400, 150, 4, 4, 150, 6, 30, 3, 6, 4, 173, 4, 0, 0, 125},
        {15, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 150, 6, 30, 2.5f, 6, 7, 170, 0, 0, 0, 1},
        {16, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 100, 6, 30, 2.5f, 6, 7, 170, 0, 0, 0, 1},
        {17, 80, 60, 15, 5, 1500, 2200, 3600, 300, 1, 2, 0, 0, 0, 0, 0, 0, 173, 4, 18, 6, 250},
        {19, 90, 75, 2.5f, 0.87f, 250, 375, 600, 180, 2, 5, 200, 6, 30, 6, 15, 6, 173, 4, 3, 1, 150},
        {20, 160, 120, 6, 2, 600, 450, 640, 60, 1, 2, 0, 0, 0, 0, 0, 0, 173, 4, 7.2f, 2.4f, 50},
    };
    for (const Row& r : rows) {
        const s_explosiontype& t = g_ExplosionTypes[r.type];
        SCOPED_TRACE(r.type);
        EXPECT_EQ(t.hrange, r.hrange);
        EXPECT_EQ(t.vrange, r.vrange);
        EXPECT_EQ(t.hchange, kPal ? r.hchange50 : r.hchange60);
        EXPECT_EQ(t.vchange, kPal ? r.vchange50 : r.vchange60);
        EXPECT_EQ(t.explosion_size, r.size);
        EXPECT_EQ(t.explosion_range, r.range);
        EXPECT_EQ(t.dmg_range, r.dmgRange);
        EXPECT_EQ(t.duration, kPal ? r.duration50 : r.duration60);
        EXPECT_EQ(t.propagationrate, r.rate);
        EXPECT_EQ(t.flareanimspeed, r.anim);
        EXPECT_EQ(t.numshrapnelbits, r.debris);
        EXPECT_EQ(t.shrapnel_size, r.debrisSize);
        EXPECT_EQ(t.shrapnel_scatter_dist, r.scatter);
        EXPECT_EQ(t.shrapnel_hvel, r.hvel);
        EXPECT_EQ(t.shrapnel_vvel, r.vvel);
        EXPECT_EQ(t.smoketype, r.smoke);
        EXPECT_EQ(t.sndID, r.sound);
        EXPECT_EQ(t.damage, r.damage);
    }
}

// Fills the pool without ticking, so no slot comes free on its own. The next call must then return
// 0 before it has any side effect.
TEST_F(Explosions, TheSeventhIsRefusedWithoutSoundAndTheOptionMakesRoomForTwentyFour) {
    for (const bool more : {false, true}) {
        load(1, more);
        const s32 slots = more ? 24 : 6;
        for (s32 i = 0; i < slots; i++) {
            ASSERT_NE(blast(2), nullptr) << i;
        }
        // The accepted explosions made sounds and shakes of their own, so both records are cleared
        // before the refused call.
        g_sounds.clear();
        g_NumExplosionEntries = 0;
        PropRecord* nextFree = g_FreeProps;
        coord3d at = {{0, 0, 0}};
        u8 rooms[] = {1, 255};
        EXPECT_EQ(explosionCreate(nullptr, &at, nullptr, 2, 0, 0, rooms, 1), 0) << more;
        EXPECT_TRUE(g_sounds.empty()) << "no sound";
        EXPECT_EQ(g_NumExplosionEntries, 0) << "no shake";
        EXPECT_EQ(g_FreeProps, nextFree) << "no prop taken";
    }
}

// Takes every prop first. A missing prop is not a refusal as a full buffer is: the call still
// returns 1, with the sound and the shake.
TEST_F(Explosions, WithoutAPropOnlyTheSoundAndTheShakeHappen) {
    std::vector<PropRecord*> taken;
    while (PropRecord* p = chrpropAllocate()) {
        taken.push_back(p);
    }
    coord3d at = {{0, 0, 0}};
    u8 rooms[] = {1, 255};
    EXPECT_EQ(explosionCreate(nullptr, &at, nullptr, EXPLOSION_DEF_STANDARD, 0, 0, rooms, 1), 1);
    EXPECT_EQ(g_sounds, std::vector<s16>{EXPLOSION_4B_SFX});
    EXPECT_EQ(g_NumExplosionEntries, 6);
    for (s32 i = 0; i < g_ExplosionBufferLen; i++) {
        EXPECT_EQ(g_ExplosionBuffer[i].prop, nullptr) << "no slot is taken";
    }
}

// A character stands at the very centre, so an empty hit list shows that type 1 does no damage,
// not that nothing was in reach. Frames of one tick let each age be seen.
TEST_F(Explosions, TheBulletPuffNeverShakesNorDamagesAndSmokesWhiteAtItsAge) {
    PropRecord* chr = standing(PROP_TYPE_CHR, 0, 0, 0);
    (void)chr;
    g_NumExplosionEntries = 0;
    Explosion* e = blast(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(g_NumExplosionEntries, 0);
    EXPECT_TRUE(g_sounds.empty());
    const s32 smokeAge = kPal ? 5 : 10; // duration - 20
    // The puff ends 16 ticks after its duration: 30 + 16 = 46 frames, or 25 + 16 = 41 at 50 Hz.
    const s32 end = (kPal ? 25 : 30) + 16;
    s32 ended = -1;
    // The limit of 60 keeps a puff that never ends from hanging the test; ended then stays at -1
    // and the check below fails.
    for (s32 f = 1; f <= 60 && ended < 0; f++) {
        const bool over = frame(e);
        if (e->age == smokeAge) {
            EXPECT_EQ(liveSmoke(), 1) << "smoke at age " << e->age;
            EXPECT_EQ(g_SmokeBuffer[0].smoke_type, 7);
        } else if (e->age < smokeAge) {
            EXPECT_EQ(liveSmoke(), 0);
        }
        if (over) {
            ended = f;
        }
    }
    EXPECT_EQ(ended, end);
    EXPECT_EQ(e->prop, nullptr) << "the slot is free";
    EXPECT_TRUE(g_hits.empty());
}

// The age rises by one per sub-step: 4 ticks bring it to 4, and a frame of 40 ticks adds only 15,
// giving 19. With the clock at 0 no step is run.
TEST_F(Explosions, ALongFrameIsAtMostFifteenSubSteps) {
    Explosion* e = blast(EXPLOSION_DEF_STANDARD);
    frame(e, 4);
    EXPECT_EQ(e->age, 4);
    frame(e, 40);
    EXPECT_EQ(e->age, 19);
    g_ClockTimer = 0;
    EXPECT_EQ(explosionTick(e->prop), TICKOP_NONE);
    EXPECT_EQ(e->age, 19) << "nothing while the clock stands";
}

TEST_F(Explosions, DamageAfterAgeSevenThenEveryQuarterDuration) {
    // Type 13: range 300 growing to 480 over its duration; a character 154 to the side.
    standing(PROP_TYPE_CHR, 154, 0, 0);
    Explosion* e = blast(EXPLOSION_DEF_STANDARD);
    for (s32 f = 0; f < 200 && e->prop != nullptr; f++) {
        frame(e);
    }
    const s32 duration = kPal ? 150 : 180;
    // Hits come at age 8 and then every quarter of the duration, in whole ticks: 180 / 4 = 45
    // gives 53, 98 and 143, and 150 / 4 = 37 gives 45, 82 and 119. A fifth would fall at 188 or
    // 156, past the duration.
    const std::vector<s32> ages = kPal ? std::vector<s32>{8, 45, 82, 119} : std::vector<s32>{8, 53, 98, 143};
    ASSERT_EQ(g_hits.size(), ages.size());
    for (size_t i = 0; i < ages.size(); i++) {
        EXPECT_EQ(g_hits[i].age, ages[i]);
        // At age 8 and 60 Hz the range is 300 + 8 * 180 / 180 = 308. The closeness is then 1 - 154
        // / 308 = 0.5, and the damage 0.5 * 0.5 * 4 = 1.
        const f32 range = 300.0f + ages[i] * 180.0f / duration;
        const f32 c = 1.0f - 154.0f / range;
        EXPECT_NEAR(g_hits[i].damage, c * c * 4.0f, 1e-4f) << ages[i];
    }
}

// Six props are placed and only the door may be hit. The explosion's own source, a regenerating
// object, a wrecked one and a weapon linked to a safe are passed over although they are close, and
// the last lies too high. The door's pos is 5000 away while its runtime_pos is 77 away, so a hit
// proves which one is used.
TEST_F(Explosions, WhatIsSparedAndHowObjectsAndPlayersAreHit) {
    PropRecord* source = standing(PROP_TYPE_OBJ, 0, 0, 0);
    PropRecord* regen = standing(PROP_TYPE_OBJ, 10, 0, 0);
    regen->timetoregen = 100;
    PropRecord* wrecked = standing(PROP_TYPE_OBJ, 10, 0, 0);
    wrecked->obj->runtime_bitflags = RUNTIMEBITFLAG_WRECKED;
    PropRecord* safe = standing(PROP_TYPE_WEAPON, 10, 0, 0);
    safe->obj->flags2 = PROPFLAG2_LINKEDTOSAFE;
    PropRecord* far = standing(PROP_TYPE_OBJ, 0, 320, 0); // above the vertical range at age 8
    PropRecord* door = standing(PROP_TYPE_DOOR, 0, 0, 77);
    door->pos = {{5000, 0, 0}}; // objects are placed by their runtime position
    Explosion* e = blast(EXPLOSION_DEF_STANDARD, source, 2);
    // The age rises at the end of a sub-step. After eight frames it is 8 with no damage done yet;
    // the ninth deals the first hit while the age still reads 8.
    for (s32 f = 0; f < 8; f++) {
        frame(e);
    }
    ASSERT_TRUE(g_hits.empty());
    frame(e);
    ASSERT_EQ(g_hits.size(), 1u) << "only the door";
    EXPECT_EQ(g_hits[0].prop, door);
    EXPECT_EQ(g_hits[0].player, 2);
    const f32 range = kPal ? 309.6f : 308.0f;
    const f32 c = 1.0f - 77.0f / range;
    // Objects use the closeness itself, not its square: 1 - 77 / 308 = 0.75 gives 3.0 at 60 Hz. A
    // factor from 1 up to 1.5 comes on top, so the result can only be held between 3.0 and 4.5.
    EXPECT_GE(g_hits[0].damage, c * 4.0f - 1e-4f);
    EXPECT_LT(g_hits[0].damage, c * 4.0f * 1.5f) << "times 1 to 1.5";
    (void)far;
}

// The victim stands 154 away, so at 60 Hz the plain damage is 1 and the expected damage equals the
// factor. The multiplier of 0.25 applies to one player alone, and the tank doubles the result in
// either mode.
TEST_F(Explosions, PlayersByDifficultyAndTank) {
    struct Case {
        s32 players;
        f32 mult;
        bool tank;
        f32 factor; // of c squared times 4
    } cases[] = {
        {1, 0.25f, false, 0.25f},
        {1, 0.25f, true, 0.5f},
        {2, 0.25f, false, 1.0f}, // the difficulty only counts alone
        {2, 0.25f, true, 2.0f},
    };
    for (const Case& k : cases) {
        load(k.players);
        g_hits.clear();
        const s32 victim = k.players - 1;
        set_cur_player(victim);
        g_PlayerIsInTank = k.tank ? 1 : 0; // read for the victim made current
        // Player 0 is current again before the ticks, so with two players the explosion has to
        // switch to the victim by itself and then back.
        set_cur_player(0);
        PropRecord* body = standing(PROP_TYPE_VIEWER, 0, 0, -154);
        g_playerPointers[victim]->prop = body;
        g_SpExplosionDamageMult = k.mult;
        Explosion* e = blast(EXPLOSION_DEF_STANDARD, nullptr, 3);
        for (s32 f = 0; f < 9; f++) {
            frame(e);
        }
        ASSERT_EQ(g_hits.size(), 1u) << k.players << k.tank;
        const f32 c = 1.0f - 154.0f / (kPal ? 309.6f : 308.0f);
        EXPECT_NEAR(g_hits[0].damage, c * c * 4.0f * k.factor, 1e-4f);
        EXPECT_EQ(g_hits[0].current, victim) << "counted as the victim's";
        EXPECT_EQ(g_hits[0].player, 3);
        EXPECT_EQ(g_hits[0].x, 0.0f);
        EXPECT_EQ(g_hits[0].z, -1.0f) << "the direction normalised";
        EXPECT_EQ(get_cur_playernum(), 0) << "switched back";
        g_PlayerIsInTank = 0;
        // The body leaves its room and the player lets go of it before the next load() resets the
        // bank it lives in.
        chrpropDeregisterRoom(body, 1);
        g_playerPointers[victim]->prop = nullptr;
    }
}

// A cloud is stopped by setting its duration to the full value for its type. With two players slot
// 0 must go from 0 to that value, with one it must stay at 0. Type 7 smoke is left alone in both.
TEST_F(Explosions, WithSeveralPlayersANewExplosionStopsTheOlderSmoke) {
    for (const s32 players : {1, 2}) {
        load(players);
        coord3d at = {{0, 0, 0}};
        u8 rooms[] = {1, 255};
        explosionCreateSmoke(&at, nullptr, 2, rooms, 1);
        explosionCreateSmoke(&at, nullptr, 7, rooms, 1);
        g_SmokeBuffer[0].duration = 0; // the second cloud stopped it already: only the blast's walk counts
        blast(EXPLOSION_DEF_STANDARD);
        EXPECT_EQ(g_SmokeBuffer[0].duration, players > 1 ? g_SmokeTypes[2].duration : 0) << players;
        EXPECT_EQ(g_SmokeBuffer[1].duration, 0) << "the bullet puff's smoke goes on";
    }
}

TEST_F(Explosions, AScorchAtHalfTheDurationForOnePlayerOnly) {
    std::vector<bg_room_data> table(kBgMaxRooms);
    bg_room_data* savedTable = g_BgRoomTable;
    // Lends the global a zeroed room table for the test. The old pointer goes back at the end,
    // before the vector frees its memory.
    g_BgRoomTable = table.data();
    for (const s32 players : {1, 2}) {
        load(players);
        Explosion* e = blast(EXPLOSION_DEF_STANDARD);
        // These fields are set by hand after creation, so the scorch has a place in room 1.
        e->unk3CD = 1;
        e->pos = {{0, 4, 0}};
        e->room = 1;
        const s32 half = (kPal ? 150 : 180) / 2;
        s32 madeAt = -1;
        for (s32 f = 0; f < half + 2; f++) {
            const s32 before = g_NumScorchEntries;
            frame(e);
            // A scorch shows as a change in the counter. Only the first is kept, with the age
            // after the tick: 90 at 60 Hz or 75 at 50 Hz. With two players madeAt stays at -1.
            if (g_NumScorchEntries != before && madeAt < 0) {
                madeAt = e->age;
            }
        }
        EXPECT_EQ(madeAt, players == 1 ? half : -1) << players;
        if (players == 1) {
            EXPECT_EQ(reinterpret_cast<Scorch*>(g_ScorchBuffer)[0].roomid, 1);
        }
    }
    g_BgRoomTable = savedTable;
}

// Ticking only adds flames, and a burnt-out one keeps its part until the second drawing pass frees
// it.
TEST_F(Explosions, FlamesNobodyDrawsStayAndDrawingFreesTheBurntOut) {
    Explosion* e = blast(EXPLOSION_DEF_STANDARD);
    // 200 ticks are enough to take every part while the explosion itself is still alive.
    for (s32 f = 0; f < 100; f++) {
        frame(e, 2);
    }
    EXPECT_EQ(liveFlames(e), kExplosionParts) << "every part is taken and none freed";
    Gfx_le buf[8] = {};
    // Getting the same pointer back shows that this pass wrote nothing to the display list.
    EXPECT_EQ(explosionRenderPropExplosion(e->prop, buf, 0), buf);
    EXPECT_EQ(liveFlames(e), kExplosionParts) << "the opaque pass frees nothing";
    explosionRenderPropExplosion(e->prop, buf, 1);
    // Type 13 flames live 15 x 5 ticks.
    for (const ExplosionPart& p : e->parts) {
        EXPECT_LE(p.frame, 75);
    }
    EXPECT_LT(liveFlames(e), kExplosionParts);
}

} // namespace

namespace {

// A bad explosion type is accepted and turned into type 0, while a bad smoke type creates no cloud
// at all. The values lie just past the end, far past it and below zero, where a plain index would
// read outside the table.
TEST_F(Explosions, TypesOutsideTheTablesReadNoFurther) {
    Explosion* e = nullptr;
    coord3d at = {{0, 0, 0}};
    u8 rooms[] = {1, 255};
    for (const s16 type : {static_cast<s16>(21), static_cast<s16>(-1), static_cast<s16>(300)}) {
        ASSERT_EQ(explosionCreate(nullptr, &at, nullptr, type, 0, 0, rooms, 1), 1) << type;
    }
    // The pool is fresh, so the three explosions sit in slots 0 to 2.
    for (s32 i = 0; i < 3; i++) {
        e = &g_ExplosionBuffer[i];
        EXPECT_EQ(e->explosion_type, 0) << "taken as the empty type 0";
    }
    for (const s16 type : {static_cast<s16>(kSmokeTypes), static_cast<s16>(-1)}) {
        explosionCreateSmoke(&at, nullptr, type, rooms, 1);
        EXPECT_EQ(g_SmokeBuffer[0].prop, nullptr) << type;
    }
}

} // namespace
