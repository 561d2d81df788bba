// Video, window and comfort settings: their keys, the two presets, the once-per-file
// migrations, the window start-up, the pacing choice and the values the game reads.
#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/config.h"
#include "base/system.h"
#include "boot/main.h"
#include "core/vi.h"
#include "PR/gbi.h"
#include "game/stage/lv.h"
#include "gfx/gl/gfx_opengl.h"
#include "gfx/lifecycle.h"
#include "gfx/sdl/gfx_sdl.h"
#include "gfx/textures.h"
#include "input/input.h"
#include "kelm/kelm.h"
#include "kernel/kernel.h"
#include "region.h"
#include "texpack/texpack.h"
#include "game/player/player.h"
#include "video/render_worker.h"
#include "video/video.h"
#include "video/video_internal.h"
#include "weak_refs.h"

// ---- the keys ------------------------------------------------------------------------------

int portAllUnlocked = 0;
int portCutContent = 0;
int portExtendedMpRoster = 0;
int portQoLXluSort = 0;
f32 portScreenShakeScale = 1.0f;
f32 portFovScale = 1.0f;

int s_cfgVSync = 1;
// -1 asks for the automatic cap and 0 for none; 1 to 29 are raised to 30 before use.
int s_cfgFpsCap = -1;
int s_cfgTextureFilter = 1;
int s_cfgAnisotropy = 4;
int s_cfgSafeAreaCrop = 1;
int s_cfgAspectMode = 0;
float s_cfgFovScale = 100.0f;

std::atomic<int> g_videoInitDone{0};
std::atomic<int> g_videoWinW{0}, g_videoWinH{0};
std::atomic<int> liveCfgDirty{0};
std::atomic<u32> liveCfgFilterTicks{0};

