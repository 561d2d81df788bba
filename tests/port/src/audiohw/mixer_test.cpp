// The audio commands on the CPU: hand-worked vectors, reference models over random data,
// damaged ranges and the diagnostic outputs.
#include "audiohw/mixer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio_kit.h"
#include "kernel/port_addr.h"
#include "tempdir.h"

namespace {

// The offset is in bytes, so sample k lands at off + 2k. There is no bounds check here: off plus
// twice the sample count must stay inside the 4096-byte DMEM, or the helper itself writes past it.
void putS16(u32 off, const std::vector<s16>& v) {
    memcpy(mixerDmem() + off, v.data(), v.size() * 2);
}

// Returns a copy, so a result taken before a further command keeps its old values. As in putS16,
// the offset is in bytes while n counts samples.
std::vector<s16> getS16(u32 off, size_t n) {
    std::vector<s16> v(n);
    memcpy(v.data(), mixerDmem() + off, n * 2);
    return v;
}

// A 32-byte state record in console memory.
struct ConsoleRecord {
    tst::AudioTestHeap heap{4096};
    // Declared after heap because its initializer allocates from it. The 80 bytes leave room for
    // EnvRun to view the same record as an EnvMixerState as well as for the 16 history samples of
    // the decoder.
    s16* rec = static_cast<s16*>(alHeapAlloc(heap.heap(), 1, 80));
    u32 addr() const { return osVirtualToPhysical(rec); }
};

// The heap holding the console copy ends with this function, while the tests decode afterwards, so
// the load command has to take the coefficients over during the call. The 256 bytes are 8
// predictors of 2 rows of 8 coefficients, 2 bytes each.
void loadBook(const tst::AdpcmBook& book) {
    tst::AudioTestHeap heap(4096);
    void* p = heap.copyIn(&book, sizeof book);
    aLoadADPCMImpl(256, osVirtualToPhysical(p));
}

// Decodes `frames` at DMEM 0 into 0x140 with the given flags and state.
void decode(const std::vector<u8>& frames, u8 flags, u32 state, s32 count) {
    // An empty vector stands for a decode with no input, as in the count-zero test; DMEM at 0 then
    // keeps what it had.
    if (!frames.empty()) {
        memcpy(mixerDmem(), frames.data(), frames.size());
    }
    // The count is in output bytes: each 9-byte frame yields 16 samples, or 32 bytes. The decoder
    // puts 32 bytes of history at 0x140 first, so the decoded frames are read from 0x160.
    aSetBufferImpl(0, 0, 0x140, static_cast<u16>(count));
    aADPCMdecImpl(flags, state);
}

// A book whose predictor 0 holds the previous sample (row 1 all 2048): each output is the
// previous one plus the residual.
tst::AdpcmBook holdBook() {
    tst::AdpcmBook b{};
    for (int i = 0; i < 8; i++) {
        // 2048 stands for 1.0 because the decoder shifts its sums right by 11. The same row also
        // weights the earlier residuals of a group of eight, which is why residuals add up: from
        // 100, residuals 1 2 3 give 101, 103, 106.
        b[0][1][i] = 2048;
    }
    return b;
}

// The second group of eight must start from the last output of the first, 104, and not from the
// state record: its first residual of 1 gives 105. Restarting from the record would give 101.
TEST(MixerAdpcm, HoldPredictorIntegratesResidualsAcrossBothGroups) {
    mixerInit();
    loadBook(holdBook());
    ConsoleRecord st;
    for (int i = 0; i < 16; i++) {
        st.rec[i] = 0;
    }
    // With the hold book just the newest history sample counts, and that is the last of the 16.
    // The other row of the book is zero, so the sample before it adds nothing.
    st.rec[15] = 100;
    // Scale 0, predictor 0; residuals 1 2 3 -1 0 0 7 -8 | 1 1 1 1 1 1 1 1.
    std::vector<u8> frame = {0x00, 0x12, 0x3F, 0x00, 0x78, 0x11, 0x11, 0x11, 0x11};
    decode(frame, 0, st.addr(), 32);
    std::vector<s16> expect = {101, 103, 106, 105, 105, 105, 112, 104,
                               105, 106, 107, 108, 109, 110, 111, 112};
    EXPECT_EQ(getS16(0x160, 16), expect);
    EXPECT_EQ(getS16(0x140, 16)[15], 100); // the history comes first
    // The state record keeps the frame's 16 samples.
    EXPECT_EQ(std::vector<s16>(st.rec, st.rec + 16), expect);
}

// A zero book removes the prediction, which leaves each output equal to its shifted residual. The
// high nibble of the header byte is the scale, and the 64-byte count covers two frames, so the
// second frame starts at out[16].
TEST(MixerAdpcm, ScaleShiftsAndTruncatesTo16Bits) {
    mixerInit();
    tst::AdpcmBook zero{};
    loadBook(zero);
    ConsoleRecord st;
    // Scale 4: -8 << 4 = -128; 7 << 4 = 112. Scale 13: 7 << 13 = 57344 reads as -8192 in 16
    // bits; the output is the residual itself (r × 2048 >> 11).
    decode({0x40, 0x87, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x70, 0, 0, 0, 0, 0, 0, 0}, A_INIT,
           st.addr(), 64);
    auto out = getS16(0x160, 32);
    EXPECT_EQ(out[0], -128);
    EXPECT_EQ(out[1], 112);
    EXPECT_EQ(out[16], -8192);
}

TEST(MixerAdpcm, SaturatesBothWays) {
    mixerInit();
    loadBook(holdBook());
    ConsoleRecord st;
    memset(st.rec, 0, 32);
    st.rec[15] = 32767;
    // Both residuals are 7, so the exact sums 32774 and 32781 lie above the 16-bit range and have
    // to clamp instead of wrapping to negative values.
    decode({0x00, 0x77, 0, 0, 0, 0, 0, 0, 0}, 0, st.addr(), 32);
    EXPECT_EQ(getS16(0x160, 2), (std::vector<s16>{32767, 32767}));
    // -32768 - 8 from the history: the sum is below -2^26 and gives -32768.
    st.rec[15] = -32768;
    // The first decode replaced the record with its own 16 output samples, which is why the last
    // history sample is set again before this call.
    decode({0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0, st.addr(), 32);
    EXPECT_EQ(getS16(0x160, 1)[0], -32768);
}

// With no frames to decode, the command still chooses a history, writes it at 0x140 and stores it
// back in the state record. The flags select the source: the state record, the loop record or
// zeros.
TEST(MixerAdpcm, CountZeroCopiesTheHistoryBack) {
    mixerInit();
    loadBook(holdBook());
    ConsoleRecord st, loop;
    for (int i = 0; i < 16; i++) {
        st.rec[i] = static_cast<s16>(i + 1);
        loop.rec[i] = static_cast<s16>(-i - 1);
    }
    struct Case {
        u8 flags;
        s16 first; // first history sample written and kept
    } cases[] = {{0, 1}, {A_LOOP, -1}, {A_INIT, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Refilled for each case because the command overwrites the record; otherwise the A_INIT
        // case would leave zeros behind for whatever case is added after it.
        for (int i = 0; i < 16; i++) {
            st.rec[i] = static_cast<s16>(i + 1);
        }
        // The loop address is set in each case, including the one without A_LOOP, so the first
        // case also shows that a loop address alone does not replace the state record.
        aSetLoopImpl(loop.addr());
        decode({}, c.flags, st.addr(), 0);
        EXPECT_EQ(getS16(0x140, 1)[0], c.first);
        EXPECT_EQ(st.rec[0], c.first);
        // The records hold 1 to 16 and -1 to -16, so the last sample is 16 times the first: 16 or
        // -16. This shows that the history was kept to its end and not just at its start.
        EXPECT_EQ(st.rec[15], c.first == 0 ? 0 : c.first * 16);
    }
}

TEST(MixerAdpcm, CountRoundsUpToWholeFrames) {
    struct Case {
        s32 count;
        int frames;
    } cases[] = {{1, 1}, {16, 1}, {31, 1}, {32, 1}, {33, 2}, {64, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        mixerInit();
        loadBook(tst::AdpcmBook{});
        ConsoleRecord st;
        // Three frames are supplied though no case asks for more than two, so decoding one too
        // many would put ones over the sentinel instead of reading blank input.
        std::vector<u8> frames(27, 0x11);
        // The first byte of each 9-byte frame is its header. Zero selects scale 0 and predictor 0,
        // leaving the 0x11 bytes as sixteen residuals of 1.
        frames[0] = frames[9] = frames[18] = 0x00;
        putS16(0x160, std::vector<s16>(48, 999)); // sentinel where frames land
        decode(frames, A_INIT, st.addr(), c.count);
        auto out = getS16(0x160, 48);
        for (int i = 0; i < 48; i++) {
            EXPECT_EQ(out[i], i < 16 * c.frames ? 1 : 999) << i; // residual 1 with a zero book
        }
    }
}

// The low nibble of the header can name 16 predictors but the book has 8, so the index is taken
// modulo 8. Without the wrap, predictor 9 would read past the book. Here 50 × 4096 >> 11 gives
// 100.
TEST(MixerAdpcm, PredictorIndexWrapsAtEight) {
    mixerInit();
    tst::AdpcmBook b{};
    b[1][1][0] = 4096; // predictor 1 doubles the previous sample into output 0
    loadBook(b);
    ConsoleRecord st;
    memset(st.rec, 0, 32);
    st.rec[15] = 50;
    decode({0x09, 0, 0, 0, 0, 0, 0, 0, 0}, 0, st.addr(), 32); // predictor 9 reads as 1
    EXPECT_EQ(getS16(0x160, 1)[0], 100);
}

// The seed is fixed, so a failing round number reproduces the same book, frames and history. The
// rounds run through 1 to 6 frames, which covers the hand-over of history from frame to frame
// within one command.
TEST(MixerAdpcm, MatchesTheReferenceDecoderOnRandomFramesAndBooks) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> byte(0, 255), s16d(-32768, 32767), small(-4096, 4096);
    for (int round = 0; round < 200; round++) {
        mixerInit();
        tst::AdpcmBook book{};
        for (auto& p : book) {
            for (auto& row : p) {
                for (auto& v : row) {
                    // Half the books extreme (the 32-bit sum wraps), half realistic.
                    v = static_cast<s16>(round % 2 == 0 ? s16d(rng) : small(rng));
                }
            }
        }
        loadBook(book);
        int nFrames = 1 + round % 6;
        std::vector<u8> data(9 * nFrames);
        for (auto& b : data) {
            b = static_cast<u8>(byte(rng));
        }
        ConsoleRecord st;
        std::array<s16, 16> hist;
        for (auto& h : hist) {
            h = static_cast<s16>(s16d(rng));
        }
        memcpy(st.rec, hist.data(), 32);
        decode(data, 0, st.addr(), 32 * nFrames);
        for (int f = 0; f < nFrames; f++) {
            // The reference result becomes the history for the next frame, just as the decoder
            // feeds on its own output. A mismatch stops the test at once, since later frames would
            // inherit it.
            hist = tst::refAdpcmFrame(&data[9 * f], book, hist);
            auto got = getS16(0x160 + 32 * f, 16);
            ASSERT_EQ(got, std::vector<s16>(hist.begin(), hist.end())) << "round " << round << " frame " << f;
        }
        // After the loop hist is the last reference frame, which is what the command must leave in
        // the record for the next call to continue from.
        EXPECT_EQ(std::vector<s16>(st.rec, st.rec + 16), std::vector<s16>(hist.begin(), hist.end()));
    }
}

TEST(MixerAdpcm, EncoderRoundTripFollowsASine) {
    mixerInit();
    tst::AdpcmBook book = tst::makeAdpcmBook({{1.8, -0.9}, {1.0, 0.0}, {0.0, 0.0}});
    loadBook(book);
    std::vector<s16> pcm(160);
    for (size_t i = 0; i < pcm.size(); i++) {
        pcm[i] = static_cast<s16>(12000 * std::sin(i * 0.2));
    }
    std::vector<u8> data = tst::adpcmEncode(pcm, book, 3);
    // 160 samples are 10 frames of 16, and 10 frames of 9 bytes make 90. An encoder giving any
    // other size would make the decode below read the wrong data, so this check ends the test.
    ASSERT_EQ(data.size(), 90u);
    ConsoleRecord st;
    decode(data, A_INIT, st.addr(), 320);
    auto out = getS16(0x160, 160);
    double err = 0;
    for (size_t i = 0; i < pcm.size(); i++) {
        err = std::max(err, std::fabs(static_cast<double>(out[i]) - pcm[i]));
    }
    EXPECT_LT(err, 400.0); // within a few percent of the 12000 amplitude
}

// ---- resampling --------------------------------------------------------------------

// Resamples `in` (placed at DMEM 0x160, history before it) into 0x000.
void resample(const std::vector<s16>& in, u16 pitch, u8 flags, u32 state, s32 countBytes) {
    // The four history samples take the 8 bytes from 0x158 to 0x160, so output from 0x000 stays
    // clear of them up to 0x158 bytes. The largest count used with this helper, 160 samples, ends
    // at 0x140.
    putS16(0x160, in);
    aSetBufferImpl(0, 0x160, 0x000, static_cast<u16>(countBytes));
    aResampleImpl(flags, pitch, state);
}

// Pitch 0x8000 advances exactly one input sample per output and leaves the fraction at 0, so each
// output uses row 0. The window starts on the history, so output 0 sees four zeros and output 4 is
// the first to see input alone.
TEST(MixerResample, UnityStepOnConstantInputIsTheRoundedRowZeroSum) {
    mixerInit();
    ConsoleRecord st;
    resample(std::vector<s16>(40, 10000), 0x8000, A_INIT, st.addr(), 32);
    // Row 0 on 10000: 955 + 8022 + 1037 - 10 once the four zero history samples have passed;
    // before that the window holds 0 0 0 10000 (-10), 0 0 10000 10000 (1027), ...
    auto out = getS16(0, 16);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], -10);
    EXPECT_EQ(out[2], 1027);
    EXPECT_EQ(out[3], 9049);
    EXPECT_EQ(out[4], 10004);
    EXPECT_EQ(out[15], 10004);
}

TEST(MixerResample, RowsSumToUnityAndMirror) {
    // Pitch 512 steps the fraction by 1024: output i uses row i at the first position.
    mixerInit();
    ConsoleRecord st;
    std::vector<s16> dc(80, 32767);
    memset(st.rec, 0, 32);
    for (int k = 0; k < 4; k++) {
        st.rec[k] = 32767;
    }
    // A step of 1024 in a 65536 fraction moves one row per output, so 64 outputs visit the 64 rows
    // before the window moves. It stays on the four history samples throughout, which is why these
    // are set to the same constant as the input.
    resample(dc, 512, 0, st.addr(), 128);
    auto out = getS16(0, 64);
    for (int i = 0; i < 64; i++) {
        // Unity within 0.05 %, plus the four roundings.
        EXPECT_NEAR(out[i], 32767, 32768 * 0.0005 + 4) << "row " << i;
    }
    // Runs the 64 rows over a chosen history. The history and phase are set again each time
    // because the command writes its final ones back into the record; with zero input the outputs
    // depend on h alone.
    auto withHistory = [&](std::array<s16, 4> h) {
        for (int k = 0; k < 4; k++) {
            st.rec[k] = h[k];
        }
        st.rec[4] = 0;
        resample(std::vector<s16>(80, 0), 512, 0, st.addr(), 128);
        return getS16(0, 64);
    };
    auto a = withHistory({1000, 2000, 3000, 4000});
    auto b = withHistory({4000, 3000, 2000, 1000});
    for (int i = 0; i < 64; i++) {
        // Reversing the history is the same as reversing the coefficients, so equality means that
        // row 63 - i is row i backwards. It can be exact because each of the four products is
        // rounded on its own before they are added.
        EXPECT_EQ(a[i], b[63 - i]) << "row " << i;
    }
}

// The output length is rounded up to 16 bytes, which is 8 samples, and is never less than that. A
// count of 9 samples is 18 bytes, which rounds to 32 bytes and makes 16 samples.
TEST(MixerResample, ShortCountsStillMakeEightSamples) {
    for (s32 samples : {0, 1, 7, 8, 9}) {
        SCOPED_TRACE(samples);
        mixerInit();
        ConsoleRecord st;
        putS16(0, std::vector<s16>(24, 555));
        resample(std::vector<s16>(40, 1000), 0x8000, A_INIT, st.addr(), 2 * samples);
        int made = samples <= 8 ? 8 : 16;
        auto out = getS16(0, 24);
        // The sentinel must be gone from the last sample made and still be there in the one after
        // it, which fixes the length from both sides. The input of 1000 is well away from 555, so
        // a real output cannot pass for the sentinel.
        EXPECT_NE(out[made - 1], 555);
        EXPECT_EQ(out[made], 555);
    }
}

TEST(MixerResample, MatchesTheReferenceOnRandomInputPitchAndPhase) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> s16d(-32768, 32767), pitchD(1, 65535), fracD(0, 65535), countD(1, 160);
    for (int round = 0; round < 300; round++) {
        mixerInit();
        ConsoleRecord st;
        std::array<s16, 4> h;
        for (auto& v : h) {
            v = static_cast<s16>(s16d(rng));
        }
        u32 frac = static_cast<u32>(fracD(rng));
        u16 pitch = static_cast<u16>(pitchD(rng));
        int n = countD(rng);
        // The same rounding as the command's: n = 9 gives 18 + 15 = 33, cut to 32 bytes, so 16
        // samples. The reference needs the rounded length, as its final phase and history depend
        // on how many outputs were made.
        int produced = std::max(8, ((2 * n + 15) & ~15) / 2);
        // The largest pitch steps just under two input samples per output, so twice the output
        // length plus a margin for the four-sample window keeps the reference inside its data.
        std::vector<s16> in(2 * produced + 8);
        for (auto& v : in) {
            v = static_cast<s16>(s16d(rng));
        }
        memset(st.rec, 0, 32);
        memcpy(st.rec, h.data(), 8);
        // The phase is an unsigned 16-bit fraction kept in a signed slot. A start of 40000 is
        // stored as -25536, and the check after the run casts it back before comparing.
        st.rec[4] = static_cast<s16>(frac);
        resample(in, pitch, 0, st.addr(), 2 * n);
        // The reference takes one continuous stream, so the history goes directly in front of the
        // input, matching the layout the command builds in DMEM.
        std::vector<s16> full(h.begin(), h.end());
        full.insert(full.end(), in.begin(), in.end());
        auto ref = tst::refResample(full, pitch, frac, produced);
        ASSERT_EQ(getS16(0, produced), ref.out) << "round " << round;
        EXPECT_EQ(static_cast<u16>(st.rec[4]), ref.frac);
        EXPECT_EQ(std::vector<s16>(st.rec, st.rec + 4), std::vector<s16>(ref.hist.begin(), ref.hist.end()));
    }
}

