// Row edits of the options overlay: per-kind steps, clamping and storing with the apply call a
// key needs, slider positions, section resets and value texts.
#include "options/options_edit.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audiohw/audio.h"
#include "base/config.h"
#include "base/system.h"
#include "boot/main.h"
#include "boot/updatecheck.h"
#include "input/input.h"
#include "mods/rommod.h"
#include "options/options_bind.h"
#include "options/options_edit_testhooks.h"
#include "options/options_overlay_state.h"
#include "options/options_rows.h"
#include "options/watch_settings.h"
#include "video/video.h"

namespace {

// Matches the nowUs hook, so reset timing can run on a replaced clock. The unit is microseconds,
// as kResetWindowUs expects.
unsigned long long realNowUs() {
    return sysGetMicroseconds();
}

// Filled by position, so the order here must match the member order of OptionsEditHooks. Two
// neighbours with the same signature could be swapped without a build error.
const OptionsEditHooks kRealHooks = {
    videoRequestFullscreen,
    videoRequestFullscreenMode,
    videoRequestLiveConfigForKey,
    inputBindingsApply,
    portAllUnlockedApply,
    portExtendedMpRosterApply,
    videoRequestWindowSize,
    videoApplyPreset,
    videoPresetIsActive,
    videoRequestRestart,
    videoRequestQuit,
    configSave,
    audioDeviceRequest,
    realNowUs,
    rommodRequestSwap,
    rommodSwapTag,
};
// Edits reach the hooked calls through this pointer; it is never null, because optionsEditSetHooks
// turns null back into kRealHooks.
const OptionsEditHooks* s_hooks = &kRealHooks;

// One default per config key. The double holds integer and fractional settings alike;
// storeRegistry converts it to the type of the row.
struct ResetDefault {
    const char* key;
    double value;
};
// Defaults a section reset writes back; below 0: left alone.
const ResetDefault kResetDefaults[] = {
    {"Input.MouseEnabled", 1},
    {"Input.CrosshairCursor", 1},
    {"Input.MouseSensitivity", 100},
    {"Input.MouseYScale", 100},
    {"Input.MouseInvertY", 0},
    {"Input.AimMode", 0},
    {"Input.AimRange", 0},
    {"Input.PadLookInvertY", 0},
    {"Input.GyroMode", 0},
    {"Input.GyroSensitivity", 100},
    {"Input.GyroInvertY", 0},
    {"Input.GyroDeadzone", 2},
    {"Input.GyroToggleButton", 0},
    {"Input.PadDeadzoneL", 7500},
    {"Input.PadDeadzoneR", 7500},
    {"Input.PadLookSensX", 100},
    {"Input.PadLookSensY", 100},
    {"Input.PadLookSmooth", 0},
    {"Input.PadSouthpaw", 0},
    {"Input.PadTriggerPct", 25},
    {"Input.RumbleScale", 0.5},
    {"Input.CrouchMode", 1},
    {"Input.MouseSmoothing", 0},
    {"Input.MouseRawInput", 0},
    {"Input.ControlScheme", 0},
    {"Input.PadPreset", 0},
    {"Video.MSAA", 2},
    {"Video.TextureFilter", 1},
    {"Video.Anisotropy", 4},
    {"Mod.KelmHd", 0},
    {"Mod.KelmChars", 0},
    {"Video.FovScale", 100},
    {"Video.NativeWidescreen", 1},
    {"Video.WidescreenAuto", 1},
    {"Video.SafeAreaCrop", 1},
    {"Video.AspectMode", 0},
    {"Video.DrawDistance", 200},
    {"Video.FogDistance", 100},
    {"Video.LodDistance", 200},
    {"Video.CrosshairHide", 0},
    {"Video.CrosshairPersistent", 0},
    {"Video.CrosshairColor", 0},
    {"Video.CrosshairRed", 255},
    {"Video.CrosshairGreen", 255},
    {"Video.CrosshairBlue", 255},
    {"Video.CrosshairSize", 100},
    {"Video.CrosshairStyle", 0},
    {"Video.CrosshairAlpha", 100},
    {"Video.CrosshairHealthColor", 0},
    {"Game.SkipIntro", 0},
    {"Game.CheckUpdates", 0},
    {"Game.MissionTimer", 0},
    {"Game.NoHitFlash", 0},
    {"Game.NoDamageSound", 0},
    {"Game.NoKnockback", 0},
    {"Game.NoTolvKnockback", 0},
    {"Game.NoTolvHitstun", 0},
    {"Game.NoHitstun", 0},
    {"Game.BodiesStay", 0},
    {"Game.EndlessDeathCam", 0},
    {"Game.CutContent", 0},
    {"Game.QoLExplosionLimit", 0},
    {"Game.QoLXluSort", 0},
    {"Game.AllUnlocked", 0},
    {"Game.HudScale", 100},
    {"Game.ScreenShakeIntensity", 1},
    {"Video.Fullscreen", 0},
    {"Video.FullscreenMode", 0},
    {"Video.VSync", 1},
    {"Video.FpsCap", -1},
    {"Video.DisplayFPS", 0},
    {"Audio.MasterVolume", 100},
};
// Stops the build when an entry is added or removed without this count being updated as well.
static_assert(sizeof kResetDefaults / sizeof kResetDefaults[0] == 72);

// optionsRowAdjust passes the length 8 as a literal, so change both together. -1 is the automatic
// cap; 0, which reads as "Uncapped", is not in the list and steps as if it were the first entry.
constexpr int kFpsCaps[] = {-1, 30, 60, 90, 120, 144, 165, 240};
// The length 5 is repeated as a literal in optionsRowAdjust.
constexpr int kMsaa[] = {1, 2, 4, 8, 16};
// Stepping order of the filter values, which differs from their numeric order: a step right from 1
// gives 3, then 2, then 0. The names are still indexed by value.
constexpr int kTexCycle[] = {0, 1, 3, 2};
// 3,000,000 microseconds, the 3 s named in the log line of optionsRowActivateReset.
constexpr unsigned long long kResetWindowUs = 3000000;

// Save-file field changed by steps but not committed yet, as field + 1. Another field may take the
// slot only after this one has been committed.
std::atomic<int> s_adjWatchField{0};
// The same for a slider drag, kept apart so that ending a drag does not disturb a pending step on
// another row.
std::atomic<int> s_dragWatchField{0};
// Row last moved by optionsRowSetFraction, or -1. optionsRowCommit on that row clears it.
int s_dragRow = -1;
// Reset row waiting for its second press, or -1. s_resetArmedUs has meaning only while this is 0
// or more.
int s_resetArmedRow = -1;

// The open drop-down list.
constexpr int kDdMax = 24;
// Entries visible at once. The literal 8 in ddOpen is this number less one.
constexpr int kDdShown = 9;
// Entry count of the list built last. It stays set after the list closes; ov::s_ddRow tells
// whether a list is open.
int s_ddN = 0;
int s_ddVals[kDdMax];
char s_ddLab[kDdMax][40];
// Entry that matches the setting in force, or -1 when the setting is not among the entries.
int s_ddCur = 0;
// Highlighted entry, moved by ddMove without storing anything until ddConfirm.
int s_ddSel = 0;
// First visible entry; s_ddSel is kept within s_ddTop to s_ddTop + kDdShown - 1.
int s_ddTop = 0;
unsigned long long s_resetArmedUs = 0;

bool is(const Row* r, const char* key) {
    return strcmp(r->key, key) == 0;
}
bool starts(const char* s, const char* p) {
    return strncmp(s, p, strlen(p)) == 0;
}

// Decides where the value of a row lives: 0 or more is a field of the save file, a negative result
// sends callers to the config variable behind r->ptr.
int saveField(const Row* r) {
    return r->saveScoped ? watchSettingsFieldForKey(r->key) : -1;
}

// Equal uiMin and uiMax mean the row sets no range of its own, so the config range applies. That
// one may be empty too, which callers must check before dividing by its width.
void rangeOf(const Row* r, double* lo, double* hi) {
    if (r->uiMin != r->uiMax) {
        *lo = r->uiMin;
        *hi = r->uiMax;
    } else {
        *lo = r->cfgMin;
        *hi = r->cfgMax;
    }
}

// Counts up to the first null or empty name, so a names array needs such an end mark. A row
// without names gives 0.
int nameCount(const Row* r) {
    int n = 0;
    while (r->names && r->names[n] && r->names[n][0]) {
        n++;
    }
    return n;
}

// The entry of `v` in a cycle, or 0 when it is not listed.
int cycleIndex(const int* list, int n, int v) {
    for (int k = 0; k < n; k++) {
        if (list[k] == v) {
            return k;
        }
    }
    return 0;
}
// The second modulo is needed because % keeps the sign in C++. Stepping left from the first of 5
// entries: (0 - 1) % 5 is -1, plus 5 is 4, so the last entry follows. An unlisted value steps as
// if it were entry 0.
int cycleStep(const int* list, int n, int v, int dir) {
    const int k = cycleIndex(list, n, v);
    return list[((k + dir) % n + n) % n];
}

// Commits a pending save-file field (stored 1-based so 0 means none).
void commitField(std::atomic<int>& slot) {
    // Emptying the slot in the same operation that reads it means a pending field is committed
    // once, even if two callers get here.
    const int f = slot.exchange(0);
    if (f > 0) {
        watchSettingsCommit(f - 1);
    }
}

// Writes a value into the config variable in its own type, then makes the apply call the key
// needs. Does nothing for other types. The caller has already clamped the value.
void storeRegistry(Row* r, double v, int idx) {
    // Read before the write, to tell afterwards whether the setting really changed.
    double before = rowGet(r);
    switch (r->type) {
    case CONFIG_INT:
        *static_cast<int*>(r->ptr) = static_cast<int>(std::lround(v));
        break;
    // Negative values become 0 here, since converting them to unsigned would wrap to a huge
    // number.
    case CONFIG_UINT:
        *static_cast<unsigned*>(r->ptr) = static_cast<unsigned>(v < 0 ? 0 : std::lround(v));
        break;
    case CONFIG_FLOAT:
        *static_cast<float*>(r->ptr) = static_cast<float>(v);
        break;
    default:
        return;
    }
    (void)idx;
    // Compares what was stored, not what was asked for: 2.3 written to an integer that holds 2
    // leaves 2, and no apply call is made.
    if (rowGet(r) == before) {
        return;
    }
    // The two fullscreen keys have requests of their own and must be tested before the general
    // "Video." case, which would otherwise take them. Rows marked restart are stored without a
    // live request.
    if (is(r, "Video.Fullscreen")) {
        s_hooks->fullscreen(static_cast<int>(rowGet(r)));
    } else if (is(r, "Video.FullscreenMode")) {
        s_hooks->fullscreenMode(static_cast<int>(rowGet(r)));
    } else if (starts(r->key, "Video.") && !r->restart) {
        s_hooks->liveConfig(r->key);
    }
    if (is(r, "Input.CrouchMode")) {
        s_hooks->bindingsApply();
    } else if (is(r, "Game.AllUnlocked")) {
        s_hooks->allUnlockedApply();
    } else if (is(r, "Game.CutContent")) {
        s_hooks->mpRosterApply();
    }
}

// Searches upwards from the row for the nearest header. Without one, *hdr is -1 and the label is
// null, so check *hdr before using the label.
const char* headerLabelAbove(int row, int* hdr) {
    for (int i = row - 1; i >= 0; i--) {
        if (optionsRowIsHeader(i)) {
            *hdr = i;
            return optionsRowLabel(i);
        }
    }
    *hdr = -1;
    return nullptr;
}

// Resets the rows between the header and the next header or the end of the table. Each row goes
// back by the route its kind needs: key binding, pad binding, audio device, save field or config
// value. The counts are for the log, though keys also decides whether bindings are applied.
void performReset(int row, int hdr, const char* label) {
    int files = 0;
    int inis = 0;
    int keys = 0;
    for (int i = hdr + 1; i < optionsRowCount() && !optionsRowIsHeader(i); i++) {
        Row* r = const_cast<Row*>(optionsRow(i));
        // These rows have no default to write back. Skipping ROW_ACTION also keeps the reset row
        // itself, and other buttons of the section, out of the loop.
        if (r->kind == ROW_ACTION || r->kind == ROW_RESOLUTION || is(r, "Tolv.Control")) {
            continue;
        }
        if (r->kind == ROW_KEYBIND) {
            if (inputBindingResetKey(r->key)) {
                keys++;
            }
            // Shows the primary slot again, so the row does not stay on the secondary one after
            // the reset.
            r->bindSlot = 0;
        } else if (r->kind == ROW_PADBIND) {
            // The input layer names actions without the key's "Input.Pad." prefix.
            inputPadBindingReset(inputPadActionForKey(starts(r->key, "Input.Pad.") ? r->key + 10 : r->key));
            r->bindSlot = 0;
        } else if (r->kind == ROW_AUDIODEVICE) {
            s_hooks->audioDevice("");
        } else if (saveField(r) >= 0) {
            // With no save file available the row is left as it is and not counted.
            if (watchSettingsAvailable()) {
                // Always sent with commit: the shown value may already be the factory one while
                // the save file still holds another.
                watchSettingsSet(saveField(r), watchSettingsBlankValue(saveField(r)), 1);
                files++;
            }
        } else if (r->found && optionsResetDefault(r->key) >= 0) {
            rowSetCommit(i, optionsResetDefault(r->key), 1);
            inis++;
        }
    }
    // Applied once after the loop, when all keys of the section have been reset, rather than once
    // per key.
    if (keys > 0) {
        s_hooks->bindingsApply();
    }
    (void)row;
    sysLogPrintf(LOG_INFO, "optionsoverlay: section reset '%s': %d file row(s), %d ini row(s), %d key row(s)",
                 label, files, inis, keys);
}

// Entries of the audio-device list: 0 "Default", then the devices. The entry of the current name.
int audioEntries(int* cur) {
    // Refreshed before the name lookup, so the indices found below belong to the current device
    // list.
    const int n = audioDeviceRefresh();
    const char* name = audioDeviceCurrentName();
    *cur = 0;
    for (int k = 0; k < n; k++) {
        // Entry 0 is "Default", so device k is entry k + 1. A configured device that is no longer
        // listed leaves *cur at 0.
        if (name && *name && strcmp(audioDeviceName(k), name) == 0) {
            *cur = k + 1;
        }
    }
    return n + 1;
}

// A controller binding: the slot's sources with the controller names shortened, and the first
// other action of the seat that uses the same source.
void padBindingText(const Row* r, char* out, int n) {
    static const char* const kShort[][2] = {
        {"leftshoulder", "LB"},   {"rightshoulder", "RB"},   {"lefttrigger", "LT"}, {"righttrigger", "RT"},
        {"leftstick", "L-Click"}, {"rightstick", "R-Click"}, {"dpup", "D-Up"},      {"dpdown", "D-Down"},
        {"dpleft", "D-Left"},     {"dpright", "D-Right"},
    };
    const int seat = optionsPadSeat();
    const int act = inputPadActionForKey(starts(r->key, "Input.Pad.") ? r->key + 10 : r->key);
    char raw[32];
    inputPadBindingText(seat, act, r->bindSlot, raw, sizeof raw);
    // A name from the input layer wins; the table below serves only when there is none, and a
    // source missing from both is shown raw. In the table "leftshoulder" becomes "LB", giving
    // "Primary: LB".
    const char* shown = inputPadSourceFamilyName(seat, raw);
    if (!shown) {
        shown = raw;
        for (const auto& k : kShort) {
            if (strcmp(raw, k[0]) == 0) {
                shown = k[1];
            }
        }
    }
    const char* slot = r->bindSlot ? "Secondary" : "Primary";
    const int other = inputPadBindingConflict(seat, act, r->bindSlot);
    if (other >= 0) {
        snprintf(out, n, "%s: %s  ! also %s", slot, shown, inputPadActionLabel(other));
    } else {
        snprintf(out, n, "%s: %s", slot, shown);
    }
}

// Names of 25 or more characters are cut to 22 plus two dots: 30 characters come out as 24, while
// a name of 24 is shown whole. Null and empty names show the replacement text.
void fmtName(char* out, int n, const char* name, const char* empty) {
    if (!name || !*name) {
        snprintf(out, n, "%s", empty);
    } else if (strlen(name) >= 25) {
        snprintf(out, n, "%.22s..", name);
    } else {
        snprintf(out, n, "%s", name);
    }
}

// Sliders whose value reads as a multiple, a percentage of a fraction or an angle.
bool sliderText(const Row* r, double v, char* out, int n) {
    // Drops one trailing zero at most, so at least one decimal stays: 200 gives "2.00" and reads
    // "2.0x", 125 reads "1.25x".
    if (starts(r->key, "Video.") && strstr(r->key, "Distance")) {
        snprintf(out, n, "%.2f", v / 100);
        const size_t len = strlen(out);
        if (len > 0 && out[len - 1] == '0') {
            out[len - 1] = '\0';
        }
        snprintf(out + strlen(out), n - strlen(out), "x");
    } else if (is(r, "Game.ScreenShakeIntensity") || is(r, "Input.RumbleScale")) {
        // The stored value is a fraction: 0.5 reads "50%".
        snprintf(out, n, "%ld%%", std::lround(v * 100));
    } else if (is(r, "Input.MouseSensitivity") || is(r, "Input.MouseYScale") ||
               starts(r->key, "Input.PadLookSens")) {
        snprintf(out, n, "%.1fx", v / 100);
    } else if (is(r, "Input.PadLookSmooth")) {
        // Each unit counts as ten percent: 3 reads "30%".
        snprintf(out, n, "%ld%%", std::lround(v * 10));
    } else if (is(r, "Video.FovScale")) {
        // 100 stands for 60 degrees. optionsRowAdjust uses the same factor of 0.6 for its steps,
        // so the two must agree.
        snprintf(out, n, "%ld deg", std::lround(v * 0.6));
    } else {
        // Tells optionsRowValueText to go on to its general number formats.
        return false;
    }
    return true;
}

} // namespace

