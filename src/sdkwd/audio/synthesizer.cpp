// The synthesizer: its voices, clients, update records and the frame it produces.
#include "sdkwd/audio/synthesizer.h"

#include <algorithm>
#include <cstdlib>

#include "PR/os.h"
#include "audiohw/mixer.h"
#include "base/system.h"
#include "kernel/port_addr.h"
#include "sdk/audio/event.h"

// Builds the voice graph on an audio heap and renders frames from it. alSynNew links each voice's
// decoder, resampler and envelope mixer to the auxiliary bus, and that bus, directly or through
// the effect unit, to the main bus and the output filter. alAudioFrame first runs the clients that
// are due; the calls they make post timed records into the voices' mixers, which execute them when
// the output is pulled. Records and voices then move between lists filled at setup. alInit has to
// run first, because records and frames go through alGlobals.
ALGlobals* alGlobals = nullptr;

// Returns null before alInit and when all records are in use. The start, stop and set calls below
// then drop their update.
ALParam* __allocParam(void) {
    if (alGlobals == nullptr) {
        return nullptr;
    }
    ALSynth* drvr = &alGlobals->drvr;
    ALParam* p = drvr->paramList;
    if (p != nullptr) {
        drvr->paramList = p->next;
        p->next = nullptr;
    }
    return p;
}

// Puts the record at the front of the free list by overwriting `next`, so a caller walking a queue
// must take the successor out first.
void __freeParam(ALParam* param) {
    if (alGlobals == nullptr || param == nullptr) {
        return;
    }
    ALSynth* drvr = &alGlobals->drvr;
    param->next = drvr->paramList;
    drvr->paramList = param;
}

// A released voice waits on the lame list until the end of a frame. Without a driver it is only
// unlinked.
void _freePVoice(ALSynth* drvr, PVoice* pvoice) {
    alUnlink(&pvoice->node);
    if (drvr != nullptr) {
        alLink(&pvoice->node, &drvr->pLameList);
    }
}

// ---- the driver ----------------------------------------------------------------------

namespace {

constexpr s32 kStealOffset = 512; // a stolen voice ramps down for 512 - 64 samples

// The environment is read at the first call only; a later change to the variable has no effect.
bool audioTraceOn() {
    static const bool on = [] {
        const char* v = getenv("QF_AUDIOTRACE");
        return v != nullptr && v[0] != '\0';
    }();
    return on;
}

// Posts an update to the voice's envelope mixer at paramSamples plus its offset.
ALParam* newUpdate(ALSynth* drvr, PVoice* pv, s16 type) {
    ALParam* p = __allocParam();
    if (p == nullptr) {
        return nullptr;
    }
    // The offset is 512 for a stolen voice. At paramSamples 3200 the old sound fades until 3648
    // and stops at 3712, and the new owner's first updates are due at 3712 too; being posted
    // later, they follow the stop.
    p->delta = wrapAdd(drvr->paramSamples, pv->offset);
    p->type = type;
    return p;
}

// The mixer's queue is not sorted, so the times posted to one voice must not go backwards.
void post(PVoice* pv, ALParam* p) {
    pv->channelKnob->setParam(pv->channelKnob, AL_FILTER_ADD_UPDATE, p);
}

// Relies on the link lying at the start of PVoice. An empty list gives null.
PVoice* firstOf(ALLink* list) {
    return reinterpret_cast<PVoice*>(list->next);
}

} // namespace

// Only the first call has an effect, until alClose clears the global.
void alInit(ALGlobals* globals, ALSynConfig* config) {
    if (alGlobals == nullptr) {
        alGlobals = globals;
        alSynNew(&alGlobals->drvr, config);
    }
}

void alClose(ALGlobals* globals) {
    if (alGlobals != nullptr) {
        alSynDelete(&globals->drvr);
        alGlobals = nullptr;
    }
}

