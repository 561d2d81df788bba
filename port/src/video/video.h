#pragma once
// The video module: the picture, window and comfort settings with their presets and
// migrations, the window start-up and its request queue, the pacing choice, the accessors the
// game reads, and the per-frame side (main-thread event pump, frame bracket on the render
// worker, quit, restart and screenshots).
#include "types.h"

struct Gfx_le;

// ---- settings read by the game (plain values; the registry clamps them) ------------------
extern int portAllUnlocked;      // "Game.AllUnlocked"
extern int portCutContent;       // "Game.CutContent"
extern int portExtendedMpRoster; // "Game.ExtendedMpRoster" (retired)
extern int portQoLXluSort;       // "Game.QoLXluSort"
extern f32 portScreenShakeScale; // "Game.ScreenShakeIntensity"
extern f32 portFovScale;         // "Video.FovScale" / 100 as last applied (1.0 at start)

// ---- start-up (main thread) -------------------------------------------------------------
// The handheld preset: considered once per configuration file, before it is used.
void videoApplyHandheldPreset(void);
// Selects the texture pack named by "Video.TexturePack".
void videoTexPackInit(void);
// Opens the window and the renderer with the settings. 0 on success; 1 (logged) when no
// window or graphics context can be had.
int videoInit(void);

// ---- presets and live changes (options overlay, mods) -----------------------------------
// which 1: "Original console", 0: port defaults. Returns the number of values changed.
int videoApplyPreset(int which);
// 1 while every value equals the preset: 0 the port defaults without the two Kelm keys, 1 the
// "Original console" values with no texture pack, other values the port defaults with all.
int videoPresetIsActive(int which);
// Asks the render worker to apply a changed key at its next frame start.
void videoRequestLiveConfigForKey(const char* key);

// ---- window requests (any thread; run by the main thread's pump) -------------------------
void videoRequestWindowSize(int w, int h);
void videoRequestFullscreen(int on);
void videoRequestCenterWindow(void);
void videoRequestFullscreenMode(int exclusive);
// Queues one request (kind 1 size, 2 fullscreen, 3 centre, 4 fullscreen mode); a full queue
// drops its oldest request.
void winReqPost(int kind, int a, int b);
// Runs the waiting requests in order (main thread).
void videoDrainWindowRequests(void);
// Window queries: zeros / 0 before start; either pointer may be null.
void videoGetWindowSize(int* w, int* h);
void videoGetDesktopSize(int* w, int* h); // 1920 x 1080 when unavailable
int videoIsFullscreen(void);
// Exit hook: stores the window state into the keys (not for a QF_WINRECT window).
void videoSaveWindowState(void);

// ---- pacing ------------------------------------------------------------------------------
// Chooses cap, interpolation and pacer target (every frame on the render worker, once at start).
void videoApplyFpsCap(void);
// The cap "automatic" stands for on this display.
int videoAutoFpsCap(void);
// 1 when the window backend's own frame limiter must stay off.
int portOwnsPresentationCadence(void);
// Interpolated presents per second, 0 when interpolation is off.
int videoInterpHz(void);
int videoInterpVSync(void);
int videoVSyncOn(void);
// The display's whole refresh rate and the swap interval; -1 each without a window.
void videoInterpInfo(int* refreshHz, int* swapInterval);

// ---- accessors read by the game ----------------------------------------------------------
int portCrosshairPersistent(void);
// 1 when the player chose to hide the crosshair.
int portCrosshairHide(void);
int portCrosshairStyle(void);
f32 portCrosshairScale(void);
void portCrosshairTint(s32* r, s32* g, s32* b);
// Rewrites the crosshair's two commands for its opacity and colour (null: nothing).
void portCrosshairApplyTintCombine(Gfx_le* cmds);
void portCrosshairPreview(s32* r, s32* g, s32* b);
s32 portHudScalePercent(void);
// The window's aspect for native widescreen (0.5-4), else 0.
f32 portNativeAspect(void);
f32 portScaleFovY(f32 fovy, s32 isTitleScreen);
f32 portFovYScaleFactor(void);
f32 portFovHorizDegrees(s32 pct);
f32 portLodScaleOwnFov(void);
f32 portDrawDistanceMultiplier(void);
f32 portFogDistanceMultiplier(void);
f32 portLodDistanceMultiplier(void);
f32 portRoomPoolScale(void);
int portAIWideView(void);
// "Game.BodiesStay": dead characters neither fade nor are released.
int portBodiesStay(void);
// "Game.NoTolvHitstun": the player keeps firing while hit (one player).
int portNoTolvHitstun(void);
// "Game.EndlessDeathCam": the one-player death camera runs until a button is pressed.
int portEndlessDeathCam(void);
// "Game.NoHitstun": a hit that does not kill plays no injury reaction.
int portNoHitstun(void);
// "Game.NoKnockback": deaths avoid knock-back animations and push nobody.
int portNoKnockback(void);
// "Game.NoHitFlash": hits tint the player's view with no colour.
int portNoHitFlash(void);
// "Game.NoTolvKnockback": hits do not push the player.
int portNoTolvKnockback(void);
// "Game.NoDamageSound": hits on the player play no sound.
int portNoDamageSound(void);
void portBodiesStayDetached(s32 oldnum);

// ---- per-frame side ----------------------------------------------------------------------
// One pump of window and input events (main thread, about once a millisecond). Ends the
// process with 0 once a quit was requested and the render worker has parked (or 1,999 ms).
void videoPumpEvents(void);
// The three steps of one game frame (render worker); nothing before video has started.
void videoStartFrame(void);
void videoSubmitCommands(const Gfx_le* cmds);
void videoEndFrame(void);
// One interpolated present of stored slot `slot` (0-7): parks on a pending quit, shows the slot
// through the renderer with the VSync setting, lets frame dumps name the slot, counts a present.
void videoInterpPresent(int slot);
// Split-screen and stage bookkeeping before a list is drawn.
void videoSyncSplitScreen(void);
// Parks the render worker for exit: never returns.
[[noreturn]] void videoRenderPark(void);
[[noreturn]] void videoRenderParkIdle(void);
int videoQuitRequested(void);
// Any thread. Logged once; the restart also marks a relaunch for the exit hook.
void videoRequestQuit(const char* why);
void videoRequestRestart(const char* why);
int videoRestartRequested(void);
// A screenshot into `path` at the next swap (at most 259 characters kept).
void videoShotTo(const char* path);
// A screenshot at the next swap into "screenshots/shot_%03d.png".
void videoRequestScreenshot(void);
f32 videoGetFPS(void);
u32 videoGetFrameCount(void);
s32 videoGetNativeWidth(void);
s32 videoGetNativeHeight(void);
int videoIsPal(void);
void videoGetOutputRectFrac(double* x0, double* y0, double* x1, double* y1);
// Pass-throughs to the renderer (render worker, or before it exists).
void videoUpdateNativeResolution(s32 w, s32 h);
s32 videoCreateFramebuffer(u32 w, u32 h, s32 upscale, s32 autoresize);
void videoCopyFramebuffer(s32 dst, s32 src, s32 left, s32 top);
// Empties the renderer's texture cache before the next frame (the stage load calls it on the
// game thread; the render worker does it at its next frame start).
void videoResetTextureCache(void);
// Exit path.
void videoTeardownForExit(void);
void videoDestroy(void);
