// The boot- and stage-time initialisers: the texture pool's size, the effect pools, the slot
// counts, the random lists and the animation entry tables.
#include "game/chr/chr_body.h"
#include "game/stage/stage_init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "core/memp.h"
#include "core/token.h"
#include "fixtures.h"
#include "game/chr/aisound.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrlv_speeds.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrslots.h"
#include "game/player/casings.h"
#include "game/player/player.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/explosions.h"
#include "game/prop/smoke.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "game/menu/menu.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/title_matrices.h"
#include "game/prop/monitor.h"
#include "game/prop/object_pools.h"
#include "game/stage/setup_place.h"
#include "game/tex/tex.h"
#include "game/tex/texdecode.h"
#include "game/tex/texpool.h"
#include "kernel/port_addr.h"
#include "mods/rommod.h"
#include "region.h"
#include "players.h"

namespace {

// Fixture for the initialisers, which keep their results in process-wide globals. Each test starts
// from freshly set up memory banks, one player and a texture pool size of 0, and TearDown puts
// back the globals that outlive a test, so no test sees the tokens, stage or setting of the one
// before it.
class StageInitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        savedStage_ = g_CurrentStageToLoad;
        // set_mt_tex_alloc falls back on the size already held here when no usable token is given,
        // so a size left by another test would pass for this one's last size.
        g_TexPoolBytes = 0;
    }
    void TearDown() override {
        tokenSetString("");
        g_CurrentStageToLoad = savedStage_;
        g_TexPoolBytes = 0;
        configSetValue("Game.QoLExplosionLimit", 0);
        tst::usePlayers(1);
    }
    // Measures the buffer really allocated, in bytes, as opposed to the size recorded in
    // g_TexPoolBytes. The end pointer is cast to bytes so that both sides of the subtraction have
    // the same unit.
    static s32 poolBytes() {
        return static_cast<s32>(reinterpret_cast<u8*>(ptr_texture_alloc_start.end) -
                                ptr_texture_alloc_start.start);
    }
    s32 savedStage_ = 0;
};

// Each row is one stage load after the one before it: the size stays until a usable token.
TEST_F(StageInitTest, TexturePoolSizeFromTheMtToken) {
    // The order of the rows matters, because a refused or absent token is expected to give the
    // size of the row above. The token counts KiB: 2048 x 1024 = 2097152, 0x10 is 16 and gives
    // 16384, and 64 gives 65536.
    struct Case {
        const char* tokens;
        s32 bytes;
    } cases[] = {
        {"-level_09 -mt2048", 2097152},
        {"-level_09", 2097152}, // no token: the last size stays
        {"-mt0x10", 16384},     // base 0: hexadecimal
        {"-mt0", 16384},        // not positive: kept
        {"-mt-8", 16384},
        {"-mtabc", 16384},
        {"-mt999999999", 16384}, // more than the stage bank holds
        {"-mt64", 65536},
    };
    for (const Case& c : cases) {
        // Gives back the pool of the row before. Without it the 2 MiB pools of the first two rows
        // would add up in the stage bank.
        mempResetBank(MEMPOOL_STAGE);
        tokenSetString(c.tokens);
        // A stale count, which has to go back to 0 on every row, also where the token is refused
        // and the old size is kept.
        g_TexCacheCount = 5;
        set_mt_tex_alloc();
        EXPECT_EQ(g_TexPoolBytes, c.bytes) << c.tokens;
        // The recorded size and the buffer are checked apart: a kept size must still lead to a
        // pool of that size after the bank was reset.
        EXPECT_EQ(poolBytes(), c.bytes) << c.tokens;
        EXPECT_EQ(g_TexCacheCount, 0);
    }
}

