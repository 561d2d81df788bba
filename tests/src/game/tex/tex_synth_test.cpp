// The synthetic twin's texture table names the kit's synthetic textures: its rows hold their
// sizes (the closing row 0xFFFF), and once the boot has made the sizes running offsets, each
// texture loads from a synthetic cartridge as the kit lays it out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cartridge.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "fixtures.h"
#include "game/tex/texpool.h"
#include "assets_synth/synth_textures.h"
#include "tex_encoder.h"

namespace {

// Checks the global table in two states, so the order of steps matters: first the raw sizes, then
// the offsets that the boot conversion writes over them. The kit's entries are joined in table
// order and placed in a cartridge image, and each texture is loaded by number through those
// offsets. The pool's bytes are then compared with layouts computed from the source patterns.
TEST(TexSynth, TwinRowsNameTheKitsTextures) {
    const std::vector<std::string> entries = tst::synthTextureEntries();
    ASSERT_EQ(static_cast<s32>(entries.size()), synth::kSynthTextureCount);
    ASSERT_EQ(g_Textures_rom_known, synth::kSynthTextureCount + 1);
    for (s32 i = 0; i < synth::kSynthTextureCount; i++) {
        // The mask keeps the low 24 bits, which hold the size; the bits above them are not part of
        // it.
        EXPECT_EQ(g_Textures_rom[i].word0 & 0xFFFFFF, entries[i].size()) << i;
    }
    EXPECT_EQ(g_Textures_rom[synth::kSynthTextureCount].word0 & 0xFFFFFF, 0xFFFFu);

    // The boot's conversion; a second call must not read the offsets as sizes.
    image_entries_load();
    image_entries_load();
    // Each row must hold the sum of the sizes before it, so the first reads 0 and the closing row
    // takes the total, not its old 0xFFFF.
    u32 offset = 0;
    for (s32 i = 0; i < synth::kSynthTextureCount; i++) {
        EXPECT_EQ(g_Textures_rom[i].word0, offset) << i;
        offset += static_cast<u32>(entries[i].size());
    }
    EXPECT_EQ(g_Textures_rom[synth::kSynthTextureCount].word0, offset) << "the closing row";
    std::vector<image_entry> rows(g_Textures_rom, g_Textures_rom + g_Textures_rom_known);
    tst::TextureSegment seg;
    for (const std::string& e : entries) {
        seg.add(e);
    }
    tst::DataFolder folder;
    tst::MappedCartridge cart(folder, [&](tst::CartridgeBuilder& b) {
        b.placeRaw(tst::texSegmentImageOffset(false), seg.bytes());
    });
    // The banks must exist before the pool is allocated from one, and the queue, table and pool
    // are all in place before the first load.
    tst::setUpMemoryBanks();
    romCreateMesgQueue();
    texSetTextureTable(rows.data(), static_cast<s32>(rows.size()));
    u8* buf = static_cast<u8*>(mempAllocBytesInBank(32 * 1024, MEMPOOL_STAGE));
    texInitPool(&ptr_texture_alloc_start, buf, 32 * 1024);
    for (s32 i = 0; i < synth::kSynthTextureCount; i++) {
        texLoadFromTextureNum(i, nullptr);
        ASSERT_NE(texFindInPool(i, nullptr), nullptr) << i;
    }
    const tex* rgba = texFindInPool(0, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rgba->data), 128),
              tst::texLayout(tst::texPattern(tst::kTexRGBA16, 8, 8, 11), 0));
    const tex* ci = texFindInPool(1, nullptr);
    EXPECT_EQ(ci->maxlod, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ci->data), 128),
              tst::texLayout(tst::texPattern(tst::kTexCI4Rgba, 16, 16, 12), 0));
    // The palette follows all four levels. With rows padded to 8 bytes they take 128 + 64 + 32 +
    // 16 = 240 bytes, and 16 colours of 2 bytes make 32.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ci->data) + 240, 32),
              tst::texPaletteLayout(tst::synthTexturePalette()));
    const tex* i8 = texFindInPool(2, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(i8->data), 1024),
              tst::texLayout(tst::texPattern(tst::kTexI8, 32, 32, 13), 4));
    const tex* ia = texFindInPool(3, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ia->data), 256),
              tst::texLayout(tst::texPattern(tst::kTexIA16, 16, 8, 14), 2));
    // The rows used for loading are local to this test, so the global table is set again before
    // they go away.
    texSetTextureTable(g_Textures_rom, g_Textures_rom_known);
}

} // namespace
