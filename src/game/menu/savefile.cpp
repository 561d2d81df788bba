// The save image and its folders. Each folder lives in one of five slots; a changed folder is
// written to the spare slot first and its old slot freed afterwards, so a run that stops in
// between leaves two copies whose write sequences tell the boot check which one is newer.
#include "game/menu/savefile.h"

#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "core/joy.h"
#include "debug/debugmenu.h"
#include "game/menu/game_settings.h"
#include "game/menu/savefile_crc.h"
#include "game/menu/savefile_testhooks.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "save/eeprom.h"
#include "video/video.h"

// Slots 0-4 mirror the save file, and the record at SAVE_DEMO_RECORD holds a demo's progress in
// memory only. A folder has no fixed slot: a rotating write moves it, so look it up again with
// fileGetSaveForFoldernum after each store instead of holding on to a pointer.
save_data saves[6];
// The chosen character number of each folder as the menus see it. It can run ahead of the two bits
// in the folder's record until fileUpdateSelectedTolvInSave stores it.
s32 save_selected_tolv[4];

// The 0x80 marks the record as a free slot, so code that turns a blank into a folder has to clear
// that bit. The options word 0x2A sets bits 1, 3 and 5: auto-aim, on-screen sight and ammo
// display.
const save_data blank_save_data = {
    0, 0, 0x80, 0, 0xFF, 0xFF, 0x002A, 0, 0, 0, 0, {}, {},
};