TEST_F(StageInitTest, TexturePoolTraceLine) {
    // This is the 9 in the expected "stage=9".
    g_CurrentStageToLoad = LEVELID_BUNKER1;
    struct Case {
        const char* tokens;
        bool trace;
        // The line up to the opening bracket; what follows are addresses that differ from run to
        // run. Empty means that no line may appear. The last row has no token and relies on the 4
        // x 1024 = 4096 bytes set by the rows before it.
        std::string head;
    } cases[] = {
        {"-mt4", false, ""},
        {"-mt4", true, "D85TEX stage=9 texpool bytes=4096 (-mt token present) range=["},
        {"", true, "D85TEX stage=9 texpool bytes=4096 (-mt token ABSENT) range=["},
    };
    for (const Case& c : cases) {
        mempResetBank(MEMPOOL_STAGE);
        tokenSetString(c.tokens);
        if (c.trace) {
            // The first row runs without the variable and the second with it, in one process, so
            // the test needs the switch to be looked up at each call and not remembered from the
            // first.
            setenv("QF_D85TEX", "1", 1);
        }
        testing::internal::CaptureStderr();
        set_mt_tex_alloc();
        const std::string err = testing::internal::GetCapturedStderr();
        // Unset before the checks: a failing ASSERT leaves the test at once and would otherwise
        // leave the trace on for the tests after it.
        unsetenv("QF_D85TEX");
        const size_t at = err.find("D85TEX");
        if (c.head.empty()) {
            EXPECT_EQ(at, std::string::npos);
            continue;
        }
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.substr(at, c.head.size()), c.head);
        // The range is the pool's own buffer, 4096 bytes wide.
        void* lo = nullptr;
        void* hi = nullptr;
        // Reads the two addresses that follow the head. The 2 counts the converted pointers; the
        // closing parenthesis in the format adds nothing to it.
        ASSERT_EQ(std::sscanf(err.c_str() + at + c.head.size(), "%p..%p)", &lo, &hi), 2);
        EXPECT_EQ(static_cast<u8*>(hi) - static_cast<u8*>(lo), 4096);
        EXPECT_EQ(lo, static_cast<void*>(ptr_texture_alloc_start.start));
    }
}

TEST_F(StageInitTest, EffectPoolsByPlayersStageAndSetting) {
    // The particles are 200 shared among the players, and halved again in the rows for Streets and
    // Depot: two players get 200 / 2 / 2 = 50, while four on Bunker 1 get 200 / 4 = 50 without the
    // halving. The setting raises explosions from 6 to 24 and smoke from 20 to 40 whatever the
    // player count, and the rows with several players have no scorch marks.
    struct Case {
        s32 players, stage;
        bool qol;
        s32 explosions, smoke, particles;
        bool scorch;
    } cases[] = {
        {1, LEVELID_BUNKER1, false, 6, 20, 200, true},
        {1, LEVELID_BUNKER1, true, 24, 40, 200, true},
        {2, LEVELID_STREETS, false, 6, 20, 50, false},
        {3, LEVELID_DEPOT, false, 6, 20, 33, false}, // 200 / 3 = 66, halved
        {4, LEVELID_BUNKER1, true, 24, 40, 50, false},
    };
    for (const Case& c : cases) {
        mempResetBank(MEMPOOL_STAGE);
        tst::usePlayers(c.players);
        g_CurrentStageToLoad = c.stage;
        ASSERT_TRUE(configSetValue("Game.QoLExplosionLimit", c.qol ? 1 : 0));
        // Leftovers of a previous stage: both entry counts must return to 0 and the damage
        // multiplier to 1.
        g_NumExplosionEntries = 9;
        g_NumScorchEntries = 3;
        g_SpExplosionDamageMult = 4.0f;
        alloc_explosion_smoke_casing_scorch_impact_buffers();
        EXPECT_EQ(g_ExplosionBufferLen, c.explosions) << c.players << " " << c.stage;
        EXPECT_EQ(g_SmokeBufferLen, c.smoke);
        EXPECT_EQ(max_particles, c.particles);
        // For several players the pointer must be null, not merely unused: the second row leaves a
        // buffer here that the third row's call has to clear.
        EXPECT_EQ(g_ScorchBuffer != nullptr, c.scorch);
        EXPECT_EQ(g_NumExplosionEntries, 0);
        EXPECT_EQ(g_NumScorchEntries, 0);
        EXPECT_EQ(g_SpExplosionDamageMult, 1.0f);
        // The slots are kExplosionSlotBytes apart, so the address is worked out in bytes and not
        // by indexing ExplosionRecord. A null prop marks a free slot.
        for (s32 i = 0; i < c.explosions; i++) {
            EXPECT_EQ(reinterpret_cast<ExplosionRecord*>(reinterpret_cast<u8*>(g_ExplosionBuffer) +
                                                         i * kExplosionSlotBytes)
                          ->prop,
                      nullptr);
        }
        // Decals start free: room -1 in each record's first half-word.
        for (s32 i = 0; c.scorch && i < kScorchCount; i++) {
            s16 room;
            // Copied out because the buffer is addressed as raw bytes. The loop condition tests
            // c.scorch first, so a null buffer is never read.
            std::memcpy(&room, g_ScorchBuffer + i * kScorchBytes, sizeof room);
            EXPECT_EQ(room, -1) << i;
        }
        ASSERT_NE(g_BulletImpactBuffer, nullptr);
        for (s32 i = 0; i < kImpactCount; i++) {
            s16 room;
            std::memcpy(&room, g_BulletImpactBuffer + i * kImpactBytes, sizeof room);
            EXPECT_EQ(room, -1) << i;
        }
        ASSERT_NE(g_FlyingParticlesBuffer, nullptr);
        // Runs to this row's own particle count, since the buffer shrinks with the number of
        // players; with three it holds 33 records. The age is the first word of a record.
        for (s32 i = 0; i < c.particles; i++) {
            s32 age;
            std::memcpy(&age, g_FlyingParticlesBuffer + i * kParticleBytes, sizeof age);
            EXPECT_EQ(age, 0);
        }
    }
}

