// The boot's animation table with the synthetic twin's tables over a synthetic cartridge: the
// records are copied from the cartridge, turned to host order and pointed into console memory,
// and their frame data into the cartridge.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "assets_synth/synth_anim.h"
#include "game/menu/menu_cast.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/model/animation_table.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chr_hits.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrlv_speeds.h"
#include "game/player/player.h"
#include "game/player/tolvhead.h"
#include "game/stage/stage_init.h"
#include "kernel/port_addr.h"
#include "players.h"

namespace {

TEST(StageInitSynth, AnimationTableFromTheCartridge) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(folder, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); });
    tst::setUpMemoryBanks();
    alloc_load_expand_ani_table();

    ASSERT_NE(ptr_animation_table, nullptr);
    EXPECT_EQ(ptr_animation_table_size, 0x42C0u);
    const u32 base = osVirtualToPhysical(ptr_animation_table);
    // The walk at 0x40, a skipped entry, the run at 0x80, the death at 0x120, then eleven
    // records every 0x40 from 0x160, the two sprints at 0x4C0 and 0x500 and the two firing
    // animations at 0x590 and 0x5D0, the eye intro's walk and shot at 16,708 and 17,048; past
    // them every entry the cast's animations name is the
    // cast's spin at 0x610 and the others are skipped, up to the cast's largest, 163; the
    // aircraft record at 0xC0.
    std::vector<s32> entries = {static_cast<s32>(base + 0x40), 1, static_cast<s32>(base + 0x80),
                                static_cast<s32>(base + 0x120)};
    for (u32 at = 0x160; at <= 0x3E0; at += 0x40) {
        entries.push_back(static_cast<s32>(base + at));
    }
    entries.push_back(static_cast<s32>(base + 0x4C0));
    entries.push_back(static_cast<s32>(base + 0x500));
    entries.push_back(static_cast<s32>(base + 0x590));
    entries.push_back(static_cast<s32>(base + 0x5D0));
    entries.push_back(static_cast<s32>(base + 16708));
    entries.push_back(static_cast<s32>(base + 17048));
    for (s32 id = 21; id <= 163; id++) {
        bool cast = false;
        for (s32 r = 0; r < kIntroAnimationRows; r++) {
            cast = cast || intro_animation_table[r].animID == id;
        }
        entries.push_back(cast ? static_cast<s32>(base + 0x610) : 1);
    }
    entries.push_back(0);
    EXPECT_EQ(std::vector<s32>(animation_table_ptrs1, animation_table_ptrs1 + entries.size()), entries);
    EXPECT_EQ(std::vector<s32>(animation_table_ptrs2, animation_table_ptrs2 + 2),
              (std::vector<s32>{static_cast<s32>(base + 0xC0), 0}));

    struct Expect {
        u32 entry;
        s32 frameData; // the frames' cartridge address: 0x10210000 plus the record's offset
        u16 frames;
        u32 descriptors, stream;
        u8 loops = 1;
        u16 streamBits = 8;
    } expects[] = {
        {base + 0x40, 0x10210000, 2, base + 0x100, base + 0x106, 0},
        {base + 0x80, 0x10210020, 3, base + 0x106, base + 0x112},
        {base + 0xC0, 0x10210040, 4, base, base}, // no root motion: both words were 0
        {base + 0x120, 0x10210060, 80, base, base, 0},
        {base + 0x160, 0x10210060, 4, base + 0x420, base + 0x438, 1, 16}, // walking: 16 bits a frame
        {base + 0x260, 0x10210060, 40, base, base, 0},
        {base + 0x500, 0x10210060, 2, base + 0x568, base + 0x580},   // sprinting_one_handed_weapon
        {base + 0x5D0, 0x10210060, 150, base, base, 0},              // fire_standing_one_handed_weapon
        {base + 0x610, 0x10210060, 320, base + 0x650, base + 0x668}, // the cast's spin
        {base + 16708, 0x10210060, 100, base, base, 0},              // the eye intro's walk
        {base + 17048, 0x10210060, 120, base, base, 0},              // and its shot
    };
    for (const Expect& e : expects) {
        auto* a = static_cast<ModelAnimation*>(osPhysicalToVirtual(e.entry));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->address, e.frameData);
        EXPECT_EQ(a->unk04, e.frames);
        EXPECT_EQ(a->unk06, 4);
        EXPECT_EQ(a->unk07, e.loops);
        EXPECT_EQ(a->bitDescriptors, e.descriptors);
        EXPECT_EQ(a->unk0C, e.streamBits);
        EXPECT_EQ(a->unk0E, 24);
        EXPECT_EQ(a->bitStream, e.stream);
    }
    // The walk's and run's root-motion descriptors at bits 0, 8 and 16: the first 8 bits with a
    // value offset of 10, the other two constants of 0 (inside a frame's 8 stream bits).
    auto* fields = static_cast<ModelAnimBitField*>(osPhysicalToVirtual(base + 0x100));
    for (u16 i = 0; i < 3; i++) {
        EXPECT_EQ(fields[i].bitOffset, 8 * i);
        EXPECT_EQ(fields[i].bitCount, i == 0 ? 8 : 0);
        EXPECT_EQ(fields[i].valueOffset, i == 0 ? 10 : 0);
    }
    // The cast's spin: a constant root at the origin turning 0x400 a frame.
    auto* spin = static_cast<ModelAnimBitField*>(osPhysicalToVirtual(base + 0x650));
    for (u16 i = 0; i < 4; i++) {
        EXPECT_EQ(spin[i].bitCount, 0);
        EXPECT_EQ(spin[i].valueOffset, i == 3 ? 0x400 : 0);
    }
}

