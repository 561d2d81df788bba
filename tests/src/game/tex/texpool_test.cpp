// Texture pools and texLoad on a synthetic cartridge: two-ended filling, lookups per pool,
// the space check, refusals (each logged, each pointing the word at the pool's start), model
// texture tables and the global image table's set-up.
#include "game/tex/texpool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cart/gimgfixup.h"
#include "cartridge.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "fixtures.h"
#include "game/tex/texdecode.h"
#include "kernel/port_addr.h"
#include "tex_encoder.h"

namespace {

// Textures of the test cartridge.
enum : int { kRgba16 = 0, kCi4, kI8, kBig, kTexCount };

// Drives the pool code with a small cartridge whose four textures are numbered in the order they
// are added. SetUp encodes them, maps the cartridge and makes a 64 KiB global pool; the tests then
// pass a number to texLoad and read back the address, the pool's two ends and its records. Texels
// grow up from leftpos while records grow down from rightpos, so the gap between them is the free
// space. TexReset extends the fixture with global image table contents, which must exist before
// the cartridge is built.
class TexPool : public testing::Test {
  protected:
    tst::DataFolder folder;
    // Held by pointer so that it can be built in SetUp, after a derived fixture has filled gimg.
    // Being declared after folder, it is destroyed before it.
    std::unique_ptr<tst::MappedCartridge> cart;
    tst::TextureSegment seg;
    std::vector<image_entry> rows;
    tst::TexImage rgba16 = tst::texPattern(tst::kTexRGBA16, 8, 8);
    tst::TexImage i8 = tst::texPattern(tst::kTexI8, 16, 4);
    std::vector<uint16_t> palette = {0x0001, 0x1111, 0x2223, 0xF801};
    tst::TexImage ci4 = tst::texPattern(tst::kTexCI4Rgba, 16, 16);
    tst::GlobalImageTableBuilder gimg;

    void SetUp() override {
        // The palette has four colours, so indexes must stay within 0 to 3: a texel of 14 becomes
        // 2.
        for (auto& v : ci4.texels) {
            v %= 4;
        }
        // The order of these calls gives the textures their numbers and must match the enum:
        // kRgba16 is 0, kCi4 is 1, kI8 is 2 and kBig is 3.
        seg.add(tst::encodeOwnEntry({{rgba16, 0, 0}}, false, 1));
        seg.add(tst::encodeZlibEntry(tst::kTexCI4Rgba, palette, {ci4}, false, 1));
        seg.add(tst::encodeOwnEntry({{i8, 4, 0}}, false, 1));
        // A 64 x 64 RGBA32 image stored raw: 16 KiB, above the 8,192-byte scratch.
        seg.add(tst::encodeOwnEntry({{tst::texPattern(tst::kTexRGBA32, 64, 64), 0, 0}}, false, 1));
        rows = seg.rows();
        cart = std::make_unique<tst::MappedCartridge>(folder, [this](tst::CartridgeBuilder& b) {
            b.placeRaw(tst::texSegmentImageOffset(false), seg.bytes());
            b.placeRaw(tst::globalImageTableImageOffset(false), gimg.bytes());
        });
        tst::setUpMemoryBanks();
        romCreateMesgQueue();
        texSetTextureTable(rows.data(), static_cast<s32>(rows.size()));
        // The count is a global that outlives a test, so it is zeroed to start every test with no
        // cached items.
        g_TexCacheCount = 0;
        stagePool(64 * 1024);
    }

    // The texture table setting is global too, and rows goes away with the fixture, so the
    // program's own table is put back.
    void TearDown() override { texSetTextureTable(g_Textures_rom, g_Textures_rom_known); }

    // The global pool over a fresh block of the stage bank.
    void stagePool(s32 size) {
        u8* buf = static_cast<u8*>(mempAllocBytesInBank(static_cast<u32>(size), MEMPOOL_STAGE));
        texInitPool(&ptr_texture_alloc_start, buf, size);
    }

