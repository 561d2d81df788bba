// Audio commands executed on the CPU against the private sample memory, in 32-bit integer
// arithmetic with the console's shifts, roundings and clamps.
#include "audiohw/mixer.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "base/system.h"
#include "kernel/port_addr.h"

namespace {

constexpr s32 kDmem = static_cast<s32>(kMixerDmemSize);

// Samples are read as words where they are aligned and wholly inside; bytes (and odd
// offsets) go through the byte view.
alignas(16) s16 sDmemWords[kMixerDmemSize / 2];
u8* const sDmem = reinterpret_cast<u8*>(sDmemWords);

struct BufferRegs {
    u16 in;
    u16 out;
    s32 count; // bytes, from a 16-bit argument
    u16 dryR;
    u16 wetL;
    u16 wetR;
} sCtx;

struct VolumeRegs {
    s16 volCur[2]; // 0 left, 1 right
    s16 volTgt[2];
    s32 volRate[2]; // 16.16 step per 8 samples
    s16 dryamt;
    s16 wetamt;
} sVol;

s16 sAdpcmTable[8][2][8];
// The codebook as one weight matrix per predictor: output i of a group is the sum over k of
// x[k] × w[k][i], x being the 8 residuals, then the two samples before the group. Weights and
// inputs are 16-bit, so the sums are taken two products at a time in 16-bit pairs (lanes
// 2i and 2i + 1 of pair q hold w[2q][i] and w[2q + 1][i]); the 32-bit sums wrap as the
// console's registers do, whatever their order.
alignas(16) s16 sAdpcmPairs[8][5][16];
u32 sAdpcmWeightsStale = 0xFF; // one bit per predictor

void buildAdpcmWeights(int p) {
    const s16* b0 = sAdpcmTable[p][0];
    const s16* b1 = sAdpcmTable[p][1];
    auto weight = [&](int k, int i) -> s16 {
        if (k == 8) {
            return b0[i];
        }
        if (k == 9) {
            return b1[i];
        }
        return i == k ? 2048 : (i > k ? b1[i - 1 - k] : 0);
    };
    for (int q = 0; q < 5; q++) {
        for (int i = 0; i < 8; i++) {
            sAdpcmPairs[p][q][2 * i] = weight(2 * q, i);
            sAdpcmPairs[p][q][2 * i + 1] = weight(2 * q + 1, i);
        }
    }
    sAdpcmWeightsStale &= ~(1u << p);
}
const s16* sAdpcmLoopState;

// The resampling filter: rows 0-31 as the console has them; row 63 - i is row i reversed.
constexpr s16 kResampleHalf[32][4] = {
    {3129, 26285, 3398, -33},   {2873, 26262, 3679, -40},   {2628, 26217, 3971, -48},
    {2394, 26150, 4276, -56},   {2173, 26061, 4592, -65},   {1963, 25950, 4920, -74},
    {1764, 25817, 5260, -84},   {1576, 25663, 5611, -95},   {1399, 25487, 5974, -106},
    {1233, 25291, 6347, -118},  {1077, 25075, 6732, -130},  {932, 24838, 7127, -143},
    {796, 24583, 7532, -156},   {671, 24309, 7947, -170},   {554, 24016, 8371, -184},
    {446, 23706, 8804, -198},   {347, 23379, 9246, -212},   {257, 23036, 9696, -226},
    {174, 22678, 10153, -240},  {99, 22304, 10618, -254},   {31, 21917, 11088, -268},
    {-30, 21517, 11564, -280},  {-84, 21104, 12045, -293},  {-132, 20679, 12531, -304},
    {-173, 20244, 13020, -314}, {-210, 19799, 13512, -323}, {-241, 19345, 14006, -330},
    {-267, 18882, 14501, -336}, {-289, 18413, 14997, -340}, {-306, 17937, 15493, -341},
    {-320, 17456, 15988, -340}, {-330, 16970, 16480, -337},
};

struct ResampleTable {
    s16 row[64][4];
};

constexpr ResampleTable makeResampleTable() {
    ResampleTable t{};
    for (int i = 0; i < 32; i++) {
        for (int k = 0; k < 4; k++) {
            t.row[i][k] = kResampleHalf[i][k];
            t.row[63 - i][k] = kResampleHalf[i][3 - k];
        }
    }
    return t;
}

constexpr ResampleTable sResampleTable = makeResampleTable();

// The rows again with the rounding beside each tap: a sample paired with 1 against a tap
// paired with 0x4000 gives, in one multiply-add, the product rounded before its shift.
struct alignas(16) ResamplePairs {
    s16 row[64][8];
};

constexpr ResamplePairs makeResamplePairs() {
    ResamplePairs t{};
    for (int i = 0; i < 64; i++) {
        for (int k = 0; k < 4; k++) {
            t.row[i][2 * k] = sResampleTable.row[i][k];
            t.row[i][2 * k + 1] = 0x4000;
        }
    }
    return t;
}

constexpr ResamplePairs sResamplePairs = makeResamplePairs();

// ---- environment switches, read once -------------------------------------------------

bool envSet(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0';
}

struct Switches {
    bool trace;
    bool wipe;
    bool voiceDump;
    bool noWet;
};

const Switches& switches() {
    static const Switches s = {envSet("QF_MIXERTRACE"), envSet("QF_DMEMWIPE"), envSet("QF_VOICEDUMP"),
                               envSet("QF_NOWET")};
    return s;
}

FILE* traceFile() {
    static FILE* f = [] {
        FILE* file = switches().trace ? fopen("mixertrace.log", "ae") : nullptr;
        if (file != nullptr) {
            setvbuf(file, nullptr, _IONBF, 0);
        }
        return file;
    }();
    return f;
}

FILE* voiceDumpFile() {
    static FILE* f = fopen("voicedump.raw", "wbe");
    return f;
}

// ---- DMEM access ---------------------------------------------------------------------

// Bytes of [off, off + bytes) inside the DMEM.
inline s32 span(s32 off, s32 bytes) {
    if (off < 0 || off >= kDmem || bytes <= 0) {
        return 0;
    }
    return std::min(bytes, kDmem - off);
}

// Samples may sit at odd offsets (raw samples at odd cartridge addresses). A sample outside
// the DMEM reads as 0 and is not written.
inline s16 ld(s32 off) {
    if (static_cast<u32>(off) > kMixerDmemSize - 2) {
        return 0;
    }
    s16 v;
    memcpy(&v, sDmem + off, sizeof v);
    return v;
}

inline void st(s32 off, s16 v) {
    if (static_cast<u32>(off) <= kMixerDmemSize - 2) {
        memcpy(sDmem + off, &v, sizeof v);
    }
}

inline u8 ldb(s32 off) {
    return static_cast<u32>(off) < kMixerDmemSize ? sDmem[off] : 0;
}

// True when [off, off + bytes) lies inside the DMEM at an even offset: whole words.
inline bool wordRange(s32 off, s32 bytes) {
    return off >= 0 && (off & 1) == 0 && bytes >= 0 && off + bytes <= kDmem;
}

// Sample access for the hot loops: direct words when every range was checked beforehand,
// else the clipped access above.
struct WordAccess {
    static constexpr bool kWords = true;
    static s16 get(s32 off) { return sDmemWords[off >> 1]; }
    static void put(s32 off, s16 v) { sDmemWords[off >> 1] = v; }
    static u8 byte(s32 off) { return sDmem[off]; }
};
struct ClippedAccess {
    static constexpr bool kWords = false;
    static s16 get(s32 off) { return ld(off); }
    static void put(s32 off, s16 v) { st(off, v); }
    static u8 byte(s32 off) { return ldb(off); }
};

inline s16 clamp16(s32 v) {
    return static_cast<s16>(std::clamp(v, -32768, 32767));
}

// ---- trace helpers -------------------------------------------------------------------

// Every command asks; the answer is kept so that the question costs a load when the trace
// is off (no guard, so the commands' fast paths need no frame).
std::atomic<int> sTraceOn{-1}; // -1 until first asked

[[gnu::noinline]] bool tracingFirst() {
    const bool on = traceFile() != nullptr;
    sTraceOn.store(on ? 1 : 0, std::memory_order_relaxed);
    return on;
}

inline bool tracing() {
    const int on = sTraceOn.load(std::memory_order_relaxed);
    return on > 0 || (on < 0 && tracingFirst());
}

void traceLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void traceLine(const char* fmt, ...) {
    FILE* f = traceFile();
    if (f == nullptr) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
}

[[gnu::noinline]] void traceSetBuffer(u8 flags, u16 in, u16 out, u16 count) {
    if (tracing()) {
        traceLine("[SETBUF] flags=%u i=%u o=%u c=%u\n", flags, in, out, count);
    }
}

} // namespace