namespace {

constexpr s32 kHeaderBlock = 0;
// Blocks are 8 bytes. The header takes blocks 0-3 and each 96-byte record takes 12, so slot 2
// starts at block 4 + 12 * 2 = 28, which is byte 224.
constexpr s32 kSlotsBlock = 4;
constexpr s32 kSlotBlocks = 12;
constexpr s32 kStages = 20;
constexpr s32 kTimedDifficulties = 3;
// Difficulty 3 has no stored times; its state is derived from the flag_vex bit or from the times
// at difficulty 2.
constexpr s32 kHardest = 3;
// The largest value a 10-bit time field can hold.
constexpr s32 kTimeMax = 1023;
// A stored 0 means "not completed", so a run of zero seconds has to be stored as some other value.
constexpr s32 kZeroSecondTime = 79;
// Larger than any storable time, so it can fill an empty field (clamped to 1023) but can never
// replace a time already there.
constexpr s32 kFillTime = 99999999;
// Cheat bits are addressed as a run of bytes from this field on: 20 cheats need three bytes, the
// last being cheat 19 at byte 2, bit 3.
constexpr size_t kCheatByte = offsetof(save_data, unlocked_cheats_1);

// Set once a repair of this run has kept the file as it was found.
bool s_keptDamaged = false;
// Sized to hold the longer of the two notes around a name of up to 1099 characters.
char s_keptNote[1300];

// The environment is read once, at the first call; a later change to the variable has no effect in
// this run.
bool saveLog() {
    static const bool on = getenv("QF_SAVELOG") != nullptr;
    return on;
}

bool debugUnlockAll() {
    static const bool on = getenv("QF_DEBUG_UNLOCKALL") != nullptr;
    return on;
}

u8* bytes(save_data* s) {
    return reinterpret_cast<u8*>(s);
}

// The first 8 bytes hold the two checksums themselves and are left out of the sum, otherwise
// storing the result would change it.
void computeSums(const u8* record, size_t size, u32* c1, u32* c2) {
    fileComputeCRC(record + 8, record + size, c1, c2);
}

bool recordVerifies(const u8* record, size_t size) {
    u32 c1, c2;
    computeSums(record, size, &c1, &c2);
    u32 stored[2];
    memcpy(stored, record, sizeof stored);
    return stored[0] == c1 && stored[1] == c2;
}

// Matches by address, not by content. The demo record and local copies give -1, which is how
// fileWriteSave refuses to store them.
s32 slotIndex(const save_data* s) {
    for (s32 i = 0; i < SAVE_SLOTS; i++) {
        if (s == &saves[i]) {
            return i;
        }
    }
    return -1;
}

// The result still carries the free bit: folder 2 gives 0x82. fileOverwriteSaveSlotWithNewSave
// masks that bit off when it stores the record, so use this only for records that go through it.
save_data blankFor(s32 folder) {
    save_data s = blank_save_data;
    s.completion_bitflags = static_cast<u8>((folder & 0xFF) | 0x80);
    return s;
}

// Keeps the backing file as it is now before the first repair of this run changes it. What
// became of the file as found, to end a repair's log line: the copy's name, or, when no copy
// could be made (every backup name taken, a full disk), that the file is left as it is and the
// repair holds in memory for this run only (the backing layer then writes nothing).
const char* keepDamagedCopy() {
    // The copy is attempted once per run, since after the first repair the file is no longer as
    // found. Later calls return the same note. Callers pass this as a log argument ahead of their
    // write, and that order must stay.
    if (!s_keptDamaged) {
        s_keptDamaged = true;
        char name[1100];
        if (qfEepromKeepCopy("damaged", name, sizeof name) == 0) {
            snprintf(s_keptNote, sizeof s_keptNote, "the save as found is kept as %s", name);
        } else {
            snprintf(s_keptNote, sizeof s_keptNote,
                     "no copy of the save as found could be made (%s), so the file is left as it is and the "
                     "repair holds for this run only",
                     name);
        }
    }
    return s_keptNote;
}

// A folder's new record: the folder, write sequence 0, its own character number, used.
u8 newFolderFlags(s32 folder) {
    // Bits 0-2 are the folder, 3-4 the write sequence, 5-6 the character and 7 the free mark.
    // Folder 2 gives 2 | 2 << 5 = 0x42, with the free mark clear.
    return static_cast<u8>((folder & 7) | ((folder & 3) << 5));
}

// The checksums are generated last because they cover the tag. The cast works because a header and
// a record both keep their two checksums in the first 8 bytes.
void sealHeader(smallSave* header) {
    memset(header, 0, sizeof *header);
    header->unk[0] = SAVE_HEADER_TAG;
    u8* b = reinterpret_cast<u8*>(header);
    fileGenerateCRC(b + 8, b + sizeof *header, reinterpret_cast<save_data*>(header));
}

// Whether slot i as read holds its checksums (traced with QF_SAVELOG).
bool slotVerifies(s32 i) {
    const u8* b = bytes(&saves[i]);
    u32 c1, c2;
    computeSums(b, sizeof(save_data), &c1, &c2);
    const bool ok = static_cast<u32>(saves[i].chksum1) == c1 && static_cast<u32>(saves[i].chksum2) == c2;
    if (saveLog()) {
        osSyncPrintf("SAVELOG: fileValidateSaves slot %d: bitflags=%02x stored_crc=%08x,%08x "
                     "calc_crc=%08x,%08x -> %s\n",
                     i, saves[i].completion_bitflags, static_cast<u32>(saves[i].chksum1),
                     static_cast<u32>(saves[i].chksum2), c1, c2, ok ? "OK" : "BAD -> RESET (progress wiped)");
    }
    return ok;
}

// A save never written is made whole in memory (the header, folders 0-3 in slots 0-3, slot 4
// free) and written as one image, so a run stopped while it is made leaves no save or the
// whole one: never a half-made save that the next start would take for a damaged one.
void writeFreshSave(smallSave* header) {
    // The image is built in the file's own order, header first and slots straight after it, so one
    // write starting at block 0 puts each record at its usual block.
    sealHeader(header);
    for (s32 i = 0; i < SAVE_SLOTS; i++) {
        saves[i] = blank_save_data;
        if (i < 4) {
            saves[i].completion_bitflags = newFolderFlags(i);
        }
        u8* b = bytes(&saves[i]);
        fileGenerateCRC(b + 8, b + sizeof(save_data), &saves[i]);
    }
    u8 image[sizeof(smallSave) + sizeof(save_data) * SAVE_SLOTS];
    memcpy(image, header, sizeof(smallSave));
    memcpy(image + sizeof(smallSave), &saves[0], sizeof(save_data) * SAVE_SLOTS);
    if (joyGamePakLongWrite(kHeaderBlock, image, sizeof image) != 0) {
        sysLogPrintf(LOG_ERROR, "save: the new save could not be stored in the save file; its folders are "
                                "kept in memory only");
    }
}

// A missing folder also counts as having no progress, because the search leaves both results at
// -1.
bool hasProgress(s32 folder) {
    s32 stage, difficulty;
    fileGetHighestStageDifficultyCompletedForFolder(folder, &stage, &difficulty);
    return stage != -1 || difficulty != -1;
}

// A record for folder (0-3, or 100): its slot record, or the demo record.
save_data* recordOf(s32 folder) {
    return fileGetSaveForFoldernum(folder);
}

s32 timeOf(const save_data* s, s32 stage, s32 difficulty) {
    return fileGetSaveStageDifficultyTime(s, stage, difficulty);
}

bool completedAt(const save_data* s, s32 stage, s32 difficulty) {
    return timeOf(s, stage, difficulty) != 0;
}

// The last word when no progress rule has opened a stage. The agent-levels flag opens difficulty 0
// only; the all-levels flag opens each difficulty.
s32 debugRule(s32 difficulty) {
    if (difficulty == 0 && get_debug_enable_agent_levels_flag()) {
        return STAGESTATUS_UNLOCKED;
    }
    return get_debug_enable_all_levels_flag() ? STAGESTATUS_UNLOCKED : STAGESTATUS_LOCKED;
}

bool completedAnyFolder(s32 (*test)(s32)) {
    for (s32 f = 0; f < 4; f++) {
        if (test(f)) {
            return true;
        }
    }
    return false;
}

// Asks for the completed status, not merely unlocked, so portAllUnlocked makes this true for any
// stage and difficulty in range.
bool completedAtOneOf(s32 folder, s32 stage, std::initializer_list<s32> difficulties) {
    for (s32 d : difficulties) {
        if (fileIsStageUnlockedAtDifficulty(folder, stage, d) == STAGESTATUS_COMPLETED) {
            return true;
        }
    }
    return false;
}

} // namespace

const s16 solo_target_time_array[20][3] = {
    {0, 160, 0}, {0, 0, 125}, {300, 0, 0}, {0, 210, 0}, {0, 0, 240}, {180, 0, 0}, {0, 270, 0},
    {0, 0, 255}, {90, 0, 0},  {0, 195, 0}, {0, 0, 80},  {105, 0, 0}, {0, 100, 0}, {0, 0, 325},
    {225, 0, 0}, {0, 600, 0}, {0, 0, 570}, {135, 0, 0}, {0, 540, 0}, {0, 0, 360},
};

// ---- the image ----

s32 fileGamePakProbe(void) {
    return joyGamePakProbe();
}