namespace {

int s_noHitFlash, s_noKnockback, s_noTolvKnockback, s_noTolvHitstun, s_noHitstun, s_noDamageSound;
int s_endlessDeathCam, s_bodiesStay, s_qolExplosionLimit, s_aiWideView;
// s_crossColor selects the source of the tint: 0 is the default look, 1 to 7 index kTints, and 8
// takes the three red, green and blue values. videoInit turns a loaded 1 to 7 into 8.
int s_crossHide, s_crossPersistent, s_crossColor, s_crossRed = 255, s_crossGreen = 255, s_crossBlue = 255;
int s_crossSize = 100, s_crossStyle, s_crossAlpha = 100, s_crossHealthColor;
int s_msaa = 2;
char s_texturePack[65 + 1]; // "Video.TexturePack": one more than a pack name may hold
int s_fixMip = 1, s_detailBaseTile = 1, s_conLod, s_wrapFix;
int s_widescreenAuto = 1, s_nativeWidescreen = 1, s_hudScale = 100;
int s_drawDistance = 200, s_fogDistance = 100, s_drawAutoFov, s_lodDistance = 200, s_lodAutoFov;
int s_fullscreen, s_fullscreenMode;
// A position of -1 on either axis makes videoInit ask for a centred window, so 0 is the smallest
// real coordinate.
int s_winW, s_winH, s_winX = -1, s_winY = -1, s_winMax;
// Marks kept in the settings file. Each start-up migration sets its own mark whatever it decided,
// so a later change by the player is not overwritten at the next start.
int s_deckApplied, s_lowEndConsidered, s_defaultsRev;

// The constructor runs during static initialisation and hands the registry the address of each
// variable. The variables have constant initialisers, so their defaults are already in place by
// then. Code below relies on that link: it sets a key with configSetValue and then reads the
// variable.
struct VideoConfigInit {
    VideoConfigInit() {
        configRegisterFloat("Game.ScreenShakeIntensity", &portScreenShakeScale, 0.0f, 10.0f);
        // "Game.SkipIntro" is registered by the stage code that reads it.
        configRegisterInt("Game.NoHitFlash", &s_noHitFlash, 0, 1);
        configRegisterInt("Game.NoKnockback", &s_noKnockback, 0, 1);
        configRegisterInt("Game.NoTolvKnockback", &s_noTolvKnockback, 0, 1);
        configRegisterInt("Game.NoTolvHitstun", &s_noTolvHitstun, 0, 1);
        configRegisterInt("Game.NoHitstun", &s_noHitstun, 0, 1);
        configRegisterInt("Game.NoDamageSound", &s_noDamageSound, 0, 1);
        configRegisterInt("Game.EndlessDeathCam", &s_endlessDeathCam, 0, 1);
        configRegisterInt("Game.BodiesStay", &s_bodiesStay, 0, 1);
        configRegisterInt("Game.ExtendedMpRoster", &portExtendedMpRoster, 0, 1);
        configRegisterInt("Game.QoLExplosionLimit", &s_qolExplosionLimit, 0, 1);
        configRegisterInt("Game.QoLXluSort", &portQoLXluSort, 0, 1);
        configRegisterInt("Game.CutContent", &portCutContent, 0, 1);
        configRegisterInt("Game.AIWideView", &s_aiWideView, 0, 1);
        configRegisterInt("Video.CrosshairHide", &s_crossHide, 0, 1);
        configRegisterInt("Video.CrosshairPersistent", &s_crossPersistent, 0, 1);
        configRegisterInt("Video.CrosshairColor", &s_crossColor, 0, 8);
        configRegisterInt("Video.CrosshairRed", &s_crossRed, 0, 255);
        configRegisterInt("Video.CrosshairGreen", &s_crossGreen, 0, 255);
        configRegisterInt("Video.CrosshairBlue", &s_crossBlue, 0, 255);
        configRegisterInt("Video.CrosshairSize", &s_crossSize, 50, 200);
        configRegisterInt("Video.CrosshairStyle", &s_crossStyle, 0, 1);
        configRegisterInt("Video.CrosshairAlpha", &s_crossAlpha, 0, 100);
        configRegisterInt("Video.CrosshairHealthColor", &s_crossHealthColor, 0, 1);
        configRegisterInt("Game.AllUnlocked", &portAllUnlocked, 0, 1);
        configRegisterInt("Video.VSync", &s_cfgVSync, 0, 1);
        configRegisterInt("Video.FpsCap", &s_cfgFpsCap, -1, 1000);
        configRegisterInt("Video.MSAA", &s_msaa, 1, 16);
        configRegisterInt("Video.TextureFilter", &s_cfgTextureFilter, 0, 3);
        configRegisterString("Video.TexturePack", s_texturePack, sizeof(s_texturePack));
        configRegisterInt("Video.FixMipTextures", &s_fixMip, 0, 1);
        configRegisterInt("Video.DetailBaseTile", &s_detailBaseTile, 0, 1);
        configRegisterInt("Video.ConLod", &s_conLod, 0, 1);
        configRegisterInt("Video.WrapFix", &s_wrapFix, 0, 1);
        configRegisterFloat("Video.FovScale", &s_cfgFovScale, 50.0f, 150.0f);
        configRegisterInt("Video.WidescreenAuto", &s_widescreenAuto, 0, 1);
        configRegisterInt("Video.NativeWidescreen", &s_nativeWidescreen, 0, 1);
        configRegisterInt("Game.HudScale", &s_hudScale, 75, 150);
        configRegisterInt("Video.DrawDistance", &s_drawDistance, 100, 800);
        configRegisterInt("Video.FogDistance", &s_fogDistance, 100, 800);
        configRegisterInt("Video.DrawDistanceAutoFov", &s_drawAutoFov, 0, 1);
        configRegisterInt("Video.LodDistance", &s_lodDistance, 25, 800);
        configRegisterInt("Video.LodDistanceAutoFov", &s_lodAutoFov, 0, 1);
        configRegisterInt("Video.Anisotropy", &s_cfgAnisotropy, 1, 16);
        configRegisterInt("Video.SafeAreaCrop", &s_cfgSafeAreaCrop, 0, 1);
        configRegisterInt("Video.AspectMode", &s_cfgAspectMode, 0, 3);
        configRegisterInt("Video.Fullscreen", &s_fullscreen, 0, 1);
        configRegisterInt("Video.FullscreenMode", &s_fullscreenMode, 0, 1);
        configRegisterInt("Window.Width", &s_winW, 0, 16384);
        configRegisterInt("Window.Height", &s_winH, 0, 16384);
        // The lower bound of -1 must stay, because it is the value that means "centre the window".
        configRegisterInt("Window.X", &s_winX, -1, 16384);
        configRegisterInt("Window.Y", &s_winY, -1, 16384);
        configRegisterInt("Window.Maximized", &s_winMax, 0, 1);
        configRegisterInt("Video.DeckPresetApplied", &s_deckApplied, 0, 1);
        configRegisterInt("Video.LowEndConsidered", &s_lowEndConsidered, 0, 1);
        // The upper bound equals the newest revision. A further migration that stores 2 must raise
        // it too, or the stored mark would be clamped to 1 and the migration would run at every
        // start.
        configRegisterInt("Video.DefaultsRev", &s_defaultsRev, 0, 1);
    }
} s_videoConfigInit;

// The two presets: key, "Original console" value, port-defaults value.
struct VideoPresetRow {
    const char* key;
    double console;
    double port;
};
// Rows with equal values in both columns still matter: they put back a setting the player changed,
// whichever preset is applied. VSync, MSAA and the frame cap have no row. The cap and the texture
// pack get their own treatment in videoApplyPreset.
constexpr VideoPresetRow kVideoPresets[] = {
    {"Video.TextureFilter", 2, 1},
    {"Video.Anisotropy", 1, 4},
    {"Video.NativeWidescreen", 0, 1},
    {"Video.WidescreenAuto", 0, 1},
    {"Video.SafeAreaCrop", 0, 1},
    {"Video.AspectMode", 1, 0},
    {"Video.DrawDistance", 100, 200},
    {"Video.FogDistance", 100, 100},
    {"Video.LodDistance", 100, 200},
    {"Video.DrawDistanceAutoFov", 0, 0},
    {"Video.LodDistanceAutoFov", 0, 0},
    {"Video.FovScale", 100, 100},
    {"Game.HudScale", 100, 100},
    {"Game.ScreenShakeIntensity", 1, 1},
    {"Game.NoHitFlash", 0, 0},
    {"Game.NoKnockback", 0, 0},
    {"Game.NoTolvKnockback", 0, 0},
    {"Game.NoTolvHitstun", 0, 0},
    {"Game.NoHitstun", 0, 0},
    {"Game.NoDamageSound", 0, 0},
    {"Game.EndlessDeathCam", 0, 0},
    {"Game.BodiesStay", 0, 0},
    {"Game.ExtendedMpRoster", 0, 0},
    {"Game.CutContent", 0, 0},
    {"Game.QoLExplosionLimit", 0, 0},
    {"Game.QoLXluSort", 0, 0},
    {"Video.CrosshairHide", 0, 0},
    {"Video.CrosshairPersistent", 0, 0},
    {"Input.AimMode", 0, 0},
    {"Input.AimRange", 1, 0},
    {"Input.GyroMode", 0, 0},
    {"Mod.KelmHd", 0, 0},
    {"Mod.KelmChars", 0, 0},
    {"Game.MissionTimer", 0, 0},
    {"Game.AIWideView", 0, 0},
    {"Input.GunSwivel", 1, 1},
};
// Adding or removing a row means changing this count as well.
static_assert(sizeof(kVideoPresets) / sizeof(kVideoPresets[0]) == 36);

// Indexed by "Video.CrosshairColor" from 0 to 7. The key also allows 8, which lies outside this
// table, so a caller must test for it before indexing.
constexpr u8 kTints[8][3] = {{255, 255, 255}, {64, 255, 64},  {255, 64, 64},  {64, 64, 255},
                             {255, 255, 64},  {64, 255, 255}, {255, 64, 255}, {255, 255, 255}};

// Case-sensitive substrings looked for in the GL renderer string. Their order affects just the
// reason that gets logged when several match, not the verdict.
constexpr const char* kTags[] = {
    "(BYT)",      "(BSW)",       "(CHV)",       "(APL)",    "(GLK)",    "Bay Trail", "Braswell",
    "Cherryview", "Apollo Lake", "Gemini Lake", "llvmpipe", "softpipe", "SVGA3D",    "Microsoft Basic Render",
    "GDI Generic"};

// Window requests: 8 entries under a spin lock; a full queue drops its oldest.
struct WinReq {
    int kind, a, b;
};
WinReq winReqQ[8];
// The head is the oldest request and the next free slot is (head + length) % 8. Both change
// together, under the lock.
int winReqHead = 0, winReqLen = 0;
// Held just long enough to copy or count entries. Window calls are made after it is released,
// since waiting threads spin.
SDL_SpinLock winReqLock = 0;

// Pacing decisions (render worker, and the main thread once at start).
std::atomic<int> s_ownCadence{0};
std::atomic<int> s_interpHzAtomic{0};
int lastHz = -1;     // previous presentation rate decided (-1: none yet)
int lastTarget = -1; // previous pacer target passed on
// Keeps the tick-pacing message to one line per stretch of tick pacing. videoApplyFpsCap clears it
// whenever another pacing is chosen, so a return to the tick is logged again.
bool s_tickPacerLogged = false;
// Set when QF_WINRECT supplied the window. videoSaveWindowState then leaves the keys alone, so a
// forced rectangle does not replace the player's own window.
bool s_winRectEnv = false;

// A variable that is present but empty counts as unset.
bool envSet(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0';
}

// The port-defaults preset neither writes nor checks these two keys, while the console preset
// clears them. Both preset functions must use this same test, or a freshly applied preset would
// not show as active.
bool isKelmKey(const char* key) {
    return strcmp(key, "Mod.KelmHd") == 0 || strcmp(key, "Mod.KelmChars") == 0;
}

// The simulation rate in Hz, called V in the pacing code.
int vRate() {
    return g_region.pal ? 50 : 60;
}
// A display must report more than this to count as faster than the simulation. The margin of 5 Hz
// keeps one reporting 61 Hz, say, from switching interpolation on.
int lRate() {
    return g_region.pal ? 55 : 65;
}
// The lowest cap the window's pacer takes; a lower one is held here (the pacer refuses below it).
constexpr int kLowestCap = 30;

// Read from the environment once, at the first call, because the pacing choice asks every frame.
bool interpForce() {
    static const bool v = envSet("QF_INTERP_FORCE");
    return v;
}

} // namespace

// ---- start-up ------------------------------------------------------------------------------

