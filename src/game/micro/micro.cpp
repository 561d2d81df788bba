// The emulated home computer's machine state, its set-up from a ROM image and a .SNA
// snapshot, and the order of one emulated frame.
#include "game/micro/micro.h"

#include <cstring>

#include "base/system.h"
#include "core/memp.h"
#include "game/file/ob.h"
#include "game/micro/micro_input.h"
#include "game/micro/micro_screen.h"

// Builds the emulated computer from a ROM image and a snapshot, then steps it a frame at a time.
// Both ways in, with the caller's buffers or with files loaded into the stage bank, end in setUp,
// which checks sizes, fills memory and registers, and publishes the buffers last. The state is
// global, so there is one machine at a time. A frame does nothing until a build succeeds; then it
// maps input, runs the processor and redraws.
const char* const romnames[10] = {
    "em/data/vunta.seg.wz",   "em/data/ruvok.seg.wz",    "em/data/zellop.seg.wz",  "em/data/pravik.seg.wz",
    "em/data/grimbek.seg.wz", "em/data/belcrane.seg.wz", "em/data/nesbrow.seg.wz", "em/data/quastrell.seg.wz",
    "em/data/tiswa.seg.wz",   "em/data/boppel.seg.wz",
};
const char kMicroSystemRomName[] = "em/data/spec_rom.seg.wz";

u8* ptr_micro_roms;
u8* ptr_pc_keyboard_table_alloc;
u8* ptr_6000alloc;
u8* ptr_300alloc;
u8* ptr_sectrum_monitor_data_temp_buf;
u8* ptr_sectrum_game_data_temp_buf;
u8 spec_cur_rom_id;
u16 spec_PC, spec_SP, spec_IX, spec_IY;
u8 spec_I, spec_R;
u8 spec_IFF2_lower;
u8 spec_IFF2_upper;
u8 spec_IM;
u8 spec_A, spec_F, spec_B, spec_C, spec_D, spec_E, spec_H, spec_L;
u8 spec_A_, spec_F_, spec_B_, spec_C_, spec_D_, spec_E_, spec_H_, spec_L_;

namespace {

bool s_built;

// The file's bytes against what the machine copies out of it.
bool fileLongEnough(const char* name, u32 have, u32 need) {
    if (have >= need) {
        return true;
    }
    sysLogPrintf(LOG_ERROR, "micro: \"%s\" has %u bytes (needs %u); the machine is not started", name, have,
                 need);
    return false;
}

bool setUp(u8* parity, u8* texture, u8* dirty, u8* memory, const u8* rom, u32 romBytes, const char* romName,
           const u8* sna, u32 snaBytes, const char* snaName) {
    // Frames test this flag, so a refused build also stops the machine that ran before.
    s_built = false;
    // The copies below read this many bytes: shorter files would be read past their end. A
    // refused machine keeps no buffers of an earlier one either.
    if (!fileLongEnough(romName, rom ? romBytes : 0, kMicroRomBytes) ||
        !fileLongEnough(snaName, sna ? snaBytes : 0, kMicroSnaBytes)) {
        // A null file counts as 0 bytes and ends here too.
        ptr_pc_keyboard_table_alloc = ptr_6000alloc = ptr_300alloc = ptr_micro_roms = nullptr;
        return false;
    }
    for (u32 n = 0; n < 256; n++) {
        // 0 and 3 (two bits set) give 4, 1 gives 0; 4 is the place of the Z80's parity flag in F.
        parity[n] = (__builtin_popcount(n) % 2 == 0) ? 4 : 0;
    }
    memset(dirty, 1, kMicroCells);
    memcpy(memory, rom, kMicroRomBytes);
    // sna[27] lands at 0x4000, and with the 16,384 ROM bytes below it the memory is exactly full.
    memcpy(memory + 0x4000, sna + kMicroSnaHeaderBytes, kMicroRamBytes);

    spec_I = sna[0];
    spec_L_ = sna[1];
    spec_H_ = sna[2];
    spec_E_ = sna[3];
    spec_D_ = sna[4];
    spec_C_ = sna[5];
    spec_B_ = sna[6];
    spec_F_ = sna[7];
    spec_A_ = sna[8];
    spec_L = sna[9];
    spec_H = sna[10];
    spec_E = sna[11];
    spec_D = sna[12];
    spec_C = sna[13];
    spec_B = sna[14];
    // Pairs are stored low byte first: bytes 0x34, 0x12 give 0x1234.
    spec_IY = static_cast<u16>(sna[15] | (sna[16] << 8));
    spec_IX = static_cast<u16>(sna[17] | (sna[18] << 8));
    // One header bit sets both flip-flops: 0x04 in byte 19 gives 1 in each.
    spec_IFF2_lower = spec_IFF2_upper = (sna[19] >> 2) & 1;
    spec_R = sna[20];
    spec_F = sna[21];
    spec_A = sna[22];
    spec_SP = static_cast<u16>(sna[23] | (sna[24] << 8));
    // Header modes 0, 1, 2 become codes 0, 2, 3.
    spec_IM = sna[25] == 0 ? 0 : static_cast<u8>(sna[25] + 1);
    // The snapshot keeps the program counter on the stack.
    spec_PC = static_cast<u16>(memory[spec_SP] | (memory[static_cast<u16>(spec_SP + 1)] << 8));
    // Drops the address just read from the stack. If it lay at 0xFFFE, SP wraps to 0.
    spec_SP = static_cast<u16>(spec_SP + 2);

    ptr_pc_keyboard_table_alloc = parity;
    ptr_6000alloc = texture;
    ptr_300alloc = dirty;
    ptr_micro_roms = memory;
    s_built = true;
    return true;
}

u8 gameIndex(s32 game) {
    // Cut to a byte before the check: -1 becomes 255 and so gives 0, 4 stays, and 256 wraps to 0.
    const u8 index = static_cast<u8>(game);
    return index > ROM_GRIMBEK ? static_cast<u8>(ROM_VUNTA) : index;
}

} // namespace

