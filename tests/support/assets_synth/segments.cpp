// The synthetic twin of the cartridge segments: the font display-list segment is empty.
#include "types.h"

extern const u32 _fontdlSegmentRomStart = 0;
extern const u32 _fontdlSegmentRomEnd = 0;
