// The per-frame side of the video module: the main thread's event pump and orderly exit,
// the frame bracket on the render worker, quit and restart, and the captures taken before
// each swap (screenshots, bursts, frame dumps).
#include "video/video.h"

#include <SDL.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audiohw/audio.h"
#include "base/config.h"
#include "base/system.h"
#include "core/memp.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/present.h"
#include "gfx/interpreter.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx/textures.h"
#include "input/input.h"
#include "kernel/determ_ticks.h"
#include "mods/moddrop.h"
#include "options/camview.h"
#include "options/options_overlay.h"
#include "options/spottour.h"
#include "region.h"
#include "video/render_worker.h"
#include "video/video_internal.h"
#include "game/menu/game_settings.h"

namespace {

// Raised at the end of videoEndFrame, so while a frame is being drawn it holds that frame's
// zero-based number. Atomic because the main thread reads it too.
std::atomic<u32> frames{0};
u32 pumpN = 0;
// Goes from 0 to 1 once and is never cleared. The render worker checks it at the frame start, the
// frame end and each interpolated present, and the event pump checks it before it exits the
// process.
std::atomic<int> s_quitReq{0};
std::atomic<int> s_restartReq{0};
// Set by the worker as the last step of videoRenderPark. The exit path reads it to learn that the
// worker has finished with the GL context.
std::atomic<int> s_parked{0};
std::atomic<int> s_inFrame{0};

// Plain variables, because countPresent runs only on the render worker; other threads read just
// the atomic average.
int fpsNumFrames = 0;
double fpsWindowStart = 0;
std::atomic<float> vidAvgFPS{0.0f};

// The screenshot request and path cross threads; the path is copied under a lock so that a
// request never reads half a path.
std::atomic<int> screenshotReq{0};
std::mutex& s_shotLock = *new std::mutex; // never destroyed: the worker may use it at exit
// An empty string means that no path was asked for, and writeScreenshot then picks a numbered
// name. Read and written under s_shotLock.
char s_shotPath[260];
int shotNum = 0;

std::atomic<int> s_burstReq{0};
// s_burstLeft is above 0 while a burst runs and falls by one with each swap.
int s_burstCount = 0, s_burstIndex = 0, s_burstLeft = 0;
// Set only around gfx_interp_present: the bias corrects the frame number used by captures, and a
// slot of -1 means a plainly drawn frame.
int s_dumpBias = 0;
int s_dumpSlot = -1;
bool s_dumpParsed = false;
// A first frame of -1 turns the dump off; a last frame of -1 leaves the range without an end.
int s_dumpFirst = -1, s_dumpLast = -1, s_dumpStep = 1;
u32 s_presentN = 0;
bool s_frameSwapped = false; // this frame's list was drawn to the window and swapped (render worker)

// -1 means not known yet, and -1000 is meant to match no stage, so that the first stage seen is
// logged.
int s_lastSplit = -1;
int s_lastStage = -1000;

// Tests only that the variable holds some text, so a value of "0" counts as set.
bool envSet(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0';
}

// QF_BURSTCAPTURE: 0 no bursts; a positive number is the length; any other value 12.
int burstLength() {
    // Read once, on the first call from either thread; the language makes this initialisation
    // thread-safe. Only an unset or empty variable gives 0: a value that atoi reads as zero or
    // less, such as "on", gives 12.
    static const int n = [] {
        const char* v = getenv("QF_BURSTCAPTURE");
        if (v == nullptr || v[0] == '\0') {
            return 0;
        }
        const int k = atoi(v);
        return k > 0 ? k : 12;
    }();
    return n;
}

// 0 means no limit; videoEndFrame acts only on values of 1 or more.
int quitFrame() {
    static const int n = [] {
        const char* v = getenv("QF_QUITFRAME");
        return v != nullptr && v[0] != '\0' ? atoi(v) : 0;
    }();
    return n;
}

// The off value is -1 because 0 is a valid frame number.
int shotFrame() {
    static const int n = [] {
        const char* v = getenv("QF_SHOTFRAME");
        return v != nullptr && v[0] != '\0' ? atoi(v) : -1;
    }();
    return n;
}

bool perfStat() {
    static const bool v = envSet("QF_PERFSTAT");
    return v;
}

bool fileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// The result is ignored because the directory often exists already, and mkdir then fails
// harmlessly.
void makeDir(const char* path) {
    mkdir(path, 0755);
}

// The size the renderer took at this frame's start (render worker).
void currentSize(u32* w, u32* h) {
    *w = gfx_current_window_dimensions.width;
    *h = gfx_current_window_dimensions.height;
}

// Averages over windows of at least one second: 60 presents in 1.2 s give 50. A window closes only
// on a present, so the figure stands still while nothing is shown, and the next present averages
// over the whole gap.
void countPresent() {
    fpsNumFrames++;
    const double now = gfx_sdl.get_time();
    if (fpsWindowStart == 0) {
        fpsWindowStart = now;
        return;
    }
    const double elapsed = now - fpsWindowStart;
    if (elapsed >= 1.0) {
        vidAvgFPS.store(static_cast<float>(fpsNumFrames / elapsed));
        fpsNumFrames = 0;
        fpsWindowStart = now;
        if (perfStat()) {
            fprintf(stderr, "PERFSTAT presents=%.1f/s frame=%u\n", static_cast<double>(vidAvgFPS.load()),
                    frames.load());
        }
    }
}

// Runs at the frame start with the context current. The exchange takes all pending bits at once,
// so a setting changed after it keeps its bit for the next frame.
void applyLiveConfig() {
    int mask = liveCfgDirty.exchange(0);
    if (mask == 0) {
        return;
    }
    if ((mask & kLiveTexFilter) != 0 && videoNowMs() - liveCfgFilterTicks.load() < 150) {
        // The filter change empties every cache: wait until the slider has settled.
        liveCfgDirty.fetch_or(kLiveTexFilter);
        // The bit went back into the shared mask for a later frame; clearing it here lets the
        // other changes apply now.
        mask &= ~kLiveTexFilter;
    }
    if ((mask & kLiveVSync) != 0) {
        gfx_sdl.set_swap_interval(s_cfgVSync ? 1 : 0);
    }
    if ((mask & kLiveTexFilter) != 0) {
        videoApplyTexFilter();
    }
    if ((mask & kLiveFovScale) != 0) {
        // The setting is a percentage: 110 becomes 1.1.
        portFovScale = s_cfgFovScale / 100.0f;
    }
    if ((mask & kLiveAnisotropy) != 0) {
        gfx_set_anisotropy_level(s_cfgAnisotropy);
    }
    if ((mask & kLiveSafeArea) != 0) {
        gfx_set_safe_area_crop(s_cfgSafeAreaCrop);
    }
    if ((mask & kLiveTexturePack) != 0) {
        gfx_texture_cache_request_clear();
    }
    // A lone filter change that was put back leaves 0 here, so the waiting frames don't each write
    // a log line.
    if (mask != 0) {
        sysLogPrintf(
            LOG_INFO,
            "video: live config applied mask=%02x (vsync=%d fpscap=%d texfilter=%d fov=%.1f aniso=%d)", mask,
            s_cfgVSync, s_cfgFpsCap, s_cfgTextureFilter, static_cast<double>(s_cfgFovScale), s_cfgAnisotropy);
    }
}

// Mode 1 follows the game's own screen ratio option, 16:9 or 4:3; modes 2 and 3 are fixed at 16:9
// and 21:9 (7:3). Other modes return 0, which names no ratio. Asked for at each frame start, so a
// change shows on the next frame.
float outputAspect() {
    switch (s_cfgAspectMode) {
    case 2:
        return 1.7777778f;
    case 3:
        return 2.3333333f;
    case 1:
        return get_screen_ratio() == 1 ? 1.7777778f : 1.3333334f;
    default:
        return 0.0f;
    }
}

// Accepts "first", "first-last" or "first-last:step". "100-200:10" gives 100, 200 and 10; "100"
// alone dumps every frame from 100 on. A step of zero or less becomes 1. The parsed flag is set
// first, so unreadable text is not tried again at each swap.
void parseDumpRange(const char* v) {
    s_dumpParsed = true;
    if (v == nullptr || v[0] == '\0') {
        return;
    }
    int first = 0, last = 0, step = 1;
    const int n = sscanf(v, "%d-%d:%d", &first, &last, &step);
    if (n < 1) {
        return;
    }
    s_dumpFirst = first;
    s_dumpLast = n >= 2 ? last : -1;
    s_dumpStep = n >= 3 && step > 0 ? step : 1;
    makeDir("ppm");
}

void writeScreenshot() {
    char path[300];
    bool requested = false;
    {
        // The path is taken and cleared under the lock, so the slow file write runs outside it and
        // the next plain request gets a numbered name again.
        std::lock_guard<std::mutex> lk(s_shotLock);
        if (s_shotPath[0] != '\0') {
            snprintf(path, sizeof path, "%s", s_shotPath);
            s_shotPath[0] = '\0';
            requested = true;
        }
    }
    makeDir("screenshots");
    if (!requested) {
        while (true) {
            snprintf(path, sizeof path, "screenshots/shot_%03d.png", shotNum);
            // With shot_000 to shot_004 on disk the first shot becomes shot_005. From 9999 on the
            // current number is used without a search, which keeps the loop finite.
            if (!fileExists(path) || shotNum >= 9999) {
                break;
            }
            shotNum++;
        }
        shotNum++;
    }
    u32 w = 0, h = 0;
    currentSize(&w, &h);
    const bool ok = gfx_opengl_dump_bound_fbo(w, h, path);
    // Only a shot with a given path reports its result, failures included; F12 shots just log.
    if (requested) {
        portSpotShotDone(ok ? 1 : 0);
    }
    if (ok) {
        char cam[256] = "";
        portCamViewDescribe(cam, sizeof cam);
        sysLogPrintf(LOG_INFO, "video: screenshot -> %s%s%s", path, cam[0] ? "; " : "", cam);
    } else {
        sysLogPrintf(LOG_WARNING, "video: screenshot failed");
    }
}

// The window's own keys: Alt+F4 quits and Alt+Return switches fullscreen even while the
// overlay captures a key for a binding (it lets both through); F12 (a screenshot) and F11 (a
// burst) only when no capture runs. True when the key was one of them.
bool windowKeyDown(const SDL_Event& ev, bool started) {
    const SDL_Keycode k = ev.key.keysym.sym;
    const bool alt = (ev.key.keysym.mod & KMOD_ALT) != 0;
    if (alt && k == SDLK_F4) {
        videoRequestQuit("Alt+F4");
        return true;
    }
    if (alt && k == SDLK_RETURN) {
        // Key repeats are swallowed, else holding the keys would flip the mode back and forth.
        if (!ev.key.repeat && started) {
            // Through the window requests, as the overlay's row does: the setting follows.
            videoRequestFullscreen(videoIsFullscreen() ? 0 : 1);
            videoDrainWindowRequests();
        }
        return true;
    }
    if (optionsBindingCaptureActive()) {
        return false;
    }
    if (k == SDLK_F12) {
        if (!ev.key.repeat) {
            videoRequestScreenshot();
        }
        return true;
    }
    if (k == SDLK_F11) {
        // Without QF_BURSTCAPTURE the key does nothing, but it is still taken and not passed on to
        // the input code.
        if (!ev.key.repeat && burstLength() > 0) {
            s_burstReq.store(1);
        }
        return true;
    }
    return false;
}

} // namespace