// Seals a slot's checksums and writes it to its own place in the file. It returns 0 for a stored
// slot but also for a dropped write (a pointer outside the slots, or no save device), and the
// write's non-zero code on failure. The record in memory keeps the change in each case.
s32 fileWriteSave(save_data* save) {
    const s32 i = slotIndex(save);
    if (i < 0) {
        if (saveLog()) {
            osSyncPrintf("SAVELOG: fileWriteSave: save ptr out of saves[] range -- dropped\n");
        }
        return 0;
    }
    if (!fileGamePakProbe()) {
        if (saveLog()) {
            osSyncPrintf("SAVELOG: fileWriteSave: fileGamePakProbe() FALSE -- no EEPROM, save dropped\n");
        }
        return 0;
    }
    u8* b = bytes(save);
    // Must follow the last edit of the record: a byte changed after this would make the slot fail
    // its checksums at the next start and be reset.
    fileGenerateCRC(b + 8, b + sizeof(save_data), save);
    const s32 block = kSlotsBlock + kSlotBlocks * i;
    if (saveLog()) {
        osSyncPrintf("SAVELOG: fileWriteSave slot=%d block=%d size=%d bitflags=%02x crc=%08x,%08x\n", i,
                     block, static_cast<s32>(sizeof(save_data)), save->completion_bitflags,
                     static_cast<u32>(save->chksum1), static_cast<u32>(save->chksum2));
    }
    const s32 rc = joyGamePakLongWrite(static_cast<u32>(block), b, sizeof(save_data));
    if (rc != 0) {
        sysLogPrintf(LOG_ERROR,
                     "save: slot %d could not be stored in the save file; the change is kept in memory only",
                     i);
    }
    return rc;
}

s32 fileWriteSmallSave(smallSave* header) {
    if (!fileGamePakProbe()) {
        return 0;
    }
    u8* b = reinterpret_cast<u8*>(header);
    fileGenerateCRC(b + 8, b + sizeof(smallSave), reinterpret_cast<save_data*>(header));
    return joyGamePakLongWrite(kHeaderBlock, b, sizeof(smallSave));
}

// Times are packed as 10-bit fields, high bit first, 200 bits per difficulty. Stage 3 at
// difficulty 1 starts at bit 230: byte 28, shift 0, so it is the low 10 bits of bytes 28 and 29.
// There is no range check here; callers must pass stage 0-19 and difficulty 0-2, whose last field
// ends in byte 74.
u16 fileGetTimeBits(const save_data* save, s32 stage, s32 difficulty) {
    const s32 bit = 200 * difficulty + 10 * stage;
    const s32 at = bit / 8;
    // Field starts are even, so bit % 8 is 0, 2, 4 or 6. The shift therefore stays within 0-6 and
    // a field never spans more than two bytes.
    const s32 shift = 6 - bit % 8;
    const u32 window = (static_cast<u32>(save->times[at]) << 8) | save->times[at + 1];
    return static_cast<u16>((window >> shift) & 0x3FF);
}

void fileSetTimeBits(save_data* save, s32 stage, s32 difficulty, u16 value) {
    const s32 bit = 200 * difficulty + 10 * stage;
    const s32 at = bit / 8;
    const s32 shift = 6 - bit % 8;
    u32 window = (static_cast<u32>(save->times[at]) << 8) | save->times[at + 1];
    // Clears just this field's bits so the neighbouring times in the same two bytes survive. For
    // stage 1 at difficulty 0 the shift is 4 and the mask 0x3FF0. A value above 1023 would lose
    // its high bits, so callers clamp first.
    window = (window & ~(0x3FFu << shift)) | ((static_cast<u32>(value) & 0x3FF) << shift);
    save->times[at] = static_cast<u8>(window >> 8);
    save->times[at + 1] = static_cast<u8>(window);
}

// ---- folders and slots ----

bool fileIsFolderValid(s32 folder) {
    return folder == FOLDER_DEMO || (folder >= 0 && folder <= 3);
}

u8 fileGetSaveFolder(const save_data* save) {
    return save->completion_bitflags & 7;
}
void fileSetSaveFoldernum(save_data* save, s32 folder) {
    save->completion_bitflags = static_cast<u8>((save->completion_bitflags & ~7) | (folder & 7));
}
// The write sequence, used at boot to tell which of two copies of a folder is newer.
u8 fileGetSaveFlagSlot(const save_data* save) {
    return (save->completion_bitflags >> 3) & 3;
}
// Only two bits are kept, so the sequence wraps: 3 + 1 is stored as 0. fileValidateSaves compares
// with the same wrap.
void fileResetSaveFlagSlot(save_data* save, s32 n) {
    save->completion_bitflags = static_cast<u8>((save->completion_bitflags & ~0x18) | ((n & 3) << 3));
}
u8 fileGetSelectedTolv(const save_data* save) {
    return (save->completion_bitflags >> 5) & 3;
}
void fileSetSelectedTolv(save_data* save, s32 n) {
    save->completion_bitflags = static_cast<u8>((save->completion_bitflags & ~0x60) | ((n & 3) << 5));
}
// 1 means the slot is free, whatever its folder bits say; a blank record has folder bits 0 and
// would otherwise pass for folder 0.
u8 fileGetSaveFlagDoReset(const save_data* save) {
    return save->completion_bitflags >> 7;
}
void fileSetSaveFlagDoReset(save_data* save, s32 on) {
    save->completion_bitflags = static_cast<u8>((save->completion_bitflags & 0x7F) | (on ? 0x80 : 0));
}