TEST(MixerResample, OutputRunningIntoItsInputSeesItsOwnWrites) {
    // Outputs that start a little below the input and run into it: each sample reads what the
    // ones before it wrote, as a sample-by-sample model on a copy of the DMEM does.
    std::mt19937 rng(5);
    const auto& table = tst::refResampleTable();
    for (int round = 0; round < 200; round++) {
        mixerInit();
        ConsoleRecord st;
        memset(st.rec, 0, 32);
        std::vector<s16> dmem(2048);
        for (auto& v : dmem) {
            v = static_cast<s16>(static_cast<s32>(rng() % 65536) - 32768);
        }
        const int in = 0x400;
        const int gap = 2 * static_cast<int>(rng() % 40); // bytes between the output and the history
        const int n = 8 * (1 + static_cast<int>(rng() % 20));
        // The history occupies the 8 bytes below the input, so the output starts on the history
        // itself when the gap is 0 and up to 78 bytes below it otherwise. At small pitches the
        // writes then catch up with samples not yet read.
        const int out = in - 8 - gap;
        const u16 pitch = static_cast<u16>(1 + rng() % 0xFFFF);
        // The random contents must reach the mixer before the model runs, because the model
        // changes this same vector in place.
        putS16(0, dmem);
        aSetBufferImpl(0, static_cast<u16>(in), static_cast<u16>(out), static_cast<u16>(2 * n));
        aResampleImpl(A_INIT, pitch, st.addr());
        // The model: zero history before the input, then output by output.
        int pos = (in - 8) / 2;
        for (int k = 0; k < 4; k++) {
            // The cleared history is real DMEM content and not just a starting value: the final
            // comparison covers all 4096 bytes, so the command has to have written these zeros
            // too.
            dmem[static_cast<size_t>(pos + k)] = 0;
        }
        u32 frac = 0;
        for (int i = 0; i < n; i++) {
            const auto& row = table[frac >> 10];
            s32 sum = 0;
            for (int k = 0; k < 4; k++) {
                // Each product is rounded separately before the sum. Rounding the total once would
                // differ by a few units and break the exact match.
                sum += (dmem[static_cast<size_t>(pos + k)] * row[static_cast<size_t>(k)] + 0x4000) >> 15;
            }
            dmem[static_cast<size_t>(out / 2 + i)] = static_cast<s16>(std::clamp(sum, -32768, 32767));
            frac += 2u * pitch;
            // The upper half of the sum is the number of whole input samples to advance. With
            // pitch 0xC000 and fraction 0 the sum is 0x18000: the window moves one sample and the
            // fraction becomes 0x8000, which selects row 32.
            pos += static_cast<int>(frac >> 16);
            frac &= 0xFFFF;
        }
        ASSERT_EQ(getS16(0, 2048), dmem) << "round " << round << " gap " << gap << " pitch " << pitch;
    }
}