u32 videoNowMs(void) {
    // The 32-bit value wraps after about 49.7 days, so use it for differences, not as an absolute
    // time.
    return static_cast<u32>(sysGetMicroseconds() / 1000);
}

// ---- main thread ---------------------------------------------------------------------------

void videoPumpEvents(void) {
    pumpN++;
    // The first pump asks for the refresh rate at once, later ones only every 120th time.
    if (pumpN == 1 || pumpN % 120 == 0) {
        gfx_sdl_poll_refresh_rate();
    }
    // Before the window exists there are no window requests and no worker to park; input
    // events are still routed (the program pumps only after start, tests before it).
    const bool started = g_videoInitDone.load() != 0;
    if (started) {
        videoDrainWindowRequests();
    }
    inputApplyMouseRequests();
    // A quit event found in the loop below is acted on at the next pump. The main thread then
    // waits in 2 ms steps, for just under two seconds, until the worker parks, and exits even if
    // it has not.
    if (started && s_quitReq.load()) {
        const u64 t0 = sysGetMicroseconds();
        u64 waited = 0;
        while (!s_parked.load() && waited < 1999000) {
            sysSleep(2000);
            waited = sysGetMicroseconds() - t0;
        }
        // "idle" means the worker had not parked but was not inside a frame or a present either.
        const char* state = s_parked.load()    ? "parked"
                            : s_inFrame.load() ? "STILL IN FRAME (timeout)"
                                               : "idle";
        sysLogPrintf(LOG_INFO, "video: exiting (render %s after %u ms)", state,
                     static_cast<unsigned>(waited / 1000));
        mempRedzoneCheck("orderly quit");
        exit(0);
    }
    moddropPumpTick(frames.load());
    // This is the program's one event pump: every event is taken here, and each kind (each key)
    // is acted on in one place. The renderer's handle_events takes nothing.
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
            videoRequestQuit("quit event");
            break;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
                videoRequestQuit("window closed");
            } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                       ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                const int gained = ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                inputSetMouseGrab(gained);
                portPresentFocusChanged(gained);
            } else {
                gfx_sdl_handle_event(&ev); // size and maximised state
            }
            break;
        case SDL_KEYDOWN:
            if (!windowKeyDown(ev, started)) {
                inputHandleEvent(&ev); // binding capture, F10 and Escape
            }
            break;
        case SDL_KEYUP:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERSENSORUPDATE:
            inputHandleEvent(&ev);
            break;
        case SDL_DROPFILE:
            moddropHandleDrop(ev.drop.file);
            // SDL allocates this string for the receiver of the event, who must free it.
            SDL_free(ev.drop.file);
            break;
        case SDL_DROPTEXT:
            // For dropped text SDL uses the same field, which then holds the text and not a file
            // name.
            moddropHandleDropText(ev.drop.file);
            SDL_free(ev.drop.file);
            break;
        case SDL_AUDIODEVICEREMOVED:
            // Only the loss of an output device matters here; capture devices are skipped.
            if (ev.adevice.iscapture == 0) {
                audioNotifyDeviceRemoved(ev.adevice.which);
            }
            break;
        default:
            break;
        }
    }
    // Applied a second time so that mouse requests made while handling the events need not wait
    // for the next pump.
    inputApplyMouseRequests();
    if (started) {
        videoRefreshWindowSize();
    }
}

