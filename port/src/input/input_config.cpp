// Every Input.* configuration key with its range and default, and the fixed tables of
// bindings, pad sources, pad actions and console buttons.
#include <cstdio>

#include "base/config.h"
#include "input/input_internal.h"

// Holds the storage for the input settings, the tables behind the binding texts, and the call that
// hands them all to the configuration registry by address. inputConfigInit runs from a static
// initialiser: it builds the key names, writes the default texts and registers each buffer or
// number with its range. Table order is part of the contract, since the BindId and PadAct enums
// and the source bit numbers index into it. The small accessors at the end fold older settings
// into current ones and keep written values in range.
const BindDef kBindDefs[kNumBinds] = {
    {"Input.Bind.Forward", "W,Up", nullptr},
    {"Input.Bind.Back", "S,Down", nullptr},
    {"Input.Bind.StrafeLeft", "A", nullptr},
    {"Input.Bind.StrafeRight", "D", nullptr},
    {"Input.Bind.TurnLeft", "Left", nullptr},
    {"Input.Bind.TurnRight", "Right", nullptr},
    {"Input.Bind.Fire", "Left Ctrl", "Mouse 1"},
    {"Input.Bind.Aim", "Left Shift", "Mouse 3,Left Shift"},
    {"Input.Bind.Action", "Space,Z,E", "Q"},
    {"Input.Bind.Cancel", "X,R,F,Escape", "E"},
    {"Input.Bind.LeanLeft", "Q", ""},
    {"Input.Bind.Start", "Return,Tab", nullptr},
    {"Input.Bind.Reload", "", "R"},
    {"Input.Bind.Crouch", "", "Left Ctrl"},
};

// The position is the source's bit in a binding mask, not its SDL number: leftshoulder is SDL
// button 9 but bit 4. The last two numbers are axes, the others buttons, so the triggers must stay
// at 13 and 14.
const PadSrcDef kPadSrc[kNumPadSrc] = {
    {"a", 0},
    {"b", 1},
    {"x", 2},
    {"y", 3},
    {"leftshoulder", 9},
    {"rightshoulder", 10},
    {"leftstick", 7},
    {"rightstick", 8},
    {"start", 6},
    {"dpup", 11},
    {"dpdown", 12},
    {"dpleft", 13},
    {"dpright", 14},
    {"lefttrigger", 4},
    {"righttrigger", 5},
};

// Rows follow the PadAct enum. The first text ends the configuration key and the last is the
// default source list, whose names must appear in kPadSrc and which must fit 32 bytes with its
// terminator.
const PadActDef kPadAct[kNumPadAct] = {
    {"Fire", "Fire", "righttrigger"},
    {"Aim", "Aim", "lefttrigger,leftshoulder"},
    {"Use", "Use / action", "a"},
    {"Reload", "Reload", "x"},
    {"Crouch", "Crouch", "leftstick,rightstick"},
    {"NextWeapon", "Next weapon", "y"},
    {"PrevWeapon", "Previous weapon", "none"},
    {"Gadget", "Cycle gadget", "b"},
    {"Start", "Start / pause", "start"},
};

// Each row carries its own bit of the console's button word, so several held buttons combine with
// OR: A and Start together give 0x9000.
const ConBtnDef kConBtn[kNumConBtn] = {
    {"A", "a", 0x8000},
    {"B", "x", 0x4000},
    {"Z", "righttrigger", 0x2000},
    {"R", "lefttrigger,rightshoulder", 0x0010},
    {"L", "leftshoulder", 0x0020},
    {"CUp", "none", 0x0008},
    {"CDown", "none", 0x0004},
    {"CLeft", "none", 0x0002},
    {"CRight", "none", 0x0001},
    {"Start", "start", 0x1000},
    {"DUp", "dpup", 0x0800},
    {"DDown", "dpdown", 0x0400},
    {"DLeft", "dpleft", 0x0200},
    {"DRight", "dpright", 0x0100},
};