// ---- buffer commands -----------------------------------------------------------------

void aSegmentImpl(u8 /*segment*/, u32 /*base*/) {}

void aSetBufferImpl(u8 flags, u16 in, u16 out, u16 count) {
    if ((flags & A_AUX) != 0) {
        sCtx.dryR = in;
        sCtx.wetL = out;
        sCtx.wetR = count;
    } else {
        sCtx.in = in;
        sCtx.out = out;
        sCtx.count = count;
    }
    // Set many times a chunk: the trace, off or not yet asked, is a call of its own.
    if (sTraceOn.load(std::memory_order_relaxed) != 0) {
        traceSetBuffer(flags, in, out, count);
    }
}

void aClearBufferImpl(u16 dmem, s32 count) {
    // The main bus's left buffer is cleared first in every chunk: the wipe clears everything.
    if (dmem == 0x440 && switches().wipe) {
        memset(sDmem, 0, kMixerDmemSize);
    }
    s32 n = span(dmem, count);
    if (n > 0) {
        memset(sDmem + dmem, 0, static_cast<size_t>(n));
    }
}

void aLoadBufferImpl(u32 addr) {
    s32 n = span(sCtx.in, sCtx.count);
    const u8* src = static_cast<const u8*>(osPhysicalToVirtual(addr));
    if (n > 0) {
        if (src != nullptr) {
            memcpy(sDmem + sCtx.in, src, static_cast<size_t>(n));
        } else {
            memset(sDmem + sCtx.in, 0, static_cast<size_t>(n));
        }
    }
    FILE* f = traceFile();
    if (f != nullptr) {
        fprintf(f, "[LOADBUF] dram=0x%08x -> in=%u count=%u bytes=", addr, sCtx.in,
                static_cast<u32>(sCtx.count));
        for (s32 i = 0; i < std::min(n, 72); i++) {
            fprintf(f, "%02x", sDmem[sCtx.in + i]);
        }
        fputc('\n', f);
    }
}

void aSaveBufferImpl(u32 addr) {
    s32 n = span(sCtx.out, sCtx.count);
    u8* dst = static_cast<u8*>(osPhysicalToVirtual(addr));
    if (n > 0 && dst != nullptr) {
        memcpy(dst, sDmem + sCtx.out, static_cast<size_t>(n));
    }
}

void aDMEMMoveImpl(u16 in, u16 out, s32 count) {
    s32 n = std::min(span(in, count), span(out, count));
    if (n > 0) {
        memmove(sDmem + out, sDmem + in, static_cast<size_t>(n));
    }
}

// ---- ADPCM ---------------------------------------------------------------------------

