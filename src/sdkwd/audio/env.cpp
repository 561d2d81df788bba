// The envelope mixer: updates at their sample times, linear volume ramps, equal-power pan and
// the dry/wet split of a voice.
#include "sdkwd/audio/env.h"

#include <algorithm>

#include "audiohw/mixer.h"
#include "kernel/port_addr.h"
#include "sdk/audio/event.h"
#include "sdkwd/audio/synthesizer.h"

// Turns the queued updates of a voice into mixer commands. Updates are appended through
// alEnvmixerParam; alEnvmixerPull walks the queue for each chunk and, for a change of sound, mixes
// the samples before it with the old settings and then applies it. pullSubFrame pulls the source
// and, when `first` is set, derives new targets and ramp steps from `volume`, `pan`, `segEnd` and
// the current gains. The queue is not sorted, so updates have to be posted in time order. The
// table serves both the pan gains and the dry/wet gains, read from its two ends.
const s16 eqpower[128] = {
    32767, 32764, 32757, 32744, 32727, 32704, 32677, 32644, 32607, 32564, 32517, 32464, 32407, 32344, 32277,
    32205, 32127, 32045, 31958, 31866, 31770, 31668, 31561, 31450, 31334, 31213, 31087, 30957, 30822, 30682,
    30537, 30388, 30234, 30075, 29912, 29744, 29572, 29395, 29214, 29028, 28838, 28643, 28444, 28241, 28033,
    27821, 27605, 27385, 27160, 26931, 26698, 26461, 26220, 25975, 25726, 25473, 25216, 24956, 24691, 24423,
    24151, 23875, 23596, 23313, 23026, 22736, 22442, 22145, 21845, 21541, 21234, 20924, 20610, 20294, 19974,
    19651, 19325, 18997, 18665, 18331, 17993, 17653, 17310, 16965, 16617, 16266, 15913, 15558, 15200, 14840,
    14477, 14113, 13746, 13377, 13006, 12633, 12258, 11881, 11503, 11122, 10740, 10357, 9971,  9584,  9196,
    8806,  8415,  8023,  7630,  7235,  6839,  6442,  6044,  5646,  5246,  4845,  4444,  4042,  3640,  3237,
    2833,  2429,  2025,  1620,  1216,  810,   405,   0,
};

