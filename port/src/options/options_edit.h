#pragma once
// Row edits of the options overlay: how each kind of row steps, clamps, stores and applies a
// value, slider positions, two-press section resets and the value text of a row. Callers hold
// the overlay lock (ov::ovLock) except for the pending-commit atomics. The operations named
// optionsRow... take a table index (0-157), bind the table first when it is not yet bound, and
// do nothing (or write an empty text) for an index outside it.

// Steps a row by +1 or -1.
void optionsRowAdjust(int row, int dir);
// A slider takes the value at position f of its bar (0-1, clamped), snapped to its step,
// without commit: the row becomes the dragged row and a save-file setting the pending drag
// field. Nothing for a row that is no slider with a usable range.
void optionsRowSetFraction(int row, double f);
// Ends a slider drag of the row and writes the save-file field its drag or its arrow steps left
// pending; a registry row, stored and applied at each edit, has nothing pending.
void optionsRowCommit(int row);
// Clamps, stores and (for a registry row) applies a value; `commit` also writes a save-file row.
void rowSetCommit(int row, double value, int commit);
// Stores a stepped value: a registry row with commit, a save-file row without, kept pending.
void rowSetStepWatch(int row, double value);
// Sets a slider from an overlay x position against its bar (optionsRowSetFraction).
void sliderSetFromBar(int row, double x, int barX0, int barX1);
// Slider position 0-1 of a value, and the value at a position (a range across -1 puts -1 in
// the middle of the bar).
double rowFractionAt(int row, double v);
double sliderFractionIn(double lo, double hi, double v);
double sliderValueIn(double lo, double hi, double f);
double rowValueAtFraction(int row, double f);
// Whether the row is a section reset ("Reset to defaults").
int optionsRowIsReset(int row);
// Arms, or on the second press within 3 s performs, a section reset.
void optionsRowActivateReset(int row);
// The value a section reset writes back into a registry key; below 0: the reset leaves it alone.
double optionsResetDefault(const char* key);
// Commits the pending arrow adjustment of a save-file setting.
void optionsAdjustCommitPending(void);
// The row a slider drag holds, -1 none.
int optionsDragRow(void);
// Expires the armed reset when the selection left it or its time ran out; disarms it.
void optionsResetMaintain(int selectedRow);
void optionsResetClear(void);
// The armed reset row, -1 none.
int optionsResetArmedRow(void);
// Whether accept on the row opens a list (an enumeration, a list kind, a windowed resolution).
int optionsRowIsDropDown(int row);
// The drop-down list: open for a row (at most 24 entries, 9 shown), move the highlight (no
// wrap), confirm an entry (one outside the list only closes it).
void ddOpen(int row);
void ddMove(int dir);
void ddConfirm(int entry);
struct OptionsDropDown {
    int row; // -1: closed
    int n, cur, sel, top;
    const char (*labels)[40];
};
OptionsDropDown optionsDropDown(void);
// The value text of a row.
void optionsRowValueText(int row, char* out, int n);
// The display-mode presets through the edit calls: apply one (0 Modern, 1 Original console),
// and whether one is active.
int optionsEditApplyPreset(int which);
int optionsEditPresetActive(int which);
