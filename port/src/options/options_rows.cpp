// The options overlay's row table, its binding to the configuration registry, page titles,
// tips and the visible-list rule.
#include "options/options_rows.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/config.h"
#include "base/system.h"
#include "boot/updatecheck.h"
#include "game/menu/frontend.h"
#include "input/input.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/options_overlay_state.h"
#include "options/testaids.h"
#include "options/watch_settings.h"
#include "video/video.h"

namespace {

// The name lists are indexed by the stored value of the setting, so the order of the entries is
// part of the data: moving a name changes what an already saved number means.
const char* const kOnOff[] = {"Off", "On", ""};
// For settings that are stored the opposite way from their label: "Video.CrosshairHide" is
// labelled "Show crosshair", so a stored 0 has to read "On".
const char* const kOnOffRev[] = {"On", "Off", ""};
const char* const kHold[] = {"Hold", "Toggle", ""};
const char* const kFullscreenMode[] = {"Borderless", "Exclusive", ""};
const char* const kAspectMode[] = {"Fill window", "Original", "16:9", "21:9", ""};
const char* const kTexFilter[] = {"Nearest", "Bilinear", "3-point", "Trilinear", ""};
const char* const kAimMode[] = {"Original", "Centered", ""};
const char* const kAimRange[] = {"Extended", "Original", ""};
const char* const kControlScheme[] = {"Extended", "Original", ""};
// "Custom" has to stay at index 3, with the fourth preset after it: padBind shows the pad binding
// rows only while the preset equals 3.
const char* const kPadPreset[] = {"1.1 Mirtsa", "1.2 Tesmerai", "1.3 Asvedra", "Custom", "1.4 Obrelle", ""};
// Eight names for the values 0 to 7, the range the "Tolv.Control" row is given in the table.
const char* const kOrigStyle[] = {"1.1 Tavsa",     "1.2 Ebrilla", "1.3 Nuvette",
                                  "1.4 Dasquelle", "2.1 Ostreda", "2.2 Lusenka",
                                  "2.3 Ulrisse",   "2.4 Orsanne", ""};
const char* const kGyroMode[] = {"Off", "Always", "While aiming", "Toggle", ""};
const char* const kGyroToggleBtn[] = {
    "D-pad up", "D-pad down", "D-pad left", "D-pad right", "Left stick click", "Right stick click", ""};
// "Custom" sits at index 8, the value the Red, Green and Blue rows are shown for. A color inserted
// before it would need those conditions changed too.
const char* const kCrosshairColor[] = {"Original (red)", "Green",   "Red",   "Blue",   "Yellow",
                                       "Cyan",           "Magenta", "White", "Custom", ""};
const char* const kCrosshairStyle[] = {"Original", "Thin cross", ""};
const char* const kGameplayView[] = {"Original", "Extended", ""};

struct ResSize {
    int w, h;
};
// Sorted by width, then height. The first entry doubles as the fallback when no size fits the
// desktop and when an index is out of range, so the smallest size has to stay first.
const ResSize kResList[] = {{640, 480},   {800, 600},   {960, 720},   {1024, 768},  {1152, 864},
                            {1280, 720},  {1280, 800},  {1280, 960},  {1366, 768},  {1440, 900},
                            {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200},
                            {2560, 1440}, {3200, 1800}, {3840, 2160}};
constexpr int kResCount = sizeof kResList / sizeof kResList[0];

// The root page's order, which differs from the table's: GAME comes before KEY BINDINGS here.
// "__HdrController" is left out on purpose of navigation, since it is reached through the player
// rows of "__HdrSelPlayerC". optionsRootHeader repeats the number of entries as a literal 6, so
// the two change together.
const char* const kRootOrder[] = {"__HdrVideo",      "__HdrAudio", "__HdrMouse",
                                  "__HdrSelPlayerC", "__HdrGame",  "__HdrBindings"};

struct Tip {
    const char* key;
    const char* text;
};
// Looked up by row key, so the order here is free and a row without an entry simply has no tip.
const Tip kRowHelp[] = {
    {"__DisplayMode", "Modern, original or custom graphics presets."},
    {"Video.FpsCap", "Auto follows your display. Above the game's rate, images are blended."},
    {"Video.AspectMode", "Fill window fits the picture to the whole window."},
    {"Video.CrosshairHide", "When off, the crosshair stays hidden, even with Sight on screen."},
    {"Video.CrosshairPersistent",
     "Shows the crosshair all the time. The console shows it only while aiming. Off by default."},
    {"Video.CrosshairColor", "Original keeps the game's red sight. Custom: set Red, Green and Blue (0-255)."},
    {"Video.CrosshairHealthColor", "The crosshair shifts from green to red as your health drops."},
    {"Video.WidescreenAuto", "This only applies when Native widescreen is off."},
    {"Game.ScreenShakeIntensity", "Sets how strongly explosions shake the screen."},
    {"Input.AimMode", "Original lets the crosshair move. Centered keeps it in the middle."},
    {"Input.AimRange", "Sets how far the crosshair can move from the center."},
    {"Input.CrosshairCursor", "Uses the crosshair as the mouse pointer in this menu."},
    {"Input.ControlScheme", "Choose the port's modern controls or the original game's."},
    {"Tolv.Control", "The original game's control presets."},
    {"Input.PadPreset", "Xbox Series-style presets, or your own custom layout."},
    {"Input.PadSouthpaw", "Swaps the fire and aim triggers."},
    {"Tolv.AutoAim", "Tolv automatically aims at nearby targets."},
    {"Tolv.LookAhead", "Tilts the view up or down on slopes."},
    {"Tolv.Sight", "Shows or hides the game's own crosshair, saved per profile."},
    {"Video.FovScale", "Sets the vertical view angle in degrees. 60 is the original."},
    {"Game.AIWideView", "Extends guard behavior to any widescreen view."},
    {"Game.NoHitFlash", "Disables the white flash when you take damage."},
    {"Game.NoDamageSound", "Mutes the sound effect when Tolv is hit. Guards still cry out."},
    {"Game.NoKnockback", "Shot enemies drop where they stand instead of being thrown."},
    {"Game.NoTolvKnockback", "Tolv is not shoved when he is shot or caught in an explosion."},
    {"Game.NoTolvHitstun", "Tolv can keep firing while he is being hit."},
    {"Game.NoHitstun", "Enemies keep acting when shot instead of flinching."},
    {"Game.BodiesStay", "Bodies never fade away. May cost performance in long levels."},
    {"Game.EndlessDeathCam", "The death replay loops until you press any button."},
    {"Game.CutContent", "Restores the cut MP maps (Statue Park, Cradle) and the full MP character roster."},
    {"Game.QoLExplosionLimit",
     "Explosions are no longer skipped in heavy firefights. Applies from the next level."},
    {"Game.QoLXluSort",
     "Nearer see-through railings and grates draw over farther ones, fixing the original's overlap "
     "order."},
    {"Mod.KelmHd", "Experimental: HD art from your own KELM dump."},
    {"Mod.KelmChars", "Experimental; needs KELM HD textures on."},
    {"Mod.KelmGuns", "Experimental HD weapons; needs KELM HD textures on."},
    {"Game.HudScale", "Scales ammo, pickup text, dialogue and this menu."},
    {"Game.SkipIntro", "Skips the intro and opens the file select screen."},
    {"Game.AllUnlocked", "Unlocks all levels, Vex mode and every cheat."},
    {"Game.CheckUpdates", "Notifies you when a new version is available."},
    {"Game.MissionTimer", "Shows the mission elapsed time on screen (top-right, under the FPS readout)."},
};

// Row builders: the kind and its names, then the conditions.
Row mk(const char* key, const char* label, int kind, const char* const* names = nullptr, double step = 1) {
    // Zeroing matters: null condition keys mean "no condition", found 0 means "not bound yet", and
    // equal uiMin and uiMax mean "use the registered range".
    Row r{};
    r.key = key;
    r.label = label;
    r.kind = kind;
    r.step = step;
    r.names = names;
    return r;
}
Row hdr(const char* key, const char* label) {
    return mk(key, label, ROW_HEADER);
}
Row act(const char* key, const char* label) {
    return mk(key, label, ROW_ACTION);
}
// A separator is an action row without a label. What marks it is the "__Sep" prefix of its key,
// which isSeparator tests, so a variant such as "__SepHub" must keep that prefix. Many rows share
// the plain key; a search by key finds only the first.
Row sep(const char* key = "__Sep") {
    return mk(key, "", ROW_ACTION);
}
Row tog(const char* key, const char* label, const char* const* names = kOnOff) {
    return mk(key, label, ROW_TOGGLE, names);
}
Row enm(const char* key, const char* label, const char* const* names) {
    return mk(key, label, ROW_ENUM, names);
}
// Leaving lo and hi both at 0 makes sliderRange take the range from the configuration registry.
// Pass them only to offer a different range from the registered one.
Row sld(const char* key, const char* label, double step, const char* unit = nullptr, double lo = 0,
        double hi = 0) {
    Row r = mk(key, label, ROW_SLIDER, nullptr, step);
    r.uiMin = lo;
    r.uiMax = hi;
    r.unit = unit;
    return r;
}
// The row is listed only while the integer setting `key` equals `value`. A row may name its own
// key: "Game.NoKnockback" is listed only while it is 1, so once switched off it drops out at the
// next rebuild of the list.
Row shown(Row r, const char* key, int value) {
    r.shownWhen = key;
    r.shownValue = value;
    return r;
}
// The opposite kind of condition: the row is hidden while the integer setting `key` is nonzero.
// "Input.AimRange" uses it to disappear when "Input.AimMode" is 1, Centered.
Row hiddenIf(Row r, const char* key) {
    r.hiddenIfOn = key;
    return r;
}
// `only` is not the scheme's own value: 1 stands for scheme 0 (Extended) and 2 for every nonzero
// scheme (Original), which leaves 0 free to mean "both". rowSchemeOk does the comparison.
Row scheme(Row r, int only) {
    r.schemeOnly = only;
    return r;
}
Row restart(Row r) {
    r.restart = 1;
    return r;
}
// A hub row is listed on the root page, after the section headers, and is skipped in the section
// whose rows surround it in the table.
Row hub(Row r) {
    r.hub = 1;
    return r;
}
// A save-file row: its own range, no registry.
Row tolv(Row r, double lo, double hi, int div = 0) {
    // The range is written here because resolveCb fills it only for registered keys. For the
    // volume rows a step of 328 in 0 to 32767 is about one hundredth of the range, as 32767 / 328
    // is roughly 99.9.
    r.saveScoped = 1;
    r.cfgMin = lo;
    r.cfgMax = hi;
    r.dispDiv = div;
    return r;
}
Row padBind(const char* key, const char* label) {
    // Two conditions together: control style Extended and preset 3, Custom. The preset compared is
    // that of the seat being edited, because padSetSeat points the condition at it.
    return shown(scheme(mk(key, label, ROW_PADBIND), 1), "Input.PadPreset", 3);
}
Row keyBind(const char* key, const char* label) {
    return mk(key, label, ROW_KEYBIND);
}

// The order carries meaning. A section is its header plus the rows up to the next header, so a row
// belongs to the header above it. The profile row must stay last, because overlayUpdateVisible
// finds it as kOptionsRowCount - 1. The number of entries has to match kOptionsRowCount: a shorter
// list would leave zeroed rows at the end, whose null keys the strcmp loops would read.
Row rows[kOptionsRowCount] = {
    hdr("__HdrVideo", "VIDEO"),
    act("__DisplayMode", "Display mode"),
    sep(),
    tog("Video.Fullscreen", "Fullscreen"),
    shown(enm("Video.FullscreenMode", "Fullscreen mode", kFullscreenMode), "Video.Fullscreen", 1),
    shown(act("__CenterWindow", "Center window"), "Video.Fullscreen", 0),
    mk("__Resolution", "Resolution", ROW_RESOLUTION),
    enm("Video.AspectMode", "Aspect ratio", kAspectMode),
    tog("Video.NativeWidescreen", "Native widescreen"),
    tog("Video.WidescreenAuto", "Widescreen auto FOV"),
    restart(mk("Video.MSAA", "Anti-aliasing", ROW_MSAA)),
    sep(),
    tog("Video.VSync", "VSync"),
    mk("Video.FpsCap", "Frame rate cap", ROW_FPSCAP),
    tog("Video.DisplayFPS", "Show FPS"),
    sep(),
    enm("Video.TextureFilter", "Texture filter", kTexFilter),
    sld("Video.Anisotropy", "Anisotropic filtering", 1, "x"),
    sep(),
    tog("Video.SafeAreaCrop", "Crop overscan"),
    sld("Video.DrawDistance", "Draw distance", 25, "x", 100, 800),
    sld("Video.FogDistance", "Fog distance", 25, "x", 100, 800),
    sld("Video.LodDistance", "LOD distance", 25, "x", 100, 800),
    sep(),
    sld("Game.ScreenShakeIntensity", "Explosion shake", 0.1, "%", 0, 3),
    act("__ResetVideo", "Reset to defaults"),
    sep(),
    act("__BackVideo", "Back"),

    hdr("__HdrAudio", "AUDIO"),
    sld("Audio.MasterVolume", "Master volume", 5, "%"),
    mk("Audio.Device", "Output device", ROW_AUDIODEVICE),
    tolv(sld("Tolv.Music", "Music volume", 328, "%"), 0, 32767, 328),
    tolv(sld("Tolv.FX", "FX volume", 328, "%"), 0, 32767, 328),
    act("__ResetAudio", "Reset to defaults"),
    sep(),
    act("__BackAudio", "Back"),

    hdr("__HdrMouse", "MOUSE"),
    tog("Input.MouseEnabled", "Mouse enabled"),
    sld("Input.MouseSensitivity", "Horizontal sensitivity", 10, "x", 10, 400),
    sld("Input.MouseYScale", "Vertical sensitivity", 10, "x", 10, 400),
    tog("Input.MouseInvertY", "Invert look"),
    sld("Input.MouseSmoothing", "Smoothing", 5, "%"),
    tog("Input.MouseRawInput", "Raw input"),
    tog("Input.GunSwivel", "Hipfire gun swivel"),
    enm("Input.AimMode", "Aim style", kAimMode),
    hiddenIf(enm("Input.AimRange", "Aim range", kAimRange), "Input.AimMode"),
    tog("Input.CrosshairCursor", "Crosshair pointer"),
    act("__ResetMouse", "Reset to defaults"),
    sep(),
    act("__BackMouse", "Back"),

    hdr("__HdrSelPlayerC", "CONTROLLER"),
    act("__SelPlayerC1", "Player 1"),
    act("__SelPlayerC2", "Player 2"),
    act("__SelPlayerC3", "Player 3"),
    act("__SelPlayerC4", "Player 4"),
    sep(),
    act("__BackSelPlayerC", "Back"),

    hdr("__HdrController", "CONTROLLER"),
    enm("Input.ControlScheme", "Control style", kControlScheme),
    scheme(enm("Input.PadPreset", "Layout presets", kPadPreset), 1),
    scheme(tolv(enm("Tolv.Control", "Layout presets", kOrigStyle), 0, 7), 2),
    padBind("Input.Pad.Fire", "Fire"),
    padBind("Input.Pad.Aim", "Aim"),
    padBind("Input.Pad.Use", "Use/back"),
    padBind("Input.Pad.Reload", "Reload"),
    padBind("Input.Pad.Crouch", "Crouch"),
    padBind("Input.Pad.NextWeapon", "Next weapon"),
    padBind("Input.Pad.PrevWeapon", "Previous weapon"),
    padBind("Input.Pad.Gadget", "Cycle gadget"),
    padBind("Input.Pad.Start", "Pause/start"),
    tog("Input.PadLookInvertY", "Invert look"),
    [] {
        // Built by hand because the only builder that sets dispDiv, tolv, would also mark the row
        // as belonging to the save file, and this setting takes its value and range from the
        // registry.
        Row r = sld("Input.PadDeadzoneL", "Left stick deadzone", 300, "%");
        r.dispDiv = 300;
        return r;
    }(),
    [] {
        Row r = sld("Input.PadDeadzoneR", "Right stick deadzone", 300, "%");
        r.dispDiv = 300;
        return r;
    }(),
    sld("Input.PadLookSensX", "Horizontal look sensitivity", 5, "x"),
    sld("Input.PadLookSensY", "Vertical look sensitivity", 5, "x"),
    sld("Input.PadLookSmooth", "Look smoothing", 1, "%"),
    tog("Input.PadSouthpaw", "Southpaw"),
    sld("Input.PadTriggerPct", "Trigger threshold", 1, "%"),
    sld("Input.RumbleScale", "Vibration", 0.05, "%"),
    enm("Input.GyroMode", "Gyro aim", kGyroMode),
    sld("Input.GyroSensitivity", "Gyro sensitivity", 10, "%"),
    tog("Input.GyroInvertY", "Gyro invert look"),
    sld("Input.GyroDeadzone", "Gyro deadzone", 1, " deg/s"),
    enm("Input.GyroToggleButton", "Gyro toggle button", kGyroToggleBtn),
    act("__GyroCalibrate", "Calibrate gyro (hold still 2 s)"),
    act("__ResetController", "Reset to defaults"),
    sep(),
    act("__BackController", "Back"),

    hdr("__HdrBindings", "KEY BINDINGS"),
    keyBind("Input.Bind.Forward", "Move forward"),
    keyBind("Input.Bind.Back", "Move backward"),
    keyBind("Input.Bind.StrafeLeft", "Strafe left"),
    keyBind("Input.Bind.StrafeRight", "Strafe right"),
    keyBind("Input.Bind.TurnLeft", "Turn left"),
    keyBind("Input.Bind.TurnRight", "Turn right"),
    sep(),
    keyBind("Input.Bind.Fire", "Fire"),
    keyBind("Input.Bind.Aim", "Aim"),
    keyBind("Input.Bind.Action", "Action/next weapon"),
    keyBind("Input.Bind.Cancel", "Use/back"),
    keyBind("Input.Bind.LeanLeft", "Lean left"),
    keyBind("Input.Bind.Start", "Pause/start"),
    keyBind("Input.Bind.Reload", "Reload"),
    keyBind("Input.Bind.Crouch", "Crouch"),
    sep(),
    act("__ResetBindings", "Reset to defaults"),
    sep(),
    act("__BackBindings", "Back"),

    hdr("__HdrGame", "GAME"),
    tolv(tog("Tolv.AimControl", "Aim control", kHold), 0, 1),
    tolv(tog("Tolv.AutoAim", "Auto-aim"), 0, 1),
    tolv(tog("Tolv.LookAhead", "Look ahead"), 0, 1),
    tolv(tog("Tolv.Sight", "Sight on screen"), 0, 1),
    tolv(tog("Tolv.Ammo", "Ammo on screen"), 0, 1),
    sep(),
    enm("Input.CrouchMode", "Crouch mode", kHold),
    sld("Video.FovScale", "Field of view", 25.0 / 3.0, nullptr, 50, 150),
    tog("Game.AIWideView", "Gameplay view area", kGameplayView),
    tog("Game.NoHitFlash", "No hit flash"),
    tog("Game.NoDamageSound", "No damage sound"),
    tog("Game.NoTolvKnockback", "No knockback (Tolv)"),
    tog("Game.NoTolvHitstun", "No hitstun (Tolv)"),
    shown(tog("Game.NoKnockback", "No knockback (enemies)"), "Game.NoKnockback", 1),
    shown(tog("Game.NoHitstun", "No flinching (enemies)"), "Game.NoHitstun", 1),
    tog("Game.BodiesStay", "Bodies stay"),
    tog("Game.EndlessDeathCam", "Endless death camera"),
    tog("Game.CutContent", "MP cut content"),
    tog("Game.QoLExplosionLimit", "Raise explosion limit"),
    tog("Game.QoLXluSort", "Sort see-through walls"),
    tog("Game.SkipIntro", "Skip intro"),
    restart(mk("__Mod", "Mod", ROW_MOD)),
    restart(shown(tog("Mod.KelmHd", "KELM HD textures"), "Mod.KelmHd", 1)),
    restart(shown(tog("Mod.KelmChars", "KELM HD characters"), "Mod.KelmHd", 1)),
    restart(shown(tog("Mod.KelmGuns", "KELM HD guns"), "Mod.KelmHd", 1)),
    tog("Game.AllUnlocked", "All unlocked"),
    tog("Game.MissionTimer", "Mission timer"),
    sep(),
    tog("Video.CrosshairHide", "Show crosshair", kOnOffRev),
    tog("Video.CrosshairPersistent", "Crosshair always on"),
    enm("Video.CrosshairColor", "Crosshair color", kCrosshairColor),
    shown(sld("Video.CrosshairRed", "Red", 5), "Video.CrosshairColor", 8),
    shown(sld("Video.CrosshairGreen", "Green", 5), "Video.CrosshairColor", 8),
    shown(sld("Video.CrosshairBlue", "Blue", 5), "Video.CrosshairColor", 8),
    sld("Video.CrosshairSize", "Crosshair size", 5, "%"),
    enm("Video.CrosshairStyle", "Crosshair style", kCrosshairStyle),
    sld("Video.CrosshairAlpha", "Crosshair opacity", 5, "%"),
    tog("Video.CrosshairHealthColor", "Crosshair color by health"),
    sld("Game.HudScale", "HUD scale", 5, "%"),
    sep(),
    tog("Game.CheckUpdates", "Check for updates"),
    act("__UpdateOpen", "Update available: open page"),
    act("__ResetGame", "Reset to defaults"),
    hub(sep("__SepHub")),
    hub(act("__QuitToDesktop", "Quit to Desktop")),
    hub(act("__RestartGame", "Restart Game")),
    sep(),
    act("__BackGame", "Back"),
    mk("__TolvFile", "Profile", ROW_PROFILE),
};

std::atomic<bool> s_initStarted{false};
std::once_flag s_initOnce;
// The controller seat being edited, 0 to 3. Only padSetSeat changes it, so that it stays in step
// with the row pointers set there.
int s_seat = 0;
// Indices into kResList of the sizes that fit the desktop, in list order; the first s_resN entries
// are valid. s_resSel is a position in this array, not in kResList.
int s_resFit[kResCount];
int s_resN = 0;
int s_resSel = 0;

// "Video.DisplayFPS" and "Game.MissionTimer" belong to the overlay's readouts; registered
// before the configuration file is read.
int s_displayFps = 0;
int s_missionTimer = 0;
// The constructor of the static object does the registering during static initialization. The two
// integers have constant initial values, so they are already set when their addresses are handed
// over.
struct ReadoutRegistration {
    ReadoutRegistration() {
        configRegisterInt("Video.DisplayFPS", &s_displayFps, 0, 1);
        configRegisterInt("Game.MissionTimer", &s_missionTimer, 0, 1);
    }
} s_readoutRegistration;

bool starts(const char* s, const char* prefix) {
    return s && strncmp(s, prefix, strlen(prefix)) == 0;
}

bool inRange(int i) {
    return i >= 0 && i < kOptionsRowCount;
}

bool isSeparator(const Row& r) {
    return starts(r.key, "__Sep");
}

// The calibrate row needs its own test because it is an action whose key lacks the "Input.Gyro"
// prefix of the settings.
bool isGyro(const Row& r) {
    return starts(r.key, "Input.Gyro") || strcmp(r.key, "__GyroCalibrate") == 0;
}

// Gives 0 for a null pointer and for strings. Floats lose their fraction, so 1.9 reads as 1.
int readInt(void* p, int type) {
    if (!p) {
        return 0;
    }
    switch (type) {
    case CONFIG_UINT:
        return static_cast<int>(*static_cast<unsigned*>(p));
    case CONFIG_FLOAT:
        return static_cast<int>(*static_cast<float*>(p));
    case CONFIG_STRING:
        return 0;
    default:
        return *static_cast<int*>(p);
    }
}

// The bound type of the variable behind a condition pointer: conditions point at integer keys.
bool hiddenByOn(const Row& r) {
    // Without a resolved pointer the answer is false: a condition that could not be linked leaves
    // the row visible instead of hiding it. failsShownWhen follows the same rule.
    return r.hiddenIfOn && r.hidePtr && readInt(r.hidePtr, CONFIG_INT) != 0;
}

bool failsShownWhen(const Row& r) {
    return r.shownWhen && r.showPtr && readInt(r.showPtr, CONFIG_INT) != r.shownValue;
}

bool onFileSelect() {
    return current_menu.load(std::memory_order_relaxed) == MENU_FILE_SELECT;
}

int headerIndex(const char* key) {
    return optionsRowFind(key);
}

// Links the static table to live variables in dependent steps: the registry pass fills in pointers
// and ranges, the next pass settles which rows count as found, the third copies pointers of found
// rows into the conditions of others, and the last two mark headers and choose a seat. Moving the
// condition pass ahead of the registry pass would leave its pointers null.
void bindTable() {
    for (Row& r : rows) {
        configSetOptionMeta(r.key, r.label, r.step, const_cast<const char**>(r.names));
    }
    configForEachOption(resolveCb, nullptr);
    for (Row& r : rows) {
        // These kinds do not need a registered variable, so they count as found straight away;
        // optionsRowIsShown would otherwise reject them. Key bindings are not among them: a
        // ROW_KEYBIND row whose key is missing from the registry gets the warning below.
        const bool keyless = r.kind == ROW_RESOLUTION || r.kind == ROW_ACTION || r.kind == ROW_HEADER ||
                             r.kind == ROW_PROFILE || r.kind == ROW_PADBIND || r.kind == ROW_AUDIODEVICE ||
                             r.kind == ROW_MOD;
        // Save-file rows are known to the watch settings instead of the registry, so a field
        // number of 0 or more is enough for them.
        if (keyless || watchSettingsFieldForKey(r.key) >= 0) {
            r.found = 1;
        } else if (!r.found) {
            sysLogPrintf(LOG_WARNING, "optionsoverlay: option '%s' not registered", r.key);
        }
    }
    // Resolves each condition key to the variable of the row with that key; "Video.CrosshairRed",
    // for example, receives the pointer of "Video.CrosshairColor". Only rows of this table are
    // searched, so a condition on a setting that has no bound row stays unresolved and has no
    // effect.
    for (Row& r : rows) {
        for (const Row& b : rows) {
            if (!b.found || !b.ptr) {
                continue;
            }
            if (r.hiddenIfOn && strcmp(r.hiddenIfOn, b.key) == 0 && !r.hidePtr) {
                r.hidePtr = b.ptr;
            }
            if (r.shownWhen && strcmp(r.shownWhen, b.key) == 0 && !r.showPtr) {
                r.showPtr = b.ptr;
            }
            if (r.schemeOnly && strcmp(b.key, "Input.ControlScheme") == 0 && !r.schemePtr) {
                r.schemePtr = b.ptr;
            }
        }
    }
    // A header takes on the save-file mark when at least one row of its section has it:
    // "Tolv.Music" marks the AUDIO header. Code that walks a section looking for marked rows
    // therefore has to start after the header.
    int lastHdr = -1;
    for (int i = 0; i < kOptionsRowCount; i++) {
        if (rows[i].kind == ROW_HEADER) {
            lastHdr = i;
            rows[i].saveScoped = 0;
        } else if (lastHdr >= 0 && rows[i].saveScoped) {
            rows[lastHdr].saveScoped = 1;
        }
    }
    // Has to follow the registry pass, because it replaces the pointer of the "Input.PadPreset"
    // row with that of seat 0. Its own call to overlayInit returns at once here, since this thread
    // is marked as binding.
    padSetSeat(0);
}

void buildResolutions() {
    int dw = 0;
    int dh = 0;
    int ww = 0;
    int wh = 0;
    videoGetDesktopSize(&dw, &dh);
    videoGetWindowSize(&ww, &wh);
    optionsResolutionBuild(dw, dh, ww, wh);
}

// The visible list needs the bound conditions, and the start-up request and the probes work on the
// finished table and list, so they come last. The list is navigation state shared with other
// threads, which is why its rebuild is wrapped in the overlay lock.
void initOnce() {
    bindTable();
    ov::ovLock();
    overlayUpdateVisible();
    ov::ovUnlock();
    buildResolutions();
    const char* env = getenv("QF_OPTIONSOVERLAY");
    // Base 0 accepts decimal, octal and hexadecimal, so "0x2" asks for 2. Unset, empty, "0" and
    // text that is not a number leave the overlay closed.
    if (env && *env && strtol(env, nullptr, 0) != 0) {
        optionsOverlayAutoOpen(static_cast<int>(strtol(env, nullptr, 0)));
        sysLogPrintf(LOG_INFO, "optionsoverlay: auto-opened (QF_OPTIONSOVERLAY=%s)", env);
    }
    optionsBindCaptureProbe();
    if (getenv("QF_OPTIONTREEPROBE") != nullptr) {
        optionsPageTreeProbe();
    }
    if (getenv("QF_PRESETPROBE") != nullptr) {
        optionsPresetProbe();
    }
}

} // namespace