// A null or unlisted key gives -1, which performReset takes as "leave alone". A default that is
// itself negative therefore cannot be restored through this table.
double optionsResetDefault(const char* key) {
    for (const ResetDefault& d : kResetDefaults) {
        if (key != nullptr && strcmp(d.key, key) == 0) {
            return d.value;
        }
    }
    return -1;
}

int optionsEditApplyPreset(int which) {
    return s_hooks->applyPreset(which);
}

int optionsEditPresetActive(int which) {
    return s_hooks->presetActive(which);
}

// Keeps the pointer and does not copy, so the table must outlive its use. Null restores the real
// calls.
void optionsEditSetHooks(const OptionsEditHooks* hooks) {
    s_hooks = hooks ? hooks : &kRealHooks;
}

// Position of a value on its bar, 0 to 1. A range that reaches past -1 on both sides is split so
// that -1 sits in the middle, each side with its own scale. For -100 to 100: -100 gives 0, -1
// gives 0.5, 0 gives about 0.505 and 100 gives 1.
double sliderFractionIn(double lo, double hi, double v) {
    // An empty range would divide by zero below.
    if (hi <= lo) {
        return 0;
    }
    double f;
    if (lo < -1 && hi > -1) {
        f = v <= -1 ? (v - lo) * 0.5 / (-1 - lo) : (v + 1) * 0.5 / (hi + 1) + 0.5;
    } else {
        f = (v - lo) / (hi - lo);
    }
    return f < 0 ? 0 : f > 1 ? 1 : f;
}

