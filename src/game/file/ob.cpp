// Cartridge files by name: the file table's sizes, loads into banks and buffers.
#include "game/file/ob.h"

#include <cstdint>
#include <cstring>

#include "core/memp.h"
#include "cart/pccg.h"
#include "cart/pcmodels.h"
#include "region.h"
#include "core/romcopy.h"
#include "cart/romdata.h"
#include "mods/rommod.h"
#include "cart/rzdecomp.h"
#include "base/system.h"

namespace {

// Rows in use, never more than the table declares.
s32 rowsInUse() {
    const s32 declared = static_cast<s32>(g_region.fileTableRows);
    if (file_entry_max < 0) {
        return 0;
    }
    return file_entry_max < declared ? file_entry_max : declared;
}

bool rowInUse(s32 index) {
    return index >= 0 && index < rowsInUse();
}

const char* rowName(s32 index) {
    const char* name = file_resource_table[index].filename;
    return name ? name : "(unnamed)";
}

bool modActive() {
    const char* name = rommodActiveName();
    return name && *name;
}

void* cartPtr(u32 addr) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(addr));
}

// Loads row `index` into `buf` of `bytes` bytes. `bytes` 0 copies the file raw and leaves its
// loaded size alone; otherwise the compressed bytes go to the buffer's end and are inflated
// to its start, and the loaded size becomes the inflated size (0 when nothing loads).
void load_resource(s32 index, u8* buf, s32 bytes) {
    const fileentry& fe = file_resource_table[index];
    resource_lookup_data_entry& rd = resource_lookup_data_array[index];

    if (fe.hw_address == 0) {
        // Served by the development-host link, which has no files on the PC.
        if (bytes != 0) {
            rd.poolRemaining = 0;
        }
        return;
    }
    if (bytes == 0) {
        if (rd.rom_size != 0) {
            romCopy(buf, cartPtr(fe.hw_address), rd.rom_size);
        }
        return;
    }
    rd.poolRemaining = 0;
    if (rd.rom_size == 0) {
        return; // no bytes on the cartridge (a file the cartridge does not carry)
    }
    const s64 rounded = (static_cast<s64>(rd.rom_size) + 7) & ~static_cast<s64>(7);
    if (modActive() && bytes < rounded) {
        sysLogPrintf(LOG_ERROR,
                     "D1047: a mod file of %u bytes does not fit its %d-byte load buffer; not loaded",
                     rd.rom_size, bytes);
        return;
    }
    const s64 offset = bytes - rounded;
    if (offset <= 7) {
        sysLogPrintf(LOG_ERROR, "ob: %s (%u bytes) does not fit its %d-byte load buffer; not loaded",
                     rowName(index), rd.rom_size, bytes);
        return;
    }
    if (!romdataCartAddrValid(fe.hw_address, rd.rom_size)) {
        // The copy would be skipped and the inflate would read whatever the buffer held.
        sysLogPrintf(LOG_ERROR, "ob: %s (%u bytes at 0x%08X) lies outside the cartridge; not loaded",
                     rowName(index), rd.rom_size, fe.hw_address);
        return;
    }
    u8* src = buf + offset;
    romCopy(src, cartPtr(fe.hw_address), rd.rom_size);
    rd.poolRemaining = decompressdata(src, buf, nullptr);
}

void logNotInTable(const char* name) {
    sysLogPrintf(LOG_ERROR, "ob: file %s is not in the file table; nothing loaded", name ? name : "(null)");
}

} // namespace

void obInit(void) {
    const s32 rows = rowsInUse();
    for (s32 i = 1; i <= rows - 2; i++) {
        const u32 here = file_resource_table[i].hw_address;
        const u32 next = file_resource_table[i + 1].hw_address;
        resource_lookup_data_entry& rd = resource_lookup_data_array[i];
        // A row without cartridge data, or one the next row does not follow, has no bytes.
        rd.rom_size = here != 0 && next > here ? next - here : 0;
        rd.poolRemaining = 0;
        rd.pc_size = 0;
        rd.rom_remaining = 0;
    }
    if (rows >= 2) {
        resource_lookup_data_array[rows - 1].rom_size = 0;
    }
    pcmodelsPatchTable();
    pccgPatchTable();
    rommodPatchTable();
}

s32 fileGetIndex(char* resname) {
    if (!resname) {
        return 0;
    }
    const s32 rows = rowsInUse();
    for (s32 i = 1; i < rows; i++) {
        const char* name = file_resource_table[i].filename;
        if (name && strcmp(name, resname) == 0) {
            return i;
        }
    }
    // Not in the table: the development-host link would be asked next; it has no files here.
    return 0;
}

