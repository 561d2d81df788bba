// Sample loaders: partial frames, loops, silence past the end, raw samples at any alignment,
// reads no larger than one cache block, and their traces.
#include "sdk/audio/load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio_kit.h"
#include "audiohw/mixer.h"
#include "tempdir.h"

namespace {

constexpr s16 kGarbage = 0x7777;

// ADPCM frames with a zero codebook decode to residual << scale: sample j of the stream is
// value(j) = ((j % 15) - 7) × 16 (scale 4).
s16 value(s64 j) {
    return static_cast<s16>(((j % 15) - 7) * 16);
}

std::vector<u8> adpcmStream(int frames) {
    std::vector<u8> out;
    for (int f = 0; f < frames; f++) {
        out.push_back(0x40);
        for (int b = 0; b < 8; b++) {
            int j0 = 16 * f + 2 * b;
            u8 hi = static_cast<u8>((j0 % 15) - 7) & 15;
            u8 lo = static_cast<u8>(((j0 + 1) % 15) - 7) & 15;
            out.push_back(static_cast<u8>(hi << 4 | lo));
        }
    }
    return out;
}

struct Rig {
    tst::AudioTestHeap heap;
    tst::FakeSampleRom rom;
    ALLoadFilter f{};
    ALWaveTable* w = nullptr;

    Rig() {
        mixerInit();
        alLoadNew(&f, tst::FakeSampleRom::dmaNew(), heap.heap());
    }

    // A zero order-2 book with one predictor, and the loop (or none) in console memory.
    ALWaveTable* adpcm(int frames, s32 len = -1, s64 loopStart = -1, u32 loopEnd = 0, u32 count = 0) {
        w = static_cast<ALWaveTable*>(alHeapAlloc(heap.heap(), 1, sizeof(ALWaveTable)));
        memset(w, 0, sizeof *w);
        w->base = reinterpret_cast<u8*>(uintptr_t{rom.place(adpcmStream(frames))});
        w->len = len >= 0 ? len : 9 * frames;
        w->type = AL_ADPCM_WAVE;
        auto* book = static_cast<ALADPCMBook*>(alHeapAlloc(heap.heap(), 1, 8 + 32));
        memset(book, 0, 8 + 32);
        book->order = 2;
        book->npredictors = 1;
        w->waveInfo.adpcmWave.book = book;
        if (loopStart >= 0) {
            auto* l = static_cast<ALADPCMloop*>(alHeapAlloc(heap.heap(), 1, sizeof(ALADPCMloop)));
            l->start = static_cast<u32>(loopStart);
            l->end = loopEnd;
            l->count = count;
            // The decoder history at the loop start: the frame that holds it.
            for (int i = 0; i < 16; i++) {
                l->state[i] = value(loopStart / 16 * 16 + i);
            }
            w->waveInfo.adpcmWave.loop = l;
        }
        f.filter.setParam(&f, AL_FILTER_SET_WAVETABLE, w);
        return w;
    }

    ALWaveTable* raw(const std::vector<s16>& samples, u32 misalign, s64 loopStart = -1, u32 loopEnd = 0,
                     u32 count = 0) {
        w = static_cast<ALWaveTable*>(alHeapAlloc(heap.heap(), 1, sizeof(ALWaveTable)));
        memset(w, 0, sizeof *w);
        w->base = reinterpret_cast<u8*>(uintptr_t{rom.placeSamples(samples, misalign)});
        w->len = static_cast<s32>(2 * samples.size());
        w->type = AL_RAW16_WAVE;
        if (loopStart >= 0) {
            auto* l = static_cast<ALRawLoop*>(alHeapAlloc(heap.heap(), 1, sizeof(ALRawLoop)));
            *l = ALRawLoop{static_cast<u32>(loopStart), loopEnd, count};
            w->waveInfo.rawWave.loop = l;
        }
        f.filter.setParam(&f, AL_FILTER_SET_WAVETABLE, w);
        return w;
    }