// The twin's gait model has its nodes but no root until the boot points its header there; only
// then does a stage start build the gait model from it and measure its gaits: the walk's
// frames 9 to 26 move 18 x 10 along z, x 0.1 over 27 - 9.5 frames; the run's 7 to 16 move
// 10 x 20, x 0.1 over 17 - 7.5.
TEST(StageInitSynth, TheGaitModelIsBuiltOnceTheBootHasPointedItsHeaderAtItsRoot) {
    tst::setUpMemoryBanks();
    tst::usePlayers(1);
    EXPECT_EQ(player_gait_object_header.RootNode, nullptr);
    sets_a_bunch_of_TOLVdata_values_to_default();
    EXPECT_EQ(g_CurrentPlayer->model.obj, nullptr) << "no root: no gait model";
    EXPECT_EQ(g_TolvMoveAnimationSetup[0].speedMultiplier, 0.0f);

    init_player_gait_object();
    EXPECT_EQ(player_gait_object_header.RootNode, &player_gait_hdr);
    sets_a_bunch_of_TOLVdata_values_to_default();
    EXPECT_EQ(g_CurrentPlayer->model.obj, &player_gait_object_header);
    EXPECT_NEAR(g_TolvMoveAnimationSetup[0].speedMultiplier, 18.0f / 17.5f, 1e-5);
    EXPECT_NEAR(g_TolvMoveAnimationSetup[1].speedMultiplier, 20.0f / 9.5f, 1e-5);
    EXPECT_NEAR(g_CurrentPlayer->standheight, 168.0f, 1e-3);
}

// The sums over a frame range on the twin's records (synth_anim.h): the running record turns its
// root a quarter turn (0x4000) each frame and moves it 20 along z; the walking one moves z 4, 4,
// 8, 4; the cast's spin turns 0x400 a frame; a record without root values sums to 0.
TEST(StageInitSynth, RootSumsOverAFrameRange) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(folder, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); });
    tst::setUpMemoryBanks();
    alloc_load_expand_ani_table();
    const auto anim = [](u32 offset) {
        return reinterpret_cast<ModelAnimation*>(ptr_animation_table + offset);
    };
    struct Case {
        const char* what;
        ModelAnimation* anim;
        s32 first, end;
        u16 turn;
        f32 z;
    };
    const Case cases[] = {
        {"running, both frames", anim(synth::kSynthAnimRunning), 0, 2, 0x8000, 40.0f},
        {"running, one frame", anim(synth::kSynthAnimRunning), 1, 2, 0x4000, 20.0f},
        {"walking", anim(synth::kSynthAnimWalking), 0, 4, 0, 20.0f},
        {"walking, frames 1 and 2", anim(synth::kSynthAnimWalking), 1, 3, 0, 12.0f},
        {"the cast's spin, 70 frames: 70 x 0x400 wraps past a turn", anim(synth::kSynthAnimCast), 0, 70,
         0x1800, 0.0f},
        {"an empty range", anim(synth::kSynthAnimRunning), 2, 2, 0, 0.0f},
        {"no root values", anim(synth::kSynthAnimFireStanding), 0, 90, 0, 0.0f},
        {"no animation", nullptr, 0, 10, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sub_GAME_7F0001F0(c.anim, c.first, c.end), c.turn);
        EXPECT_FLOAT_EQ(sub_GAME_7F000290(c.anim, c.first, c.end), c.z);
    }
}