    static std::string bytesAt(u32 addr, size_t n) {
        return std::string(static_cast<const char*>(osPhysicalToVirtual(addr)), n);
    }
};

TEST_F(TexPool, InitRoundsTheStartUp) {
    alignas(8) static u8 buf[256];
    texpool pool;
    // The start rounds up from 3 to 8. The end is counted from the address passed in, not from the
    // rounded start: 3 + 200 = 203, which becomes 200. That leaves 200 - 8 = 192 bytes.
    texInitPool(&pool, buf + 3, 200);
    EXPECT_EQ(pool.start, buf + 8);
    EXPECT_EQ(pool.leftpos, buf + 8);
    EXPECT_EQ(reinterpret_cast<u8*>(pool.end), buf + 200); // 203 rounded down for the records
    EXPECT_EQ(pool.rightpos, pool.end);
    EXPECT_EQ(texFreeBytesInBuffer(&pool), 192);
}

TEST_F(TexPool, LoadDecodesIntoThePoolAndGivesTheTexelsAddress) {
    texpool* pool = &ptr_texture_alloc_start;
    u8* const start = pool->start;
    // The word is both input and output: it goes in as a texture number and comes back as the
    // physical address of the texels, which follow an 8-byte header.
    s32 word = kRgba16;
    texLoad(&word, nullptr);
    // Number header, then the texels; one record at the top.
    s16 num;
    memcpy(&num, start, 2);
    EXPECT_EQ(num, kRgba16);
    EXPECT_EQ(static_cast<u32>(word), osVirtualToPhysical(start + 8));
    EXPECT_EQ(bytesAt(static_cast<u32>(word), 128), tst::texLayout(rgba16, 0));
    EXPECT_EQ(pool->leftpos, start + 8 + 128);
    EXPECT_EQ(pool->rightpos, pool->end - 1);
    EXPECT_EQ(texNumber(pool->rightpos), kRgba16);
    EXPECT_EQ(pool->rightpos->data, start + 8);

    // The same number again: found, nothing decoded.
    s32 again = kRgba16;
    texLoad(&again, nullptr);
    EXPECT_EQ(again, word);
    EXPECT_EQ(pool->leftpos, start + 8 + 128);
    EXPECT_EQ(pool->rightpos, pool->end - 1);

    // A second texture lands after the first; the newest record is found first.
    s32 ci = kCi4;
    texLoad(&ci, nullptr);
    // The first texture used 8 + 128 bytes and the second has its own 8-byte header, so its texels
    // begin at start + 144. They take 16 x 16 / 2 = 128 bytes, followed by four 2-byte colours.
    EXPECT_EQ(static_cast<u32>(ci), osVirtualToPhysical(start + 8 + 128 + 8));
    EXPECT_EQ(bytesAt(static_cast<u32>(ci), 128 + 8),
              tst::texLayout(ci4, 0) + tst::texPaletteLayout(palette));
    EXPECT_EQ(texFindInPool(kCi4, nullptr), pool->end - 2);
    EXPECT_EQ(texFindInPool(kRgba16, nullptr), pool->end - 1);
    // 4096 + 0 has the same low twelve bits as kRgba16, so this fails if the lookup ever compares
    // just those bits.
    EXPECT_EQ(texFindInPool(4096 + kRgba16, nullptr), nullptr);
}

TEST_F(TexPool, RecordsBelongToTheirOwnPool) {
    u8* buf = static_cast<u8*>(mempAllocBytesInBank(16 * 1024, MEMPOOL_STAGE));
    texpool priv;
    texInitPool(&priv, buf, 16 * 1024);
    texLoadFromTextureNum(kI8, &priv);
    // A null pool stands for the global pool, here and in the lookups below.
    texLoadFromTextureNum(kRgba16, nullptr);
    EXPECT_NE(texFindInPool(kI8, &priv), nullptr);
    EXPECT_EQ(texFindInPool(kI8, nullptr), nullptr);
    EXPECT_NE(texFindInPool(kRgba16, nullptr), nullptr);
    EXPECT_EQ(texFindInPool(kRgba16, &priv), nullptr);
    tex* t = texFindInPool(kI8, &priv);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->data), 64), tst::texLayout(i8, 4));
}

