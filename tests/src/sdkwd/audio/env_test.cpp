// The envelope mixer: updates at their sample times, ramps, equal-power pan, the dry/wet split
// and voice release, on a real loader and resampler over synthetic samples.
#include "sdkwd/audio/env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "sdkwd/audio/synthesizer.h"

namespace {

// One voice (loader, resampler, envelope mixer) over raw samples that loop forever.
struct Voice {
    tst::AudioTestHeap heap;
    tst::FakeSampleRom rom;
    PVoice pv{};
    ALWaveTable* wave = nullptr;
    s32 now = 0;

    explicit Voice(s16 level = 16384) {
        mixerInit();
        alLoadNew(&pv.decoder, tst::FakeSampleRom::dmaNew(), heap.heap());
        alResampleNew(&pv.resampler, heap.heap());
        alEnvmixerNew(&pv.envmixer, heap.heap());
        pv.resampler.filter.setParam(&pv.resampler, AL_FILTER_SET_SOURCE, &pv.decoder);
        pv.envmixer.filter.setParam(&pv.envmixer, AL_FILTER_SET_SOURCE, &pv.resampler);
        wave = static_cast<ALWaveTable*>(alHeapAlloc(heap.heap(), 1, sizeof(ALWaveTable)));
        memset(wave, 0, sizeof *wave);
        wave->base = reinterpret_cast<u8*>(uintptr_t{rom.placeSamples(std::vector<s16>(64, level))});
        wave->len = 128;
        wave->type = AL_RAW16_WAVE;
        auto* loop = static_cast<ALRawLoop*>(alHeapAlloc(heap.heap(), 1, sizeof(ALRawLoop)));
        *loop = ALRawLoop{0, 64, 0xFFFFFFFF};
        wave->waveInfo.rawWave.loop = loop;
    }

    ALParam* param(s16 type, s32 delta) {
        auto* p = static_cast<ALParam*>(alHeapAlloc(heap.heap(), 1, sizeof(ALParam)));
        memset(p, 0, sizeof *p);
        p->type = type;
        p->delta = delta;
        return p;
    }
    void post(ALParam* p) { pv.envmixer.filter.setParam(&pv.envmixer, AL_FILTER_ADD_UPDATE, p); }

    void start(s32 delta, s16 vol, u8 pan, u8 fxMix, s32 rampSamples, f32 pitch = 1.0f, bool unity = true) {
        ALParam* p = param(AL_FILTER_START_VOICE_ALT, delta);
        p->u.startAlt.unity = unity ? 1 : 0;
        p->u.startAlt.pitch = pitch;
        p->u.startAlt.volume = vol;
        p->u.startAlt.pan = pan;
        p->u.startAlt.fxMix = fxMix;
        p->u.startAlt.samples = rampSamples;
        p->u.startAlt.wave = wave;
        post(p);
    }
    void update(s16 type, s32 delta, s32 v0, s32 v1 = 0) {
        ALParam* p = param(type, delta);
        p->u.data[0].i = v0;
        p->u.data[1].i = v1;
        post(p);
    }