void aLoadADPCMImpl(s32 count, u32 addr) {
    s32 n = std::clamp(count, 0, static_cast<s32>(sizeof sAdpcmTable));
    const void* src = osPhysicalToVirtual(addr);
    // Voices sharing a codebook load it chunk after chunk: the weights stay while it is the same.
    if (n > 0 && src != nullptr && memcmp(sAdpcmTable, src, static_cast<size_t>(n)) != 0) {
        memcpy(sAdpcmTable, src, static_cast<size_t>(n));
        sAdpcmWeightsStale = 0xFF;
    }
    FILE* f = traceFile();
    if (f != nullptr) {
        fprintf(f, "[LOADADPCM] count=%u dram=%p book=", static_cast<u32>(count), src);
        const s16* v = &sAdpcmTable[0][0][0];
        for (int i = 0; i < 128; i++) {
            fprintf(f, "%d,", v[i]);
        }
        fputc('\n', f);
    }
}

void aSetLoopImpl(u32 addr) {
    sAdpcmLoopState = static_cast<const s16*>(osPhysicalToVirtual(addr));
}

namespace {

// Decodes `frames` 9-byte frames from DMEM `in` to `wpos`; `last` holds the history and
// receives the last frame.
template <typename A> void decodeFrames(s32 in, s32 wpos, s32 frames, s16 last[16]) {
    for (s32 fr = 0; fr < frames; fr++) {
        u8 header = A::byte(in++);
        u32 scale = header >> 4;
        // Eight predictors exist: a damaged header's index wraps instead of reading past them.
        int pred = (header & 0xF) & 7;
        if ((sAdpcmWeightsStale & (1u << pred)) != 0) {
            buildAdpcmWeights(pred);
        }
        const s16(*w)[16] = sAdpcmPairs[pred];
        for (int g = 0; g < 2; g++) {
            s16 x[10];
            for (int j = 0; j < 4; j++) {
                u8 b = A::byte(in++);
                s32 hi = ((b >> 4) ^ 8) - 8;
                s32 lo = ((b & 0xF) ^ 8) - 8;
                x[2 * j] = static_cast<s16>(hi << scale);
                x[2 * j + 1] = static_cast<s16>(lo << scale);
            }
            // The two samples written last predict the group.
            x[8] = last[g == 0 ? 14 : 6];
            x[9] = last[g == 0 ? 15 : 7];
            __m128i lo = _mm_setzero_si128();
            __m128i hi = _mm_setzero_si128();
            for (int q = 0; q < 5; q++) {
                __m128i xv = _mm_set1_epi32(static_cast<int>(
                    static_cast<u16>(x[2 * q]) | static_cast<u32>(static_cast<u16>(x[2 * q + 1])) << 16));
                lo = _mm_add_epi32(
                    lo, _mm_madd_epi16(xv, _mm_load_si128(reinterpret_cast<const __m128i*>(w[q]))));
                hi = _mm_add_epi32(
                    hi, _mm_madd_epi16(xv, _mm_load_si128(reinterpret_cast<const __m128i*>(w[q] + 8))));
            }
            alignas(16) s32 acc[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(acc), lo);
            _mm_store_si128(reinterpret_cast<__m128i*>(acc + 4), hi);
            s16 outs[8];
            for (int i = 0; i < 8; i++) {
                s32 a = acc[i];
                outs[i] =
                    a < -(1 << 26) ? static_cast<s16>(-32768) : static_cast<s16>(std::min(a >> 11, 32767));
            }
            if (g == 0) {
                // The second group's predictors read the first group's last two samples.
                memcpy(last, outs, sizeof outs);
            } else {
                memcpy(last + 8, outs, sizeof outs);
            }
            for (int i = 0; i < 8; i++) {
                A::put(wpos + 2 * (8 * g + i), outs[i]);
            }
        }
        wpos += 32;
    }
}

// One group of 8 samples from its 8 scaled residuals `x` and the group before it (`before`,
// whose last two samples predict): the five residual pairs against the predictor's weights,
// each output's 32-bit sum shifted down by 11 and saturated to 16 bits by the pack.
inline __m128i decodeGroup(__m128i x, __m128i before, const __m128i* w) {
    auto term = [&](__m128i pair, int q, int half) {
        return _mm_madd_epi16(pair, _mm_load_si128(w + 2 * q + half));
    };
    const __m128i p0 = _mm_shuffle_epi32(x, 0x00);
    const __m128i p1 = _mm_shuffle_epi32(x, 0x55);
    const __m128i p2 = _mm_shuffle_epi32(x, 0xAA);
    const __m128i p3 = _mm_shuffle_epi32(x, 0xFF);
    // The residuals' share first: only the last term waits for the group before. Outputs 0-3
    // take nothing from residuals 4-7 (their weights are zero), so those pairs are skipped.
    __m128i lo = _mm_add_epi32(term(p0, 0, 0), term(p1, 1, 0));
    __m128i hi = _mm_add_epi32(_mm_add_epi32(term(p0, 0, 1), term(p1, 1, 1)),
                               _mm_add_epi32(term(p2, 2, 1), term(p3, 3, 1)));
    const __m128i p4 = _mm_shuffle_epi32(before, 0xFF);
    lo = _mm_add_epi32(lo, term(p4, 4, 0));
    hi = _mm_add_epi32(hi, term(p4, 4, 1));
    return _mm_packs_epi32(_mm_srai_epi32(lo, 11), _mm_srai_epi32(hi, 11));
}

// The same decode for frames wholly inside the DMEM whose output does not overlap their
// input: each frame's 16 residuals unpacked at once, its two groups as two vectors.
void decodeFramesWords(s32 in, s32 wpos, s32 frames, s16 last[16]) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + 8));
    for (s32 fr = 0; fr < frames; fr++) {
        const u8 header = sDmem[in];
        const int pred = (header & 0xF) & 7;
        if ((sAdpcmWeightsStale & (1u << pred)) != 0) {
            buildAdpcmWeights(pred);
        }
        const __m128i* w = reinterpret_cast<const __m128i*>(sAdpcmPairs[pred]);
        // Each byte in the top of a 16-bit lane: its high nibble sign-extended by one shift,
        // its low nibble by two; interleaved high first, then scaled with 16-bit wrap.
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sDmem + in + 1));
        const __m128i top = _mm_unpacklo_epi8(_mm_setzero_si128(), bytes);
        const __m128i hiNib = _mm_srai_epi16(top, 12);
        const __m128i loNib = _mm_srai_epi16(_mm_slli_epi16(top, 4), 12);
        const __m128i scale = _mm_cvtsi32_si128(header >> 4);
        const __m128i x0 = _mm_sll_epi16(_mm_unpacklo_epi16(hiNib, loNib), scale);
        const __m128i x1 = _mm_sll_epi16(_mm_unpackhi_epi16(hiNib, loNib), scale);
        first = decodeGroup(x0, second, w);
        second = decodeGroup(x1, first, w);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sDmem + wpos), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sDmem + wpos + 16), second);
        in += 9;
        wpos += 32;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last + 8), second);
}

} // namespace