void alSynNew(ALSynth* drvr, ALSynConfig* c) {
    ALHeap* hp = c->heap;
    drvr->head = nullptr;
    drvr->numPVoices = c->maxPVoices;
    drvr->curSamples = 0;
    drvr->paramSamples = 0;
    drvr->outputRate = c->outputRate;
    drvr->maxOutSamples = AL_MAX_RSP_SAMPLES;
    drvr->dma = c->dmaproc;
    drvr->heap = hp;
    drvr->maxAuxBusses = 1;
    drvr->pFreeList = ALLink{};
    drvr->pAllocList = ALLink{};
    drvr->pLameList = ALLink{};
    drvr->paramList = nullptr;

    ALSave* save = static_cast<ALSave*>(alHeapAlloc(hp, 1, sizeof(ALSave)));
    alSaveNew(save);
    drvr->outputFilter = &save->filter;
    drvr->auxBus = static_cast<ALAuxBus*>(alHeapAlloc(hp, 1, sizeof(ALAuxBus)));
    alAuxBusNew(drvr->auxBus, alHeapAlloc(hp, c->maxPVoices, sizeof(ALFilter*)), c->maxPVoices);
    drvr->mainBus = static_cast<ALMainBus*>(alHeapAlloc(hp, 1, sizeof(ALMainBus)));
    alMainBusNew(drvr->mainBus, alHeapAlloc(hp, c->maxPVoices, sizeof(ALFilter*)), c->maxPVoices);
    // The effect unit sits between the two buses. Without one the auxiliary bus feeds the main bus
    // itself, since the voices are attached to the auxiliary bus alone and would otherwise not be
    // heard.
    if (c->fxType != AL_FX_NONE) {
        alSynAllocFX(drvr, 0, c, hp);
    } else {
        drvr->mainBus->filter.setParam(drvr->mainBus, AL_FILTER_ADD_SOURCE, drvr->auxBus);
    }

    PVoice* voices = static_cast<PVoice*>(alHeapAlloc(hp, c->maxPVoices, sizeof(PVoice)));
    if (audioTraceOn()) {
        qfTracePrintf("audiotrace_wire.log", "[VOICEMAP] sizes pv=%u dec=%u res=%u env=%u\n",
                      static_cast<u32>(sizeof(PVoice)), static_cast<u32>(sizeof(ALLoadFilter)),
                      static_cast<u32>(sizeof(ALResampler)), static_cast<u32>(sizeof(ALEnvMixer)));
    }
    for (s32 i = 0; voices != nullptr && i < c->maxPVoices; i++) {
        PVoice* pv = &voices[i];
        alLink(&pv->node, &drvr->pFreeList);
        pv->vvoice = nullptr;
        pv->offset = 0;
        alLoadNew(&pv->decoder, drvr->dma, hp);
        pv->decoder.filter.setParam(&pv->decoder, AL_FILTER_SET_SOURCE, nullptr);
        alResampleNew(&pv->resampler, hp);
        // Each stage has the one before it as its source: the mixer pulls the resampler, and the
        // resampler pulls the decoder.
        pv->resampler.filter.setParam(&pv->resampler, AL_FILTER_SET_SOURCE, &pv->decoder);
        alEnvmixerNew(&pv->envmixer, hp);
        pv->envmixer.filter.setParam(&pv->envmixer, AL_FILTER_SET_SOURCE, &pv->resampler);
        drvr->auxBus->filter.setParam(drvr->auxBus, AL_FILTER_ADD_SOURCE, &pv->envmixer);
        // Names the stage that receives the voice's updates; post sends them here.
        pv->channelKnob = &pv->envmixer.filter;
        if (audioTraceOn()) {
            qfTracePrintf("audiotrace_wire.log", "[VOICEMAP] i=%d pv=%p dec=%p res=%p envstate=%p\n", i,
                          static_cast<void*>(pv), static_cast<void*>(&pv->decoder),
                          static_cast<void*>(&pv->resampler), static_cast<void*>(pv->envmixer.state));
        }
    }

    save->filter.setParam(save, AL_FILTER_SET_SOURCE, drvr->mainBus);
    // maxUpdates limits how many updates can be pending at one time over all voices together.
    ALParam* params = static_cast<ALParam*>(alHeapAlloc(hp, c->maxUpdates, sizeof(ALParam)));
    for (s32 i = 0; params != nullptr && i < c->maxUpdates; i++) {
        params[i].next = drvr->paramList;
        drvr->paramList = &params[i];
    }
}

// With no clients left, alAudioFrame returns before it makes a command. The heap memory is not
// given back here.
void alSynDelete(ALSynth* drvr) {
    drvr->head = nullptr;
}

