#pragma once
// The game's audio data on a synthetic cartridge, in the cartridge's own form, at the offsets
// the region's program reads: a sound-effect bank and an instrument bank (one looping raw16
// wave each, with their sample tables) and a sequence table whose every track number plays
// one short looping sequence. Nothing here comes from any real cartridge.
#include <cstdint>
#include <string>

#include "cartridge.h"

namespace tst {

struct AudioCartLayout {
    uint32_t sfxCtl, sfxCtlLen, sfxTbl;
    uint32_t instCtl, instCtlLen, instTbl;
    uint32_t seqTable;
};
const AudioCartLayout& audioCartLayout(bool pal);

struct AudioCartOptions {
    int trackCount = 63;         // sequence table entries (track numbers 0..trackCount-1)
    uint16_t longTrack = 0xFFFF; // a track number whose sequence claims 7,000 bytes, or none
    uint16_t overTrack = 0xFFFF; // a track number whose sequence claims 200 bytes more than it has
};

// The looping sequence every track plays: 16 tracks' header (big-endian) and one track.
std::string audioCartSequence();

// Places everything; returns the end of the sequence data.
uint32_t placeAudioData(CartridgeBuilder& b, bool pal, const AudioCartOptions& opt = {});

} // namespace tst