// Returns a pointer into saves, or null if no slot in use holds the folder. The demo folder is
// tested first because its number does not fit the three folder bits.
save_data* fileGetSaveForFoldernum(s32 folder) {
    if (folder == FOLDER_DEMO) {
        return &saves[SAVE_DEMO_RECORD];
    }
    for (s32 i = 0; i < SAVE_SLOTS; i++) {
        if (!fileGetSaveFlagDoReset(&saves[i]) && fileGetSaveFolder(&saves[i]) == folder) {
            return &saves[i];
        }
    }
    return nullptr;
}

s32 fileGetSaveFlagDoReset_any_folder(void) {
    for (s32 i = 0; i < SAVE_SLOTS; i++) {
        if (fileGetSaveFlagDoReset(&saves[i])) {
            return i;
        }
    }
    return -1;
}

// Frees the slot in memory and in the file, since the blank record carries the free bit.
s32 fileResetSave(save_data* save) {
    *save = blank_save_data;
    return fileWriteSave(save);
}

// Does nothing when no slot is free.
void fileBuildWriteNewSave(s32 folder) {
    const s32 i = fileGetSaveFlagDoReset_any_folder();
    if (i < 0) {
        return;
    }
    saves[i] = blank_save_data;
    saves[i].completion_bitflags = newFolderFlags(folder);
    fileWriteSave(&saves[i]);
}

// Boot check. It reads the header and slots, then repairs in an order that matters: unreadable
// slots are freed first, so the search for duplicate folders sees only records that verify;
// missing folders are made after that, and the character numbers are read last, from the records
// that remain.
void fileValidateSaves(void) {
    if (!fileGamePakProbe()) {
        return;
    }
    smallSave header;
    joyGamePakLongRead(kHeaderBlock, reinterpret_cast<u8*>(&header), sizeof header);
    joyGamePakLongRead(kSlotsBlock, bytes(&saves[0]), sizeof(save_data) * SAVE_SLOTS);

    // A save never written (no file, or all zeros) is set up without repair messages.
    bool fresh = true;
    for (size_t k = 0; k < sizeof header && fresh; k++) {
        fresh = reinterpret_cast<const u8*>(&header)[k] == 0;
    }
    for (size_t k = 0; k < sizeof(save_data) * SAVE_SLOTS && fresh; k++) {
        fresh = bytes(&saves[0])[k] == 0;
    }
    if (fresh) {
        // Called only for its trace lines; the results are dropped because writeFreshSave replaces
        // the slots anyway.
        for (s32 i = 0; i < SAVE_SLOTS; i++) {
            slotVerifies(i);
        }
        writeFreshSave(&header);
        // A fresh save puts folder n in slot n, so the slots can be indexed by folder here.
        // Anywhere else that would be wrong.
        for (s32 folder = 0; folder < 4; folder++) {
            save_selected_tolv[folder] = fileGetSelectedTolv(&saves[folder]);
        }
        return;
    }

    // The tag is checked as well as the checksums, so a header that sums correctly but carries
    // another tag is also rebuilt. The slots are judged separately and keep their progress.
    if (!recordVerifies(reinterpret_cast<const u8*>(&header), sizeof header) ||
        header.unk[0] != SAVE_HEADER_TAG) {
        sysLogPrintf(LOG_ERROR, "save: the save header failed its checksums and was rebuilt; %s",
                     keepDamagedCopy());
        sealHeader(&header);
        joyGamePakLongWrite(kHeaderBlock, reinterpret_cast<u8*>(&header), sizeof header);
    }

    for (s32 i = 0; i < SAVE_SLOTS; i++) {
        if (!slotVerifies(i)) {
            sysLogPrintf(LOG_ERROR, "save: slot %d failed its checksums and was reset; %s", i,
                         keepDamagedCopy());
            fileResetSave(&saves[i]);
        } else if (!fileGetSaveFlagDoReset(&saves[i]) && fileGetSaveFolder(&saves[i]) > 3) {
            // No folder 4-7 exists; left in place such a slot would keep the rotating
            // writes from their spare slot.
            sysLogPrintf(LOG_ERROR, "save: slot %d holds folder %d, which does not exist, and was freed; %s",
                         i, fileGetSaveFolder(&saves[i]), keepDamagedCopy());
            fileResetSave(&saves[i]);
        }
    }

    // Leaves at most one slot per folder. Without this the lookup would take the lowest slot,
    // which may be the older copy, and the extra one would use up the spare slot that rotating
    // writes need.
    for (s32 folder = 0; folder < 4; folder++) {
        save_data* kept = nullptr;
        for (s32 i = 0; i < SAVE_SLOTS; i++) {
            save_data* s = &saves[i];
            if (fileGetSaveFlagDoReset(s) || fileGetSaveFolder(s) != folder) {
                continue;
            }
            if (!kept) {
                kept = s;
                continue;
            }
            // By default the copy found first is kept; the later one wins only if its sequence is
            // exactly one ahead. Equal sequences, or two apart, thus keep the lower slot.
            save_data* older = s;
            const u8 keptSeq = fileGetSaveFlagSlot(kept);
            const u8 seq = fileGetSaveFlagSlot(s);
            // The comparison wraps: with sequence 3 kept and 0 found, (3 + 1) & 3 is 0, so the
            // found copy is the newer. With 0 kept and 3 found, the kept one stays.
            if (seq == ((keptSeq + 1) & 3)) {
                older = kept;
                kept = s;
            }
            // Sequences one apart are what a run stopped inside a rotating write leaves: the newer
            // copy is whole, so the older one goes without a copy of the file (a copy at every
            // such start would pile up). Any other pair is not this program's doing.
            if (seq == ((keptSeq + 1) & 3) || keptSeq == ((seq + 1) & 3)) {
                sysLogPrintf(LOG_INFO,
                             "save: slot %d held the older copy of folder %d that an interrupted write left, "
                             "and was freed",
                             slotIndex(older), folder);
            } else {
                sysLogPrintf(LOG_ERROR, "save: slot %d held an older copy of folder %d and was freed; %s",
                             slotIndex(older), folder, keepDamagedCopy());
            }
            fileResetSave(older);
        }
        if (!kept) {
            fileBuildWriteNewSave(folder);
        }
    }

    for (s32 folder = 0; folder < 4; folder++) {
        if (const save_data* s = fileGetSaveForFoldernum(folder)) {
            save_selected_tolv[folder] = fileGetSelectedTolv(s);
        }
    }
}

