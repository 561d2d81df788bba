// The section-reset probe of the options overlay (QF_WSPROBE_RESET), on the game thread.
#include "options/resetprobe.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "game/menu/mission_result.h"
#include "game/menu/savefile.h"
#include "game/player/player.h"
#include "options/options_edit.h"
#include "options/options_overlay_state.h"
#include "options/options_rows.h"
#include "options/watch_settings.h"

namespace {

// Presses the section-reset rows of the options overlay from code and logs whether every checked
// value came back. optionsResetProbeTick counts front-end and mission ticks separately and starts
// each phase once. The front-end phase runs to its end in one call, switching between work under
// the overlay lock and drains of the settings with the lock released. The mission phase is split
// in two, because the game thread has to run between the presses and the check. Both phases walk
// the row indices gathered by listSections, and the mission check reuses the list its dispatch
// left behind.
constexpr int kMaxSections = 12;
constexpr int kStartTicks = 120;
// Counted from the dispatch, not from the start of the mission: presses on tick 120 are checked on
// tick 241.
constexpr int kVerifyAfterTicks = 121;

int s_resetRows[kMaxSections];
int s_sections = 0;

// Both makeDirty and probeVerifySection leave these rows out, so a row is not judged that the
// probe would refuse to change. Action rows are buttons, and optionsResetProbePrepare compares the
// resolution on its own.
bool skipped(const Row* r) {
    return r->kind == ROW_ACTION || strcmp(r->key, "__Resolution") == 0 ||
           strcmp(r->key, "Tolv.Control") == 0;
}

int saveFieldOf(const Row* r) {
    // A negative result sends the callers down the config path, where the row's own pointer and
    // the reset default are used.
    return r->saveScoped ? watchSettingsFieldForKey(r->key) : -1;
}

// The section reset rows in table order, at most 12.
void listSections() {
    // Starting from zero makes a second call rebuild the list instead of appending to it.
    s_sections = 0;
    for (int i = 0; i < optionsRowCount() && s_sections < kMaxSections; i++) {
        const Row* r = optionsRow(i);
        if (r->kind == ROW_ACTION && optionsRowIsReset(i)) {
            s_resetRows[s_sections++] = i;
        }
    }
}

// The header above a row, -1 none.
int headerAbove(int row) {
    // The search starts one row up, so a header passed in finds the header before it, and row 0
    // gives -1 at once.
    for (int i = row - 1; i >= 0; i--) {
        if (optionsRowIsHeader(i)) {
            return i;
        }
    }
    return -1;
}

// Changes the section's first save-file row, else its first bound row of kinds 0-3 that the
// reset puts back (the window rows are left alone: a probe must not flip the window). 1 when
// the value now differs from what the reset writes.
int makeDirty(int hdr) {
    // The first pass looks at save-file rows alone, so one of them wins even when a config row
    // stands earlier in the section.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = hdr + 1; i < optionsRowCount() && !optionsRowIsHeader(i); i++) {
            const Row* r = optionsRow(i);
            if (skipped(r)) {
                continue;
            }
            const int field = saveFieldOf(r);
            if (pass == 0 && field >= 0) {
                // Without a profile the section is given up here; the second pass is not tried as
                // a substitute.
                if (!watchSettingsAvailable()) {
                    return 0;
                }
                // The value is picked to differ from the blank one: a blank of 255 writes 0, a
                // blank of 0 writes 1.
                const int blank = watchSettingsBlankValue(field);
                watchSettingsSet(field, blank > 0 ? 0 : 1, 1);
                return watchSettingsRead(field) != blank;
            }
            // The kind test is a range, so it depends on the order of the row kinds between
            // ROW_TOGGLE and ROW_MSAA.
            if (pass == 1 && field < 0 && r->found && r->ptr && r->kind >= ROW_TOGGLE &&
                r->kind <= ROW_MSAA && strcmp(r->key, "Video.Fullscreen") != 0 &&
                strcmp(r->key, "Video.FullscreenMode") != 0) {
                const double d = optionsResetDefault(r->key);
                // A negative default means the reset has no value for this key, so the next row is
                // tried.
                if (d < 0) {
                    continue;
                }
                optionsRowAdjust(i, 1);
                // The step up can land on the default, or stay there when the default is the top
                // of the range. Two steps down then move away: with step 1, default 5 and a start
                // of 4, the value goes 5, 4, 3. The comparison below reports whether it worked.
                if (std::fabs(optionsRowGetValue(i) - d) <= 0.001) {
                    optionsRowAdjust(i, -1);
                    optionsRowAdjust(i, -1);
                }
                return std::fabs(optionsRowGetValue(i) - d) > 0.001;
            }
        }
    }
    return 0;
}