void videoApplyHandheldPreset(void) {
    const char* name = nullptr;
    const char* fake = getenv("QF_FAKE_DECK");
    if (fake != nullptr && fake[0] != '\0') {
        if (atoi(fake) == 0) {
            return;
        }
        name = "QF_FAKE_DECK";
    } else if (envSet("STEAMOS")) {
        name = "STEAMOS";
    } else {
        return;
    }
    if (s_deckApplied) {
        sysLogPrintf(LOG_NOTE, "video: Steam Deck (%s); preset already considered for this ini", name);
        return;
    }
    // A file that already asks for fullscreen or a maximised window shows a choice by the player,
    // so its display values are kept. The file is still marked as considered below.
    if (s_fullscreen || s_winMax) {
        sysLogPrintf(LOG_NOTE,
                     "video: Steam Deck (%s); display already user-set (fullscreen=%d maximized=%d), preset "
                     "skipped",
                     name, s_fullscreen, s_winMax);
    } else {
        configSetValue("Video.Fullscreen", 1);
        configSetValue("Window.Width", 1280);
        configSetValue("Window.Height", 800);
        sysLogPrintf(LOG_NOTE, "video: Steam Deck (%s); applying Deck preset (fullscreen, 1280x800)", name);
    }
    // Marked and saved in both cases. Without the mark, a player who turned fullscreen off would
    // get it back at the next start.
    configSetValue("Video.DeckPresetApplied", 1);
    configSave();
}

void videoTexPackInit(void) {
    texpackInit(s_texturePack);
}

// Looks for a known tag first and then judges the number after "HD Graphics". "HD Graphics 505" is
// low-end and "HD Graphics 620" is not; "UHD Graphics 600" also matches, since the search finds
// the shorter words inside it. A null renderer is treated as empty and gives "no match". The
// reason is set on each path, so the caller may log it without a check.
bool videoLowEndMatch(const char* renderer, const char** why) {
    const char* r = renderer != nullptr ? renderer : "";
    for (const char* tag : kTags) {
        if (strstr(r, tag) != nullptr) {
            *why = tag;
            return true;
        }
    }
    const char* hd = strstr(r, "HD Graphics");
    if (hd == nullptr) {
        *why = "no match";
        return false;
    }
    const char* p = hd + strlen("HD Graphics");
    while (*p == ' ') {
        p++;
    }
    // The words with no digit after them, as in "HD Graphics Family", are taken as low-end.
    if (*p < '0' || *p > '9') {
        *why = "numberless HD Graphics";
        return true;
    }
    // atoi stops at the first non-digit, so trailing text does no harm, and whole numbers are
    // compared: 4000 is not mistaken for 400.
    const int n = atoi(p);
    for (int lowEnd : {400, 405, 500, 505, 600, 605}) {
        if (n == lowEnd) {
            *why = "HD Graphics 400-605 class";
            return true;
        }
    }
    *why = "no match";
    return false;
}