TEST_F(StageInitTest, CharacterAndInventorySlots) {
    // The slots are the stage's guards plus 10 spare ones, so a stage without guards still has 10.
    struct Case {
        s32 guards, chrSlots;
    } cases[] = {{0, 10}, {12, 22}};
    for (const Case& c : cases) {
        // The last stage's slots are stale: the tick's own state is reset (rate and the debug
        // animation switches), no model is visited.
        animation_rate = 0.5f;
        D_8002C904 = 1;
        D_8002C90C = 1;
        D_8002C910 = 3;
        g_AnimationTablePointerCountRelated = 7;
        ChrRecord stale{};
        // Not a usable address: if init_guards followed the model of an old slot, the test would
        // crash here instead of passing unnoticed.
        stale.model = reinterpret_cast<Model*>(16);
        // The record lives on the stack for this pass only, so the allocation below has to point
        // g_ChrSlots elsewhere before the pass ends.
        g_ChrSlots = &stale;
        g_NumChrSlots = 1;
        init_guards();
        EXPECT_EQ(animation_rate, 1.0f);
        EXPECT_EQ(D_8002C904, 0);
        EXPECT_EQ(D_8002C90C, 0);
        EXPECT_EQ(D_8002C910, 0);
        EXPECT_EQ(g_AnimationTablePointerCountRelated, 0);
        EXPECT_EQ(g_NumChrSlots, 0);
        alloc_init_GUARDdata_entries(c.guards);
        ASSERT_EQ(g_NumChrSlots, c.chrSlots);
        ASSERT_NE(g_ChrSlots, nullptr);
        for (s32 i = 0; i < g_NumChrSlots; i++) {
            EXPECT_EQ(g_ChrSlots[i].model, nullptr);
        }
    }
    // A stale item count; the new inventory must start empty, with room for the 5 extra items on
    // top of 30.
    g_CurrentPlayer->equipcuritem = 4;
    alloc_additional_item_slots(5);
    EXPECT_EQ(g_CurrentPlayer->equipmaxitems, 35);
    EXPECT_NE(g_CurrentPlayer->p_itemcur, nullptr);
    EXPECT_EQ(g_CurrentPlayer->ptr_inventory_first_in_cycle, nullptr);
    EXPECT_EQ(g_CurrentPlayer->equipcuritem, 0);

    g_CurrentPlayer->equipallguns = 1;
    // Taken by reference, so that the stale time lands in the player's own entries. The reset
    // value is -1, not 0.
    for (gunheld& g : g_CurrentPlayer->gunheldarr) {
        g.totaltime = 300;
    }
    reinit_gunheld_totaltime();
    EXPECT_EQ(g_CurrentPlayer->equipallguns, 0);
    for (const gunheld& g : g_CurrentPlayer->gunheldarr) {
        EXPECT_EQ(g.totaltime, -1);
    }
}

