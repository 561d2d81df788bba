// Pitch change of a voice between its loader and its envelope mixer.
#include "sdk/audio/resample.h"

#include "audiohw/mixer.h"
#include "kernel/port_addr.h"

namespace {

// Above this the pitch no longer fits the command's 16-bit step of 1/32768.
constexpr f32 kMaxRatio = 1.99996f;

} // namespace

// Unity pitch is off at the start, so samples go through the filter even at ratio 1 until
// AL_FILTER_SET_UNITY_PITCH arrives.
void alResampleNew(ALResampler* r, ALHeap* hp) {
    alFilterNew(&r->filter, alResamplePull, alResampleParam, AL_RESAMPLE);
    r->state = static_cast<s16*>(alHeapAlloc(hp, 1, 32));
    r->ratio = 1.0f;
    r->upitch = 0;
    r->delta = 0.0f;
    r->first = 1;
    r->ctrlList = nullptr;
    r->ctrlTail = nullptr;
    r->motion = 0;
}

s32 alResampleParam(void* filter, s32 paramID, void* param) {
    ALResampler* r = static_cast<ALResampler*>(filter);
    ALFilter* source = r->filter.source;
    switch (paramID) {
    case AL_FILTER_SET_SOURCE:
        r->filter.source = static_cast<ALFilter*>(param);
        break;
    // The ratio survives a reset but unity pitch does not, so it must be requested again. The
    // loader is reset too, keeping both stages at a fresh start.
    case AL_FILTER_RESET:
        r->delta = 0.0f;
        r->first = 1;
        r->motion = 0;
        r->upitch = 0;
        if (source != nullptr) {
            source->setParam(source, AL_FILTER_RESET, param);
        }
        break;
    case AL_FILTER_SET_PITCH:
        r->ratio = alParamToF32(param);
        break;
    case AL_FILTER_SET_UNITY_PITCH:
        r->upitch = 1;
        break;
    case AL_FILTER_START:
        r->motion = 1;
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

// Asks the source for as many samples as the pitch consumes and writes outCount samples at *outp,
// which it leaves unmoved. The source may move inp, so the position is read only after its handler
// returns.
Acmd* alResamplePull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    ALResampler* r = static_cast<ALResampler*>(filter);
    ALFilter* source = r->filter.source;
    if (outCount <= 0 || source == nullptr) {
        return p;
    }
    s16 inp = AL_DECODER_OUT;
    if (r->upitch != 0) {
        p = source->handler(source, &inp, outCount, sampleOffset, p);
        aDMEMMoveImpl(static_cast<u16>(inp), static_cast<u16>(*outp), 2 * outCount);
        return p;
    }
    // A damaged ratio (negative or not a number) plays as a stopped pitch instead of asking
    // the loader for a negative count.
    if (!(r->ratio > 0.0f)) {
        r->ratio = 0.0f;
    } else if (r->ratio > kMaxRatio) {
        r->ratio = 65534.0f / 32768.0f;
    } else {
        // Cut to the command's own step, so the samples requested and the samples consumed follow
        // the same ratio.
        r->ratio = static_cast<f32>(static_cast<s32>(r->ratio * 32768.0f)) / 32768.0f;
    }
    // At ratio 1.125, 100 outputs need 112.5 inputs: 112 are pulled and 0.5 is kept, so the next
    // pull takes 113. Dropping the fraction would let the loader fall behind.
    f32 count = r->ratio * static_cast<f32>(outCount) + r->delta;
    s32 inCount = static_cast<s32>(count);
    r->delta = count - static_cast<f32>(inCount);
    p = source->handler(source, &inp, inCount, sampleOffset, p);
    s32 pitch = static_cast<s32>(r->ratio * 32768.0f);
    aSetBufferImpl(0, static_cast<u16>(inp), static_cast<u16>(*outp), static_cast<u16>(2 * outCount));
    aResampleImpl(static_cast<u8>(r->first != 0 ? A_INIT : 0), static_cast<u16>(pitch),
                  osVirtualToPhysical(r->state));
    r->first = 0;
    return p;
}