int g_inPadPreset[4];
char g_inPadStr[4][kNumPadAct][32];
char g_inConStr[4][kNumConBtn][32];
// Registration passes a range but no default, so the starting values written here are what applies
// until a configuration is loaded. They are constants and therefore set before the static
// initialiser below registers them.
int g_inControlScheme = 0, g_inConStickFeel = 1, g_inNaturalPitch = 1, g_inMPMode = 0;
// The per-stick dead zones start at -1 ("take the common one") and must reload as -1, so
// their range includes it.
int g_inPadDeadzone = 7500, g_inPadDeadzoneL = -1, g_inPadDeadzoneR = -1, g_inDefaultsRev = 0;
int g_inPadLookSensX = 100, g_inPadLookSensY = 100, g_inPadSouthpaw = 0, g_inPadLookSmooth = 0;
int g_inPadTriggerPct = 25, g_inPadLookInvertY = 0;
float g_inRumbleScale = 0.5f;
int g_inMouseEnabled = 1, g_inMouseInvertY = 0, g_inCrosshairCursor = 1, g_inMouseYScale = 100;
int g_inMouseAimSpeed = 16, g_inMouseSmoothing = 0, g_inOrvMouseAim = 0, g_inMouseRawInput = 0;
int g_inAimStyle = 0, g_inMouseDtDecouple = 1, g_inAimMode = 0, g_inMouseSensitivity = 100;
int g_inAimLegacyQforv = 0, g_inMouseAimCurve = 160, g_inAimRange = 0, g_inGunSwivel = 1;
int g_inAimAbsolute = 1, g_inMouseTurnSpeed = 50, g_inMouseDirectLook = 1, g_inSensLink = 1;
int g_inQforvSens = 38, g_inHipfirePitchSpeed = 100, g_inTankAimScale = 100, g_inAimBand = 20;
int g_inCrouchMode = 1;
int g_inGyroMode = 0, g_inGyroSensitivity = 100, g_inGyroInvertY = 0, g_inGyroDeadzone = 2;
int g_inGyroToggleButton = 0, g_inBindingsVersion = 0;

char g_bindStr[kNumBinds][64];
int g_bind[kNumBinds][2];

namespace {
// Key names must outlive the registry: one fixed buffer per pad and console-button key.
char s_padKeys[4][kNumPadAct][40];
char s_conKeys[4][kNumConBtn][40];

// Constructing this one object registers the keys before main starts, ahead of any configuration
// load made from there. The later call in inputInit then returns at once.
struct InputConfigInit {
    InputConfigInit() { inputConfigInit(); }
} s_inputConfigInit;
} // namespace

// A null preset falls back to the base text: Forward gives "W,Up", while Fire has a preset and
// gives "Mouse 1". The test is for null, not for empty text.
const char* bindDefault(int i) {
    return kBindDefs[i].preset ? kBindDefs[i].preset : kBindDefs[i].base;
}