double sliderValueIn(double lo, double hi, double f) {
    if (f < 0) {
        return lo;
    }
    if (lo < -1 && hi > -1) {
        return f <= 0.5 ? lo + (-1 - lo) * 2 * f : (hi + 1) * (f - 0.5) * 2 - 1;
    }
    return lo + (hi - lo) * f;
}

// Uses the same range as rowValueAtFraction, so a drawn knob and a drag on the bar agree. An
// unknown row gives 0.
double rowFractionAt(int row, double v) {
    const Row* r = optionsRow(row);
    if (!r) {
        return 0;
    }
    double lo = 0;
    double hi = 0;
    rangeOf(r, &lo, &hi);
    return sliderFractionIn(lo, hi, v);
}

double rowValueAtFraction(int row, double f) {
    const Row* r = optionsRow(row);
    if (!r) {
        return 0;
    }
    double lo = 0;
    double hi = 0;
    rangeOf(r, &lo, &hi);
    return sliderValueIn(lo, hi, f);
}

// The common way to store a row's value. It clamps to the UI range, else to the config range, else
// not at all. Save fields are then rounded and sent with the commit flag; other rows go to
// storeRegistry, where the flag plays no part.
void rowSetCommit(int row, double value, int commit) {
    Row* r = const_cast<Row*>(optionsRow(row));
    if (!r) {
        return;
    }
    if (r->uiMin != r->uiMax) {
        value = std::fmin(std::fmax(value, r->uiMin), r->uiMax);
    } else if (r->cfgMin != r->cfgMax) {
        value = std::fmin(std::fmax(value, r->cfgMin), r->cfgMax);
    }
    const int field = saveField(r);
    if (field >= 0) {
        const int v = static_cast<int>(std::lround(value));
        // An equal value is not sent, and so not committed either. A change staged earlier with
        // commit 0 must be finished through commitField, not by storing the same value again.
        if (v != watchSettingsRead(field)) {
            watchSettingsSet(field, v, commit);
        }
        return;
    }
    // Rows without a config variable behind them, such as actions, fall through with no effect.
    if (r->found && r->ptr) {
        storeRegistry(r, value, row);
    }
}