// ---- mixing ------------------------------------------------------------------------

TEST(MixerMix, GainAndExistingOutput) {
    struct Case {
        s16 in, out, gain;
        bool self;
        s16 expect;
    } cases[] = {
        {1000, 1000, 0x7FFF, true, 2000},                     // doubles less one part in 32768
        {-1000, -1000, 0x7FFF, true, -2000},                  // arithmetic shift rounds down
        {16384, 16384, 0x7FFF, true, 32767},                  // clamps
        {-20000, -20000, 0x7FFF, true, -32768},               // below -2^30
        {1, 1, 0x7FFF, true, 2},                              // 81918 >> 15
        {10000, 10000, static_cast<s16>(0xDA83), true, 7071}, // -9597: scaled by about 0.707
        {200, 100, 0x4000, false, 200},                       // 3276800 + 3276700 + 16384 >> 15
        {0, 32767, 0, false, 32766},                          // the output alone loses one part in 32768
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        mixerInit();
        putS16(0x440, {c.out, c.out});
        putS16(0x6C0, {c.in, c.in});
        aSetBufferImpl(0, 0, 0, 4);
        // The count of 4 bytes set above means two samples. For a self case the data at 0x6C0 is
        // not used.
        aMixImpl(0, c.gain, c.self ? 0x440 : 0x6C0, 0x440);
        EXPECT_EQ(getS16(0x440, 2), (std::vector<s16>{c.expect, c.expect}));
    }
}

