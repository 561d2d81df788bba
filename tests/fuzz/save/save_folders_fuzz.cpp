// The save image as the boot check finds it (the first 512 bytes of the input; a shorter
// input is padded with zeros), then folder operations chosen by the bytes after it, and every
// progress query on every folder. After the boot check every used slot must verify, no
// folder may have two records, and no slot may hold a folder above 3.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "../fuzz_util.h"
#include "game/menu/mission_result.h"
#include "game/menu/savefile.h"
#include "game/menu/savefile_crc.h"
#include "game/menu/savefile_testhooks.h"
#include "save/eeprom_testhooks.h"

namespace {

// Traps instead of using assert, so a broken rule stops the run as a crash even in a build that
// defines NDEBUG.
void check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

void checkSlots() {
    // Eight counters for four legal folders: a slot that claims folder 4 to 7 is counted too, then
    // caught below. The index relies on fileGetSaveFolder staying within 0 to 7.
    s32 records[8] = {};
    for (s32 i = 0; i < SAVE_SLOTS; i++) {
        const u8* b = reinterpret_cast<const u8*>(&saves[i]);
        u32 c1, c2;
        fileComputeCRC(b + 8, b + sizeof(save_data), &c1, &c2);
        check(static_cast<u32>(saves[i].chksum1) == c1 && static_cast<u32>(saves[i].chksum2) == c2);
        // A slot flagged for reset belongs to no folder, yet its checksums have already been
        // checked above.
        if (!fileGetSaveFlagDoReset(&saves[i])) {
            records[fileGetSaveFolder(&saves[i])]++;
        }
    }
    for (s32 f = 0; f < 8; f++) {
        check(records[f] <= (f < 4 ? 1 : 0));
    }
}

// Folders, stages and difficulties run past both ends of their ranges on purpose. Calls whose
// result is dropped are made only to see that they survive such arguments.
void queries() {
    for (s32 folder : {0, 1, 2, 3, 4, 100, -1}) {
        for (s32 stage = -1; stage <= 20; stage++) {
            for (s32 d = -1; d <= 4; d++) {
                const s32 st = fileIsStageUnlockedAtDifficulty(folder, stage, d);
                check(st == STAGESTATUS_LOCKED || st == STAGESTATUS_UNLOCKED || st == STAGESTATUS_COMPLETED);
                if (const save_data* s = fileGetSaveForFoldernum(folder)) {
                    const s32 t = fileGetSaveStageDifficultyTime(s, stage, d);
                    check(t >= 0 && t <= 1023);
                    fileGetSaveStageCompletedForDifficulty(s, stage, d);
                }
            }
        }
        s32 st, d;
        fileGetHighestStageDifficultyCompletedForFolder(folder, &st, &d);
        check(st >= -1 && st <= 19 && d >= -1 && d <= 3);
        const s32 high = fileGetHighestStageUnlockedForFolder(folder);
        check(high >= 0 && high <= 19);
        fileIsVexModeUnlocked(folder);
        fileIsCradleCompletedForFolder(folder);
        fileIsAztecCompletedOnSecretOrTulmarnForFolder(folder);
        fileIsEgyptCompletedOnTulmarnForFolder(folder);
        for (s32 cheat = -1; cheat <= 20; cheat++) {
            // Unlike the time query above, this passes the lookup's result on without a null test.
            fileGetIsCheatUnlocked(fileGetSaveForFoldernum(folder), cheat);
        }
    }
    fileGetHighestStageUnlockedAnyFolder();
    fileIsCradleCompletedAnyFolder();
    check_aztec_completed_any_folder_secret_tulmarn();
    fileIsEgyptCompletedOnTulmarnAnyFolder();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = fz::workDir() + "/savefolders";
    std::filesystem::remove_all(dir); // the kept copies of the last input
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/tamro.eep";
    // A 100-byte input leaves bytes 100 to 2047 of the file zero.
    std::string file(2048, '\0');
    memcpy(file.data(), data, size < 512 ? size : 512);
    fz::writeFile(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());
    eepTestUseFile(path.c_str());
    // State left by the previous input in this process is dropped before validation, so a crash
    // can be repeated from its input alone.
    saveTestForgetKeptCopy();
    memset(saves, 0, sizeof saves);
    fileResetRamRomSave();

    fileValidateSaves();
    checkSlots();
    for (s32 f = 0; f < 4; f++) {
        // Holds even for an all-zero image, but only here: the operations below may erase folders.
        check(fileGetSaveForFoldernum(f) != nullptr);
    }
    queries();

    // Each operation takes two bytes; an odd last byte is ignored.
    for (size_t i = 512; i + 1 < size; i += 2) {
        // 0x29 gives folder 1 and arg 5, which case 0 turns into stage 4, difficulty 0 and time
        // 185.
        const s32 folder = data[i + 1] & 7;
        const s32 arg = data[i + 1] >> 3;
        switch (data[i] % 8) {
        case 0:
            // Stage spans -1 to 20, difficulty 0 to 4, and time reaches 1147, above the 1023 a
            // query may return.
            fileUnlockStageInFolderAtDifficulty(folder, arg % 22 - 1, arg % 5, arg * 37);
            break;
        case 1:
            fileSaveFolderUnlockCheat(folder, arg);
            break;
        case 2:
            fileDeleteSaveForFolder(folder);
            break;
        case 3:
            fileCopyFolderToFirstFree(folder);
            break;
        case 4:
            fileClearSavefileForFolder(folder);
            break;
        case 5:
            // Masked because folder indexes the array directly here.
            save_selected_tolv[folder & 3] = arg;
            fileUpdateSelectedTolvInSave(folder & 3);
            break;
        case 6:
            fileLoadSettingsForFolder(folder);
            break;
        default:
            // Folder, stage and difficulty must be set before the mission end that uses them.
            fileSetCurrentFolder(folder);
            set_solo_and_ptr_briefing(arg);
            set_selected_difficulty(arg & 3);
            end_of_mission_briefing();
            break;
        }
        // Checking after every operation makes the trap point at the one that broke the slots.
        checkSlots();
    }
    queries();
    return 0;
}