void overlayInit(void) {
    // A flag set at the start: a query made from inside the binding (the auto-open) must not
    // wait for the binding to finish.
    static thread_local bool t_binding = false;
    if (t_binding) {
        return;
    }
    if (s_initStarted.exchange(true)) {
        std::call_once(s_initOnce, [] {}); // another thread's binding finishes first
        return;
    }
    t_binding = true;
    std::call_once(s_initOnce, initOnce);
    t_binding = false;
}

// Called once per registered option. The first row with the key takes the type, the variable and
// the range; the early return means a second row with the same key would stay unbound. An option
// without a row is passed over. Step, names and label come from the table, so those arguments are
// ignored.
void resolveCb(const char* key, int type, void* value, double min, double max, double, const char*,
               const char**, void*) {
    for (Row& r : rows) {
        if (strcmp(r.key, key) == 0) {
            if (!r.found) {
                r.found = 1;
                r.type = type;
                r.ptr = value;
                r.cfgMin = min;
                r.cfgMax = max;
            }
            return;
        }
    }
}

// Reads the current value from wherever the row keeps it: save-file rows through the watch
// settings, others through the bound variable. A null row, an unbound row and a string setting all
// read as 0, so 0 does not prove that a setting exists.
double rowGet(const Row* row) {
    if (!row) {
        return 0;
    }
    const int field = watchSettingsFieldForKey(row->key);
    if (row->saveScoped && field >= 0) {
        return watchSettingsRead(field);
    }
    if (!row->found || !row->ptr) {
        return 0;
    }
    switch (row->type) {
    case CONFIG_INT:
        return *static_cast<int*>(row->ptr);
    case CONFIG_UINT:
        return *static_cast<unsigned*>(row->ptr);
    case CONFIG_FLOAT:
        return *static_cast<float*>(row->ptr);
    default:
        return 0;
    }
}