// A table of firing records resolved: each offset becomes its record's address and the turn
// rate is the root's turn over the first floor(unk04) frames, as a signed angle, over unk04;
// the table ends at the first offset 0, and at an offset that is no record (logged).
TEST(StageInitSynth, FiringRecordsResolveToTheirAnimationsWithTheirTurnRates) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(folder, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); });
    tst::setUpMemoryBanks();
    alloc_load_expand_ani_table();
    constexpr f32 kQuarter = 0x4000 * 9.58738e-5f; // pi / 2 as the boot computes it
    struct Row {
        const char* what;
        u32 offset;
        f32 unk04;
        f32 turn; // the turn rate the record gets
    };
    const Row rows[] = {
        // Two quarter turns: 0x8000 has bit 15 set, so pi - 2 pi = -pi, over 2 frames.
        {"running over 2 frames", synth::kSynthAnimRunning, 2.0f, (2 * kQuarter - 6.2831855f) / 2.0f},
        {"running over floor(1.5) = 1 frame", synth::kSynthAnimRunning, 1.5f, kQuarter / 1.5f},
        // 10 x 0x400 = 0x2800: 10240 x 9.58738e-5 over 10.
        {"the cast's spin over 10", synth::kSynthAnimCast, 10.0f, 10240 * 9.58738e-5f / 10.0f},
        {"no root values", synth::kSynthAnimFireStanding, 37.0f, 0.0f},
        {"no duration", synth::kSynthAnimRunning, 0.0f, 0.0f},
        {"a negative duration", synth::kSynthAnimRunning, -3.0f, 0.0f},
    };
    constexpr s32 kRows = static_cast<s32>(std::size(rows));
    weapon_firing_animation_table table[kRows + 3] = {};
    for (s32 i = 0; i < kRows; i++) {
        table[i].anim = reinterpret_cast<ModelAnimation*>(static_cast<uintptr_t>(rows[i].offset));
        table[i].unk04 = rows[i].unk04;
        table[i].turn_angle_per_frame = 99.0f;
        table[i].angle_offset = 1.5f;
    }
    // After the end: a record the walk must not reach.
    table[kRows + 1].anim =
        reinterpret_cast<ModelAnimation*>(static_cast<uintptr_t>(synth::kSynthAnimRunning));
    EXPECT_EQ(initResolveAnimGroupTable(table), kRows);
    for (s32 i = 0; i < kRows; i++) {
        SCOPED_TRACE(rows[i].what);
        EXPECT_EQ(table[i].anim, reinterpret_cast<ModelAnimation*>(ptr_animation_table + rows[i].offset));
        EXPECT_NEAR(table[i].turn_angle_per_frame, rows[i].turn, 1e-5f);
        EXPECT_EQ(table[i].angle_offset, 1.5f) << "the facing offset stays";
    }
    EXPECT_EQ(table[kRows].anim, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table[kRows + 1].anim), synth::kSynthAnimRunning) << "past the end";

    // An offset past the animation data ends the table there.
    weapon_firing_animation_table broken[3] = {};
    broken[0].anim = reinterpret_cast<ModelAnimation*>(static_cast<uintptr_t>(synth::kSynthAnimWalking));
    broken[1].anim = reinterpret_cast<ModelAnimation*>(static_cast<uintptr_t>(0x100000));
    EXPECT_EQ(initResolveAnimGroupTable(broken), 1);
    EXPECT_EQ(broken[1].anim, nullptr);
    EXPECT_EQ(initResolveAnimGroupTable(nullptr), 0);
}

