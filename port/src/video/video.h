#pragma once
// Video settings, the window and its event pump.

extern int portAllUnlocked;      // "Game.AllUnlocked"
extern int portCutContent;       // "Game.CutContent"
extern int portExtendedMpRoster; // "Game.ExtendedMpRoster" (retired)

void videoApplyHandheldPreset(void);
// Selects the texture pack named by "Video.TexturePack".
void videoTexPackInit(void);
// Empties the renderer's texture cache before the next frame (called by the stage load on the
// game thread; the render worker does it at its next frame start).
void videoResetTextureCache(void);
int videoInit(void);
// Asks for an orderly exit (logged once); the main thread's pump ends the process with 0.
void videoRequestQuit(const char* why);
int videoQuitRequested(void);
void videoPumpEvents(void);
void videoSaveWindowState(void);
void videoTeardownForExit(void);
void videoDestroy(void);
int videoRestartRequested(void);
// 1 while the preset `preset` (1: "Original console") is the active one.
int videoPresetIsActive(int preset);
