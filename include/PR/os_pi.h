#pragma once
// The console's cartridge bus (PI) as the game calls it. On the PC a transfer is a copy out
// of the cartridge window mapped at 0x10000000, done on the calling thread before the call
// returns; the completion message is then posted as the console would post it. Writes to the
// cartridge are dropped.
#include "PR/os.h"
#include "types.h"

enum {
    OS_READ = 0,  // cartridge to memory
    OS_WRITE = 1, // memory to cartridge (dropped)
};

enum {
    OS_MESG_PRI_NORMAL = 0,
    OS_MESG_PRI_HIGH = 1,
};

// Bus addresses that serve the boot arguments: the joined command line, four bytes a word.
constexpr u32 PI_ARGS_IO_BASE = 0xFFB000;
constexpr u32 PI_ARGS_IO_END = 0xFFC000;

// Starts a transfer of `size` bytes between cartridge address `devAddr` and `dramAddr` and
// completes it at once: a read copies out of the window; a read outside it is skipped with a
// warning; a write is dropped with a warning. Then, when `mq` is given, `mb` (or 1 when `mb`
// is null) is sent to it, blocking. `mb` is filled in as the request record. Returns 1.
s32 osPiStartDma(OSIoMesg* mb, s32 priority, s32 direction, u32 devAddr, void* dramAddr, u32 size,
                 OSMesgQueue* mq);
// The same transfer without a completion message. Returns 1.
s32 osPiRawStartDma(s32 direction, u32 devAddr, void* dramAddr, u32 size);

// One 32-bit word of the bus. From PI_ARGS_IO_BASE on, byte i of the word (from the least
// significant) is the joined command line's character at (devAddr - PI_ARGS_IO_BASE + i), 0
// past its end; any other address reads 0. A null `data` writes nothing. Returns 0.
s32 osPiReadIo(u32 devAddr, u32* data);

// The bus is never busy: 0.
u32 osPiGetStatus(void);
// Nothing to set up on the host.
void osPiCreateManager(void);
void piCreateManager(void);