// Moves a folder to the spare slot. The new record gets the sequence after the old one and is
// written before the old slot is freed, which then becomes the next spare. `old` is null for a
// folder without a record; otherwise it must point into saves, and it points at a blank record
// afterwards. With no spare slot nothing changes, in memory or in the file.
void fileOverwriteSaveSlotWithNewSave(save_data* old, const save_data* newSave) {
    const s32 i = fileGetSaveFlagDoReset_any_folder();
    if (saveLog()) {
        osSyncPrintf("SAVELOG: fileOverwriteSaveSlotWithNewSave: DoReset slot = %d %s\n", i,
                     i < 0 ? "(NO FREE SLOT -- write skipped!)" : "");
    }
    if (i < 0) {
        sysLogPrintf(LOG_ERROR, "save: no free save slot; the change to folder %d was not saved",
                     fileGetSaveFolder(newSave));
        return;
    }
    save_data* slot = &saves[i];
    const save_data copy = *newSave; // new may be the old record itself
    *slot = copy;
    // 0x67 keeps the folder and character bits and clears the sequence and the free mark. This is
    // what turns a blankFor record into one in use: 0x82 becomes 0x02.
    slot->completion_bitflags = copy.completion_bitflags & 0x67;
    if (old) {
        fileResetSaveFlagSlot(slot, fileGetSaveFlagSlot(old) + 1);
        // This write has to come before the reset below. In the reverse order, a run stopped
        // between the two would leave no copy of the folder.
        fileWriteSave(slot);
        fileResetSave(old);
    } else {
        fileResetSaveFlagSlot(slot, 0);
        fileWriteSave(slot);
    }
}

// Writes the emptied folder over its own slot instead of using the spare one. A folder without
// progress is left alone, along with its settings.
void fileDeleteSaveForFolder(s32 folder) {
    if (folder > 3) {
        return;
    }
    save_data* s = fileGetSaveForFoldernum(folder);
    if (!s || !hasProgress(folder)) {
        return;
    }
    *s = blank_save_data;
    // folder * 33 is folder + (folder << 5), the same value newFolderFlags builds: folder 3 gives
    // 99 = 0x63. Sequence and free mark are 0.
    s->completion_bitflags = static_cast<u8>(folder * 33);
    save_selected_tolv[folder] = 0;
    fileWriteSave(s);
}

// The target is the first folder that has no record or no progress. The source has progress, so it
// can never be picked as its own target, and with all four folders in use nothing happens.
void fileCopyFolderToFirstFree(s32 folder) {
    if (folder > 3) {
        return;
    }
    save_data* src = fileGetSaveForFoldernum(folder);
    if (!src || !hasProgress(folder)) {
        return;
    }
    for (s32 t = 0; t < 4; t++) {
        save_data* target = fileGetSaveForFoldernum(t);
        if (target && hasProgress(t)) {
            continue;
        }
        save_data copy = *src;
        // The copy must name its new folder before it is stored, or two slots would claim the
        // source folder.
        fileSetSaveFoldernum(&copy, t);
        save_selected_tolv[t] = 0;
        fileOverwriteSaveSlotWithNewSave(target, &copy);
        return;
    }
}

void fileSaveSettingsForFolder(save_data* save) {
    // Volumes are 15-bit values kept as their top 8 bits. fileLoadSettingsForFolder refills the
    // low bits from the high ones, so 0xFF comes back as the full 0x7FFF and 0x80 as 0x4040, and
    // saving again gives the same byte.
    save->music_vol = static_cast<u8>(get_mTrack2Vol() >> 7);
    save->sfx_vol = static_cast<u8>(call_sndGetSfxSlotFirstNaturalVolume() >> 7);
    u16 o = 0;
    o |= get_cur_player_look_vertical_inverted() ? 1 : 0;
    o |= cur_player_get_autoaim() ? 2 : 0;
    o |= cur_player_get_aim_control() ? 4 : 0;
    o |= cur_player_get_sight_onscreen_control() ? 8 : 0;
    o |= cur_player_get_lookahead() ? 0x10 : 0;
    o |= cur_player_get_ammo_onscreen_setting() ? 0x20 : 0;
    // Full screen is the absence of both this bit and the cinema bit 0x800.
    o |= cur_player_get_screen_setting() == SCREEN_SIZE_WIDESCREEN ? 0x40 : 0;
    o |= cur_player_get_screen_setting() == SCREEN_SIZE_CINEMA ? 0x800 : 0;
    o |= get_screen_ratio() == SCREEN_RATIO_16_9 ? 0x80 : 0;
    o |= static_cast<u16>((cur_player_get_control_type() & 7) << 8);
    save->options = o;
}

