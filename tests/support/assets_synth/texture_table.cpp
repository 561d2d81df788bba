// The synthetic twin of the texture table (see synth_textures.h for the entries it names).
#include "game/tex/tex.h"
#include "synth_textures.h"

image_entry g_Textures_rom[TEXTURES_ROM_ROWS];
const s32 g_Textures_rom_known = synth::kSynthTextureCount + 1;

namespace {

// The program's copy holds each entry's size (turned into running offsets at boot); the
// closing row's size field reads 0xFFFF.
struct FillTextureRows {
    FillTextureRows() {
        for (s32 i = 0; i < synth::kSynthTextureCount; i++) {
            g_Textures_rom[i].word0 = synth::kSynthTextureSizes[i];
        }
        g_Textures_rom[synth::kSynthTextureCount].word0 = 0xFFFF;
    }
} s_fill;

} // namespace