TEST_F(StageInitTest, RandomListsAreCountedToTheirEnd) {
    // The lists end at -1. The 7 behind the end must not be counted, which leaves 3; a list that
    // starts with -1 and a null list both count 0.
    s32 bodies[] = {3, 1, 4, -1, 7};
    s32 males[] = {-1};
    s32* const saved[3] = {list_of_bodies, random_male_heads, random_female_heads};
    list_of_bodies = bodies;
    random_male_heads = males;
    random_female_heads = nullptr;
    reset_counter_rand_body_head();
    EXPECT_EQ(num_bodies, 3);
    EXPECT_EQ(num_male_heads, 0);
    EXPECT_EQ(num_female_heads, 0);
    // Picks from the lists by the counts just made, so it has to come after them. The body index
    // must lie in 0 to 2, and an empty list of heads must give index 0 rather than a remainder by
    // 0.
    bodiesReset(LEVELID_BUNKER1);
    EXPECT_GE(current_random_body, 0);
    EXPECT_LT(current_random_body, 3);
    EXPECT_EQ(current_random_male_head, 0);
    // The globals point at arrays on this test's stack, so they are put back before it returns,
    // and the lists are counted again to make the counts match them.
    list_of_bodies = saved[0];
    random_male_heads = saved[1];
    random_female_heads = saved[2];
    reset_counter_rand_body_head();
}

// The program carries no animation offsets: at boot every firing group and the walking and
// rolling attacks resolve to no records, and no movement animation has a speed.
TEST_F(StageInitTest, TheProgramsFiringTablesResolveEmpty) {
    // The firing groups are resolved against the animation table, so it is loaded first.
    alloc_load_expand_ani_table();
    init_weapon_animation_groups_maybe();
    for (anim_group_info** table :
         {ptr_rifle_firing_animation_groups, ptr_pistol_firing_animation_groups,
          ptr_doubles_firing_animation_groups, ptr_crouched_rifle_firing_animation_groups,
          ptr_crouched_pistol_firing_animation_groups, ptr_crouched_doubles_firing_animation_groups}) {
        for (s32 k = 0; k < kFiringSectors; k++) {
            ASSERT_NE(table[k], nullptr);
            // A length of 0 is a group that was counted and found empty; -1 would mean that the
            // boot's pass had not reached it.
            EXPECT_EQ(table[k]->len, 0) << k;
        }
    }
    EXPECT_EQ(g_WalkFireAnimCount, 0);
    EXPECT_EQ(g_RollFireAnimCount, 0);
    // The record that ends an empty table must give no animation, not the address that offset 0
    // would yield.
    EXPECT_EQ(chrlvFiringRecordAnimation(&g_WalkFireAnims[0]), nullptr);
    for (const MovementAnimSpeed& m : g_MovementAnimSpeeds) {
        EXPECT_EQ(*m.average, 0.0f) << m.name;
    }
}

