#pragma once
// Loading cartridge files by name through the file table (fileentry.h) into a memory bank or
// a caller's buffer. A compressed file is copied to the end of its buffer and inflated in
// place to the buffer's start; the sizes learnt by a load live until the stage bank is reset.
#include "fileentry.h"
#include "types.h"

enum FILELOADMETHOD : s32 {
    FILELOADMETHOD_EXTRAMEM = 0, // keeps the whole allocation for the caller
    FILELOADMETHOD_DEFAULT = 1,  // trims the allocation to the loaded size
    FILELOADMETHOD_UNK2 = 2,     // as FILELOADMETHOD_DEFAULT
};

// At the boot of the game thread: derives every row's size from the next row's address,
// then points rows at the model sidecar, the stage sidecar and the active mod, in that order.
void obInit(void);

// The row of a name (exact, case-sensitive), or 0.
s32 fileGetIndex(char* resname);

// Loads the named file (or row) into `bank` and returns the data's start. `size` has no
// effect. A name not in the table loads nothing and hands back an allocation of 0 bytes.
void* _fileNameLoadToBank(char* filename, FILELOADMETHOD loadMethod, s32 size, u8 bank);
void* fileIndexLoadToBank(s32 index, FILELOADMETHOD loadMethod, s32 size, u8 bank);
void* _fileIndexLoadToBank(s32 index, FILELOADMETHOD loadMethod, s32 size, s32 bank);

// Loads into the caller's buffer of `bytes` bytes and returns it; `bytes` 0 copies the file
// raw at its cartridge size.
void* _fileNameLoadToAddr(char* filename, FILELOADMETHOD loadMethod, u8* ptrdata, s32 size);
void* fileIndexLoadToAddr(s32 index, FILELOADMETHOD loadMethod, void* ptrdata, s32 bytes);

// Copies `len` raw bytes at `offset` of the named file; a read past the file's end (beyond
// 15 bytes of slack) is refused and leaves `target` unchanged.
void obLoadBGFileBytesAtOffset(u8* bgname, u8* target, s32 offset, s32 len);

// The file's loaded size (by name or row) and the size of the buffer of its last load.
s32 get_pc_buffer_remaining_value(u8* name);
s32 get_pc_remaining_buffer_for_index(s32 index);
s32 get_rom_remaining_buffer_for_index(s32 index);

// Sets the row's loaded and buffer sizes to `size`; with `reallocate` also trims the stage
// bank's last allocation at `ptr` to `size`.
void fileSetSize(s32 filenum, u8* ptr, u32 size, s32 reallocate);

// Forgets loads when a bank is reset: rows loaded into `bank` or a lower one lose their
// bank; resetting the stage bank (4) also forgets every loaded size.
void obBlankResourcesLoadedInBank(u8 bank);
void obBlankResourcesInBank5(void);
