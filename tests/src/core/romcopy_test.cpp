// Cartridge copy out of a mapped synthetic cartridge: plain and aligned reads, ranges outside
// the image, dropped writes, and the note a copy leaves for an in-place inflate.
#include "core/romcopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cartridge.h"
#include "cart/romdata.h"
#include "mods/rommod.h"
#include "cart/rzdecomp.h"
#include "fixtures.h"

namespace {

constexpr u32 kPatternAt = 0x200000; // image offset of the test pattern
constexpr u32 kPatternLen = 0x1000;
constexpr u32 kFileAt = 0x300000; // image offset of a compressed file

using tst::patternByte;

void* cartPtr(u32 imageOffset) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(tst::kCartBase + imageOffset));
}

// The two counters repeat with periods 97 and 13, so the text compresses well while neighbouring
// entries still differ. It stops at the first entry that reaches 20000 bytes, and being the same
// on each call, it can be rebuilt for comparison.
std::string filePayload() {
    std::string s;
    for (int i = 0; s.size() < 20000; i++) {
        s += "room " + std::to_string(i % 97) + " portal " + std::to_string(i % 13) + "; ";
    }
    return s;
}

// A JP cartridge with a byte pattern and one compressed file, mapped at the cartridge base
// from a temporary data folder.
class RomCopy : public testing::Test {
  protected:
    // Members are destroyed in reverse order, so the mapped cartridge goes before the folder it
    // was made from.
    tst::DataFolder folder;
    u32 fileSize = 0;
    std::unique_ptr<tst::MappedCartridge> cart;

    void SetUp() override {
        cart = std::make_unique<tst::MappedCartridge>(folder, [this](tst::CartridgeBuilder& b) {
            b.placeRaw(kPatternAt, tst::pattern(kPatternLen));
            // placeCompressed returns an image offset past the file, so subtracting the start
            // gives the compressed size, which the inflate tests need for their copies.
            fileSize = b.placeCompressed(kFileAt, filePayload()) - kFileAt;
        });
        // The queue has to exist before the first copy, since each copy reports its completion
        // through it.
        romCreateMesgQueue();
    }
};

struct CopyCase {
    const char* name;
    u32 cartAddr;
    u32 size;
    bool copied;
};

TEST_F(RomCopy, CopiesInRangeReadsAndSkipsOthersButAlwaysCompletes) {
    // Nothing but the image and the mod area (if any) is mapped in the window here.
    const u32 windowEnd = tst::kCartBase + romdataGetRomSize() + rommodCartExtent();
    // The end is exclusive: 16 bytes from windowEnd - 16 are read, and from windowEnd - 15 they
    // are refused as a whole, with no partial copy. In the last row 0xFFFFFFF0 + 0x20 wraps to
    // 0x10 in 32 bits, so comparing only the sum with the end would let it through.
    const CopyCase cases[] = {
        {"aligned", tst::kCartBase + kPatternAt, 64, true},
        {"odd source, odd size", tst::kCartBase + kPatternAt + 3, 37, true},
        {"one byte", tst::kCartBase + kPatternAt + 1, 1, true},
        {"last bytes of the window", windowEnd - 16, 16, true},
        {"nothing", tst::kCartBase + kPatternAt, 0, false},
        {"one byte past the window", windowEnd - 15, 16, false},
        {"below the window", tst::kCartBase - 8, 16, false},
        {"wrapping past 4 GiB", 0xFFFFFFF0u, 0x20, false},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The 16 extra bytes show a write past the requested size, and the filler value shows
        // whether a refused read touched the target.
        std::vector<u8> target(c.size + 16, 0xEE);
        testing::internal::CaptureStderr();
        romCopy(target.data(), reinterpret_cast<void*>(static_cast<uintptr_t>(c.cartAddr)), c.size);
        const std::string err = testing::internal::GetCapturedStderr();

        // This holds for refused and empty reads too. A message left behind would let the next
        // copy's wait return too early.
        EXPECT_EQ(memoryMesgQueue.validCount, 0) << "the completion was taken";
        const u8* rom = romdataGetRom();
        for (u32 i = 0; i < c.size + 16; i++) {
            const u8 want = c.copied && i < c.size ? rom[c.cartAddr - tst::kCartBase + i] : 0xEE;
            ASSERT_EQ(target[i], want) << "byte " << i;
        }
        const bool warned = err.find("osPiStartDma: ROM read out of range") != std::string::npos;
        // A read of size 0 copies nothing but is no error, so it must not warn.
        EXPECT_EQ(warned, !c.copied && c.size != 0) << err;
    }
}

