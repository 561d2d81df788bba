// Turning a loaded bank file's offsets into pointers, and the sequence-file table.
#include "sdk/audio/bank.h"

#include <cstdint>

namespace {

// A slot holding an offset from `file` becomes a pointer. Offset 0 is the file's own header,
// which no record can be, so an empty slot (a link the conversion could not resolve) stays
// null instead of pointing at the header. A slot that already points into the file (its
// value is not below the file's address, which no offset reaches) is kept: a second link of
// the same file must change nothing.
template <typename T> T* relink(T* slot, void* file) {
    uintptr_t off = reinterpret_cast<uintptr_t>(slot);
    if (off == 0) {
        return nullptr;
    }
    if (off >= reinterpret_cast<uintptr_t>(file)) {
        return slot;
    }
    return reinterpret_cast<T*>(static_cast<u8*>(file) + off);
}

void linkWaveTable(ALWaveTable* w, void* file, u8* table) {
    if (w->flags != 0) {
        return;
    }
    w->flags = 1;
    w->base =
        reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(w->base) + reinterpret_cast<uintptr_t>(table));
    if (w->type == AL_ADPCM_WAVE) {
        w->waveInfo.adpcmWave.book = relink(w->waveInfo.adpcmWave.book, file);
        w->waveInfo.adpcmWave.loop = relink(w->waveInfo.adpcmWave.loop, file);
    } else if (w->type == AL_RAW16_WAVE) {
        w->waveInfo.rawWave.loop = relink(w->waveInfo.rawWave.loop, file);
    }
}

void linkSound(ALSound* s, void* file, u8* table) {
    if (s->flags != 0) {
        return;
    }
    s->flags = 1;
    s->envelope = relink(s->envelope, file);
    s->keyMap = relink(s->keyMap, file);
    s->wavetable = relink(s->wavetable, file);
    if (s->wavetable != nullptr) {
        linkWaveTable(s->wavetable, file, table);
    }
}

void linkInstrument(ALInstrument* inst, void* file, u8* table) {
    inst->flags = 1;
    for (s32 i = 0; i < inst->soundCount; i++) {
        inst->soundArray[i] = relink(inst->soundArray[i], file);
        if (inst->soundArray[i] != nullptr) {
            linkSound(inst->soundArray[i], file, table);
        }
    }
}

} // namespace

void alBnkfNew(ALBankFile* file, u8* table) {
    if (file->revision != AL_BANK_VERSION) {
        return;
    }
    for (s32 b = 0; b < file->bankCount; b++) {
        file->bankArray[b] = relink(file->bankArray[b], file);
        ALBank* bank = file->bankArray[b];
        if (bank == nullptr || bank->flags != 0) {
            continue;
        }
        bank->flags = 1;
        bank->percussion = relink(bank->percussion, file);
        if (bank->percussion != nullptr && bank->percussion->flags == 0) {
            linkInstrument(bank->percussion, file, table);
        }
        for (s32 i = 0; i < bank->instCount; i++) {
            bank->instArray[i] = relink(bank->instArray[i], file);
            if (bank->instArray[i] != nullptr && bank->instArray[i]->flags == 0) {
                linkInstrument(bank->instArray[i], file, table);
            }
        }
    }
}

void alSeqFileNew(ALSeqFile* file, u8* base) {
    for (s32 i = 0; i < file->seqCount; i++) {
        file->seqArray[i].offset += reinterpret_cast<uintptr_t>(base);
    }
}
