// Cartridge segments the program copies at boot, by their start and end addresses.
//
// The font display-list segment's place on the cartridge is not known to this build, so it is
// empty (start = end): the stage module's copy is then empty too.
#include "types.h"

extern const u32 _fontdlSegmentRomStart = 0;
extern const u32 _fontdlSegmentRomEnd = 0;

// The animation data and frame segments' places are not known either: no animation is loaded.
extern const u32 _animation_dataSegmentRomStart = 0;
extern const u32 _animation_dataSegmentRomEnd = 0;
extern const u32 _animation_entriesSegmentRomStart = 0;