// ---- render worker -------------------------------------------------------------------------

void videoStartFrame(void) {
    if (!g_videoInitDone.load()) {
        return;
    }
    s_inFrame.store(1);
    // True for frames 59, 119 and so on, which is once every 60 frames.
    if (frames.load() % 60 == 59) {
        mempRedzoneCheck("videoEndFrame/60");
    }
    // Parking never returns, so a quit seen here means that this frame is not begun.
    if (s_quitReq.load()) {
        videoRenderPark();
    }
    // Must come before the live settings and the frame start, since GL calls act on the context
    // current in this thread.
    gfx_sdl_make_context_current();
    applyLiveConfig();
    videoApplyFpsCap();
    gfx_set_output_aspect(outputAspect());
    gfx_start_frame();
}

void videoSubmitCommands(const Gfx_le* cmds) {
    if (!g_videoInitDone.load()) {
        return;
    }
    // The split state has to be set before the list is run, so that the list is drawn with it.
    videoSyncSplitScreen();
    gfx_run(cmds);
    s_frameSwapped = !dropped_frame;
}

void videoSyncSplitScreen(void) {
    const int players = getPlayerCount();
    const int stage = g_CurrentStageToLoad;
    // Stage 90 is never treated as split, whatever the player count.
    const int split = players >= 2 && stage != 90 ? 1 : 0;
    if (split != s_lastSplit) {
        // The first result is logged only if it is a split: -1 to 0 is silent, -1 to 1 is not.
        if (s_lastSplit != -1 || split != 0) {
            sysLogPrintf(LOG_NOTE, "D416 split=%d players=%d stage=%d", split, players, stage);
        }
        s_lastSplit = split;
    }
    if (stage != s_lastStage) {
        s_lastStage = stage;
        sysLogPrintf(LOG_NOTE, "STAGE %d at frame %d", stage, portFramesRendered());
        portInterpLogRearmOnStage();
    }
    // The change logs above work without a window; only the renderer call needs the module
    // initialised.
    if (g_videoInitDone.load()) {
        gfx_set_split_screen(split);
    }
}