void aADPCMdecImpl(u8 flags, u32 stateAddr) {
    s16* state = static_cast<s16*>(osPhysicalToVirtual(stateAddr));
    if (tracing()) {
        traceLine("[ADPCMDEC] flags=%u state=%p in=%u out=%u count=%u book0=%d\n", flags,
                  static_cast<void*>(state), sCtx.in, sCtx.out, static_cast<u32>(sCtx.count),
                  sAdpcmTable[0][0][0]);
    }

    s16 last[16] = {};
    if ((flags & A_INIT) == 0) {
        const s16* from = (flags & A_LOOP) != 0 ? sAdpcmLoopState : state;
        if (from != nullptr) {
            memcpy(last, from, sizeof last);
        }
    }
    s32 out = sCtx.out;
    if (wordRange(out, sizeof last)) {
        memcpy(sDmem + out, last, sizeof last);
    } else {
        for (int i = 0; i < 16; i++) {
            st(out + 2 * i, last[i]);
        }
    }
    s32 in = sCtx.in;
    s32 frames = sCtx.count > 0 ? (sCtx.count + 31) / 32 : 0;
    const bool apart = in + 9 * frames <= out + 32 || out + 32 + 32 * frames <= in;
    if (in >= 0 && in + 9 * frames <= kDmem && wordRange(out + 32, 32 * frames) && apart) {
        decodeFramesWords(in, out + 32, frames, last);
    } else if (in >= 0 && in + 9 * frames <= kDmem && wordRange(out + 32, 32 * frames)) {
        decodeFrames<WordAccess>(in, out + 32, frames, last);
    } else {
        decodeFrames<ClippedAccess>(in, out + 32, frames, last);
    }
    if (state != nullptr) {
        memcpy(state, last, sizeof last);
    }
    FILE* f = traceFile();
    if (f != nullptr && frames > 0) {
        s32 m = std::min(frames * 16, 32);
        fprintf(f, "[PCMOUT] book0=%d first-decoded-frame[0..%u]=", sAdpcmTable[0][0][0],
                static_cast<u32>(m - 1));
        for (s32 i = 0; i < m; i++) {
            fprintf(f, "%d,", ld(out + 32 + 2 * i));
        }
        fputc('\n', f);
    }
}

// ---- resampling ----------------------------------------------------------------------

namespace {

// Returns the final read position; `frac` is updated.
template <typename A> s32 resampleLoop(s32 pos, s32 out, s32 count, u32 step, u32* fracp) {
    u32 frac = *fracp;
    const __m128i round = _mm_set1_epi32(0x4000);
    for (s32 i = 0; i < count; i++) {
        const s16* taps = sResampleTable.row[frac >> 10];
        s32 sum = 0;
        if constexpr (A::kWords) {
            // The four products at once: each rounded and shifted on its own, then summed.
            __m128i sv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&sDmemWords[pos >> 1]));
            __m128i tv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(taps));
            __m128i prod = _mm_unpacklo_epi16(_mm_mullo_epi16(sv, tv), _mm_mulhi_epi16(sv, tv));
            __m128i terms = _mm_srai_epi32(_mm_add_epi32(prod, round), 15);
            terms = _mm_add_epi32(terms, _mm_shuffle_epi32(terms, _MM_SHUFFLE(1, 0, 3, 2)));
            terms = _mm_add_epi32(terms, _mm_shuffle_epi32(terms, _MM_SHUFFLE(2, 3, 0, 1)));
            sum = _mm_cvtsi128_si32(terms);
        } else {
            for (int k = 0; k < 4; k++) {
                sum += (A::get(pos + 2 * k) * taps[k] + 0x4000) >> 15;
            }
        }
        A::put(out + 2 * i, clamp16(sum));
        frac += step;
        pos += 2 * static_cast<s32>(frac >> 16);
        frac &= 0xFFFF;
    }
    *fracp = frac;
    return pos;
}

