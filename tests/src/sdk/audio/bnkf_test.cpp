// Linking bank files in place, the sequence-file table and cents to ratio.
#include "sdk/audio/bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio_kit.h"

namespace {

// The bank tests build a file image that holds offsets where pointers will go, copy it into an
// audio heap, run alBnkfNew on the copy and compare the pointers it leaves with the copy's base
// plus the offsets the builder returned. Wave data is the exception: its addresses are relative to
// this constant, which the tests add and compare but never read through. The remaining tests need
// no bank: one patches a two-entry sequence table, the others check alCents2Ratio, mostly for
// exact float results.
constexpr uintptr_t kSamples = 0x10400000;

// Two instruments share an envelope, a key map and a wave table; a percussion instrument
// shares a sound with instrument 0.
struct SharedBank {
    tst::BankBuilder b{1};
    u32 env, km, book, loop, wave, raw, rawWave, snd0, snd1, snd2, inst0, inst1, perc, bank;
    // Records are built children first, because each call takes the offsets that earlier calls
    // returned; moving a parent up would store members not yet set. The offsets are kept so that a
    // test can find any record as base + offset.
    SharedBank() {
        env = b.envelope(1000, 2000, 3000, 127, 100);
        km = b.keyMap(0, 127, 0, 127, 60, -5);
        // 32 coefficients are 8 for each of order 2 × 2 predictors.
        book = b.book(2, 2, std::vector<s16>(32, 7));
        loop = b.adpcmLoop(16, 64, 0xFFFFFFFF, {});
        wave = b.waveTable(0x100, 900, AL_ADPCM_WAVE, loop, book);
        raw = b.rawLoop(0, 10, 2);
        rawWave = b.waveTable(0x2000, 400, AL_RAW16_WAVE, raw, 0);
        snd0 = b.sound(env, km, wave, 64, 127);
        snd1 = b.sound(env, km, wave, 10, 100);
        snd2 = b.sound(env, km, rawWave, 0, 1);
        inst0 = b.instrument(100, 64, 5, {snd0, snd1});
        inst1 = b.instrument(90, 30, 6, {snd1, snd2});
        perc = b.instrument(80, 64, 7, {snd0});
        bank = b.bank({inst0, inst1}, perc);
        b.setBank(0, bank);
    }
};

// Linking writes into the file itself, so each test links a heap copy and the builder's bytes stay
// available as the unlinked form.
ALBankFile* place(tst::AudioTestHeap& heap, const std::vector<u8>& bytes) {
    return static_cast<ALBankFile*>(heap.copyIn(bytes.data(), bytes.size()));
}

TEST(BankLink, OffsetsBecomePointersAndSharedRecordsLinkOnce) {
    SharedBank sb;
    tst::AudioTestHeap heap;
    ALBankFile* f = place(heap, sb.b.bytes());
    u8* base = reinterpret_cast<u8*>(f);
    alBnkfNew(f, reinterpret_cast<u8*>(kSamples));

    ALBank* bank = f->bankArray[0];
    // An assertion, not an expectation: everything below reads through bank, so a wrong pointer
    // has to stop the test here.
    ASSERT_EQ(reinterpret_cast<u8*>(bank), base + sb.bank);
    EXPECT_EQ(bank->flags, 1);
    EXPECT_EQ(bank->instCount, 2);
    EXPECT_EQ(reinterpret_cast<u8*>(bank->percussion), base + sb.perc);
    ALInstrument* i0 = bank->instArray[0];
    ALInstrument* i1 = bank->instArray[1];
    EXPECT_EQ(reinterpret_cast<u8*>(i1), base + sb.inst1);
    EXPECT_EQ(i0->soundArray[1], i1->soundArray[0]); // the shared sound
    ALSound* s = i0->soundArray[0];
    EXPECT_EQ(reinterpret_cast<u8*>(s->envelope), base + sb.env);
    EXPECT_EQ(s->envelope->decayTime, 2000);
    EXPECT_EQ(s->keyMap->detune, -5);
    ALWaveTable* w = s->wavetable;
    // Linked once although three sounds name it: the sample offset was added once.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w->base), kSamples + 0x100);
    EXPECT_EQ(reinterpret_cast<u8*>(w->waveInfo.adpcmWave.book), base + sb.book);
    EXPECT_EQ(w->waveInfo.adpcmWave.book->order, 2);
    EXPECT_EQ(w->waveInfo.adpcmWave.loop->end, 64u);
    // Only snd2 uses raw samples, so its loop is read through rawWave; this covers the second wave
    // type, which has no book to link.
    ALWaveTable* rw = i1->soundArray[1]->wavetable;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rw->base), kSamples + 0x2000);
    EXPECT_EQ(rw->waveInfo.rawWave.loop->count, 2u);
}

TEST(BankLink, SecondLinkChangesNothing) {
    SharedBank sb;
    tst::AudioTestHeap heap;
    std::vector<u8> bytes = sb.b.bytes();
    ALBankFile* f = place(heap, bytes);
    alBnkfNew(f, reinterpret_cast<u8*>(kSamples));
    // A snapshot taken after the first link, when the offsets have already become addresses.
    // Adding the file base or kSamples a second time would change these bytes.
    std::vector<u8> once(reinterpret_cast<u8*>(f), reinterpret_cast<u8*>(f) + bytes.size());
    alBnkfNew(f, reinterpret_cast<u8*>(kSamples));
    EXPECT_EQ(memcmp(once.data(), f, bytes.size()), 0);
}