bool microMachineBuilt(void) {
    return s_built;
}

bool microMachineSetUp(u8* parity, u8* texture, u8* dirty, u8* memory, const u8* rom, u32 romBytes,
                       const u8* sna, u32 snaBytes, s32 game, const char* romName, const char* snaName) {
    // Set before the build because the default snapshot name goes by it; a refused build leaves it
    // changed.
    spec_cur_rom_id = gameIndex(game);
    return setUp(parity, texture, dirty, memory, rom, romBytes, romName ? romName : kMicroSystemRomName, sna,
                 snaBytes, snaName ? snaName : romnames[spec_cur_rom_id]);
}

void init_micro_game(s32 game) {
    u8* parity = static_cast<u8*>(mempAllocBytesInBank(256, MEMPOOL_STAGE));
    u8* texture = static_cast<u8*>(mempAllocBytesInBank(kMicroTextureBytes, MEMPOOL_STAGE));
    u8* dirty = static_cast<u8*>(mempAllocBytesInBank(kMicroCells, MEMPOOL_STAGE));
    u8* memory = static_cast<u8*>(mempAllocBytesInBank(65536, MEMPOOL_STAGE));

    // Neither name is in a cartridge's own file table; a mod or a test's table may hold them.
    char romName[sizeof kMicroSystemRomName];
    memcpy(romName, kMicroSystemRomName, sizeof romName);
    ptr_sectrum_monitor_data_temp_buf =
        static_cast<u8*>(_fileNameLoadToBank(romName, FILELOADMETHOD_DEFAULT, 256, MEMPOOL_STAGE));
    const u32 romBytes = static_cast<u32>(get_pc_buffer_remaining_value(reinterpret_cast<u8*>(romName)));

    spec_cur_rom_id = gameIndex(game);
    char snaName[32];
    // strncpy adds no terminator when the source fills the count, hence the next line; the longest
    // name in the table, 24 characters, fits.
    strncpy(snaName, romnames[spec_cur_rom_id], sizeof snaName - 1);
    snaName[sizeof snaName - 1] = '\0';
    ptr_sectrum_game_data_temp_buf =
        static_cast<u8*>(_fileNameLoadToBank(snaName, FILELOADMETHOD_DEFAULT, 256, MEMPOOL_STAGE));
    const u32 snaBytes = static_cast<u32>(get_pc_buffer_remaining_value(reinterpret_cast<u8*>(snaName)));

    setUp(parity, texture, dirty, memory, ptr_sectrum_monitor_data_temp_buf, romBytes, romName,
          ptr_sectrum_game_data_temp_buf, snaBytes, snaName);
}

void run_micro_game(void) {
    // Tested before the input step too, so that no controller samples are consumed without a
    // machine.
    if (!s_built) {
        return;
    }
    micro_p1controller_to_joyport();
    microRunFrameAfterInput();
}

void microRunFrameAfterInput(void) {
    if (!s_built) {
        return;
    }
    micro_hw_emulation();
    // Follows the processor so that the texture shows what this frame wrote to RAM.
    sub_GAME_7F0D2A84(ptr_micro_roms + 0x4000, ptr_6000alloc);
}
