#pragma once
// Stand-in for the save folders: the boot check's reads of the save image.

// Reads the header (block 0, 32 bytes) and the five slots (block 4, 480 bytes) as the boot
// check does, so the backing file is loaded, converted and repaired at that point. Checks
// and repairs nothing itself yet.
void fileValidateSaves(void);

#include "types.h"

// The stored music volume: a blank save's 0x7FFF until the save settings exist.
u16 get_mTrack2Vol(void);