namespace {

// Rounds down to a power of two from 1 to 16, because the key accepts each number between: 3 gives
// 2, 7 gives 4 and 12 gives 8.
int msaaLevel(int v) {
    return v >= 16 ? 16 : v >= 8 ? 8 : v >= 4 ? 4 : v >= 2 ? 2 : 1;
}

// The answer is fixed at the first call. SteamDeck has to be exactly "1", while the compositor's
// display variable just has to be non-empty.
bool handheldCompositor() {
    static const bool v = [] {
        const char* sd = getenv("SteamDeck");
        return envSet("GAMESCOPE_WAYLAND_DISPLAY") || (sd != nullptr && strcmp(sd, "1") == 0);
    }();
    return v;
}

// Once per file: draw and detail distances of the old default 2.5x move to 2.0x.
void migrateDefaults() {
    if (s_defaultsRev > 0) {
        return;
    }
    int moved = 0;
    if (s_drawDistance == 250) {
        configSetValue("Video.DrawDistance", 200);
        moved++;
    }
    if (s_lodDistance == 250) {
        configSetValue("Video.LodDistance", 200);
        moved++;
    }
    sysLogPrintf(LOG_INFO, "video: defaults rev 1 (D546): %d value(s) moved to 2.0x", moved);
    configSetValue("Video.DefaultsRev", 1);
    configSave();
}

// Once per file: a renderer that cannot carry the defaults gets lighter ones.
void considerLowEnd() {
    if (s_lowEndConsidered != 0) {
        return;
    }
    const char* renderer = gfx_opengl_renderer_string();
    bool low;
    const char* why;
    const char* fake = getenv("QF_FAKE_LOWEND");
    if (fake != nullptr && fake[0] != '\0') {
        // A non-empty override decides both ways: "1" forces the lighter values and "0" forces the
        // defaults to be kept.
        low = atoi(fake) != 0;
        why = "QF_FAKE_LOWEND";
    } else {
        low = videoLowEndMatch(renderer, &why);
    }
    if (low) {
        int lowered = 0;
        if (s_drawDistance == 200) {
            configSetValue("Video.DrawDistance", 100);
            lowered++;
        }
        if (s_lodDistance == 200) {
            configSetValue("Video.LodDistance", 100);
            lowered++;
        }
        if (s_msaa == 2) {
            configSetValue("Video.MSAA", 1);
            // videoInit copied the sample count into the renderer's variable before gfx_init, so
            // changing the key alone would leave the two different for this run.
            gfx_msaa_level = 1;
            lowered++;
        }
        sysLogPrintf(LOG_INFO,
                     "video: low-end renderer \"%s\" (%s); lowered %d default(s): DrawDistance=%d "
                     "LodDistance=%d MSAA=%d",
                     renderer, why, lowered, s_drawDistance, s_lodDistance, s_msaa);
    } else {
        sysLogPrintf(LOG_INFO, "video: renderer \"%s\" (%s); not low-end, defaults kept", renderer, why);
    }
    // Stored for both verdicts. The same file is therefore not judged again, even when it is later
    // used with another graphics card.
    configSetValue("Video.LowEndConsidered", 1);
    configSave();
}

// A windowed size from the settings file no larger than the desktop in either direction: a
// damaged or hand-made file cannot ask for a window, and framebuffers, larger than the screen.
void fitToDesktop(int* w, int* h) {
    int dw = 0, dh = 0;
    videoGetDesktopSize(&dw, &dh);
    if (*w <= dw && *h <= dh) {
        return;
    }
    // Each side is limited on its own and the shape may change: 4000x600 on a 1920x1080 desktop
    // becomes 1920x600. Zero sizes pass through unchanged.
    const int fw = *w > dw ? dw : *w;
    const int fh = *h > dh ? dh : *h;
    sysLogPrintf(LOG_WARNING,
                 "video: window size %dx%d from the settings is larger than the desktop (%dx%d); using %dx%d",
                 *w, *h, dw, dh, fw, fh);
    *w = fw;
    *h = fh;
}

// The window must be had before the renderer is started: the window layer treats a failure
// as fatal, while a missing display is a start-up failure with exit code 1.
bool windowAvailable() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        sysLogPrintf(LOG_ERROR, "video: no window can be opened: %s", SDL_GetError());
        return false;
    }
    // Asked after initialisation, because SDL has chosen its driver by then.
    if (const char* driver = gfx_sdl_unseen_video_driver()) {
        sysLogPrintf(LOG_ERROR,
                     "video: no display to show the window on: neither an X11 nor a Wayland display was "
                     "found, and SDL's \"%s\" driver would run the game unseen. Start the program from a "
                     "desktop session, or name a video driver in SDL_VIDEODRIVER",
                     driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        sysLogPrintf(LOG_ERROR, "video: no OpenGL library can be loaded: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    return true;
}

} // namespace

// Value 0 falls to the default case, which pairs no filtering with the nearest mipmap; the other
// three share linear mipmaps and differ in the texture filter alone.
void videoApplyTexFilter(void) {
    switch (s_cfgTextureFilter) {
    case 3:
        gfx_set_texture_filters(FILTER_TRILINEAR, MIPMAP_LINEAR);
        break;
    case 2:
        gfx_set_texture_filters(FILTER_THREE_POINT, MIPMAP_LINEAR);
        break;
    case 1:
        gfx_set_texture_filters(FILTER_LINEAR, MIPMAP_LINEAR);
        break;
    default:
        gfx_set_texture_filters(FILTER_NONE, MIPMAP_NEAREST);
        break;
    }
}

// The order matters. Changes to settings come first, so the window and renderer start with them;
// then the window check, the renderer's global values and gfx_init. The migrations follow because
// one of them needs the renderer's name, and the remaining settings are applied after that, so
// they carry the migrated values. Only a failed window check returns 1.
int videoInit(void) {
    if (handheldCompositor()) {
        // Tells a VSync value the player has in the file from the built-in default. The 0 saved
        // below counts as loaded at the next start, so this default is given once and can be
        // changed afterwards.
        if (configIntKeyWasLoaded("Video.VSync")) {
            sysLogPrintf(LOG_INFO, "video: gamescope/Steam Deck detected; Video.VSync=%d kept from ini",
                         s_cfgVSync);
        } else {
            configSetValue("Video.VSync", 0);
            configSave();
            sysLogPrintf(LOG_INFO,
                         "video: gamescope/Steam Deck detected, fresh ini: Video.VSync defaulted to 0");
        }
    }
    // Turns a palette choice into the custom colour with the same values: 2 becomes red 255, green
    // 64, blue 64 and colour 8. Colour 0 is left out because it also tells
    // portCrosshairApplyTintCombine to keep the crosshair's own look.
    if (s_crossColor >= 1 && s_crossColor <= 7) {
        const u8* t = kTints[s_crossColor];
        configSetValue("Video.CrosshairRed", t[0]);
        configSetValue("Video.CrosshairGreen", t[1]);
        configSetValue("Video.CrosshairBlue", t[2]);
        configSetValue("Video.CrosshairColor", 8);
    }
    // Applied before the window exists, so the start-up below picks up the new values. The console
    // preset wins when both are given.
    if (sysArgCheck("-conpreset") || sysArgCheck("--conpreset")) {
        videoApplyPreset(1);
    } else if (sysArgCheck("-portpreset") || sysArgCheck("--portpreset")) {
        videoApplyPreset(0);
    }

    if (!windowAvailable()) {
        return 1;
    }

    // The 640-wide native picture is 538 lines high for PAL and 480 otherwise, giving aspects of
    // about 1.19 and 1.33.
    const int nativeH = g_region.pal ? 538 : 480;
    gfx_current_native_viewport = {0, 0, 640, static_cast<u32>(nativeH)};
    gfx_current_native_aspect = 640.0f / static_cast<float>(nativeH);
    gfx_framebuffers_enabled = true;
    gfx_msaa_level = static_cast<u32>(msaaLevel(s_msaa));

    GfxInitSettings set{};
    set.wapi = &gfx_sdl;
    set.rapi = &gfx_opengl_api;
    GfxWindowInitSettings& w = set.window_settings;
    w.title = "Quillfern Vex";
    int rx = 0, ry = 0, rw = 0, rh = 0;
    const char* rect = getenv("QF_WINRECT");
    // The order is x, y, width, height, as in "0,0,640,480". Fewer than four numbers, an empty
    // size or a negative position falls back to the settings. An accepted rectangle is not fitted
    // to the desktop, and it leaves fullscreen and maximised off because the structure starts
    // zeroed.
    if (rect != nullptr && sscanf(rect, "%d,%d,%d,%d", &rx, &ry, &rw, &rh) == 4 && rw > 0 && rh > 0 &&
        rx >= 0 && ry >= 0) {
        s_winRectEnv = true;
        w.width = static_cast<u32>(rw);
        w.height = static_cast<u32>(rh);
        w.x = rx;
        w.y = ry;
    } else {
        int ww = s_winW < 0 ? 0 : s_winW;
        int wh = s_winH < 0 ? 0 : s_winH;
        fitToDesktop(&ww, &wh);
        w.width = static_cast<u32>(ww);
        w.height = static_cast<u32>(wh);
        w.x = s_winX;
        w.y = s_winY;
        w.fullscreen = s_fullscreen != 0;
        w.maximized = s_winMax != 0;
        // One missing coordinate is enough to centre the window; a lone valid one is not used.
        if (w.x < 0 || w.y < 0) {
            w.centered = true;
            w.x = 100;
            w.y = 100;
        }
    }
    w.fullscreen_is_exclusive = s_fullscreenMode != 0;
    w.allow_hidpi = false;
    gfx_init(&set);

    // This must come before the low-end check. An old distance of 250 becomes 200 here, which
    // considerLowEnd then recognises as a default and lowers to 100. In the other order it would
    // stay at 200 on a low-end renderer.
    migrateDefaults();
    considerLowEnd();

    gfx_sdl.set_swap_interval(s_cfgVSync ? 1 : 0);
    if (s_cfgFpsCap >= 1 && s_cfgFpsCap < kLowestCap) {
        sysLogPrintf(LOG_WARNING, "video: Video.FpsCap=%d is below the lowest cap; using %d", s_cfgFpsCap,
                     kLowestCap);
        // The raised value is stored too, so the key shows the cap in use. videoPaceDecide holds
        // low caps as well, which covers one set later while running.
        configSetValue("Video.FpsCap", kLowestCap);
    }
    // The pacing choice on the next line depends on the display's refresh rate, so the rate is
    // polled first.
    gfx_sdl_poll_refresh_rate();
    videoApplyFpsCap();
    gfx_set_fix_mip_textures(s_fixMip);
    gfx_set_detail_base_tile(s_detailBaseTile);
    gfx_set_con_lod(s_conLod);
    gfx_set_wrap_fix(s_wrapFix);
    videoApplyTexFilter();
    portFovScale = s_cfgFovScale / 100.0f;
    gfx_set_anisotropy_level(s_cfgAnisotropy);
    gfx_set_safe_area_crop(s_cfgSafeAreaCrop);

    // The size is stored before the started flag is raised. A thread that sees the flag can then
    // read real dimensions instead of the initial zeros.
    videoRefreshWindowSize();
    // A GL context can be current on one thread at a time, so this thread gives it up before the
    // render worker draws.
    gfx_sdl_release_context();
    g_videoInitDone.store(1);
    gfx_pre_swap_hook = videoPreSwapCapture;
    u32 ww = 0, wh = 0;
    s32 wx = 0, wy = 0;
    gfx_sdl.get_dimensions(&ww, &wh, &wx, &wy);
    sysLogPrintf(LOG_INFO, "video: %ux%u window (native %ux%u)", ww, wh, gfx_current_native_viewport.width,
                 gfx_current_native_viewport.height);
    return 0;
}

// ---- presets -------------------------------------------------------------------------------

void videoRequestLiveConfigForKey(const char* key) {
    if (key == nullptr) {
        return;
    }
    static const struct {
        const char* key;
        int bit;
    } kBits[] = {{"Video.VSync", kLiveVSync},
                 {"Video.FpsCap", kLiveFpsCap},
                 {"Video.TextureFilter", kLiveTexFilter},
                 {"Video.FovScale", kLiveFovScale},
                 {"Video.Anisotropy", kLiveAnisotropy},
                 {"Video.SafeAreaCrop", kLiveSafeArea},
                 {"Video.TexturePack", kLiveTexturePack}};
    for (const auto& b : kBits) {
        if (strcmp(key, b.key) == 0) {
            if (b.bit == kLiveTexFilter) {
                // The time is stored before the bit is set, so the render worker cannot see the
                // request with the time of an earlier one.
                liveCfgFilterTicks.store(videoNowMs());
            }
            liveCfgDirty.fetch_or(b.bit);
            return;
        }
    }
}

// Writes and counts the values that differ, so applying the same preset twice returns 0 the second
// time. An argument other than 1 means the port defaults. An unregistered key is logged and
// skipped, whereas videoPresetIsActive answers 0 for it.
int videoApplyPreset(int which) {
    const bool console = which == 1;
    int changed = 0;
    for (const VideoPresetRow& row : kVideoPresets) {
        if (!console && isKelmKey(row.key)) {
            continue;
        }
        double cur = 0;
        if (!configGetValue(row.key, &cur)) {
            sysLogPrintf(LOG_WARNING, "video: preset key %s not registered", row.key);
            continue;
        }
        const double want = console ? row.console : row.port;
        if (cur == want) {
            continue;
        }
        configSetValue(row.key, want);
        changed++;
        if (console && isKelmKey(row.key)) {
            sysLogPrintf(
                LOG_INFO,
                "video: Original console cleared %s (ini-only key: the Modern preset does not own it; "
                "set it again in tamro.ini to opt back in)",
                row.key);
        }
        // Before start-up no request is needed, because videoInit applies the values itself. Keys
        // such as "Video.DrawDistance" have no live bit and are ignored by the call; their
        // accessors read the variable directly, so the change still takes effect.
        if (g_videoInitDone.load() && strncmp(row.key, "Video.", 6) == 0) {
            videoRequestLiveConfigForKey(row.key);
        }
    }
    if (console) {
        // A cap above 60 is lowered. The automatic setting and caps up to 60 are left as they are.
        if (s_cfgFpsCap > 60) {
            configSetValue("Video.FpsCap", 60);
            videoRequestLiveConfigForKey("Video.FpsCap");
            changed++;
        }
        if (s_texturePack[0] != '\0') {
            sysLogPrintf(LOG_INFO, "video: Original console preset turns off texture pack '%s'",
                         s_texturePack);
            // This buffer is the storage registered for the key, so ending it at its first
            // character clears the setting. The active pack is switched off separately, and the
            // request lets the render worker react at its next frame.
            s_texturePack[0] = '\0';
            texpackSetActive(0);
            videoRequestLiveConfigForKey("Video.TexturePack");
            changed++;
        }
    }
    sysLogPrintf(LOG_INFO, "video: applied %s preset (%d value(s) changed)",
                 console ? "Original console" : "port defaults", changed);
    return changed;
}

// Stops at the first value that differs. The frame cap is not compared, so the console preset
// still shows as active after the player raises the cap again.
int videoPresetIsActive(int which) {
    if (which == 1 && s_texturePack[0] != '\0') {
        return 0;
    }
    for (const VideoPresetRow& row : kVideoPresets) {
        if (which == 0 && isKelmKey(row.key)) {
            continue;
        }
        double cur = 0;
        if (!configGetValue(row.key, &cur)) {
            return 0;
        }
        if (cur != (which == 1 ? row.console : row.port)) {
            return 0;
        }
    }
    return 1;
}

// ---- window requests -----------------------------------------------------------------------

void winReqPost(int kind, int a, int b) {
    SDL_AtomicLock(&winReqLock);
    // Dropping the oldest frees the slot the new request takes. With the head at 6 and 8 waiting,
    // the head moves to 7, 7 remain, and (7 + 7) % 8 is 6 again.
    if (winReqLen == 8) {
        winReqHead = (winReqHead + 1) % 8;
        winReqLen--;
    }
    winReqQ[(winReqHead + winReqLen) % 8] = {kind, a, b};
    winReqLen++;
    SDL_AtomicUnlock(&winReqLock);
}

void videoRequestWindowSize(int w, int h) {
    winReqPost(1, w, h);
}
void videoRequestFullscreen(int on) {
    winReqPost(2, on ? 1 : 0, 0);
}
void videoRequestCenterWindow(void) {
    winReqPost(3, 0, 0);
}
void videoRequestFullscreenMode(int exclusive) {
    winReqPost(4, exclusive ? 1 : 0, 0);
}

// Copies from the oldest to the newest and removes nothing, so a later drain still runs them.
int videoTestPeekWindowRequests(int out[8][3]) {
    SDL_AtomicLock(&winReqLock);
    const int n = winReqLen;
    for (int i = 0; i < n; i++) {
        const WinReq& r = winReqQ[(winReqHead + i) % 8];
        out[i][0] = r.kind;
        out[i][1] = r.a;
        out[i][2] = r.b;
    }
    SDL_AtomicUnlock(&winReqLock);
    return n;
}

namespace {

// Carries out one request on the main thread with the queue lock released, and writes the outcome
// to the keys so that the settings match the window. Unknown kinds are ignored.
void runWindowRequest(const WinReq& r) {
    const GfxWindowManagerAPI& wm = gfx_sdl;
    switch (r.kind) {
    case 1: {
        // The size applies to a normal window, so fullscreen is left first and its key cleared to
        // match.
        if (wm.get_fullscreen_state()) {
            wm.set_fullscreen(false);
            configSetValue("Video.Fullscreen", 0);
        }
        s32 x = 100, y = 100;
        wm.get_centered_positions(r.a, r.b, &x, &y);
        wm.set_dimensions(static_cast<u32>(r.a), static_cast<u32>(r.b), x, y);
        gfx_sdl_update_cached_size();
        configSetValue("Window.Width", r.a);
        configSetValue("Window.Height", r.b);
        sysLogPrintf(LOG_INFO, "video: window -> %dx%d", r.a, r.b);
        break;
    }
    case 2:
        wm.set_fullscreen(r.a != 0);
        gfx_sdl_update_cached_size();
        configSetValue("Video.Fullscreen", r.a != 0 ? 1 : 0);
        sysLogPrintf(LOG_INFO, "video: fullscreen %s", r.a ? "on" : "off");
        break;
    case 3: {
        if (wm.get_fullscreen_state()) {
            break;
        }
        // The stored setting counts as well as the window's present state; with either one set,
        // the window is not moved.
        if (wm.get_maximized_state() || s_winMax) {
            sysLogPrintf(LOG_INFO, "video: center window ignored (window is maximized)");
            break;
        }
        u32 w = 0, h = 0;
        s32 x = 0, y = 0;
        wm.get_dimensions(&w, &h, &x, &y);
        s32 nx = 100, ny = 100;
        wm.get_centered_positions(static_cast<s32>(w), static_cast<s32>(h), &nx, &ny);
        // The size just read is passed back unchanged, so the position alone moves.
        wm.set_dimensions(w, h, nx, ny);
        configSetValue("Window.X", nx);
        configSetValue("Window.Y", ny);
        sysLogPrintf(LOG_INFO, "video: center window %ux%u: (%d,%d) -> (%d,%d)", w, h, x, y, nx, ny);
        break;
    }
    case 4: {
        wm.set_fullscreen_exclusive(r.a != 0);
        gfx_sdl_update_cached_size();
        configSetValue("Video.FullscreenMode", r.a != 0 ? 1 : 0);
        sysLogPrintf(LOG_INFO, "video: fullscreen mode %s (fullscreen now %d)",
                     r.a ? "exclusive" : "borderless", static_cast<int>(wm.get_fullscreen_state()));
        break;
    }
    default:
        break;
    }
}

} // namespace

// Takes one request at a time and releases the lock before running it. Other threads therefore do
// not spin through a window call, and a request posted meanwhile runs in this same drain, after
// those already waiting.
void videoDrainWindowRequests(void) {
    for (;;) {
        SDL_AtomicLock(&winReqLock);
        if (winReqLen == 0) {
            SDL_AtomicUnlock(&winReqLock);
            return;
        }
        const WinReq r = winReqQ[winReqHead];
        winReqHead = (winReqHead + 1) % 8;
        winReqLen--;
        SDL_AtomicUnlock(&winReqLock);
        runWindowRequest(r);
    }
}

void videoRefreshWindowSize(void) {
    u32 ww = 0, wh = 0;
    s32 x = 0, y = 0;
    gfx_sdl.get_dimensions(&ww, &wh, &x, &y);
    g_videoWinW.store(static_cast<int>(ww));
    g_videoWinH.store(static_cast<int>(wh));
}

void videoGetWindowSize(int* w, int* h) {
    const bool started = g_videoInitDone.load() != 0;
    if (w != nullptr) {
        *w = started ? g_videoWinW.load() : 0;
    }
    if (h != nullptr) {
        *h = started ? g_videoWinH.load() : 0;
    }
}

void videoGetDesktopSize(int* w, int* h) {
    SDL_DisplayMode m;
    int dw = 1920, dh = 1080;
    // Display 0 is the one asked about. The fallback stands when SDL's video part is not up, the
    // query fails or the mode has an empty side.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
        dw = m.w;
        dh = m.h;
    }
    if (w != nullptr) {
        *w = dw;
    }
    if (h != nullptr) {
        *h = dh;
    }
}

