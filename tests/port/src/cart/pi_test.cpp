// The cartridge bus: transfers out of a mapped synthetic cartridge and their completion, the
// boot-argument words, the fatal report on a destination nothing backs, and the safeguards on
// texture reads while a mod is active.
#include "PR/os_pi.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>

#include "cartridge.h"
#include "boot/main.h"
#include "cart/pi.h"
#include "region.h"
#include "cart/romdata.h"
#include "mods/rommod.h"
#include "fixtures.h"

namespace {

// Issues cartridge transfers against an image whose bytes are known beforehand, then compares the
// destination buffer, the messages on the completion queue and the text on stderr. The fixture
// builds and maps a new image for each of its tests, and placedByte() computes what a cartridge
// address should hold, so the expected data is not read back from the mapping. Buffers start as
// 0xEE, which tells an untouched byte from a zero-filled one. The mod cases install a PiModView
// before the transfer, and TearDown() takes it out again.
constexpr u32 kPatternAt = 0x200000; // image offset of a byte pattern
constexpr u32 kPatternLen = 0x30000;
constexpr u32 kTexLen = 0x2000; // bytes placed at the start of the texture segment

using tst::patternByte;

// Gives a cartridge address and not an image offset, so callers subtract kCartBase before indexing
// the image: 0x108F9050 becomes 0x8F9050.
u32 textureSegment() {
    return g_region.imagesSegmentRomStart;
}

// What the test put at a cartridge address: the pattern, the texture segment's 0xFF bytes
// (or what a case poked over them), zeros elsewhere past the header.
u8 placedByte(u32 cartAddr, const std::string* poke = nullptr, u32 pokeAt = 0) {
    const u32 off = cartAddr - tst::kCartBase;
    // The poke is looked at first because it lies over the other contents. The comparison with
    // pokeAt has to precede the subtraction, which is unsigned and would wrap for a lower address.
    if (poke && cartAddr >= pokeAt && cartAddr - pokeAt < poke->size()) {
        return static_cast<u8>((*poke)[cartAddr - pokeAt]);
    }
    if (off >= kPatternAt && off < kPatternAt + kPatternLen) {
        return patternByte(off - kPatternAt);
    }
    const u32 tex = textureSegment();
    if (cartAddr >= tex && cartAddr - tex < kTexLen) {
        return 0xFF;
    }
    // Offsets below 0x1000 belong to the header, whose bytes this function does not model. A case
    // that reads there fails here instead of being compared with a wrong zero.
    EXPECT_GE(off, 0x1000u) << "a read of the header proves nothing here";
    return 0;
}

// The format must take exactly two unsigned values, in the order a, b. Output beyond 159
// characters is cut off.
std::string hex(const char* fmt, u32 a, u32 b) {
    char s[160];
    snprintf(s, sizeof s, fmt, a, b);
    return s;
}

// A JP cartridge with a byte pattern, and bytes that do not look like a texture at the start
// of the texture segment, mapped at the cartridge base from a temporary data folder.
class Pi : public testing::Test {
  protected:
    // Declared before cart, so it is destroyed after it: the folder outlives the cartridge object
    // that was built from it.
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;
    OSMesg slots[4] = {};
    OSMesgQueue mq = {};

    void SetUp() override {
        // Every test gets its own image, so bytes that one test writes over the mapping do not
        // reach the next test.
        cart = std::make_unique<tst::MappedCartridge>(folder, [](tst::CartridgeBuilder& b) {
            b.placeRaw(kPatternAt, tst::pattern(kPatternLen));
            // A run of 0xFF offers no texture start within the first eight bytes, so
            // piLooksLikeTexture() turns it down. The "implausible texture" case depends on that.
            b.placeRaw(textureSegment() - tst::kCartBase, std::string(kTexLen, '\xFF'));
        });
        osCreateMesgQueue(&mq, slots, 4);
    }
    // The tests keep their mod views in local variables, so the override must not stay set once a
    // test body has returned.
    void TearDown() override { piSetModViewForTest(nullptr); }

    // First address past the readable window: the image size plus whatever rommod adds behind it.
    // A read may end exactly here, as the "last bytes of the window" case does.
    u32 windowEnd() const { return tst::kCartBase + romdataGetRomSize() + rommodCartExtent(); }