// Eight output samples at a time. Each tap's product, rounded and shifted on its own, comes
// from one multiply-add of the sample (paired with 1) against the tap (paired with 0x4000);
// the terms fit 16 bits, so two packs and a multiply-add by ones sum them in pairs, and the
// last pack saturates the sums. Positions are 16.16 words, the sample index above and the
// phase below, eight at once in two vectors, from which each output's sample index and row
// offset are taken. The first `vectorCount` outputs must not land where any input is read;
// the rest go one at a time, each seeing the outputs before it.
s32 resampleWords(s32 pos, s32 out, s32 count, s32 vectorCount, u32 step, u32* fracp) {
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i rowMask = _mm_set1_epi32(0x3F0);
    const s16* base = sDmemWords;
    const u8* rows = reinterpret_cast<const u8*>(sResamplePairs.row);
    s16* dst = &sDmemWords[out >> 1];
    u32 at = (static_cast<u32>(pos >> 1) << 16) | *fracp;
    // Inside the checked reach the positions stay far below 2^31: no lane wraps.
    const __m128i step8 = _mm_set1_epi32(static_cast<s32>(8 * step));
    __m128i at0 = _mm_add_epi32(
        _mm_set1_epi32(static_cast<s32>(at)),
        _mm_setr_epi32(0, static_cast<s32>(step), static_cast<s32>(2 * step), static_cast<s32>(3 * step)));
    __m128i at1 = _mm_add_epi32(at0, _mm_set1_epi32(static_cast<s32>(4 * step)));
    auto term = [&](int sample, int row) {
        const __m128i sv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + sample));
        const __m128i tv = _mm_load_si128(reinterpret_cast<const __m128i*>(rows + row));
        return _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(sv, ones), tv), 15);
    };
    auto sum4 = [&](__m128i a, __m128i b, __m128i c, __m128i d) {
        const __m128 ab = _mm_castsi128_ps(_mm_madd_epi16(_mm_packs_epi32(a, b), ones));
        const __m128 cd = _mm_castsi128_ps(_mm_madd_epi16(_mm_packs_epi32(c, d), ones));
        return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1))));
    };
    s32 i = 0;
    for (; i + 8 <= vectorCount; i += 8) {
        const __m128i idx = _mm_packs_epi32(_mm_srli_epi32(at0, 16), _mm_srli_epi32(at1, 16));
        const __m128i row = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(at0, 6), rowMask),
                                            _mm_and_si128(_mm_srli_epi32(at1, 6), rowMask));
        alignas(16) u16 sample[8];
        alignas(16) u16 rowAt[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(sample), idx);
        _mm_store_si128(reinterpret_cast<__m128i*>(rowAt), row);
        const __m128i lo = sum4(term(sample[0], rowAt[0]), term(sample[1], rowAt[1]),
                                term(sample[2], rowAt[2]), term(sample[3], rowAt[3]));
        const __m128i hi = sum4(term(sample[4], rowAt[4]), term(sample[5], rowAt[5]),
                                term(sample[6], rowAt[6]), term(sample[7], rowAt[7]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packs_epi32(lo, hi));
        at0 = _mm_add_epi32(at0, step8);
        at1 = _mm_add_epi32(at1, step8);
        at += 8 * step;
    }
    *fracp = at & 0xFFFF;
    return resampleLoop<WordAccess>(2 * static_cast<s32>(at >> 16), out + 2 * i, count - i, step, fracp);
}

} // namespace

void aResampleImpl(u8 flags, u16 pitch, u32 stateAddr) {
    s16* state = static_cast<s16*>(osPhysicalToVirtual(stateAddr));
    if (tracing()) {
        traceLine("[RESAMPLE] flags=%u pitch=%u state=%p in=%u out=%u count=%u\n", flags, pitch,
                  static_cast<void*>(state), sCtx.in, sCtx.out, static_cast<u32>(sCtx.count));
    }
    s16 hist[4] = {};
    u32 frac = 0;
    if ((flags & A_INIT) == 0 && state != nullptr) {
        memcpy(hist, state, sizeof hist);
        frac = static_cast<u16>(state[4]);
    }
    // The history goes into the four sample slots just before the input, and reading starts
    // there.
    s32 pos = static_cast<s32>(sCtx.in) - 8;
    if (wordRange(pos, sizeof hist)) {
        memcpy(sDmem + pos, hist, sizeof hist);
    } else {
        for (int k = 0; k < 4; k++) {
            st(pos + 2 * k, hist[k]);
        }
    }
    s32 outSamples = std::max(8, ((sCtx.count + 15) & ~15) / 2);
    s32 out = sCtx.out;
    u32 step = 2u * pitch;
    // The last input sample read lies below this many past the start.
    s64 reach = 2 * ((static_cast<s64>(frac) + static_cast<s64>(step) * outSamples) / 65536 + 4);
    const bool whole =
        reach < kDmem && wordRange(pos, static_cast<s32>(reach)) && wordRange(out, 2 * outSamples);
    if (whole) {
        // Reads never go below `pos`: outputs before it, or past the reach, are apart from
        // them. (A late sub-frame's rounded-up count can run into the input.)
        const s32 apart = pos + reach <= out ? outSamples : std::clamp((pos - out) / 2, 0, outSamples);
        pos = resampleWords(pos, out, outSamples, apart, step, &frac);
    } else {
        pos = resampleLoop<ClippedAccess>(pos, out, outSamples, step, &frac);
    }
    if (state != nullptr) {
        for (int k = 0; k < 4; k++) {
            state[k] = ld(pos + 2 * k);
        }
        state[4] = static_cast<s16>(frac);
        for (int k = 5; k < 16; k++) {
            state[k] = 0;
        }
    }
}

// ---- mixing --------------------------------------------------------------------------