int videoIsFullscreen(void) {
    return g_videoInitDone.load() ? gfx_sdl.get_fullscreen_state() : 0;
}

void videoSaveWindowState(void) {
    if (!g_videoInitDone.load() || s_winRectEnv) {
        return;
    }
    const int fs = gfx_sdl.get_fullscreen_state();
    const int max = gfx_sdl.get_maximized_state();
    configSetValue("Video.Fullscreen", fs);
    configSetValue("Window.Maximized", max);
    // The size of a fullscreen or maximised window is not stored, so the last normal size and
    // position remain in the keys for when the player leaves that state.
    if (fs || max) {
        return;
    }
    u32 w = 0, h = 0;
    s32 x = 0, y = 0;
    gfx_sdl.get_dimensions(&w, &h, &x, &y);
    if (w != 0 && h != 0) {
        configSetValue("Window.Width", w);
        configSetValue("Window.Height", h);
        // A window partly off the left or top edge is stored at 0, because -1 would mean "centre"
        // at the next start.
        configSetValue("Window.X", x < 0 ? 0 : x);
        configSetValue("Window.Y", y < 0 ? 0 : y);
    }
}

// ---- pacing --------------------------------------------------------------------------------

VideoPaceChoice videoPaceDecide(int cfgCap, int refreshHz, bool force, bool tickOwns, bool interpAvailable) {
    const int V = vRate(), L = lRate(), R = refreshHz;
    VideoPaceChoice c{};
    int cap = cfgCap;
    if (cap == -1) {
        // Automatic follows a fast display up to four times V. With V at 60, a 144 Hz display
        // gives 144, a 360 Hz one gives 240 and a 60 Hz one gives 60. videoAutoFpsCap repeats this
        // rule for display, so the two must change together.
        cap = R > L ? (R < 4 * V ? R : 4 * V) : V;
    }
    if (cap >= 1 && cap < kLowestCap) {
        cap = kLowestCap; // a low cap asked for, not no cap
    }
    // Kept apart from the local value, which may be lowered to V further down. The log can then
    // name the cap that was wanted.
    c.cap = cap;
    if (cap > V) {
        // Presents are limited to what the display can show: a cap of 240 at 144 Hz gives 144. The
        // full cap is used when forced or when the refresh rate is unknown (0).
        const int P = (force || R == 0 || cap <= R) ? cap : R;
        // The rate must also clear the margin. A cap of 120 on a 60 Hz display gives P = 60, which
        // is not above 65, so it is held at V; so is a cap of 62 on a fast display.
        if (P > L && interpAvailable) {
            c.interpHz = P;
            c.ownCadence = 1;
            c.target = 0;
            return c;
        }
        c.heldAtV = true;
        cap = V;
    }
    if (cap == V) {
        // When the kernel tick already sets the pace at this rate, the window's limiter gets no
        // target, as two limiters at the same rate would both wait.
        if (tickOwns) {
            c.ownCadence = 1;
            c.target = 0;
            c.tickPaces = true;
        } else {
            c.target = V;
        }
    } else if (cap >= 1) {
        c.target = cap;
    } else {
        c.ownCadence = 1;
        c.target = 0;
    }
    return c;
}