TEST(BankLink, WrongRevisionIsNotTouched) {
    SharedBank sb;
    tst::AudioTestHeap heap;
    std::vector<u8> bytes = sb.b.bytes();
    // The revision is stored low byte first, so byte 0 holds its second character; the rest of the
    // file remains a valid bank.
    bytes[0] = 0x30; // "B0"
    ALBankFile* f = place(heap, bytes);
    alBnkfNew(f, reinterpret_cast<u8*>(kSamples));
    EXPECT_EQ(memcmp(bytes.data(), f, bytes.size()), 0);
}

TEST(BankLink, EmptySlotsStayNull) {
    tst::BankBuilder b(2);
    // A record offset of 0 means "none". Adding the base to it would give a non-null pointer to
    // the start of the file, which the null checks below rule out. The first 0 here is different:
    // it is a sample offset.
    u32 wave = b.waveTable(0, 90, AL_ADPCM_WAVE, 0, 0); // no loop, no book
    u32 snd = b.sound(0, 0, wave, 0, 0);                // no envelope, no key map
    u32 inst = b.instrument(1, 2, 3, {snd, 0});
    u32 bank = b.bank({inst, 0});
    b.setBank(0, bank); // bank 1 left empty
    tst::AudioTestHeap heap;
    ALBankFile* f = place(heap, b.bytes());
    alBnkfNew(f, reinterpret_cast<u8*>(kSamples));
    EXPECT_EQ(f->bankArray[1], nullptr);
    ALBank* bk = f->bankArray[0];
    EXPECT_EQ(bk->percussion, nullptr);
    EXPECT_EQ(bk->instArray[1], nullptr);
    ALSound* s = bk->instArray[0]->soundArray[0];
    EXPECT_EQ(bk->instArray[0]->soundArray[1], nullptr);
    EXPECT_EQ(s->envelope, nullptr);
    EXPECT_EQ(s->keyMap, nullptr);
    EXPECT_EQ(s->wavetable->waveInfo.adpcmWave.loop, nullptr);
    EXPECT_EQ(s->wavetable->waveInfo.adpcmWave.book, nullptr);
}

TEST(SeqFile, OffsetsGetTheBase) {
    // An 8-byte header and three 16-byte entries, one more than seqCount uses; the entries hold
    // pointers, hence the alignment.
    alignas(8) u8 storage[8 + 3 * 16] = {};
    auto* f = reinterpret_cast<ALSeqFile*>(storage);
    f->revision = 0x5331;
    f->seqCount = 2;
    // Until the link, the pointer field carries a plain file offset: 0x40 here becomes 0x10000000
    // + 0x40 = 0x10000040.
    f->seqArray[0].offset = reinterpret_cast<u8*>(uintptr_t{0x40});
    (&f->seqArray[0])[1].offset = reinterpret_cast<u8*>(uintptr_t{0x90});
    alSeqFileNew(f, reinterpret_cast<u8*>(uintptr_t{0x10000000}));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f->seqArray[0].offset), 0x10000040u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>((&f->seqArray[0])[1].offset), 0x10000090u);
}

// Copying the bytes reads the float's representation without breaking aliasing rules, so a
// comparison fails on a difference of even one rounding step.
u32 bits(f32 v) {
    u32 b;
    memcpy(&b, &v, 4);
    return b;
}

TEST(Cents, SquareAndMultiplyFromTheLowestBitInSinglePrecision) {
    // Bit patterns worked with an outside float32 model of the same loop order.
    struct Case {
        s32 cents;
        u32 bits;
    } cases[] = {
        {0, 0x3f800000},   {1, 0x3f8012ef},    {7, 0x3f8084c5},     {100, 0x3f879c93},
        {199, 0x3f8f97c8}, {1200, 0x400000fa}, {2400, 0x408001f3},  {6000, 0x420004e0},
        {-1, 0x3f7fda28},  {-700, 0x3f2adc69}, {-1200, 0x3f00007d}, {-2400, 0x3e8000fa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        // The rounding error is part of the expected result: 1200 cents gives 0x400000fa, which is
        // 250 float steps above 2.0, so a more accurate formula would fail here.
        EXPECT_EQ(bits(alCents2Ratio(c.cents)), c.bits);
    }
    // The one-cent factors are the floats nearest 2^(±1/1200).
    EXPECT_EQ(alCents2Ratio(1), static_cast<f32>(std::exp2(1.0 / 1200)));
    EXPECT_EQ(alCents2Ratio(-1), static_cast<f32>(std::exp2(-1.0 / 1200)));
    // This checks against the true value, 2^(199/1200) ≈ 1.1218, independently of the bit
    // patterns.
    EXPECT_NEAR(alCents2Ratio(199), 1.1218, 1e-4);
}

TEST(Cents, TheMostNegativeValueDoesNotOverflow) {
    // The magnitude 2147483648 does not fit in an s32, so negating the argument as an s32 would
    // overflow.
    EXPECT_EQ(alCents2Ratio(INT32_MIN), 0.0f); // 2^(-1789569) underflows to zero
}

} // namespace
