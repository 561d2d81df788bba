// The reverb unit: delay-line sections over the auxiliary bus's wet mix.
#include "sdkwd/audio/reverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audiohw/mixer.h"
#include "kernel/port_addr.h"
#include "sdkwd/audio/synthesizer.h"

namespace {

// The sets of the built-in types: section count, length, then per section input, output,
// fbcoef, ffcoef, gain, chorus rate, chorus depth, low-pass cutoff.
const s32 kSmallRoom[] = {3,     4000,  0, 2160, 9830, -9830, 0,    0,    0, 0, 760, 1520, 3276,
                          -3276, 16383, 0, 0,    0,    0,     2400, 5000, 0, 0, 0,   0,    20480};
// The second and third sections have gain 16383 and are heard directly; the first and last have
// gain 0 and act only by changing the line. The farthest tap, 3760 samples back, stays inside the
// 4000-sample line.
const s32 kBigRoom[] = {4,    4000,  0,     2640, 9830, -9830, 0,    0,    0,    0,     880,   2160,
                        3276, -3276, 16383, 0,    0,    0,     2640, 3640, 3276, -3276, 16383, 0,
                        0,    0,     0,     3760, 8000, 0,     0,    0,    0,    20480};
const s32 kChorus[] = {1, 800, 0, 200, 16384, 0, 32767, 7600, 700, 0};
const s32 kFlange[] = {1, 800, 0, 200, 0, 24575, 32767, 380, 500, 0};
// The sound returns after 7160 samples and is fed back at 12000/32768, so each repeat has about
// 0.37 of the level of the one before.
const s32 kEcho[] = {1, 8000, 0, 7160, 12000, 0, 32767, 0, 0, 0};

// Shared by alFxNew and alFxParamHdl, so that a depth means the same deviation whichever of them
// sets it.
constexpr f64 kDepthScale = 173123.404906676;

const s32* paramSet(s32 fxType, const s32* custom) {
    switch (fxType) {
    case AL_FX_SMALLROOM:
        return kSmallRoom;
    case AL_FX_BIGROOM:
        return kBigRoom;
    case AL_FX_CHORUS:
        return kChorus;
    case AL_FX_FLANGE:
        return kFlange;
    case AL_FX_ECHO:
        return kEcho;
    case AL_FX_CUSTOM:
        return custom;
    // Null makes alFxNew build a unit without sections. The custom pointer may be null too and
    // ends the same way.
    default:
        return nullptr;
    }
}

// A position `behind` samples before the write position, wrapped into the line.
s16* tap(ALFx* r, s16* pos, s64 behind) {
    s64 at = (pos - r->base) - behind;
    s64 len = r->length;
    // C++ keeps the sign of the remainder, hence the correction below. In a line of 800 samples,
    // 200 behind index 50 is -150, which becomes 650.
    at %= len;
    if (at < 0) {
        at += len;
    }
    return r->base + at;
}

// Moves `n` samples between the DMEM at `dmem` and the delay line from `pos`, split where the
// line ends.
void lineLoad(ALFx* r, s16* pos, s32 dmem, s32 n) {
    // From index 700 of an 800-sample line, 184 samples split into 100 up to the end and 84 from
    // the base.
    s32 first = static_cast<s32>(std::min<s64>(n, r->base + r->length - pos));
    // alFxPull can leave the write position exactly at the line's end; `first` is then 0 and the
    // whole transfer starts at the base.
    first = std::max(first, 0);
    if (first > 0) {
        aSetBufferImpl(0, static_cast<u16>(dmem), 0, static_cast<u16>(2 * first));
        aLoadBufferImpl(osVirtualToPhysical(pos));
    }
    if (n - first > 0) {
        aSetBufferImpl(0, static_cast<u16>(dmem + 2 * first), 0, static_cast<u16>(2 * (n - first)));
        aLoadBufferImpl(osVirtualToPhysical(r->base));
    }
}

// The mirror of lineLoad. Both leave the mixer's count at the size of their last piece, which is
// why callers use setCount again before they mix.
void lineSave(ALFx* r, s16* pos, s32 dmem, s32 n) {
    s32 first = static_cast<s32>(std::min<s64>(n, r->base + r->length - pos));
    first = std::max(first, 0);
    if (first > 0) {
        aSetBufferImpl(0, 0, static_cast<u16>(dmem), static_cast<u16>(2 * first));
        aSaveBufferImpl(osVirtualToPhysical(pos));
    }
    if (n - first > 0) {
        aSetBufferImpl(0, 0, static_cast<u16>(dmem + 2 * first), static_cast<u16>(2 * (n - first)));
        aSaveBufferImpl(osVirtualToPhysical(r->base));
    }
}

void setCount(s32 n) {
    aSetBufferImpl(0, 0, 0, static_cast<u16>(2 * n));
}

// The modulated read of a section into S2: the read position drifts by the triangle of the
// section's phase, and its resampler stretches what it reads back to n samples.
void modulatedRead(ALFx* r, ALDelay* d, s32 n) {
    // The phase runs from -2 to 2, and its absolute value less 1 is a triangle from -1 to 1. One
    // subtraction keeps it in range as long as a call advances it by no more than 4.
    d->rsval += d->rsinc * static_cast<f32>(n);
    if (d->rsval > 2.0f) {
        d->rsval -= 4.0f;
    }
    f32 dev = (std::fabs(d->rsval) - 1.0f) * d->rsgain;
    f32 span = static_cast<f32>(static_cast<s32>(d->output - d->input));
    // Cut to steps of 1/32768, the precision of the rate handed to the resampler, so that the
    // count worked out below agrees with what it consumes.
    f32 ratio = 1.0f - static_cast<f32>(static_cast<s32>(dev / span * 32768.0f)) / 32768.0f;
    // The fraction of a sample is carried to the next call in `delta`: a ratio of 0.99 over 184
    // samples needs about 182.16, so 182 are read and 0.16 is kept.
    f32 fcount = d->rs->delta + ratio * static_cast<f32>(n);
    s32 count = static_cast<s32>(fcount);
    d->rs->delta = fcount - static_cast<f32>(count);

    s16* pos = tap(r, r->input, static_cast<s64>(d->output) - d->rsdelta);
    // From the 8-byte boundary below: the skipped samples are loaded too.
    s32 skip = static_cast<s32>((reinterpret_cast<uintptr_t>(pos) & 7) / 2);
    s16* from = tap(r, pos, skip);
    lineLoad(r, from, AL_TEMP_2, count + skip);
    // The resampler begins after the skipped samples, at the true read position.
    aSetBufferImpl(0, static_cast<u16>(AL_TEMP_2 + 2 * skip), static_cast<u16>(AL_TEMP_1),
                   static_cast<u16>(2 * n));
    aResampleImpl(static_cast<u8>(d->rs->first != 0 ? A_INIT : 0),
                  static_cast<u16>(static_cast<s32>(32768.0f * ratio)), osVirtualToPhysical(d->rs->state));
    d->rs->first = 0;
    // After reading 182 samples for 184, the next read lies 2 further behind the write position;
    // the negative rsdelta adds that to the distance.
    d->rsdelta += count - n;
}

} // namespace