int videoAutoFpsCap(void) {
    const int V = vRate(), L = lRate(), R = gfx_sdl_get_refresh_rate();
    return R <= L ? V : (R < 4 * V ? R : 4 * V);
}

// Runs every frame, so it compares the new choice with the previous one and logs or passes on just
// the changes. The atomics are how other threads learn the result; the two last-value variables
// are plain because the main thread uses them at start and the render worker afterwards.
void videoApplyFpsCap(void) {
    const int R = gfx_sdl_get_refresh_rate();
    const VideoPaceChoice c = videoPaceDecide(
        s_cfgFpsCap, R, interpForce(), portTickOwnsPresentationCadence() != 0, portInterpAvailable() != 0);
    const int wasHz = s_interpHzAtomic.load();
    if (c.interpHz > 0) {
        if (c.interpHz != lastHz) {
            sysLogPrintf(
                LOG_INFO,
                "video: frame interpolation on: %d fps presents, %d Hz sim (FpsCap %d, display %d Hz, "
                "VSync %d)",
                c.interpHz, vRate(), s_cfgFpsCap, R, s_cfgVSync);
        }
    } else {
        // Logged at the first decision or when interpolation has just stopped. Without this test
        // the warning would repeat each frame while the cap is held.
        if (c.heldAtV && (lastHz == -1 || wasHz > 0)) {
            sysLogPrintf(
                LOG_WARNING,
                "video: FpsCap=%d needs a display faster than %d Hz (this one reports %d Hz); holding at "
                "%d fps",
                c.cap, lRate(), R, vRate());
        }
        if (wasHz > 0) {
            sysLogPrintf(LOG_INFO, "video: frame interpolation off (FpsCap %d)", s_cfgFpsCap);
        }
        if (c.tickPaces && !s_tickPacerLogged) {
            sysLogPrintf(
                LOG_INFO,
                "video: pacing: kernel VI tick is the sole pacer (renderer frame limiter off; effective "
                "cap %d == %d Hz sim, Video.FpsCap %d, VSync %d)",
                vRate(), vRate(), s_cfgFpsCap, s_cfgVSync);
        }
    }
    s_tickPacerLogged = c.tickPaces;
    s_interpHzAtomic.store(c.interpHz);
    s_ownCadence.store(c.ownCadence);
    lastHz = c.interpHz;
    // The starting value of -1 is not a target videoPaceDecide produces, so the first choice is
    // passed on even when it is 0.
    if (c.target != lastTarget) {
        lastTarget = c.target;
        gfx_set_target_fps(c.target);
    }
}

