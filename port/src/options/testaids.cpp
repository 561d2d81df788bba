// The overlay's test aids: settings cycler, scripted steps and the save-setting probes.
#include "options/testaids.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_timer.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/music.h"
#include "base/config.h"
#include "base/system.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/menu/game_settings.h"
#include "game/menu/savefile.h"
#include "kernel/kernel.h"
#include "options/options_bind.h"
#include "options/options_edit.h"
#include "options/options_overlay.h"
#include "options/options_overlay_nav.h"
#include "options/options_overlay_state.h"
#include "options/options_rows.h"
#include "options/resetprobe.h"
#include "options/watch_settings.h"
#include "video/render_worker.h"
#include "video/video.h"

using namespace ov;

namespace {

// Exercises the options overlay and the save settings from code. The settings cycler is a timed
// state machine: optionsSettingsCycleTick arms it once, runs a sequential or a seeded random step
// whenever one is due, and ends by putting the changed rows back. The page and preset probes drive
// the overlay's state under its lock, count mismatches and log a verdict. The watch probe sets
// volumes on one tick and logs them on the next counted one, and the input pass queues the same
// settings from the controller side. The cycler's state changes under the overlay lock, with
// atomics for flags that are read outside it.
constexpr u32 kDefaultStepMs = 100;
constexpr u64 kQuitDelayMs = 2000;
// Sliders get a fixed number of steps, while other kinds go on until the first value returns or
// eight steps have passed.
constexpr int kSliderSteps = 3;
constexpr int kOtherSteps = 8;
// The pause after a row, in steps: 400 ms at the default step.
constexpr int kRowGapSteps = 4;

CycleHooks s_hooks;
std::atomic<s32> s_freezeForced{0};

// ---- settings cycler (controller poll thread, under the overlay lock) ----
struct CycleRow {
    int row;
    // Holds 0 until the row is first visited, so it must not be written back before that.
    double orig;
    // Used by random mode only, to know which rows have a real `orig`.
    bool touched;
};

// Set on the first tick even when the cycler is not wanted; together with s_enabled it tells "not
// looked yet" from "switched off".
bool s_armed = false;
bool s_enabled = false;
u32 s_startMs = 0;
u32 s_stepMs = kDefaultStepMs;
bool s_window = false;
bool s_quit = false;
std::string s_shots;
bool s_chaos = false;
u32 s_seed = 1;
int s_chaosSteps = 0;
std::vector<CycleRow> s_rows;
u64 s_nextMs = 0;
// Atomic because optionsSettingsCycleDone reads it without the lock.
std::atomic<int> s_done{0};
int s_failures = 0;
u64 s_quitAt = 0;
bool s_quitAsked = false;
// Sequential mode.
size_t s_rowIdx = 0;
// Atomic because optionsSettingsCycleFreeze reads it without the lock.
std::atomic<int> s_inRow{0};
int s_rowStep = 0;
int s_baseShots = 0;
int s_dir = 1;
int s_changed = 0;
int s_unchanged = 0;
int s_rowsDone = 0;
// Random mode.
u32 s_x = 1;
int s_chaosDone = 0;

u64 nowMs() {
    if (s_hooks.nowMs != nullptr) {
        return s_hooks.nowMs();
    }
    // The fixed-tick mode steps by the console's clock, which only its frames move.
    return portDetermEnabled() ? portDetermNowUs() / 1000 : SDL_GetTicks64();
}

s32 frames() {
    return s_hooks.frames != nullptr ? s_hooks.frames() : portFramesRendered();
}

void takeShot(const char* path) {
    if (s_hooks.shot != nullptr) {
        s_hooks.shot(path);
    } else {
        videoShotTo(path);
    }
}

void askQuit(const char* why) {
    if (s_hooks.quit != nullptr) {
        s_hooks.quit(why);
    } else {
        videoRequestQuit(why);
    }
}

const char* env(const char* name) {
    const char* v = getenv(name);
    return v != nullptr && v[0] != '\0' ? v : nullptr;
}

double valueOf(int row) {
    return rowGet(optionsRow(row));
}

bool sameValue(double a, double b) {
    // Allows for rounding when a value passes through floating-point steps, such as 0.1 added
    // three times against 0.3.
    return std::fabs(a - b) <= 1e-6;
}

u32 lcg(u32 x) {
    // Wraps at 32 bits by the rules of unsigned arithmetic, so a seed replays the same run. From 1
    // it gives 1103527590. Callers take bits from 16 upwards, since the low bits of such a
    // generator repeat quickly.
    return x * 1103515245u + 12345u;
}

void collectRows() {
    const int n = optionsRowCount();
    for (int i = 0; i < n; i++) {
        const Row* r = optionsRow(i);
        // An unbound row has no value to step or restore.
        if (r == nullptr || !r->found) {
            continue;
        }
        const int k = r->kind;
        // Only kinds whose value can be stepped and set back are taken; buttons and key bindings
        // stay out.
        if (k != ROW_TOGGLE && k != ROW_SLIDER && k != ROW_ENUM && k != ROW_MSAA && k != ROW_FPSCAP) {
            continue;
        }
        const bool windowRow =
            strcmp(r->key, "Video.Fullscreen") == 0 || strcmp(r->key, "Video.FullscreenMode") == 0;
        if (windowRow && !s_window) {
            continue;
        }
        // Checked once while the list is built, so a scheme changed later in the run does not
        // alter the list.
        if (!rowSchemeOk(r)) {
            sysLogPrintf(LOG_INFO, "SETCYCLE skip %s (not shown in this control scheme)", r->key);
            continue;
        }
        s_rows.push_back(CycleRow{i, 0.0, false});
    }
}

void arm() {
    // Set before the variable is read, so an unset one is looked up once and later ticks return
    // early.
    s_armed = true;
    const char* start = env("QF_SETTINGSCYCLE");
    if (start == nullptr || atoi(start) < 1) {
        return;
    }
    s_enabled = true;
    // A point on the nowMs clock, not a delay from arming.
    s_startMs = static_cast<u32>(atoi(start));
    if (const char* v = env("QF_SETTINGSCYCLE_STEPMS"); v != nullptr && atoi(v) > 0) {
        s_stepMs = static_cast<u32>(atoi(v));
    }
    s_window = env("QF_SETTINGSCYCLE_WINDOW") != nullptr;
    s_quit = env("QF_SETTINGSCYCLE_QUIT") != nullptr;
    if (const char* v = env("QF_SETTINGSCYCLE_SHOTS")) {
        s_shots.assign(v, strnlen(v, 199));
    }
    if (const char* v = env("QF_SETTINGSCYCLE_CHAOS")) {
        unsigned seed = 0;
        int steps = 0;
        // Both numbers are needed: "7,200" means seed 7 and 200 steps. Anything less leaves
        // sequential mode on.
        if (sscanf(v, "%u,%d", &seed, &steps) == 2 && steps > 0) {
            s_chaos = true;
            // A seed of 0 is replaced by 1, so "0,200" and "1,200" run alike.
            s_seed = seed == 0 ? 1 : seed;
            s_x = s_seed;
            s_chaosSteps = steps;
            sysLogPrintf(LOG_INFO, "SETCYCLE chaos: seed %u, %d steps", s_seed, s_chaosSteps);
        }
    }
    sysLogPrintf(LOG_INFO, "SETCYCLE armed: start %u ms, step %u ms, window rows %s", s_startMs, s_stepMs,
                 s_window ? "on" : "off");
    overlayInit();
    collectRows();
    s_nextMs = s_startMs;
}

void shot(int row, const char* label) {
    const Row* r = optionsRow(row);
    char path[512];
    // Row 7 with key Audio.MasterVolume and label base0 would give
    // r07_Audio.MasterVolume_base0.ppm. An overlong path is cut at the buffer's size.
    snprintf(path, sizeof path, "%s/r%02d_%s_%s.ppm", s_shots.c_str(), row, r->key, label);
    takeShot(path);
    sysLogPrintf(LOG_INFO, "SETCYCLE shot %s %s value %g frame %d", r->key, label, valueOf(row), frames());
}

void adjust(int row, int dir) {
    optionsRowAdjust(row, dir);
    // Commits at once, so no pending change is carried over into the next step or the restore.
    optionsAdjustCommitPending();
}

void finish() {
    // From here on the tick takes no more steps and only watches for the quit time.
    s_done.store(1);
    s_inRow.store(0);
    // Random mode reports the whole list once it has made a step, not the number of rows it
    // touched.
    const int rows = s_chaos ? s_chaosDone > 0 ? static_cast<int>(s_rows.size()) : 0 : s_rowsDone;
    sysLogPrintf(s_unchanged > 0 || s_failures > 0 ? LOG_WARNING : LOG_INFO,
                 "SETCYCLE done: %d rows, %d unchanged, %d restore failures, frame %d", rows, s_unchanged,
                 s_failures, frames());
    if (s_quit) {
        // The quit is put off by two seconds and made by a later tick.
        s_quitAt = nowMs() + kQuitDelayMs;
    }
}

// One step of sequential mode; the time until the next one.
u64 sequentialStep() {
    // Opening a row does not use up the call: it runs on into the first picture or step below. An
    // empty list finishes here straight away.
    if (!s_inRow.load()) {
        if (s_rowIdx >= s_rows.size()) {
            finish();
            return 0;
        }
        CycleRow& cr = s_rows[s_rowIdx];
        // Must be read before the first adjustment, because the end test and the restore both
        // depend on it.
        cr.orig = valueOf(cr.row);
        s_inRow.store(1);
        s_rowStep = 0;
        s_baseShots = 0;
        s_dir = 1;
        s_changed = 0;
        sysLogPrintf(LOG_INFO, "SETCYCLE begin %s = %g frame %d", optionsRow(cr.row)->key, cr.orig, frames());
    }
    CycleRow& cr = s_rows[s_rowIdx];
    const Row* r = optionsRow(cr.row);
    // With pictures on, the first two calls for a row only shoot it unchanged, one per step.
    if (!s_shots.empty() && s_baseShots < 2) {
        char label[16]; // "base" and any int
        snprintf(label, sizeof label, "base%d", s_baseShots++);
        shot(cr.row, label);
        return s_stepMs;
    }
    const double before = valueOf(cr.row);
    adjust(cr.row, s_dir);
    const double after = valueOf(cr.row);
    s_rowStep++;
    if (!sameValue(before, after)) {
        s_changed++;
    }
    sysLogPrintf(LOG_INFO, "SETCYCLE step %s = %g frame %d", r->key, after, frames());
    const bool slider = r->kind == ROW_SLIDER;
    // A first step up that changes nothing means the slider is at its top, so the rest go down.
    // With a top of 10 and step 1 the values read 10, 9, 8, which counts as two changes in three
    // steps.
    if (slider && s_rowStep == 1 && sameValue(before, after)) {
        s_dir = -1;
    }
    if (!s_shots.empty()) {
        char label[16];
        snprintf(label, sizeof label, "s%d", s_rowStep);
        shot(cr.row, label);
    }
    // A two-value row that wraps ends after its second step, back at the start. A first step that
    // changes nothing also ends the row, which then counts as unchanged.
    const bool end =
        slider ? s_rowStep >= kSliderSteps : s_rowStep >= kOtherSteps || sameValue(after, cr.orig);
    if (!end) {
        return s_stepMs;
    }
    rowSetCommit(cr.row, cr.orig, 1);
    // Read back instead of assumed, so a restore that was refused or altered shows up as a
    // failure.
    const double now = valueOf(cr.row);
    const bool ok = sameValue(now, cr.orig);
    if (!ok) {
        s_failures++;
    }
    if (s_changed == 0) {
        s_unchanged++;
    }
    sysLogPrintf(ok && s_changed > 0 ? LOG_INFO : LOG_WARNING,
                 "SETCYCLE row %s: changed %d of %d steps, restore %s (orig %g now %g) frame %d", r->key,
                 s_changed, s_rowStep, ok ? "ok" : "FAIL", cr.orig, now, frames());
    s_rowsDone++;
    s_rowIdx++;
    // Cleared between rows, which also ends the freeze until the next row begins.
    s_inRow.store(0);
    // Widened before the multiplication, so a large step time cannot overflow 32 bits.
    return static_cast<u64>(s_stepMs) * kRowGapSteps;
}

u64 chaosStep() {
    // The empty test also protects the remainder by the list's size further down.
    if (s_chaosDone >= s_chaosSteps || s_rows.empty()) {
        for (CycleRow& cr : s_rows) {
            // An untouched row still has 0 as its `orig`; restoring it would write a value it
            // never had.
            if (!cr.touched) {
                continue;
            }
            rowSetCommit(cr.row, cr.orig, 1);
            const double now = valueOf(cr.row);
            if (!sameValue(now, cr.orig)) {
                s_failures++;
                sysLogPrintf(LOG_WARNING, "SETCYCLE chaos restore FAIL %s (orig %g now %g)",
                             optionsRow(cr.row)->key, cr.orig, now);
            }
        }
        finish();
        return 0;
    }
    s_x = lcg(s_x);
    // With seed 1 the shifted number is 16838, so a list of ten rows starts with index 8.
    CycleRow& cr = s_rows[((s_x >> 16) & 0x7FFF) % s_rows.size()];
    // Recorded on the first visit only; on a later one the row may already hold a changed value.
    if (!cr.touched) {
        cr.touched = true;
        cr.orig = valueOf(cr.row);
    }
    s_x = lcg(s_x);
    const int dir = (s_x & 0x10000) != 0 ? 1 : -1;
    const double before = valueOf(cr.row);
    adjust(cr.row, dir);
    sysLogPrintf(LOG_INFO, "SETCYCLE chaos %s %g -> %g frame %d", optionsRow(cr.row)->key, before,
                 valueOf(cr.row), frames());
    s_chaosDone++;
    s_x = lcg(s_x);
    // Waits from half a step to three steps: 50 to 300 ms at the default. With seed 1 the first
    // wait is 50 + 10113 % 251 = 123 ms.
    return s_stepMs / 2 + ((s_x >> 16) & 0x7FFF) % (static_cast<u64>(s_stepMs) * 5 / 2 + 1);
}

// ---- probes (game thread) ----
int s_wsTick = 0;
int s_wsPost = 0;
int s_wsFrontTick = 0;
int s_wsFrontPost = 0;

int envInt(const char* name) {
    const char* v = env(name);
    return v != nullptr ? atoi(v) : 0;
}

// ---- page-tree self-test (overlay lock held) ----
struct PageCheck {
    const char* header;
    // The first and last keys stand for the whole range; rows between them are not checked by
    // name.
    const char* first;
    const char* last;
};
const PageCheck kPages[] = {
    {"__HdrVideo", "__DisplayMode", "Game.ScreenShakeIntensity"},
    {"__HdrAudio", "Audio.MasterVolume", "Tolv.FX"},
    {"__HdrMouse", "Input.MouseSensitivity", "Input.MouseRawInput"},
    {"__HdrSelPlayerC", "__SelPlayerC1", "__SelPlayerC4"},
    {"__HdrController", "Input.ControlScheme", "__ResetController"},
    {"__HdrBindings", "Input.Bind.Forward", "__ResetBindings"},
    {"__HdrGame", "Tolv.AimControl", "__ResetGame"},
};
const char* const kGameRows[] = {"Tolv.Sight",     "Tolv.Ammo",        "Game.HudScale",
                                 "Video.FovScale", "Input.CrouchMode", "Video.CrosshairColor",
                                 "Game.SkipIntro"};

bool pageShows(const char* key, int from) {
    const int row = optionsRowFind(key);
    // The test on `row` makes an unknown key fail. Callers pass 1 to leave the entry at position 0
    // out.
    for (int p = from; p < s_visN && row >= 0; p++) {
        if (s_visIdx[p] == row) {
            return true;
        }
    }
    return false;
}

int pageTreeChecks() {
    int fails = 0;
    // The checks overwrite the section and selection and do not put them back;
    // optionsPageTreeProbe saves and restores them.
    s_section = -1;
    s_sel = 0;
    overlayUpdateVisible();
    // The root page must have nine visible rows and begin with the six root headers in order.
    fails += s_visN != 9 ? 1 : 0;
    for (int k = 0; k < 6; k++) {
        // The length is tested first, so a short list counts as failures without reading stale
        // entries.
        fails += k >= s_visN || s_visIdx[k] != optionsRootHeader(k) ? 1 : 0;
    }
    fails += overlayHitCheck() != 0 ? 1 : 0;
    for (const PageCheck& pc : kPages) {
        const int hdr = optionsRowFind(pc.header);
        // A missing header costs one failure and skips the page's other checks, which need it.
        if (!optionsRowIsHeader(hdr)) {
            fails++;
            continue;
        }
        overlayOpenHeader(hdr);
        fails += overlayHitCheck() != 0 ? 1 : 0;
        fails += !pageShows(pc.first, 1) || !pageShows(pc.last, 1) ? 1 : 0;
        for (int p = 1; p < s_visN; p++) {
            const Row* r = optionsRow(s_visIdx[p]);
            // Neither hub rows nor the low-end mode row may appear inside a page.
            fails += r->hub || strcmp(r->key, "Video.LowEndMode") == 0 ? 1 : 0;
        }
        const Row* last = s_visN > 0 ? optionsRow(s_visIdx[s_visN - 1]) : nullptr;
        fails += last == nullptr || strcmp(last->label, "Back") != 0 ? 1 : 0;
        overlayBackOne();
        // One step back has to land on the header's own parent, which for Controller is the Select
        // player page.
        fails += s_section != optionsRowHeaderParent(hdr) ? 1 : 0;
        // Returns to the root by force, so a failed step back does not spoil the next page's
        // checks.
        s_section = -1;
        overlayUpdateVisible();
    }
    const int game = optionsRowFind("__HdrGame");
    if (optionsRowIsHeader(game)) {
        overlayOpenHeader(game);
        for (const char* key : kGameRows) {
            fails += pageShows(key, 1) ? 0 : 1;
        }
    } else {
        fails++;
    }
    for (const char* key : {"__HdrInput", "__HdrHUD", "__HdrGraphics"}) {
        // These headers must not exist in the table at all.
        fails += optionsRowFind(key) >= 0 ? 1 : 0;
    }
    const int ctrl = optionsRowFind("__HdrController");
    fails += optionsRowChildHeader(optionsRowFind("__SelPlayerC1")) != ctrl ? 1 : 0;
    // The `ctrl < 0` test matters: with the header gone, the line above could compare -1 with -1
    // and pass.
    fails += ctrl < 0 || optionsRowHeaderParent(ctrl) != optionsRowFind("__HdrSelPlayerC") ? 1 : 0;
    return fails;
}

// ---- input pass ----
int s_passes = 0;
bool s_f10FrontDone = false;

} // namespace