    // Pulls `n` samples and returns the four bus channels (dry L, dry R, wet L, wet R).
    std::array<std::vector<s16>, 4> pull(s32 n) {
        for (s32 off : {AL_MAIN_L_OUT, AL_MAIN_R_OUT, AL_AUX_L_OUT, AL_AUX_R_OUT}) {
            aClearBufferImpl(static_cast<u16>(off), 2 * n);
        }
        s16 outp = 0;
        pv.envmixer.filter.handler(&pv.envmixer, &outp, n, now, nullptr);
        now += n;
        std::array<std::vector<s16>, 4> out;
        const s32 offs[4] = {AL_MAIN_L_OUT, AL_MAIN_R_OUT, AL_AUX_L_OUT, AL_AUX_R_OUT};
        for (int k = 0; k < 4; k++) {
            out[k].resize(static_cast<size_t>(n));
            memcpy(out[k].data(), mixerDmem() + offs[k], 2 * static_cast<size_t>(n));
        }
        return out;
    }
};

TEST(EnvMixer, EqualPowerTableFollowsTheCosine) {
    for (int i = 0; i < 128; i++) {
        EXPECT_EQ(eqpower[i], std::lround(32767 * std::cos(i * M_PI / 254))) << i;
    }
}

TEST(EnvMixer, StartWithoutRampSitsAtTheEqualPowerGains) {
    Voice v(32767);
    v.start(0, 0x7FFF, 64, 0, 0);
    auto out = v.pull(160);
    // volume (32767 × 32767) >> 15 = 32766; left 32766 × eqpower[64] (23026) >> 15 = 23024,
    // right × eqpower[63] (23313) = 23311. Dry 32767, wet 0.
    EXPECT_EQ(v.pv.envmixer.ltgt, 23024);
    EXPECT_EQ(v.pv.envmixer.rtgt, 23311);
    // First sample already at the gain: factor (32767 × 23024 + 0x4000) >> 15 = 23023, output
    // (32767 × 23023) >> 15 = 23022.
    EXPECT_EQ(out[0][0], 23022);
    EXPECT_EQ(out[0][159], 23022);
    EXPECT_EQ(out[1][0], 23309);
    EXPECT_EQ(out[2], std::vector<s16>(160, 0));
    EXPECT_EQ(v.pv.envmixer.motion, 1);
}

TEST(EnvMixer, RampOf448SamplesFallsLinearlyToZero) {
    Voice v(32767);
    v.start(0, 0x7FFF, 64, 0, 0);
    v.update(AL_FILTER_SET_VOLUME, 160, 0, 448); // a stolen voice's ramp-down
    std::vector<s16> left;
    for (int c = 0; c < 5; c++) {
        auto out = v.pull(160);
        left.insert(left.end(), out[0].begin(), out[0].end());
    }
    // From 23024 the step per sample is (-412 × 65536 + 56174) >> 3 = -3368083 (16.16): the
    // gain is 51 after 447 samples and reaches 0 at sample 448.
    EXPECT_EQ(left[159], 23022);
    EXPECT_GT(left[160 + 446], 0);
    EXPECT_EQ(left[160 + 447], 0);
    EXPECT_EQ(left[799], 0);
    for (int i = 161; i < 160 + 448; i++) {
        ASSERT_LE(left[i], left[i - 1]) << i;
    }
    EXPECT_NEAR(left[160 + 223], 23022 / 2, 23022 * 0.01); // linear: half way at half time
}

TEST(EnvMixer, RampFromStartReachesItsTarget) {
    Voice v(32767);
    v.start(0, 0x7FFF, 0, 0, 320); // from gain 1 to 32766 over 320 samples
    std::vector<s16> left;
    for (int c = 0; c < 3; c++) {
        auto out = v.pull(160);
        left.insert(left.end(), out[0].begin(), out[0].end());
    }
    EXPECT_LT(left[0], 200);
    EXPECT_NEAR(left[160], 32766 / 2, 32766 * 0.01);
    EXPECT_GE(left[319], 32760);
    EXPECT_EQ(left[479], left[400]);
}

TEST(EnvMixer, UpdatesSplitTheChunkAtTheirSampleTime) {
    Voice v(16384);
    v.start(0, 0x7FFF, 0, 0, 0);          // hard left
    v.update(AL_FILTER_SET_PAN, 50, 127); // hard right from sample 50
    auto out = v.pull(160);
    // Before: right gain eqpower[127] = 0, held at 1; after: the left falls to 1 within the
    // largest step's 8 samples (about 4096 a sample).
    EXPECT_EQ(out[1][49], 0);
    EXPECT_GT(out[0][49], 16000);
    EXPECT_LT(out[0][50 + 8], 2);
    EXPECT_GT(out[1][50 + 8], 16000);
    EXPECT_EQ(v.pv.envmixer.pan, 127);
    EXPECT_EQ(v.pv.envmixer.ctrlList, nullptr);
    EXPECT_EQ(v.pv.envmixer.ctrlTail, nullptr);
}

TEST(EnvMixer, SmallVolumeStepWithoutRampReachesItsTargetAtTheFirstSample) {
    Voice v(32767);
    v.start(0, 0x7FFF, 0, 0, 0);                   // left gain (32766 × 32767) >> 15 = 32765
    v.update(AL_FILTER_SET_VOLUME, 100, 31354, 0); // volume (31354²) >> 15 = 30001, gain 30000
    auto out = v.pull(160);
    // Before: factor (32767 × 32765 + 0x4000) >> 15 = 32764, output (32767 × 32764) >> 15.
    EXPECT_EQ(out[0][99], 32763);
    // 2765 below: within the largest step, so the first sample after the update is there:
    // factor (32767 × 30000 + 0x4000) >> 15 = 29999, output (32767 × 29999) >> 15 = 29998.
    EXPECT_EQ(out[0][100], 29998);
    EXPECT_EQ(out[0][159], 29998);
}

TEST(EnvMixer, UpdateDueAtTheChunkEndRunsAfterItsSamples) {
    Voice v(16384);
    v.start(0, 0x7FFF, 0, 0, 0);
    v.update(AL_FILTER_SET_PAN, 160, 127);
    auto out = v.pull(160);
    EXPECT_EQ(out[1][159], 0); // every sample of the chunk at the old pan
    EXPECT_EQ(v.pv.envmixer.pan, 127);
    EXPECT_EQ(v.pv.envmixer.ctrlList, nullptr);
    auto next = v.pull(160);
    EXPECT_GT(next[1][20], 16000);
}

TEST(EnvMixer, EffectMixMovesTheSignalFromDryToWet) {
    Voice v(16384);
    v.start(0, 0x7FFF, 0, 0, 0);
    v.update(AL_FILTER_SET_FXAMT, 80, 127);
    auto out = v.pull(160);
    EXPECT_GT(out[0][79], 16000);
    EXPECT_EQ(out[2][79], 0);
    EXPECT_EQ(out[0][80], 0); // dry eqpower[127] = 0 at once: the amounts are not ramped
    EXPECT_GT(out[2][80], 16000);
    EXPECT_EQ(v.pv.envmixer.dryamt, 0);
    EXPECT_EQ(v.pv.envmixer.wetamt, 32767);
}

TEST(EnvMixer, StopMixesUpToItsTimeThenResetsTheChain) {
    Voice v(16384);
    v.start(0, 0x7FFF, 0, 0, 0);
    v.update(AL_FILTER_STOP_VOICE, 70, 0);
    auto out = v.pull(160);
    EXPECT_GT(out[0][69], 16000);
    EXPECT_EQ(out[0][70], 0);
    EXPECT_EQ(v.pv.envmixer.motion, 0);
    EXPECT_EQ(v.pv.resampler.motion, 0);
    EXPECT_EQ(v.pv.decoder.sample, 0); // rewound
    EXPECT_EQ(v.pull(160)[0], std::vector<s16>(160, 0));
}

TEST(EnvMixer, PitchUpdateGoesDownTheChain) {
    Voice v(16384);
    v.start(0, 0x7FFF, 0, 0, 0, 1.0f, false);
    v.update(AL_FILTER_SET_PITCH, 40, static_cast<s32>(0x3FC00000)); // 1.5f
    v.pull(160);
    EXPECT_EQ(v.pv.resampler.ratio, 1.5f);
    EXPECT_EQ(v.pv.envmixer.delta, 0); // limited to the ramp length (0)
}

TEST(EnvMixer, FreeVoiceMovesItToTheLameList) {
    ALGlobals g{};
    alGlobals = &g;
    Voice v;
    alLink(&v.pv.node, &g.drvr.pAllocList);
    v.pv.offset = 512;
    ALParam* p = v.param(AL_FILTER_FREE_VOICE, 30);
    p->u.freeVoice.pvoice = &v.pv;
    v.post(p);
    v.pull(160);
    EXPECT_EQ(v.pv.offset, 0);
    EXPECT_EQ(g.drvr.pAllocList.next, nullptr);
    EXPECT_EQ(g.drvr.pLameList.next, &v.pv.node);
    EXPECT_EQ(g.drvr.paramList, p); // the record went back to the free list
    alGlobals = nullptr;
}

} // namespace