int portOwnsPresentationCadence(void) {
    return s_ownCadence.load();
}
int videoInterpHz(void) {
    return s_interpHzAtomic.load();
}
int videoInterpVSync(void) {
    return s_cfgVSync ? 1 : 0;
}
int videoVSyncOn(void) {
    return s_cfgVSync ? 1 : 0;
}

void videoInterpInfo(int* refreshHz, int* swapInterval) {
    const bool wm = g_videoInitDone.load() != 0;
    if (refreshHz != nullptr) {
        *refreshHz = wm ? gfx_sdl_get_refresh_rate() : -1;
    }
    if (swapInterval != nullptr) {
        *swapInterval = wm ? gfx_sdl.get_swap_interval() : -1;
    }
}

// The settings keys, the test aspect and the QF_WINRECT mark are not reset here; a test that
// changes them must put them back.
void videoTestReset(void) {
    s_ownCadence.store(0);
    s_interpHzAtomic.store(0);
    lastHz = -1;
    lastTarget = -1;
    s_tickPacerLogged = false;
    SDL_AtomicLock(&winReqLock);
    winReqHead = 0;
    winReqLen = 0;
    SDL_AtomicUnlock(&winReqLock);
    liveCfgDirty.store(0);
}

// ---- accessors -----------------------------------------------------------------------------

int portCrosshairHide(void) {
    return s_crossHide;
}
int portCrosshairPersistent(void) {
    return s_crossPersistent;
}
int portCrosshairStyle(void) {
    return s_crossStyle;
}
f32 portCrosshairScale(void) {
    return static_cast<f32>(s_crossSize) / 100.0f;
}

void videoHealthTint(f32 x, s32* r, s32* g, s32* b) {
    s32 rr, gg, bb;
    if (x < 0.2f) {
        rr = 255, gg = 0, bb = 0;
    } else if (x < 0.6f) {
        rr = 255, gg = static_cast<s32>((x - 0.2f) / 0.4f * 255.0f), bb = 0;
    } else if (x < 1.0f) {
        rr = static_cast<s32>((1.0f - x) / 0.4f * 255.0f), gg = 255, bb = 0;
    } else if (x <= 2.0f) {
        rr = 0, gg = 255, bb = static_cast<s32>((x - 1.0f) * 255.0f);
    } else {
        rr = 0, gg = 255, bb = 255;
    }
    *r = rr;
    *g = gg;
    *b = bb;
}

void portCrosshairTint(s32* r, s32* g, s32* b) {
    s32 rr = 255, gg = 255, bb = 255;
    // The health colour takes precedence over a chosen colour. Each output pointer may be null,
    // and white is the result when no case applies.
    if (s_crossHealthColor) {
        f32 x = portCrosshairHealthRatio();
        x = x < 0.0f ? 0.0f : x > 2.0f ? 2.0f : x;
        videoHealthTint(x, &rr, &gg, &bb);
    } else if (s_crossColor == 8) {
        rr = s_crossRed, gg = s_crossGreen, bb = s_crossBlue;
    } else if (s_crossColor >= 0 && s_crossColor <= 7) {
        rr = kTints[s_crossColor][0], gg = kTints[s_crossColor][1], bb = kTints[s_crossColor][2];
    }
    if (r != nullptr) {
        *r = rr;
    }
    if (g != nullptr) {
        *g = gg;
    }
    if (b != nullptr) {
        *b = bb;
    }
}

// Takes two consecutive commands and changes each one under its own condition, so with full
// opacity and the default colour both stay as the caller built them.
void portCrosshairApplyTintCombine(Gfx_le* cmds) {
    if (cmds == nullptr) {
        return;
    }
    s32 r, g, b;
    portCrosshairTint(&r, &g, &b);
    if (s_crossAlpha != 100) {
        // Opacity is scaled so that 100 percent would be 110, with the 50 added for rounding: 50
        // percent gives 55. With the colour 255, 64, 64 the packed word is then 0xFF404037, alpha
        // in the lowest byte.
        const u32 a = static_cast<u32>((s_crossAlpha * 110 + 50) / 100);
        cmds[0].w0 = 0xFB000000u;
        cmds[0].w1 = static_cast<u32>(r) << 24 | static_cast<u32>(g) << 16 | static_cast<u32>(b) << 8 | a;
    }
    if (s_crossColor != 0 || s_crossHealthColor) {
        cmds[1].w0 = 0xFC541AA8u;
        cmds[1].w1 = 0xFF37FFFFu;
    }
}

// The default crosshair has no tint to show, so a fixed red stands in for it. That branch writes
// through the pointers unchecked: all three must be valid, unlike for portCrosshairTint.
void portCrosshairPreview(s32* r, s32* g, s32* b) {
    if (s_crossColor == 0 && !s_crossHealthColor) {
        *r = 255, *g = 40, *b = 40;
        return;
    }
    portCrosshairTint(r, g, b);
}

s32 portHudScalePercent(void) {
    return s_hudScale;
}

namespace {
float s_testAspect = 0.0f;
} // namespace

void videoTestSetWindowAspect(float aspect) {
    s_testAspect = aspect;
}

// Gives 0 before video has started, because the window size is reported as zeros until then.
// Callers treat 0 as unknown and leave out their aspect correction.
f32 videoWindowAspect(void) {
    if (s_testAspect > 0.0f) {
        return s_testAspect;
    }
    int w = 0, h = 0;
    videoGetWindowSize(&w, &h);
    return (w > 0 && h > 0) ? static_cast<f32>(w) / static_cast<f32>(h) : 0.0f;
}

f32 portNativeAspect(void) {
    if (!s_nativeWidescreen) {
        return 0.0f;
    }
    const f32 a = videoWindowAspect();
    if (a < 0.01f) {
        return 0.0f;
    }
    return a < 0.5f ? 0.5f : a > 4.0f ? 4.0f : a;
}

// The widescreen factor is used when native widescreen is off; with it on, the aspect itself is
// widened instead and both together would widen twice. At 16:9 the factor is the square root of
// 1.333, about 1.155, and a field-of-view scale of 1.2 makes it about 1.386.
f32 videoFovYFactorFor(f32 aspect) {
    f32 k = 1.0f;
    if (s_widescreenAuto && !s_nativeWidescreen && aspect > 0.01f) {
        k = std::sqrt(aspect / (4.0f / 3.0f));
    }
    if (portFovScale > 0.4f && portFovScale < 2.01f && portFovScale != 1.0f) {
        return k * portFovScale;
    }
    return k;
}

f32 portFovYScaleFactor(void) {
    return videoFovYFactorFor(videoWindowAspect());
}

f32 videoScaleFovYFor(f32 fovy, s32 isTitleScreen, f32 aspect) {
    f32 a = fovy;
    if (!isTitleScreen) {
        a *= videoFovYFactorFor(aspect);
    }
    // The lower limit is 20 degrees, or the game's own angle when that is already narrower, so a
    // zoom to 7 degrees is not forced out to 20. The upper limit is 160.
    const f32 lo = fovy < 20.0f ? fovy : 20.0f;
    const f32 hi = a < 160.0f ? a : 160.0f;
    return lo > hi ? lo : hi;
}

f32 portScaleFovY(f32 fovy, s32 isTitleScreen) {
    return videoScaleFovYFor(fovy, isTitleScreen, videoWindowAspect());
}