void optionsSettingsCycleTick(void) {
    // Leaves before the lock is taken, so a switched-off cycler costs one test per poll.
    if (s_armed && !s_enabled) {
        return;
    }
    ovLock();
    if (!s_armed) {
        arm();
    }
    if (s_enabled) {
        const u64 now = nowMs();
        if (s_done.load()) {
            // s_quitAsked keeps the request to one, though the tick goes on being called.
            if (s_quit && !s_quitAsked && now >= s_quitAt) {
                s_quitAsked = true;
                askQuit("SETCYCLE done");
            }
        } else if (now >= s_nextMs) {
            const u64 wait = s_chaos ? chaosStep() : sequentialStep();
            // The next step is timed from the start of this one, and a late step is not made up
            // for by extra ones.
            s_nextMs = now + wait;
        }
    }
    ovUnlock();
}

s32 optionsSettingsCycleFreeze(void) {
    if (s_freezeForced.load(std::memory_order_relaxed)) {
        return 1;
    }
    // Applies while a sequential row with pictures is in progress. Random mode does not freeze
    // unless the test switch forces it.
    return !s_chaos && !s_shots.empty() && s_inRow.load(std::memory_order_relaxed) ? 1 : 0;
}

s32 optionsSettingsCycleDone(void) {
    return s_done.load();
}

