// The synthetic twin of the cartridge segments: the font display-list segment is empty.
#include "types.h"

extern const u32 _fontdlSegmentRomStart = 0;
extern const u32 _fontdlSegmentRomEnd = 0;

// The synthetic animation records and their frame data (synth_anim.h).
#include "synth_anim.h"

extern const u32 _animation_dataSegmentRomStart = 0x10000000 + synth::kSynthAnimDataOffset;
extern const u32 _animation_dataSegmentRomEnd =
    0x10000000 + synth::kSynthAnimDataOffset + synth::kSynthAnimDataBytes;
extern const u32 _animation_entriesSegmentRomStart = 0x10000000 + synth::kSynthAnimFramesOffset;