// 2,599 free bytes refuse a zlib-type texture; 4,300 accept an own-encoding one.
TEST_F(TexPool, SpaceCheckByEncoding) {
    struct Case {
        const char* name;
        s32 free;
        int texture;
        bool loads;
    };
    const Case cases[] = {
        {"zlib type, 2,599 free", 2599, kCi4, false},
        {"zlib type, 2,600 free", 2600, kCi4, true},
        {"own encoding, 4,299 free", 4299, kRgba16, false},
        {"own encoding, 4,300 free", 4300, kRgba16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh banks for each case keep its 8,192-byte buffer independent of the allocations made
        // before it.
        tst::setUpMemoryBanks();
        // Sizes that are not multiples of 8 keep the free count exact: the end is rounded down.
        u8* buf = static_cast<u8*>(mempAllocBytesInBank(8192, MEMPOOL_STAGE));
        texpool pool;
        texInitPool(&pool, buf, 8192);
        // Moving leftpos sets the gap to rightpos directly. The limit is far above what is finally
        // stored: kRgba16 needs only 8 + 128 bytes and a record, yet 4,299 free bytes are refused.
        pool.leftpos = reinterpret_cast<u8*>(pool.rightpos) - c.free;
        s32 word = c.texture;
        texLoad(&word, &pool);
        EXPECT_EQ(texFindInPool(c.texture, &pool) != nullptr, c.loads);
        if (!c.loads) {
            EXPECT_EQ(static_cast<u32>(word), osVirtualToPhysical(pool.start));
        }
    }
}

TEST_F(TexPool, FullPoolGivesThePoolStartAndTracesWithD85Tex) {
    // 2,000 bytes is below the 2,600 that a zlib-type texture requires, so the load is refused
    // before anything is recorded.
    stagePool(2000);
    texpool* pool = &ptr_texture_alloc_start;
    s32 word = kCi4;
    // Set around this one call only, so that the trace does not appear in other tests.
    setenv("QF_D85TEX", "1", 1);
    const std::string err = tst::stderrOf([&] { texLoad(&word, nullptr); });
    unsetenv("QF_D85TEX");
    EXPECT_EQ(static_cast<u32>(word), osVirtualToPhysical(pool->start));
    EXPECT_NE(err.find("D85TEX texLoad pool-full texnum=1 iszlib=1 free=2000\n"), std::string::npos) << err;
    EXPECT_EQ(pool->rightpos, pool->end); // no record: a later load tries again
    stagePool(8000);
    // A new variable is needed because word now holds an address instead of a number.
    s32 again = kCi4;
    texLoad(&again, nullptr);
    EXPECT_NE(texFindInPool(kCi4, nullptr), nullptr);
}

// Each bad request is refused like a full pool, with a log line naming the texture.
TEST_F(TexPool, BadRequestsAreRefusedAndLogged) {
    struct Case {
        const char* name;
        s32 number;
        std::vector<image_entry> table;
        const char* reason;
    };
    // Table offsets count from the start of the segment, so this is the cartridge's end expressed
    // as such an offset. The last case starts 8 bytes before it and ends 200 bytes after it.
    const u32 romEnd = static_cast<u32>(cart->image.size()) - tst::texSegmentImageOffset(false);
    // An entry's size is the next row's offset minus its own. kTexCount is 4, the index of the
    // closing row, which has no next row; {400, 100} gives -300 bytes; kBig is 64 x 64 x 4 =
    // 16,384 bytes.
    const Case cases[] = {
        {"number outside the table", kTexCount, rows, "outside the texture table"},
        {"number far outside", 2999, rows, "outside the texture table"},
        {"offsets running backwards", 1, {{0, 0}, {400, 0}, {100, 0}}, "has no bytes"},
        {"entry over its 8,192-byte scratch", kBig, rows, "exceeds its 8192-byte scratch"},
        {"entry past the cartridge", 0, {{romEnd - 8, 0}, {romEnd + 200, 0}}, "past the cartridge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<image_entry> table = c.table;
        texSetTextureTable(table.data(), static_cast<s32>(table.size()));
        texpool* pool = &ptr_texture_alloc_start;
        s32 word = c.number;
        const std::string err = tst::stderrOf([&] { texLoad(&word, nullptr); });
        EXPECT_EQ(static_cast<u32>(word), osVirtualToPhysical(pool->start));
        EXPECT_NE(err.find("texture " + std::to_string(c.number)), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // No refusal leaves a record, so the cases can share one pool. At 64 KiB it is also large
        // enough that lack of space is not what refuses them.
        EXPECT_EQ(pool->rightpos, pool->end);
    }
}

TEST_F(TexPool, ProgramTableWithoutRowsRefusesEveryNumber) {
    texSetTextureTable(g_Textures_rom, g_Textures_rom_known);
    s32 word = 5;
    // The log is captured just to keep it out of the test output; its text is not checked.
    tst::stderrOf([&] { texLoad(&word, nullptr); });
    EXPECT_EQ(static_cast<u32>(word), osVirtualToPhysical(ptr_texture_alloc_start.start));
}

TEST_F(TexPool, ModelTextureTableLoadsOnlyNumbersBelowTheCap) {
    std::vector<ModelFileTextures> table = {
        {kRgba16, 8, 8, 1, 0, 2, 0, 0, 0},
        {3001, 8, 8, 1, 0, 2, 0, 0, 0},
        {kI8, 16, 4, 1, 4, 1, 0, 0, 0},
    };
    // Each index holds a number before the call and an address after it. The 3001 row sits in the
    // middle to show that it is skipped and the row after it is still loaded.
    texLoadModelTextureTable(table.data(), 3, nullptr);
    EXPECT_EQ(table[0].index, osVirtualToPhysical(texFindInPool(kRgba16, nullptr)->data));
    EXPECT_EQ(table[1].index, 3001u);
    EXPECT_EQ(table[2].index, osVirtualToPhysical(texFindInPool(kI8, nullptr)->data));
}

// The segment offsets are running sums: entry 0 at 0, the closing row at the total.
TEST_F(TexPool, TableOffsetsAreRunningSums) {
    u32 sum = 0;
    for (size_t i = 0; i < seg.entries.size(); i++) {
        EXPECT_EQ(imageEntryOffset(rows[i]), sum);
        sum += static_cast<u32>(seg.entries[i].size());
    }
    // rows has one row more than there are entries; without it the last entry would have no size.
    EXPECT_EQ(imageEntryOffset(rows.back()), sum);
}

class TexReset : public TexPool {
  protected:
    void SetUp() override {
        // The base SetUp copies gimg's bytes into the cartridge, so the lists and records must be
        // added before it is called.
        gimg.list(0, {kRgba16});
        gimg.list(16, {kI8, kRgba16});
        for (int i = 230; i <= 425; i++) {
            gimg.record(i, kCi4, 16, 16, 0, 2, 0);
        }
        // Replaces the kCi4 record that the loop wrote for 230, so that genericimage differs from
        // its neighbours in texture and width.
        gimg.record(230, kRgba16, 8, 8, 0, 0, 2);
        TexPool::SetUp();
    }
};

TEST_F(TexReset, LoadsTheTableAndItsFirstTextures) {
    texReset();
    ASSERT_NE(pGlobalimagetable, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pGlobalimagetable) % 4096, 0u);
    // With this offset, an address of 0x02000000 + x plus globalbank_rdram_offset gives the
    // physical address of byte x of the table.
    EXPECT_EQ(globalbank_rdram_offset, osVirtualToPhysical(pGlobalimagetable) - 0x02000000u);
    // Records are 12 bytes each, so 0xAC8 = 2,760 is record 230.
    EXPECT_EQ(reinterpret_cast<u8*>(genericimage), pGlobalimagetable + 0xAC8);
    EXPECT_EQ(reinterpret_cast<u8*>(explosion_smokeimages), pGlobalimagetable + 251 * 12);
    EXPECT_EQ(reinterpret_cast<u8*>(monitorimages), pGlobalimagetable + 285 * 12);
    EXPECT_EQ(reinterpret_cast<u8*>(mpstageselimages), pGlobalimagetable + 409 * 12);

    const u32 rgbaAt = osVirtualToPhysical(texFindInPool(kRgba16, nullptr)->data);
    const u32 i8At = osVirtualToPhysical(texFindInPool(kI8, nullptr)->data);
    // Neither list names kCi4, so its record in the pool comes from the image records that
    // texReset loads.
    const u32 ciAt = osVirtualToPhysical(texFindInPool(kCi4, nullptr)->data);
    // Placeholders of the lists hold the addresses now.
    u32 w;
    memcpy(&w, pGlobalimagetable + 4, 4);
    EXPECT_EQ(w, rgbaAt);
    // List 0 takes 0x78 bytes and the next ones 168 each, so list 16 starts at 120 + 15 x 168 =
    // 2,640. A command is 8 bytes with its address in the second word, hence + 4 and + 12.
    const u8* list16 = pGlobalimagetable + 0x78 + 168 * 15;
    memcpy(&w, list16 + 4, 4);
    EXPECT_EQ(w, i8At);
    memcpy(&w, list16 + 12, 4);
    EXPECT_EQ(w, rgbaAt);
    // genericimage, the six smoke and five scattered images are loaded; the rest wait.
    EXPECT_EQ(genericimage->index, rgbaAt);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(explosion_smokeimages[i].index, ciAt);
    }
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(scattered_explosions[i].index, ciAt);
    }
    EXPECT_EQ(impactimages[0].index, static_cast<u32>(kCi4));
    // Entry 16 is record 409 + 16 = 425, the last one SetUp fills. It still holds its number, so
    // it has not been loaded.
    EXPECT_EQ(mpstageselimages[16].index, static_cast<u32>(kCi4));
    EXPECT_EQ(genericimage->width, 8);
}