// Starts from a vertical angle of 60 degrees and converts it through the tangent of the half
// angle. At 16:9 and 100 percent, native widescreen gives about 91.5 degrees; the automatic rule
// widens the vertical angle to 69.3 and gives about 85.3. A percentage outside 41 to 200 counts as
// 100.
f32 videoFovHorizFor(s32 pct, f32 aspect) {
    const bool pctOk = pct >= 41 && pct <= 200;
    f32 d = pctOk ? static_cast<f32>(pct) / 100.0f * 60.0f : 60.0f;
    f32 c = 4.0f / 3.0f;
    if (s_nativeWidescreen) {
        c = aspect < 0.01f ? 4.0f / 3.0f : aspect < 0.5f ? 0.5f : aspect > 4.0f ? 4.0f : aspect;
    } else if (s_widescreenAuto && aspect > 0.01f) {
        d = std::sqrt(aspect / (4.0f / 3.0f)) * 60.0f;
        if (pctOk) {
            d *= static_cast<f32>(pct) / 100.0f;
        }
        if (d > 160.0f) {
            // The horizontal angle that belongs to the 160-degree vertical limit at 4:3, given
            // directly.
            return 164.93324f;
        }
        if (d < 20.0f) {
            d = 20.0f;
        }
    }
    const double rad = static_cast<double>(d) * M_PI / 180.0;
    return static_cast<f32>(2.0 * std::atan(std::tan(rad / 2.0) * c) * 180.0 / M_PI);
}

f32 portFovHorizDegrees(s32 pct) {
    return videoFovHorizFor(pct, videoWindowAspect());
}

f32 portLodScaleOwnFov(void) {
    static f32 prevOwn = -1.0f, prevEff = -1.0f, prevFactor = 1.0f;
    const f32 own = viGetFovY();
    // The current player's perspective (a zoom narrows it); the viewport's own without a player.
    const f32 eff = g_CurrentPlayer != nullptr ? g_CurrentPlayer->c_perspfovy : own;
    // Exact comparison is enough here: the saved factor is reused while neither angle has changed,
    // which spares the two tangents on repeated calls.
    if (own == prevOwn && eff == prevEff) {
        return prevFactor;
    }
    prevOwn = own;
    prevEff = eff;
    prevFactor = 1.0f;
    if (own > 0.0f && eff > 0.0f && own != eff) {
        // Dividing by 360 halves the angle and converts it to radians in one step. An own angle of
        // 60 with an effective one of 30 gives about 2.15; equal or non-positive angles leave the
        // factor at 1.
        prevFactor = static_cast<f32>(std::tan(own * M_PI / 360.0) / std::tan(eff * M_PI / 360.0));
    }
    return prevFactor;
}

namespace {
// An explicit distance other than 100 wins over the automatic rule: 200 gives 2. At exactly 100
// the rule may apply, and a field-of-view scale of 1.2 gives 4.8. The result stays between 1 and
// 8.
f32 drawMultiplier(bool autoRule) {
    f32 m = 1.0f;
    if (s_drawDistance != 100) {
        m = static_cast<f32>(s_drawDistance) / 100.0f;
    } else if (autoRule && s_drawAutoFov && portFovScale != 1.0f) {
        m = 4.0f * portFovScale;
    }
    return m < 1.0f ? 1.0f : m > 8.0f ? 8.0f : m;
}

// The level-of-detail percentage, or 0 when the result is plainly 1.
f32 lodPercent() {
    if (s_lodDistance != 100) {
        return static_cast<f32>(s_lodDistance);
    }
    if (s_lodAutoFov && portFovScale != 1.0f) {
        return 100.0f * portFovScale;
    }
    return 0.0f;
}
} // namespace

f32 portDrawDistanceMultiplier(void) {
    return drawMultiplier(true);
}

f32 portFogDistanceMultiplier(void) {
    return static_cast<f32>(s_fogDistance) / 100.0f;
}

// The inverse of the percentage: 200 gives 0.5 and 50 gives 2. The limits of 25 and 800 percent
// keep the result between 0.125 and 4.
f32 portLodDistanceMultiplier(void) {
    const f32 p = lodPercent();
    if (p == 0.0f) {
        return 1.0f;
    }
    if (p < 25.0f) {
        return 4.0f;
    }
    return 100.0f / (p < 800.0f ? p : 800.0f);
}

// The override comes first, then the fixed Kelm value, then an estimate from the settings. That
// estimate takes the largest of three needs (draw distance, view width, level of detail) instead
// of multiplying them, limits it to 2.5 and rounds up to a quarter. With the default settings at
// 16:9 the needs are about 1.58, 1.15 and 1.58, so the result is 1.75.
f32 portRoomPoolScale(void) {
    const char* env = getenv("QF_ROOMPOOL");
    if (env != nullptr && env[0] != '\0') {
        // Text that is not a number reads as 0 and so becomes 0.25.
        const f32 v = static_cast<f32>(atof(env));
        return v < 0.25f ? 0.25f : v > 32.0f ? 32.0f : v;
    }
    if (kelmHdOn() && kelmLevelRouteWanted(g_CurrentStageToLoad)) {
        return 64.0f;
    }
    const f32 aspect = videoWindowAspect();
    f32 f = portFovScale;
    if ((s_widescreenAuto || s_nativeWidescreen) && aspect > 0.01f) {
        f *= std::sqrt(aspect / (4.0f / 3.0f));
    }
    const f32 a = std::pow(drawMultiplier(portFovScale != 1.0f), 0.66f);
    const f32 p = lodPercent();
    // The percentage is used directly here, not inverted as in portLodDistanceMultiplier, because
    // a longer detail distance needs a larger pool.
    const f32 bBase = p == 0.0f ? 1.0f : p < 25.0f ? 0.25f : (p < 800.0f ? p : 800.0f) / 100.0f;
    const f32 b = std::pow(bBase, 0.66f);
    f32 m = a;
    const f32 f1 = f > 1.0f ? f : 1.0f;
    m = m > f1 ? m : f1;
    m = m > b ? m : b;
    m = m > 2.5f ? 2.5f : m;
    // Taking off 0.01 keeps a tiny rounding error from adding a whole quarter: 1.5 gives 5.99,
    // which rounds up to 6 and returns 1.5.
    return std::ceil(4.0f * m - 0.01f) / 4.0f;
}

int portAIWideView(void) {
    return s_aiWideView;
}

int portBodiesStay(void) {
    return s_bodiesStay;
}

int portNoTolvHitstun(void) {
    return s_noTolvHitstun;
}

int portEndlessDeathCam(void) {
    return s_endlessDeathCam;
}

int portNoHitstun(void) {
    return s_noHitstun;
}

int portNoKnockback(void) {
    return s_noKnockback;
}

int portNoHitFlash(void) {
    return s_noHitFlash;
}

int portNoTolvKnockback(void) {
    return s_noTolvKnockback;
}

int portNoDamageSound(void) {
    return s_noDamageSound;
}

void portBodiesStayDetached(s32 oldnum) {
    static u32 count = 0;
    count++;
    // Logs the first eight calls and after that just the counts that are powers of two (16, 32,
    // 64), so a long stage cannot flood the log. A power of two has a single bit set, which the
    // subtraction clears.
    if (count <= 8 || (count & (count - 1)) == 0) {
        sysLogPrintf(
            LOG_INFO,
            "D1206 BodiesStay: kept the body of chr %d (script asked; detached from its id; %u so far)",
            oldnum, count);
    }
}