// Two animation records in a table in console memory: 64 bytes each, the first word the frame
// data's cartridge offset, the words at 8 and 16 offsets into the table.
TEST_F(StageInitTest, AnimationEntriesBecomeConsoleAddresses) {
    // Taken from a memory bank and not from the test's own stack because the entries become 32-bit
    // console addresses; the check of osPhysicalToVirtual below makes sure that such an address
    // leads back to this buffer.
    auto* table = static_cast<u8*>(mempAllocAlignedInBank(256, MEMPOOL_PERMANENT, 16));
    ASSERT_NE(table, nullptr);
    std::memset(table, 0, 256);
    auto word = [&](u32 at) -> u32& { return *reinterpret_cast<u32*>(table + at); };
    // Puts both records back to table offsets. The walk changes them in place, so a second walk
    // without this would add the base and the cartridge start twice.
    auto fill = [&] {
        word(64) = 5;
        word(72) = 100;
        word(80) = 200;
        word(128) = 6;
        word(136) = 8;
        word(144) = 16;
    };
    fill();
    u8* const savedTable = ptr_animation_table;
    const u32 savedSize = ptr_animation_table_size;
    const u32 savedRom = animationEntriesRomStart;
    ptr_animation_table = table;
    ptr_animation_table_size = 256;
    // A made-up start of the frame data, easy to recognise in the results: the offsets 5 and 6
    // must become 0x1005 and 0x1006.
    animationEntriesRomStart = 0x1000;
    const u32 base = osVirtualToPhysical(table);
    ASSERT_EQ(osPhysicalToVirtual(base), table);

    // The 1 is a skipped entry: it is counted but keeps its value. The 0 ends the table, so the
    // walk returns 3 and the 64 behind it stays an offset.
    u32 entries[] = {64, 1, 128, 0, 64};
    EXPECT_EQ(expand_ani_table_entries(entries), 3);
    EXPECT_EQ(entries[0], base + 64);
    EXPECT_EQ(entries[1], 1u);
    EXPECT_EQ(entries[2], base + 128);
    EXPECT_EQ(entries[4], 64u) << "past the end";
    EXPECT_EQ(word(64), 0x1005u);
    EXPECT_EQ(word(72), base + 100);
    EXPECT_EQ(word(80), base + 200);
    EXPECT_EQ(word(128), 0x1006u);
    EXPECT_EQ(word(136), base + 8);
    EXPECT_EQ(word(144), base + 16);

    // An entry that lands on address 0 ends the table where it stands.
    fill();
    // Unsigned arithmetic wraps, so adding base to 0 - base gives exactly 0, the same value as the
    // end mark.
    u32 broken[] = {64, 0u - base, 128, 0};
    testing::internal::CaptureStderr();
    EXPECT_EQ(expand_ani_table_entries(broken), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("animation table broken at entry 1"), std::string::npos) << err;
    EXPECT_EQ(broken[0], base + 64);
    EXPECT_EQ(broken[1], 0u);
    EXPECT_EQ(broken[2], 128u);
    EXPECT_EQ(word(64), 0x1005u);
    EXPECT_EQ(word(128), 6u) << "the record after the break is left alone";

    // A record named twice is changed once; one that would run past the table's 256 bytes
    // (from 240: 20 bytes needed) or lies off a word boundary breaks the table there.
    struct Case {
        // A record needs 20 bytes, up to the end of its word at 16. From 236 it ends at 256 and
        // just fits, while 240 would reach 260. At a break the offending entry becomes 0 and the
        // later ones keep their offsets, as the 128 shows.
        std::vector<u32> entries;
        s32 walked;
        std::vector<u32> after;
    } cases[] = {
        {{64, 64, 0}, 2, {base + 64, base + 64, 0}},
        {{64, 240, 128, 0}, 1, {base + 64, 0, 128, 0}},
        {{236, 0}, 1, {base + 236, 0}},
        {{66, 0}, 0, {0, 0}},
    };
    for (Case& c : cases) {
        fill();
        testing::internal::CaptureStderr();
        EXPECT_EQ(expand_ani_table_entries(c.entries.data()), c.walked);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.entries, c.after);
        // The record at 64 changes only in the rows that name it first. In the row that names it
        // twice, a second change would show as 0x2005.
        EXPECT_EQ(word(64), c.after[0] == base + 64 ? 0x1005u : 5u);
        EXPECT_EQ(word(72), c.after[0] == base + 64 ? base + 100 : 100u);
        // The log must have the error line exactly when the first 0 stands before the last place.
        // In {base + 64, 0, 128, 0} it is at index 1 of 3, so the table broke; in {base + 236, 0}
        // the first 0 is the regular end.
        EXPECT_EQ(log.find("animation table broken") != std::string::npos,
                  std::find(c.after.begin(), c.after.end(), 0u) != c.after.end() - 1)
            << log;
    }

    EXPECT_EQ(expand_ani_table_entries(nullptr), 0);
    ptr_animation_table = savedTable;
    ptr_animation_table_size = savedSize;
    animationEntriesRomStart = savedRom;
}