// A list without its end runs to the table's last command and no further.
TEST_F(TexReset, ListWithoutItsEndRunsToTheTableEnd) {
    texReset();
    u8* last = pGlobalimagetable + 0x78 + 168 * 15;
    // Clears everything from list 16 to the table's end, including the list's own end command, so
    // that only the table's size can stop the walk.
    memset(last, 0, GLOBAL_IMAGE_TABLE_BYTES - (last - pGlobalimagetable));
    u8* lastCmd = pGlobalimagetable + GLOBAL_IMAGE_TABLE_BYTES - 8;
    lastCmd[0] = 0xFD;
    // The texture number is in the low half: 0xABCD0002 asks for texture 2.
    const u32 placeholder = 0xABCD0000u | kI8; // not loaded by texReset's lists
    memcpy(lastCmd + 4, &placeholder, 4);
    // List 16 already made texReset load kI8. Dropping the records makes the lookup below succeed
    // only if the walk reached the last command and loaded it again.
    ptr_texture_alloc_start.rightpos = ptr_texture_alloc_start.end; // forget the pool's records
    texLoadFromDisplayList(last, nullptr);
    u32 w;
    memcpy(&w, lastCmd + 4, 4);
    ASSERT_NE(texFindInPool(kI8, nullptr), nullptr);
    EXPECT_EQ(w, osVirtualToPhysical(texFindInPool(kI8, nullptr)->data));
}

} // namespace