namespace {

// Pan and effect-mix values index the 128-entry table; damaged ones are held to its range.
inline s32 idx127(s32 v) {
    return std::clamp(v, 0, 127);
}

// Pan 0 is hard left. At full volume and pan 64 the left gain is 32767 × 23026 >> 15 = 23025 and
// the right one, from index 63, is 23312, so the summed power stays nearly constant over the pan
// range.
inline s16 panGain(s16 volume, s32 index) {
    return static_cast<s16>((volume * eqpower[idx127(index)]) >> 15);
}

// The gain `delta` samples into a ramp from `cvol` at ratm + ratl/65536 per 8 samples,
// truncated toward zero; worked exactly in integers.
s16 rampGain(s16 cvol, s16 ratm, u16 ratl, s32 delta) {
    // A step of 50 from gain 1000 reaches 1500 after 80 samples: 50 × 65536 × 80 / 524288 = 500.
    // The product needs 64 bits, since a large step overflows 32 bits within a few samples.
    s64 num = (static_cast<s64>(ratm) * 65536 + ratl) * delta;
    s64 q = num / (8 * 65536); // C++ division truncates toward zero
    return static_cast<s16>(std::clamp<s64>(cvol + q, -32768, 32767));
}

// The step per 8 samples that takes `current` to `target` over `segEnd` samples.
void rampRate(s16 target, s16 current, s32 segEnd, s16* ratm, u16* ratl) {
    if (segEnd == 0) {
        // The largest step: the target is reached at once.
        if (target >= current) {
            *ratm = 0x7FFF;
            *ratl = 0xFFFF;
        } else {
            *ratm = static_cast<s16>(-0x8000);
            *ratl = 0;
        }
        return;
    }
    // Going from 1000 to 2000 over 160 samples gives 1000 / 160 × 8 = 50 per step.
    f32 r = static_cast<f32>(target - current) / static_cast<f32>(segEnd) * 8.0f;
    // The fraction is unsigned, so a falling step needs a whole part below its value. For -50.25
    // the subtraction gives -51.25, whose whole part is -51; the remaining -0.25 wraps to 49153 as
    // a u16, and -51 + 49153/65536 is -50.25 again.
    if (r < 0.0f) {
        r -= 1.0f;
    }
    // A ramp shorter than 8 samples can ask for more than the 16-bit step holds.
    if (r >= 32768.0f) {
        *ratm = 0x7FFF;
        *ratl = 0xFFFF;
        return;
    }
    // Without this limit the s16 cast below would wrap and turn a steep fall into a rise.
    if (r < -32768.0f) {
        *ratm = static_cast<s16>(-0x8000);
        *ratl = 0;
        return;
    }
    s32 m = static_cast<s32>(r);
    *ratm = static_cast<s16>(m);
    *ratl = static_cast<u16>(static_cast<s32>((r - static_cast<f32>(m)) * 65535.0f));
}

// Goes through the mixer's own setParam, so START and RESET change `motion` before they are passed
// on, while ids the mixer does not handle go straight to the source.
void sendDown(ALEnvMixer* e, s32 paramID, void* value) {
    e->filter.setParam(e, paramID, value);
}

// Mixes `s` samples of the voice into the buses at chunk offset `outp`.
Acmd* pullSubFrame(ALEnvMixer* e, s16* inp, s16 outp, s32 s, s32 sampleOffset, Acmd* p) {
    // An empty piece emits nothing and leaves `first` set, so several updates at one sample end in
    // a single ramp calculation with the last values.
    if (s <= 0) {
        return p;
    }
    ALFilter* source = e->filter.source;
    if (source != nullptr) {
        // The source is asked for just these samples, so that an update falls between two pieces
        // of its output.
        p = source->handler(source, inp, s, sampleOffset, p);
    }
    aSetBufferImpl(0, static_cast<u16>(*inp), static_cast<u16>(AL_MAIN_L_OUT + outp),
                   static_cast<u16>(2 * s));
    aSetBufferImpl(A_AUX, static_cast<u16>(AL_MAIN_R_OUT + outp), static_cast<u16>(AL_AUX_L_OUT + outp),
                   static_cast<u16>(AL_AUX_R_OUT + outp));
    // With nothing changed, the mixer goes on from the ramp held in its saved state.
    if (e->first == 0) {
        aEnvMixerImpl(0, osVirtualToPhysical(e->state));
    } else {
        e->first = 0;
        e->ltgt = panGain(e->volume, e->pan);
        e->rtgt = panGain(e->volume, 127 - e->pan);
        // The steps start from cvolL and cvolR, so these must hold the gains reached by now;
        // alEnvmixerPull brings them up to date before it sets `first`.
        rampRate(e->ltgt, e->cvolL, e->segEnd, &e->lratm, &e->lratl);
        rampRate(e->rtgt, e->cvolR, e->segEnd, &e->rratm, &e->rratl);
        aSetVolumeImpl(A_VOL | A_LEFT, e->cvolL, 0, 0);
        aSetVolumeImpl(A_VOL | A_RIGHT, e->cvolR, 0, 0);
        aSetVolumeImpl(A_RATE | A_LEFT, e->ltgt, e->lratm, static_cast<s16>(e->lratl));
        aSetVolumeImpl(A_RATE | A_RIGHT, e->rtgt, e->rratm, static_cast<s16>(e->rratl));
        aSetVolumeImpl(A_AUX, e->dryamt, 0, e->wetamt);
        // A_INIT makes the mixer take the volumes, rates and dry/wet amounts set just above
        // instead of those in the saved state.
        aEnvMixerImpl(A_INIT | A_AUX, osVirtualToPhysical(e->state));
    }
    *inp = static_cast<s16>(*inp + 2 * s);
    return p;
}

// START goes last, so that the source has its unity-pitch setting and wave table when it is told
// to run.
void startVoice(ALEnvMixer* e, s16 unity, ALWaveTable* wave) {
    if (unity != 0) {
        sendDown(e, AL_FILTER_SET_UNITY_PITCH, nullptr);
    }
    sendDown(e, AL_FILTER_SET_WAVETABLE, wave);
    sendDown(e, AL_FILTER_START, nullptr);
}

} // namespace