s32 optionsSettingsCycleFailures(void) {
    // Counts rows whose value after the restore differed from the recorded one.
    return s_failures;
}

void optionsSettingsCycleSetHooksForTest(const CycleHooks& hooks) {
    s_hooks = hooks;
}

void optionsSetSettingsCycleFreezeForTest(s32 on) {
    s_freezeForced.store(on);
}

void optionsOverlayTestStep(char letter) {
    // Handled before the lock and the open test, since this letter must also work while the
    // overlay is closed.
    if (letter == 'O') {
        optionsOverlayToggle();
        return;
    }
    overlayInit();
    ovLock();
    if (!s_open.load()) {
        ovUnlock();
        return;
    }
    // The selection is an index into the visible list, so the list is refreshed before any letter
    // uses it.
    overlayUpdateVisible();
    switch (letter) {
    case 'D':
    case 'U':
        s_sel = overlayStepSel(s_sel, letter == 'D' ? 1 : -1);
        break;
    case 'A':
        if (s_sel >= 0 && s_sel < s_visN) {
            const int row = s_visIdx[s_sel];
            // On the root page a header opens its page; elsewhere only a row that links to a
            // header does anything.
            if (s_section < 0 && optionsRowIsHeader(row)) {
                overlayOpenHeader(row);
            } else if (optionsRowChildHeader(row) >= 0) {
                overlayOpenLink(row);
            }
        }
        break;
    case 'B':
        overlayBackOne();
        break;
    case 'P': {
        const Row* hdr = s_section >= 0 ? optionsRow(s_section) : nullptr;
        const Row* sel = s_sel >= 0 && s_sel < s_visN ? optionsRow(s_visIdx[s_sel]) : nullptr;
        sysLogPrintf(LOG_INFO, "ovnav: section=%s sel=%s scroll=%d seat=%d vis=%d", hdr ? hdr->key : "(root)",
                     sel ? sel->key : "-", s_scroll, optionsPadSeat(), s_visN);
        for (int p = 0; p < s_visN; p++) {
            const Row* r = optionsRow(s_visIdx[p]);
            if (r != nullptr && r->kind == ROW_PROFILE) {
                sysLogPrintf(LOG_INFO, "ovnav: chooser row visible at %d", p);
            }
        }
        break;
    }
    default:
        break;
    }
    // The letter may have changed the page, so the list is rebuilt before the scroll position is
    // worked out from it.
    overlayUpdateVisible();
    s_scrollSnap = 1;
    overlayUpdateScroll();
    ovUnlock();
}

