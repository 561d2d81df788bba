#pragma once
// The synthetic cartridge's textures: entries made by the test kit's texture encoder
// (tests/support/tex_encoder.h, synthTextureEntries), placed one after another from the
// start of the image segment. The twin's texture table lists their sizes in this order.
#include "types.h"

namespace synth {

constexpr s32 kSynthTextureCount = 4;
// Entry sizes in bytes: texture 0 an 8 x 8 RGBA16 raw image, 1 a 16 x 16 CI4 zlib-type
// texture with four computed levels, 2 a 32 x 32 I8 run-length image, 3 a 16 x 8 IA16
// Huffman image. tex_encoder_test checks these against the encoder's output.
inline constexpr u32 kSynthTextureSizes[kSynthTextureCount] = {0, 0, 0, 0};

} // namespace synth
