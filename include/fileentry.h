#pragma once
// The cartridge file table: one row per named file of the cartridge with its cartridge
// address, and beside it one record of sizes per row. The rows are data of the region's data
// library (assets/file_table.cpp); the loader (src/game/file/ob.cpp) and the sidecar and mod
// patches work on whatever rows it holds.
#include <cstddef>

#include "types.h"

struct fileentry {
    s32 index;            // the row's own number
    u32 pad_04;           // keeps the pointer 8-byte aligned, spelled out
    const char* filename; // null for an empty row
    u32 hw_address;       // cartridge address; 0 when the file has no cartridge data
    u32 pad_14;
};
static_assert(sizeof(fileentry) == 24);
static_assert(offsetof(fileentry, index) == 0);
static_assert(offsetof(fileentry, filename) == 8);
static_assert(offsetof(fileentry, hw_address) == 16);

struct resource_lookup_data_entry {
    u32 rom_size;      // bytes at the cartridge address (boot gap, or a sidecar's or mod's size)
    u32 poolRemaining; // the file's loaded (inflated) size; 0 while not known
    u32 pc_size;       // size of a file without cartridge data
    u32 rom_remaining; // size of the buffer given to the last load
    u8 loaded_bank;    // bank of the last load into a bank; 0 when none
    u8 unk_11;
    u16 reserved;
};
static_assert(sizeof(resource_lookup_data_entry) == 20);
static_assert(offsetof(resource_lookup_data_entry, rom_size) == 0);
static_assert(offsetof(resource_lookup_data_entry, poolRemaining) == 4);
static_assert(offsetof(resource_lookup_data_entry, pc_size) == 8);
static_assert(offsetof(resource_lookup_data_entry, rom_remaining) == 12);
static_assert(offsetof(resource_lookup_data_entry, loaded_bank) == 16);
static_assert(offsetof(resource_lookup_data_entry, unk_11) == 17);
static_assert(offsetof(resource_lookup_data_entry, reserved) == 18);

// g_region.fileTableRows rows each; the first file_entry_max are in use.
extern fileentry file_resource_table[];
extern resource_lookup_data_entry resource_lookup_data_array[];
extern s32 file_entry_max;