void optionsOverlayAtFrame(void) {
    static const int at = [] {
        const char* v = getenv("QF_OPTIONSOVERLAY_ATFRAME");
        return v != nullptr && v[0] != '\0' ? atoi(v) : -1;
    }();
    static std::atomic<int> emits{0};
    if (at < 0) {
        return;
    }
    // Numbers the calls from 0, so a setting of 0 acts on the first. Exactly one call can match.
    const int n = emits.fetch_add(1);
    if (n != at) {
        return;
    }
    const char* v = getenv("QF_OPTIONSOVERLAY");
    ovLock();
    // Goes back to the top of the root page, so the overlay opens in the same place whatever was
    // shown before.
    s_section = -1;
    s_sel = 0;
    s_scroll = 0;
    overlayUpdateVisible();
    ovUnlock();
    // Base 0 accepts decimal, octal and hexadecimal, so "0x10" is 16. Without the variable 1 is
    // passed.
    optionsOverlayAutoOpen(v != nullptr ? static_cast<int>(strtol(v, nullptr, 0)) : 1);
    sysLogPrintf(LOG_INFO, "optionsoverlay: QF_OPTIONSOVERLAY_ATFRAME applied at emit %d", n);
}

void optionsBindCaptureProbe(void) {
    const char* what = getenv("QF_BINDCAPTUREPROBE");
    if (what == nullptr) {
        return;
    }
    const char* action = env("QF_BINDCAPTUREACTION");
    if (action == nullptr) {
        action = "Input.Bind.Fire";
    }
    const int row = optionsRowFind(action);
    const int found = row >= 0 && optionsRowIsBind(row) ? 1 : 0;
    // Capture starts before the event is pushed, so the event finds it active. An unknown action
    // still sends the event, with found=0 in the log.
    if (found) {
        ovLock();
        optionsRowBeginBind(row);
        ovUnlock();
    }
    sysLogPrintf(LOG_INFO, "QF_BINDCAPTUREPROBE: %s found=%d active=%d", action, found,
                 optionsBindingCaptureActive());
    SDL_Event ev{};
    if (strcmp(what, "MOUSE5") == 0) {
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.button = SDL_BUTTON_X2;
        ev.button.state = SDL_PRESSED;
    } else {
        ev.type = SDL_KEYDOWN;
        ev.key.state = SDL_PRESSED;
        // Any text other than MOUSE5, ESC or DEL sends F2.
        ev.key.keysym.scancode = strcmp(what, "ESC") == 0   ? SDL_SCANCODE_ESCAPE
                                 : strcmp(what, "DEL") == 0 ? SDL_SCANCODE_DELETE
                                                            : SDL_SCANCODE_F2;
        // The key code is derived from the scancode under the current layout, so the two fields
        // agree as in a real event.
        ev.key.keysym.sym = SDL_GetKeyFromScancode(ev.key.keysym.scancode);
    }
    // SDL returns 1 for a queued event, 0 for a filtered one and a negative number on error. The
    // error text may be left from an earlier call, so `queued` decides.
    const int queued = SDL_PushEvent(&ev);
    sysLogPrintf(LOG_INFO, "QF_BINDCAPTUREPROBE: queued=%d (%s)", queued, SDL_GetError());
}

