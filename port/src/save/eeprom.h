#pragma once
// The cartridge's save memory: 2,048 bytes in 8-byte blocks.
#include "types.h"

constexpr u32 EEPROM_BYTES = 2048;

// Reads (write 0) or writes `nbytes` at block * 8 (only the low 8 bits of `block` count).
// Returns 0, or -1 for a null `buf`, a negative count or a range past the chip's end.
s32 qfEepromRW(s32 block, u8* buf, s32 nbytes, s32 write);