// Covers more than the control scheme: the update row needs an available update and the gyro rows
// need a gyro. Both visibility tests, overlayUpdateVisible and optionsRowIsShown, go through it.
bool rowSchemeOk(const Row* row) {
    if (!row) {
        return false;
    }
    if (strcmp(row->key, "__UpdateOpen") == 0 && !updateCheckAvailable()) {
        return false;
    }
    if (isGyro(*row) && !inputGyroAvailable()) {
        return false;
    }
    // Before the scheme pointer is linked, the input module is asked directly.
    const int schemeVal = row->schemePtr ? readInt(row->schemePtr, CONFIG_INT) : inputControlScheme();
    // The two "Layout presets" rows carry opposite marks: with scheme 0 "Input.PadPreset" passes
    // and "Tolv.Control" fails, with scheme 1 the reverse, so the page lists one of them at a
    // time.
    if (row->schemeOnly == 1 && schemeVal != 0) {
        return false;
    }
    if (row->schemeOnly == 2 && schemeVal == 0) {
        return false;
    }
    return true;
}

// Rebuilds s_visIdx, which maps positions on the open page to table rows, and then repairs the
// selection. The caller holds the overlay lock. It has to run again whenever a setting changes
// that another row's condition depends on, or the page keeps showing the old set.
void overlayUpdateVisible(void) {
    using namespace ov;
    // On the page the list was last built for, the selection follows its row when rows come
    // and go above it (the profile row appears on the file-select menu only).
    static int s_builtFor = -2;
    // Remembers the selected table row before the list is overwritten. The initial -2 equals
    // neither the root page (-1) nor a header index, so the first build follows nothing; after a
    // change of page the old position refers to another list and is not followed either.
    const int followRow = s_builtFor == s_section && s_sel >= 0 && s_sel < s_visN ? s_visIdx[s_sel] : -1;
    s_builtFor = s_section;
    int n = 0;
    if (s_section < 0) {
        for (const char* k : kRootOrder) {
            s_visIdx[n++] = headerIndex(k);
        }
        for (int i = 0; i < kOptionsRowCount; i++) {
            if (rows[i].hub) {
                s_visIdx[n++] = i;
            }
        }
    } else {
        // Position 0 of a section page is its own header, which serves as the title.
        s_visIdx[n++] = s_section;
        for (int i = s_section + 1; i < kOptionsRowCount && rows[i].kind != ROW_HEADER; i++) {
            const Row& r = rows[i];
            // Separators and Back rows pass this filter, as they are part of the drawn page. The
            // profile row is held back here and placed separately below.
            if (r.hub || r.kind == ROW_PROFILE || hiddenByOn(r) || failsShownWhen(r) || !rowSchemeOk(&r)) {
                continue;
            }
            s_visIdx[n++] = i;
        }
        if (onFileSelect()) {
            // Puts the profile row in front of the first save-file row. On the AUDIO page the list
            // starts header, master volume, output device, music volume; the profile takes
            // position 3 and music moves to 4. The search starts at 1 because the header itself
            // may carry the save-file mark. The array has room, since the filter above never
            // counted the profile row.
            for (int p = 1; p < n; p++) {
                if (rows[s_visIdx[p]].saveScoped) {
                    memmove(&s_visIdx[p + 1], &s_visIdx[p], sizeof(int) * (n - p));
                    s_visIdx[p] = kOptionsRowCount - 1;
                    n++;
                    break;
                }
            }
        }
    }
    if (n == 0) {
        s_visIdx[n++] = 0;
    }
    s_visN = n;
    // If the followed row is gone, s_sel keeps its number and so lands on whatever moved into that
    // position.
    for (int p = 0; p < n && followRow >= 0; p++) {
        if (s_visIdx[p] == followRow) {
            s_sel = p;
            break;
        }
    }
    // A section's header cannot be selected, while on the root page the headers are the choices.
    // The upper limit is applied last, so a section with nothing but its header ends at position
    // 0, inside the list.
    const int first = s_section < 0 ? 0 : 1;
    if (s_sel < first) {
        s_sel = first;
    }
    if (s_sel > n - 1) {
        s_sel = n - 1;
    }
}