// Stores one step. A save field is only staged and noted in s_adjWatchField, so a run of steps on
// one row ends in a single commit; other rows are stored at once.
void rowSetStepWatch(int row, double value) {
    const Row* r = optionsRow(row);
    if (!r) {
        return;
    }
    const int field = saveField(r);
    if (field < 0) {
        rowSetCommit(row, value, 1);
        return;
    }
    const int prev = s_adjWatchField.load();
    // The field of another row is committed first, since the store below overwrites the slot and
    // its pending commit would be lost.
    if (prev > 0 && prev != field + 1) {
        commitField(s_adjWatchField);
    }
    rowSetCommit(row, value, 0);
    s_adjWatchField.store(field + 1);
}

// Moves a slider during a drag. The value is staged without a commit; optionsRowCommit on the same
// row must follow when the drag ends.
void optionsRowSetFraction(int row, double f) {
    overlayInit();
    const Row* r = optionsRow(row);
    if (!r || r->kind != ROW_SLIDER) {
        return;
    }
    double lo = 0;
    double hi = 0;
    rangeOf(r, &lo, &hi);
    if (hi <= lo) {
        return;
    }
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    double v = rowValueAtFraction(row, f);
    // Snaps to a multiple of the step, counted from 0 and not from the lower bound: with step 25,
    // 110 gives round(4.4) * 25 = 100. Without a step it rounds to a whole number. rowSetCommit
    // clamps afterwards, in case snapping left the range.
    v = r->step > 0 ? std::round(v / r->step) * r->step : std::round(v);
    s_dragRow = row;
    const int field = saveField(r);
    if (field >= 0) {
        s_dragWatchField.store(field + 1);
    }
    rowSetCommit(row, v, 0);
}