void inputConfigInit(void) {
    static bool done = false;
    // A second run would write the default texts over those loaded from the configuration, so the
    // flag is needed for more than saving time.
    if (done) {
        return;
    }
    done = true;
    const char* presetKeys[4] = {"Input.PadPreset", "Input.PadPreset2", "Input.PadPreset3",
                                 "Input.PadPreset4"};
    for (int s = 0; s < 4; s++) {
        configRegisterInt(presetKeys[s], &g_inPadPreset[s], 0, 4);
        for (int a = 0; a < kNumPadAct; a++) {
            // Seat 0 uses keys without a number and the others count from 2: Fire is
            // Input.Pad.Fire on seat 0 and Input.Pad3.Fire on seat 2.
            if (s == 0) {
                snprintf(s_padKeys[s][a], sizeof s_padKeys[s][a], "Input.Pad.%s", kPadAct[a].key);
            } else {
                snprintf(s_padKeys[s][a], sizeof s_padKeys[s][a], "Input.Pad%d.%s", s + 1, kPadAct[a].key);
            }
            // The default goes into the buffer before registration, so the registry never sees it
            // empty. The 32 passed below must match the buffer's size.
            snprintf(g_inPadStr[s][a], sizeof g_inPadStr[s][a], "%s", kPadAct[a].def);
            configRegisterString(s_padKeys[s][a], g_inPadStr[s][a], 32);
        }
        for (int b = 0; b < kNumConBtn; b++) {
            if (s == 0) {
                snprintf(s_conKeys[s][b], sizeof s_conKeys[s][b], "Input.ConPad.%s", kConBtn[b].key);
            } else {
                snprintf(s_conKeys[s][b], sizeof s_conKeys[s][b], "Input.ConPad%d.%s", s + 1, kConBtn[b].key);
            }
            snprintf(g_inConStr[s][b], sizeof g_inConStr[s][b], "%s", kConBtn[b].def);
            configRegisterString(s_conKeys[s][b], g_inConStr[s][b], 32);
        }
    }
    configRegisterInt("Input.ControlScheme", &g_inControlScheme, 0, 1);
    configRegisterInt("Input.ConStickFeel", &g_inConStickFeel, 0, 1);
    configRegisterInt("Input.NaturalPitch", &g_inNaturalPitch, 0, 1);
    configRegisterInt("Input.MPMode", &g_inMPMode, 0, 2);
    configRegisterInt("Input.PadDeadzone", &g_inPadDeadzone, 0, 30000);
    configRegisterInt("Input.PadDeadzoneL", &g_inPadDeadzoneL, -1, 30000);
    configRegisterInt("Input.PadDeadzoneR", &g_inPadDeadzoneR, -1, 30000);
    // Starts at 0 and is raised to 1 by inputInit once the old dead zones have been upgraded.
    configRegisterInt("Input.DefaultsRev", &g_inDefaultsRev, 0, 1);
    configRegisterInt("Input.PadLookSensX", &g_inPadLookSensX, 25, 200);
    configRegisterInt("Input.PadLookSensY", &g_inPadLookSensY, 25, 200);
    configRegisterInt("Input.PadSouthpaw", &g_inPadSouthpaw, 0, 1);
    configRegisterInt("Input.PadLookSmooth", &g_inPadLookSmooth, 0, 10);
    // Both ends are kept out: at 0 a trigger would count as held on the slightest reading, and 100
    // would leave almost no travel above the threshold.
    configRegisterInt("Input.PadTriggerPct", &g_inPadTriggerPct, 1, 99);
    configRegisterInt("Input.PadLookInvertY", &g_inPadLookInvertY, 0, 1);
    configRegisterFloat("Input.RumbleScale", &g_inRumbleScale, 0.0f, 1.0f);

    configRegisterInt("Input.MouseEnabled", &g_inMouseEnabled, 0, 1);
    configRegisterInt("Input.MouseInvertY", &g_inMouseInvertY, 0, 1);
    configRegisterInt("Input.CrosshairCursor", &g_inCrosshairCursor, 0, 1);
    configRegisterInt("Input.MouseYScale", &g_inMouseYScale, 1, 500);
    configRegisterInt("Input.MouseAimSpeed", &g_inMouseAimSpeed, 1, 500);
    configRegisterInt("Input.MouseSmoothing", &g_inMouseSmoothing, 0, 90);
    configRegisterInt("Input.OrvMouseAim", &g_inOrvMouseAim, 0, 1);
    configRegisterInt("Input.MouseRawInput", &g_inMouseRawInput, 0, 1);
    configRegisterInt("Input.AimStyle", &g_inAimStyle, 0, 2);
    configRegisterInt("Input.MouseDtDecouple", &g_inMouseDtDecouple, 0, 1);
    configRegisterInt("Input.AimMode", &g_inAimMode, 0, 1);
    configRegisterInt("Input.MouseSensitivity", &g_inMouseSensitivity, 1, 500);
    configRegisterInt("Input.AimLegacyQforv", &g_inAimLegacyQforv, 0, 1);
    configRegisterInt("Input.MouseAimCurve", &g_inMouseAimCurve, 50, 400);
    configRegisterInt("Input.AimRange", &g_inAimRange, 0, 1);
    configRegisterInt("Input.GunSwivel", &g_inGunSwivel, 0, 1);
    configRegisterInt("Input.AimAbsolute", &g_inAimAbsolute, 0, 1);
    configRegisterInt("Input.MouseTurnSpeed", &g_inMouseTurnSpeed, 1, 500);
    configRegisterInt("Input.MouseDirectLook", &g_inMouseDirectLook, 0, 1);
    configRegisterInt("Input.SensLink", &g_inSensLink, 0, 1);
    // Two names for one setting.
    configRegisterInt("Input.AimModeSens", &g_inQforvSens, 1, 500);
    // Both keys point at the same variable, so whichever is written last decides the value.
    configRegisterInt("Input.QforvSens", &g_inQforvSens, 1, 500);
    configRegisterInt("Input.HipfirePitchSpeed", &g_inHipfirePitchSpeed, 10, 500);
    configRegisterInt("Input.TankAimScale", &g_inTankAimScale, 10, 300);
    configRegisterInt("Input.AimBand", &g_inAimBand, 5, 40);
    configRegisterInt("Input.CrouchMode", &g_inCrouchMode, 0, 1);

    configRegisterInt("Input.GyroMode", &g_inGyroMode, 0, 3);
    configRegisterInt("Input.GyroSensitivity", &g_inGyroSensitivity, 10, 500);
    configRegisterInt("Input.GyroInvertY", &g_inGyroInvertY, 0, 1);
    configRegisterInt("Input.GyroDeadzone", &g_inGyroDeadzone, 0, 20);
    configRegisterInt("Input.GyroToggleButton", &g_inGyroToggleButton, 0, 5);
    configRegisterInt("Input.BindingsVersion", &g_inBindingsVersion, 0, 3);
    for (int i = 0; i < kNumBinds; i++) {
        snprintf(g_bindStr[i], sizeof g_bindStr[i], "%s", bindDefault(i));
        configRegisterString(kBindDefs[i].key, g_bindStr[i], 64);
    }
}