void videoEndFrame(void) {
    if (!g_videoInitDone.load()) {
        return;
    }
    gfx_end_frame();
    const int qf = quitFrame();
    // The counter has not been raised for this frame yet, hence the +1: a value of 100 asks to
    // quit at the end of frame 99, the hundredth. The check below then parks before the counter is
    // raised.
    if (qf >= 1 && frames.load() + 1 >= static_cast<u32>(qf)) {
        videoRequestQuit("QF_QUITFRAME");
    }
    if (s_quitReq.load()) {
        videoRenderPark();
    }
    frames.fetch_add(1);
    // A frame drawn the plain way is on the screen now, interpolation on or not; the passes'
    // images count when they are presented.
    if (s_frameSwapped) {
        countPresent();
    }
    s_frameSwapped = false;
    s_inFrame.store(0);
}

// Shows one interpolated image. With the counter at 101, the bias makes a capture taken during
// this present count as frame 100. Both dump fields are reset afterwards so that plain frames use
// the counter as it is.
void videoInterpPresent(int slot) {
    s_inFrame.store(1);
    if (s_quitReq.load()) {
        videoRenderPark();
    }
    s_dumpSlot = slot;
    s_dumpBias = -1;
    gfx_interp_present(slot, videoInterpVSync());
    s_dumpSlot = -1;
    s_dumpBias = 0;
    s_inFrame.store(0);
    countPresent();
}