// Turns a pointer position into a fraction: on a bar from 100 to 300, x = 150 gives 0.25.
// Positions beyond the ends are clamped later, and a bar without width is ignored because it would
// divide by zero.
void sliderSetFromBar(int row, double x, int barX0, int barX1) {
    if (barX1 > barX0) {
        optionsRowSetFraction(row, (x - barX0) / (barX1 - barX0));
    }
}

int optionsDragRow(void) {
    return s_dragRow;
}

// Ends editing of this row: the drag if it is the dragged row, and a staged step if it belongs to
// this row's field. Pending steps of another row stay pending.
void optionsRowCommit(int row) {
    overlayInit();
    const Row* r = optionsRow(row);
    if (!r) {
        return;
    }
    if (row == s_dragRow) {
        s_dragRow = -1;
        commitField(s_dragWatchField);
    }
    const int field = saveField(r);
    if (field >= 0 && s_adjWatchField.load() == field + 1) {
        commitField(s_adjWatchField);
    }
}

// Commits the staged step whichever row it came from, for when the caller does not know the row.
void optionsAdjustCommitPending(void) {
    commitField(s_adjWatchField);
}

int optionsRowIsReset(int row) {
    overlayInit();
    const Row* r = optionsRow(row);
    return r && starts(r->key, "__Reset") ? 1 : 0;
}

// Needs two presses on the same row. The first arms it, the second within the window runs the
// reset, and a late one arms it anew.
void optionsRowActivateReset(int row) {
    if (!optionsRowIsReset(row)) {
        return;
    }
    int hdr = -1;
    const char* label = headerLabelAbove(row, &hdr);
    if (hdr < 0) {
        sysLogPrintf(LOG_WARNING, "optionsoverlay: reset row %d has no section header", row + 1);
        return;
    }
    const unsigned long long now = s_hooks->nowUs();
    // Armed at 10,000,000, a press at 12,500,000 is 2,500,000 later and runs the reset; one at
    // 13,500,000 only starts a new window. The row is compared first, so a time left from another
    // row is never used.
    if (s_resetArmedRow != row || now - s_resetArmedUs > kResetWindowUs) {
        s_resetArmedRow = row;
        s_resetArmedUs = now;
        sysLogPrintf(LOG_INFO, "optionsoverlay: section reset '%s' armed (confirm within 3 s)", label);
        return;
    }
    // Disarmed before the reset runs, so the next press has to arm again.
    s_resetArmedRow = -1;
    performReset(row, hdr, label);
}

// Disarms as soon as the selection leaves the row or the window has passed, which also ends the
// "Confirm" text. It has to be called repeatedly, since nothing else expires the state by time
// alone.
void optionsResetMaintain(int selectedRow) {
    if (s_resetArmedRow >= 0 &&
        (selectedRow != s_resetArmedRow || s_hooks->nowUs() - s_resetArmedUs > kResetWindowUs)) {
        s_resetArmedRow = -1;
    }
}

void optionsResetClear(void) {
    s_resetArmedRow = -1;
}

int optionsResetArmedRow(void) {
    return s_resetArmedRow;
}