TEST_F(RomCopy, StartedCopyCompletesThroughTheQueue) {
    u8 target[8] = {};
    // Unlike romCopy, this only starts the copy and leaves its message in the queue until
    // romReceiveMesg takes it.
    doRomCopy(target, cartPtr(kPatternAt), sizeof target);
    EXPECT_EQ(target[5], patternByte(5)) << "the data is in place before the wait";
    ASSERT_EQ(memoryMesgQueue.validCount, 1);
    // The message is the address of the shared request block, whose fields still describe the
    // copy.
    EXPECT_EQ(memoryMesgQueue.msg[memoryMesgQueue.first], static_cast<OSMesg>(&memoryMesgMB));
    EXPECT_EQ(memoryMesgMB.devAddr, tst::kCartBase + kPatternAt);
    EXPECT_EQ(memoryMesgMB.dramAddr, static_cast<void*>(target));
    EXPECT_EQ(memoryMesgMB.size, sizeof target);
    romReceiveMesg();
    EXPECT_EQ(memoryMesgQueue.validCount, 0);
}

struct AlignedCase {
    u32 sourceOffset; // from the pattern's start
    u32 targetSkew;   // bytes past a 16-byte boundary
    s32 length;
};

TEST_F(RomCopy, AlignedCopyReturnsTheFirstRequestedByte) {
    const AlignedCase cases[] = {
        {0, 0, 32}, {1, 0, 32}, {1, 7, 31}, {2, 15, 1}, {17, 1, 100}, {255, 9, 16}, {0, 3, 0},
    };
    constexpr size_t kGuard = 32;
    for (const AlignedCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "source +" << c.sourceOffset << " skew " << c.targetSkew << " length " << c.length);
        // The caller's area of length + 32 bytes, with guards before and after it.
        std::vector<u8> mem(kGuard + 16 + c.length + 32 + kGuard, 0xEE);
        u8* base =
            reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(mem.data()) + kGuard + 15) & ~uintptr_t{15});
        u8* area = base + c.targetSkew;
        const u32 areaLen = static_cast<u32>(c.length) + 32;

        u8* got = static_cast<u8*>(romCopyAligned(area, cartPtr(kPatternAt + c.sourceOffset), c.length));

        // An odd source is read from one byte earlier, so that extra byte sits on the 16-byte
        // boundary and the requested one follows it. For source offset 255, byte 254 is on the
        // boundary and the returned pointer is one past it.
        const u32 odd = c.sourceOffset & 1;
        EXPECT_EQ((reinterpret_cast<uintptr_t>(got) - odd) % 16, 0u);
        EXPECT_GE(got, area);
        // Alignment and the extra leading byte together must fit in the 32 spare bytes, which is
        // the room a caller has to provide.
        EXPECT_LE(got + c.length, area + areaLen);
        for (s32 i = 0; i < c.length; i++) {
            ASSERT_EQ(got[i], patternByte(c.sourceOffset + i)) << "byte " << i;
        }
        for (u8* p = mem.data(); p < area; p++) {
            ASSERT_EQ(*p, 0xEE) << "written before the area";
        }
        for (u8* p = area + areaLen; p < mem.data() + mem.size(); p++) {
            ASSERT_EQ(*p, 0xEE) << "written after the area";
        }
    }
}