// At boot the twin's groups take their records' addresses and counts once (a second pass leaves
// them), the walking attacks' records up to the first without an animation (two of them), the
// rolls none; the programs' own tables are empty (their test: an empty group counts 0).
TEST(StageInitSynth, TheBootResolvesEveryFiringTableOnce) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(folder, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); });
    tst::setUpMemoryBanks();
    alloc_load_expand_ani_table();
    EXPECT_EQ(pistol_firing_animation_group1.len, -1);
    EXPECT_EQ(g_WalkFireAnimCount, -1);
    init_weapon_animation_groups_maybe();
    const auto address = [](u32 offset) {
        return reinterpret_cast<ModelAnimation*>(ptr_animation_table + offset);
    };
    EXPECT_EQ(pistol_firing_animation_group1.len, 1);
    EXPECT_EQ(pistol_firing_animation_group1.table[0].anim, address(synth::kSynthAnimFireStandingOneHanded));
    EXPECT_EQ(rifle_firing_animation_group2.table[0].anim, address(synth::kSynthAnimFireStanding));
    EXPECT_EQ(crouched_rifle_firing_animation_group1.table[0].anim, address(synth::kSynthAnimKneelLeftLeg));
    EXPECT_EQ(rifle_firing_animation_group1.len, 0);
    EXPECT_EQ(g_WalkFireAnimCount, 2);
    EXPECT_EQ(g_WalkFireAnims[0].anim, address(synth::kSynthAnimWalking));
    EXPECT_EQ(chrlvFiringRecordAnimation(&g_WalkFireAnims[1]), address(synth::kSynthAnimRunning));
    EXPECT_EQ(chrlvFiringRecordAnimation(&g_WalkFireAnims[2]), nullptr);
    EXPECT_EQ(g_RollFireAnimCount, 0);
    EXPECT_EQ(chrlvFiringRecordAnimation(&g_RollFireAnims[0]), nullptr);
    // The movement averages of the same pass (their cases: chrlv_speeds_synth_test).
    EXPECT_FLOAT_EQ(D_80030984, 0.5f);
    EXPECT_FLOAT_EQ(D_80030990, 2.0f);

    init_weapon_animation_groups_maybe();
    EXPECT_EQ(pistol_firing_animation_group1.table[0].anim, address(synth::kSynthAnimFireStandingOneHanded));
    EXPECT_EQ(g_WalkFireAnims[0].anim, address(synth::kSynthAnimWalking));
}

// A reaction table resolved by name through the twin's animation list (animation_table.cpp):
// "death_neck" is entry 3, the death at 0x120; "hit_left_leg" entry 2, the run at 0x80;
// "death_left_leg" entry 8, the stumble at 0x260. A name the list does not give resolves to
// none (whatever it held); the walk stops at the first entry without a name and counts the
// entries before it.
TEST(StageInitSynth, ReactionTablesResolveTheirAnimationsByName) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(folder, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); });
    tst::setUpMemoryBanks();
    alloc_load_expand_ani_table();
    ASSERT_NE(ptr_animation_table, nullptr);
    const auto address = [](u32 offset) {
        return reinterpret_cast<ModelAnimation*>(ptr_animation_table + offset);
    };
    auto* stale = address(synth::kSynthAnimWalk);
    StruckAnim list[] = {
        {"death_neck", nullptr, 0, -1, 0.5f, 0, 87, 203},
        {"hit_left_leg", nullptr, 1, 20, 0.4f, 0, -1, -1},
        {"death_left_leg", nullptr, 0, -1, 0.5f, 1, -1, -1},
        {"not_an_animation", stale, 0, -1, 0.5f, 0, -1, -1},
        {nullptr, nullptr, 0, -1, 0, 0, -1, -1},
        {"death_neck", nullptr, 0, -1, 0.5f, 0, -1, -1}, // past the end
    };
    EXPECT_EQ(initResolveAnimTable(list), 4);
    struct Want {
        ModelAnimation* anim;
        s32 flip;
        f32 endframe;
    } const want[] = {
        {address(0x120), 0, -1.0f}, {address(0x80), 1, 20.0f}, {address(0x260), 0, -1.0f},
        {nullptr, 0, -1.0f},        {nullptr, 0, -1.0f},       {nullptr, 0, -1.0f},
    };
    for (size_t i = 0; i < std::size(list); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].struck_anim, want[i].anim);
        EXPECT_EQ(list[i].flip, want[i].flip) << "the rest of the entry stays";
        EXPECT_EQ(list[i].endframe, want[i].endframe);
    }

    // The explosion deaths' entries the same way.
    ExplosionAnim explosions[] = {
        {"death_explosion_back2", nullptr, 1, 0.5f, 12, 0, 29, -1},
        {"walking", nullptr, 0, 0.5f, 0, 0, -1, -1},
        {nullptr, nullptr, 0, 0, 0, 0, -1, -1},
    };
    EXPECT_EQ(initResolveAnimTable(explosions), 2);
    EXPECT_EQ(explosions[0].anim, address(0x120));
    EXPECT_EQ(explosions[1].anim, address(synth::kSynthAnimWalking));
    EXPECT_EQ(explosions[0].startframe, 12.0f);

    EXPECT_EQ(initResolveAnimTable(static_cast<StruckAnim*>(nullptr)), 0);
    StruckAnim empty[] = {{nullptr, stale, 0, -1, 0, 0, -1, -1}};
    EXPECT_EQ(initResolveAnimTable(empty), 0);
    EXPECT_EQ(empty[0].struck_anim, stale) << "the end is not resolved";
}