// One step left or right on the selected row, by its kind. Save fields are staged, config values
// are stored at once, and actions take the step as a press.
void optionsRowAdjust(int row, int dir) {
    overlayInit();
    Row* r = const_cast<Row*>(optionsRow(row));
    if (!r || dir == 0) {
        return;
    }
    // Only the sign counts, so a larger dir still moves one step.
    dir = dir > 0 ? 1 : -1;
    const int field = saveField(r);
    if (field >= 0) {
        // Tolv.Control is judged by its own reading, where a negative value means not usable now;
        // other save rows need an available save file.
        if (is(r, "Tolv.Control") ? watchSettingsRead(field) < 0 : !watchSettingsAvailable()) {
            return;
        }
    }
    const double v = rowGet(r);
    const int iv = static_cast<int>(std::lround(v));
    switch (r->kind) {
    case ROW_TOGGLE:
        // Both directions flip the value, and a value other than 0 counts as on.
        rowSetStepWatch(row, iv == 0 ? 1 : 0);
        return;
    case ROW_ENUM: {
        if (is(r, "Input.PadPreset")) {
            rowSetStepWatch(row, inputPadPresetStep(iv, dir));
        } else if (is(r, "Video.CrosshairColor")) {
            // Flips between 0 and 8 only; other values go to 8. This is why optionsRowIsDropDown
            // leaves the row out.
            rowSetStepWatch(row, iv == 8 ? 0 : 8);
        } else if (is(r, "Video.TextureFilter")) {
            rowSetStepWatch(row, cycleStep(kTexCycle, 4, iv, dir));
        } else {
            double lo = r->cfgMin;
            double hi = r->cfgMax;
            // Without a config range the names set the bounds: four names give 0 to 3.
            if (hi <= lo) {
                lo = 0;
                hi = nameCount(r) - 1;
            }
            // Wraps at both ends: with 0 to 3, a step right from 3 gives 4 and lands on 0, and a
            // step left from 0 lands on 3.
            int nv = iv + dir;
            if (nv < lo) {
                nv = static_cast<int>(hi);
            } else if (nv > hi) {
                nv = static_cast<int>(lo);
            }
            rowSetStepWatch(row, nv);
        }
        return;
    }
    case ROW_MSAA:
        rowSetStepWatch(row, cycleStep(kMsaa, 5, iv, dir));
        return;
    case ROW_FPSCAP:
        rowSetStepWatch(row, cycleStep(kFpsCaps, 8, iv, dir));
        return;
    case ROW_RESOLUTION: {
        const int n = optionsResolutionCount();
        // The window size cannot be chosen in fullscreen. The count is tested as well because it
        // is the divisor below.
        if (videoIsFullscreen() || n <= 0) {
            return;
        }
        const int k = ((optionsResolutionSelected() + dir) % n + n) % n;
        optionsResolutionSelect(k);
        int w = 0;
        int h = 0;
        optionsResolutionAt(k, &w, &h);
        s_hooks->windowSize(w, h);
        return;
    }
    case ROW_KEYBIND:
    case ROW_PADBIND:
        // Switches the slot shown and edited; the bindings themselves stay as they are.
        r->bindSlot = r->bindSlot ? 0 : 1;
        return;
    case ROW_AUDIODEVICE: {
        int cur = 0;
        const int n = audioEntries(&cur);
        const int k = ((cur + dir) % n + n) % n;
        const char* name = k == 0 ? "" : audioDeviceName(k - 1);
        s_hooks->audioDevice(name);
        sysLogPrintf(LOG_INFO, "optionsoverlay: audio device -> \"%s\"", k == 0 ? "Default" : name);
        return;
    }
    case ROW_MOD: {
        // Entry 0 is "None", so list item k - 1 is entry k. A configured name that is not in the
        // list counts as "None".
        const int n = rommodListRefresh() + 1;
        const char* name = rommodConfiguredName();
        int cur = 0;
        for (int k = 1; k < n; k++) {
            if (name && *name && strcmp(rommodListName(k - 1), name) == 0) {
                cur = k;
            }
        }
        const int k = ((cur + dir) % n + n) % n;
        const char* next = k == 0 ? "" : rommodListName(k - 1);
        // The name is set before configSave, so that the saved config holds the new choice.
        rommodSetConfiguredName(next);
        s_hooks->modSwap(next);
        s_hooks->configSave();
        sysLogPrintf(LOG_INFO, "optionsoverlay: mod -> \"%s\" (%s)", k == 0 ? "None" : next,
                     s_hooks->swapTag());
        return;
    }
    case ROW_ACTION:
        if (is(r, "__DisplayMode")) {
            // An active preset changes to the other one in either direction. From a custom setup,
            // right picks preset 0 and left picks preset 1.
            const int which = s_hooks->presetActive(0) ? 1 : s_hooks->presetActive(1) ? 0 : dir < 0 ? 1 : 0;
            s_hooks->applyPreset(which);
        } else if (optionsRowIsReset(row)) {
            optionsRowActivateReset(row);
        } else if (is(r, "__RestartGame")) {
            sysLogPrintf(LOG_INFO, "optionsoverlay: restart game requested");
            // Settings are saved before the restart is requested; quitting below keeps the same
            // order.
            s_hooks->configSave();
            s_hooks->restart("Restart game");
        } else if (is(r, "__QuitToDesktop")) {
            sysLogPrintf(LOG_INFO, "optionsoverlay: quit to desktop requested");
            s_hooks->configSave();
            s_hooks->quit("Quit to desktop");
        } else if (dir > 0 && is(r, "__UpdateOpen")) {
            updateCheckOpenReleases();
        } else if (dir > 0 && is(r, "__GyroCalibrate")) {
            inputGyroCalibrate();
        } else if (dir > 0 && is(r, "__CenterWindow")) {
            videoRequestCenterWindow();
        }
        return;
    case ROW_SLIDER: {
        if (is(r, "Video.FovScale")) {
            // Steps in whole multiples of 5 degrees, where d counts such multiples. From 100 (60
            // degrees, d = 12) right gives 65 degrees, about 108.33, and left gives 55, about
            // 91.67. From 63 degrees (d = 12.6) right gives 65 and left 60. The 0.000001 keeps a
            // value just beside a multiple from stepping onto that same multiple.
            const double d = v * 0.6 / 5;
            const double nv = dir > 0 ? 5 * (std::trunc(d + 0.000001) + 1) / 0.6
                                      : 5 * (std::trunc(d + 1 - 0.000001) - 1) / 0.6;
            rowSetCommit(row, nv, 1);
        } else if (field >= 0) {
            // Same staging as rowSetStepWatch: another field's pending change is committed before
            // the slot is reused.
            const int prev = s_adjWatchField.load();
            if (prev > 0 && prev != field + 1) {
                commitField(s_adjWatchField);
            }
            rowSetCommit(row, v + dir * r->step, 0);
            s_adjWatchField.store(field + 1);
        } else if (r->found) {
            rowSetCommit(row, v + dir * r->step, 1);
        }
        return;
    }
    default:
        return;
    }
}

// Says whether ddOpen may open a list here. The resolution row has one only while windowed with at
// least one size known; of the remaining kinds, only the display mode row has a list.
int optionsRowIsDropDown(int row) {
    const Row* r = optionsRow(row);
    if (!r || !r->found) {
        return 0;
    }
    switch (r->kind) {
    case ROW_ENUM:
        return strcmp(r->key, "Video.CrosshairColor") != 0;
    case ROW_MSAA:
    case ROW_FPSCAP:
    case ROW_AUDIODEVICE:
    case ROW_MOD:
        return 1;
    case ROW_RESOLUTION:
        return !videoIsFullscreen() && optionsResolutionCount() > 0;
    default:
        return strcmp(r->key, "__DisplayMode") == 0;
    }
}