    std::vector<s16> pull(s32 n) {
        std::vector<s16> fill(1800, kGarbage);
        memcpy(mixerDmem() + 0x140, fill.data(), fill.size() * 2);
        s16 outp = AL_DECODER_OUT;
        f.filter.handler(&f, &outp, n, 0, nullptr);
        std::vector<s16> v(static_cast<size_t>(n));
        if (n > 0) {
            memcpy(v.data(), mixerDmem() + outp, v.size() * 2);
        }
        return v;
    }
};

std::vector<s16> expected(s64 from, s64 n, s64 total) {
    std::vector<s16> v;
    for (s64 j = from; j < from + n; j++) {
        v.push_back(j < total ? value(j) : 0);
    }
    return v;
}

TEST(AdpcmLoader, PullsAcrossFramesInPieces) {
    Rig r;
    r.adpcm(20);
    s64 at = 0;
    for (s32 n : {5, 27, 1, 15, 16, 160, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(r.pull(n), expected(at, n, 320));
        at += n;
        EXPECT_EQ(r.f.lastsam, at % 16);
        EXPECT_EQ(r.f.sample, at);
    }
}

TEST(AdpcmLoader, MidFramePullDecodesOnlyTheFramesThatFollow) {
    Rig r;
    r.adpcm(8);
    r.pull(5);
    tst::FakeSampleRom::requests().clear();
    // lastsam 5: 11 samples come from the decoder's history, one new frame follows.
    EXPECT_EQ(r.pull(27), expected(5, 27, 128));
    ASSERT_EQ(tst::FakeSampleRom::requests().size(), 1u);
    EXPECT_EQ(tst::FakeSampleRom::requests()[0].addr,
              static_cast<s32>(reinterpret_cast<uintptr_t>(r.w->base)) + 9);
    EXPECT_EQ(tst::FakeSampleRom::requests()[0].len, 9);
    // The rest of the history alone: no fetch at all.
    tst::FakeSampleRom::requests().clear();
    EXPECT_EQ(r.pull(0).size(), 0u);
    EXPECT_TRUE(tst::FakeSampleRom::requests().empty());
}

TEST(AdpcmLoader, ShortSampleEndsInSilence) {
    struct Case {
        int frames;
        std::vector<s32> pulls;
    } cases[] = {
        {2, {100}},         // shorter than one chunk
        {2, {20, 20, 40}},  // reaching the end mid-frame
        {3, {48, 16, 160}}, // ending exactly on the end, then past it
        {1, {7, 9, 160}},   // the rest of the last frame, then long after the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Rig r;
        r.adpcm(c.frames);
        s64 at = 0;
        for (s32 n : c.pulls) {
            EXPECT_EQ(r.pull(n), expected(at, n, 16 * c.frames)) << "at " << at;
            at += n;
        }
        EXPECT_EQ(r.f.lastsam, 0);
    }
}

TEST(AdpcmLoader, PullWhoseNewFramesAllLiePastTheEndIsSilentFromItsStart) {
    // One frame; 7 delivered. A pull of 160 needs 10 new frames (90 bytes), all past the end:
    // 160 samples over, not below the 160 asked, so nothing is decoded and the 9 samples left
    // in the frame are not delivered either.
    Rig r;
    r.adpcm(1);
    r.pull(7);
    EXPECT_EQ(r.pull(160), std::vector<s16>(160, 0));
    EXPECT_EQ(r.f.lastsam, 0);
}

TEST(AdpcmLoader, LengthIsCutToWholeFrames) {
    Rig r;
    ALWaveTable* w = r.adpcm(5, 40); // five frames placed, 40 bytes claimed: four whole frames
    EXPECT_EQ(w->len, 36);
    EXPECT_EQ(r.pull(80), expected(0, 80, 64));
}

// The stream a loop plays: 0 .. end-1, then start .. end-1 as often as the count allows, then
// on to the end of the data.
std::vector<s16> loopStream(s64 n, s64 start, s64 end, s64 count, s64 total) {
    std::vector<s16> v;
    s64 pos = 0, left = count;
    while (static_cast<s64>(v.size()) < n) {
        if (pos == end && (left != 0)) {
            pos = start;
            if (left > 0) {
                left--;
            }
        }
        v.push_back(pos < total ? value(pos) : 0);
        pos++;
    }
    return v;
}

TEST(AdpcmLoader, LoopsForeverOrACountedNumberOfTimes) {
    struct Case {
        s64 start, end, count;
        std::vector<s32> pulls;
    } cases[] = {
        {16, 208, -1, {160, 160, 160, 160}},     // loop longer than a pull, aligned start
        {20, 220, -1, {37, 160, 5, 160, 160}},   // start inside a frame
        {32, 192, 2, {160, 160, 160, 160, 160}}, // twice more, then the rest and silence
        {0, 160, 1, {100, 100, 100, 100}},
        {16, 48, 3, {160, 160}}, // shorter than a pull: the count runs out inside it
        {0, 16, 2, {30, 130}},   // then runs on to the end of the data and into silence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Rig r;
        int frames = c.end == 16 ? 3 : 20;
        r.adpcm(frames, -1, c.start, static_cast<u32>(c.end), static_cast<u32>(c.count));
        s64 total = 0;
        for (s32 n : c.pulls) {
            total += n;
        }
        std::vector<s16> want = loopStream(total, c.start, c.end, c.count, 16 * frames);
        s64 at = 0;
        for (s32 n : c.pulls) {
            EXPECT_EQ(r.pull(n), std::vector<s16>(want.begin() + at, want.begin() + at + n)) << "at " << at;
            at += n;
        }
        if (c.count == -1) {
            EXPECT_EQ(r.f.loop.count, 0xFFFFFFFFu); // forever is never counted down
        }
    }
}

TEST(AdpcmLoader, ResetRewindsAndReloadsTheLoopCount) {
    Rig r;
    r.adpcm(20, -1, 0, 160, 1);
    r.pull(160);
    r.pull(100); // takes the one loop
    EXPECT_EQ(r.f.loop.count, 0u);
    r.f.filter.setParam(&r.f, AL_FILTER_RESET, nullptr);
    EXPECT_EQ(r.f.loop.count, 1u);
    EXPECT_EQ(r.f.sample, 0);
    EXPECT_EQ(r.f.lastsam, 0);
    EXPECT_EQ(r.f.first, 1);
    EXPECT_EQ(r.pull(30), expected(0, 30, 320));
}

TEST(AdpcmLoader, LoopThatDoesNotMoveForwardIsNoLoop) {
    Rig r;
    r.adpcm(4, -1, 40, 40, 0xFFFFFFFF);
    EXPECT_EQ(r.pull(100), expected(0, 100, 64)); // returns instead of looping forever
}

std::vector<s16> ramp(int n, int from = 1) {
    std::vector<s16> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        v[static_cast<size_t>(i)] = static_cast<s16>(from + i);
    }
    return v;
}

TEST(Raw16Loader, EveryMisalignmentDeliversTheSamples) {
    for (u32 mis = 0; mis < 8; mis++) {
        SCOPED_TRACE(mis);
        Rig r;
        r.raw(ramp(300), mis);
        EXPECT_EQ(r.pull(7), ramp(7));
        EXPECT_EQ(r.pull(160), ramp(160, 8));
        // Past the end: the missing samples are silence.
        std::vector<s16> tail = ramp(133, 168);
        tail.resize(160, 0);
        EXPECT_EQ(r.pull(160), tail);
    }
}

TEST(Raw16Loader, PitchNearTwoSplitsReadsAtTheCacheBlock) {
    for (u32 mis : {0u, 3u, 6u}) {
        SCOPED_TRACE(mis);
        Rig r;
        r.raw(ramp(1000), mis);
        tst::FakeSampleRom::requests().clear();
        EXPECT_EQ(r.pull(320), ramp(320)); // 640 bytes
        EXPECT_EQ(r.pull(319), ramp(319, 321));
        ASSERT_GE(tst::FakeSampleRom::requests().size(), 4u);
        for (const tst::FetchRequest& q : tst::FakeSampleRom::requests()) {
            EXPECT_LE(q.len, AL_DMA_MAX_BYTES);
        }
    }
}

TEST(Raw16Loader, LoopsAtAnyAlignment) {
    struct Case {
        u32 mis;
        s64 start, end, count;
    } cases[] = {{0, 10, 50, -1}, {1, 3, 20, -1}, {2, 100, 301, 1}, {5, 0, 7, 3}, {3, 380, 395, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Rig r;
        r.raw(ramp(400), c.mis, c.start, static_cast<u32>(c.end), static_cast<u32>(c.count));
        std::vector<s16> want;
        s64 pos = 0, left = c.count;
        while (want.size() < 800) {
            if (pos == c.end && left != 0) {
                pos = c.start;
                if (left > 0) {
                    left--;
                }
            }
            want.push_back(pos < 400 ? static_cast<s16>(pos + 1) : 0);
            pos++;
        }
        s64 at = 0;
        for (s32 n : {160, 33, 160, 160, 287}) {
            EXPECT_EQ(r.pull(n), std::vector<s16>(want.begin() + at, want.begin() + at + n)) << "at " << at;
            at += n;
        }
    }
}

TEST(Loader, NoTableOrAForeignEncodingGivesSilence) {
    Rig r;
    EXPECT_EQ(r.pull(20), std::vector<s16>(20, 0));
    ALWaveTable* w = r.adpcm(2);
    w->type = 7; // neither encoding: the pull bound before stays, and plays nothing
    EXPECT_EQ(r.pull(20), std::vector<s16>(20, 0));
}

TEST(Loader, TracesBindingsAndFetches) {
    tst::TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setenv("QF_MIXERTRACE", "1", 1);
    setenv("QF_AUDIOTRACE", "1", 1);
    {
        Rig r;
        ALWaveTable* w = r.adpcm(2);
        r.pull(16);
        std::string trace = tst::readFile(dir.file("mixertrace.log"));
        char line[256];
        snprintf(line, sizeof line, "[BINDTABLE] filter=%p <- table=%p base=%p len=18 book=%p\n",
                 static_cast<void*>(&r.f), static_cast<void*>(w), static_cast<void*>(w->base),
                 static_cast<void*>(w->waveInfo.adpcmWave.book));
        EXPECT_NE(trace.find(line), std::string::npos) << trace.substr(0, 300);
        snprintf(line, sizeof line, "[DMAREQ] filter=%p memin=0x%08x nbytes=9\n", static_cast<void*>(&r.f),
                 static_cast<u32>(reinterpret_cast<uintptr_t>(w->base)));
        EXPECT_NE(trace.find(line), std::string::npos);
        std::string wire = tst::readFile(dir.file("audiotrace_wire.log"));
        snprintf(line, sizeof line, " filter=%p <- table=%p base=%p len=18 book=%p\n",
                 static_cast<void*>(&r.f), static_cast<void*>(w), static_cast<void*>(w->base),
                 static_cast<void*>(w->waveInfo.adpcmWave.book));
        EXPECT_EQ(wire.rfind("[WIRE] t=", 0), 0u);
        EXPECT_NE(wire.find(line), std::string::npos) << wire;
    }
    ASSERT_EQ(chdir(old), 0);
}

TEST(Loader, PastEndTraceAtMostFortyTimes) {
    tst::TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setenv("QF_PULLTRACE", "1", 1);
    {
        Rig r;
        ALWaveTable* w = r.adpcm(4); // 64 samples
        // A position far past the data while the read is still inside it: a state the pulls
        // should never reach, which the trace reports.
        r.f.sample = 200;
        r.pull(16);
        char line[256];
        snprintf(line, sizeof line,
                 "[PASTEND] filter=%p sample=200 totalSamples=64 memin=0x%08x base=0x%08x len=36 overFlow=0 "
                 "nOver=0\n",
                 static_cast<void*>(&r.f), static_cast<u32>(reinterpret_cast<uintptr_t>(w->base)),
                 static_cast<u32>(reinterpret_cast<uintptr_t>(w->base)));
        std::string trace = tst::readFile(dir.file("audiotrace.log"));
        EXPECT_EQ(trace.substr(0, trace.find('\n') + 1), line);
        for (int i = 0; i < 60; i++) {
            r.f.sample = 200;
            r.f.memin = static_cast<s32>(reinterpret_cast<uintptr_t>(w->base));
            r.pull(16);
        }
        trace = tst::readFile(dir.file("audiotrace.log"));
        EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 40);
    }
    ASSERT_EQ(chdir(old), 0);
}

} // namespace
