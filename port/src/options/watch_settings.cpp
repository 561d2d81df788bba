// Save-file settings edited by the options overlay: the overlay's threads only queue or stage,
// the game thread applies to the game and writes the save file.
#include "options/watch_settings.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "audio/music.h"
#include "base/system.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/menu/frontend.h"
#include "game/menu/game_settings.h"
#include "game/player/player_input.h"
#include "game/menu/savefile.h"
#include "game/menu/savefile_crc.h"
#include "game/player/player.h"
#include "input/input.h"
#include "options/options_draw.h"
#include "options/options_publish.h"
#include "options/options_overlay.h"
#include "options/testaids.h"
#include "options/watch_settings_testhooks.h"

namespace {

// Capacity of each of the two lists. Edits of the same setting are merged, so a list stays far
// below it: with nine fields and a control style per seat, the mission list holds at most 8 + 4 =
// 12 entries.
constexpr int kQueueSize = 128;
// Under MENU_INVALID this stage number still counts as the front end; see inMission().
constexpr s32 kTitleStage = 90;

// One pending edit. The folder is fixed when the edit is queued, so a later change of file can't
// redirect it. The seat matters for the control style alone; front-end edits leave it 0.
struct Command {
    int folder;
    int field;
    int value;
    int commit;
    int seat;
};

// Not recursive: a thread that takes it twice spins forever, so no function may call another one
// that takes the same lock while it holds it.
class SpinLock {
  public:
    void lock() {
        // Acquire here pairs with release in unlock(), so the next holder sees every write made
        // under the lock.
        while (flag_.test_and_set(std::memory_order_acquire)) {
            sysCpuRelax();
        }
    }
    void unlock() { flag_.clear(std::memory_order_release); }