// At boot the hit reactions' lists are counted and point at the twin's records, the
// back-to-wall and explosion deaths too; a second pass leaves them. The left thigh (row 3):
// four spins (the death at 0x120) and the mirrored stumble (0x260) to die; two leg hits (the
// run at 0x80) and the stumble to flinch. The head's row counts 28 deaths and 6 flinches,
// a row without lists 0.
TEST(StageInitSynth, TheBootResolvesAndCountsTheReactionTablesOnce) {
    tst::DataFolder folder;
    tst::MappedCartridge cart(folder, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); });
    tst::setUpMemoryBanks();
    alloc_load_expand_ani_table();
    const ChrHitReaction& thigh = g_HitReactionTable[3];
    ASSERT_EQ(thigh.hitpart, HIT_LEFT_THIGH);
    EXPECT_EQ(thigh.deathAnimCount, -1) << "not counted before the boot";
    EXPECT_EQ(thigh.deathAnims[0].struck_anim, nullptr);

    init_weapon_animation_groups_maybe();
    const auto address = [](u32 offset) {
        return reinterpret_cast<ModelAnimation*>(ptr_animation_table + offset);
    };
    const auto check = [&] {
        EXPECT_EQ(thigh.deathAnimCount, 5);
        EXPECT_EQ(thigh.flinchAnimCount, 3);
        for (s32 k = 0; k < 4; k++) {
            EXPECT_EQ(thigh.deathAnims[k].struck_anim, address(0x120)) << k;
        }
        EXPECT_EQ(thigh.deathAnims[4].struck_anim, address(0x260));
        EXPECT_EQ(thigh.flinchAnims[0].struck_anim, address(0x80));
        EXPECT_EQ(thigh.flinchAnims[1].struck_anim, address(0x80));
        EXPECT_EQ(thigh.flinchAnims[2].struck_anim, address(0x260));
        EXPECT_EQ(g_HitReactionTable[8].deathAnimCount, 28);
        EXPECT_EQ(g_HitReactionTable[8].flinchAnimCount, 6);
        EXPECT_EQ(g_HitReactionTable[8].deathAnims[27].struck_anim, address(0x120)) << "death_head";
        EXPECT_EQ(g_HitReactionTable[0].deathAnimCount, 0);
        EXPECT_EQ(g_HitReactionTable[17].flinchAnimCount, 0);
        EXPECT_EQ(death_stagger[1].struck_anim, address(0x120));
        for (s32 e = 0; e < kExplosionAnimCount; e++) {
            EXPECT_EQ(D_8002E648[e].anim, address(0x120)) << e;
        }
        EXPECT_EQ(D_8002E648[kExplosionAnimCount].anim, nullptr) << "the end";
    };
    check();
    init_weapon_animation_groups_maybe();
    check();
}

} // namespace
