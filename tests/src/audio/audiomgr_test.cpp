// The audio manager without its thread: frame sizes, the next frame's length from the host
// queue, the custom reverb table handed to the synthesizer, and the 64-block sample cache
// over a mapped synthetic cartridge.
#include "audio/audiomgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "cartridge.h"
#include "fixtures.h"
#include "kernel/port_addr.h"

namespace {

constexpr u32 kSamplesAt = 0x200000; // image offset of the pattern the cache reads
constexpr u32 kSamplesLen = 0x10000;
constexpr s32 kBase = static_cast<s32>(tst::kCartBase + kSamplesAt);

class AudioManager : public testing::Test {
  protected:
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;
    std::unique_ptr<tst::AudioTestHeap> heap;
    ALSynConfig conf{};

    void SetUp() override {
        cart = std::make_unique<tst::MappedCartridge>(
            folder, [](tst::CartridgeBuilder& b) { b.placeRaw(kSamplesAt, tst::pattern(kSamplesLen)); });
        mixerInit();
        heap = std::make_unique<tst::AudioTestHeap>(1 << 20);
        conf.maxVVoices = 4;
        conf.maxPVoices = 4;
        conf.maxUpdates = 64;
        conf.heap = heap->heap();
        conf.fxType = AL_FX_NONE;
    }
    void TearDown() override { alClose(&g_AudioManager.g); }

    void create(u8 fxType = AL_FX_NONE) {
        conf.fxType = fxType;
        amCreateAudioManager(&conf);
    }

    // The bytes the console address `ret` points at.
    static const u8* at(s32 ret) {
        return static_cast<const u8*>(osPhysicalToVirtual(static_cast<u32>(ret)));
    }
    static u8 cartByte(s32 addr) { return tst::patternByte(static_cast<u32>(addr - kBase) + 0); }

    static std::vector<s32> usedStarts() {
        std::vector<s32> out;
        for (DMABuffer* b = g_DmaState.firstUsed; b != nullptr;
             b = reinterpret_cast<DMABuffer*>(b->node.next)) {
            out.push_back(b->startAddr);
        }
        return out;
    }
    static int freeCount() {
        int n = 0;
        for (DMABuffer* b = g_DmaState.firstFree; b != nullptr;
             b = reinterpret_cast<DMABuffer*>(b->node.next)) {
            n++;
        }
        return n;
    }
};

TEST_F(AudioManager, FrameSizesFollowTheRetraceRate) {
    create();
    // 2 × 22050 / 60 = 735 → 736 (next multiple of 16), minimum 720, maximum 736 + 53.
    EXPECT_EQ(conf.outputRate, 22050);
    EXPECT_EQ(g_FrameSize, 736u);
    EXPECT_EQ(g_MinFrameSize, 720u);
    EXPECT_EQ(g_MaxFrameSize, 789u);
    EXPECT_EQ(conf.dmaproc, &amDmaNew);
}

TEST_F(AudioManager, TheNextFrameShrinksAsTheHostQueueFills) {
    create();
    struct Case {
        u32 aiBytes;
        s32 samples;
    };
    // (789 − bytes / 4) with the low four bits cleared, never under 720.
    const Case cases[] = {
        {0, 784},      {5 * 4, 784},  {6 * 4, 768},  {21 * 4, 768},  {22 * 4, 752},   {53 * 4, 736},
        {54 * 4, 720}, {69 * 4, 720}, {70 * 4, 720}, {789 * 4, 720}, {3000 * 4, 720}, {0xFFFFFFFCu, 720},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(amNextFrameSamples(c.aiBytes), c.samples) << c.aiBytes;
    }
}

TEST_F(AudioManager, CustomReverbGetsTheSixSectionTable) {
    s32 other[2] = {1, 1};
    conf.params = other;
    create(AL_FX_CUSTOM);
    ASSERT_NE(conf.params, other);
    const s32 expected[50] = {6,     6400,   0,    160,   9830,  -9830,  0,    0,     0,     0,
                              160,   320,    9830, -9830, 11140, 0,      0,    9472,  800,   2560,
                              16384, -16384, 4587, 0,     0,     12288,  3200, 5600,  16384, -16384,
                              4587,  0,      0,    13568, 3360,  4800,   8192, -8192, 0,     0,
                              0,     16384,  0,    5920,  13000, -13000, 0,    380,   10,    17664};
    EXPECT_EQ(std::memcmp(conf.params, expected, sizeof expected), 0);

    // Another effect keeps the caller's parameters.
    alClose(&g_AudioManager.g);
    conf.params = other;
    create(AL_FX_SMALLROOM);
    EXPECT_EQ(conf.params, other);
}

TEST_F(AudioManager, BuffersComeFromTheHeapOnce) {
    const s32 before = static_cast<s32>(heap->heap()->cur - heap->heap()->base);
    create();
    const s32 used = static_cast<s32>(heap->heap()->cur - heap->heap()->base) - before;
    for (AudioInfo* info : g_AudioManager.audioInfo) {
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->data, nullptr);
    }
    // Output blocks of 789 × 4 bytes, two lists of 24,000, 64 blocks of 512: at least that.
    EXPECT_GE(used, 3 * 789 * 4 + 2 * 24000 + 64 * 512);
    EXPECT_NE(g_AudioManager.cmdList[0], g_AudioManager.cmdList[1]);