// Applies a folder's stored settings to the current player and the sound volumes. A folder without
// a record leaves the present settings as they are.
void fileLoadSettingsForFolder(s32 folder) {
    const save_data* s = fileGetSaveForFoldernum(folder);
    if (!s) {
        return;
    }
    set_mTrack2Vol(static_cast<u16>((s->music_vol << 7) | (s->music_vol >> 1)));
    sub_GAME_7F0A91A0(static_cast<u16>((s->sfx_vol << 7) | (s->sfx_vol >> 1)));
    const u16 o = s->options;
    // The stored control type applies only with one player; any other player count starts from
    // type 0.
    cur_player_set_control_type(getPlayerCount() == 1 ? (o >> 8) & 7 : 0);
    set_cur_player_look_vertical_inverted(o & 1);
    cur_player_set_autoaim((o >> 1) & 1);
    cur_player_set_aim_control((o >> 2) & 1);
    cur_player_set_sight_onscreen_control((o >> 3) & 1);
    cur_player_set_lookahead((o >> 4) & 1);
    cur_player_set_ammo_onscreen_setting((o >> 5) & 1);
    cur_player_set_screen_setting((o & 0x800)  ? SCREEN_SIZE_CINEMA
                                  : (o & 0x40) ? SCREEN_SIZE_WIDESCREEN
                                               : SCREEN_SIZE_FULLSCREEN);
    set_screen_ratio((o >> 7) & 1);
}

// Despite its name this stores the current settings into the folder. Progress is carried over from
// the old record.
void fileClearSavefileForFolder(s32 folder) {
    if (folder < 0 || folder > 3) {
        return;
    }
    save_data* old = fileGetSaveForFoldernum(folder);
    save_data next = old ? *old : blankFor(folder);
    const save_data before = next;
    fileSaveSettingsForFolder(&next);
    // Compares whole records so that unchanged settings cost no write. A folder without a record
    // stays without one while the settings equal the blank record's.
    if (memcmp(&next, &before, sizeof next) != 0) {
        fileOverwriteSaveSlotWithNewSave(old, &next);
    }
}

void fileUpdateSelectedTolvInSave(s32 folder) {
    if (folder > 3 || folder < 0) {
        return;
    }
    save_data* old = fileGetSaveForFoldernum(folder);
    save_data next = old ? *old : blankFor(folder);
    // Writes only when the number in memory differs from the stored one, so repeated calls do not
    // rotate slots.
    if (save_selected_tolv[folder] != fileGetSelectedTolv(&next)) {
        fileSetSelectedTolv(&next, save_selected_tolv[folder]);
        fileOverwriteSaveSlotWithNewSave(old, &next);
    }
}

// Takes no character number: it resets the choice to 0, in memory only. The stored record follows
// at the next fileUpdateSelectedTolvInSave.
void fileSetSelectedTolvTofolder(s32 folder) {
    if (folder >= 0 && folder <= 3) {
        save_selected_tolv[folder] = 0;
    }
}

s32 fileGetTolvForFolder(s32 /*folder*/) {
    return 0;
}

// `out` is filled in either case, with the blank record if the folder has none; the null return is
// what tells the two apart. The returned pointer is the live slot, not the copy.
save_data* fileCopySave(s32 folder, save_data* out) {
    save_data* s = fileGetSaveForFoldernum(folder);
    *out = s ? *s : blank_save_data;
    return s;
}

// The demo record stays in memory and no slot is touched. Folders other than the demo one are
// ignored.
void fileCopyDemoSaveToRamRomSave(s32 folder, const save_data* save) {
    if (folder == FOLDER_DEMO) {
        saves[SAVE_DEMO_RECORD] = *save;
    }
}

void fileResetRamRomSave(void) {
    saves[SAVE_DEMO_RECORD] = blank_save_data;
}

// ---- progress ----

s32 fileGetSaveStageDifficultyTime(const save_data* save, s32 stage, s32 difficulty) {
    // The unsigned casts turn negative numbers into huge ones, so a single comparison rejects both
    // ends of the range.
    if (static_cast<u32>(stage) >= kStages || static_cast<u32>(difficulty) > kHardest) {
        return 0;
    }
    if (difficulty == kHardest) {
        // Difficulty 3 yields 1023 or 0 for a stage, never a real time. The passed record supplies
        // only its folder bits; the answer comes from the record that folder now has in saves.
        return fileIsVexModeUnlocked(fileGetSaveFolder(save)) ? kTimeMax : 0;
    }
    return fileGetTimeBits(save, stage, difficulty);
}

s32 fileGetSaveStageCompletedForDifficulty(const save_data* save, s32 stage, s32 difficulty) {
    return fileGetSaveStageDifficultyTime(save, stage, difficulty) != 0 ? 1 : 0;
}

void fileSetDifficultyStageTime(save_data* save, s32 stage, s32 difficulty, s32 seconds) {
    if (stage < 0 || stage >= kStages || difficulty < 0 || difficulty >= kTimedDifficulties) {
        return;
    }
    // 0 becomes 79 and anything above 1023 becomes 1023, so a 2000-second run is kept as 1023.
    const s32 value = seconds == 0 ? kZeroSecondTime : seconds > kTimeMax ? kTimeMax : seconds;
    fileSetTimeBits(save, stage, difficulty, static_cast<u16>(value));
}