// Builds the list with a value and a label per entry, finds the entry in force, and opens it by
// setting ov::s_ddRow. Entries beyond kDdMax are dropped.
void ddOpen(int row) {
    const Row* r = optionsRow(row);
    if (!r || !optionsRowIsDropDown(row)) {
        return;
    }
    const int field = saveField(r);
    if (is(r, "Tolv.Control") && watchSettingsRead(field) < 0) {
        return;
    }
    if (field >= 0 && !is(r, "Tolv.Control") && !watchSettingsAvailable()) {
        return;
    }
    s_ddN = 0;
    // Labels are cut to the field. A name source answers null for an index past its list; such
    // a row gets an empty label rather than a null through "%s".
    auto add = [](int value, const char* fmt, const char* text) {
        if (s_ddN >= kDdMax) {
            return;
        }
        s_ddVals[s_ddN] = value;
        snprintf(s_ddLab[s_ddN], sizeof s_ddLab[0], fmt, text ? text : "");
        s_ddN++;
    };
    auto addNum = [](int value, const char* fmt, int num) {
        if (s_ddN >= kDdMax) {
            return;
        }
        s_ddVals[s_ddN] = value;
        snprintf(s_ddLab[s_ddN], sizeof s_ddLab[0], fmt, num);
        s_ddN++;
    };
    const int iv = static_cast<int>(std::lround(rowGet(r)));
    // Holds a value, not an entry number; the search after the switch finds its entry. Some kinds
    // replace it with an index because their values are indices.
    int cur = iv;
    switch (r->kind) {
    case ROW_ENUM:
        if (is(r, "Video.TextureFilter")) {
            for (int v : kTexCycle) {
                add(v, "%s", r->names[v]);
            }
        } else if (is(r, "Input.PadPreset")) {
            // Walks from preset 0 with the same step function as optionsRowAdjust, so the list has
            // the order of stepping. The count of 5 must match the number of presets.
            int v = 0;
            for (int k = 0; k < 5; k++) {
                add(v, "%s", r->names[v]);
                v = inputPadPresetStep(v, 1);
            }
        } else {
            for (int k = 0; k < nameCount(r); k++) {
                add(k, "%s", r->names[k]);
            }
        }
        break;
    case ROW_MSAA:
        for (int v : kMsaa) {
            if (v == 1) {
                add(v, "%s", "None");
            } else {
                addNum(v, "%dx", v);
            }
        }
        break;
    case ROW_FPSCAP:
        for (int v : kFpsCaps) {
            if (v == -1) {
                // The label shows the rate worked out on opening, but the value stored stays -1.
                addNum(v, "Auto (%d FPS)", videoAutoFpsCap());
            } else {
                addNum(v, "%d FPS", v);
            }
        }
        break;
    case ROW_RESOLUTION:
        for (int k = 0; k < optionsResolutionCount() && s_ddN < kDdMax; k++) {
            int w = 0;
            int h = 0;
            optionsResolutionAt(k, &w, &h);
            s_ddVals[s_ddN] = k;
            snprintf(s_ddLab[s_ddN], sizeof s_ddLab[0], "%d x %d", w, h);
            s_ddN++;
        }
        cur = optionsResolutionSelected();
        break;
    case ROW_AUDIODEVICE: {
        const int n = audioEntries(&cur);
        add(0, "%s", "Default");
        for (int k = 1; k < n; k++) {
            add(k, "%.34s", audioDeviceName(k - 1));
        }
        break;
    }
    case ROW_MOD: {
        const int n = rommodListRefresh() + 1;
        const char* name = rommodConfiguredName();
        cur = 0;
        add(0, "%s", "None");
        for (int k = 1; k < n; k++) {
            add(k, "%.34s", rommodListName(k - 1));
            if (name && *name && strcmp(rommodListName(k - 1), name) == 0) {
                cur = k;
            }
        }
        break;
    }
    default: // __DisplayMode
        add(0, "%s", "Modern");
        add(1, "%s", "Original console");
        // Only shows that neither preset is active; ddConfirm does nothing for this entry.
        add(2, "%s", "Custom");
        cur = s_hooks->presetActive(0) ? 0 : s_hooks->presetActive(1) ? 1 : 2;
        break;
    }
    // Stays -1 if nothing matches, for example a frame cap of 0. No entry is then marked as
    // current and the highlight starts at the first.
    s_ddCur = -1;
    for (int k = 0; k < s_ddN; k++) {
        if (s_ddVals[k] == cur) {
            s_ddCur = k;
        }
    }
    s_ddSel = s_ddCur >= 0 ? s_ddCur : 0;
    // Scrolls so that the current entry is in view: entry 12 gives top 4, which shows 4 to 12.
    s_ddTop = s_ddSel >= 8 ? s_ddSel - 8 : 0;
    // Opening a list cancels a reset that waits for its confirmation.
    s_resetArmedRow = -1;
    ov::s_ddRow = row;
    sysLogPrintf(LOG_INFO, "optionsoverlay: dropdown '%s' opened (%d items)", r->label, s_ddN);
}

// Moves the highlight and scrolls by just enough to keep it visible. It stops at the ends rather
// than wrapping: entry 9 with top 0 moves top to 1, while a move past the last entry is ignored.
void ddMove(int dir) {
    if (ov::s_ddRow < 0) {
        return;
    }
    const int next = s_ddSel + dir;
    if (next < 0 || next >= s_ddN) {
        return;
    }
    s_ddSel = next;
    if (s_ddSel < s_ddTop) {
        s_ddTop = s_ddSel;
    } else if (s_ddSel >= s_ddTop + kDdShown) {
        s_ddTop = s_ddSel - kDdShown + 1;
    }
}

// Closes the list, then applies the entry. An entry outside the list closes it without a change,
// so a negative one serves as cancel.
void ddConfirm(int entry) {
    const int row = ov::s_ddRow;
    // Cleared before anything is applied, so each way out below leaves the list closed.
    ov::s_ddRow = -1;
    Row* r = const_cast<Row*>(optionsRow(row));
    if (!r || entry < 0 || entry >= s_ddN) {
        return;
    }
    const int v = s_ddVals[entry];
    switch (r->kind) {
    case ROW_RESOLUTION: {
        optionsResolutionSelect(v);
        int w = 0;
        int h = 0;
        optionsResolutionAt(v, &w, &h);
        s_hooks->windowSize(w, h);
        return;
    }
    case ROW_AUDIODEVICE:
        s_hooks->audioDevice(v == 0 ? "" : audioDeviceName(v - 1));
        return;
    case ROW_MOD:
        rommodSetConfiguredName(v == 0 ? "" : rommodListName(v - 1));
        s_hooks->modSwap(v == 0 ? "" : rommodListName(v - 1));
        s_hooks->configSave();
        return;
    case ROW_ACTION:
        // 0 and 1 are presets; 2 is "Custom" and has nothing to apply.
        if (v < 2) {
            s_hooks->applyPreset(v);
        }
        return;
    default:
        // A pick from the list is final, so a save field is committed at once instead of being
        // staged like a step.
        rowSetCommit(row, v, 1);
        return;
    }
}