int optionsPresetProbe(void) {
    overlayInit();
    const int row = optionsRowFind("__DisplayMode");
    const int kelm = optionsRowFind("Mod.KelmHd");
    const int filter = optionsRowFind("Video.TextureFilter");
    int bad = 0;
    char text[64] = "";
    // A mismatch adds one and the run goes on, so `bad` counts every failed check; `text` keeps
    // the last name for the final log line.
    auto textIs = [&](const char* want) {
        optionsRowValueText(row, text, sizeof text);
        bad += strcmp(text, want) != 0 ? 1 : 0;
    };
    auto kelmIs = [&](double want) {
        // Starts at -1, which no check expects, so a lookup that leaves it alone counts as a
        // mismatch.
        double v = -1;
        configGetValue("Mod.KelmHd", &v);
        bad += v != want ? 1 : 0;
    };
    if (row < 0 || kelm < 0 || filter < 0) {
        bad++;
    } else {
        ovLock();
        // Brings the row to preset 0 with at most one step; the text check after it fails if that
        // was not enough.
        if (!optionsEditPresetActive(0)) {
            optionsRowAdjust(row, 1);
        }
        textIs("Modern");
        optionsRowAdjust(row, 1);
        textIs("Original console");
        bad += optionsEditPresetActive(1) ? 0 : 1;
        kelmIs(0);
        // Editing a single setting by hand must turn the shown name into Custom.
        optionsRowAdjust(filter, 1);
        textIs("Custom");
        ddOpen(row);
        const OptionsDropDown dd = optionsDropDown();
        // The list must hold three entries with the third marked: 0 is Modern, 1 Original console
        // and 2 Custom.
        bad += dd.row != row || dd.n != 3 || dd.cur != 2 ? 1 : 0;
        ddConfirm(0);
        textIs("Modern");
        bad += optionsEditPresetActive(0) ? 0 : 1;
        kelmIs(0);
        // Written through the config instead of a row. The row must then be shown, and the preset
        // must still count as Modern.
        configSetValue("Mod.KelmHd", 1);
        bad += optionsRow(kelm)->found && optionsRowIsShown(kelm) ? 0 : 1;
        bad += optionsEditPresetActive(0) ? 0 : 1;
        // Applying Modern must keep the value at 1, while the console preset clears it and hides
        // the row again.
        optionsEditApplyPreset(0);
        kelmIs(1);
        optionsEditApplyPreset(1);
        kelmIs(0);
        bad += optionsRowIsShown(kelm) ? 1 : 0;
        // Ends on Modern, not on the settings found at the start.
        optionsEditApplyPreset(0);
        textIs("Modern");
        ovUnlock();
    }
    sysLogPrintf(LOG_INFO,
                 "QF_PRESETPROBE: Modern -> console -> edit -> Custom -> (dropdown) Modern -> D1161 ini-only "
                 "loop, last "
                 "'%s', bad=%d",
                 text, bad);
    sysLogPrintf(bad == 0 ? LOG_INFO : LOG_ERROR, "QF_PRESETPROBE: %s", bad == 0 ? "PASS" : "FAIL");
    return bad;
}

