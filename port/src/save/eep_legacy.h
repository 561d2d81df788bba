#pragma once
// Slots whose checksums were written by an earlier, faulty checksum routine.
#include "types.h"

// The faulty routine's two checksums over [first, end).
void eepLegacyCrc(const u8* first, const u8* end, u32* chksum1, u32* chksum2);

// For each of the five 96-byte slots at `slots`: when its stored checksums are not the
// current routine's but are the faulty routine's, stores the current ones. Returns the
// number of slots rewritten.
s32 qfLegacyCrcMaybeMigrateSlots(u8* slots);