// The numbers are copied, but labels points into the static table that the next ddOpen rewrites.
// Look at row first: after closing, the other members still describe the last list.
OptionsDropDown optionsDropDown(void) {
    OptionsDropDown d{};
    d.row = ov::s_ddRow;
    d.n = s_ddN;
    d.cur = s_ddCur;
    d.sel = s_ddSel;
    d.top = s_ddTop;
    d.labels = s_ddLab;
    return d;
}

// Writes the value shown beside a row. Special rows and unavailable save fields come first, then
// texts by kind, then names, slider texts and plain numbers.
void optionsRowValueText(int row, char* out, int n) {
    overlayInit();
    if (!out || n <= 0) {
        return;
    }
    // Set first, so that a return without a text leaves an empty string.
    out[0] = '\0';
    const Row* r = optionsRow(row);
    if (!r) {
        return;
    }
    const int field = saveField(r);
    const double v = rowGet(r);
    const int iv = static_cast<int>(std::lround(v));
    if (r->kind == ROW_PROFILE) {
        const int f = watchSettingsFolder();
        if (f < 0) {
            snprintf(out, n, "Select a profile");
        } else {
            // Folders count from 0 and are shown from 1.
            snprintf(out, n, "%d", f + 1);
        }
        return;
    }
    // Comes before the save file test, because this row depends on its own reading and not on a
    // chosen profile.
    if (is(r, "Tolv.Control")) {
        if (iv < 0) {
            snprintf(out, n, "Not in a mission");
        } else {
            // Values above 7 get a fixed text, so names is not read beyond index 7.
            snprintf(out, n, "%s", iv > 7 ? "2.4 Orsanne" : r->names[iv]);
        }
        return;
    }
    if (field >= 0 && !watchSettingsAvailable()) {
        snprintf(out, n, "Select a profile");
        return;
    }
    switch (r->kind) {
    case ROW_MSAA:
        if (iv < 2) {
            snprintf(out, n, "None");
        } else {
            snprintf(out, n, "%dx", iv);
        }
        return;
    case ROW_FPSCAP:
        if (iv == -1) {
            snprintf(out, n, "Auto (%d FPS)", videoAutoFpsCap());
        } else if (iv == 0) {
            snprintf(out, n, "Uncapped");
        } else {
            snprintf(out, n, "%d FPS", iv);
        }
        return;
    case ROW_RESOLUTION: {
        if (videoIsFullscreen()) {
            snprintf(out, n, "(fullscreen)");
        } else if (optionsResolutionCount() <= 0) {
            snprintf(out, n, "(n/a)");
        } else {
            int w = 0;
            int h = 0;
            optionsResolutionAt(optionsResolutionSelected(), &w, &h);
            snprintf(out, n, "%d x %d", w, h);
        }
        return;
    }
    case ROW_ACTION:
        if (is(r, "__DisplayMode")) {
            snprintf(out, n, "%s",
                     s_hooks->presetActive(0)   ? "Modern"
                     : s_hooks->presetActive(1) ? "Original console"
                                                : "Custom");
        } else if (optionsRowIsReset(row) && s_resetArmedRow == row) {
            // Shown only while this row is armed; otherwise a reset row has no value text.
            snprintf(out, n, "Confirm");
        }
        return;
    case ROW_KEYBIND:
        // Waiting for a key takes priority over the notice of a refused binding.
        if (optionsBindingCaptureRow() == row) {
            snprintf(out, n, "Press a key...");
        } else if (optionsBindingRefusedRow() == row) {
            snprintf(out, n, "Binding too long");
        } else {
            snprintf(out, n, "%s: %s", r->bindSlot ? "Secondary" : "Primary",
                     inputBindingSlot(r->key, r->bindSlot));
        }
        return;
    case ROW_PADBIND:
        if (optionsBindingCaptureRow() == row) {
            snprintf(out, n, "Press a button...");
        } else {
            padBindingText(r, out, n);
        }
        return;
    case ROW_AUDIODEVICE:
        fmtName(out, n, audioDeviceCurrentName(), "Default");
        return;
    case ROW_MOD:
        fmtName(out, n, rommodConfiguredName(), "None");
        return;
    default:
        break;
    }
    // A value without a name falls through and is shown as a number, which keeps the index inside
    // names.
    if ((r->kind == ROW_TOGGLE || r->kind == ROW_ENUM) && iv >= 0 && iv < nameCount(r)) {
        snprintf(out, n, "%s", r->names[iv]);
        return;
    }
    if (r->kind == ROW_SLIDER && sliderText(r, v, out, n)) {
        return;
    }
    // Scales a raw value for display: with a dispDiv of 100, 250 is 2.5 and reads "3". The test
    // also avoids dividing by zero.
    if (r->dispDiv > 0) {
        // Save fields are whole numbers, so they skip the two-decimal form even when the row's
        // type is float.
        snprintf(out, n, "%ld%s", std::lround(v / r->dispDiv), r->unit ? r->unit : "");
    } else if (r->type == CONFIG_FLOAT && field < 0) {
        snprintf(out, n, "%.2f", v);
    } else {
        snprintf(out, n, "%d%s", iv, r->unit ? r->unit : "");
    }
}