  private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

// Holds the lock to the end of the scope, early returns included. Copying is deleted because a
// copy would unlock a second time.
struct Guard {
    explicit Guard(SpinLock& l) : l_(l) { l_.lock(); }
    ~Guard() { l_.unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    SpinLock& l_;
};

// Indexed by the WATCH_SETTING_ number, as are the two tables below: the position of a match is
// the field that watchSettingsFieldForKey() returns, so all three must keep the same order.
const char* const keys[WATCH_SETTING_COUNT] = {
    "Tolv.Music", "Tolv.FX",        "Tolv.Look", "Tolv.AutoAim", "Tolv.AimControl",
    "Tolv.Sight", "Tolv.LookAhead", "Tolv.Ammo", "Tolv.Control",
};
// The field's place in the options word (0 for the volume bytes).
const u16 bits[WATCH_SETTING_COUNT] = {0, 0, 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0700};
// Handed out by watchSettingsBlankValue(). Volumes are on the game's 0 to 32767 scale, so both are
// full; the rest are switches, with 0 for the control style.
const int blankValues[WATCH_SETTING_COUNT] = {32767, 32767, 0, 1, 0, 1, 0, 1, 0};

// Queue lock: the two command lists and the snapshot.
SpinLock lock;
// Mission edits, a ring starting at head with count entries; the game tick empties it in one go.
Command cmds[kQueueSize];
int head = 0;
int count = 0;
// Front-end edits, a plain array filled from index 0 and emptied by watchSettingsDrainFront().
Command frontCmds[kQueueSize];
int frontCount = 0;
// The values the game held at the last mission tick, with newly queued edits written over them so
// that the overlay shows an edit before the game has applied it.
int snapshot[WATCH_SETTING_COUNT];
// Both the snapshot's validity mark and the target of new mission edits. Outside 0 to 3, reads
// give defaults and edits are refused.
int snapFolder = -1;

// Chooser lock: the chosen profile and the staged front-end edit.
SpinLock uiLock;
// Stays -1 until frontFolder() finds a valid save or the player picks a file.
int chosen = -1;
// Only the entry at stagedField means anything: a new staged edit replaces the previous one as the
// value shown.
int staged[WATCH_SETTING_COUNT];
int stagedField = -1;
int stagedFolder = -1;

// Atomic because the overlay sets it while the game thread reads it for the snapshot, with no lock
// shared between them.
std::atomic<int> controlSeat{0};

// Game thread only.
bool s_blankTried = false;
// Makes the music volume check run once per stage; cleared whenever there is no mission or no
// current player.
bool s_stageStarted = false;
// Limits the look ahead check to one run per mission.
bool s_migrated = false;
// While false, the two remembered values below are stale and the port's setting wins the next
// comparison.
bool s_lookSyncValid = false;
int s_lastPortLook = 0;
int s_lastGameLook = 0;

// Decides which half of this module serves a request: the live game through snapshot and command
// ring, or the save entries through staging and the front list.
bool inMission() {
    const s32 menu = current_menu.load(std::memory_order_relaxed);
    if (menu == MENU_RUN_STAGE) {
        return true;
    }
    // With no menu active, any stage but the title one counts as a mission.
    return menu == MENU_INVALID &&
           std::atomic_ref<s32>(g_StageNum).load(std::memory_order_relaxed) != kTitleStage;
}

s32 selectedFolder() {
    return std::atomic_ref<s32>(selected_folder_num).load(std::memory_order_relaxed);
}

int clampVolume(int v) {
    return std::clamp(v, 0, 32767);
}

// Keeps the top 8 of 15 bits: 32767 gives 255 and 1000 gives 7. Clamping first keeps the result
// within a byte.
u8 volumeByte(int v) {
    return static_cast<u8>(clampVolume(v) >> 7);
}

// Refills the low 7 bits from the byte itself so that full scale survives: 255 gives 32640 + 127 =
// 32767. Shifting back returns the same byte, as with 128, which gives 16448 and then 128 again.
int volumeFromByte(u8 b) {
    return (b << 7) | (b >> 1);
}

// The save entries are read by the overlay's threads and written by the game thread: every
// access of this module takes this lock, never while it holds the queue lock.
std::mutex saveLock;

// The game thread writes the save while holding the lock, and a save-memory write waits for the
// controller poll's hand-shake; the overlay reads from that poll. So only the game thread waits
// for the lock: other readers try it and, while it is taken, answer what they last read.
thread_local bool t_gameThread = false;
// Both caches start at zero, so a reader that finds the lock taken before any successful read gets
// "not valid" and 0.
std::atomic<int> validCache[4];
std::atomic<int> valueCache[4][WATCH_SETTING_COUNT];

// Check ok before touching an entry; the lock is released with the object. The mutex is not
// recursive, so the game thread must not create one while it already holds saveLock.
struct SaveRead {
    SaveRead() : lk(saveLock, std::defer_lock) {
        if (t_gameThread) {
            lk.lock();
            ok = true;
        } else {
            ok = lk.try_lock();
        }
    }
    std::unique_lock<std::mutex> lk;
    bool ok = false;
};

// The folder's entry when its checksums hold, else null (saveLock held).
save_data* validEntry(int folder) {
    if (folder < 0 || folder > 3) {
        return nullptr;
    }
    save_data* s = fileGetSaveForFoldernum(folder);
    if (!s) {
        return nullptr;
    }
    u32 c1 = 0;
    u32 c2 = 0;
    const u8* b = reinterpret_cast<const u8*>(s);
    // The sums start 8 bytes in because the entry begins with the two stored checksums, which
    // can't cover themselves.
    fileComputeCRC(b + 8, b + sizeof(save_data), &c1, &c2);
    return static_cast<u32>(s->chksum1) == c1 && static_cast<u32>(s->chksum2) == c2 ? s : nullptr;
}

// Takes saveLock itself, so call it without that lock. Holding uiLock is fine: the order here is
// uiLock first, then saveLock, and reversing it elsewhere could deadlock.
bool validSave(int folder) {
    SaveRead hold;
    if (folder < 0 || folder > 3) {
        return false;
    }
    if (!hold.ok) {
        return validCache[folder].load(std::memory_order_relaxed) != 0;
    }
    const bool valid = validEntry(folder) != nullptr;
    validCache[folder].store(valid ? 1 : 0, std::memory_order_relaxed);
    return valid;
}

// Reads a field out of a save entry.
int entryValue(const save_data& s, int field) {
    switch (field) {
    case WATCH_SETTING_MUSIC:
        return volumeFromByte(s.music_vol);
    case WATCH_SETTING_FX:
        return volumeFromByte(s.sfx_vol);
    case WATCH_SETTING_CONTROL:
        // Moves bits 8 to 10 down to a style number: 0x0300 becomes 3.
        return (s.options & bits[field]) >> 8;
    default:
        return (s.options & bits[field]) ? 1 : 0;
    }
}

// Stores a field into a save entry; true when the entry changed.
bool putEntryValue(save_data& s, int field, int value) {
    // The old copy lets callers skip the save write when nothing changed. Volumes 1000 and 1001
    // both store byte 7, so going from one to the other writes nothing.
    const save_data before = s;
    if (field == WATCH_SETTING_MUSIC) {
        s.music_vol = volumeByte(value);
    } else if (field == WATCH_SETTING_FX) {
        s.sfx_vol = volumeByte(value);
    } else if (field == WATCH_SETTING_CONTROL) {
        // Clears the three style bits before setting the new ones: style 5 becomes 0x0500, and an
        // out-of-range 9 is stored as 7.
        s.options =
            static_cast<u16>((s.options & ~bits[field]) | ((std::clamp(value, 0, 7) << 8) & bits[field]));
    } else if (value > 0) {
        s.options = static_cast<u16>(s.options | bits[field]);
    } else {
        s.options = static_cast<u16>(s.options & ~bits[field]);
    }
    return memcmp(&before, &s, sizeof s) != 0;
}

// Copies only this field's byte or bits from `from` into `to`; true when `to` changed.
bool copyField(save_data& to, const save_data& from, int field) {
    const save_data before = to;
    if (field == WATCH_SETTING_MUSIC) {
        to.music_vol = from.music_vol;
    } else if (field == WATCH_SETTING_FX) {
        to.sfx_vol = from.sfx_vol;
    } else {
        // Bits of other fields in `to` stay as they are, even where `from` differs.
        to.options = static_cast<u16>((to.options & ~bits[field]) | (from.options & bits[field]));
    }
    return memcmp(&before, &to, sizeof to) != 0;
}

// Picks a file once and keeps it: the game's selected folder if its save is valid, else the lowest
// valid one. With none valid it returns -1 and searches again next time. Takes uiLock, so callers
// must not hold it.
int frontFolder() {
    Guard g(uiLock);
    // A file already chosen is not checked again here, so callers that need a valid save still ask
    // validSave().
    if (chosen < 0) {
        const int sel = selectedFolder();
        if (validSave(sel)) {
            chosen = sel;
        } else {
            for (int f = 0; f < 4; f++) {
                if (validSave(f)) {
                    chosen = f;
                    break;
                }
            }
        }
    }
    return chosen;
}

// Caller holds uiLock. The staged values may stay behind, since they count only with a matching
// field and folder.
void clearStaging() {
    stagedField = -1;
    stagedFolder = -1;
}

// Front-end write of one field into a folder's entry (game thread).
void saveFrontField(int field, int value, int folder) {
    // Held from the checksum test through the write, so that no reader in this module sees a
    // half-changed entry.
    std::lock_guard<std::mutex> hold(saveLock);
    save_data* s = validEntry(folder);
    if (!s) {
        sysLogPrintf(LOG_WARNING, "watchsettings: save field %d in Tolv file %d: no valid save (CRC?)", field,
                     folder + 1);
        return;
    }
    // Tested before the entry is touched: otherwise a failed save would leave the edit in memory
    // with checksums that no longer match.
    if (!fileGamePakProbe()) {
        sysLogPrintf(LOG_WARNING,
                     "watchsettings: save field %d in Tolv file %d: EEPROM absent, edit not saved", field,
                     folder + 1);
        return;
    }
    if (putEntryValue(*s, field, value)) {
        fileWriteSave(s);
        sysLogPrintf(LOG_INFO, "watchsettings: persisted field %d in Tolv file %d", field, folder + 1);
    }
}

// An entry never played with the old factory options (look ahead on) gets look ahead off.
void lookAheadMigration() {
    if (s_migrated) {
        return;
    }
    // Set before the tests, so an entry that fails them is not examined again on each tick of the
    // mission.
    s_migrated = true;
    const int folder = selectedFolder();
    std::lock_guard<std::mutex> hold(saveLock);
    save_data* s = validEntry(folder);
    // 0x3A is 0x20 + 0x10 + 0x08 + 0x02: ammo, look ahead, sight and auto aim on, everything else
    // off. Any other options, or any sign of progress, leaves the entry alone.
    if (!s || s->options != 0x3A || s->flag_vex != 0 || s->unlocked_cheats_1 != 0 ||
        s->unlocked_cheats_2 != 0 || s->unlocked_cheats_3 != 0) {
        return;
    }
    for (u8 t : s->times) {
        if (t != 0) {
            return;
        }
    }
    if (!fileGamePakProbe()) {
        return;
    }
    // 0x3A becomes 0x2A; the other three switches stay on.
    s->options = static_cast<u16>(s->options & ~0x0010);
    fileWriteSave(s);
    sysLogPrintf(
        LOG_INFO,
        "watchsettings: Tolv file %d is untouched and has the old factory options; Look ahead set off "
        "(D559)",
        folder + 1);
    // The live option is separate from the save entry, and it is what takeSnapshot() shows.
    if (getPlayerCount() == 1) {
        cur_player_set_lookahead(0);
    }
}

// The control style of a seat, -1 without such a player.
int seatControlStyle(int seat) {
    const s32 players = getPlayerCount();
    if (seat < 0 || seat > 3) {
        return -1;
    }
    // A single player is read through the current-player getter, several through their own
    // pointers, where an empty seat gives -1.
    if (players == 1) {
        return seat == 0 ? cur_player_get_control_type() : -1;
    }
    const player* p = g_playerPointers[seat];
    return p ? p->cur_player_control_type_0 : -1;
}

// Game thread. Puts the value into the running game first and persists afterwards; a return inside
// the switch therefore also skips the save.
void applyCommand(const Command& c) {
    switch (c.field) {
    case WATCH_SETTING_MUSIC: {
        // Clamped before narrowing: 70000 cast straight to 16 bits would wrap to 4464.
        const u16 v = static_cast<u16>(clampVolume(c.value));
        set_mTrack2Vol(v);
        musicTrack1ApplySeqpVol(v);
        break;
    }
    case WATCH_SETTING_FX:
        sub_GAME_7F0A91A0(static_cast<u16>(clampVolume(c.value)));
        break;
    case WATCH_SETTING_LOOK:
        set_cur_player_look_vertical_inverted(c.value > 0);
        break;
    case WATCH_SETTING_AUTOAIM:
        cur_player_set_autoaim(c.value > 0);
        break;
    case WATCH_SETTING_AIMCONTROL:
        cur_player_set_aim_control(c.value > 0);
        break;
    case WATCH_SETTING_SIGHT:
        cur_player_set_sight_onscreen_control(c.value > 0);
        break;
    case WATCH_SETTING_LOOKAHEAD:
        cur_player_set_lookahead(c.value > 0);
        break;
    case WATCH_SETTING_AMMO:
        cur_player_set_ammo_onscreen_setting(c.value > 0);
        break;
    case WATCH_SETTING_CONTROL: {
        const int style = std::clamp(c.value, 0, 7);
        if (getPlayerCount() == 1) {
            if (c.seat != 0) {
                return;
            }
            cur_player_set_control_type(style);
        } else {
            player* p = c.seat >= 0 && c.seat <= 3 ? g_playerPointers[c.seat] : nullptr;
            if (!p) {
                return;
            }
            // The last argument scales with the style: style 3 gives -30, or -42 when
            // j_text_trigger is set.
            playerStoreControlStyle(p, style, (j_text_trigger ? -14 : -10) * style);
            sysLogPrintf(LOG_INFO, "watchsettings: seat %d control style %d", c.seat, style);
            if (c.seat != 0) {
                return; // only seat 0's style is kept in the save file
            }
        }
        break;
    }
    default:
        return;
    }
    // Must come after the setter: the persist step takes the value back from the game, not from
    // the command, so the other order would save the old one.
    if (c.commit) {
        watchSettingsPersistField(c.field, c.folder);
    }
}

// Game thread, with a current player. The values are gathered into a local array first, so the
// spin lock covers just the copy.
void takeSnapshot() {
    int v[WATCH_SETTING_COUNT];
    v[WATCH_SETTING_MUSIC] = get_mTrack2Vol();
    v[WATCH_SETTING_FX] = call_sndGetSfxSlotFirstNaturalVolume();
    v[WATCH_SETTING_LOOK] = get_cur_player_look_vertical_inverted() ? 1 : 0;
    v[WATCH_SETTING_AUTOAIM] = cur_player_get_autoaim() ? 1 : 0;
    v[WATCH_SETTING_AIMCONTROL] = cur_player_get_aim_control() ? 1 : 0;
    v[WATCH_SETTING_SIGHT] = cur_player_get_sight_onscreen_control() ? 1 : 0;
    v[WATCH_SETTING_LOOKAHEAD] = cur_player_get_lookahead() ? 1 : 0;
    v[WATCH_SETTING_AMMO] = cur_player_get_ammo_onscreen_setting() ? 1 : 0;
    v[WATCH_SETTING_CONTROL] = seatControlStyle(controlSeat.load(std::memory_order_relaxed));
    const int folder = selectedFolder();
    Guard g(lock);
    // Values and folder change under one lock, so a reader can't pair a new folder with old
    // values.
    memcpy(snapshot, v, sizeof snapshot);
    snapFolder = folder;
}

void invalidateSnapshot() {
    Guard g(lock);
    snapFolder = -1;
}

} // namespace

// A null or unknown key gives -1, which the read and set functions treat as out of range.
int watchSettingsFieldForKey(const char* key) {
    for (int f = 0; key && f < WATCH_SETTING_COUNT; f++) {
        if (strcmp(key, keys[f]) == 0) {
            return f;
        }
    }
    return -1;
}

int watchSettingsAvailable(void) {
    if (inMission()) {
        Guard g(lock);
        return snapFolder >= 0 && snapFolder <= 3;
    }
    return validSave(frontFolder());
}

// Answers from the snapshot in a mission. In the front end a staged edit comes first, then the
// save entry. The control style has no front-end value and reads as -1.
int watchSettingsRead(int field) {
    if (field < 0 || field >= WATCH_SETTING_COUNT) {
        return 0;
    }
    if (inMission()) {
        Guard g(lock);
        if (snapFolder < 0 || snapFolder > 3) {
            return field == WATCH_SETTING_CONTROL ? -1 : 0;
        }
        return snapshot[field];
    }
    if (field == WATCH_SETTING_CONTROL) {
        return -1;
    }
    const int folder = frontFolder();
    {
        Guard g(uiLock);
        // The folder must match too, or an edit staged for one file would show up under another.
        if (stagedField == field && stagedFolder == chosen && staged[field] >= 0) {
            return staged[field];
        }
    }
    if (folder < 0 || folder > 3) {
        return 0;
    }
    SaveRead hold;
    if (!hold.ok) {
        return valueCache[folder][field].load(std::memory_order_relaxed);
    }
    const save_data* s = validEntry(folder);
    const int v = s ? entryValue(*s, field) : 0;
    valueCache[folder][field].store(v, std::memory_order_relaxed);
    return v;
}

// Callable from any thread. It only records the edit; the game thread applies it on a later tick.
void watchSettingsSet(int field, int value, int commit) {
    if (field < 0 || field >= WATCH_SETTING_COUNT) {
        return;
    }
    if (inMission()) {
        const int seat = controlSeat.load(std::memory_order_relaxed);
        Guard g(lock);
        if (snapFolder < 0 || snapFolder > 3) {
            return;
        }
        // A pending edit of the same setting is updated in place, and commit sticks once set.
        // Dragging a volume through 100 and 200 and then committing 200 leaves one command: 200,
        // commit 1. Control styles of different seats stay separate.
        for (int k = 0; k < count; k++) {
            Command& c = cmds[(head + k) % kQueueSize];
            if (c.field == field && (field != WATCH_SETTING_CONTROL || c.seat == seat)) {
                c.value = value;
                c.commit |= commit;
                snapshot[field] = value;
                return;
            }
        }
        if (count == kQueueSize) {
            sysLogPrintf(LOG_WARNING, "watchsettings: command queue full; edit not applied");
            return;
        }
        cmds[(head + count) % kQueueSize] = Command{snapFolder, field, value, commit, seat};
        count++;
        snapshot[field] = value;
        return;
    }
    if (field == WATCH_SETTING_CONTROL) {
        return;
    }
    // Front-end path. The folder is looked up before uiLock is taken below, because frontFolder()
    // takes that lock itself.
    const int folder = frontFolder();
    if (!validSave(folder)) {
        return;
    }
    {
        Guard g(uiLock);
        staged[field] = value;
        stagedField = field;
        stagedFolder = folder;
    }
    // A plain stage shows an uncommitted edit while the overlay is closed (the file-select
    // arrows). Anything bound for the save file goes to the game thread, whatever thread
    // this is, so that save writes never race each other.
    if (!optionsOverlayIsOpen() && !commit) {
        return;
    }
    Guard g(lock);
    Command* c = nullptr;
    // Merged by folder as well as field, so edits meant for two files both survive.
    for (int k = 0; k < frontCount; k++) {
        if (frontCmds[k].folder == folder && frontCmds[k].field == field) {
            c = &frontCmds[k];
            break;
        }
    }
    if (!c) {
        if (frontCount == kQueueSize) {
            sysLogPrintf(LOG_WARNING, "watchsettings: front command queue full; edit not applied");
            return;
        }
        // The new entry starts uncommitted; the shared lines below fill in value and commit for
        // new and merged entries alike.
        c = &frontCmds[frontCount++];
        *c = Command{folder, field, value, 0, 0};
    }
    c->value = value;
    c->commit |= commit;
}

// Queues the value now shown again, this time marked for saving. In the front end it does nothing
// unless this very field is staged for the current file, so leaving an untouched row writes
// nothing.
void watchSettingsCommit(int field) {
    if (field < 0 || field >= WATCH_SETTING_COUNT) {
        return;
    }
    if (inMission()) {
        if (!watchSettingsAvailable()) {
            sysLogPrintf(LOG_WARNING, "watchsettings: commit dropped, no active Tolv target (field %d)",
                         field);
            return;
        }
    } else {
        const int folder = frontFolder();
        Guard g(uiLock);
        if (stagedField != field || stagedFolder != folder) {
            return;
        }
    }
    // Called after the guard above has gone out of scope, since both functions may take uiLock
    // themselves.
    watchSettingsSet(field, watchSettingsRead(field), 1);
}

// The raw choice, without the search frontFolder() makes; -1 before the first pick.
int watchSettingsFolder(void) {
    Guard g(uiLock);
    return chosen;
}

// In a mission the file is the game's own selection, not the overlay's choice.
int watchSettingsActiveFolder(void) {
    const int folder = inMission() ? selectedFolder() : frontFolder();
    return validSave(folder) ? folder : -1;
}

void watchSettingsChooseFile(int dir) {
    if (inMission()) {
        sysLogPrintf(LOG_INFO, "watchsettings: choose-file in a stage context; ignored");
        return;
    }
    int pick;
    {
        Guard g(uiLock);
        int f = chosen < 0 ? 0 : chosen;
        for (int step = 0; step < 4; step++) {
            // Adding 4 before the second remainder keeps the index positive: from 0 with dir -1,
            // -1 % 4 is -1, then 3. If no file is valid, four single steps end where they began.
            f = ((f + dir) % 4 + 4) % 4;
            if (validSave(f)) {
                break;
            }
        }
        chosen = f;
        // The staged value belonged to the file being left. Edits already queued carry their own
        // folder and are still saved there.
        clearStaging();
        pick = chosen;
    }
    sysLogPrintf(LOG_INFO, "watchsettings: selected save file %d", pick + 1);
}

int watchSettingsFolderValid(int folder) {
    return validSave(folder) ? 1 : 0;
}

int watchSettingsBlankValue(int field) {
    return field >= 0 && field < WATCH_SETTING_COUNT ? blankValues[field] : 0;
}

// Counts mission commands only, not the front-end list.
int watchSettingsQueueCount(void) {
    Guard g(lock);
    return count;
}

void watchSettingsSetControlSeat(int seat) {
    controlSeat.store(std::clamp(seat, 0, 3), std::memory_order_relaxed);
}

// Takes saveLock, so callers must not hold it. The value saved is the game's current one; there
// must be a current player.
void watchSettingsPersistField(int field, int folder) {
    if (!std::atomic_ref<player*>(g_CurrentPlayer).load(std::memory_order_relaxed)) {
        sysLogPrintf(LOG_INFO, "watchsettings: persist field %d skipped: no current player", field);
        return;
    }
    if (field == WATCH_SETTING_CONTROL && getPlayerCount() != 1) {
        return;
    }
    std::lock_guard<std::mutex> hold(saveLock);
    save_data* s = validEntry(folder);
    if (!s) {
        sysLogPrintf(LOG_WARNING, "watchsettings: persist field %d in Tolv file %d: no valid save (CRC?)",
                     field, folder + 1);
        return;
    }
    if (!fileGamePakProbe()) {
        sysLogPrintf(LOG_WARNING,
                     "watchsettings: persist field %d in Tolv file %d: EEPROM absent, edit not saved", field,
                     folder + 1);
        return;
    }
    // The game's settings go into a scratch copy and one field is taken from it. Filling the real
    // entry directly could also save other settings that were changed but not committed.
    save_data fromGame = *s;
    fileSaveSettingsForFolder(&fromGame);
    if (copyField(*s, fromGame, field)) {
        fileWriteSave(s);
        sysLogPrintf(LOG_INFO, "watchsettings: persisted field %d in Tolv file %d", field, folder + 1);
    }
}

// The list is copied and emptied under the queue lock, then saved without it, because saveLock
// must not be taken while that lock is held.
void watchSettingsDrainFront(void) {
    Command front[kQueueSize];
    int nFront;
    {
        Guard g(lock);
        nFront = frontCount;
        std::copy(frontCmds, frontCmds + nFront, front);
        frontCount = 0;
    }
    for (int k = 0; k < nFront; k++) {
        const Command& c = front[k];
        // Uncommitted edits are dropped from the list, but the staged value keeps showing them.
        if (!c.commit || c.field == WATCH_SETTING_CONTROL) {
            continue;
        }
        saveFrontField(c.field, c.value, c.folder);
        Guard g(uiLock);
        // Staging ends only if it still holds the value just handled. If 200 was being saved while
        // the player moved on to 300, the 300 stays on screen.
        if (stagedFolder == c.folder && stagedField == c.field && staged[c.field] == c.value) {
            clearStaging();
        }
    }
}

void watchSettingsGameTick(void) {
    // Must precede the save reads below: it makes SaveRead wait for the lock on this thread
    // instead of answering from the cache.
    t_gameThread = true;
    optionsOverlayGameTick();
    watchSettingsDrainFront();

    // The probes run after the front-end writes, so a probe's "post" line shows them.
    optionsWatchProbeTick(inMission() ? 1 : 0);

    // Front end: forget the per-mission state so the next mission starts afresh, create a save if
    // there is none, and mark the snapshot unusable.
    if (!inMission()) {
        s_lookSyncValid = false;
        s_stageStarted = false;
        s_migrated = false;
        bool anyValid = false;
        for (int f = 0; f < 4; f++) {
            anyValid = anyValid || validSave(f);
        }
        bool slotFree = false;
        // Asks for a free slot only when no folder is valid and no blank file was tried yet.
        // Without a free slot the flag stays clear, so a later tick asks again.
        if (!anyValid && !s_blankTried) {
            std::lock_guard<std::mutex> hold(saveLock);
            slotFree = fileGetSaveFlagDoReset_any_folder() >= 0;
        }
        if (slotFree) {
            s_blankTried = true;
            sysLogPrintf(LOG_INFO, "watchsettings: no valid Tolv save in any folder; building a blank file 1 "
                                   "(fileBuildWriteNewSave)");
            {
                // Scoped so that the lock is released before validSave(0), which takes it again on
                // this thread.
                std::lock_guard<std::mutex> hold(saveLock);
                fileBuildWriteNewSave(0);
            }
            const bool created = validSave(0);
            if (created) {
                Guard g(uiLock);
                chosen = 0;
            }
            sysLogPrintf(created ? LOG_INFO : LOG_WARNING, "watchsettings: blank file 1 %s",
                         created ? "created" : "unavailable (no free slot?)");
        }
        invalidateSnapshot();
        return;
    }

    // The mission has no player yet, so there is nothing to apply edits to; invalidating the
    // snapshot makes new ones refused until there is.
    if (!std::atomic_ref<player*>(g_CurrentPlayer).load(std::memory_order_relaxed)) {
        s_stageStarted = false;
        lookAheadMigration();
        invalidateSnapshot();
        return;
    }

    // Under scheme 0 the game's vertical look inversion is held off on each tick.
    if (inputControlScheme() == 0) {
        if (get_cur_player_look_vertical_inverted()) {
            set_cur_player_look_vertical_inverted(0);
        }
    } else {
        const int port = inputPadLookInvert() ? 1 : 0;
        const int game = get_cur_player_look_vertical_inverted() ? 1 : 0;
        // Two-way sync: whichever side changed since the last tick wins, and the port wins when
        // both did or on the first pass. With both last at 0, a port value of 1 is copied to the
        // game; a game value of 1 alone is copied to the port.
        if (!s_lookSyncValid || port != s_lastPortLook) {
            set_cur_player_look_vertical_inverted(port);
        } else if (game != s_lastGameLook) {
            inputSetPadLookInvert(game);
        }
        s_lookSyncValid = true;
        // Both sides are read again after the copy, so that this tick's own write isn't taken for
        // a change on the next one.
        s_lastPortLook = inputPadLookInvert() ? 1 : 0;
        s_lastGameLook = get_cur_player_look_vertical_inverted() ? 1 : 0;
    }

    lookAheadMigration();

    if (!s_stageStarted) {
        s_stageStarted = true;
        // Brings the playing track to the stored music level at stage start, if they differ.
        if (musicTrack1GetVolume() != get_mTrack2Vol()) {
            musicTrack1ApplySeqpVol(get_mTrack2Vol());
        }
    }

    // Copied out first: applying a committed command takes saveLock, which is not allowed under
    // the queue lock.
    Command mission[kQueueSize];
    int n;
    {
        Guard g(lock);
        n = count;
        for (int k = 0; k < n; k++) {
            mission[k] = cmds[(head + k) % kQueueSize];
        }
        head = 0;
        count = 0;
    }
    const int sel = selectedFolder();
    for (int k = 0; k < n; k++) {
        const Command& c = mission[k];
        // Drops edits queued for a file that is no longer the selected one, or whose save has
        // stopped being valid.
        if (c.folder != sel || c.field < 0 || c.field >= WATCH_SETTING_COUNT || !validSave(c.folder)) {
            continue;
        }
        applyCommand(c);
    }
    // Last, so that the overlay sees the values as the commands left them.
    takeSnapshot();
}

// Clears queues, choice and per-mission flags for a fresh test. The read caches and the thread's
// game-thread mark are kept.
void watchSettingsTestReset(void) {
    {
        Guard g(lock);
        head = 0;
        count = 0;
        frontCount = 0;
        snapFolder = -1;
    }
    {
        Guard g(uiLock);
        chosen = -1;
        clearStaging();
    }
    controlSeat.store(0);
    s_blankTried = false;
    s_stageStarted = false;
    s_migrated = false;
    s_lookSyncValid = false;
}
