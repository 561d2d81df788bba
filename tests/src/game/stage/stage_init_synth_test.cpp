// The boot's animation table with the synthetic twin's tables over a synthetic cartridge: the
// records are copied from the cartridge, turned to host order and pointed into console memory,
// and their frame data into the cartridge.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "assets_synth/synth_anim.h"
#include "game/menu/menu_cast.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/model/animation_table.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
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

} // namespace