TEST(MixerMix, MatchesTheFormulaOverTheWholeRange) {
    // out = clamp((in × gain + out × 32767 + 0x4000) >> 15), worked in 64 bits; lengths that
    // are not whole vectors, the extremes of every operand, and the same buffer as in and out.
    std::mt19937 rng(11);
    const s16 extremes[] = {-32768, -32767, -1, 0, 1, 32766, 32767};
    // One pick in four is an extreme value, so that meetings of several extremes turn up within
    // 300 rounds, which even random numbers would hardly produce.
    auto pick = [&]() {
        return rng() % 4 == 0 ? extremes[rng() % 7]
                              : static_cast<s16>(static_cast<s32>(rng() % 65536) - 32768);
    };
    for (int round = 0; round < 300; round++) {
        mixerInit();
        const int n = 1 + static_cast<int>(rng() % 160);
        const s16 gain = pick();
        const bool self = round % 5 == 0;
        std::vector<s16> in(static_cast<size_t>(n)), out(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            in[static_cast<size_t>(i)] = pick();
            // In a self round the input and output are one buffer, so both vectors get the same
            // values; the 0x6C0 copy is then not passed to the command.
            out[static_cast<size_t>(i)] = self ? in[static_cast<size_t>(i)] : pick();
        }
        putS16(0x440, out);
        putS16(0x6C0, in);
        aSetBufferImpl(0, 0, 0, static_cast<u16>(2 * n));
        aMixImpl(0, gain, self ? 0x440 : 0x6C0, 0x440);
        std::vector<s16> want(static_cast<size_t>(n));
        for (size_t i = 0; i < want.size(); i++) {
            const s64 sum = s64{self ? out[i] : in[i]} * gain + s64{out[i]} * 32767 + 0x4000;
            // The floor of the division stands for an arithmetic right shift, which rounds
            // negative values down: -1 / 32768 becomes -1 and not 0. The sums are far below 2^53,
            // so the double holds them exactly.
            want[i] =
                static_cast<s16>(std::clamp<s64>(static_cast<s64>(std::floor(sum / 32768.0)), -32768, 32767));
        }
        ASSERT_EQ(getS16(0x440, static_cast<size_t>(n)), want) << "round " << round;
    }
}

// The count register gives the bytes of one input, not of the output: 6 bytes are three samples a
// side and produce 12 bytes.
TEST(MixerMix, InterleaveWritesPairs) {
    mixerInit();
    putS16(0x440, {1, 2, 3});
    putS16(0x580, {-1, -2, -3});
    aSetBufferImpl(0, 0, 0, 6);
    aInterleaveImpl(0x440, 0x580);
    EXPECT_EQ(getS16(0, 6), (std::vector<s16>{1, -1, 2, -2, 3, -3}));
}

TEST(MixerMix, InterleaveMatchesPairByPairOverAnyRanges) {
    // Apart, overlapping (the output running over either input, before or after it), odd and
    // past the end of the DMEM: each pair sees what the pairs before it wrote, as a model
    // working pair by pair on a copy of the DMEM does.
    std::mt19937 rng(21);
    // One offset in four may be odd or reach past the end. The others are even and leave room for
    // the given number of bytes, so most rounds test the ordinary path and not just clipping.
    auto at = [&](int bytes) {
        switch (rng() % 4) {
        case 0:
            return static_cast<int>(rng() % 4096); // anywhere, odd too, past the end too
        default:
            return 2 * static_cast<int>(rng() % ((4096 - bytes) / 2));
        }
    };
    for (int round = 0; round < 400; round++) {
        mixerInit();
        const int count = 2 * static_cast<int>(rng() % 200);
        int left = at(count);
        int right = at(count);
        int out = at(2 * count);
        if (round % 5 == 0) {
            // An output just below an input grows two samples for each one read, so it soon
            // overtakes the read position; this is where the order of loads and stores shows.
            out = std::max(0, left - 2 * static_cast<int>(rng() % 16)); // just below the left input
        } else if (round % 5 == 1) {
            out = left; // in place
        }
        std::vector<u8> dmem(4096);
        for (auto& b : dmem) {
            b = static_cast<u8>(rng());
        }
        memcpy(mixerDmem(), dmem.data(), dmem.size());
        // The last offset at which a whole sample fits is 4094. A load beyond it gives 0, and the
        // matching store below is dropped whole, so a sample straddling the end never changes byte
        // 4095 alone.
        auto ld = [&](int off) -> s16 {
            if (off < 0 || off > 4094) {
                return 0;
            }
            s16 v;
            memcpy(&v, &dmem[static_cast<size_t>(off)], 2);
            return v;
        };
        auto st = [&](int off, s16 v) {
            if (off >= 0 && off <= 4094) {
                memcpy(&dmem[static_cast<size_t>(off)], &v, 2);
            }
        };
        for (int i = 0; i < count / 2; i++) {
            // Both samples of a pair are loaded before either is stored. In place, with out equal
            // to left, pair 0 writes its right sample over left sample 1, so pair 1 reads that
            // value as its left input.
            const s16 l = ld(left + 2 * i);
            const s16 r = ld(right + 2 * i);
            st(out + 4 * i, l);
            st(out + 4 * i + 2, r);
        }
        aSetBufferImpl(0, 0, static_cast<u16>(out), static_cast<u16>(count));
        aInterleaveImpl(static_cast<u16>(left), static_cast<u16>(right));
        ASSERT_EQ(memcmp(mixerDmem(), dmem.data(), dmem.size()), 0)
            << "round " << round << " left " << left << " right " << right << " out " << out << " count "
            << count;
    }
}