void aInterleaveImpl(u16 left, u16 right) {
    s32 pairs = sCtx.count / 2;
    s32 out = sCtx.out;
    auto apart = [](s32 a, s32 aBytes, s32 b, s32 bBytes) { return a + aBytes <= b || b + bBytes <= a; };
    if (wordRange(left, 2 * pairs) && wordRange(right, 2 * pairs) && wordRange(out, 4 * pairs) &&
        apart(out, 4 * pairs, left, 2 * pairs) && apart(out, 4 * pairs, right, 2 * pairs)) {
        // Whole words and an output apart from both inputs: eight pairs at a time.
        const s16* l = &sDmemWords[left >> 1];
        const s16* r = &sDmemWords[right >> 1];
        s16* o = &sDmemWords[out >> 1];
        s32 i = 0;
        for (; i + 8 <= pairs; i += 8) {
            const __m128i lv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + i));
            const __m128i rv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), _mm_unpacklo_epi16(lv, rv));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i + 8), _mm_unpackhi_epi16(lv, rv));
        }
        for (; i < pairs; i++) {
            o[2 * i] = l[i];
            o[2 * i + 1] = r[i];
        }
        return;
    }
    for (s32 i = 0; i < pairs; i++) {
        s16 l = ld(left + 2 * i);
        s16 r = ld(right + 2 * i);
        st(out + 4 * i, l);
        st(out + 4 * i + 2, r);
    }
}

namespace {

template <typename A> void mixLoop(s32 gain, s32 in, s32 out, s32 n) {
    for (s32 i = 0; i < n; i++) {
        s64 s = static_cast<s64>(A::get(in + 2 * i)) * gain + static_cast<s64>(A::get(out + 2 * i)) * 32767 +
                0x4000;
        s16 v =
            s < -(s64{1} << 30) ? static_cast<s16>(-32768) : static_cast<s16>(std::min<s64>(s >> 15, 32767));
        A::put(out + 2 * i, v);
    }
}

// in × gain + out × 32767 + 0x4000 stays inside 32 bits (out's factor is never -32768), so
// each pair takes one multiply-add; the pack saturates the sum >> 15 as the clamp does.
void mixWords(s32 gain, s32 in, s32 out, s32 n) {
    const __m128i coef = _mm_set1_epi32(static_cast<int>(static_cast<u16>(gain) | (0x7FFFu << 16)));
    const __m128i round = _mm_set1_epi32(0x4000);
    const s16* src = &sDmemWords[in >> 1];
    s16* dst = &sDmemWords[out >> 1];
    s32 i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), coef);
        const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), coef);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo, round), 15),
                                         _mm_srai_epi32(_mm_add_epi32(hi, round), 15)));
    }
    mixLoop<WordAccess>(gain, in + 2 * i, out + 2 * i, n - i);
}

} // namespace

void aMixImpl(u8 /*flags*/, s16 gain, u16 in, u16 out) {
    s32 n = sCtx.count / 2;
    // Word access when both spans are whole and either the same or apart (a partial overlap
    // must see the samples already written, as the clipped path does).
    bool apart = in == out || in + 2 * n <= out || out + 2 * n <= in;
    if (apart && wordRange(in, 2 * n) && wordRange(out, 2 * n)) {
        mixWords(gain, in, out, n);
    } else {
        mixLoop<ClippedAccess>(gain, in, out, n);
    }
}

void aSetVolumeImpl(u8 flags, s16 vol, s16 voltgt, s16 volrate) {
    if ((flags & A_AUX) != 0) {
        sVol.dryamt = vol;
        sVol.wetamt = switches().noWet ? 0 : volrate;
        return;
    }
    int side = (flags & A_LEFT) != 0 ? 0 : 1;
    if ((flags & A_VOL) != 0) {
        sVol.volCur[side] = vol;
    } else {
        sVol.volTgt[side] = vol;
        sVol.volRate[side] = static_cast<s32>(voltgt) * 65536 + static_cast<u16>(volrate);
    }
}

namespace {

// Samples a side can take before its step reaches the target (the clamp happens on the
// sample after them).
s32 freeSamples(s32 cur, s32 step, s64 tgt, s32 limit) {
    s64 d = step > 0 ? tgt - cur : cur - tgt;
    if (d <= 0) {
        return 0;
    }
    // A 16.16 gain and a target differ by less than 2^32 and a step's size is at most 2^31:
    // the quotient is taken in 32 bits.
    const u32 size = step > 0 ? static_cast<u32>(step) : 0u - static_cast<u32>(step);
    const u32 k = static_cast<u32>(d - 1) / size;
    return static_cast<s32>(std::min<s64>(k, limit));
}

template <typename A>
inline void mixSample(s32 in, const s32 outs[4], s32 i, s32 dry, s32 wet, s32 gl, s32 gr) {
    const s32 factor[4] = {
        std::min((dry * gl + 0x4000) >> 15, 32767),
        std::min((dry * gr + 0x4000) >> 15, 32767),
        std::min((wet * gl + 0x4000) >> 15, 32767),
        std::min((wet * gr + 0x4000) >> 15, 32767),
    };
    s32 v = A::get(in + 2 * i);
    for (int k = 0; k < 4; k++) {
        s32 o = outs[k] + 2 * i;
        A::put(o, clamp16(A::get(o) + ((v * factor[k]) >> 15)));
    }
}

// The gain factors of an amount and eight 16.16 gains (two vectors of four): each gain's
// top half against the amount (its bottom half against 0) is amount × (gain >> 16) in one
// multiply-add; rounded, shifted, and saturated to 16 bits by the pack as the min does (its
// floor is -32768 already).
inline __m128i gainFactors(__m128i amtHigh, __m128i g0, __m128i g1) {
    const __m128i round = _mm_set1_epi32(0x4000);
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(g0, amtHigh), round), 15),
                           _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(g1, amtHigh), round), 15));
}

// o + (v × f >> 15), saturated. A factor is never -32768 (an amount times a gain is at
// least -32768 × 32767), so v × f >> 15 fits 16 bits and is put together from the two halves
// of the product.
inline __m128i mixInto(__m128i o, __m128i v, __m128i f) {
    const __m128i lo = _mm_mullo_epi16(v, f);
    const __m128i hi = _mm_mulhi_epi16(v, f);
    return _mm_adds_epi16(o, _mm_or_si128(_mm_slli_epi16(hi, 1), _mm_srli_epi16(lo, 15)));
}

