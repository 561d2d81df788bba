// The aiming step's horizontal aim near the target: within 1000 units it is sighted from the
// muzzle of the aiming hand, held to one side of the body; beyond, or without a muzzle, from the
// body. The test answers the muzzle query itself.
#include <gtest/gtest.h>

#include <cmath>

#include "facing_model.h"
#include "fixtures.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "players.h"

namespace {
bool s_muzzleFound = false;
s32 s_handAsked = -1;
} // namespace

// The muzzle 20 units to the guard's right (world -x for a guard facing +z) and 30 up.
s32 sub_GAME_7F02D630(ChrRecord* chr, s32 hand, coord3d* out) {
    s_handAsked = hand;
    if (!s_muzzleFound) {
        return 0;
    }
    *out = {{chr->prop->pos.f[0] - 20.0f, chr->prop->pos.f[1] + 30.0f, chr->prop->pos.f[2]}};
    return 1;
}

namespace {

TEST(AttackAim, NearTheTargetTheMuzzleSightsItAndFarAwayTheBody) {
    struct Case {
        const char* what;
        f32 distance;
        bool muzzle;
        s32 right, left;
        f32 aim;
        s32 hand;
    };
    // atan2(20, 500) and atan2(20, 900): the muzzle line turned in toward the target.
    const Case cases[] = {
        {"500 ahead, the right hand's muzzle", 500.0f, true, 1, 0, 0.039978687f, 0},
        {"900 ahead, the left hand's muzzle", 900.0f, true, 0, 1, 0.022218565f, 1},
        {"500 ahead, no muzzle", 500.0f, false, 1, 0, 0.0f, 0},
        {"1200 ahead, beyond the muzzle's reach", 1200.0f, true, 1, 0, 0.0f, -1},
    };
    tst::setUpMemoryBanks();
    tst::usePlayers(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tst::FacingModel facing;
        ChrRecord chr{};
        PropRecord prop{}, player{};
        prop.type = PROP_TYPE_CHR;
        prop.chr = &chr;
        chr.prop = &prop;
        chr.model = &facing.model;
        facing.model.chr = &chr;
        chr.actiontype = ACT_RUNPOS; // aims at the player
        player.type = PROP_TYPE_VIEWER;
        player.pos = {{0.0f, 0.0f, c.distance}};
        PropRecord* saved = g_CurrentPlayer->prop;
        g_CurrentPlayer->prop = &player;
        const s32 timer = g_GlobalTimer;
        g_GlobalTimer = 0; // no sway at chr 0, tick 0
        weapon_firing_animation_table rec{};
        rec.max_left = 0.5f;
        rec.max_right = -0.5f;
        s_muzzleFound = c.muzzle;
        s_handAsked = -1;
        EXPECT_EQ(chrlvUpdateAimendsideback(&chr, &rec, c.left, c.right, 1.0f), 1);
        EXPECT_NEAR(chr.aimendsideback, c.aim, 1e-6f);
        EXPECT_EQ(s_handAsked, c.hand);
        g_CurrentPlayer->prop = saved;
        g_GlobalTimer = timer;
    }
}

} // namespace