// ---- envelope mixing ---------------------------------------------------------------

struct EnvRun {
    ConsoleRecord st;
    EnvMixerState* state() { return reinterpret_cast<EnvMixerState*>(st.rec); }
};

// Left rises from 0 to 4 one gain unit a sample (rate 8 per 8 samples), right falls from 4
// to 0; dry 32767, wet 16384; input 16384 for 5 samples.
void runRamp(EnvRun& r) {
    putS16(0x000, std::vector<s16>(5, 16384));
    aSetVolumeImpl(A_VOL | A_LEFT, 0, 0, 0);
    aSetVolumeImpl(A_VOL | A_RIGHT, 4, 0, 0);
    aSetVolumeImpl(A_RATE | A_LEFT, 4, 8, 0);
    aSetVolumeImpl(A_RATE | A_RIGHT, 0, -8, 0);
    aSetVolumeImpl(A_AUX, 32767, 0, 16384);
    aSetBufferImpl(0, 0x000, 0x440, 10);
    aSetBufferImpl(A_AUX, 0x580, 0x6C0, 0x800);
    aEnvMixerImpl(A_INIT, r.st.addr());
}

// The gain steps before it is used, so the first sample has left gain 1 and not 0. Rounding
// happens in the factor and the product is cut: left wet at gain 2 has factor 49152 >> 15 = 1 and
// gives 0, at gain 3 factor 2 and gives 1.
TEST(MixerEnvMix, RampsStopAtTheirTargetsAndFeedFourOutputs) {
    mixerInit();
    EnvRun r;
    runRamp(r);
    // Gains left 1 2 3 4 4, right 3 2 1 0 0; factors (a × g + 0x4000) >> 15; outputs
    // (16384 × factor) >> 15.
    EXPECT_EQ(getS16(0x440, 5), (std::vector<s16>{0, 1, 1, 2, 2}));
    EXPECT_EQ(getS16(0x580, 5), (std::vector<s16>{1, 1, 0, 0, 0}));
    EXPECT_EQ(getS16(0x6C0, 5), (std::vector<s16>{0, 0, 1, 1, 1}));
    EXPECT_EQ(getS16(0x800, 5), (std::vector<s16>{1, 0, 0, 0, 0}));
    EnvMixerState* s = r.state();
    // Current gains are kept with 16 fraction bits while targets are whole numbers, hence the
    // shift. A step of 0 records that the ramp is finished, so a later command does not move past
    // the target.
    EXPECT_EQ(s->curL, 4 << 16);
    EXPECT_EQ(s->stepL, 0);
    EXPECT_EQ(s->curR, 0);
    EXPECT_EQ(s->stepR, 0);
    EXPECT_EQ(s->tgtL, 4);
    EXPECT_EQ(s->tgtR, 0);
    EXPECT_EQ(s->dry, 32767);
    EXPECT_EQ(s->wet, 16384);
}

TEST(MixerEnvMix, OvershootingStepStopsExactlyAtTheTarget) {
    mixerInit();
    EnvRun r;
    // Silent input makes the outputs irrelevant here, so the dry and wet amounts need no setting
    // and the checks concern the ramps alone.
    putS16(0x000, std::vector<s16>(2, 0));
    aSetVolumeImpl(A_VOL | A_LEFT, 0x7FF0, 0, 0);
    // This rate adds almost 4096 gain units per sample. From 0x7FF0 the first step passes the
    // signed 32-bit range of the 16.16 gain, so the target test must not rely on a wrapped
    // negative sum.
    aSetVolumeImpl(A_RATE | A_LEFT, 0x7FFF, 0x7FFF, static_cast<s16>(0xFFFF)); // the largest step
    aSetVolumeImpl(A_VOL | A_RIGHT, 100, 0, 0);
    aSetVolumeImpl(A_RATE | A_RIGHT, 7, static_cast<s16>(0x8000), 0); // the largest fall
    aSetBufferImpl(0, 0x000, 0x440, 4);
    aSetBufferImpl(A_AUX, 0x580, 0x6C0, 0x800);
    aEnvMixerImpl(A_INIT, r.st.addr());
    EXPECT_EQ(r.state()->curL, 0x7FFF << 16);
    EXPECT_EQ(r.state()->stepL, 0);
    EXPECT_EQ(r.state()->curR, 7 << 16);
    EXPECT_EQ(r.state()->stepR, 0);
}

TEST(MixerEnvMix, ContinuesFromTheStateRecord) {
    mixerInit();
    EnvRun r;
    EnvMixerState* s = r.state();
    *s = EnvMixerState{10 << 16, 10 << 16, 0, 0, 10, 10, 32767, 0};
    putS16(0x000, {32767});
    aSetVolumeImpl(A_VOL | A_LEFT, 999, 0, 0); // registers are not read without A_INIT
    aSetBufferImpl(0, 0x000, 0x440, 2);
    aSetBufferImpl(A_AUX, 0x580, 0x6C0, 0x800);
    aEnvMixerImpl(0, r.st.addr());
    // factor (32767 × 10 + 0x4000) >> 15 = 10; (32767 × 10) >> 15 = 9.
    EXPECT_EQ(getS16(0x440, 1)[0], 9);
}

TEST(MixerEnvMix, OutputsSaturate) {
    mixerInit();
    EnvRun r;
    // The mix adds to what the output buffer holds. The ramp would add 0, 1, 1, 2, 2 to samples
    // already at the maximum, so anything but a clamp shows up as a negative value.
    putS16(0x440, std::vector<s16>(5, 32767));
    runRamp(r);
    EXPECT_EQ(getS16(0x440, 5), std::vector<s16>(5, 32767));
}

