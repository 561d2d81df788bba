#pragma once
// The title sequence's synthetic cartridge data at the region's addresses: the developer
// logo's blob, the eye intro's run-length backdrop right behind it and a demo right behind
// that (the first row of the demo table, and again at every other row), recorded on the
// synthetic stage 9.
#include <cstdint>
#include <string>
#include <vector>

#include "cartridge.h"

namespace tst {

constexpr int kSynthBackdropWidth = 440;
constexpr int kSynthBackdropLines = 299;
constexpr int kSynthBackdropBand = 23;           // rows of one band: 13 bands, white first
constexpr uint32_t kSynthBackdropBytes = 107904; // the stream's room on the cartridge
constexpr uint32_t kSynthWendBlobBytes = 0x67F0;

// Cartridge addresses of the three for the program of `country` ('P' PAL, else JP).
struct SynthTitleAddresses {
    uint32_t blob, backdrop, demo;
};
SynthTitleAddresses synthTitleAddresses(char country);

// The backdrop's intensity on `row`: 255 on even bands, 0 on odd ones.
uint8_t synthBackdropIntensity(int row);
// The backdrop as the cartridge holds it: a big-endian 440 × 299 header, a run pair per half
// row, zeros up to kSynthBackdropBytes.
std::string synthBackdropRle();
// The blob: bytes of a pattern of this kit's own.
std::string synthWendBlob();

// A one-controller demo of stage 9 (difficulty 0): `frames` blocks of one tick and one sample
// of the stick pushed forward (y `stickY`), then the end block. The random byte of block i is
// `randomBytes[i]`, what the stage's random seed reads while that frame's input is consumed:
// a run of the demo with QF_DEMOTRACE prints them. Blocks past the list take the bytes of a
// stage that draws 8 numbers at its load, 6 in the first frame and 3 a tick after that: the
// standing stage 9; a walk soon draws more (its gun's sway), so a played demo takes the
// traced bytes.
struct SynthDemo {
    int frames = 300;
    int8_t stickY = 80;
    uint64_t randomseed = 0x1234567;
    std::vector<uint8_t> randomBytes{};
};
std::string synthDemoBytes(const SynthDemo& demo = {});
// The random byte of block `frame` of that simple progression from `seed`.
uint8_t synthStage9RandomByte(uint64_t seed, int frame);
// The bytes a QF_DEMOTRACE run printed ("QF_DEMOTRACE: block N random byte XX"), by block.
std::vector<uint8_t> synthDemoTracedBytes(const std::string& log);

// All three at the region's addresses (placeSynthFiles calls it).
void placeSynthTitle(CartridgeBuilder& cart, char country);

} // namespace tst
