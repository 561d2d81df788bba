// The PAL program reads its image segment and global image table at its own addresses.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cartridge.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "fixtures.h"
#include "game/tex/texpool.h"
#include "kernel/port_addr.h"
#include "tex_encoder.h"

namespace {

// Builds a cartridge tagged PAL with one 4 x 4 texture and a global image table whose list 0 names
// it, then runs texReset. The banks, the message queue, the texture table and the global pool are
// set up before that call.
TEST(TexPoolPal, ResetReadsThePalAddresses) {
    EXPECT_EQ(texImageSegmentStart(), 0x108F7840u);
    EXPECT_EQ(texGlobalImageTableRomAddr(), 0x1028A0D0u);

    const tst::TexImage img = tst::texPattern(tst::kTexIA16, 4, 4);
    tst::TextureSegment seg;
    seg.add(tst::encodeOwnEntry({{img, 3, 0}}, false, 1));
    std::vector<image_entry> rows = seg.rows();
    tst::GlobalImageTableBuilder gimg;
    gimg.list(0, {0});
    tst::DataFolder folder;
    tst::MappedCartridge cart(
        folder,
        [&](tst::CartridgeBuilder& b) {
            b.placeRaw(tst::texSegmentImageOffset(true), seg.bytes());
            b.placeRaw(tst::globalImageTableImageOffset(true), gimg.bytes());
        },
        tst::kCartPal);
    tst::setUpMemoryBanks();
    romCreateMesgQueue();
    texSetTextureTable(rows.data(), static_cast<s32>(rows.size()));
    u8* buf = static_cast<u8*>(mempAllocBytesInBank(16384, MEMPOOL_STAGE));
    texInitPool(&ptr_texture_alloc_start, buf, 16384);
    texReset();
    // No texLoad is made here, so a record for number 0 shows that texReset followed list 0 to the
    // texture. At 4 x 4 texels of 2 bytes, the texels take 32 bytes.
    tex* t = texFindInPool(0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->data), 32), tst::texLayout(img, 3));
    u32 w;
    memcpy(&w, pGlobalimagetable + 4, 4);
    EXPECT_EQ(w, osVirtualToPhysical(t->data));
    texSetTextureTable(g_Textures_rom, g_Textures_rom_known);
}

} // namespace