TEST_F(RomCopy, WriteLeavesTheCartridgeAloneAndCompletes) {
    const u8 data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    testing::internal::CaptureStderr();
    romWrite(const_cast<u8*>(data), cartPtr(kPatternAt), sizeof data);
    const std::string err = testing::internal::GetCapturedStderr();

    // A dropped write still completes, and its message is taken before romWrite returns.
    EXPECT_EQ(memoryMesgQueue.validCount, 0);
    const u8* rom = romdataGetRom();
    for (u32 i = 0; i < sizeof data; i++) {
        ASSERT_EQ(rom[kPatternAt + i], patternByte(i));
    }
    // The address in the message is the cartridge base 0x10000000 plus the pattern's offset
    // 0x200000.
    EXPECT_NE(err.find("osPiStartDma: cart write dropped (src=0x10200000 size=0x10)"), std::string::npos)
        << err;
}

TEST_F(RomCopy, FileCopiedToABufferEndInflatesNoFurtherThanTheBuffer) {
    // Loaded the way the file loader loads: compressed bytes at the end of the buffer.
    const std::string data = filePayload();
    // The size is rounded up to a multiple of 8, so 13 bytes would take 16, and the compressed
    // data starts that far before the buffer's end.
    const u32 rounded = (fileSize + 7) & ~7u;
    const u32 guard = 64;
    struct Case {
        const char* name;
        u32 bufSize;
        u32 want;
    };
    // In the second row the buffer is shorter than the inflated text, so the output has to stop at
    // exactly the buffer's size.
    const Case cases[] = {
        {"exactly the inflated size", static_cast<u32>(data.size()), static_cast<u32>(data.size())},
        {"too small", rounded + 4000, rounded + 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> buf(c.bufSize + guard, 0xEE);
        u8* src = buf.data() + c.bufSize - rounded;
        romCopy(src, cartPtr(kFileAt), fileSize);
        testing::internal::CaptureStderr();
        // The call is given no buffer length. Its limit comes from the copy just before it, so the
        // romCopy above must be the one that filled src. Source and output share the buffer, with
        // the output growing towards the compressed bytes.
        const u32 got = decompressdata(src, buf.data(), nullptr);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.want);
        // Only the returned length is compared, so a shortened result must still be a correct
        // beginning of the text.
        EXPECT_EQ(memcmp(buf.data(), data.data(), got), 0);
        for (u32 i = 0; i < guard; i++) {
            ASSERT_EQ(buf[c.bufSize + i], 0xEE) << "guard byte " << i;
        }
    }
}

TEST_F(RomCopy, ACopyThatBroughtNothingInflatesToNothing) {
    // A file of size 0 lands at its buffer's very end; a skipped read leaves stale bytes.
    struct Case {
        const char* name;
        u32 cartAddr;
        u32 size;
        u32 at; // destination offset in the buffer
    };
    // Offset 256 is one past the buffer's last byte, so for the empty file nothing may be read
    // from src at all.
    const Case cases[] = {
        {"empty file", tst::kCartBase + kFileAt, 0, 256},
        {"read outside the window", tst::kCartBase - 0x1000, 0x100, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> buf(256, 0xEE);
        u8* src = buf.data() + c.at;
        // The 16 bytes fit at offset 128 but not at 256, so only the refused read gets stale data.
        if (c.at + 16 <= buf.size()) {
            // Stale bytes that would inflate to something.
            memcpy(src, romdataGetRom() + kFileAt, 16);
        }
        testing::internal::CaptureStderr();
        romCopy(src, reinterpret_cast<void*>(static_cast<uintptr_t>(c.cartAddr)), c.size);
        EXPECT_EQ(decompressdata(src, buf.data(), nullptr), 0u);
        testing::internal::GetCapturedStderr();
        // The output would start at the first byte, so finding the filler there shows that nothing
        // was inflated.
        EXPECT_EQ(buf[0], 0xEE);
    }
}

} // namespace