TEST(MixerEnvMix, NoWetSilencesTheEffectBus) {
    setenv("QF_NOWET", "1", 1);
    mixerInit();
    EnvRun r;
    runRamp(r);
    EXPECT_EQ(getS16(0x6C0, 5), std::vector<s16>(5, 0));
    EXPECT_EQ(getS16(0x800, 5), std::vector<s16>(5, 0));
    EXPECT_EQ(getS16(0x440, 5), (std::vector<s16>{0, 1, 1, 2, 2})); // dry unchanged
    // The zero is stored in the state record as well, so later commands that continue from it
    // without A_INIT stay without wet output too.
    EXPECT_EQ(r.state()->wet, 0);
}

// The envelope mix sample by sample as the format gives it, on a copy of the DMEM (so
// overlapping ranges see each other's writes in the same order), for comparison.
void refEnvMix(EnvMixerState& s, std::vector<s16>& dmem, int in, const int outs[4], int n) {
    s64 cur[2] = {s.curL, s.curR};
    s64 step[2] = {s.stepL, s.stepR};
    const s64 tgt[2] = {s.tgtL * 65536LL, s.tgtR * 65536LL};
    for (int i = 0; i < n; i++) {
        s64 g[2];
        for (int k = 0; k < 2; k++) {
            cur[k] += step[k];
            // A zero step counts as falling. With gain 5 and target 10 a zero step therefore jumps
            // to 10 on the first sample, while a gain above its target simply holds. A step
            // pointing away from the target also lands on it at once.
            if ((step[k] > 0 && cur[k] >= tgt[k]) || (step[k] <= 0 && cur[k] <= tgt[k])) {
                cur[k] = tgt[k];
                step[k] = 0;
            }
            g[k] = static_cast<s64>(std::floor(static_cast<double>(cur[k]) / 65536.0));
        }
        const s64 amt[4] = {s.dry, s.dry, s.wet, s.wet};
        // Read once before the four outputs are written, so an output overlapping the input
        // affects later samples but not the rest of this one.
        s64 v = dmem[static_cast<size_t>(in / 2 + i)];
        for (int k = 0; k < 4; k++) {
            // The limit matters for one product: -32768 × -32768 gives a factor of 32768, one more
            // than 16 bits hold. Even outputs use the left gain and odd ones the right.
            s64 f = std::min<s64>(static_cast<s64>(std::floor((amt[k] * g[k & 1] + 16384) / 32768.0)), 32767);
            s16& o = dmem[static_cast<size_t>(outs[k] / 2 + i)];
            o = static_cast<s16>(
                std::clamp<s64>(o + static_cast<s64>(std::floor(v * f / 32768.0)), -32768, 32767));
        }
    }
    // After the stop test each gain lies between its start and its target, so the narrowing loses
    // nothing. Targets and amounts do not change during a mix, so they need no writing back.
    s.curL = static_cast<s32>(cur[0]);
    s.curR = static_cast<s32>(cur[1]);
    s.stepL = static_cast<s32>(step[0]);
    s.stepR = static_cast<s32>(step[1]);
}

TEST(MixerEnvMix, MatchesASampleBySampleModelOnRandomRampsAndRanges) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> s16d(-32768, 32767), gain(0, 32767), countD(1, 160), kind(0, 3);
    for (int round = 0; round < 400; round++) {
        mixerInit();
        EnvRun r;
        EnvMixerState s{};
        s.curL = gain(rng) * 65536 + gain(rng) % 65536;
        s.curR = gain(rng) * 65536;
        s.tgtL = static_cast<s16>(gain(rng));
        // About one round in four starts the right gain at its target, so ramps that are finished
        // from the first sample are covered as well.
        s.tgtR = static_cast<s16>(kind(rng) == 0 ? s.curR >> 16 : gain(rng));
        // Steps from none to the largest, both ways.
        auto stepFor = [&](int k) {
            switch (k) {
            case 0:
                return 0;
            case 1:
                // The largest rate the registers can express, 0x7FFFFFFF per 8 samples, divided by
                // 8.
                return static_cast<s32>(0x0FFFFFFF);
            case 2:
                return -static_cast<s32>(rng() % 4000000);
            default:
                return static_cast<s32>(rng() % 4000000);
            }
        };
        s.stepL = stepFor(kind(rng));
        s.stepR = stepFor(kind(rng));
        s.dry = static_cast<s16>(gain(rng));
        s.wet = static_cast<s16>(gain(rng));
        *r.state() = s;
        int n = countD(rng);
        // The synthesizer's layout most of the time; otherwise random even offsets, which
        // may overlap one another.
        int in = 0;
        // The buffers are 0x140 bytes apart, exactly the 160 samples of the largest count, so in
        // this layout the outputs touch but never overlap.
        int outs[4] = {0x440, 0x580, 0x6C0, 0x800};
        if (round % 3 == 2) {
            // The upper limit keeps the whole range inside DMEM, because the model indexes its
            // vector without clipping.
            std::uniform_int_distribution<int> off(0, (4096 - 2 * n) / 2);
            in = 2 * off(rng);
            for (int& o : outs) {
                o = 2 * off(rng);
            }
        }
        std::vector<s16> dmem(2048);
        for (auto& v : dmem) {
            // A quarter of full scale keeps a single addition within about ±16384 when the ranges
            // are apart, so a wrong result is not hidden by the clamp. The extremes test uses
            // full-scale samples instead.
            v = static_cast<s16>(s16d(rng) / 4);
        }
        putS16(0, dmem);
        aSetBufferImpl(0, static_cast<u16>(in), static_cast<u16>(outs[0]), static_cast<u16>(2 * n));
        aSetBufferImpl(A_AUX, static_cast<u16>(outs[1]), static_cast<u16>(outs[2]),
                       static_cast<u16>(outs[3]));
        aEnvMixerImpl(0, r.st.addr());
        refEnvMix(s, dmem, in, outs, n);
        // Comparing the whole DMEM also catches writes outside the four outputs, not just wrong
        // samples in them.
        ASSERT_EQ(getS16(0, 2048), dmem) << "round " << round;
        EXPECT_EQ(r.state()->curL, s.curL) << round;
        EXPECT_EQ(r.state()->curR, s.curR) << round;
        EXPECT_EQ(r.state()->stepL, s.stepL) << round;
        EXPECT_EQ(r.state()->stepR, s.stepR) << round;
    }
}