ALFx* alSynAllocFX(ALSynth* drvr, s16 bus, ALSynConfig* c, ALHeap* hp) {
    ALFx* fx = static_cast<ALFx*>(alHeapAlloc(hp, 1, sizeof(ALFx)));
    if (fx == nullptr || bus != 0) {
        return nullptr;
    }
    alFxNew(fx, c, hp);
    // Puts the unit between the buses: it pulls the auxiliary bus, and the main bus pulls it.
    fx->filter.setParam(fx, AL_FILTER_SET_SOURCE, drvr->auxBus);
    drvr->mainBus->filter.setParam(drvr->mainBus, AL_FILTER_ADD_SOURCE, fx);
    drvr->auxBus->fx[0] = fx;
    return fx;
}

void alSynAddPlayer(ALSynth* drvr, ALPlayer* client) {
    // Interrupts are masked so that nothing else sees the client list half linked; the old mask is
    // put back afterwards.
    OSIntMask mask = osSetIntMask(OS_IM_NONE);
    // Starting at the present sample time makes the client due in the next frame.
    client->samplesLeft = drvr->curSamples;
    client->next = drvr->head;
    drvr->head = client;
    osSetIntMask(mask);
}

// Gives `voice` a physical voice and returns 1. Returns 0 when each one in use has a higher
// priority or still carries the offset of an earlier steal; `voice` then has no pvoice, and the
// calls below ignore it.
s32 alSynAllocVoice(ALSynth* drvr, ALVoice* voice, ALVoiceConfig* vc) {
    voice->priority = vc->priority;
    voice->fxBus = vc->fxBus;
    voice->unityPitch = vc->unityPitch;
    voice->table = nullptr;
    voice->state = 0;
    voice->pvoice = nullptr;

    PVoice* pv = firstOf(&drvr->pLameList);
    if (pv == nullptr) {
        pv = firstOf(&drvr->pFreeList);
    }
    if (pv != nullptr) {
        alUnlink(&pv->node);
        alLink(&pv->node, &drvr->pAllocList);
        pv->offset = 0;
    } else {
        // The most recently allocated come first: among equal lowest priorities the one
        // nearest the tail wins, and a voice still ramping down from a steal is never taken.
        s16 bound = vc->priority;
        for (PVoice* cand = firstOf(&drvr->pAllocList); cand != nullptr;
             cand = reinterpret_cast<PVoice*>(cand->node.next)) {
            // A voice without an owner ranks lowest, so a request of any priority can take it.
            s16 prio = cand->vvoice != nullptr ? cand->vvoice->priority : static_cast<s16>(-32768);
            // For a request of priority 5 and voices of 5, 3, 3 and 7 in list order, the bound
            // drops to 3 and the second 3 is chosen.
            if (prio <= bound && cand->offset == 0) {
                pv = cand;
                bound = prio;
            }
        }
        if (pv == nullptr) {
            return 0;
        }
        // Stays in force after the fade, so that all updates of the new owner keep the same delay
        // and their order. It goes back to 0 when the voice is released.
        pv->offset = kStealOffset;
        if (pv->vvoice != nullptr) {
            // The old owner loses its link, so its later calls find no physical voice and do
            // nothing.
            pv->vvoice->pvoice = nullptr;
        }
        ALParam* ramp = __allocParam();
        // If no record is free the steal still goes ahead, but without the fade and the stop.
        if (ramp != nullptr) {
            ramp->delta = drvr->paramSamples;
            ramp->type = AL_FILTER_SET_VOLUME;
            ramp->u.data[0].i = 0;
            ramp->u.data[1].i = kStealOffset - 64;
            post(pv, ramp);
            ALParam* stop = __allocParam();
            if (stop != nullptr) {
                // The stop comes 64 samples after the end of the fade, at the time from which the
                // new owner's updates count.
                stop->delta = wrapAdd(drvr->paramSamples, kStealOffset);
                stop->type = AL_FILTER_STOP_VOICE;
                post(pv, stop);
            }
        }
    }
    pv->vvoice = voice;
    voice->pvoice = pv;
    return 1;
}

