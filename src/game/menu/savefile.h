#pragma once
// Stand-in for the save folders: the boot check's reads of the save image, the in-memory slots
// and the slot calls the save-file settings use (find, write, blank record, settings fill).
#include "types.h"

// One save slot of the image (96 bytes, host order).
struct save_data {
    s32 chksum1;            // forward checksum of bytes 8-95
    s32 chksum2;            // backward checksum of bytes 8-95
    u8 completion_bitflags; // bits 0-2 folder, 3-4 write sequence, 5-6 character, 7 free
    u8 flag_vex;
    u8 music_vol; // top 8 bits of the 15-bit volume
    u8 sfx_vol;
    u16 options;
    u8 unlocked_cheats_1;
    u8 unlocked_cheats_2;
    u8 unlocked_cheats_3;
    u8 padding;
    u8 times[76];
    u8 tail[2];
};
static_assert(sizeof(save_data) == 96, "a save slot is 96 bytes");

// Entries 0-4 mirror slots 0-4 of the image; entry 5 is the demo record.
extern save_data saves[6];

// Reads the header (block 0, 32 bytes) and the five slots (block 4, 480 bytes) as the boot
// check does. A slot whose checksums fail is taken as free (in memory only). The slot queries
// below run it first when it has not run yet.
void fileValidateSaves(void);

// The slot holding folder 0-3 (not free, folder bits match), else null.
save_data* fileGetSaveForFoldernum(s32 folder);
// Recomputes the checksums of entry 0-4 and writes its 96 bytes; the write's result (0 on
// success), -1 for any other record.
s32 fileWriteSave(save_data* save);
// The first free slot (0-4), else -1.
s32 fileGetSaveFlagDoReset_any_folder(void);
// Starts a blank record for `folder` in the first free slot and writes it; nothing without one.
void fileBuildWriteNewSave(s32 folder);
// Nonzero when save memory is present.
s32 fileGamePakProbe(void);
// Fills the record's volumes and options word from the game's current settings.
void fileSaveSettingsForFolder(save_data* save);

// The stored music volume (0-32767); setting it also applies it to the second music track.
u16 get_mTrack2Vol(void);
void set_mTrack2Vol(u16 volume);
