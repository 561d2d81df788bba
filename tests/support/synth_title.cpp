#include "synth_title.h"

#include <cstdio>

#include "region.h"
#include "romdata_builder.h"

namespace tst {

namespace {

constexpr uint32_t kHeaderBytes = 232;
constexpr int kStage = 9;

void be64(std::string& s, uint64_t v) {
    appendBE32(s, static_cast<uint32_t>(v >> 32));
    appendBE32(s, static_cast<uint32_t>(v));
}

// The game's generator: a 33-bit shift register stepped once a number.
uint64_t randomStep(uint64_t s) {
    const uint64_t x = ((s << 63) >> 31 | (s << 31) >> 32) ^ ((s << 44) >> 32);
    return x ^ ((x >> 20) & 0xFFF);
}

// Numbers drawn before frame f's input is read (one tick a frame).
int drawnBefore(int frame) {
    return frame == 0 ? 8 : 14 + 3 * (frame - 1);
}

} // namespace

uint8_t synthStage9RandomByte(uint64_t seed, int frame) {
    for (int i = drawnBefore(frame); i > 0; i--) {
        seed = randomStep(seed);
    }
    return static_cast<uint8_t>(seed);
}

SynthTitleAddresses synthTitleAddresses(char country) {
    if (country == kCartPal) {
        return {0x1028B4D0, 0x10291CC0, 0x102AC240};
    }
    return {0x1029F280, 0x102A5A70, 0x102BFFF0};
}

uint8_t synthBackdropIntensity(int row) {
    return row / kSynthBackdropBand % 2 == 0 ? 255 : 0;
}

std::string synthBackdropRle() {
    std::string s;
    appendBE16(s, kSynthBackdropWidth);
    appendBE16(s, kSynthBackdropLines);
    s.append(6, '\0');
    for (int row = 0; row < kSynthBackdropLines; row++) {
        for (int half = 0; half < 2; half++) {
            s += static_cast<char>(kSynthBackdropWidth / 2);
            s += static_cast<char>(synthBackdropIntensity(row));
        }
    }
    s.resize(kSynthBackdropBytes, '\0');
    return s;
}

std::string synthWendBlob() {
    std::string s(kSynthWendBlobBytes, '\0');
    for (uint32_t i = 0; i < kSynthWendBlobBytes; i++) {
        s[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    }
    return s;
}

std::string synthDemoBytes(const SynthDemo& d) {
    constexpr uint32_t kBlock = 4 + 4; // the block header and one sample of one controller
    std::string s;
    be64(s, d.randomseed);
    be64(s, d.randomseed ^ 0x5A5A5A5A);
    appendBE32(s, kStage);
    appendBE32(s, 0);                               // difficulty
    appendBE32(s, 1);                               // controllers
    s.append(96, '\0');                             // the save folder
    appendBE32(s, static_cast<uint32_t>(d.frames)); // ticks: one a frame
    appendBE32(s, kHeaderBytes + static_cast<uint32_t>(d.frames) * kBlock + 4);
    s.resize(kHeaderBytes, '\0'); // solo, slot 0, multiplayer settings 0
    for (int f = 0; f < d.frames; f++) {
        const uint8_t seed = static_cast<size_t>(f) < d.randomBytes.size()
                                 ? d.randomBytes[f]
                                 : synthStage9RandomByte(d.randomseed, f);
        const uint8_t sample[4] = {0, static_cast<uint8_t>(d.stickY), 0, 0};
        const uint8_t speedframes = 1, count = 1;
        const uint8_t check = static_cast<uint8_t>(sample[1] + count + speedframes + seed);
        s += static_cast<char>(speedframes);
        s += static_cast<char>(count);
        s += static_cast<char>(seed);
        s += static_cast<char>(check);
        s.append(reinterpret_cast<const char*>(sample), 4);
    }
    s.append(4, '\0'); // the end block
    return s;
}

std::vector<uint8_t> synthDemoTracedBytes(const std::string& log) {
    std::vector<uint8_t> out;
    const std::string key = "QF_DEMOTRACE: block ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        unsigned block = 0, byte = 0;
        if (std::sscanf(log.c_str() + at + key.size(), "%u random byte %X", &block, &byte) == 2 &&
            block < 100000) {
            if (out.size() <= block) {
                out.resize(block + 1);
            }
            out[block] = static_cast<uint8_t>(byte);
        }
    }
    return out;
}

void placeSynthTitle(CartridgeBuilder& cart, char country) {
    const SynthTitleAddresses a = synthTitleAddresses(country);
    cart.placeRaw(a.blob - kCartBase, synthWendBlob());
    cart.placeRaw(a.backdrop - kCartBase, synthBackdropRle());
    // The same demo at every row of the region's demo table, so whichever row the cast's end
    // draws plays; it is shorter than the room between any two rows.
    const std::string demo = synthDemoBytes();
    for (uint32_t at : (country == kCartPal ? kRegionPal : kRegionJpn).demoRoms) {
        cart.placeRaw(at - kCartBase, demo);
    }
}

} // namespace tst