void alSynFreeVoice(ALSynth* drvr, ALVoice* voice) {
    PVoice* pv = voice->pvoice;
    if (pv == nullptr) {
        return;
    }
    // A stolen voice can have updates due 512 samples ahead, so its release is queued behind them.
    ALParam* p = pv->offset != 0 ? newUpdate(drvr, pv, AL_FILTER_FREE_VOICE) : nullptr;
    if (p != nullptr) {
        p->u.freeVoice.pvoice = pv;
        post(pv, p);
    } else {
        // A stolen voice whose delayed release finds no record free is released now: left
        // allocated with its offset it could never be stolen or freed again. Updates still
        // queued on it run before those of its next owner.
        pv->offset = 0;
        _freePVoice(drvr, pv);
    }
    // The caller's voice is detached at once, even when the physical one is released later.
    voice->pvoice = nullptr;
}

// Only the pointer to the wave table is queued, so the table has to stay valid at least until the
// update has run.
void alSynStartVoice(ALSynth* drvr, ALVoice* voice, ALWaveTable* table) {
    PVoice* pv = voice->pvoice;
    ALParam* p = pv != nullptr ? newUpdate(drvr, pv, AL_FILTER_START_VOICE) : nullptr;
    if (p != nullptr) {
        p->u.start.wave = table;
        p->u.start.unity = voice->unityPitch;
        post(pv, p);
    }
}

// One record carries all the start values, so they take effect at the same sample and a shortage
// of records cannot leave a note half set up. `t` is the attack time; if it comes to less than 16
// samples, the gain starts at its target.
void alSynStartVoiceParams(ALSynth* drvr, ALVoice* voice, ALWaveTable* table, f32 pitch, s16 vol, u8 pan,
                           u8 fxmix, ALMicroTime t) {
    PVoice* pv = voice->pvoice;
    ALParam* p = pv != nullptr ? newUpdate(drvr, pv, AL_FILTER_START_VOICE_ALT) : nullptr;
    if (p != nullptr) {
        p->u.startAlt.wave = table;
        p->u.startAlt.unity = voice->unityPitch;
        p->u.startAlt.pitch = pitch;
        p->u.startAlt.volume = vol;
        p->u.startAlt.pan = pan;
        p->u.startAlt.fxMix = fxmix;
        p->u.startAlt.samples = _timeToSamples(drvr, t);
        post(pv, p);
    }
}

// The physical voice stays allocated after the stop; alSynFreeVoice gives it back.
void alSynStopVoice(ALSynth* drvr, ALVoice* voice) {
    PVoice* pv = voice->pvoice;
    ALParam* p = pv != nullptr ? newUpdate(drvr, pv, AL_FILTER_STOP_VOICE) : nullptr;
    if (p != nullptr) {
        post(pv, p);
    }
}

void alSynSetVol(ALSynth* drvr, ALVoice* voice, s16 vol, ALMicroTime t) {
    PVoice* pv = voice->pvoice;
    ALParam* p = pv != nullptr ? newUpdate(drvr, pv, AL_FILTER_SET_VOLUME) : nullptr;
    if (p != nullptr) {
        p->u.data[0].i = vol;
        // The ramp length goes into the second slot, where the mixer reads it as segEnd; 0 makes
        // the change immediate.
        p->u.data[1].i = _timeToSamples(drvr, t);
        post(pv, p);
    }
}

void alSynSetPan(ALSynth* drvr, ALVoice* voice, u8 pan) {
    PVoice* pv = voice->pvoice;
    ALParam* p = pv != nullptr ? newUpdate(drvr, pv, AL_FILTER_SET_PAN) : nullptr;
    if (p != nullptr) {
        p->u.data[0].i = pan;
        post(pv, p);
    }
}

void alSynSetPitch(ALSynth* drvr, ALVoice* voice, f32 ratio) {
    PVoice* pv = voice->pvoice;
    ALParam* p = pv != nullptr ? newUpdate(drvr, pv, AL_FILTER_SET_PITCH) : nullptr;
    if (p != nullptr) {
        // Stored as a float; the mixer passes the same 32 bits on to the resampler without
        // converting them.
        p->u.data[0].f = ratio;
        post(pv, p);
    }
}