// `count` (a multiple of 8) samples of `src` into the four outputs, the gains stepping by sl
// and sr from cl and cr (the run stays short of both targets).
void envMixVectors(const s16* src, s16* const dst[4], s32 count, s32 cl, s32 cr, s32 sl, s32 sr, s32 dry,
                   s32 wet) {
    // Each amount in the top half of a 32-bit lane, 0 below.
    const __m128i amt[2] = {_mm_set1_epi32(static_cast<s32>(static_cast<u32>(static_cast<u16>(dry)) << 16)),
                            _mm_set1_epi32(static_cast<s32>(static_cast<u32>(static_cast<u16>(wet)) << 16))};
    // The gains of samples 1-4 and 5-8 after cl, cr; each step of eight adds 8 × step.
    const __m128i ramp = _mm_setr_epi32(1, 2, 3, 4);
    auto times = [](__m128i a, s32 b) {
        // a × b in 32-bit lanes, low half, from SSE2's even-lane multiply.
        const __m128i bv = _mm_set1_epi32(b);
        const __m128i ev = _mm_mul_epu32(a, bv);
        const __m128i od = _mm_mul_epu32(_mm_srli_epi64(a, 32), bv);
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(ev, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(od, _MM_SHUFFLE(0, 0, 2, 0)));
    };
    __m128i gl0 = _mm_add_epi32(_mm_set1_epi32(cl), times(ramp, sl));
    __m128i gl1 = _mm_add_epi32(gl0, _mm_set1_epi32(static_cast<s32>(4u * static_cast<u32>(sl))));
    __m128i gr0 = _mm_add_epi32(_mm_set1_epi32(cr), times(ramp, sr));
    __m128i gr1 = _mm_add_epi32(gr0, _mm_set1_epi32(static_cast<s32>(4u * static_cast<u32>(sr))));
    const __m128i stepL = _mm_set1_epi32(static_cast<s32>(8u * static_cast<u32>(sl)));
    const __m128i stepR = _mm_set1_epi32(static_cast<s32>(8u * static_cast<u32>(sr)));
    auto mix = [&](s32 j, int k, __m128i v, __m128i f) {
        __m128i* o = reinterpret_cast<__m128i*>(dst[k] + j);
        _mm_storeu_si128(o, mixInto(_mm_loadu_si128(o), v, f));
    };
    if (sl == 0 && sr == 0) {
        // Steady gains: the factors once, kept in registers.
        const __m128i f0 = gainFactors(amt[0], gl0, gl1);
        const __m128i f1 = gainFactors(amt[0], gr0, gr1);
        const __m128i f2 = gainFactors(amt[1], gl0, gl1);
        const __m128i f3 = gainFactors(amt[1], gr0, gr1);
        for (s32 j = 0; j < count; j += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
            mix(j, 0, v, f0);
            mix(j, 1, v, f1);
            mix(j, 2, v, f2);
            mix(j, 3, v, f3);
        }
        return;
    }
    // Ramps: each factor made just before its output takes it, so none is held across steps.
    for (s32 j = 0; j < count; j += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
        mix(j, 0, v, gainFactors(amt[0], gl0, gl1));
        mix(j, 1, v, gainFactors(amt[0], gr0, gr1));
        mix(j, 2, v, gainFactors(amt[1], gl0, gl1));
        mix(j, 3, v, gainFactors(amt[1], gr0, gr1));
        gl0 = _mm_add_epi32(gl0, stepL);
        gl1 = _mm_add_epi32(gl1, stepL);
        gr0 = _mm_add_epi32(gr0, stepR);
        gr1 = _mm_add_epi32(gr1, stepR);
    }
}

// Per sample: each side's gain steps, stopping exactly at its target; the four outputs take
// the input times the dry and wet factors of the gains. Worked in runs between the samples
// where a side reaches its target, so the runs need no test.
template <typename A>
void envMixLoop(const EnvMixerState& s, s32 in, const s32 outs[4], s32 n, s32 cur[2], s32 stepv[2]) {
    const s64 tgt[2] = {static_cast<s64>(s.tgtL) * 65536, static_cast<s64>(s.tgtR) * 65536};
    const s32 dry = s.dry;
    const s32 wet = s.wet;
    s32 i = 0;
    while (i < n) {
        s32 run = n - i;
        for (int side = 0; side < 2; side++) {
            if (stepv[side] != 0) {
                run = std::min(run, freeSamples(cur[side], stepv[side], tgt[side], run));
            } else if (cur[side] <= tgt[side]) {
                // A zero step at or below the target sits on it from the next sample on.
                cur[side] = static_cast<s32>(tgt[side]);
            }
        }
        if (run == 0) {
            // The sample on which a side reaches its target.
            for (int side = 0; side < 2; side++) {
                // Summed wide: a step that would carry the gain past the 32-bit range has
                // passed its target anyway.
                s64 c = static_cast<s64>(cur[side]) + stepv[side];
                if ((stepv[side] > 0 && c >= tgt[side]) || (stepv[side] <= 0 && c <= tgt[side])) {
                    c = tgt[side];
                    stepv[side] = 0;
                }
                cur[side] = static_cast<s32>(c);
            }
            mixSample<A>(in, outs, i, dry, wet, cur[0] >> 16, cur[1] >> 16);
            i++;
            continue;
        }
        s32 cl = cur[0], cr = cur[1];
        const s32 sl = stepv[0], sr = stepv[1];
        if constexpr (A::kWords) {
            // Eight samples at a time (the caller made sure no two ranges overlap); the last few
            // through the same vectors on a copy, of which only they go back.
            const s32 whole = run & ~7;
            const s16* src = &sDmemWords[(in >> 1) + i];
            s16* dst[4];
            for (int k = 0; k < 4; k++) {
                dst[k] = &sDmemWords[(outs[k] >> 1) + i];
            }
            if (whole > 0) {
                envMixVectors(src, dst, whole, cl, cr, sl, sr, dry, wet);
                cl = static_cast<s32>(static_cast<u32>(cl) + static_cast<u32>(whole) * static_cast<u32>(sl));
                cr = static_cast<s32>(static_cast<u32>(cr) + static_cast<u32>(whole) * static_cast<u32>(sr));
            }
            const s32 rest = run - whole;
            if (rest > 0) {
                const size_t bytes = 2 * static_cast<size_t>(rest);
                alignas(16) s16 tail[5][8] = {};
                s16* const tailOut[4] = {tail[1], tail[2], tail[3], tail[4]};
                memcpy(tail[0], src + whole, bytes);
                for (int k = 0; k < 4; k++) {
                    memcpy(tailOut[k], dst[k] + whole, bytes);
                }
                envMixVectors(tail[0], tailOut, 8, cl, cr, sl, sr, dry, wet);
                for (int k = 0; k < 4; k++) {
                    memcpy(dst[k] + whole, tailOut[k], bytes);
                }
                cl = static_cast<s32>(static_cast<u32>(cl) + static_cast<u32>(rest) * static_cast<u32>(sl));
                cr = static_cast<s32>(static_cast<u32>(cr) + static_cast<u32>(rest) * static_cast<u32>(sr));
            }
        } else {
            for (s32 j = i; j < i + run; j++) {
                cl += sl;
                cr += sr;
                mixSample<A>(in, outs, j, dry, wet, cl >> 16, cr >> 16);
            }
        }
        cur[0] = cl;
        cur[1] = cr;
        i += run;
    }
}

} // namespace