void videoRenderPark(void) {
    // The fixed-tick mode's frame starts wait on the scheduler, which draws: they stop waiting.
    portDetermTicksStop();
    // Must come before s_parked is set, because the main thread may go on to tear down the context
    // as soon as it sees that flag.
    gfx_sdl_park_for_exit();
    s_inFrame.store(0);
    s_parked.store(1);
    // Staying here for good keeps the callers from going on to GL work while the process exits.
    for (;;) {
        sysSleep(100000);
    }
}

void videoRenderParkIdle(void) {
    videoRenderPark();
}

int videoQuitRequested(void) {
    return s_quitReq.load();
}

// ---- any thread ----------------------------------------------------------------------------

void videoRequestQuit(const char* why) {
    // Only the request that changes 0 to 1 is logged, so the log keeps the first reason when
    // several arrive.
    int expected = 0;
    if (s_quitReq.compare_exchange_strong(expected, 1)) {
        sysLogPrintf(LOG_INFO, "video: quit requested (%s)", why ? why : "?");
    }
}

void videoRequestRestart(const char* why) {
    // Set before the quit request, so a thread that sees the quit also sees that a restart is
    // wanted. It takes effect even if a quit was already requested.
    s_restartReq.store(1);
    videoRequestQuit(why);
}

int videoRestartRequested(void) {
    return s_restartReq.load();
}

// The path is stored before the request is raised, so the worker finds it when it acts on the
// request. Paths over 259 characters are cut, and a second call before the capture replaces the
// first path.
void videoShotTo(const char* path) {
    if (path == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lk(s_shotLock);
        snprintf(s_shotPath, sizeof s_shotPath, "%s", path);
    }
    screenshotReq.store(1);
}

void videoRequestScreenshot(void) {
    screenshotReq.store(1);
}

// Takes the request as the capture code does, so a second call returns 0 until a new request is
// made.
int videoTestTakeScreenshotRequest(void) {
    return screenshotReq.exchange(0) != 0 ? 1 : 0;
}

f32 videoGetFPS(void) {
    return vidAvgFPS.load();
}
u32 videoGetFrameCount(void) {
    return frames.load();
}
void videoTestSetInFrame(int on) {
    s_inFrame.store(on);
}
std::atomic<u32>& videoTestFrameCounter(void) {
    return frames;
}
s32 videoGetNativeWidth(void) {
    return static_cast<s32>(gfx_current_native_viewport.width);
}
s32 videoGetNativeHeight(void) {
    return static_cast<s32>(gfx_current_native_viewport.height);
}
int videoIsPal(void) {
    return g_region.pal ? 1 : 0;
}

// Gives the picture's edges as fractions of the window: a 1440x1080 picture at x 240 in a
// 1920x1080 window gives x from 0.125 to 0.875 and y from 0 to 1. While either size is unknown the
// result is the whole window. Any output pointer may be null.
void videoGetOutputRectFrac(double* x0, double* y0, double* x1, double* y1) {
    double a = 0, b = 0, c = 1, d = 1;
    int ww = 0, wh = 0;
    videoGetWindowSize(&ww, &wh);
    if (ww > 0 && wh > 0 && g_output_rect.width > 0 && g_output_rect.height > 0) {
        a = static_cast<double>(g_output_rect.x) / ww;
        b = static_cast<double>(g_output_rect.y) / wh;
        c = static_cast<double>(g_output_rect.x + static_cast<s32>(g_output_rect.width)) / ww;
        d = static_cast<double>(g_output_rect.y + static_cast<s32>(g_output_rect.height)) / wh;
    }
    if (x0 != nullptr) {
        *x0 = a;
    }
    if (y0 != nullptr) {
        *y0 = b;
    }
    if (x1 != nullptr) {
        *x1 = c;
    }
    if (y1 != nullptr) {
        *y1 = d;
    }
}