void alSynSetFXMix(ALSynth* drvr, ALVoice* voice, u8 fxmix) {
    PVoice* pv = voice->pvoice;
    ALParam* p = pv != nullptr ? newUpdate(drvr, pv, AL_FILTER_SET_FXAMT) : nullptr;
    if (p != nullptr) {
        p->u.data[0].i = fxmix;
        post(pv, p);
    }
}

void alSynSetPriority(ALSynth* /*drvr*/, ALVoice* voice, s16 priority) {
    // Takes effect at once and needs no record, because it steers the search in alSynAllocVoice
    // and not the sound.
    voice->priority = priority;
}

s32 _timeToSamplesNoRound(ALSynth* drvr, s32 micros) {
    // The added half rounds positive times to the nearest sample: at 32000 samples a second, 1400
    // microseconds are 44.8 samples and give 45.
    f32 samples = static_cast<f32>(drvr->outputRate) * static_cast<f32>(micros) / 1000000.0f + 0.5f;
    return static_cast<s32>(samples);
}

s32 _timeToSamples(ALSynth* drvr, s32 micros) {
    // Goes down to a multiple of 16, so 45 becomes 32 and anything from 0 to 15 becomes 0.
    return _timeToSamplesNoRound(drvr, micros) & ~15;
}

Acmd* alAudioFrame(Acmd* cmdList, s32* cmdLen, s16* outBuf, s32 outLen) {
    Acmd* p = cmdList;
    *cmdLen = 0;
    if (alGlobals == nullptr) {
        return p;
    }
    ALSynth* drvr = &alGlobals->drvr;
    // Without clients curSamples does not advance either, so sample time stands still.
    if (drvr->head == nullptr) {
        return p;
    }
    // Every client due within the frame runs before any sample is made, the most overdue
    // first and the first in list order on ties.
    auto nextDue = [drvr]() {
        ALPlayer* best = drvr->head;
        for (ALPlayer* c = drvr->head; c != nullptr; c = c->next) {
            // Comparing distances from curSamples, not the times themselves, keeps the order right
            // when they wrap. The strict comparison lets the first in the list win a tie.
            if (wrapSub(c->samplesLeft, drvr->curSamples) < wrapSub(best->samplesLeft, drvr->curSamples)) {
                best = c;
            }
        }
        return best;
    };
    // Sample times wrap after about 27 hours of output.
    for (ALPlayer* c = nextDue(); wrapSub(c->samplesLeft, drvr->curSamples) < outLen; c = nextDue()) {
        // Updates are stamped on multiples of 16: a client due at 1000 posts for 992. If that lies
        // before the chunk, the mixer applies the update at its first sample.
        drvr->paramSamples = c->samplesLeft & ~15;
        // A client asking to run again within the same sample would be called for ever: it
        // moves on by one sample at least.
        c->samplesLeft = wrapAdd(c->samplesLeft, std::max(_timeToSamplesNoRound(drvr, c->handler(c)), 1));
    }
    // Updates posted between frames, outside a client's handler, get the time of the next client
    // due, so they do not fall before those already queued by earlier ones.
    drvr->paramSamples = nextDue()->samplesLeft & ~15;

    u32 out = osVirtualToPhysical(outBuf);
    ALFilter* save = drvr->outputFilter;
    while (outLen > 0) {
        s32 n = outLen < drvr->maxOutSamples ? outLen : drvr->maxOutSamples;
        aSegmentImpl(0, 0);
        // The output filter has to know its target before each chunk, as the address moves on by 4
        // bytes a sample: 16 bits for each of two channels.
        save->setParam(save, AL_FILTER_SET_DRAM, alParamInt(static_cast<s32>(out)));
        s16 outp = 0;
        // This call pulls the whole graph. curSamples must still be the chunk's first sample,
        // because the mixers measure their update times from it, so it is advanced only
        // afterwards.
        p = save->handler(save, &outp, n, drvr->curSamples, p);
        drvr->curSamples = wrapAdd(drvr->curSamples, n);
        out += static_cast<u32>(4 * n);
        outLen -= n;
    }
    *cmdLen = static_cast<s32>(p - cmdList);
    // Voices released before or during the frame become free only after its last chunk, which
    // leaves the lame list empty on return.
    while (drvr->pLameList.next != nullptr) {
        ALLink* node = drvr->pLameList.next;
        alUnlink(node);
        alLink(node, &drvr->pFreeList);
    }
    return p;
}