// Builds the coefficients in units of 1/16384. A cutoff of 20480 gives c = 10240 and fgain = 6144;
// the base is 0.625, and fcvec[8] to fcvec[15] hold its powers 1 to 8: 10240, 6400, 4000 and so
// on. `first` makes the filter start afresh with them.
void init_lpfilter(ALLowPass* lp) {
    s32 c = lp->fc >> 1;
    lp->fgain = static_cast<s16>(16384 - c);
    lp->first = 1;
    for (int i = 0; i < 8; i++) {
        lp->fcvec[i] = 0;
    }
    lp->fcvec[8] = static_cast<s16>(c);
    f64 base = c / 16384.0;
    f64 pw = base;
    for (int k = 2; k <= 8; k++) {
        pw *= base;
        lp->fcvec[7 + k] = static_cast<s16>(static_cast<s32>(pw * 16384.0));
    }
}

void alFxNew(ALFx* r, ALSynConfig* c, ALHeap* hp) {
    alFilterNew(&r->filter, alFxPull, alFxParam, AL_FX);
    r->paramHdl = alFxParamHdl;
    // Cleared before anything can fail, because alFxPull looks at section_count and base to decide
    // whether there is a line to work on.
    r->section_count = 0;
    r->length = 0;
    r->delay = nullptr;
    r->base = nullptr;
    r->input = nullptr;
    const s32* set = paramSet(c->fxType, c->params);
    if (set == nullptr || set[0] <= 0 || set[1] <= 0) {
        return;
    }
    // The count is kept in a u8; the cap stops a larger one from wrapping to a small number.
    r->section_count = static_cast<u8>(std::min(set[0], 255));
    r->length = static_cast<u32>(set[1]);
    r->delay = static_cast<ALDelay*>(alHeapAlloc(hp, r->section_count, sizeof(ALDelay)));
    r->base = static_cast<s16*>(alHeapAlloc(hp, static_cast<s32>(r->length), sizeof(s16)));
    if (r->delay == nullptr || r->base == nullptr) {
        r->section_count = 0; // no room: the unit passes nothing
        return;
    }
    // Otherwise old heap contents could be heard as the first echoes.
    memset(r->base, 0, sizeof(s16) * r->length);
    r->input = r->base;
    for (s32 i = 0; i < r->section_count; i++) {
        const s32* v = set + 2 + 8 * i;
        ALDelay* d = &r->delay[i];
        d->input = static_cast<u32>(v[0]);
        d->output = static_cast<u32>(v[1]);
        d->fbcoef = static_cast<s16>(v[2]);
        d->ffcoef = static_cast<s16>(v[3]);
        d->gain = static_cast<s16>(v[4]);
        d->rsinc = 0.0f;
        // Phase 1 means no deviation, so the modulation starts from the plain read position.
        d->rsval = 1.0f;
        d->rsdelta = 0;
        d->rsgain = 0.0f;
        d->rs = nullptr;
        d->lp = nullptr;
        if (v[5] != 0) {
            // One cycle of the triangle takes 4 phase units. The chorus rate of 7600 gives 15.2
            // units a second, which is 3.8 cycles.
            d->rsinc = static_cast<f32>(v[5]) / 1000.0f * 2.0f / static_cast<f32>(c->outputRate);
            d->rsgain = static_cast<f32>(static_cast<f64>(v[6]) / kDepthScale *
                                         static_cast<s32>(d->output - d->input));
            d->rs = static_cast<ALResampler*>(alHeapAlloc(hp, 1, sizeof(ALResampler)));
            // If there is no room, `rs` stays null and the section falls back to the unmodulated
            // read.
            if (d->rs != nullptr) {
                alResampleNew(d->rs, hp);
                d->rs->delta = 0.0f;
                d->rs->first = 1;
            }
        }
        if (v[7] != 0) {
            d->lp = static_cast<ALLowPass*>(alHeapAlloc(hp, 1, sizeof(ALLowPass)));
            if (d->lp != nullptr) {
                d->lp->fstate = static_cast<s16*>(alHeapAlloc(hp, 1, 32));
                d->lp->fc = static_cast<s16>(v[7]);
                init_lpfilter(d->lp);
            }
        }
    }
}