void fileCheckSaveStageDifficultyTime(save_data* save, s32 stage, s32 difficulty, s32 seconds) {
    if (stage < 0 || stage >= kStages || difficulty < 0 || difficulty >= kTimedDifficulties) {
        return;
    }
    const s32 stored = fileGetTimeBits(save, stage, difficulty);
    // Lower is better, except that a stored 0 means no time yet and accepts any value.
    if (stored == 0 || seconds < stored) {
        fileSetDifficultyStageTime(save, stage, difficulty, seconds);
    }
}

// Marks each stage without a time as completed at difficulties 0-2 and keeps the real times. As
// all difficulty 2 times are then set, difficulty 3 opens too. Only memory changes; nothing is
// written here.
void fileInitializeAllTimes(s32 folder) {
    save_data* s = recordOf(folder);
    if (!s) {
        return;
    }
    for (s32 d = 0; d < kTimedDifficulties; d++) {
        for (s32 st = 0; st < kStages; st++) {
            if (fileGetTimeBits(s, st, d) == 0) {
                fileSetTimeBits(s, st, d, kTimeMax);
            }
        }
    }
}

// Records a finished stage. The new record is built in a local copy and stored by one rotating
// write, even when no time improved.
void fileUnlockStageInFolderAtDifficulty(s32 folder, s32 stage, s32 difficulty, s32 seconds) {
    if (saveLog()) {
        osSyncPrintf("SAVELOG: fileUnlockStageInFolderAtDifficulty folder=%d stage=%d diff=%d time=%d "
                     "(DoResetSlot=%d)\n",
                     folder, stage, difficulty, seconds, fileGetSaveFlagDoReset_any_folder());
    }
    if (folder < 0 || folder > 3 || difficulty < 0 || difficulty > kHardest || stage < 0 ||
        stage >= kStages) {
        return;
    }
    save_data* old = fileGetSaveForFoldernum(folder);
    if (saveLog()) {
        osSyncPrintf("SAVELOG:   existing save for folder %d: %s\n", folder, old ? "found" : "NULL");
    }
    save_data next = old ? *old : blankFor(folder);
    // Finishing at one difficulty also completes the lower ones. With 95 seconds at difficulty 2,
    // field 2 takes 95 if that is better, while fields 1 and 0 become 1023 only if empty. At
    // difficulty 3 the seconds themselves are dropped, as it has no field, and 2 to 0 are filled.
    for (s32 d = difficulty; d >= 0; d--) {
        fileCheckSaveStageDifficultyTime(&next, stage, d, d == difficulty ? seconds : kFillTime);
    }
    fileOverwriteSaveSlotWithNewSave(old, &next);
}

// True if bit 0 of flag_vex is set or each of the 20 stages has a time at difficulty 2; one
// missing time is enough to refuse.
s32 fileIsVexModeUnlocked(s32 folder) {
    const save_data* s = recordOf(folder);
    if (!s) {
        return 0;
    }
    if (s->flag_vex & 1) {
        return 1;
    }
    for (s32 st = 0; st < kStages; st++) {
        if (fileGetTimeBits(s, st, 2) == 0) {
            return 0;
        }
    }
    return 1;
}

// Rules are tried in order and the first that applies decides, so their order matters: a completed
// stage reports completed before any locking rule, and the debug flags are asked only after the
// progress rules fail.
s32 fileIsStageUnlockedAtDifficulty(s32 folder, s32 stage, s32 difficulty) {
    const bool inRange = static_cast<u32>(stage) < kStages && static_cast<u32>(difficulty) <= kHardest;
    // Tested ahead of the folder, so with everything unlocked even an invalid folder number
    // reports completed.
    if (portAllUnlocked) {
        return inRange ? STAGESTATUS_COMPLETED : STAGESTATUS_LOCKED;
    }
    if (!fileIsFolderValid(folder) || !inRange) {
        return STAGESTATUS_LOCKED;
    }
    const save_data* s = recordOf(folder);
    if (!s) {
        return stage == 0 ? STAGESTATUS_UNLOCKED : debugRule(difficulty);
    }
    if (completedAt(s, stage, difficulty)) {
        return STAGESTATUS_COMPLETED;
    }
    // These pairs are never open to play: stage 18 starts at difficulty 1 and stage 19 at
    // difficulty 2. Returning here also keeps the debug flags from opening them.
    if ((stage == 18 && difficulty == 0) || (stage == 19 && difficulty <= 1)) {
        return STAGESTATUS_LOCKED;
    }
    if (stage == 0) {
        return STAGESTATUS_UNLOCKED;
    }
    // All earlier stages must be done at one and the same difficulty, this one or higher. Stage 5
    // at difficulty 1 opens if stages 0-4 are all done at 1, or all at 2. Once difficulty 3 is
    // open each stage counts as done at 3, so this rule opens the stage at any lower difficulty.
    for (s32 d = difficulty; d <= kHardest; d++) {
        bool all = true;
        for (s32 st = 0; st < stage && all; st++) {
            all = completedAt(s, st, d);
        }
        if (all) {
            return STAGESTATUS_UNLOCKED;
        }
    }
    // Difficulty 3 opens as a whole, so the stage-by-stage rules below must not apply to it.
    if (difficulty == kHardest) {
        return debugRule(difficulty);
    }
    // Ordinary progress: the previous stage done at this difficulty or higher opens the next.
    // Stage 0 has already returned, so stage - 1 is valid; stages 18 and 19 are kept out.
    if (stage <= 17) {
        for (s32 d = difficulty; d <= kHardest; d++) {
            if (completedAt(s, stage - 1, d)) {
                return STAGESTATUS_UNLOCKED;
            }
        }
    }
    bool regularDone = true;
    for (s32 st = 0; st <= 17 && regularDone; st++) {
        regularDone = completedAt(s, st, 0);
    }
    // With stages 0-17 done at difficulty 0, a stage opens one difficulty at a time: stage 4 at
    // difficulty 2 needs stage 4 done at 0 and 1.
    if (regularDone) {
        bool below = true;
        for (s32 d = 0; d < difficulty && below; d++) {
            below = completedAt(s, stage, d);
        }
        if (difficulty == 0 || below) {
            return STAGESTATUS_UNLOCKED;
        }
    }
    return debugRule(difficulty);
}

