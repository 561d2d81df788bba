// The buses and the save stage: the pull order, the dry and wet sums and the interleaved
// output in main memory.
#include "sdk/audio/bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "kernel/port_addr.h"

namespace {

std::string g_order;

// The offset counts bytes and n counts 16-bit samples, so 160 samples cover 320 bytes.
void put(s32 off, s32 n, s16 v) {
    for (s32 i = 0; i < n; i++) {
        memcpy(mixerDmem() + off + 2 * i, &v, 2);
    }
}

// A voice stand-in: adds fixed dry and wet samples to the buses like an envelope mixer.
struct FakeVoice {
    // Must stay the first member: the bus receives the voice's address as a void pointer and uses
    // it as an ALFilter.
    ALFilter filter{};
    char name;
    s16 dryL, dryR, wetL, wetR;
    // Adds to what is there, so several voices build up a sum. It works on mixer memory directly
    // and queues no commands, so p goes back unchanged.
    static Acmd* pull(void* self, s16*, s32 n, s32, Acmd* p) {
        auto* v = static_cast<FakeVoice*>(self);
        g_order += v->name;
        const s32 offs[4] = {AL_MAIN_L_OUT, AL_MAIN_R_OUT, AL_AUX_L_OUT, AL_AUX_R_OUT};
        const s16 vals[4] = {v->dryL, v->dryR, v->wetL, v->wetR};
        for (int k = 0; k < 4; k++) {
            for (s32 i = 0; i < n; i++) {
                s16 cur;
                memcpy(&cur, mixerDmem() + offs[k] + 2 * i, 2);
                cur = static_cast<s16>(cur + vals[k]);
                memcpy(mixerDmem() + offs[k] + 2 * i, &cur, 2);
            }
        }
        return p;
    }
    FakeVoice(char n, s16 a, s16 b, s16 c, s16 d) : name(n), dryL(a), dryR(b), wetL(c), wetR(d) {
        alFilterNew(&filter, pull, nullptr, AL_ENVMIX);
    }
};

struct Chain {
    tst::AudioTestHeap heap{1 << 16};
    // The bus keeps its source pointers in this array, and its four slots are the limit that the
    // last test exceeds.
    ALFilter* auxSources[4];
    ALFilter* mainSources[1];
    ALAuxBus aux{};
    ALMainBus main{};
    ALSave save{};
    s16* out;
    Chain() {
        mixerInit();
        g_order.clear();
        alAuxBusNew(&aux, auxSources, 4);
        alMainBusNew(&main, mainSources, 1);
        alSaveNew(&save);
        main.filter.setParam(&main, AL_FILTER_ADD_SOURCE, &aux);
        save.filter.setParam(&save, AL_FILTER_SET_SOURCE, &main);
        // 1280 bytes hold 320 stereo pairs, or 640 samples.
        out = static_cast<s16*>(alHeapAlloc(heap.heap(), 1, 4 * 320));
        save.filter.setParam(&save, AL_FILTER_SET_DRAM,
                             alParamInt(static_cast<s32>(osVirtualToPhysical(out))));
    }
    // No command list is needed: the filters act during the call, so the output can be read as
    // soon as it returns.
    void pull(s32 n) {
        s16 outp = 0;
        save.filter.handler(&save, &outp, n, 0, nullptr);
    }
};

TEST(Buses, DryAndWetSumsReachTheOutputInterleaved) {
    Chain c;
    FakeVoice a('a', 1000, 2000, 300, 400), b('b', -100, 50, 700, -4400);
    c.aux.filter.setParam(&c.aux, AL_FILTER_ADD_SOURCE, &a);
    c.aux.filter.setParam(&c.aux, AL_FILTER_ADD_SOURCE, &b);
    put(AL_MAIN_L_OUT, 160, 9999); // stale samples: cleared first
    put(AL_AUX_L_OUT, 160, 9999);
    c.pull(160);
    EXPECT_EQ(g_order, "ab");
    // Left: dry 900 and wet 1000: (1000 × 32767 + 900 × 32767 + 0x4000) >> 15 = 1900.
    // Right: dry 2050, wet -4000: (-4000 × 32767 + 2050 × 32767 + 0x4000) >> 15 = -1950.
    EXPECT_EQ(c.out[0], 1900);
    EXPECT_EQ(c.out[1], -1950);
    // With 160 pairs, samples 318 and 319 are the last left and right.
    EXPECT_EQ(c.out[318], 1900);
    EXPECT_EQ(c.out[319], -1950);
}

TEST(Buses, SaveWritesFourBytesPerPairAndNoMore) {
    Chain c;
    FakeVoice a('a', 5, 6, 0, 0);
    c.aux.filter.setParam(&c.aux, AL_FILTER_ADD_SOURCE, &a);
    // Marks the whole buffer so that an overrun shows: 96 pairs fill samples 0 to 191, and 192
    // must still be -1.
    for (int i = 0; i < 640; i++) {
        c.out[i] = -1;
    }
    c.pull(96); // the last chunk of a 736-sample frame
    // The one mix of the (silent) auxiliary bus: (5 × 32767 + 0x4000) >> 15 = 5.
    EXPECT_EQ(c.out[0], 5);
    EXPECT_EQ(c.out[1], 6);
    EXPECT_EQ(c.out[190], 5);
    EXPECT_EQ(c.out[191], 6);
    EXPECT_EQ(c.out[192], -1);
}

TEST(Buses, SourcesPastTheRoomAreIgnored) {
    Chain c;
    FakeVoice v[5] = {
        {'0', 1, 1, 0, 0}, {'1', 1, 1, 0, 0}, {'2', 1, 1, 0, 0}, {'3', 1, 1, 0, 0}, {'4', 1, 1, 0, 0}};
    for (auto& x : v) {
        c.aux.filter.setParam(&c.aux, AL_FILTER_ADD_SOURCE, &x);
    }
    c.pull(16);
    // Names follow the order of adding, so the string shows that the fifth voice was dropped and
    // no earlier one replaced.
    EXPECT_EQ(g_order, "0123");
}

} // namespace