// Takes the source link and nothing else; other messages end here and do not reach the source.
s32 alFxParam(void* filter, s32 paramID, void* param) {
    ALFx* r = static_cast<ALFx*>(filter);
    if (paramID == AL_FILTER_SET_SOURCE) {
        r->filter.source = static_cast<ALFilter*>(param);
    }
    return 0;
}

s32 alFxParamHdl(void* fx, s32 paramID, void* param) {
    ALFx* r = static_cast<ALFx*>(fx);
    s32 section = (paramID - 2) / 8;
    // Id 13 means section 1, field 3, which is ffcoef. Ids below 2 need their own test, since (1 -
    // 2) / 8 truncates to section 0.
    if (paramID < 2 || section >= r->section_count || param == nullptr) {
        return 0;
    }
    ALDelay* d = &r->delay[section];
    s32 value = *static_cast<s32*>(param);
    switch ((paramID - 2) % 8) {
    case 0:
        d->input = static_cast<u32>(value);
        break;
    case 1:
        d->output = static_cast<u32>(value);
        break;
    case 2:
        d->fbcoef = static_cast<s16>(value);
        break;
    case 3:
        d->ffcoef = static_cast<s16>(value);
        break;
    case 4:
        d->gain = static_cast<s16>(value);
        break;
    case 5:
        // Scaled differently from the parameter sets: here the value is a phase step per sample in
        // units of 1/16777215.
        d->rsinc = static_cast<f32>(value / 16777215.0);
        break;
    case 6:
        // The depth is taken relative to the present distance between input and output, so those
        // two have to be set first.
        d->rsgain =
            static_cast<f32>(static_cast<s32>(d->output - d->input) * static_cast<f64>(value) / kDepthScale);
        break;
    case 7:
        if (d->lp != nullptr) {
            d->lp->fc = static_cast<s16>(value);
        }
        break;
    }
    return 0;
}