// The two presses of a section reset.
void pressTwice(int row) {
    // The first press only arms the row; the second one confirms and carries out the reset.
    optionsRowActivateReset(row);
    optionsRowActivateReset(row);
}

const char* sectionLabel(int k) {
    const int hdr = headerAbove(s_resetRows[k]);
    return hdr >= 0 ? optionsRowLabel(hdr) : "?";
}

int s_frontTicks = 0;
bool s_prepared = false;
int s_stageTicks = 0;
// Stays -1 until the presses have been made, which keeps the check from running without them.
int s_dispatchTick = -1;

} // namespace

int probeVerifySection(int k, int resetRow, int stage) {
    // Row 0 is refused too, since a reset row needs a header above it. A bad index and a missing
    // header each count as one failure.
    if (resetRow < 1 || resetRow >= kOptionsRowCount) {
        sysLogPrintf(LOG_ERROR, "wsresetprobe: bad reset row index %d (NUM_ROWS %d)", resetRow,
                     kOptionsRowCount);
        return 1;
    }
    const int hdr = headerAbove(resetRow);
    if (hdr < 0) {
        sysLogPrintf(LOG_ERROR, "wsresetprobe: section %d: no header", k);
        return 1;
    }
    const char* label = optionsRowLabel(hdr);
    int failures = 0;
    for (int i = hdr + 1; i < optionsRowCount() && !optionsRowIsHeader(i); i++) {
        const Row* r = optionsRow(i);
        if (skipped(r)) {
            continue;
        }
        const int field = saveFieldOf(r);
        // Save fields are whole numbers and must match exactly. Config values get a tolerance of
        // 0.001, so 0.5004 passes for 0.5 and 0.502 does not.
        if (field >= 0) {
            const int v = watchSettingsRead(field);
            const int want = watchSettingsBlankValue(field);
            if (v != want) {
                sysLogPrintf(LOG_WARNING, "wsresetprobe: section '%s': %s = %d, want %d (BLANKSAVEDATA)",
                             label, r->key, v, want);
                failures++;
            }
        } else if (r->found && r->ptr) {
            const double want = optionsResetDefault(r->key);
            const double v = optionsRowGetValue(i);
            if (want >= 0 && std::fabs(v - want) > 0.001) {
                sysLogPrintf(LOG_WARNING, "wsresetprobe: section '%s': %s = %g, want %g (default table)",
                             label, r->key, v, want);
                failures++;
            }
        }
    }
    sysLogPrintf(failures ? LOG_WARNING : LOG_INFO,
                 stage ? "wsresetprobe: stage: section '%s' verified, failures=%d"
                       : "wsresetprobe: section '%s' verified, failures=%d",
                 label, failures);
    return failures;
}

void optionsResetProbePrepare(void) {
    overlayInit();
    ov::ovLock();
    listSections();
    const int active = watchSettingsActiveFolder();
    sysLogPrintf(LOG_INFO, "wsresetprobe: front prepare start (active folder %d, %d sections)", active,
                 s_sections);
    // Kept for a comparison at the end, because the section check passes over this row.
    const int resolution = optionsResolutionSelected();
    int other = -1;
    save_data otherBytes{};
    // Stops at the first valid folder other than the active one; a single witness is enough for
    // the scope check.
    for (int f = 0; f < 4 && other < 0; f++) {
        const save_data* s =
            f != active && watchSettingsFolderValid(f) ? fileGetSaveForFoldernum(f) : nullptr;
        if (s != nullptr) {
            other = f;
            // The bytes are copied, since comparing the entry with itself later would prove
            // nothing.
            memcpy(&otherBytes, s, sizeof otherBytes);
            sysLogPrintf(LOG_INFO, "wsresetprobe: other-folder snapshot done (folder %d)", f);
        }
    }
    for (int k = 0; k < s_sections; k++) {
        const int hdr = headerAbove(s_resetRows[k]);
        const int dirty = hdr >= 0 ? makeDirty(hdr) : 0;
        sysLogPrintf(LOG_INFO, "wsresetprobe: section '%s' dirty=%d", sectionLabel(k), dirty);
    }
    ov::ovUnlock();
    // The dirty values reach the save file first, so the resets have something to undo there.
    watchSettingsDrainFront();

    ov::ovLock();
    for (int k = 0; k < s_sections; k++) {
        // Pressed one at a time rather than through pressTwice, so that a log line falls between
        // the two presses.
        optionsRowActivateReset(s_resetRows[k]);
        sysLogPrintf(LOG_INFO, "wsresetprobe: section %d armed", k);
        optionsRowActivateReset(s_resetRows[k]);
        sysLogPrintf(LOG_INFO, "wsresetprobe: section %d confirmed + verified", k);
    }
    ov::ovUnlock();
    // The values written by the resets have to be drained before the save fields are checked.
    watchSettingsDrainFront();

    ov::ovLock();
    for (int k = 0; k < s_sections; k++) {
        probeVerifySection(k, s_resetRows[k], 0);
    }
    const int resolutionNow = optionsResolutionSelected();
    ov::ovUnlock();
    if (resolutionNow != resolution) {
        sysLogPrintf(LOG_WARNING, "wsresetprobe: __Resolution changed (%d -> %d)", resolution, resolutionNow);
    }
    if (other < 0) {
        sysLogPrintf(LOG_INFO, "wsresetprobe: no second folder to compare");
        return;
    }
    // The entry is looked up again after the resets; one that has disappeared is reported as
    // changed.
    const save_data* now = fileGetSaveForFoldernum(other);
    if (now != nullptr && memcmp(now, &otherBytes, sizeof otherBytes) == 0) {
        sysLogPrintf(LOG_INFO, "wsresetprobe: file %d unchanged (scope isolation)", other);
    } else {
        sysLogPrintf(LOG_WARNING, "wsresetprobe: file %d bytes CHANGED (scope isolation broken)", other);
    }
}