TEST_F(StageInitTest, ObjectGlobalsStartEachStageAfresh) {
    F_80030B14 = F_80030B18 = F_80030B24 = 2.0f;
    g_AutogunPendingDamageTick = g_AutogunDamageScalar = 0.5f;
    g_SoloAmmoMultiplier = 1.5f;
    difficulty = 0.75f;
    // Zeroed so that the default screen's scales, centre and colours, none of them 0, must have
    // been written by the initialiser.
    g_MonitorAnimController = {};
    // One record lends its address to pointers of several unrelated types. The casts give a
    // non-null leftover, not a usable record of those types.
    SwitchRecord stale{};
    g_LevelLoadPropSwitch = &stale;
    g_LevelLoadPropLockDoor = reinterpret_cast<LockDoorRecord*>(&stale);
    g_LevelLoadPropSafeItem = reinterpret_cast<SafeItemRecord*>(&stale);
    sfx_related[0].state = reinterpret_cast<ALSoundState*>(&stale);
    sfx_related[7].state = reinterpret_cast<ALSoundState*>(&stale);
    // What the last stage left in the object pools and the alarm, gas and clock.
    PropRecord* const staleProp = reinterpret_cast<PropRecord*>(&stale);
    g_WeaponSlots[29].base.prop = staleProp;
    g_NextWeaponSlot = 7;
    g_HatSlots[9].base.prop = staleProp;
    g_NextHatSlot = 3;
    g_AmmoCrates[19].base.prop = staleProp;
    g_Projectiles[19].flags = PROJECTILEFLAG_AIRBORNE;
    // 0 marks an embedment as taken, so this one must be given back; embedmentAllocate below hands
    // entries out with the same value.
    g_Embedments[39].flags = 0;
    proxy_mine_table[29] = &g_WeaponSlots[0];
    alarm_timer = 90;
    ptr_alarm_sfx = reinterpret_cast<ALSoundState*>(&stale);
    activate_gas_sound_timer = 1;
    toxic_gas_sound_timer = 12.0f;
    gasLeakTimer = 40.0f;
    ptr_gas_sound = reinterpret_cast<ALSoundState*>(&stale);
    // Chosen as the opposite of the start value: the clock begins each stage enabled, and the
    // clock_drawn_flag below begins at 1, which means hidden.
    clock_enable = 0;
    clock_time = 600.0f;
    gasTimeToFullOpacity = 120.0f;
    gasDoesDamageFlag = 1;
    D_80030ADC = 500;
    clock_drawn_flag = 0;
    reinit_between_menus();
    for (const WeaponObjRecord& w : g_WeaponSlots) {
        EXPECT_EQ(w.base.prop, nullptr);
    }
    for (const HatRecord& h : g_HatSlots) {
        EXPECT_EQ(h.base.prop, nullptr);
    }
    for (const AmmoCrateRecord& c : g_AmmoCrates) {
        EXPECT_EQ(c.base.prop, nullptr);
    }
    for (const Projectile& p : g_Projectiles) {
        EXPECT_EQ(p.flags, PROJECTILEFLAG_FREE);
    }
    for (const Embedment& e : g_Embedments) {
        EXPECT_EQ(e.flags, EMBEDMENT_FREE);
    }
    for (WeaponObjRecord* mine : proxy_mine_table) {
        EXPECT_EQ(mine, nullptr);
    }
    EXPECT_EQ(g_NextWeaponSlot, 0);
    EXPECT_EQ(g_NextHatSlot, 0);
    EXPECT_EQ(alarm_timer, 0);
    EXPECT_EQ(ptr_alarm_sfx, nullptr);
    EXPECT_EQ(activate_gas_sound_timer, 0);
    EXPECT_EQ(toxic_gas_sound_timer, 0.0f);
    EXPECT_EQ(gasLeakTimer, 0.0f);
    EXPECT_EQ(ptr_gas_sound, nullptr);
    EXPECT_EQ(clock_enable, 1);
    EXPECT_EQ(clock_time, 0.0f);
    EXPECT_EQ(gasTimeToFullOpacity, 0.0f);
    EXPECT_EQ(gasDoesDamageFlag, 0u);
    EXPECT_EQ(D_80030ADC, 0);
    EXPECT_EQ(clock_drawn_flag, 1) << "the countdown starts hidden";
    // The pool hands out each embedment once, first free first, until all are taken.
    std::vector<Embedment*> taken;
    // embedmentAllocate returns null once the pool is used up, which ends the loop; a pool that
    // never ran out would hang the test.
    while (Embedment* e = embedmentAllocate()) {
        EXPECT_EQ(e->flags, 0);
        EXPECT_EQ(e->projectile, nullptr);
        taken.push_back(e);
    }
    ASSERT_EQ(taken.size(), 40u);
    EXPECT_EQ(taken.front(), &g_Embedments[0]);
    // With all 40 taken, the one freed in the middle is the only entry the next call can return.
    embedmentFree(taken[17]);
    EXPECT_EQ(embedmentAllocate(), &g_Embedments[17]);
    // Starts from a drained pool this time. The multipliers, the three setup pointers and the
    // followed sounds are checked after all three calls, so these checks do not show which call
    // resets which.
    reinit_between_menus();
    init_load_objpos_table();
    init_sound_effects_registers();
    for (const sfxRecord& channel : sfx_related) {
        EXPECT_EQ(channel.state, nullptr) << "no sound of the last stage is followed";
    }
    for (f32 m : {F_80030B14, F_80030B18, F_80030B24, g_AutogunPendingDamageTick, g_AutogunDamageScalar,
                  g_SoloAmmoMultiplier, difficulty}) {
        EXPECT_EQ(m, 1.0f);
    }
    EXPECT_EQ(g_LevelLoadPropSwitch, nullptr);
    EXPECT_EQ(g_LevelLoadPropLockDoor, nullptr);
    EXPECT_EQ(g_LevelLoadPropSafeItem, nullptr);
    // The default screen: no pause, the whole picture centred, opaque white.
    const MonitorRecord& m = g_MonitorAnimController;
    EXPECT_EQ(m.pause60, -1);
    EXPECT_EQ(m.xscale, 1.0f);
    EXPECT_EQ(m.yscalenew, 1.0f);
    EXPECT_EQ(m.xmid, 0.5f);
    EXPECT_EQ(m.ymidold, 0.5f);
    EXPECT_EQ(m.red, 255);
    EXPECT_EQ(m.alphanew, 255);
    EXPECT_EQ(m.colfrac, 1.0f);
    EXPECT_EQ(m.xscaleinc, 0.0f);
}

} // namespace

