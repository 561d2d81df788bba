#pragma once
// The emulated 48K home computer of the front end's emulator menu: its machine state, the
// set-up from a system ROM image and a .SNA snapshot, and one emulated frame per front-end
// frame. Everything runs on the game thread; the buffers live in the stage bank.
#include "types.h"

enum MICROROMS : u8 {
    ROM_VUNTA = 0,
    ROM_RUVOK = 1,
    ROM_ZELLOP = 2,
    ROM_PRAVIK = 3,
    ROM_GRIMBEK = 4,
    ROM_BELCRANE = 5,
    ROM_NESBROW = 6,
    ROM_QUASTRELL = 7,
    ROM_TISWA = 8,
    ROM_BOPPEL = 9,
};

constexpr u32 kMicroRomBytes = 16384;                                 // the system ROM at 0x0000-0x3FFF
constexpr u32 kMicroSnaHeaderBytes = 27;                              // .SNA header before the RAM image
constexpr u32 kMicroRamBytes = 49152;                                 // 0x4000-0xFFFF
constexpr u32 kMicroSnaBytes = kMicroSnaHeaderBytes + kMicroRamBytes; // 49,179
constexpr u32 kMicroTextureBytes = 24576;                             // 12 tiles of 64x64 4-bit texels
constexpr u32 kMicroCells = 768;                                      // 32 x 24 character cells

extern const char* const romnames[10];
extern const char kMicroSystemRomName[]; // "em/data/spec_rom.seg.wz"

// Machine state between frames. The buffers are null until a machine has been built.
extern u8* ptr_micro_roms;                    // 65,536 bytes: the Z80 address space
extern u8* ptr_pc_keyboard_table_alloc;       // 256 bytes: 4 for an even number of set bits
extern u8* ptr_6000alloc;                     // the screen texture
extern u8* ptr_300alloc;                      // the dirty map, one byte a character cell
extern u8* ptr_sectrum_monitor_data_temp_buf; // the ROM file as loaded
extern u8* ptr_sectrum_game_data_temp_buf;    // the snapshot file as loaded
extern u8 spec_cur_rom_id;
extern u16 spec_PC, spec_SP, spec_IX, spec_IY;
extern u8 spec_I, spec_R;
extern u8 spec_IFF2_lower; // IFF1
extern u8 spec_IFF2_upper; // IFF2
extern u8 spec_IM;         // interrupt-mode code: 0 or 1 for IM 0, 2 for IM 1, 3 for IM 2
extern u8 spec_A, spec_F, spec_B, spec_C, spec_D, spec_E, spec_H, spec_L;
extern u8 spec_A_, spec_F_, spec_B_, spec_C_, spec_D_, spec_E_, spec_H_, spec_L_;

// Whether a machine stands ready; frames and drawing do nothing until one does.
bool microMachineBuilt(void);

// Builds the machine on the caller's buffers (parity 256, texture 24,576, dirty map 768,
// memory 65,536 bytes) from a ROM image and a snapshot for game `game` (above 4 means 0).
// A file too short is refused with a log line naming it (by default by its name in the file
// table) and leaves no machine; returns whether built.
bool microMachineSetUp(u8* parity, u8* texture, u8* dirty, u8* memory, const u8* rom, u32 romBytes,
                       const u8* sna, u32 snaBytes, s32 game, const char* romName = nullptr,
                       const char* snaName = nullptr);

// Builds the machine in the stage bank from "em/data/spec_rom.seg.wz" and the game's snapshot,
// loaded by name through the file table. Called by the emulator menu's init handler.
void init_micro_game(s32 game);

// One emulated frame: controller 1 to the keyboard and joystick, 69,888 T-states of the
// processor with the frame interrupt, then the redraw of the changed screen cells.
void run_micro_game(void);

// The rest of a frame after the controller mapping: the processor, then the redraw.
void microRunFrameAfterInput(void);

// The processor's frame on the machine state (z80_machine.cpp).
void micro_hw_emulation(void);
// T-states the last processor frame counted (the interrupt costs none).
u32 microLastFrameTStates(void);