TEST(MixerEnvMix, MatchesTheModelAtTheExtremes) {
    // Negative and extreme gains, amounts and samples: the factor of -32768 × 32767, the
    // product of -32768 × -32768 and the saturations both ways.
    std::mt19937 rng(13);
    const s16 extremes[] = {-32768, -32767, -16384, -1, 0, 1, 16384, 32767};
    auto pick = [&]() {
        return rng() % 2 == 0 ? extremes[rng() % 8]
                              : static_cast<s16>(static_cast<s32>(rng() % 65536) - 32768);
    };
    for (int round = 0; round < 300; round++) {
        mixerInit();
        EnvRun r;
        EnvMixerState s{};
        s.curL = pick() * 65536;
        // Even the largest case fits: 32767 × 65536 + 65535 is 2^31 - 1. Multiplying instead of
        // shifting keeps negative gains well defined.
        s.curR = pick() * 65536 + static_cast<s32>(rng() % 65536);
        s.tgtL = pick();
        s.tgtR = pick();
        // Steps reach about 15 gain units a sample either way. Zero steps come every third round
        // on the left and every fourth on the right, so each side also gets them while the other
        // is moving.
        s.stepL = round % 3 == 0 ? 0 : static_cast<s32>(rng() % 2000000) - 1000000;
        s.stepR = round % 4 == 0 ? 0 : static_cast<s32>(rng() % 2000000) - 1000000;
        s.dry = pick();
        s.wet = pick();
        *r.state() = s;
        const int n = 1 + static_cast<int>(rng() % 160);
        const int outs[4] = {0x440, 0x580, 0x6C0, 0x800};
        std::vector<s16> dmem(2048);
        for (auto& v : dmem) {
            v = pick();
        }
        putS16(0, dmem);
        aSetBufferImpl(0, 0, static_cast<u16>(outs[0]), static_cast<u16>(2 * n));
        aSetBufferImpl(A_AUX, static_cast<u16>(outs[1]), static_cast<u16>(outs[2]),
                       static_cast<u16>(outs[3]));
        aEnvMixerImpl(0, r.st.addr());
        refEnvMix(s, dmem, 0, outs, n);
        ASSERT_EQ(getS16(0, 2048), dmem) << "round " << round;
        EXPECT_EQ(r.state()->curL, s.curL) << round;
        EXPECT_EQ(r.state()->curR, s.curR) << round;
    }
}

// ---- buffers and damaged ranges ----------------------------------------------------

TEST(MixerBuffers, LoadSaveAndMoveThroughConsoleAddresses) {
    mixerInit();
    tst::AudioTestHeap heap(4096);
    u8* src = static_cast<u8*>(alHeapAlloc(heap.heap(), 1, 64));
    u8* dst = static_cast<u8*>(alHeapAlloc(heap.heap(), 1, 64));
    for (int i = 0; i < 64; i++) {
        src[i] = static_cast<u8>(i);
    }
    aSetBufferImpl(0, 0x100, 0x104, 16);
    aLoadBufferImpl(osVirtualToPhysical(src));
    // Bytes 0 to 15 fill the 16-byte count exactly; the byte after it still has the zero from
    // mixerInit, so the load stopped in the right place.
    EXPECT_EQ(mixerDmem()[0x100 + 15], 15);
    EXPECT_EQ(mixerDmem()[0x100 + 16], 0);
    aSaveBufferImpl(osVirtualToPhysical(dst));
    EXPECT_EQ(dst[0], 4);           // saved from the output register, 0x104
    aDMEMMoveImpl(0x100, 0x102, 8); // overlapping, moved as a whole
    EXPECT_EQ(mixerDmem()[0x102], 0);
    // A plain forward byte copy would read its own output here: 0, 1 would repeat and this byte
    // would be 1 instead of 7.
    EXPECT_EQ(mixerDmem()[0x109], 7);
}

TEST(MixerBuffers, RangesPastTheDmemAreClipped) {
    mixerInit();
    tst::AudioTestHeap heap(1 << 17);
    // The source is 64 KB because the count below is 0xFFF0, and the load should be limited by the
    // end of DMEM and not by a short source.
    u8* src = static_cast<u8*>(alHeapAlloc(heap.heap(), 1, 0x10000));
    memset(src, 0x5A, 0x10000);
    // Every command with an offset or count reaching past 4096 bytes; none may write outside
    // (the sanitizer build checks) and the bytes inside are handled.
    aSetBufferImpl(0, 4000, 4090, 0xFFF0);
    aLoadBufferImpl(osVirtualToPhysical(src));
    EXPECT_EQ(mixerDmem()[4095], 0x5A);
    aClearBufferImpl(4094, 1000);
    EXPECT_EQ(mixerDmem()[4095], 0);
    // This range starts outside DMEM, where the length left is negative if worked out by
    // subtraction, unlike the ranges above that begin inside and run over the end.
    aClearBufferImpl(0xFFFF, 10);
    aDMEMMoveImpl(0, 4090, 1000);
    aDMEMMoveImpl(60000, 0, 100);
    ConsoleRecord st;
    aSetBufferImpl(0, 4090, 4080, 0xFFFF);
    aADPCMdecImpl(A_INIT, st.addr());
    aResampleImpl(A_INIT, 0xFFFF, st.addr());
    aSetBufferImpl(0, 4, 4, 0xFFFF);
    aResampleImpl(A_INIT, 0x100, st.addr()); // history slots before offset 4 fall outside
    aSetBufferImpl(0, 4090, 4094, 0xFFFF);
    aInterleaveImpl(4094, 4000);
    aMixImpl(0, 0x7FFF, 4094, 4090);
    aSetBufferImpl(A_AUX, 4094, 0xFFFF, 4095);
    aEnvMixerImpl(A_INIT, st.addr());
    u8* dst = static_cast<u8*>(alHeapAlloc(heap.heap(), 1, 16));
    aSetBufferImpl(0, 0, 4090, 0xFFFF);
    aSaveBufferImpl(osVirtualToPhysical(dst)); // only the 6 bytes inside are saved
    // The output offset 4090 leaves 6 bytes before the end, so dst[6] must be untouched. The check
    // counts on the heap handing out zeroed memory.
    EXPECT_EQ(dst[6], 0);
}

TEST(MixerBuffers, InitClearsCodebookLoopStateAndDmem) {
    mixerInit();
    loadBook(holdBook());
    ConsoleRecord loop;
    for (int i = 0; i < 16; i++) {
        loop.rec[i] = 77;
    }
    aSetLoopImpl(loop.addr());
    mixerDmem()[100] = 1;
    mixerInit();
    EXPECT_EQ(mixerDmem()[100], 0);
    ConsoleRecord st;
    // Tells the leftovers apart. The frame has residuals 1 and 0: a surviving loop record would
    // put 77 at 0x140, and a surviving hold book would carry the 1 into the second output, giving
    // 1, 1 instead of 1, 0.
    decode({0x00, 0x10, 0, 0, 0, 0, 0, 0, 0}, A_LOOP, st.addr(), 32);
    // No loop state and a zero codebook: history 0 and output the residual only.
    EXPECT_EQ(getS16(0x140, 1)[0], 0);
    EXPECT_EQ(getS16(0x160, 2), (std::vector<s16>{1, 0}));
}

// ---- diagnostics -------------------------------------------------------------------

