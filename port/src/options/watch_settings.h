#pragma once
// The save-file settings the options overlay edits (volumes, look and aim switches, sight, ammo,
// control style): read for display, queued during a mission, staged in the front end, and
// applied and persisted by the game thread only.

enum WatchSettingField : int {
    WATCH_SETTING_MUSIC = 0,
    WATCH_SETTING_FX = 1,
    WATCH_SETTING_LOOK = 2,
    WATCH_SETTING_AUTOAIM = 3,
    WATCH_SETTING_AIMCONTROL = 4,
    WATCH_SETTING_SIGHT = 5,
    WATCH_SETTING_LOOKAHEAD = 6,
    WATCH_SETTING_AMMO = 7,
    WATCH_SETTING_CONTROL = 8,
    WATCH_SETTING_COUNT = 9,
};

// The field of a save-file setting key ("Tolv.Music" ...), or -1.
int watchSettingsFieldForKey(const char* key);
// Whether edits have a target: the chosen profile (front end) or the played folder (mission).
int watchSettingsAvailable(void);
// The value shown for a field; 0 above field 8, -1 for the control style without a target.
int watchSettingsRead(int field);
// An edit; `commit` also writes the save file. Any thread but the game thread.
void watchSettingsSet(int field, int value, int commit);
// Re-sets the field's current value with commit (release of a slider, closing the overlay).
void watchSettingsCommit(int field);
// The profile chosen for front-end edits, -1 none.
int watchSettingsFolder(void);
// Mission: the selected folder; front end: the chosen profile; -1 when that folder is not valid.
int watchSettingsActiveFolder(void);
// Steps the chosen profile by `dir` over the valid folders (front end only).
void watchSettingsChooseFile(int dir);
// Whether a folder's save entry holds valid checksums.
int watchSettingsFolderValid(int folder);
// The factory value of a field (0 above field 8).
int watchSettingsBlankValue(int field);
// Mission commands waiting for the game thread.
int watchSettingsQueueCount(void);
// The seat whose control style the overlay edits (clamped to 0-3).
void watchSettingsSetControlSeat(int seat);
// Game thread, after every message from its frame queue: drains and applies the edits.
void watchSettingsGameTick(void);
// Game thread: writes the committed front-end edits into the save file now (the tick does it
// first thing; the reset probe needs its own edits on file before it checks them).
void watchSettingsDrainFront(void);
// Writes one field of the game's settings into the save entry of `folder` (game thread).
void watchSettingsPersistField(int field, int folder);