// Switches the controller page to another seat by re-pointing rows instead of keeping one set of
// rows per seat. Seats outside 0 to 3 are ignored and the previous one stays.
void padSetSeat(int seat) {
    overlayInit();
    if (seat < 0 || seat > 3) {
        return;
    }
    s_seat = seat;
    watchSettingsSetControlSeat(seat);
    int* preset = inputPadPresetPtr(seat);
    for (Row& r : rows) {
        if (strcmp(r.key, "Input.PadPreset") == 0) {
            r.ptr = preset;
            r.type = CONFIG_INT;
        }
        // The custom binding rows follow this seat's preset: with player 2 on Custom and player 1
        // on another preset, they appear on player 2's page only.
        if (r.kind == ROW_PADBIND) {
            r.showPtr = preset;
        }
    }
}

// Does not start the binding, unlike most accessors here; on its own it may return a row whose
// value pointer is still unset.
const Row* optionsRow(int i) {
    return inRange(i) ? &rows[i] : nullptr;
}

// Needs only the static keys, so it also works while the table is being bound. Returns -1 for a
// null or unknown key, and the first row when several share a key.
int optionsRowFind(const char* key) {
    for (int i = 0; key && i < kOptionsRowCount; i++) {
        if (strcmp(rows[i].key, key) == 0) {
            return i;
        }
    }
    return -1;
}

