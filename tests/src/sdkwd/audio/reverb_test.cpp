// The reverb unit: impulse responses of its sections, the write position's wrap, the modulated
// section of the custom set and the low-pass records.
#include "sdkwd/audio/reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "sdkwd/audio/synthesizer.h"

namespace {

// The auxiliary bus's stand-in: clears both wet channels and puts `impulse` at sample time 0
// into the left one.
struct ImpulseBus {
    ALFilter filter{};
    s16 impulse = 10000;
    static Acmd* pull(void* self, s16*, s32 n, s32 t, Acmd* p) {
        auto* b = static_cast<ImpulseBus*>(self);
        aClearBufferImpl(AL_AUX_L_OUT, 2 * n);
        aClearBufferImpl(AL_AUX_R_OUT, 2 * n);
        if (t == 0) {
            memcpy(mixerDmem() + AL_AUX_L_OUT, &b->impulse, 2);
        }
        return p;
    }
    ImpulseBus() { alFilterNew(&filter, pull, nullptr, AL_AUXBUS); }
};

const s32 kCustom[] = {6,     6400,   0,    160,   9830,  -9830,  0,    0,     0,     0,
                       160,   320,    9830, -9830, 11140, 0,      0,    9472,  800,   2560,
                       16384, -16384, 4587, 0,     0,     12288,  3200, 5600,  16384, -16384,
                       4587,  0,      0,    13568, 3360,  4800,   8192, -8192, 0,     0,
                       0,     16384,  0,    5920,  13000, -13000, 0,    380,   10,    17664};

struct Unit {
    tst::AudioTestHeap heap{1 << 17};
    ImpulseBus bus;
    ALFx fx{};
    s32 now = 0;
    explicit Unit(u8 type, s32* params = nullptr) {
        mixerInit();
        ALSynConfig c{};
        c.fxType = type;
        c.params = params;
        c.outputRate = 22050;
        alFxNew(&fx, &c, heap.heap());
        fx.filter.setParam(&fx, AL_FILTER_SET_SOURCE, &bus);
    }
    // Runs `samples` in chunks of `chunk`; returns the left auxiliary channel after each.
    std::vector<s16> run(s32 samples, s32 chunk = 160) {
        std::vector<s16> out;
        while (samples > 0) {
            s32 n = std::min(chunk, samples);
            s16 outp = 0;
            fx.filter.handler(&fx, &outp, n, now, nullptr);
            std::vector<s16> l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
            memcpy(l.data(), mixerDmem() + AL_AUX_L_OUT, 2 * static_cast<size_t>(n));
            memcpy(r.data(), mixerDmem() + AL_AUX_R_OUT, 2 * static_cast<size_t>(n));
            if (fx.section_count > 0) {
                EXPECT_EQ(l, r); // both channels carry the same reverb
            }
            out.insert(out.end(), l.begin(), l.end());
            now += n;
            samples -= n;
        }
        return out;
    }
};

TEST(Reverb, EchoRepeatsTheImpulseAfterItsDelayWithItsFeedback) {
    Unit u(AL_FX_ECHO);
    std::vector<s16> out = u.run(16000);
    // Into the line: (10000 × -9597 + 10000 × 32767 + 0x4000) >> 15 = 7071, then the silent
    // right channel's mix keeps it at (7071 × 32767 + 0x4000) >> 15 = 7071.
    // Out at 7160: (7071 × 32767 + 0x4000) >> 15 = 7071. Fed back: (7071 × 12000 + 0x4000)
    // >> 15 = 2589 into the line, out at 14320 as (2589 × 32767 + 0x4000) >> 15 = 2589.
    for (s32 t = 0; t < 16000; t++) {
        s16 want = t == 7160 ? 7071 : t == 14320 ? 2589 : 0;
        ASSERT_EQ(out[static_cast<size_t>(t)], want) << t;
    }
}

TEST(Reverb, WritePositionStopsAtTheEndThenWrapsFromTheStart) {
    Unit u(AL_FX_ECHO); // 8000 samples: 50 chunks of 160 end exactly on the end
    u.run(8000);
    EXPECT_EQ(u.fx.input, u.fx.base + 8000);
    u.run(160);
    EXPECT_EQ(u.fx.input, u.fx.base + 160);
    u.run(96, 96); // a short last chunk of a frame moves it by its own length
    EXPECT_EQ(u.fx.input, u.fx.base + 256);
}

TEST(Reverb, ShortChunksKeepTheTapsDistances) {
    Unit u(AL_FX_ECHO);
    std::vector<s16> out = u.run(14400, 96);
    EXPECT_EQ(out[7160], 7071);
    EXPECT_EQ(out[7159], 0);
    EXPECT_EQ(out[14320], 2589);
}

TEST(Reverb, CustomSetBuildsSixSectionsWithOneModulated) {
    Unit u(AL_FX_CUSTOM, const_cast<s32*>(kCustom));
    ASSERT_EQ(u.fx.section_count, 6);
    EXPECT_EQ(u.fx.length, 6400u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(u.fx.delay[i].rs, nullptr) << i;
    }
    EXPECT_EQ(u.fx.delay[0].lp, nullptr);
    for (int i = 1; i < 6; i++) {
        EXPECT_NE(u.fx.delay[i].lp, nullptr) << i;
    }
    const ALDelay& m = u.fx.delay[5];
    ASSERT_NE(m.rs, nullptr);
    EXPECT_NEAR(m.rsgain, 10 / 173123.404906676 * 5920, 1e-6); // about 0.342 samples
    EXPECT_NEAR(m.rsgain, 0.342, 0.001);
    // One triangle period: the phase runs over 4 at 380/1000 × 2/22050 a sample.
    EXPECT_NEAR(4.0 / m.rsinc / 22050.0, 5.26, 0.01);
    EXPECT_EQ(m.rsval, 1.0f);
}

TEST(Reverb, LowPassRecordFollowsItsCutoff) {
    ALLowPass lp{};
    lp.fc = 9472;
    init_lpfilter(&lp);
    // c = 4736; (4736 / 16384)^k × 16384 truncated, worked by hand for k = 2 and 3.
    EXPECT_EQ(lp.fgain, 16384 - 4736);
    EXPECT_EQ(lp.first, 1);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(lp.fcvec[i], 0);
    }
    EXPECT_EQ(lp.fcvec[8], 4736);
    EXPECT_EQ(lp.fcvec[9], 1369); // 0.2890625² × 16384 = 1369
    EXPECT_EQ(lp.fcvec[10], 395); // 0.2890625³ × 16384 = 395.7
    EXPECT_EQ(lp.fcvec[15], static_cast<s16>(std::pow(0.2890625, 8) * 16384));
}

