// Synthetic audio data on a cartridge.
#include "audio_cart.h"

#include <array>
#include <vector>

#include "romdata_builder.h"

namespace tst {

namespace {

constexpr AudioCartLayout kJpn = {0x2ECB00, 23488, 0x2F26C0, 0x3B5170, 17312, 0x3B9510, 0x41A4B0};
constexpr AudioCartLayout kPal = {0x2E2220, 23488, 0x2E7DE0, 0x3AA890, 17312, 0x3AEC30, 0x40FBD0};
constexpr uint32_t kWaveSamples = 800;
// Every sound-effect number the game plays exists (the hands play up to 246).
constexpr int kSfxCount = 260;

// A saw wave of 800 big-endian 16-bit samples.
std::string sampleTable() {
    std::string s;
    for (uint32_t i = 0; i < kWaveSamples; i++) {
        appendBE16(s, static_cast<uint16_t>(static_cast<int16_t>((i % 40) * 600 - 12000)));
    }
    return s;
}

constexpr int kEngineSfx = 65; // sound numbers count from 1

// One instrument of `sounds` sounds, each covering every key and velocity, looping the wave.
std::string bankFile(int sounds, bool sfxScripts) {
    SoundBankBuilder b(1);
    const uint32_t loop = b.rawLoop(0, kWaveSamples, 0xFFFFFFFFu);
    const uint32_t wave = b.wavetable(0, static_cast<int32_t>(2 * kWaveSamples), 1, 0, loop);
    const uint32_t env = b.envelope(1000, 200000, 20000, 127, 100);
    // The vehicle engine holds until it is stopped, as an engine does: a sound that ended by
    // itself could not show that the vehicle's stop stops it.
    const uint32_t held = b.envelope(1000, -1, 20000, 127, 100);
    std::vector<uint32_t> list;
    for (int i = 0; i < sounds; i++) {
        // Sound effects: no chain, no delay, slot 0; instruments: every key.
        const uint32_t km = sfxScripts ? b.keymap(0, 0, 0, 0, 60, 0) : b.keymap(0, 127, 0, 127, 60, 0);
        list.push_back(b.sound(sfxScripts && i + 1 == kEngineSfx ? held : env, km, wave, 64, 127, 0));
    }
    const uint32_t inst = b.instrument({127, 64, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 200, list);
    b.bank(22050, 0, {inst});
    return b.bytes();
}

} // namespace

const AudioCartLayout& audioCartLayout(bool pal) {
    return pal ? kPal : kJpn;
}

std::string audioCartSequence() {
    std::string s;
    appendBE32(s, 68); // track 0
    for (int i = 1; i < 16; i++) {
        appendBE32(s, 0);
    }
    appendBE32(s, 96); // division
    // Loop start; notes 60 and 67 for 48 ticks each, 48 apart; the loop record jumps back for
    // ever to the first note's delta.
    const std::vector<uint8_t> track = {0x00, 0xFF, 0x2E, 0x00, 0x00,             // 68
                                        0x00, 0x90, 60,   100,  48,               // 73
                                        48,   0x90, 67,   100,  48,               // 78
                                        48,   0xFF, 0x2D, 0xFF, 0xFF, 0, 0, 0, 0, // 83: record at 86
                                        0x00, 0xFF, 0x2F};
    std::string t(track.begin(), track.end());
    // The record begins at 86; continuing at 86 + 6 - d = 73 gives d = 19.
    t[86 - 68 + 5] = 19;
    return s + t;
}

uint32_t placeAudioData(CartridgeBuilder& b, bool pal, const AudioCartOptions& opt) {
    const AudioCartLayout& L = audioCartLayout(pal);
    b.placeRaw(L.sfxCtl, bankFile(kSfxCount, true));
    b.placeRaw(L.sfxTbl, sampleTable());
    b.placeRaw(L.instCtl, bankFile(1, false));
    b.placeRaw(L.instTbl, sampleTable());

    const std::string seq = audioCartSequence();
    const uint32_t tableBytes = 4 + 8 * static_cast<uint32_t>(opt.trackCount);
    const uint32_t dataAt = (L.seqTable + tableBytes + 15) & ~15u;
    const uint32_t end = b.placeCompressed(dataAt, seq);
    std::vector<SeqEntry> entries;
    for (int i = 0; i < opt.trackCount; i++) {
        const uint16_t len = i == opt.longTrack   ? 7000
                             : i == opt.overTrack ? static_cast<uint16_t>(seq.size() + 200)
                                                  : static_cast<uint16_t>(seq.size());
        entries.push_back({dataAt - L.seqTable, len, static_cast<uint16_t>(end - dataAt)});
    }
    b.placeRaw(L.seqTable, buildSeqTable(entries));
    return end;
}

} // namespace tst