int optionsRowCount(void) {
    overlayInit();
    return kOptionsRowCount;
}

int optionsRowIsHeader(int i) {
    overlayInit();
    return inRange(i) && rows[i].kind == ROW_HEADER;
}

const char* optionsRowLabel(int i) {
    overlayInit();
    return inRange(i) ? rows[i].label : "";
}

// The buffer is emptied before the index is checked, so a bad index yields an empty title and not
// old contents. Longer titles are cut to n - 1 characters.
void optionsRowTitle(int i, char* out, int n) {
    overlayInit();
    if (!out || n <= 0) {
        return;
    }
    out[0] = 0;
    if (!inRange(i)) {
        return;
    }
    // Both controller headers are labelled "CONTROLLER", so their titles are made here to tell
    // them apart; seat 1 gives "PLAYER 2 CONTROLLER".
    if (strcmp(rows[i].key, "__HdrSelPlayerC") == 0) {
        snprintf(out, n, "SELECT PLAYER");
    } else if (strcmp(rows[i].key, "__HdrController") == 0) {
        snprintf(out, n, "PLAYER %d %s", s_seat + 1, rows[i].label);
    } else {
        snprintf(out, n, "%s", rows[i].label);
    }
}

const char* optionsRowHelp(int i) {
    overlayInit();
    if (!inRange(i)) {
        return nullptr;
    }
    for (const Tip& t : kRowHelp) {
        if (strcmp(t.key, rows[i].key) == 0) {
            // The tip describes the value 0, "Fill window", and would be wrong beside any other
            // aspect choice.
            if (strcmp(t.key, "Video.AspectMode") == 0 && rowGet(&rows[i]) != 0) {
                return nullptr;
            }
            return t.text;
        }
    }
    return nullptr;
}

