#pragma once
// The stage's spine: the stage load, the three per-frame entry points the main loop calls (the
// logic tick, the move step of each player and the render pass), the teardown, the stage
// clocks, the controls lock, the idle rule and the stage and difficulty selection.
#include "PR/gbi_types.h"
#include "game/stage/levelid.h"
#include "types.h"

struct ALSoundState;

// ---- state ----
extern s32 g_CurrentStageToLoad;
extern DIFFICULTY g_SelectedDifficulty;
extern s32 g_ControlsLockedFlag;
extern s32 g_ClockTimer;          // ticks this frame; 0 while locked, paused or frozen
extern s32 g_GlobalTimer;         // sum of g_ClockTimer since the stage began
extern f32 g_GlobalTimerDelta;    // the frame's time step (x 1.2 in the 50 Hz program)
extern f32 g_JP_GlobalTimerDelta; // the same, never scaled
extern s32 D_80048380;            // frames neither locked nor paused
extern s32 D_80048394;            // stage ticks, idle included
extern f32 g_CurrentMultiPlayerSec;
extern s32 D_800483A8;              // ticks since power-on, idle included
extern f32 g_CurrentMultiPlayerMin; // D_800483A8 in seconds
extern s32 D_800483B0;              // stage ticks while not idle (the mission time)
extern f32 g_StageTimeSec;
extern s32 D_800483B8; // power-on ticks while not idle
extern f32 g_PowerOnTimeSec;
extern s32 D_80048390;                      // ticks since the last press on controller 1
extern s32 D_80048388;                      // idle flag
extern s32 g_MpTime;                        // multiplayer time limit in ticks; 0 or less: none
extern s32 g_MpPoint;                       // multiplayer point limit; 0 or less: none
extern ALSoundState* g_MpSoundStateRelated; // the final-countdown sound
extern s32 D_800483C0;                      // rooms and props are drawn
extern u32* ptr_font_DL;
extern u32 ptr_font_DL_size; // bytes of the copy
extern s32 musictrack1_playing;
extern s32 lvl_c_debug_notice_list;

// The two fixed lists every frame calls before anything is drawn (data tables of the region).
extern Gfx_le dlFastPipelineSetup[];
extern Gfx_le dlBasicGeometry[]; // the basic geometry mode, before the front end's folder models
extern Gfx_le dlZBufferGeometry[];

// Cartridge addresses of the font display-list segment (data tables of the region).
extern const u32 _fontdlSegmentRomStart;
extern const u32 _fontdlSegmentRomEnd;

// ---- lifecycle and frame ----
void lvInit(void);
void lvlStageLoad(s32 stage);
void lvlManageMpGame(void);
void lvlViewMoveTick(void);
Gfx_le* lvlRender(Gfx_le* gdl);
void lvlUnloadStageTextData(void);

// ---- queries and settings ----
s32 lvlGetCurrentStageToLoad(void);
void lvlSetControlsLockedFlag(s32 locked);
s32 lvlGetControlsLockedFlag(void);
DIFFICULTY lvlGetSelectedDifficulty(void);
void lvlSetSelectedDifficulty(DIFFICULTY difficulty);
void lvlSetMpTime(s32 ticks);
void lvlSetMpPoint(s32 points);
f32 lvlGetCurrentMultiPlayerSec(void);
f32 lvlGetCurrentMultiPlayerMin(void);
f32 lvlGetStageTimeSec(void);
f32 lvlGetPowerOnTimeSec(void);
s32 sub_GAME_7F0BD8F0(void);
void sub_GAME_7F0BD8FC(s32 on);

// ---- music helpers of the main track ----
void lvlPlayMusicTrack1(s32 track);
void lvlPlayRandomMusicTrack1(void);
void lvlMusicAppendPlaySoloDeathShort(void);
void lvlMusicAppendPlayEndTheme(void);
void lvlMusicPlayStageTrackOrRandom(void);

// ---- teardown steps, in the order the teardown runs them ----
void cleanupGuardData(void);
void cleanupObjectSounds(void);
void cleanupExplosions(void);
void cleanup_window_pieces(void);
void cleanup_REMOVED_(void);
void cleanupAlarms(void);
void cleanupObjects(void);
// cleanupObjectives (game/stage/objective.h) runs here.
void cleanupSFXRelated(void);
void cleanupplayersoundrelated(void);

// The title-stage start-up shortcuts (QF_STARTMP, QF_STARTDEMO, QF_STARTCAST, QF_STARTMENU,
// "Game.SkipIntro"), read from the environment each time. Lines go to standard error.
void lvlTitleShortcuts(void);