// Reading also converts the older settings: an AimStyle of 2 with AimMode 0 becomes AimMode 1,
// then AimStyle and OrvMouseAim are cleared so the conversion does not repeat. Other old values
// are cleared without touching AimMode.
int inputAimMode(void) {
    if (g_inAimStyle != 0 || g_inOrvMouseAim != 0) {
        if (g_inAimStyle == 2 && g_inAimMode == 0) {
            g_inAimMode = 1;
        }
        g_inAimStyle = 0;
        g_inOrvMouseAim = 0;
    }
    return g_inAimMode;
}

// Gives the same answer as inputAimMode without changing any setting, for callers that must not
// write.
int inputAimModeRead(void) {
    return g_inAimStyle == 2 ? 1 : g_inAimMode;
}

// Presets 1 and 2 force 0 and preset 4 forces 1, while 0 and 3 follow g_inNaturalPitch. A seat
// outside 0-3 is treated as preset 0, so it never reads past the array.
int stickEbrila(int seat) {
    const int p = (seat >= 0 && seat < 4) ? g_inPadPreset[seat] : 0;
    if (p == 1 || p == 2) {
        return 0;
    }
    if (p == 4) {
        return 1;
    }
    return g_inNaturalPitch ? 1 : 0;
}

int inputControlScheme(void) {
    return g_inControlScheme;
}
int inputPadLookInvert(void) {
    return g_inPadLookInvertY;
}
void inputSetPadLookInvert(int v) {
    // Any non-zero value is stored as 1, which keeps the setting inside its registered range of 0
    // to 1.
    g_inPadLookInvertY = v ? 1 : 0;
}
f32 inputRumbleGetScale(void) {
    return g_inRumbleScale;
}
void inputRumbleSetScale(f32 v) {
    // Clamps to the range registered for the key: 1.7 is stored as 1.0 and -0.2 as 0.0.
    g_inRumbleScale = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
