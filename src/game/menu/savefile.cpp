// Stand-in for the save folders (slots, folders, the boot check): the boot check's two reads,
// the slots kept in memory and the slot calls of the save-file settings.
#include "game/menu/savefile.h"

#include "game/stage/standin_trace.h"

#include <atomic>
#include <cstring>

#include "audio/music.h"
#include "PR/os_hw.h"
#include "game/menu/game_settings.h"
#include "game/menu/savefile_crc.h"

save_data saves[6];

namespace {
u8 s_header[32];
std::atomic<bool> s_loaded{false};
u16 s_musicVolume = 0x7FFF;

constexpr u8 kSlotFree = 0x80;

u8* bytesOf(save_data* s) {
    return reinterpret_cast<u8*>(s);
}

// The record every emptied or new slot starts from.
save_data blankRecord() {
    save_data s{};
    s.completion_bitflags = kSlotFree;
    s.music_vol = 0xFF;
    s.sfx_vol = 0xFF;
    s.options = 0x002A;
    return s;
}

bool checksumsMatch(save_data* s) {
    u32 c1 = 0;
    u32 c2 = 0;
    fileComputeCRC(bytesOf(s) + 8, bytesOf(s) + sizeof(save_data), &c1, &c2);
    return static_cast<u32>(s->chksum1) == c1 && static_cast<u32>(s->chksum2) == c2;
}
// The slots are answered from the image only: a query before the boot check reads it first,
// so nothing is ever written over a save that was not looked at.
void loadOnce() {
    if (!s_loaded.load(std::memory_order_acquire)) {
        fileValidateSaves();
    }
}
} // namespace

void fileValidateSaves(void) {
    osEepromLongRead(nullptr, 0, s_header, sizeof s_header);
    osEepromLongRead(nullptr, 4, bytesOf(&saves[0]), 5 * sizeof(save_data));
    for (s32 i = 0; i < 5; i++) {
        if (!checksumsMatch(&saves[i])) {
            saves[i] = blankRecord();
        }
    }
    s_loaded.store(true, std::memory_order_release);
}

save_data* fileGetSaveForFoldernum(s32 folder) {
    standinNoteArg("fileGetSaveForFoldernum", folder);
    loadOnce();
    for (s32 i = 0; i < 5; i++) {
        const u8 f = saves[i].completion_bitflags;
        if (!(f & kSlotFree) && (f & 7) == folder) {
            return &saves[i];
        }
    }
    return nullptr;
}

s32 fileWriteSave(save_data* save) {
    const ptrdiff_t i = save - saves;
    if (i < 0 || i > 4) {
        return -1;
    }
    fileGenerateCRC(bytesOf(save) + 8, bytesOf(save) + sizeof(save_data), save);
    return osEepromLongWrite(nullptr, static_cast<u8>(4 + 12 * i), bytesOf(save), sizeof(save_data));
}

s32 fileGetSaveFlagDoReset_any_folder(void) {
    loadOnce();
    for (s32 i = 0; i < 5; i++) {
        if (saves[i].completion_bitflags & kSlotFree) {
            return i;
        }
    }
    return -1;
}

void fileBuildWriteNewSave(s32 folder) {
    const s32 slot = fileGetSaveFlagDoReset_any_folder();
    if (slot < 0) {
        return;
    }
    saves[slot] = blankRecord();
    saves[slot].completion_bitflags = static_cast<u8>(folder & 7);
    fileWriteSave(&saves[slot]);
}

s32 fileGamePakProbe(void) {
    return osEepromProbe(nullptr);
}

void fileSaveSettingsForFolder(save_data* save) {
    save->music_vol = static_cast<u8>(get_mTrack2Vol() >> 7);
    save->sfx_vol = static_cast<u8>(call_sndGetSfxSlotFirstNaturalVolume() >> 7);
    u16 o = 0;
    o |= get_cur_player_look_vertical_inverted() ? 0x0001 : 0;
    o |= cur_player_get_autoaim() ? 0x0002 : 0;
    o |= cur_player_get_aim_control() ? 0x0004 : 0;
    o |= cur_player_get_sight_onscreen_control() ? 0x0008 : 0;
    o |= cur_player_get_lookahead() ? 0x0010 : 0;
    o |= cur_player_get_ammo_onscreen_setting() ? 0x0020 : 0;
    const s32 screen = cur_player_get_screen_setting();
    o |= screen == 1 ? 0x0040 : 0;
    o |= screen == 2 ? 0x0800 : 0;
    o |= get_screen_ratio() == 1 ? 0x0080 : 0;
    o |= static_cast<u16>((cur_player_get_control_type() & 7) << 8);
    save->options = o;
}

u16 get_mTrack2Vol(void) {
    return s_musicVolume;
}

void set_mTrack2Vol(u16 volume) {
    s_musicVolume = volume;
    musicTrack2ApplySeqpVol(volume);
}