void alEnvmixerNew(ALEnvMixer* e, ALHeap* hp) {
    alFilterNew(&e->filter, alEnvmixerPull, alEnvmixerParam, AL_ENVMIX);
    e->state = static_cast<s16*>(alHeapAlloc(hp, 1, 80));
    // Makes the first mix load its settings instead of continuing from a state no mix has written
    // yet.
    e->first = 1;
    e->motion = 0;
    e->volume = 1;
    e->ltgt = 1;
    e->rtgt = 1;
    e->cvolL = 1;
    e->cvolR = 1;
    e->dryamt = 0;
    e->wetamt = 0;
    e->lratm = 1;
    e->lratl = 0;
    e->rratm = 1;
    e->rratl = 0;
    e->delta = 0;
    e->segEnd = 0;
    e->pan = 0;
    e->ctrlList = nullptr;
    e->ctrlTail = nullptr;
    e->sources = nullptr;
}

s32 alEnvmixerParam(void* filter, s32 paramID, void* param) {
    ALEnvMixer* e = static_cast<ALEnvMixer*>(filter);
    ALFilter* source = e->filter.source;
    switch (paramID) {
    case AL_FILTER_SET_SOURCE:
        e->filter.source = static_cast<ALFilter*>(param);
        break;
    case AL_FILTER_ADD_UPDATE: {
        ALParam* u = static_cast<ALParam*>(param);
        if (u == nullptr) {
            break;
        }
        // The old link is cleared because the pull follows `next` until null. Adding at the tail
        // keeps updates with equal times in posting order.
        u->next = nullptr;
        if (e->ctrlTail != nullptr) {
            e->ctrlTail->next = u;
        } else {
            e->ctrlList = u;
        }
        e->ctrlTail = u;
        break;
    }
    // With `motion` at 0 the rest of a chunk is no longer mixed. Queued updates stay and still
    // run, so a start posted behind a stop is not lost.
    case AL_FILTER_RESET:
        e->first = 1;
        e->volume = 1;
        e->motion = 0;
        if (source != nullptr) {
            source->setParam(source, AL_FILTER_RESET, param);
        }
        break;
    case AL_FILTER_START:
        e->motion = 1;
        if (source != nullptr) {
            source->setParam(source, AL_FILTER_START, param);
        }
        break;
    default:
        if (source != nullptr) {
            source->setParam(source, paramID, param);
        }
        break;
    }
    return 0;
}

