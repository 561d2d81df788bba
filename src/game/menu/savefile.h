#pragma once
// The save image (a 32-byte header and five 96-byte slots, little-endian), the four save
// folders kept in those slots, and the progress rules read from them. Game thread only.
#include <cstddef>

#include "types.h"

struct smallSave {
    s32 chksum1; // forward checksum of bytes 8-31
    s32 chksum2; // backward checksum of bytes 8-31
    u8 unk[24];  // byte 8: the tag 0x42, the rest 0
};

struct save_data {
    s32 chksum1; // forward checksum of bytes 8-95
    s32 chksum2; // backward checksum of bytes 8-95
    // bits 0-2 folder, 3-4 write sequence, 5-6 character, 7 free
    u8 completion_bitflags;
    u8 flag_vex; // bit 0: the hardest difficulty unlocked outright
    u8 music_vol;
    u8 sfx_vol;
    u16 options;
    u8 unlocked_cheats_1;
    u8 unlocked_cheats_2;
    u8 unlocked_cheats_3;
    u8 padding;
    u8 times[76]; // 60 values of 10 bits, most significant bit first
    u8 tail[2];
};

static_assert(sizeof(smallSave) == 32);
static_assert(offsetof(smallSave, unk) == 8);
static_assert(sizeof(save_data) == 96);
static_assert(offsetof(save_data, completion_bitflags) == 8);
static_assert(offsetof(save_data, flag_vex) == 9);
static_assert(offsetof(save_data, music_vol) == 10);
static_assert(offsetof(save_data, sfx_vol) == 11);
static_assert(offsetof(save_data, options) == 12);
static_assert(offsetof(save_data, unlocked_cheats_1) == 14);
static_assert(offsetof(save_data, unlocked_cheats_3) == 16);
static_assert(offsetof(save_data, padding) == 17);
static_assert(offsetof(save_data, times) == 18);
static_assert(offsetof(save_data, tail) == 94);

enum STAGESTATUS : s32 {
    STAGESTATUS_LOCKED = 0,
    STAGESTATUS_UNLOCKED = 1,
    STAGESTATUS_NOTCOMPLETED = 2,
    STAGESTATUS_COMPLETED = 3,
};

constexpr s32 SAVE_SLOTS = 5;
constexpr s32 SAVE_DEMO_RECORD = 5;
constexpr s32 FOLDER_DEMO = 100;
constexpr u8 SAVE_HEADER_TAG = 0x42;

// Entries 0-4 mirror the image's slots; entry 5 is the demo record (folder 100, never stored).
extern save_data saves[6];
extern s32 save_selected_tolv[4];
// The record every emptied or started slot begins from.
extern const save_data blank_save_data;

// ---- the image ----
s32 fileGamePakProbe(void);
// Checksums and writes one of entries 0-4 of `saves`; the write's result (0 when stored).
s32 fileWriteSave(save_data* save);
s32 fileWriteSmallSave(smallSave* header);
// The 10-bit time at difficulty 0-2 and stage 0-19, read or written in place.
u16 fileGetTimeBits(const save_data* save, s32 stage, s32 difficulty);
void fileSetTimeBits(save_data* save, s32 stage, s32 difficulty, u16 value);

// ---- folders and slots ----
bool fileIsFolderValid(s32 folder);
u8 fileGetSaveFolder(const save_data* save);
void fileSetSaveFoldernum(save_data* save, s32 folder);
u8 fileGetSaveFlagSlot(const save_data* save);
void fileResetSaveFlagSlot(save_data* save, s32 n);
u8 fileGetSelectedTolv(const save_data* save);
void fileSetSelectedTolv(save_data* save, s32 n);
u8 fileGetSaveFlagDoReset(const save_data* save);
void fileSetSaveFlagDoReset(save_data* save, s32 on);

save_data* fileGetSaveForFoldernum(s32 folder);
s32 fileGetSaveFlagDoReset_any_folder(void);
s32 fileResetSave(save_data* save);
void fileBuildWriteNewSave(s32 folder);
void fileValidateSaves(void);
void fileOverwriteSaveSlotWithNewSave(save_data* old, const save_data* newSave);
void fileDeleteSaveForFolder(s32 folder);
void fileCopyFolderToFirstFree(s32 folder);
void fileSaveSettingsForFolder(save_data* save);
void fileLoadSettingsForFolder(s32 folder);
void fileClearSavefileForFolder(s32 folder);
void fileUpdateSelectedTolvInSave(s32 folder);
void fileSetSelectedTolvTofolder(s32 folder);
s32 fileGetTolvForFolder(s32 folder);
save_data* fileCopySave(s32 folder, save_data* out);
void fileCopyDemoSaveToRamRomSave(s32 folder, const save_data* save);
void fileResetRamRomSave(void);

// ---- progress ----
s32 fileGetSaveStageDifficultyTime(const save_data* save, s32 stage, s32 difficulty);
s32 fileGetSaveStageCompletedForDifficulty(const save_data* save, s32 stage, s32 difficulty);
void fileSetDifficultyStageTime(save_data* save, s32 stage, s32 difficulty, s32 seconds);
void fileCheckSaveStageDifficultyTime(save_data* save, s32 stage, s32 difficulty, s32 seconds);
void fileInitializeAllTimes(s32 folder);
void fileUnlockStageInFolderAtDifficulty(s32 folder, s32 stage, s32 difficulty, s32 seconds);
s32 fileIsStageUnlockedAtDifficulty(s32 folder, s32 stage, s32 difficulty);
s32 fileIsVexModeUnlocked(s32 folder);
void fileGetHighestStageDifficultyCompletedForFolder(s32 folder, s32* stage, s32* difficulty);
s32 fileGetHighestStageUnlockedForFolder(s32 folder);
s32 fileGetHighestStageUnlockedAnyFolder(void);
s32 fileIsCradleCompletedForFolder(s32 folder);
s32 fileIsCradleCompletedAnyFolder(void);
s32 fileIsAztecCompletedOnSecretOrTulmarnForFolder(s32 folder);
s32 check_aztec_completed_any_folder_secret_tulmarn(void);
s32 fileIsEgyptCompletedOnTulmarnForFolder(s32 folder);
s32 fileIsEgyptCompletedOnTulmarnAnyFolder(void);
s32 fileGetIsCheatUnlocked(const save_data* save, s32 cheat);
void fileSetSaveCheatUnlocked(save_data* save, s32 cheat);
void fileSaveFolderUnlockCheat(s32 folder, s32 cheat);

// Mission n's target times in seconds at difficulties 0-2.
extern const s16 solo_target_time_array[20][3];
