// Stand-in for the video settings, window and event pump: the game-side keys, no window, and
// the orderly exit on a quit request (QF_QUITFRAME included).
#include "video/video.h"

#include <SDL_events.h>

#include <atomic>
#include <cstdlib>

#include "audiohw/audio.h"
#include "base/config.h"
#include "base/system.h"
#include "gfx/textures.h"
#include "input/input.h"
#include "kernel/kernel.h"
#include "mods/moddrop.h"
#include "texpack/texpack.h"

// The game-side keys kept with the video settings. The window and renderer come later.
int portAllUnlocked = 0;
int portCutContent = 0;
int portExtendedMpRoster = 0;
static char s_texturePack[65 + 1]; // "Video.TexturePack": one more than a pack name may hold

namespace {
struct VideoConfigInit {
    VideoConfigInit() {
        configRegisterInt("Game.ExtendedMpRoster", &portExtendedMpRoster, 0, 1);
        configRegisterInt("Game.CutContent", &portCutContent, 0, 1);
        configRegisterInt("Game.AllUnlocked", &portAllUnlocked, 0, 1);
        configRegisterString("Video.TexturePack", s_texturePack, sizeof(s_texturePack));
    }
} s_videoConfigInit;

std::atomic<int> s_quitReq{0};
int s_quitFrame = -1; // QF_QUITFRAME, read once; 0 when unset

int quitFrame() {
    if (s_quitFrame < 0) {
        const char* v = getenv("QF_QUITFRAME");
        s_quitFrame = v && *v ? atoi(v) : 0;
        if (s_quitFrame < 0) {
            s_quitFrame = 0;
        }
    }
    return s_quitFrame;
}
} // namespace

void videoApplyHandheldPreset(void) {}
void videoTexPackInit(void) {
    texpackInit(s_texturePack);
}

void videoResetTextureCache(void) {
    gfx_texture_cache_request_clear();
}

// No window yet: the program runs headless.
int videoInit(void) {
    return 0;
}

void videoRequestQuit(const char* why) {
    int expected = 0;
    if (s_quitReq.compare_exchange_strong(expected, 1)) {
        sysLogPrintf(LOG_INFO, "video: quit requested (%s)", why ? why : "?");
    }
}

int videoQuitRequested(void) {
    return s_quitReq.load();
}

void videoPumpEvents(void) {
    // Input sees every event; its capture and cursor requests are applied on this thread.
    inputApplyMouseRequests();
    moddropPumpTick(unsigned(g_framesRendered.load()));
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (ev.type == SDL_QUIT) {
            videoRequestQuit("quit event");
        } else if (ev.type == SDL_DROPFILE || ev.type == SDL_DROPTEXT) {
            (ev.type == SDL_DROPFILE ? moddropHandleDrop : moddropHandleDropText)(ev.drop.file);
            SDL_free(ev.drop.file);
            continue;
        } else if (ev.type == SDL_AUDIODEVICEREMOVED) {
            // Output devices only; the audio module reopens its own.
            if (ev.adevice.iscapture == 0) {
                audioNotifyDeviceRemoved(ev.adevice.which);
            }
            continue;
        }
        inputHandleEvent(&ev);
    }
    inputApplyMouseRequests();
    const int last = quitFrame();
    if (last >= 1 && g_framesRendered.load() >= last) {
        videoRequestQuit("QF_QUITFRAME");
    }
    if (s_quitReq.load()) {
        // No render worker exists yet, so nothing has to park.
        sysLogPrintf(LOG_INFO, "video: exiting (render idle after 0 ms)");
        exit(0);
    }
}

void videoSaveWindowState(void) {}
void videoTeardownForExit(void) {}
void videoDestroy(void) {}
int videoRestartRequested(void) {
    return 0;
}

// No presets yet: none is ever active.
int videoPresetIsActive(int) {
    return 0;
}
