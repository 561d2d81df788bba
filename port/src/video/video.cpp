// Stand-in for the video settings, window and event pump: the game-side keys only.
#include "video/video.h"

#include "base/config.h"

// The game-side keys kept with the video settings. The window and renderer come later.
int portAllUnlocked = 0;
int portCutContent = 0;
int portExtendedMpRoster = 0;

namespace {
struct VideoConfigInit {
    VideoConfigInit() {
        configRegisterInt("Game.ExtendedMpRoster", &portExtendedMpRoster, 0, 1);
        configRegisterInt("Game.CutContent", &portCutContent, 0, 1);
        configRegisterInt("Game.AllUnlocked", &portAllUnlocked, 0, 1);
    }
} s_videoConfigInit;
} // namespace

void videoApplyHandheldPreset(void) {}
void videoTexPackInit(void) {}
int videoInit(void) {
    return -1;
}
void videoPumpEvents(void) {}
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