// Stricter than the visible list: separators, Back rows and rows that were not found are refused,
// although the first two do appear on a page. It also ignores which page is open.
int optionsRowIsShown(int i) {
    overlayInit();
    if (!inRange(i)) {
        return 0;
    }
    const Row& r = rows[i];
    if (!r.found || hiddenByOn(r) || isSeparator(r) || starts(r.key, "__Back") || failsShownWhen(r) ||
        !rowSchemeOk(&r) || (r.kind == ROW_PROFILE && !onFileSelect())) {
        return 0;
    }
    return 1;
}

// The page that "back" leads to when it is not the root page. The controller page is the only one
// with such a parent, the player selection.
int optionsRowHeaderParent(int i) {
    overlayInit();
    return inRange(i) && strcmp(rows[i].key, "__HdrController") == 0 ? headerIndex("__HdrSelPlayerC") : -1;
}

int optionsRootHeader(int k) {
    overlayInit();
    return k >= 0 && k < 6 ? headerIndex(kRootOrder[k]) : -1;
}

// The player rows are links: all of them open the one controller page, and optionsRowLinkOpened
// picks the seat.
int optionsRowChildHeader(int i) {
    overlayInit();
    return inRange(i) && starts(rows[i].key, "__SelPlayerC") ? headerIndex("__HdrController") : -1;
}

