#pragma once
// Cartridge copy: every byte of cartridge data the game reads goes through these routines.
// A transfer is started and its completion message awaited on one shared request record and
// one queue, so transfers run strictly one at a time. On the PC a transfer is a copy out of
// the cartridge window and is complete before the call returns; writes to the cartridge are
// dropped with a warning but still complete.
//
// Cartridge addresses (0x10000000 and up) travel in pointer-typed arguments, as the game
// code passes them.
#include "PR/os.h"
#include "types.h"

extern OSMesgQueue memoryMesgQueue; // one slot; every transfer posts its completion here
extern OSMesg memoryMesg;
extern OSIoMesg memoryMesgMB; // the request record all transfers share

// Creates memoryMesgQueue. Called once by the main loop's start-up before any copy.
void romCreateMesgQueue(void);

// Copies `size` bytes at cartridge address `source` to `target` and waits for completion.
void romCopy(void* target, void* source, u32 size);
// The same without the wait; pair it with romReceiveMesg.
void doRomCopy(void* target, void* source, u32 size);
// Waits for one completion.
void romReceiveMesg(void);

// Copies `length` bytes from cartridge address `source` (odd or even) into the first 16-byte
// boundary of `target` and returns where the requested bytes start: that boundary, plus one
// when `source` is odd. `target` must have room for `length` + 32 bytes.
void* romCopyAligned(void* target, void* source, s32 length);

// Writes `size` bytes at `source` to cartridge address `target` and waits for completion.
void romWrite(void* source, void* target, u32 size);
// The same without the wait.
void doRomWrite(void* source, void* target, u32 size);
