// The auxiliary and main buses and the save stage at the end of the pull chain.
#include "sdk/audio/bus.h"

#include "audiohw/mixer.h"

namespace {

// Last stages of the audio pull chain, where each stage calls its source's handler before it uses
// what that source left in the shared mix buffers. The main bus adds its sources' aux output into
// the main pair, and the save stage interleaves that pair and writes it to memory. Sources are
// kept in call order, and one added to a full list is silently dropped.
void addSource(ALFilter** sources, s32* count, s32 max, void* source) {
    if (*count < max) {
        sources[(*count)++] = static_cast<ALFilter*>(source);
    }
}

} // namespace

// The source array belongs to the caller, must hold maxSources pointers and must outlive the bus.
void alMainBusNew(ALMainBus* m, void* sources, s32 maxSources) {
    alFilterNew(&m->filter, alMainBusPull, alMainBusParam, AL_MAINBUS);
    m->sources = static_cast<ALFilter**>(sources);
    m->sourceCount = 0;
    m->maxSources = maxSources;
}

s32 alMainBusParam(void* filter, s32 paramID, void* param) {
    ALMainBus* m = static_cast<ALMainBus*>(filter);
    if (paramID == AL_FILTER_ADD_SOURCE) {
        addSource(m->sources, &m->sourceCount, m->maxSources, param);
    }
    return 0;
}

Acmd* alMainBusPull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    ALMainBus* m = static_cast<ALMainBus*>(filter);
    // Mixing below adds to what is there, so the last pull's sound has to be cleared first. Sizes
    // are in bytes, two per sample.
    aClearBufferImpl(AL_MAIN_L_OUT, 2 * outCount);
    aClearBufferImpl(AL_MAIN_R_OUT, 2 * outCount);
    for (s32 i = 0; i < m->sourceCount; i++) {
        ALFilter* source = m->sources[i];
        p = source->handler(source, outp, outCount, sampleOffset, p);
        // Sets the byte count for both mixes, and is repeated for each source because its handler
        // may have changed it.
        aSetBufferImpl(0, 0, 0, static_cast<u16>(2 * outCount));
        aMixImpl(0, 0x7FFF, AL_AUX_L_OUT, AL_MAIN_L_OUT);
        aMixImpl(0, 0x7FFF, AL_AUX_R_OUT, AL_MAIN_R_OUT);
    }
    return p;
}

void alAuxBusNew(ALAuxBus* m, void* sources, s32 maxSources) {
    alFilterNew(&m->filter, alAuxBusPull, alAuxBusParam, AL_AUXBUS);
    m->sources = static_cast<ALFilter**>(sources);
    m->sourceCount = 0;
    m->maxSources = maxSources;
    m->fx[0] = nullptr;
}

s32 alAuxBusParam(void* filter, s32 paramID, void* param) {
    ALAuxBus* m = static_cast<ALAuxBus*>(filter);
    if (paramID == AL_FILTER_ADD_SOURCE) {
        addSource(m->sources, &m->sourceCount, m->maxSources, param);
    }
    return 0;
}

// Does no mixing of its own: sources must add to the cleared aux pair, since overwriting it would
// lose the earlier ones.
Acmd* alAuxBusPull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    ALAuxBus* m = static_cast<ALAuxBus*>(filter);
    aClearBufferImpl(AL_AUX_L_OUT, 2 * outCount);
    aClearBufferImpl(AL_AUX_R_OUT, 2 * outCount);
    for (s32 i = 0; i < m->sourceCount; i++) {
        ALFilter* source = m->sources[i];
        p = source->handler(source, outp, outCount, sampleOffset, p);
    }
    return p;
}

void alSaveNew(ALSave* f) {
    alFilterNew(&f->filter, alSavePull, alSaveParam, AL_SAVE);
    // AL_FILTER_SET_DRAM has to supply the real destination before a pull.
    f->dramout = 0;
    f->first = 1;
}

s32 alSaveParam(void* filter, s32 paramID, void* param) {
    ALSave* f = static_cast<ALSave*>(filter);
    if (paramID == AL_FILTER_SET_SOURCE) {
        f->filter.source = static_cast<ALFilter*>(param);
    } else if (paramID == AL_FILTER_SET_DRAM) {
        f->dramout = alParamToInt(param);
    }
    return 0;
}

Acmd* alSavePull(void* filter, s16* outp, s32 outCount, s32 sampleOffset, Acmd* p) {
    ALSave* f = static_cast<ALSave*>(filter);
    ALFilter* source = f->filter.source;
    if (source != nullptr) {
        p = source->handler(source, outp, outCount, sampleOffset, p);
    }
    aSetBufferImpl(0, 0, 0, static_cast<u16>(2 * outCount));
    aInterleaveImpl(AL_MAIN_L_OUT, AL_MAIN_R_OUT);
    // Interleaving puts both channels in one run, so the size doubles: 184 samples make 736 bytes.
    // The 16-bit size limits outCount to 16,383.
    aSetBufferImpl(0, 0, 0, static_cast<u16>(4 * outCount));
    aSaveBufferImpl(static_cast<u32>(f->dramout));
    return p;
}