    // Every voice's loader got the one shared fetch routine.
    void* state = nullptr;
    EXPECT_EQ(amDmaNew(&state), &amDmaCallback);
    EXPECT_EQ(state, &g_DmaState);
    EXPECT_EQ(freeCount(), 64);
    EXPECT_TRUE(usedStarts().empty());
}

TEST_F(AudioManager, CacheHitsUpToTheBlockEndAndMissesOneByteFurther) {
    create();
    amClearDmaBuffers(); // frame 1
    const s32 first = amDmaCallback(kBase + 0x100, 16, nullptr);
    EXPECT_EQ(usedStarts(), std::vector<s32>{kBase + 0x100});
    EXPECT_EQ(at(first)[0], cartByte(kBase + 0x100));

    // addr + len = start + 512: still the same block.
    const s32 edge = amDmaCallback(kBase + 0x2F0, 16, nullptr);
    EXPECT_EQ(edge, first + 0x1F0);
    EXPECT_EQ(usedStarts().size(), 1u);
    EXPECT_EQ(g_NextDMa, 1);

    // One byte further: a new block from addr (even) and a second read.
    const s32 past = amDmaCallback(kBase + 0x2F0, 17, nullptr);
    EXPECT_EQ(usedStarts(), (std::vector<s32>{kBase + 0x100, kBase + 0x2F0}));
    EXPECT_EQ(g_NextDMa, 2);
    EXPECT_EQ(at(past)[0], cartByte(kBase + 0x2F0));
    EXPECT_EQ(at(past)[511], cartByte(kBase + 0x2F0 + 511));
}

TEST_F(AudioManager, OddAddressesReadFromTheEvenByteBefore) {
    create();
    amClearDmaBuffers();
    const s32 ret = amDmaCallback(kBase + 0x401, 9, nullptr);
    EXPECT_EQ(usedStarts(), std::vector<s32>{kBase + 0x400});
    EXPECT_EQ(ret & 1, 1);
    EXPECT_EQ(at(ret)[0], cartByte(kBase + 0x401));
    EXPECT_EQ(at(ret - 1)[0], cartByte(kBase + 0x400));
}

TEST_F(AudioManager, UsedBlocksStaySortedByAddress) {
    create();
    amClearDmaBuffers();
    for (s32 off : {0x3000, 0x1000, 0x5000, 0x2000, 0x0000}) {
        amDmaCallback(kBase + off, 8, nullptr);
    }
    EXPECT_EQ(usedStarts(),
              (std::vector<s32>{kBase, kBase + 0x1000, kBase + 0x2000, kBase + 0x3000, kBase + 0x5000}));
    EXPECT_EQ(freeCount(), 59);
}

TEST_F(AudioManager, BlockUsedInFrameFIsRecycledAtTheStartOfFPlus3) {
    create();
    amClearDmaBuffers(); // frame count 1 = F
    amDmaCallback(kBase, 8, nullptr);
    for (int later = 1; later <= 2; later++) {
        amClearDmaBuffers(); // F + 1, F + 2: still held
        ASSERT_EQ(usedStarts().size(), 1u) << later;
    }
    amClearDmaBuffers(); // F + 3
    EXPECT_TRUE(usedStarts().empty());
    EXPECT_EQ(freeCount(), 64);
    EXPECT_EQ(g_NextDMa, 0);

    // A hit renews the block: fetched in G, hit in G + 2, it is recycled at G + 5.
    amDmaCallback(kBase, 8, nullptr);
    amClearDmaBuffers();
    amClearDmaBuffers();
    amDmaCallback(kBase + 2, 8, nullptr); // a hit
    EXPECT_EQ(g_NextDMa, 0);
    amClearDmaBuffers();
    amClearDmaBuffers();
    EXPECT_EQ(usedStarts().size(), 1u);
    amClearDmaBuffers();
    EXPECT_TRUE(usedStarts().empty());
}

TEST_F(AudioManager, WithNoFreeBlockAFetchGetsAUsedBlockAndStartsNoRead) {
    create();
    amClearDmaBuffers();
    for (s32 i = 0; i < 64; i++) {
        amDmaCallback(kBase + i * 0x400, 8, nullptr);
    }
    ASSERT_EQ(freeCount(), 0);
    ASSERT_EQ(g_NextDMa, 64);
    // Beyond every block: the last one passed; before them all: the head; odd keeps + 1.
    const s32 beyond = amDmaCallback(kBase + 0x20001, 8, nullptr);
    EXPECT_EQ(static_cast<u32>(beyond), osVirtualToPhysical(g_DmaBuffers[63].ptr) + 1);
    const s32 before = amDmaCallback(kBase - 0x1000, 8, nullptr);
    EXPECT_EQ(static_cast<u32>(before), osVirtualToPhysical(g_DmaState.firstUsed->ptr));
    EXPECT_EQ(g_NextDMa, 64);
    EXPECT_EQ(usedStarts().size(), 64u);
}

} // namespace