void aEnvMixerImpl(u8 flags, u32 stateAddr) {
    EnvMixerState* rec = static_cast<EnvMixerState*>(osPhysicalToVirtual(stateAddr));
    if (tracing()) {
        traceLine("[ENVMIX] flags=%u state=%p in=%u out=%u dryR=%u wetL=%u wetR=%u count=%u\n", flags,
                  static_cast<void*>(rec), sCtx.in, sCtx.out, sCtx.dryR, sCtx.wetL, sCtx.wetR,
                  static_cast<u32>(sCtx.count));
    }
    EnvMixerState s{};
    if ((flags & A_INIT) != 0) {
        s.curL = sVol.volCur[0] * 65536;
        s.curR = sVol.volCur[1] * 65536;
        s.tgtL = sVol.volTgt[0];
        s.tgtR = sVol.volTgt[1];
        s.stepL = sVol.volRate[0] >> 3;
        s.stepR = sVol.volRate[1] >> 3;
        s.dry = sVol.dryamt;
        s.wet = sVol.wetamt;
    } else if (rec != nullptr) {
        memcpy(&s, rec, sizeof s);
    }
    s32 n = sCtx.count / 2;
    if (switches().voiceDump && n > 0) {
        FILE* f = voiceDumpFile();
        if (f != nullptr) {
            u32 head[2] = {stateAddr, static_cast<u32>(n)};
            u64 now = sysGetMicroseconds();
            fwrite(head, sizeof head, 1, f);
            fwrite(&now, sizeof now, 1, f);
            for (s32 i = 0; i < n; i++) {
                s16 v = ld(sCtx.in + 2 * i);
                fwrite(&v, sizeof v, 1, f);
            }
            fflush(f);
        }
    }
    const s32 in = sCtx.in;
    const s32 outs[4] = {sCtx.out, sCtx.dryR, sCtx.wetL, sCtx.wetR};
    s32 cur[2] = {s.curL, s.curR};
    s32 stepv[2] = {s.stepL, s.stepR};
    // Word access needs every range whole, aligned and apart from the others.
    const s32 ranges[5] = {in, outs[0], outs[1], outs[2], outs[3]};
    bool whole = true;
    for (int a = 0; a < 5; a++) {
        whole = whole && wordRange(ranges[a], 2 * n);
        for (int b = a + 1; b < 5; b++) {
            whole = whole && (ranges[a] + 2 * n <= ranges[b] || ranges[b] + 2 * n <= ranges[a]);
        }
    }
    if (whole) {
        envMixLoop<WordAccess>(s, in, outs, n, cur, stepv);
    } else {
        envMixLoop<ClippedAccess>(s, in, outs, n, cur, stepv);
    }
    s.curL = cur[0];
    s.curR = cur[1];
    s.stepL = stepv[0];
    s.stepR = stepv[1];
    if (rec != nullptr) {
        memcpy(rec, &s, sizeof s);
    }
}

void aPoleFilterImpl(u8 /*flags*/, u16 /*gain*/, u32 /*stateAddr*/) {}

// ---- module --------------------------------------------------------------------------

void mixerInit(void) {
    memset(sDmem, 0, kMixerDmemSize);
    memset(sAdpcmTable, 0, sizeof sAdpcmTable);
    sAdpcmWeightsStale = 0xFF;
    sCtx = BufferRegs{};
    sVol = VolumeRegs{};
    sAdpcmLoopState = nullptr;
}

void mixerDestroy(void) {}

int mixerTraceOn(void) {
    return tracing() ? 1 : 0;
}

void mixerTracePrintf(const char* fmt, ...) {
    if (!tracing()) {
        return;
    }
    FILE* f = traceFile();
    va_list ap;
    va_start(ap, fmt);
    vfprintf(f, fmt, ap);
    va_end(ap);
}

u8* mixerDmem(void) {
    return sDmem;
}