int optionsRowIsBindingsPage(int hdr) {
    overlayInit();
    return inRange(hdr) && strcmp(rows[hdr].key, "__HdrBindings") == 0;
}

int optionsRowIsPadPage(int hdr) {
    overlayInit();
    return inRange(hdr) && strcmp(rows[hdr].key, "__HdrController") == 0;
}

// Nonzero when a section mixes save-file rows with others. Actions, and with them separators and
// resets, count for neither side. AUDIO is mixed, as "Tolv.Music" stands beside
// "Audio.MasterVolume"; VIDEO is not.
int optionsRowSectionMixedScope(int hdr) {
    overlayInit();
    if (!inRange(hdr) || rows[hdr].kind != ROW_HEADER) {
        return 0;
    }
    bool save = false;
    bool other = false;
    for (int i = hdr + 1; i < kOptionsRowCount && rows[i].kind != ROW_HEADER; i++) {
        if (rows[i].saveScoped) {
            save = true;
        } else if (rows[i].kind != ROW_ACTION) {
            other = true;
        }
    }
    return save && other;
}

int optionsRowSeat(int i) {
    overlayInit();
    // The digit is the 13th character of a key such as "__SelPlayerC1", so shorter keys are
    // refused before index 12 is read. '1' gives seat 0 and '4' gives seat 3.
    if (!inRange(i) || !starts(rows[i].key, "__SelPlayer") || strlen(rows[i].key) < 13) {
        return -1;
    }
    const int seat = rows[i].key[12] - '1';
    return seat >= 0 && seat <= 3 ? seat : -1;
}