void fileGetHighestStageDifficultyCompletedForFolder(s32 folder, s32* stage, s32* difficulty) {
    *stage = -1;
    *difficulty = -1;
    const save_data* s = recordOf(folder);
    if (!s) {
        return;
    }
    // Difficulty outranks stage: stage 2 at difficulty 1 beats stage 10 at difficulty 0. With
    // difficulty 3 open the result is stage 19, difficulty 3 at once.
    for (s32 d = kHardest; d >= 0; d--) {
        for (s32 st = kStages - 1; st >= 0; st--) {
            if (fileGetSaveStageDifficultyTime(s, st, d) != 0) {
                *stage = st;
                *difficulty = d;
                return;
            }
        }
    }
}

s32 fileGetHighestStageUnlockedForFolder(s32 folder) {
    // A folder without a record answers 0 here, before portAllUnlocked or the debug flags could
    // raise it.
    if (folder != FOLDER_DEMO && !recordOf(folder)) {
        return 0;
    }
    for (s32 st = kStages - 1; st >= 0; st--) {
        for (s32 d = 0; d <= kHardest; d++) {
            if (fileIsStageUnlockedAtDifficulty(folder, st, d) != STAGESTATUS_LOCKED) {
                return st;
            }
        }
    }
    return 0;
}

// Looks at folders 0-3 only, so a loaded demo record does not count.
s32 fileGetHighestStageUnlockedAnyFolder(void) {
    s32 best = 0;
    for (s32 f = 0; f < 4; f++) {
        const s32 st = fileGetHighestStageUnlockedForFolder(f);
        best = st > best ? st : best;
    }
    return best;
}

s32 fileIsCradleCompletedForFolder(s32 folder) {
    return completedAtOneOf(folder, 17, {0, 1, 2});
}
s32 fileIsCradleCompletedAnyFolder(void) {
    return completedAnyFolder(fileIsCradleCompletedForFolder);
}
// Difficulty 3 needs no entry of its own: finishing there fills the times at 2, 1 and 0, so it is
// seen through difficulty 2.
s32 fileIsAztecCompletedOnSecretOrTulmarnForFolder(s32 folder) {
    return completedAtOneOf(folder, 18, {1, 2});
}
s32 check_aztec_completed_any_folder_secret_tulmarn(void) {
    return completedAnyFolder(fileIsAztecCompletedOnSecretOrTulmarnForFolder);
}
s32 fileIsEgyptCompletedOnTulmarnForFolder(s32 folder) {
    return completedAtOneOf(folder, 19, {2});
}
s32 fileIsEgyptCompletedOnTulmarnAnyFolder(void) {
    return completedAnyFolder(fileIsEgyptCompletedOnTulmarnForFolder);
}

s32 fileGetIsCheatUnlocked(const save_data* save, s32 cheat) {
    // The overrides come before the range and null checks, so with either on, any cheat number is
    // reported unlocked.
    if (debugUnlockAll() || portAllUnlocked) {
        return 1;
    }
    if (cheat < 0 || cheat >= kStages || !save) {
        return 0;
    }
    // Bits are counted from the low end of each byte: cheat 13 is byte 1, bit 5.
    return reinterpret_cast<const u8*>(save)[kCheatByte + cheat / 8] >> (cheat % 8) & 1;
}

// Changes only the record given; the caller has to store it, as fileSaveFolderUnlockCheat does.
void fileSetSaveCheatUnlocked(save_data* save, s32 cheat) {
    if (cheat >= 0 && cheat < kStages) {
        bytes(save)[kCheatByte + cheat / 8] |= static_cast<u8>(1 << (cheat % 8));
    }
}

void fileSaveFolderUnlockCheat(s32 folder, s32 cheat) {
    if (folder < 0 || folder > 3 || cheat < 0 || cheat >= kStages) {
        return;
    }
    save_data* old = fileGetSaveForFoldernum(folder);
    // Skips the slot rotation for a cheat already held. While an unlock-all override is on, this
    // returns for any folder with a record, so cheats earned then are not stored.
    if (old && fileGetIsCheatUnlocked(old, cheat)) {
        return;
    }
    save_data next = old ? *old : blankFor(folder);
    fileSetSaveCheatUnlocked(&next, cheat);
    fileOverwriteSaveSlotWithNewSave(old, &next);
}

// Clears the once-per-run state, so the next repair tries to keep a copy again and builds a new
// note.
void saveTestForgetKeptCopy(void) {
    s_keptDamaged = false;
    s_keptNote[0] = '\0';
}