    // Receives without blocking until the queue reports empty, so it also leaves an empty queue
    // for the next case. A blocking receive would hang where no message was posted.
    std::vector<OSMesg> drain() {
        std::vector<OSMesg> got;
        OSMesg m = nullptr;
        while (osRecvMesg(&mq, &m, OS_MESG_NOBLOCK) == 0) {
            got.push_back(m);
        }
        return got;
    }
};

struct DmaCase {
    const char* name;
    s32 direction;
    u32 cartAddr;
    u32 size;
    // False means that the whole buffer must keep its 0xEE bytes, even if part of the range was
    // readable.
    bool copied;
    const char* warning; // printf form of the expected warning (cartAddr, size), or null
};

// Filled in by hex() with the address first and the size second. The "below the window" case gives
// src=0x0FFFFFF0 size=0x10.
constexpr const char* kOutOfRange = "osPiStartDma: ROM read out of range (src=0x%08X size=0x%X); skipped";
constexpr const char* kWriteDropped = "osPiStartDma: cart write dropped (src=0x%08X size=0x%X)";

TEST_F(Pi, TransfersCopyInsideTheWindowOnlyAndAlwaysComplete) {
    const u32 end = windowEnd();
    // A read that straddles the end is dropped whole: of its 16 bytes the first 8 are inside, yet
    // none may arrive. In the wrapping case 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so a bounds
    // check on the wrapped sum would see a small end address. A zero size completes without a
    // warning even at an address outside the window.
    const DmaCase cases[] = {
        {"inside", OS_READ, tst::kCartBase + kPatternAt + 5, 100, true, nullptr},
        {"last bytes of the window", OS_READ, end - 16, 16, true, nullptr},
        {"spanning the end", OS_READ, end - 8, 16, false, kOutOfRange},
        {"zero size", OS_READ, tst::kCartBase + kPatternAt, 0, false, nullptr},
        {"zero size outside", OS_READ, 0x0F000000, 0, false, nullptr},
        {"write", OS_WRITE, tst::kCartBase + kPatternAt, 32, false, kWriteDropped},
        {"below the window", OS_READ, tst::kCartBase - 16, 16, false, kOutOfRange},
        {"executable window", OS_READ, 0x40001000, 16, false, kOutOfRange},
        {"wrapping past 4 GiB", OS_READ, 0xFFFFFFF0u, 0x20, false, kOutOfRange},
    };
    for (const DmaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The 16 extra bytes show a copy that runs past its size, and they keep the buffer from
        // being empty in the zero-size cases.
        std::vector<u8> buf(c.size + 16, 0xEE);
        OSIoMesg mb = {};
        testing::internal::CaptureStderr();
        const s32 r = osPiStartDma(&mb, OS_MESG_PRI_NORMAL, c.direction, c.cartAddr, buf.data(), c.size, &mq);
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(r, 1);
        // Skipped and dropped transfers must post their completion too, since a caller waiting on
        // the queue would otherwise block. The fields checked next are filled in for those cases
        // as well.
        EXPECT_EQ(drain(), std::vector<OSMesg>{&mb}) << "one completion, the request itself";
        EXPECT_EQ(mb.devAddr, c.cartAddr);
        EXPECT_EQ(mb.dramAddr, buf.data());
        EXPECT_EQ(mb.size, c.size);
        EXPECT_EQ(mb.hdr.retQueue, &mq);
        for (u32 i = 0; i < buf.size(); i++) {
            const u8 want = c.copied && i < c.size ? placedByte(c.cartAddr + i) : 0xEE;
            ASSERT_EQ(buf[i], want) << "byte " << i;
        }
        if (c.warning) {
            EXPECT_NE(err.find("[WARN ] " + hex(c.warning, c.cartAddr, c.size)), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
    // The source bytes of the write are still the cartridge's.
    EXPECT_EQ(romdataGetRom()[kPatternAt], patternByte(0));
}

TEST_F(Pi, CompletionGoesWhereTheCallerAsks) {
    struct Case {
        const char* name;
        bool withRequest;
        bool withQueue;
    };
    const Case cases[] = {
        {"request and queue", true, true},
        {"no request record", false, true},
        {"no queue", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OSIoMesg mb = {};
        u8 buf[8] = {};
        osPiStartDma(c.withRequest ? &mb : nullptr, OS_MESG_PRI_HIGH, OS_READ, tst::kCartBase + kPatternAt,
                     buf, sizeof buf, c.withQueue ? &mq : nullptr);
        EXPECT_EQ(buf[7], patternByte(7));
        std::vector<OSMesg> want;
        if (c.withQueue) {
            // Without a request record there is no address to post, so the message is the value 1.
            // It still differs from a null message.
            want.push_back(c.withRequest ? static_cast<OSMesg>(&mb) : reinterpret_cast<OSMesg>(uintptr_t{1}));
        }
        EXPECT_EQ(drain(), want);
    }
    // The raw start copies the same way and posts nothing.
    u8 raw[4] = {};
    EXPECT_EQ(osPiRawStartDma(OS_READ, tst::kCartBase + kPatternAt + 1, raw, sizeof raw), 1);
    EXPECT_EQ(raw[0], patternByte(1));
    EXPECT_EQ(raw[3], patternByte(4));
    EXPECT_TRUE(drain().empty());
}

using PiDeathTest = Pi;

// The source lies inside the window, so only the destination can end the run. EXPECT_DEATH runs
// the call in a child process and matches the pattern against its stderr, which leaves this
// process alive.
TEST_F(PiDeathTest, ReadIntoUnbackedMemoryIsFatalWithTheStackReport) {
    void* nowhere = reinterpret_cast<void*>(uintptr_t{0x1000});
    const u32 src = tst::kCartBase + kPatternAt;
    EXPECT_DEATH(
        osPiStartDma(nullptr, 0, OS_READ, src, nowhere, 16, &mq),
        "D60 thread stack: 0x[0-9a-f]+\\.\\.0x[0-9a-f]+  dst-in-stack=0.*"
        "D60 BAD DMA TARGET dst=0x1000 src=0x10200000 size=0x10 stack@rbp:( 0x[0-9a-f]+| \\(nil\\)){4}.*"
        "\\[FATAL\\] D60: ROM-read target 0x1000 \\+ 0x10 not host-mapped \\(src=0x10200000\\)");
}

TEST(PiReadIo, WordsCarryTheJoinedArgumentsLowByteFirst) {
    char prog[] = "tamro.jpn";
    char a1[] = "-level_09";
    char a2[] = "-hard2";
    char* argv[] = {prog, a1, a2, nullptr};
    sysSetArgs(3, argv);
    // The program name is left out and one blank joins the rest. That makes 16 characters, which
    // fill the four words from 0xFFB000 to 0xFFB00F.
    ASSERT_STREQ(sysGetTokenString(), "-level_09 -hard2");

    // Puts the first character in the lowest byte: '-', 'l', 'e', 'v' give 0x76656C2D. The casts
    // to u8 stop a negative char from spreading its sign into the higher bytes.
    auto w = [](char a, char b, char c, char d) {
        return static_cast<u32>(static_cast<u8>(a)) | static_cast<u32>(static_cast<u8>(b)) << 8 |
               static_cast<u32>(static_cast<u8>(c)) << 16 | static_cast<u32>(static_cast<u8>(d)) << 24;
    };
    struct Case {
        u32 addr;
        u32 want;
    };
    // Addresses need not be multiples of four: 0xFFB00D starts at character 13 and reads "rd2"
    // followed by a zero. Addresses past the text, and those on either side of the range, give
    // zero words.
    const Case cases[] = {
        {0xFFB000, w('-', 'l', 'e', 'v')},
        {0xFFB004, w('e', 'l', '_', '0')},
        {0xFFB008, w('9', ' ', '-', 'h')},
        {0xFFB00C, w('a', 'r', 'd', '2')},
        {0xFFB00D, w('r', 'd', '2', 0)},
        {0xFFB00E, w('d', '2', 0, 0)},
        {0xFFB010, 0},
        {0xFFBFFC, 0},
        {0xFFAFFC, 0},
        {0xFFC000, 0},
        {0, 0},
    };
    for (const Case& c : cases) {
        // Starts non-zero so that an expected 0 proves the call stored a result.
        u32 got = 0xDEADBEEF;
        EXPECT_EQ(osPiReadIo(c.addr, &got), 0);
        EXPECT_EQ(got, c.want) << std::hex << c.addr;
    }
    EXPECT_EQ(osPiReadIo(0xFFB000, nullptr), 0);
}

// Bytes the first of which makes a texture's start.
std::string plausible() {
    // The length 3 is given explicitly, and 61 filler bytes bring the string to 64, the size of
    // the read that uses it. The poke thus covers that whole read.
    return std::string("\x40\x78\x9C", 3) + std::string(61, '\x11');
}

u32 fakeTotal() {
    return 0x1000;
}
// A non-zero count lets the cases reach the check of the texture's first bytes. With noTextures()
// the same 0xFF bytes are copied as long as the read is not too large.
u32 fakeTextures() {
    return 3;
}
u32 noTextures() {
    return 0;
}
// Zero means that the read stays where it is. The one redirected address, 0x10300000, goes to
// 0x10200100 inside the pattern; the image holds zeros at the original address, so a read that was
// not redirected would show.
u32 redirectToPattern(u32 src, u32 /*size*/) {
    return src == 0x10300000 ? tst::kCartBase + kPatternAt + 0x100 : 0;
}

// Without mod textures the limit for a texture read is 0xFC8 bytes: that size is copied, 0xFC9 is
// blanked. Blanking a large read clears 0xF00 bytes and leaves the rest of the buffer alone, so a
// 0x1000 read keeps 0xEE from 0xF00 on. The placeholder numbers count up separately for each kind
// of warning, so the order of the cases matters.
TEST_F(Pi, ModTextureReadsThatCannotBeTexturesBecomeBlankPlaceholders) {
    const PiModView modWithTextures = {redirectToPattern, nullptr, fakeTotal, fakeTextures};
    const PiModView modWithout = {nullptr, nullptr, fakeTotal, noTextures};
    const u32 tex = textureSegment();
    struct Case {
        const char* name;
        const PiModView* mod; // null: no mod
        u32 src;
        u32 size;
        const std::string* poke; // bytes written over the cartridge at src first
        u32 zeroed;              // leading bytes zero-filled instead of copied
        bool copied;             // the rest is the cartridge's
        const char* line;        // expected warning, or null
    };
    const std::string good = plausible();
    const Case cases[] = {
        {"no mod: large texture read copied", nullptr, tex, 0x1000, nullptr, 0, true, nullptr},
        {"large texture read", &modWithout, tex, 0x1000, nullptr, 0xF00, false,
         "D412 mod bad-texnum DMA (size=0x1000 src=0x108F9050): zero-filled 0xF00 placeholder #1"},
        {"counted again", &modWithout, tex + 8, 0xFC9, nullptr, 0xF00, false,
         "D412 mod bad-texnum DMA (size=0xFC9 src=0x108F9058): zero-filled 0xF00 placeholder #2"},
        {"largest texture read, mod without textures", &modWithout, tex, 0xFC8, nullptr, 0, true, nullptr},
        {"large read outside the textures", &modWithout, tst::kCartBase + kPatternAt, 0x1000, nullptr, 0,
         true, nullptr},
        {"implausible texture", &modWithTextures, tex, 64, nullptr, 64, false,
         "D412b mod implausible texture bitstream (size=0x40 src=0x108F9050): zero-filled placeholder #1"},
        {"plausible texture", &modWithTextures, tex, 64, &good, 0, true, nullptr},
        {"redirected read", &modWithTextures, 0x10300000, 32, nullptr, 0, true, nullptr},
    };
    // The const is cast away so that a case can write into the mapping. Such bytes stay for the
    // later cases, so the poked texture has to follow those that expect 0xFF at the segment's
    // start.
    u8* rom = const_cast<u8*>(romdataGetRom());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        piSetModViewForTest(c.mod);
        if (c.poke) {
            std::copy(c.poke->begin(), c.poke->end(), rom + (c.src - tst::kCartBase));
        }
        std::vector<u8> buf(c.size + 16, 0xEE);
        testing::internal::CaptureStderr();
        osPiStartDma(nullptr, 0, OS_READ, c.src, buf.data(), c.size, &mq);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(drain().size(), 1u);

        // The expected bytes come from the redirected address only if the view has a redirect
        // function and it returns non-zero.
        const u32 from = c.mod && c.mod->redirect && c.mod->redirect(c.src, c.size)
                             ? c.mod->redirect(c.src, c.size)
                             : c.src;
        for (u32 i = 0; i < buf.size(); i++) {
            u8 want = 0xEE;
            if (i < c.zeroed) {
                want = 0;
            } else if (c.copied && i < c.size) {
                want = placedByte(from + i, c.poke, c.src);
            }
            ASSERT_EQ(buf[i], want) << "byte " << i;
        }
        // The line break is part of the match, so that "#1" cannot be satisfied by "#10".
        if (c.line) {
            EXPECT_NE(err.find(std::string("[WARN ] ") + c.line + "\n"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

TEST_F(Pi, ModReadIntoPartlyBackedMemoryGetsAPlaceholderInsteadOfTheFatalEnd) {
    const PiModView mod = {nullptr, nullptr, fakeTotal, noTextures};
    piSetModViewForTest(&mod);
    // The range is mapped whole and then cut down to one page, so the transfer starts in backed
    // memory and runs out of it. Its 0x10001 bytes exceed a page even where pages are 64 KiB. With
    // 4 KiB pages, bytes 0 to 3839 become zero and 3840 to 4095 stay 0xEE.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t span = 0x20000;
    auto* mem =
        static_cast<u8*>(mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mem, MAP_FAILED);
    ASSERT_EQ(munmap(mem + page, span - page), 0); // only the first page stays backed
    memset(mem, 0xEE, page);

    testing::internal::CaptureStderr();
    osPiStartDma(nullptr, 0, OS_READ, tst::kCartBase + kPatternAt, mem, 0x10001, &mq);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(drain().size(), 1u);
    for (u32 i = 0; i < page; i++) {
        ASSERT_EQ(mem[i], i < 0xF00 ? 0 : 0xEE) << "byte " << i;
    }
    EXPECT_NE(
        err.find("D411 mod OOB texnum DMA (size=0x10001 src=0x10200000): zero-filled 0xF00 placeholder #1"),
        std::string::npos)
        << err;
    munmap(mem, page);
}

TEST(PiTexture, StartsThatCanBeTextures) {
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        int want;
    };
    // There are two accepted starts: 0x40 followed by 0x78 and one more byte of whatever value, or
    // five bytes holding sizes. A five-byte row has room for the second kind at offset 0 only, so
    // the byte named in its title decides the result. The leading 0xFF bytes fail on bits 3 to 5,
    // which moves the search on until offset 7, the last one tried.
    const Case cases[] = {
        {"deflate-coded start", {0x40, 0x78, 0x9C}, 1},
        {"deflate-coded start cut short", {0x40, 0x78}, 0},
        {"deflate-coded start without 0x78", {0x40, 0x79, 0x9C}, 0},
        {"sizes", {0x00, 0x01, 0x01, 0x01, 0x00}, 1},
        {"sizes one byte short", {0x00, 0x01, 0x01, 0x01}, 0},
        {"zero width", {0x00, 0x00, 0x01, 0x01, 0x00}, 0},
        {"zero height", {0x00, 0x01, 0x00, 0x01, 0x00}, 0},
        {"first size byte too large", {0x00, 0xD0, 0x11, 0x11, 0x00}, 0},
        {"largest first size byte", {0x00, 0xCF, 0x11, 0x11, 0x00}, 1},
        {"last nibble above 9", {0x00, 0x11, 0x11, 0x1A, 0x00}, 0},
        {"bits 3 to 5 set", {0x08, 0x11, 0x11, 0x11, 0x00}, 0},
        {"found at the eighth byte", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x78, 0x00}, 1},
        {"not looked for past the eighth byte",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x78, 0x0},
         0},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(piLooksLikeTexture(c.bytes.data(), static_cast<u32>(c.bytes.size())), c.want) << c.name;
    }
    // A null pointer is turned down even with a non-zero size.
    EXPECT_EQ(piLooksLikeTexture(nullptr, 8), 0);
}

} // namespace
