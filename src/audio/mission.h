#pragma once
// Mission music: the stage's music situation as one of seven states, each change turned into
// starts, stops and fades of the three music tracks; the stage music table, the random
// themes, and the four timed music slots AI scripts arm.
#include "types.h"

enum MISSION_STATE_ID : s32 {
    MISSION_STATE_0 = 0, // no music
    MISSION_STATE_1,     // main theme
    MISSION_STATE_2,     // action theme
    MISSION_STATE_3,     // watch menu open
    MISSION_STATE_4,     // main theme with ambience
    MISSION_STATE_5,     // action theme with ambience
    MISSION_STATE_6,     // multiplayer death theme
};

struct music_setup {
    s16 stage_id;
    s16 main_music;
    s16 bg_sound;
    s16 xtrack;
};

constexpr s32 MUSIC_SLOT_COUNT = 4;

extern s32 mission_state;
extern s32 stageMusicID;
extern s32 dword_CODE_bss_8008C604;
extern s32 music_slot_active_0[MUSIC_SLOT_COUNT];
extern s32 music_slot_minutes_0[MUSIC_SLOT_COUNT];
extern s32 music_slot_seconds_0[MUSIC_SLOT_COUNT];
extern music_setup music_setup_entries[24];
extern s16 random_tracks[44];

void set_missionstate(MISSION_STATE_ID state);
MISSION_STATE_ID get_mission_state(void);
void sub_GAME_7F0C11FC(s32 stagenum);
void set_missionstate_zero(void);
void sub_GAME_7F0C1310(void);
void sub_GAME_7F0C1340(void);
void sub_GAME_7F0C1288(void);
void sub_GAME_7F0C12CC(void);
void sub_GAME_7F0C1364(void);
// The per-frame slot tick with this frame's ticks (g_ClockTimer).
void reset_all_music_slots(void);
// The same with the ticks given.
void musicSlotsTick(s32 ticks);
void musicPlaySlot(s32 slot, s32 min, s32 sec);
void musicStopSlot(s32 slot);
s32 getmusictrack_or_randomtrack(s32 stage);
s32 musicGetBgTrackForStage(s32 stageID);
s32 musicGetXTrackForStage(s32 stageID);
u16 sub_GAME_7F0C0BF0(void);
u16 sub_GAME_7F0C0C10(void);
