#pragma once
// The synthetic cartridge's textures: entries made by the test kit's texture encoder
// (tests/support/tex_encoder.h, synthTextureEntries), placed one after another from the
// start of the image segment. The twin's texture table lists their sizes in this order.
#include "types.h"

namespace synth {

constexpr s32 kSynthTextureCount = 8;
// Entry sizes in bytes of tst::synthTextureEntries() (tex_synth_test checks them).
inline constexpr u32 kSynthTextureSizes[kSynthTextureCount] = {133, 172, 939, 488, 133, 133, 517, 517};

} // namespace synth