int optionsPageTreeProbe(void) {
    overlayInit();
    ovLock();
    const int section = s_section, sel = s_sel, scroll = s_scroll, seat = optionsPadSeat();
    // The fractional scroll is saved next to the whole one, so both go back together.
    const double scrollF = s_scrollF;
    const int fails = pageTreeChecks();
    s_section = section;
    s_sel = sel;
    s_scroll = scroll;
    s_scrollF = scrollF;
    padSetSeat(seat);
    // The visible list still describes the last page tested, so it is rebuilt from the restored
    // section.
    overlayUpdateVisible();
    ovUnlock();
    sysLogPrintf(
        fails == 0 ? LOG_INFO : LOG_ERROR,
        "QF_OPTIONTREEPROBE: %s (6 roots + hub rows, Select player -> Controller, flat Key Bindings, Game "
        "holds HUD/FOV, scroll windows hit-test, Back last)",
        fails == 0 ? "PASS" : "FAIL");
    return fails;
}

void optionsWatchProbeTick(int inMission) {
    optionsResetProbeTick(inMission);
    static const int probe = envInt("QF_WSPROBE");
    static const int probeFront = envInt("QF_WSPROBE_FRONT");
    if (inMission && probe > 0 && g_CurrentPlayer != nullptr) {
        // Stands ahead of the commit below, so the two are one counted tick apart: set on tick 50,
        // logged on tick 51.
        if (s_wsPost) {
            s_wsPost = 0;
            const int folder = watchSettingsActiveFolder();
            const save_data* s = folder >= 0 ? fileGetSaveForFoldernum(folder) : nullptr;
            sysLogPrintf(LOG_INFO, "wsprobe: post music=%d fx=%d t1=%d save.music=%d save.fx=%d",
                         get_mTrack2Vol(), call_sndGetSfxSlotFirstNaturalVolume(), musicTrack1GetVolume(),
                         s ? s->music_vol : -1, s ? s->sfx_vol : -1);
        }
        // An exact match on a counter that only rises, so the volumes are set once per run.
        if (++s_wsTick == probe) {
            const int folder = watchSettingsActiveFolder();
            const save_data* s = folder >= 0 ? fileGetSaveForFoldernum(folder) : nullptr;
            sysLogPrintf(LOG_INFO,
                         "wsprobe: pre  music=%d fx=%d t1=%d save.music=%d save.fx=%d (folder %d, %d queued)",
                         get_mTrack2Vol(), call_sndGetSfxSlotFirstNaturalVolume(), musicTrack1GetVolume(),
                         s ? s->music_vol : -1, s ? s->sfx_vol : -1, folder, watchSettingsQueueCount());
            if (watchSettingsAvailable()) {
                watchSettingsSet(WATCH_SETTING_MUSIC, 4096, 1);
                watchSettingsSet(WATCH_SETTING_FX, 4096, 1);
            }
            s_wsPost = 1;
        }
    }
    // The front-end form has its own counters and sets only the music volume, so both probes can
    // run in one process.
    if (!inMission && probeFront > 0) {
        if (s_wsFrontPost) {
            s_wsFrontPost = 0;
            const int folder = watchSettingsActiveFolder();
            const save_data* s = folder >= 0 ? fileGetSaveForFoldernum(folder) : nullptr;
            sysLogPrintf(LOG_INFO, "wsfront: post save.music=%d (folder %d)", s ? s->music_vol : -1, folder);
        }
        if (++s_wsFrontTick == probeFront) {
            const int folder = watchSettingsActiveFolder();
            const save_data* s = folder >= 0 ? fileGetSaveForFoldernum(folder) : nullptr;
            sysLogPrintf(LOG_INFO, "wsfront: folder=%d save.music=%d; committing front-end Music=4096",
                         folder, s ? s->music_vol : -1);
            watchSettingsSet(WATCH_SETTING_MUSIC, 4096, 1);
            s_wsFrontPost = 1;
        }
    }
}

void optionsTestAidsInputPass(void) {
    static const bool d314 = getenv("QF_D314") != nullptr;
    static const bool f10front = getenv("QF_WSPROBE_F10FRONT") != nullptr;
    s_passes++;
    if (d314) {
        fprintf(stderr, "QF_D314 viGetY=%d visN=%d scroll=%d sel=%d\n", viGetY(), s_visN, s_scroll, s_sel);
    }
    // The pass count is tested along with the menu and the profile, so the settings are queued on
    // the first pass from the 120th on where all hold.
    if (f10front && !s_f10FrontDone && current_menu.load(std::memory_order_relaxed) == MENU_FILE_SELECT &&
        watchSettingsAvailable() && s_passes >= 120) {
        // Raised before the settings are queued, so later passes do not queue them again.
        s_f10FrontDone = true;
        sysLogPrintf(LOG_INFO, "wsf10front: queue Music+FX from controller poll");
        watchSettingsSet(WATCH_SETTING_MUSIC, 4096, 1);
        watchSettingsSet(WATCH_SETTING_FX, 4096, 1);
    }
}