TEST(Reverb, ModulatedSectionDelaysTheImpulseByItsTap) {
    // One modulated section as the custom set's last: the impulse comes back near 5920
    // samples, smeared by the resampler over a few samples only (pitch within 1e-4 of 1).
    s32 set[] = {1, 6400, 0, 5920, 0, 0, 32767, 380, 10, 0};
    Unit u(AL_FX_CUSTOM, set);
    std::vector<s16> out = u.run(6400);
    s32 peak = 0;
    for (s32 t = 0; t < 6400; t++) {
        if (std::abs(out[static_cast<size_t>(t)]) > std::abs(out[static_cast<size_t>(peak)])) {
            peak = t;
        }
    }
    EXPECT_NEAR(peak, 5920, 3);
    EXPECT_GT(out[static_cast<size_t>(peak)], 5000);
    for (s32 t = 0; t < 5900; t++) {
        ASSERT_EQ(out[static_cast<size_t>(t)], 0) << t;
    }
}

TEST(Reverb, TypeNoneBuildsNothingAndPassesTheBus) {
    Unit u(AL_FX_NONE);
    EXPECT_EQ(u.fx.section_count, 0);
    std::vector<s16> out = u.run(160);
    EXPECT_EQ(out[0], 10000); // the source's own samples, untouched
}

TEST(Reverb, ParameterHandlerSetsOneSectionValue) {
    Unit u(AL_FX_CUSTOM, const_cast<s32*>(kCustom));
    s32 v = 1234;
    alFxParamHdl(&u.fx, 2 + 8 * 2 + 4, &v); // section 3's gain
    EXPECT_EQ(u.fx.delay[2].gain, 1234);
    v = 20;
    alFxParamHdl(&u.fx, 2 + 8 * 5 + 6, &v); // section 6's depth
    EXPECT_NEAR(u.fx.delay[5].rsgain, 5920 * 20 / 173123.404906676, 1e-5);
    alFxParamHdl(&u.fx, 2 + 8 * 9, &v); // no such section: nothing
}

} // namespace