void optionsResetProbeDispatchStage(void) {
    overlayInit();
    ov::ovLock();
    listSections();
    // Both depths are read in the same hold of the lock as the presses. A queue going from 2 to 9
    // is logged as 7 commands.
    const int before = watchSettingsQueueCount();
    for (int k = 0; k < s_sections; k++) {
        pressTwice(s_resetRows[k]);
    }
    const int after = watchSettingsQueueCount();
    ov::ovUnlock();
    if (after > before) {
        sysLogPrintf(
            LOG_INFO,
            "wsresetprobe: stage dispatch: %d command(s) queued over %d section(s) (was %d; the game "
            "thread drains next tick)",
            after - before, s_sections, before);
    } else {
        sysLogPrintf(LOG_WARNING,
                     "wsresetprobe: stage dispatch: queue depth %d -> %d over %d section(s): no command was "
                     "queued (D1123: a section reset must enqueue work)",
                     before, after, s_sections);
    }
}

void optionsResetProbeVerifyStage(void) {
    ov::ovLock();
    // Depends on the list optionsResetProbeDispatchStage built; the rows are not collected again
    // here.
    for (int k = 0; k < s_sections; k++) {
        probeVerifySection(k, s_resetRows[k], 1);
    }
    ov::ovUnlock();
    const int folder = watchSettingsActiveFolder();
    const save_data* s = folder >= 0 ? fileGetSaveForFoldernum(folder) : nullptr;
    if (s == nullptr) {
        sysLogPrintf(LOG_WARNING, "wsresetprobe: stage: no save for folder %d",
                     folder >= 0 ? folder : selected_folder_num);
    } else if (s->music_vol == 0xFF && s->sfx_vol == 0xFF) {
        sysLogPrintf(LOG_INFO, "wsresetprobe: stage: saved bytes OK (music/sfx = 0xFF)");
    } else {
        sysLogPrintf(LOG_WARNING, "wsresetprobe: stage: saved music=%d fx=%d, want 0xFF/0xFF", s->music_vol,
                     s->sfx_vol);
    }
}

void optionsResetProbeTick(int inMission) {
    static const bool on = getenv("QF_WSPROBE_RESET") != nullptr;
    if (!on) {
        return;
    }
    if (!inMission) {
        // Once 120 ticks have passed and there is a profile to edit (the saves are read at the
        // first screen, which may come later).
        if (++s_frontTicks >= kStartTicks && !s_prepared && watchSettingsAvailable()) {
            s_prepared = true;
            optionsResetProbePrepare();
        }
        return;
    }
    if (g_CurrentPlayer == nullptr) {
        return;
    }
    // Only ticks with a player count, and the counter is not reset between missions, so the
    // mission phase runs once per process.
    ++s_stageTicks;
    if (s_stageTicks == kStartTicks) {
        optionsResetProbeDispatchStage();
        s_dispatchTick = s_stageTicks;
    } else if (s_dispatchTick >= 0 && s_stageTicks == s_dispatchTick + kVerifyAfterTicks) {
        optionsResetProbeVerifyStage();
    }
}
