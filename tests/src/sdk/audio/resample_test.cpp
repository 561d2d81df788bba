// The resampler stage: the ratio's clamp and truncation, the input count carried in single
// precision, the unity bypass and the parameters it forwards.
#include "sdk/audio/resample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"

namespace {

// A source that records what it is asked for and delivers a ramp at DMEM 0x148 (leaving the
// resampler its 8 history bytes before it).
struct Source {
    // Must stay the first member: the resampler hands the filter pointer back as self, and pull
    // and param cast it to Source.
    ALFilter filter{};
    std::vector<s32> asked;
    std::vector<std::pair<s32, void*>> params;
    // Starts at 1 and runs on across pulls, so delivered samples can be told from the zero
    // history.
    s16 next = 1;

    static Acmd* pull(void* self, s16* outp, s32 n, s32, Acmd* p) {
        auto* s = static_cast<Source*>(self);
        s->asked.push_back(n);
        *outp = 0x148;
        for (s32 i = 0; i < n; i++) {
            s16 v = s->next++;
            memcpy(mixerDmem() + 0x148 + 2 * i, &v, 2);
        }
        // No commands are added: the samples are already in DMEM, so the list pointer goes back
        // unchanged.
        return p;
    }
    static s32 param(void* self, s32 id, void* value) {
        static_cast<Source*>(self)->params.push_back({id, value});
        return 0;
    }
    Source() { alFilterNew(&filter, pull, param, AL_ADPCM); }
};
static_assert(offsetof(Source, filter) == 0);

struct Rig {
    tst::AudioTestHeap heap{4096};
    Source src;
    ALResampler r{};
    Rig() {
        mixerInit();
        alResampleNew(&r, heap.heap());
        // Links src as the input, so pulls on r reach Source::pull and forwarded parameters reach
        // Source::param.
        r.filter.setParam(&r, AL_FILTER_SET_SOURCE, &src);
    }
    void setRatio(f32 v) { r.filter.setParam(&r, AL_FILTER_SET_PITCH, alParamF32(v)); }
    std::vector<s16> pull(s32 n) {
        // An output offset of 0 matches the copy below, which reads from the start of DMEM.
        s16 outp = 0;
        r.filter.handler(&r, &outp, n, 0, nullptr);
        std::vector<s16> v(static_cast<size_t>(n));
        memcpy(v.data(), mixerDmem(), v.size() * 2);
        return v;
    }
};

TEST(Resampler, RatioIsClampedOrTruncatedToSteps) {
    struct Case {
        f32 ratio;
        f32 stored;
    } cases[] = {
        {2.5f, 65534.0f / 32768.0f},
        {1.99997f, 65534.0f / 32768.0f},
        {1.99995f, 65534.0f / 32768.0f}, // below the clamp: trunc(65534.363) in single precision
        {1.00001f, 1.0f},
        {0.7f, 22937.0f / 32768.0f},
        {-3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        Rig rig;
        rig.setRatio(c.ratio);
        rig.pull(16);
        // Ratios are kept in steps of 1/32768: 0.7 gives 22937.6 steps, cut to 22937, while 2.5
        // stops at 65534 steps and -3 at 0. The stored value is read after a pull.
        EXPECT_EQ(rig.r.ratio, c.stored);
    }
}

TEST(Resampler, InputCountCarriesItsFraction) {
    Rig rig;
    rig.setRatio(0.75f);
    for (int i = 0; i < 4; i++) {
        rig.pull(10); // 7.5 a pull: 7, 8, 7, 8
    }
    // The first 7.5 asks for 7 and leaves 0.5; the next reaches 8.0 and leaves 0. These values are
    // exact in binary, so delta can be compared for equality.
    EXPECT_EQ(rig.src.asked, (std::vector<s32>{7, 8, 7, 8}));
    EXPECT_EQ(rig.r.delta, 0.0f);
}

TEST(Resampler, OutputIsTheFilterAtTheTruncatedPitch) {
    Rig rig;
    rig.setRatio(0.75f);
    // 16 outputs at 0.75 consume 12 inputs, which is why the reference ramp ends at 12.
    auto out = rig.pull(16);
    // The reference resampler over zero history then the ramp 1..12 at pitch 24576.
    std::vector<s16> in = {0, 0, 0, 0};
    for (int i = 1; i <= 12; i++) {
        in.push_back(static_cast<s16>(i));
    }
    auto ref = tst::refResample(in, 24576, 0, 16);
    EXPECT_EQ(out, ref.out);
}

TEST(Resampler, UnityPitchPassesSamplesThrough) {
    Rig rig;
    rig.setRatio(1.7f); // ignored
    rig.r.filter.setParam(&rig.r, AL_FILTER_SET_UNITY_PITCH, nullptr);
    std::vector<s16> want(100);
    for (int i = 0; i < 100; i++) {
        want[static_cast<size_t>(i)] = static_cast<s16>(i + 1);
    }
    EXPECT_EQ(rig.pull(100), want);
    // With the 1.7 in effect the request would be about 170 samples; unity asks for exactly the
    // output count.
    EXPECT_EQ(rig.src.asked, (std::vector<s32>{100}));
}

TEST(Resampler, ParametersAndForwarding) {
    Rig rig;
    rig.r.filter.setParam(&rig.r, AL_FILTER_SET_UNITY_PITCH, nullptr);
    rig.r.filter.setParam(&rig.r, AL_FILTER_START, nullptr);
    EXPECT_EQ(rig.r.motion, 1);
    // &rig serves only as a recognisable pointer; Source::param records it without reading through
    // it.
    rig.r.filter.setParam(&rig.r, AL_FILTER_SET_WAVETABLE, &rig);
    rig.pull(8);
    rig.r.filter.setParam(&rig.r, AL_FILTER_RESET, nullptr);
    EXPECT_EQ(rig.r.motion, 0);
    EXPECT_EQ(rig.r.upitch, 0);
    EXPECT_EQ(rig.r.first, 1);
    EXPECT_EQ(rig.r.delta, 0.0f);
    // The source and unity pitch settings stay in the resampler, so three of the five parameters
    // sent arrive here.
    ASSERT_EQ(rig.src.params.size(), 3u);
    EXPECT_EQ(rig.src.params[0].first, AL_FILTER_START);
    EXPECT_EQ(rig.src.params[1].first, AL_FILTER_SET_WAVETABLE);
    EXPECT_EQ(rig.src.params[1].second, &rig);
    EXPECT_EQ(rig.src.params[2].first, AL_FILTER_RESET);
}

} // namespace