void* fileIndexLoadToBank(s32 index, FILELOADMETHOD loadMethod, s32 /*size*/, u8 bank) {
    if (index == 0 || !rowInUse(index)) {
        if (index != 0) {
            sysLogPrintf(LOG_ERROR, "ob: row %d is not in the file table; nothing loaded", index);
        }
        // What a failed load leaves: an allocation of nothing, not the rest of the bank.
        return mempAllocBytesInBank(0, bank);
    }
    resource_lookup_data_entry& rd = resource_lookup_data_array[index];
    u32 bufSize = rd.poolRemaining;
    if (bufSize == 0) {
        bufSize = mempGetBankSizeLeft(bank);
        rd.poolRemaining = bufSize;
    }
    u8* buf = static_cast<u8*>(mempAllocBytesInBank(bufSize, bank));
    rd.rom_remaining = bufSize;
    rd.loaded_bank = bank;
    if (bufSize == 0) {
        // A full bank gives a 0-byte buffer, which to the row loader means "copy the whole
        // file raw": that would write past the bank's end.
        sysLogPrintf(LOG_ERROR, "ob: %s: bank %u has no space left; not loaded", rowName(index),
                     static_cast<unsigned>(bank));
        rd.poolRemaining = 0;
    } else {
        load_resource(index, buf, static_cast<s32>(bufSize));
    }
    if (loadMethod != FILELOADMETHOD_EXTRAMEM) {
        mempAddEntryOfSizeToBank(buf, rd.poolRemaining, bank);
    }
    return buf;
}

void* _fileIndexLoadToBank(s32 index, FILELOADMETHOD loadMethod, s32 size, s32 bank) {
    return fileIndexLoadToBank(index, loadMethod, size, static_cast<u8>(bank));
}

void* _fileNameLoadToBank(char* filename, FILELOADMETHOD loadMethod, s32 size, u8 bank) {
    const s32 index = fileGetIndex(filename);
    if (index == 0) {
        logNotInTable(filename);
    }
    return fileIndexLoadToBank(index, loadMethod, size, bank);
}

void* fileIndexLoadToAddr(s32 index, FILELOADMETHOD /*loadMethod*/, void* ptrdata, s32 bytes) {
    if (!rowInUse(index)) {
        sysLogPrintf(LOG_ERROR, "ob: row %d is not in the file table; nothing loaded", index);
        return ptrdata;
    }
    resource_lookup_data_entry& rd = resource_lookup_data_array[index];
    if (rd.poolRemaining == 0) {
        rd.poolRemaining = rd.rom_size != 0 ? rd.rom_size : rd.pc_size;
    }
    rd.rom_remaining = static_cast<u32>(bytes);
    load_resource(index, static_cast<u8*>(ptrdata), bytes);
    return ptrdata;
}

void* _fileNameLoadToAddr(char* filename, FILELOADMETHOD loadMethod, u8* ptrdata, s32 size) {
    const s32 index = fileGetIndex(filename);
    if (index == 0) {
        logNotInTable(filename);
        return ptrdata;
    }
    return fileIndexLoadToAddr(index, loadMethod, ptrdata, size);
}

void obLoadBGFileBytesAtOffset(u8* bgname, u8* target, s32 offset, s32 len) {
    char* name = reinterpret_cast<char*>(bgname);
    const s32 index = fileGetIndex(name);
    const u32 romSize = resource_lookup_data_array[index].rom_size;
    if (index == 0 || romSize == 0) {
        return;
    }
    if (offset < 0 || len < 0 || static_cast<s64>(offset) + len > static_cast<s64>(romSize) + 15) {
        sysLogPrintf(LOG_ERROR, "D1047: bg file %s: read of %d bytes at %d runs past its %d bytes; skipped",
                     name, len, offset, static_cast<s32>(romSize));
        return;
    }
    romCopy(target, cartPtr(file_resource_table[index].hw_address + static_cast<u32>(offset)),
            static_cast<u32>(len));
}

s32 get_pc_buffer_remaining_value(u8* name) {
    return get_pc_remaining_buffer_for_index(fileGetIndex(reinterpret_cast<char*>(name)));
}

s32 get_pc_remaining_buffer_for_index(s32 index) {
    return rowInUse(index) ? static_cast<s32>(resource_lookup_data_array[index].poolRemaining) : 0;
}

s32 get_rom_remaining_buffer_for_index(s32 index) {
    return rowInUse(index) ? static_cast<s32>(resource_lookup_data_array[index].rom_remaining) : 0;
}

void fileSetSize(s32 filenum, u8* ptr, u32 size, s32 reallocate) {
    if (!rowInUse(filenum)) {
        sysLogPrintf(LOG_ERROR, "ob: fileSetSize of row %d, which is not in the file table", filenum);
        return;
    }
    resource_lookup_data_array[filenum].poolRemaining = size;
    resource_lookup_data_array[filenum].rom_remaining = size;
    if (reallocate) {
        mempAddEntryOfSizeToBank(ptr, size, MEMPOOL_STAGE);
    }
}

void obBlankResourcesLoadedInBank(u8 bank) {
    const s32 rows = rowsInUse();
    for (s32 i = 0; i < rows; i++) {
        resource_lookup_data_entry& rd = resource_lookup_data_array[i];
        if (rd.loaded_bank <= bank) {
            rd.loaded_bank = 0;
        }
        if (bank == MEMPOOL_STAGE) {
            rd.poolRemaining = 0;
        }
    }
}

void obBlankResourcesInBank5(void) {
    const s32 rows = rowsInUse();
    for (s32 i = 0; i < rows; i++) {
        if (resource_lookup_data_array[i].loaded_bank <= MEMPOOL_ME) {
            resource_lookup_data_array[i].loaded_bank = 0;
        }
    }
}
