/*
 * Drives the pool of spent casings through creation, ejection, the per-tick update and drawing,
 * and checks each result against values worked out in the test. The fixture resets the state these
 * calls share: the player's hands, the pool, the tick count, the sound handle and the sound
 * observer. Expected random values are read ahead from a copy of the seed, so they must be taken
 * before the call that draws them. Where the two regions differ, in tick length and matrix size,
 * the tests choose by kRegion.pal.
 */
#pragma once
// Spent casings in both regions: the pool's limit, one player only, the ejection's random
// values, the fall and landing, and the tinkle held back while a gun fires. Each region's test
// file includes this.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/random.h"
#include "game/math/matrix.h"
#include "game/model/modelfile.h"
#include "game/player/casings.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "game/stage/lv.h"
#include "players.h"
#include "region.h"

namespace casings {

// Sounds reported by the casing code through g_CasingSoundObserver, in order. These definitions
// are not inline, so only one source file of a program can include this header.
std::vector<s32> g_sounds;
void noteSound(s32 sound) {
    g_sounds.push_back(sound);
}

// Gives the value the game's generator will return after `ahead` more draws, 0 being the very
// next. It advances a copy of the seed, so looking ahead does not disturb the sequence.
u32 peek(int ahead) {
    u64 s = g_randomSeed;
    u32 v = 0;
    for (int i = 0; i <= ahead; i++) {
        v = randomGetNextFrom(&s);
    }
    return v;
}
// The same draw scaled by 1 / 2^32 to the range from 0 to 1.
f32 peek01(int ahead) {
    return static_cast<f32>(peek(ahead)) * (1.0f / 4294967296.0f);
}

// A slot is in use exactly while its header is set; landing clears it.
s32 inFlight() {
    s32 n = 0;
    for (const CasingRecord& c : g_Casings) {
        n += c.header != nullptr;
    }
    return n;
}

struct Casings : ::testing::Test {
    player* p = nullptr;
    ModelFileHeader model{};
    Casings() {
        tst::usePlayers(1);
        p = g_CurrentPlayer;
        p->hands[0] = p->hands[1] = hand{};
        for (CasingRecord& c : g_Casings) {
            c = {};
        }
        g_CasingSfxState = nullptr;
        g_sounds.clear();
        g_CasingSoundObserver = noteSound;
        g_ClockTimer = 1;
        // Equal matrices for this tick and the previous one mean a gun at rest, so no movement is
        // added to an ejected casing.
        matrix_4x4_set_identity(&p->hands[0].throw_item_pos_related);
        p->hands[0].throw_item_pos_related_prev = p->hands[0].throw_item_pos_related;
    }
    ~Casings() override {
        // The observer, the tick count and the pool are globals that outlive the fixture. Slots
        // still in use would also keep pointing at its model.
        g_CasingSoundObserver = nullptr;
        g_ClockTimer = 1;
        for (CasingRecord& c : g_Casings) {
            c = {};
        }
    }
    // Puts a casing at height y, with a sideways speed of 1 so that horizontal travel is easy to
    // read, and its own floor height.
    CasingRecord* dropAt(f32 y, f32 vy, f32 floor) {
        Mtxf m;
        matrix_4x4_set_identity(&m);
        m.m[3][1] = y;
        CasingRecord* c = casingCreate(&model, &m);
        c->vel = {{1.0f, vy, 0.0f}};
        c->floor_y_pos = floor;
        return c;
    }
};

TEST_F(Casings, TwentyFirstCasingIsRefused) {
    Mtxf m;
    matrix_4x4_set_identity(&m);
    for (int i = 0; i < kCasingCount; i++) {
        EXPECT_NE(casingCreate(&model, &m), nullptr) << i;
    }
    EXPECT_EQ(casingCreate(&model, &m), nullptr);
    EXPECT_EQ(inFlight(), 20);
    // A landed one frees its slot for the next.
    g_Casings[7].pos.y = -1.0f;
    g_Casings[7].vel = {{0, 0, 0}};
    update_bullet_casing(&g_Casings[7]);
    // The other 19 slots are still taken, so the new casing can only land in slot 7.
    EXPECT_EQ(casingCreate(&model, &m), &g_Casings[7]);
}

TEST_F(Casings, CreatedAtTheMatrixNotTurning) {
    Mtxf m;
    matrix_4x4_set_rotation_around_y(0.5f, &m);
    m.m[3][0] = 1, m.m[3][1] = 2, m.m[3][2] = 3;
    CasingRecord* c = casingCreate(&model, &m);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->header, &model);
    EXPECT_FLOAT_EQ(c->pos.x, 1);
    EXPECT_FLOAT_EQ(c->pos.z, 3);
    EXPECT_FLOAT_EQ(c->rot_mtx.m[0][0], std::cos(0.5f));
    // The matrix's rotation becomes the casing's attitude, while its turn per tick starts as the
    // identity.
    EXPECT_FLOAT_EQ(c->rot_velocity_mtx.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(c->rot_velocity_mtx.m[2][0], 0.0f);
}

TEST_F(Casings, NoneInAMultiplayerGameNorForItemsWithoutACasing) {
    p->hands[0].weaponnum = ITEM_WPPK;
    // Makes sure the weapon does have a casing, or the refusal with two players would prove
    // nothing.
    ASSERT_NE(get_ptr_item_statistics(ITEM_WPPK)->ptr_cartridge_struct, nullptr);
    tst::usePlayers(2);
    g_CurrentPlayer->hands[0].weaponnum = ITEM_WPPK;
    sub_GAME_7F068508(0, 0.0f);
    EXPECT_EQ(inFlight(), 0);
    // Changing the number of players may change the current one, so the pointer is taken again and
    // the hand set up afresh.
    tst::usePlayers(1);
    p = g_CurrentPlayer;
    p->hands[0] = hand{};
    matrix_4x4_set_identity(&p->hands[0].throw_item_pos_related);
    p->hands[0].throw_item_pos_related_prev = p->hands[0].throw_item_pos_related;
    p->hands[0].weaponnum = ITEM_FIST;
    sub_GAME_7F068508(0, 0.0f);
    EXPECT_EQ(inFlight(), 0);
    p->hands[0].weaponnum = 200; // no row: nothing, no crash
    sub_GAME_7F068508(0, 0.0f);
    EXPECT_EQ(inFlight(), 0);
    // The counterpart to the refusals: the same call with one player and a weapon that has a
    // casing does eject, and its second argument becomes the floor height.
    p->hands[0].weaponnum = ITEM_WPPK;
    sub_GAME_7F068508(0, -50.0f);
    ASSERT_EQ(inFlight(), 1);
    EXPECT_FLOAT_EQ(g_Casings[0].floor_y_pos, -50.0f);
}

TEST_F(Casings, EjectionDrawsItsRandomValuesInOrder) {
    struct Case {
        s32 item;
        f32 x0, y0, xStep, yStep; // x = -(x0 + r x0/xStep), y = y0 + r y0/yStep
    };
    const Case cases[] = {
        {ITEM_WPPK, 0.5333333f, 2.5f, 16.0f, 16.0f},
        {ITEM_GOLDWPPK, 0.5333333f, 2.5f, 16.0f, 16.0f},
        {ITEM_AK47, 1.4166666f, 1.6666666f, 8.0f, 8.0f},
    };
    // A tick in the split's units: the 50 Hz program's tick is longer.
    const f32 perTick = kRegion.pal ? 931050.0f : 775875.0f;
    g_ClockTimer = 0; // no gun movement term
    for (const Case& c : cases) {
        for (CasingRecord& k : g_Casings) {
            k = {};
        }
        p->hands[0].weaponnum = c.item;
        randomSetSeed(777);
        // Draws 0 and 1 give the two speeds, 2 to 4 the angles, which are skipped here, and 5 and
        // 6 the split. Draw 7 must still be unused after the call.
        const f32 vx = -(c.x0 + peek01(0) * c.x0 / c.xStep);
        const f32 vy0 = c.y0 + peek01(1) * c.y0 / c.yStep;
        const u32 a = peek(5);
        const u32 b = peek(6);
        // The casing starts a random part of its fall ahead. The modulus is 1410681 plus up to
        // about a quarter of it, from the top byte of b, so at 775875 per tick d stays below
        // roughly 2.3 ticks.
        const f32 d = static_cast<f32>(a % (1410681u + (((b >> 24) * 1410681u) >> 10))) / perTick;
        const f32 vy = vy0 - 0.2777778f * d;
        const u32 eighth = peek(7);
        sub_GAME_7F068508(0, -100.0f);
        ASSERT_EQ(inFlight(), 1) << c.item;
        const CasingRecord& k = g_Casings[0];
        EXPECT_NEAR(k.vel.x, vx, 1e-5f) << c.item;
        EXPECT_NEAR(k.vel.y, vy, 1e-5f) << c.item;
        EXPECT_FLOAT_EQ(k.vel.z, 0.0f) << c.item;
        EXPECT_NEAR(k.pos.x, vx * d, 1e-5f) << c.item;
        // Under constant gravity the height gained is the mean of the first and last speed times
        // the time.
        EXPECT_NEAR(k.pos.y, (vy0 + vy) * 0.5f * d, 1e-5f) << c.item;
        EXPECT_EQ(randomGetNext(), eighth) << c.item; // two speeds, three angles, the split
    }
}

TEST_F(Casings, GunMovementAddsToTheVelocity) {
    p->hands[0].weaponnum = ITEM_AK47;
    // The gun has moved 30 units since the previous matrix, over 3 ticks, which adds 10 per tick
    // to the casing's own speed.
    p->hands[0].throw_item_pos_related.m[3][0] = 30.0f;
    g_ClockTimer = 3;
    randomSetSeed(5);
    const f32 vx = -(1.4166666f + peek01(0) * 1.4166666f / 8.0f);
    sub_GAME_7F068508(0, -100.0f);
    ASSERT_EQ(inFlight(), 1);
    EXPECT_NEAR(g_Casings[0].vel.x, vx + 10.0f, 1e-5f);
}

TEST_F(Casings, FallsAndTumblesEachTick) {
    CasingRecord* c = dropAt(10.0f, 0.0f, 0.0f);
    Mtxf spin;
    matrix_4x4_set_rotation_around_y(0.25f, &spin);
    // Copied element by element because the casing's matrix is 3 by 3 in the one region and 4 by 4
    // in the other.
    for (int r = 0; r < (kRegion.pal ? 3 : 4); r++) {
        for (int i = 0; i < (kRegion.pal ? 3 : 4); i++) {
            c->rot_velocity_mtx.m[r][i] = spin.m[r][i];
        }
    }
    g_ClockTimer = 2;
    update_bullet_casing(c);
    // vy' = -0.5555556; y = 10 + (0 - 0.5555556) / 2 * 2; x = 2.
    EXPECT_NEAR(c->vel.y, -0.5555556f, 1e-6f);
    EXPECT_NEAR(c->pos.y, 9.4444444f, 1e-5f);
    EXPECT_FLOAT_EQ(c->pos.x, 2.0f);
    EXPECT_NEAR(c->rot_mtx.m[0][0], std::cos(0.5f), 1e-6f); // turned twice
    EXPECT_EQ(c->header, &model);
}

// The slot must be freed in every case, even in a frame without ticks. Only the sound depends on
// the hands' states, the handle and the tick count.
TEST_F(Casings, LandingFreesTheSlotAndTinklesUnlessAGunFires) {
    struct Case {
        const char* what;
        s32 ticks;
        s32 rightState, leftState;
        bool handleBusy;
        size_t sounds;
    };
    const Case cases[] = {
        {"lands", 1, GUN_ANIM_STATE_IDLE, GUN_ANIM_STATE_IDLE, false, 1},
        {"right hand firing", 1, GUN_ANIM_STATE_FIRE, GUN_ANIM_STATE_IDLE, false, 0},
        {"left hand firing", 1, GUN_ANIM_STATE_IDLE, GUN_ANIM_STATE_FIRE, false, 0},
        {"handle still playing", 1, GUN_ANIM_STATE_IDLE, GUN_ANIM_STATE_IDLE, true, 0},
        {"frame without ticks", 0, GUN_ANIM_STATE_IDLE, GUN_ANIM_STATE_IDLE, false, 0},
    };
    for (const Case& c : cases) {
        g_sounds.clear();
        p->hands[0].weapon_action_state = c.rightState;
        p->hands[1].weapon_action_state = c.leftState;
        // The model's address serves only as a non-null handle, meaning that the last tinkle has
        // not finished.
        g_CasingSfxState = c.handleBusy ? reinterpret_cast<ALSoundState*>(&model) : nullptr;
        CasingRecord* k = dropAt(-1.0f, 0.0f, 0.0f); // already below its floor
        g_ClockTimer = c.ticks;
        update_bullet_casings();
        EXPECT_EQ(k->header, nullptr) << c.what;
        EXPECT_EQ(g_sounds.size(), c.sounds) << c.what;
        if (c.sounds) {
            EXPECT_EQ(g_sounds[0], 122) << c.what;
        }
    }
    g_CasingSfxState = nullptr;
}

// The fixture's model is empty, with nothing loaded, so drawing must skip the casing and return
// the list pointer unchanged.
TEST_F(Casings, UnloadedModelsLandUndrawn) {
    dropAt(10.0f, 0.0f, 0.0f);
    Gfx_le buf[4] = {};
    EXPECT_EQ(gunRenderCasings(buf), buf);
}

} // namespace casings