Acmd* alFxPull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    ALFx* r = static_cast<ALFx*>(filter);
    ALFilter* source = r->filter.source;
    s32 n = outCount;
    if (source != nullptr) {
        // Pulled even when there are no sections, because the voices behind this source run their
        // queued updates only when they are pulled.
        p = source->handler(source, outp, n, sampleOffset, p);
    }
    if (r->section_count == 0 || r->base == nullptr || n <= 0) {
        return p;
    }
    setCount(n);
    // The mix adds to what the buffer holds. 0xDA83 is -9597, about -0.293, which leaves the left
    // half at 0.707; the next call adds 0.707 of the right half.
    aMixImpl(0, static_cast<s16>(0xDA83), AL_AUX_L_OUT, AL_AUX_L_OUT);
    aMixImpl(0, 0x5A82, AL_AUX_R_OUT, AL_AUX_L_OUT);
    // Stored before the sections run, so that one with input distance 0 reads the new samples.
    lineSave(r, r->input, AL_AUX_L_OUT, n);
    // The right half is already folded into the left, so its buffer is free to gather the output
    // of the sections.
    aClearBufferImpl(AL_AUX_R_OUT, 2 * n);

    for (s32 i = 0; i < r->section_count; i++) {
        ALDelay* d = &r->delay[i];
        // The sections work in order on the same line, so a later one sees what earlier ones wrote
        // back.
        s16* in = tap(r, r->input, d->input);
        s16* out = tap(r, r->input, d->output);
        lineLoad(r, in, AL_TEMP_0, n);
        setCount(n);
        if (d->rs != nullptr) {
            modulatedRead(r, d, n);
        } else {
            lineLoad(r, out, AL_TEMP_1, n);
        }
        setCount(n);
        if (d->ffcoef != 0) {
            aMixImpl(0, d->ffcoef, AL_TEMP_0, AL_TEMP_1);
            if (d->rs == nullptr && d->lp == nullptr) {
                lineSave(r, out, AL_TEMP_1, n);
                setCount(n);
            }
        }
        if (d->fbcoef != 0) {
            aMixImpl(0, d->fbcoef, AL_TEMP_1, AL_TEMP_0);
            // The fed-back signal enters the line at the input tap and comes out again output -
            // input samples later.
            lineSave(r, in, AL_TEMP_0, n);
            setCount(n);
        }
        if (d->lp != nullptr) {
            aLoadADPCMImpl(32, osVirtualToPhysical(d->lp->fcvec));
            aPoleFilterImpl(static_cast<u8>(d->lp->first), static_cast<u16>(d->lp->fgain),
                            osVirtualToPhysical(d->lp->fstate));
            // From now on the filter continues from fstate, so frames join without a break.
            d->lp->first = 0;
        }
        // A modulated read does not lie at `out`, so its result is not written back to the line.
        if (d->rs == nullptr) {
            lineSave(r, out, AL_TEMP_1, n);
            setCount(n);
        }
        if (d->gain != 0) {
            aMixImpl(0, d->gain, AL_TEMP_1, AL_AUX_R_OUT);
        }
    }

    r->input += n;
    // A position exactly at the end is left as it is: tap and the split transfers treat it as the
    // base. One subtraction is enough while n is no longer than the line.
    if (r->input > r->base + r->length) {
        r->input -= r->length;
    }
    // Both halves of the pair then carry the same mono signal.
    aDMEMMoveImpl(AL_AUX_R_OUT, AL_AUX_L_OUT, 2 * n);
    return p;
}
