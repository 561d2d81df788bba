#pragma once
// The cartridge's save memory: 2,048 bytes in 8-byte blocks, backed by "$S/tamro.eep".
// Loaded on the first access (after converting foreign files found there) and written
// through to the file, whole, after every write. A save of another length reads as its first
// 2,048 bytes (zeros past a shorter one's end); the file as found is kept as
// "<file>.resized.bak" before the first write rewrites it to 2,048 bytes. Game thread only.
#include <cstddef>

#include "types.h"

constexpr u32 EEPROM_BYTES = 2048;

// Reads (write 0) or writes `nbytes` at block * 8 (only the low 8 bits of `block` count).
// Returns 0, or -1 for a null `buf`, a negative count, a range past the chip's end or a write
// that did not reach the file (the image in memory keeps the new bytes). A
// read of the five slots (block 4, 480 bytes) also repairs slots that carry the checksums
// of the earlier faulty routine, in the copy returned and in the file.
s32 qfEepromRW(s32 block, u8* buf, s32 nbytes, s32 write);

// Writes the whole image to the backing file through a temporary file; a failure is
// logged and leaves the previous file whole (the image in memory stays current, and the
// next write tries again).
void qfEepromStore(void);

// Copies the backing file as it is now to "<file>.<kind>.bak" (then numbered 2 to 99), before
// a repair changes it. Returns 0 with the name used; -1 when there is no file or the copy
// failed (`name` then tells which). After a failed copy the file is left as it is for the
// rest of the run: the repair it was for holds in memory only.
s32 qfEepromKeepCopy(const char* kind, char* name, size_t nameSize);