Acmd* alEnvmixerPull(void* filter, s16* /*outp*/, s32 outCount, s32 sampleOffset, Acmd* p) {
    ALEnvMixer* e = static_cast<ALEnvMixer*>(filter);
    s16 inp = AL_RESAMPLER_OUT;
    s16 outp = 0;
    s32 count = outCount;
    s32 lastOffset = sampleOffset;

    while (e->ctrlList != nullptr) {
        ALParam* u = e->ctrlList;
        // In a chunk of 184 samples from 1600, an update at 1664 gives s = 64 and one at 1760
        // gives 96; the last 24 samples are mixed after the loop. A time beyond the chunk ends the
        // walk, whatever is queued behind it.
        s32 s = wrapSub(u->delta, lastOffset);
        if (s > count) {
            break;
        }
        // An update already due is executed at the chunk's first sample.
        s = std::max(s, 0);

        switch (u->type) {
        case AL_FILTER_SET_VOLUME:
        case AL_FILTER_SET_PAN:
        case AL_FILTER_SET_FXAMT:
            p = pullSubFrame(e, &inp, outp, s, sampleOffset, p);
            e->delta += s;
            if (e->delta < e->segEnd) {
                // The gains reached are computed from the step, not read back from the mixer
                // state, so that the next ramp can begin from them.
                e->cvolL = rampGain(e->cvolL, e->lratm, e->lratl, e->delta);
                e->cvolR = rampGain(e->cvolR, e->rratm, e->rratl, e->delta);
            } else {
                // The ramp is over: taking the gains from the target itself drops the rounding
                // error of the steps.
                e->delta = e->segEnd;
                e->ltgt = panGain(e->volume, e->pan);
                e->rtgt = panGain(e->volume, 127 - e->pan);
                e->cvolL = e->ltgt;
                e->cvolR = e->rtgt;
            }
            // As in alEnvmixerNew, a gain of 0 is held as 1.
            if (e->cvolL == 0) {
                e->cvolL = 1;
            }
            if (e->cvolR == 0) {
                e->cvolR = 1;
            }
            if (u->type == AL_FILTER_SET_PAN) {
                e->pan = static_cast<s16>(idx127(u->u.data[0].i));
            } else if (u->type == AL_FILTER_SET_VOLUME) {
                s32 v = u->u.data[0].i;
                e->delta = 0;
                // Squaring bends the setting into a curve: 16384, half of full scale, gives 8192,
                // a quarter.
                e->volume = static_cast<s16>((v * v) >> 15);
                e->segEnd = u->u.data[1].i;
            } else {
                // A mix of 0 is all dry (32767 and 0) and 127 all wet; in between the two gains
                // keep equal power.
                s32 k = idx127(u->u.data[0].i);
                e->dryamt = eqpower[k];
                e->wetamt = eqpower[127 - k];
            }
            e->first = 1;
            break;
        case AL_FILTER_START_VOICE_ALT: {
            const ALStartParamAlt& a = u->u.startAlt;
            // Nothing is mixed for the samples before the start. The voice adds silence there,
            // because `outp` still moves on by s below.
            startVoice(e, a.unity, a.wave);
            e->first = 1;
            e->delta = 0;
            e->segEnd = a.samples;
            e->volume = static_cast<s16>((a.volume * a.volume) >> 15);
            e->pan = static_cast<s16>(idx127(a.pan));
            s32 k = idx127(a.fxMix);
            e->dryamt = eqpower[k];
            e->wetamt = eqpower[127 - k];
            // A timed attack rises from 1; without one the gains begin at their targets.
            if (e->segEnd != 0) {
                e->cvolL = 1;
                e->cvolR = 1;
            } else {
                e->cvolL = panGain(e->volume, e->pan);
                e->cvolR = panGain(e->volume, 127 - e->pan);
            }
            sendDown(e, AL_FILTER_SET_PITCH, alParamF32(a.pitch));
            break;
        }
        // Volume, pan and effect mix keep their present values here and are set by updates of
        // their own.
        case AL_FILTER_START_VOICE:
            startVoice(e, u->u.start.unity, u->u.start.wave);
            break;
        case AL_FILTER_STOP_VOICE:
            // The old sound plays up to this sample before RESET ends it.
            p = pullSubFrame(e, &inp, outp, s, sampleOffset, p);
            sendDown(e, AL_FILTER_RESET, nullptr);
            break;
        case AL_FILTER_FREE_VOICE: {
            PVoice* pv = u->u.freeVoice.pvoice;
            if (pv != nullptr) {
                // Cleared before the release, since alSynAllocVoice does not steal a voice that
                // has an offset.
                pv->offset = 0;
                _freePVoice(alGlobals != nullptr ? &alGlobals->drvr : nullptr, pv);
            }
            break;
        }
        default:
            p = pullSubFrame(e, &inp, outp, s, sampleOffset, p);
            e->delta += s;
            // The 32 bits travel unchanged inside the pointer, so a float such as the pitch ratio
            // survives; the u32 step prevents sign extension.
            sendDown(e, u->type,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<u32>(u->u.data[0].i))));
            break;
        }

        // Only a later time moves the mark. After 1664, a late update for 1600 runs with s = 0 and
        // the next distance is still counted from 1664.
        if (wrapSub(u->delta, lastOffset) > 0) {
            lastOffset = u->delta;
        }
        // Has to be read before __freeParam, which reuses `next` for the free list.
        e->ctrlList = u->next;
        if (e->ctrlList == nullptr) {
            // A tail left on a freed record would make the next ADD_UPDATE append to the free
            // list.
            e->ctrlTail = nullptr;
        }
        __freeParam(u);
        outp = static_cast<s16>(outp + 2 * s);
        count -= s;
    }

    // A stopped voice leaves the rest of the chunk alone and does not pull its source for it.
    if (e->motion == 1) {
        p = pullSubFrame(e, &inp, outp, count, sampleOffset, p);
        e->delta += count;
    }
    // Held at the ramp's end, so a long note cannot overflow the count and the ramp still reads as
    // finished.
    if (e->delta > e->segEnd) {
        e->delta = e->segEnd;
    }
    return p;
}