// Called for any opened link; rows that name no player leave the seat unchanged.
void optionsRowLinkOpened(int i) {
    const int seat = optionsRowSeat(i);
    if (seat >= 0) {
        padSetSeat(seat);
    }
}

int optionsPadSeat(void) {
    overlayInit();
    return s_seat;
}

namespace {
void sliderRange(const Row& r, double* lo, double* hi) {
    // "Video.DrawDistance" has its own 100 to 800, while "Audio.MasterVolume" leaves both at 0 and
    // gets the registered range.
    if (r.uiMin != r.uiMax) {
        *lo = r.uiMin;
        *hi = r.uiMax;
    } else {
        *lo = r.cfgMin;
        *hi = r.cfgMax;
    }
}
} // namespace

// A slider needs a range with some width. One that was never bound has 0 to 0 and is reported as
// no slider, which also makes optionsRowFraction return 0 for it.
int optionsRowIsSlider(int i) {
    overlayInit();
    if (!inRange(i) || rows[i].kind != ROW_SLIDER) {
        return 0;
    }
    double lo = 0;
    double hi = 0;
    sliderRange(rows[i], &lo, &hi);
    return hi > lo;
}

int optionsRowIsBind(int i) {
    overlayInit();
    return inRange(i) && (rows[i].kind == ROW_KEYBIND || rows[i].kind == ROW_PADBIND);
}

int optionsRowIsPadBind(int i) {
    overlayInit();
    return inRange(i) && rows[i].kind == ROW_PADBIND;
}

int optionsRowIsTolvChooser(int i) {
    overlayInit();
    return inRange(i) && rows[i].kind == ROW_PROFILE;
}

// Also nonzero for the header of a section that contains save-file rows, since bindTable passes
// the mark up.
int optionsRowIsSaveScoped(int i) {
    overlayInit();
    return inRange(i) && rows[i].saveScoped;
}

int optionsRowNeedsRestart(int i) {
    overlayInit();
    return inRange(i) && rows[i].restart;
}

double optionsRowGetValue(int i) {
    overlayInit();
    return inRange(i) ? rowGet(&rows[i]) : 0;
}

double optionsRowFraction(int i) {
    return optionsRowIsSlider(i) ? rowFractionAt(i, rowGet(&rows[i])) : 0;
}

// Lists the sizes the desktop can hold and preselects the one nearest to the window. It starts
// from empty, so it can be called again after a change of display. An unknown desktop size counts
// as 1920x1080, which keeps 13 of the sizes: 1600x1200 is dropped for its height alone.
void optionsResolutionBuild(int desktopW, int desktopH, int windowW, int windowH) {
    if (desktopW <= 0 || desktopH <= 0) {
        desktopW = 1920;
        desktopH = 1080;
    }
    s_resN = 0;
    for (int k = 0; k < kResCount; k++) {
        if (kResList[k].w <= desktopW && kResList[k].h <= desktopH) {
            s_resFit[s_resN++] = k;
        }
    }
    // On a desktop smaller than every listed size the first one is offered anyway, so the list is
    // never empty and s_resSel always has an entry.
    if (s_resN == 0) {
        s_resFit[s_resN++] = 0;
    }
    s_resSel = 0;
    int best = -1;
    for (int k = 0; k < s_resN; k++) {
        const ResSize& r = kResList[s_resFit[k]];
        // Distance is the width difference plus the height difference. A 1300x740 window is 40
        // away from 1280x720, 80 from 1280x800 and 94 from 1366x768, so 1280x720 is chosen. On a
        // tie the earlier entry stays.
        const int d = std::abs(r.w - windowW) + std::abs(r.h - windowH);
        if (best < 0 || d < best) {
            best = d;
            s_resSel = k;
        }
    }
}

int optionsResolutionCount(void) {
    return s_resN;
}

void optionsResolutionAt(int k, int* w, int* h) {
    // `k` counts within the fitting sizes. Anything outside them yields the first size of the full
    // list, 640x480, so the outputs are always filled.
    const ResSize& r = kResList[k >= 0 && k < s_resN ? s_resFit[k] : 0];
    *w = r.w;
    *h = r.h;
}

int optionsResolutionSelected(void) {
    return s_resSel;
}

// Only moves the choice in the list; no window is resized here. An index outside the list is
// ignored.
void optionsResolutionSelect(int k) {
    if (k >= 0 && k < s_resN) {
        s_resSel = k;
    }
}