struct InTempDir {
    tst::TempDir dir;
    std::string old;
    InTempDir() {
        char buf[4096];
        old = getcwd(buf, sizeof buf) != nullptr ? buf : ".";
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and
        // googletest does not allow that in a constructor or destructor.
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
    }
    // The destructor body runs before the members are destroyed, so the process has left the
    // directory by the time dir is cleaned up.
    ~InTempDir() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        // Without a final newline nl is npos and the length becomes huge, which substr cuts at the
        // end of the text. So "a\nb" gives two lines, and "a\n" gives one with no empty line after
        // it.
        out.push_back(text.substr(at, nl - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

TEST(MixerDiagnostics, TraceWritesOneLinePerCommand) {
    InTempDir tmp;
    // Set before mixerInit, so the switch is in place when the mixer starts and the first command
    // is already traced.
    setenv("QF_MIXERTRACE", "1", 1);
    mixerInit();
    EXPECT_EQ(mixerTraceOn(), 1);
    tst::AudioTestHeap heap(4096);
    u8* src = static_cast<u8*>(alHeapAlloc(heap.heap(), 1, 16));
    for (int i = 0; i < 16; i++) {
        src[i] = static_cast<u8>(0xA0 + i);
    }
    aSetBufferImpl(0, 8, 16, 4);
    aLoadBufferImpl(osVirtualToPhysical(src));
    s16* book = static_cast<s16*>(alHeapAlloc(heap.heap(), 1, 256));
    book[0] = -3;
    aLoadADPCMImpl(256, osVirtualToPhysical(book));
    ConsoleRecord st;
    aSetBufferImpl(0, 0, 0x140, 32);
    aADPCMdecImpl(A_INIT, st.addr());
    aResampleImpl(A_INIT, 0x8000, st.addr());
    aSetBufferImpl(A_AUX, 1, 2, 3);
    aEnvMixerImpl(A_INIT, st.addr());

    // Nothing closes the log before it is read, so each line must have reached the file by the
    // time its command returns.
    auto l = lines(tst::readFile(tmp.dir.file("mixertrace.log")));
    // Fatal, because the checks below index up to l[8].
    ASSERT_GE(l.size(), 9u);
    char buf[512];
    EXPECT_EQ(l[0], "[SETBUF] flags=0 i=8 o=16 c=4");
    snprintf(buf, sizeof buf, "[LOADBUF] dram=0x%08x -> in=8 count=4 bytes=a0a1a2a3",
             osVirtualToPhysical(src));
    EXPECT_EQ(l[1], buf);
    std::string bookLine = "[LOADADPCM] count=256 dram=";
    snprintf(buf, sizeof buf, "%p", static_cast<void*>(book));
    bookLine += buf;
    bookLine += " book=-3,";
    // The 256 bytes are 128 coefficients, each followed by a comma, the last one included. Those
    // after the first print as 0 because the book memory is expected to come zeroed from the heap.
    for (int i = 1; i < 128; i++) {
        bookLine += "0,";
    }
    EXPECT_EQ(l[2], bookLine);
    EXPECT_EQ(l[3], "[SETBUF] flags=0 i=0 o=320 c=32");
    snprintf(buf, sizeof buf, "[ADPCMDEC] flags=1 state=%p in=0 out=320 count=32 book0=-3",
             static_cast<void*>(st.rec));
    EXPECT_EQ(l[4], buf);
    // The decode writes a second line with its first frame. Just the start is compared, since the
    // samples are covered by the decoder tests.
    EXPECT_EQ(l[5].rfind("[PCMOUT] book0=-3 first-decoded-frame[0..15]=", 0), 0u) << l[5];
    snprintf(buf, sizeof buf, "[RESAMPLE] flags=1 pitch=32768 state=%p in=0 out=320 count=32",
             static_cast<void*>(st.rec));
    EXPECT_EQ(l[6], buf);
    EXPECT_EQ(l[7], "[SETBUF] flags=8 i=1 o=2 c=3");
    // The three auxiliary offsets come from the A_AUX call, while in, out and count are still
    // those of the earlier plain call: the two kinds of buffer call do not overwrite each other's
    // registers.
    snprintf(buf, sizeof buf, "[ENVMIX] flags=1 state=%p in=0 out=320 dryR=1 wetL=2 wetR=3 count=32",
             static_cast<void*>(st.rec));
    EXPECT_EQ(l[8], buf);
}

TEST(MixerDiagnostics, TraceOffWritesNothing) {
    InTempDir tmp;
    unsetenv("QF_MIXERTRACE");
    aSetBufferImpl(0, 1, 2, 3);
    EXPECT_EQ(mixerTraceOn(), 0);
    // The directory is new, so a missing file means that the command above did not create one.
    EXPECT_FALSE(tst::fileExists(tmp.dir.file("mixertrace.log")));
}

TEST(MixerDiagnostics, WipeClearsTheWholeDmemOnTheMainBusClear) {
    setenv("QF_DMEMWIPE", "1", 1);
    mixerInit();
    memset(mixerDmem(), 0x11, kMixerDmemSize);
    aClearBufferImpl(0x580, 4); // not the main bus's left buffer: only its bytes
    EXPECT_EQ(mixerDmem()[0], 0x11);
    // The same 4-byte clear at 0x440 must reach all 4096 bytes, whereas the one at 0x580 left byte
    // 0 alone: the offset triggers the wipe, not the length.
    aClearBufferImpl(0x440, 4);
    for (u32 i = 0; i < kMixerDmemSize; i++) {
        ASSERT_EQ(mixerDmem()[i], 0) << i;
    }
}

TEST(MixerDiagnostics, VoiceDumpAppendsOneRecordPerEnvelopeMix) {
    InTempDir tmp;
    setenv("QF_VOICEDUMP", "1", 1);
    mixerInit();
    EnvRun r;
    putS16(0x000, {7, -7});
    aSetBufferImpl(0, 0x000, 0x440, 4);
    aSetBufferImpl(A_AUX, 0x580, 0x6C0, 0x800);
    aEnvMixerImpl(A_INIT, r.st.addr());
    aEnvMixerImpl(0, r.st.addr());
    std::string raw = tst::readFile(tmp.dir.file("voicedump.raw"));
    // Each record has 4 bytes of state address, 4 of sample count, 8 more that are not checked
    // here, and the two input samples at 2 bytes each: 20 bytes, twice.
    ASSERT_EQ(raw.size(), 2u * (4 + 4 + 8 + 4));
    const u8* b = reinterpret_cast<const u8*>(raw.data());
    // Put together byte by byte, lowest first, so the check does not depend on alignment. The top
    // byte is widened to unsigned first, as shifting it into the sign bit of an int must be
    // avoided.
    u32 addr = b[0] | b[1] << 8 | b[2] << 16 | static_cast<u32>(b[3]) << 24;
    EXPECT_EQ(addr, r.st.addr());
    EXPECT_EQ(b[4], 2); // samples
    EXPECT_EQ(b[16], 7);
    // The sample -7 is 0xFFF9, stored low byte first: 0xF9 reads as -7 in a signed byte and the
    // 0xFF after it is the sign.
    EXPECT_EQ(static_cast<s8>(b[18]), -7);
    EXPECT_EQ(b[19], 0xFF);
}

} // namespace