void videoUpdateNativeResolution(s32 w, s32 h) {
    // Keeps the last good size and avoids a division by zero in the aspect.
    if (w <= 0 || h <= 0) {
        return;
    }
    gfx_current_native_viewport.width = static_cast<u32>(w);
    gfx_current_native_viewport.height = static_cast<u32>(h);
    gfx_current_native_aspect = static_cast<float>(w) / static_cast<float>(h);
}

s32 videoCreateFramebuffer(u32 w, u32 h, s32 upscale, s32 autoresize) {
    return gfx_create_framebuffer(w, h, upscale, autoresize);
}

void videoCopyFramebuffer(s32 dst, s32 src, s32 left, s32 top) {
    gfx_copy_framebuffer(dst, src, left, top, 0);
}

void videoResetTextureCache(void) {
    gfx_texture_cache_request_clear();
}

void videoTeardownForExit(void) {
    if (!g_videoInitDone.load()) {
        return;
    }
    // While the worker is not parked it may still be using the context, so nothing is destroyed.
    if (!s_parked.load()) {
        sysLogPrintf(LOG_WARNING, "video: render not parked; GL teardown skipped");
        return;
    }
    gfx_sdl_teardown_for_exit();
    sysLogPrintf(LOG_INFO, "video: GL context and window destroyed");
}

void videoDestroy(void) {
    gfx_destroy();
    // With the flag cleared, later calls of the frame functions return at once.
    g_videoInitDone.store(0);
}

// ---- captures before each swap (render worker) ---------------------------------------------

void videoPreSwapCapture(void) {
    u32 w = 0, h = 0;
    const int burst = burstLength();
    // The request is taken only when no burst runs, because the exchange comes last in the test.
    // One made during a burst waits and starts the next one.
    if (burst > 0 && s_burstLeft == 0 && s_burstReq.exchange(0) != 0) {
        s_burstCount++;
        s_burstIndex = 0;
        s_burstLeft = burst;
        makeDir("ppm");
        sysLogPrintf(LOG_NOTE, "D1187 burst %d: capturing %d presents", s_burstCount, burst);
    }
    if (s_burstLeft > 0) {
        char path[64];
        snprintf(path, sizeof path, "ppm/burst_%02d_%02d.ppm", s_burstCount, s_burstIndex++);
        currentSize(&w, &h);
        gfx_opengl_dump_bound_fbo(w, h, path);
        s_burstLeft--;
    }

    if (!s_dumpParsed) {
        parseDumpRange(configGetFrameDump());
    }
    // Signed, so that a count of 0 with the bias gives -1, which matches no range, and not a huge
    // number.
    const long frame = static_cast<long>(frames.load()) + s_dumpBias;
    // The step counts from the first frame: "100-200:10" writes 100, 110 and so on up to 200.
    if (s_dumpFirst >= 0 && frame >= s_dumpFirst && (s_dumpLast < 0 || frame <= s_dumpLast) &&
        (frame - s_dumpFirst) % s_dumpStep == 0) {
        static const bool presents = envSet("QF_PCDUMP_PRESENTS");
        char path[80];
        // With QF_PCDUMP_PRESENTS each interpolated image gets its own running number. Without it,
        // the images of one frame share one file name.
        if (s_dumpSlot >= 0 && presents) {
            snprintf(path, sizeof path, "ppm/present_%05u_sim%.0f.ppm", s_presentN++,
                     portInterpSlotSim(s_dumpSlot));
        } else {
            snprintf(path, sizeof path, "ppm/frame_%06ld.ppm", frame);
        }
        currentSize(&w, &h);
        gfx_opengl_dump_bound_fbo(w, h, path);
    }

    const int sf = shotFrame();
    if (sf >= 0 && frame == sf) {
        screenshotReq.store(1);
    }
    // Last in the function, so a QF_SHOTFRAME match is served in the same swap. Taking the request
    // before writing keeps one that arrives during the write for the next swap.
    if (screenshotReq.exchange(0) != 0) {
        writeScreenshot();
    }
}
