#pragma once
// Demos: a stage's controller input recorded from a known start (seeds, stage, difficulty,
// save folder and multiplayer settings) and fed back frame by frame. The front end plays the
// cartridge's demos as its attract sequence; the debug menu arms recording, which writes to
// the development RAM-ROM area (not backed here, so nothing usable is kept).
#include <cstddef>

#include "core/joy.h"
#include "game/menu/savefile.h"
#include "types.h"

// The stream's header, big-endian on the cartridge, swapped in place after loading.
struct ramromfilestructure {
    u64 randomseed;
    u64 randomizer;
    s32 stagenum;
    s32 difficulty;
    u32 size_cmds; // controllers per sample, 1-4
    save_data savefile;
    s32 totaltime_ms; // length in ticks
    s32 filesize;     // bytes of the whole demo
    s32 mode;
    u32 slotnum;
    u32 numplayers;
    u32 scenario;
    u32 mpstage_sel;
    u32 gamelength;
    u32 mp_weapon_set;
    u32 mp_char[4];
    u32 mp_handi[4];
    u32 mp_contstyle[4];
    u32 aim_option;
    u32 mp_flags[4];
    u32 padding; // keeps the u64 fields of a following copy aligned
};
static_assert(sizeof(ramromfilestructure) == 232);
static_assert(offsetof(ramromfilestructure, randomizer) == 0x08);
static_assert(offsetof(ramromfilestructure, stagenum) == 0x10);
static_assert(offsetof(ramromfilestructure, difficulty) == 0x14);
static_assert(offsetof(ramromfilestructure, size_cmds) == 0x18);
static_assert(offsetof(ramromfilestructure, savefile) == 0x1C);
static_assert(offsetof(ramromfilestructure, totaltime_ms) == 0x7C);
static_assert(offsetof(ramromfilestructure, filesize) == 0x80);
static_assert(offsetof(ramromfilestructure, mode) == 0x84);
static_assert(offsetof(ramromfilestructure, slotnum) == 0x88);
static_assert(offsetof(ramromfilestructure, numplayers) == 0x8C);
static_assert(offsetof(ramromfilestructure, scenario) == 0x90);
static_assert(offsetof(ramromfilestructure, mpstage_sel) == 0x94);
static_assert(offsetof(ramromfilestructure, gamelength) == 0x98);
static_assert(offsetof(ramromfilestructure, mp_weapon_set) == 0x9C);
static_assert(offsetof(ramromfilestructure, mp_char) == 0xA0);
static_assert(offsetof(ramromfilestructure, mp_handi) == 0xB0);
static_assert(offsetof(ramromfilestructure, mp_contstyle) == 0xC0);
static_assert(offsetof(ramromfilestructure, aim_option) == 0xD0);
static_assert(offsetof(ramromfilestructure, mp_flags) == 0xD4);
static_assert(offsetof(ramromfilestructure, padding) == 0xE4);

// One frame's block header; `count` samples of `size_cmds` ramrom_blockbuf follow it.
struct ramrom_seed {
    u8 speedframes; // ticks the frame lasted
    u8 count;       // samples consumed in the frame, 0-20
    u8 randseed;    // low byte of the game's random seed
    u8 check;       // (sample bytes + count + speedframes + randseed) mod 256
};
static_assert(sizeof(ramrom_seed) == 4);

struct ramrom_blockbuf {
    s8 stick_x;
    s8 stick_y;
    u8 button_low;
    u8 button_high;
};
static_assert(sizeof(ramrom_blockbuf) == 4);

struct ramrom_struct {
    u32 fdata;  // cartridge address of a demo, 0 ends the table
    s32 locked; // highest unlocked stage it needs
};

constexpr s32 RAMROM_TABLE_ROWS = 15;
constexpr u32 RAMROM_AREA = 0xF00000;           // development RAM-ROM area
constexpr u32 RAMROM_HEADER_WRITE = 240;        // the header write, rounded up to 16 bytes
constexpr s32 RAMROM_MAX_SAMPLES = 20;          // samples a block may hold
constexpr s32 RAMROM_WORK_BYTES = 896;          // the work area
constexpr s32 RAMROM_WORK_SAVED = 0x110;        // the game's settings while a demo plays
constexpr s32 RAMROM_WORK_PLAY_BLOCK = 0x1F8;   // the playback block and its samples
constexpr s32 RAMROM_WORK_RECORD_BLOCK = 0x200; // the recording block and its samples

extern ramrom_struct ramrom_table[RAMROM_TABLE_ROWS];
extern ramromfilestructure* ptr_active_demofile; // null when none
extern ramrom_seed* ramrom_blkbuf_2;             // the current block's header
extern ramrom_blockbuf* ramrom_blkbuf_3;         // its samples
extern u32 address_demo_loaded;                  // cartridge address of the next block
extern s32 record_slot_num;                      // armed slot, -1 none
extern u8 ramrom_data_target[RAMROM_WORK_BYTES];
extern s32 g_ramromRecordFlag;    // recording armed for the next stage load
extern s32 recording_ramrom_flag; // recording
extern s32 g_ramromPlayBackFlag;  // a demo is queued for the next stage load
extern s32 is_ramrom_flag;        // playing back

// Byte-swaps a header between the cartridge's order and the host's (its own inverse).
void ramromSwapHeader(ramromfilestructure* header);
// (sample bytes + count + speedframes + randseed) mod 256.
u8 ramromBlockCheck(const ramrom_seed& block, const u8* samples, s32 sampleBytes);

void select_ramrom_to_play(void);
// Queues the demo at cartridge address `fdata` and starts the run-stage menu; a header that
// is short or out of range is refused with a message and nothing is queued (returns 0).
s32 replay_recorded_ramrom_at_address(u32 fdata);
// A demo is queued for the next stage load.
s32 isRamromPlaybackQueued(void);
void test_if_recording_demos_this_stage_load(s32 stage, s32 difficulty);
void iterate_ramrom_entries_handle_camera_out(void);
void stop_demo_playback(void);
s32 get_is_ramrom_flag(void);
s32 get_recording_ramrom_flag(void);
s32 check_ramrom_flags(void);
void clear_ramrom_block_buffer_heading_ptrs(void);

s32 ramrom_replay_handler(contsample* samples, s32 curlast);
void record_player_input_as_packet(contsample* samples, s32 prevlast, s32 newlast);

// Debug menu operations.
void setRamRomRecordSlot(s32 slot); // 0-3; other values are ignored
// Finalises a recording (the held buttons are the menu's and unused).
void stop_recording_ramrom(u16 held);
void replay_recorded_ramrom_from_indy(void);
void save_ramrom_to_devtool(void);
void load_ramrom_from_devtool(void);