namespace {

// The title stage's buffers follow each other in the stage bank: each must have room for its
// full size before the next one starts. The menu frame buffer is 320 x 480 x 2 bytes (PAL:
// 320 x 544 x 2) on a 64-byte boundary; the cast buffer is the cast models' size plus 384 KiB.
TEST_F(StageInitTest, TitleStageBuffers) {
    mempResetBank(MEMPOOL_STAGE);
    // Any non-null address serves as a leftover wallet model; the call has to clear the slot.
    walletinst[2] = reinterpret_cast<Model*>(&walletinst);
    init_menus_or_reset();
    const u32 frameBytes = g_region.pal ? 348160u : 307200u;
    auto* cast = ptr_logo_and_wallettolv_DL;
    // This pointer is a console address, unlike the cast buffer's, and must be converted before
    // the two can be subtracted.
    auto* frame = static_cast<u8*>(osPhysicalToVirtual(ptr_menu_videobuffer));
    ASSERT_NE(cast, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(ptr_menu_videobuffer % 64, 0u);
    // At least, not exactly: aligning the frame buffer to 64 bytes may leave a gap after the cast
    // buffer. 0x60000 is the 384 KiB.
    EXPECT_GE(frame - cast, static_cast<std::ptrdiff_t>(rommodCastBufSize() + 0x60000));
    for (Model* slot : walletinst) {
        EXPECT_EQ(slot, nullptr);
    }
    // Listed in the order in which they must lie in memory; in another order the distances below
    // would come out negative.
    Mtxf* const buffers[] = {matrixBufferWendLogo0,  matrixBufferWendLogo1,  matrixBufferWendLogo2,
                             matrixBufferGunbarrel0, matrixBufferGunbarrel1, matrixBufferIntroBackdrop,
                             matrixBufferIntroTolv};
    auto* previous = frame;
    // The room that the buffer before the current one needs: first the frame buffer's, then 128
    // bytes, two matrices of 64, for each matrix buffer.
    std::ptrdiff_t room = frameBytes;
    for (Mtxf* m : buffers) {
        ASSERT_NE(m, nullptr);
        auto* at = reinterpret_cast<u8*>(m);
        EXPECT_GE(at - previous, room);
        for (const Mtxf& half : {m[0], m[1]}) {
            for (const auto& column : half.m) {
                for (f32 v : column) {
                    EXPECT_EQ(v, 0.0f);
                }
            }
        }
        previous = at;
        room = 128;
    }
}

} // namespace

namespace {

// 168-byte records with two 4x4 matrices; the PAL build keeps them 3x3 (112 bytes).
TEST_F(StageInitTest, CasingsStartFree) {
    // A 4x4 matrix of floats takes 64 bytes and a 3x3 one 36, so two matrices save 56 bytes: 168 -
    // 56 = 112.
    EXPECT_EQ(sizeof(CasingRecord), g_region.pal ? 112u : 168u);
    ModelFileHeader* const stale = reinterpret_cast<ModelFileHeader*>(&g_Casings);
    for (CasingRecord& c : g_Casings) {
        c.header = stale;
        c.floor_y_pos = 12.0f;
        // The last element of a 3x3 matrix, which exists in both layouts.
        c.rot_mtx.m[2][2] = 3.0f;
    }
    casingsInit();
    for (const CasingRecord& c : g_Casings) {
        // A null header marks a casing as free.
        EXPECT_EQ(c.header, nullptr);
        EXPECT_EQ(c.floor_y_pos, 0.0f);
        EXPECT_EQ(c.rot_mtx.m[2][2], 0.0f);
    }
}

} // namespace
