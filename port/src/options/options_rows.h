#pragma once
// The options overlay's row table: 158 rows in display order, bound to the configuration
// registry at first use, the page titles and tips, and the rule that picks the rows a page
// shows. Row indices are table positions 0-157; an index outside yields the neutral answer.

constexpr int kOptionsRowCount = 158;

enum OptionsRowKind : int {
    ROW_TOGGLE = 0,
    ROW_SLIDER = 1,
    ROW_ENUM = 2,
    ROW_MSAA = 3,
    ROW_RESOLUTION = 4,
    ROW_ACTION = 5,
    ROW_FPSCAP = 6,
    ROW_HEADER = 7,
    ROW_PROFILE = 8,
    ROW_KEYBIND = 9,
    ROW_PADBIND = 10,
    ROW_AUDIODEVICE = 12,
    ROW_MOD = 13,
};

struct Row {
    const char* key;
    const char* label;
    int kind;
    double step;
    const char* const* names; // ends in an empty entry
    int restart;
    double uiMin, uiMax; // equal: the registered range applies
    int found;
    int type; // 0 signed, 1 unsigned, 2 float, 3 text
    void* ptr;
    double cfgMin, cfgMax;
    const char* hiddenIfOn;
    void* hidePtr;
    const char* shownWhen;
    int shownValue;
    void* showPtr;
    int schemeOnly; // 1: scheme "Extended" only; 2: "Original" only
    void* schemePtr;
    const char* unit;
    int dispDiv;
    int saveScoped;
    int bindSlot;
    int hub;
};

int optionsRowCount(void);
int optionsRowIsHeader(int i);
const char* optionsRowLabel(int i);
// The page title of a header row into `out` (empty out of range).
void optionsRowTitle(int i, char* out, int n);
// The tip of the row's key, or null.
const char* optionsRowHelp(int i);
int optionsRowIsShown(int i);
int optionsRowHeaderParent(int i);
// The k-th root-page header (0-5), else -1.
int optionsRootHeader(int k);
int optionsRowChildHeader(int i);
int optionsRowIsBindingsPage(int hdr);
int optionsRowIsPadPage(int hdr);
int optionsRowSectionMixedScope(int hdr);
int optionsRowSeat(int i);
void optionsRowLinkOpened(int i);
int optionsPadSeat(void);
int optionsRowIsSlider(int i);
int optionsRowIsBind(int i);
int optionsRowIsPadBind(int i);
int optionsRowIsTolvChooser(int i);
int optionsRowIsSaveScoped(int i);
int optionsRowNeedsRestart(int i);
double optionsRowGetValue(int i);
// The slider position 0-1 of the current value; 0 without a usable range.
double optionsRowFraction(int i);
// The editing operations by index (optionsRowSetFraction, optionsRowAdjust, optionsRowCommit,
// optionsRowValueText, optionsRowIsReset, optionsRowActivateReset) are in options/options_edit.h,
// optionsRowBeginBind in options/options_bind.h.

// The row record (null out of range); for the overlay's own modules and tests.
const Row* optionsRow(int i);
// The table index of a key, or -1.
int optionsRowFind(const char* key);

// Binds the table to the registry once (any thread; later calls return at once).
void overlayInit(void);
// The registry visitor of the binding step.
void resolveCb(const char* key, int type, void* value, double min, double max, double step, const char* label,
               const char** enumNames, void* ctx);
double rowGet(const Row* row);
bool rowSchemeOk(const Row* row);
// Rebuilds the visible list of the open page (caller holds the overlay lock).
void overlayUpdateVisible(void);
// Makes seat 0-3 the overlay's current seat.
void padSetSeat(int seat);

// The window sizes offered by the resolution row (those fitting the desktop) and the one
// closest to the window.
int optionsResolutionCount(void);
void optionsResolutionAt(int k, int* w, int* h);
int optionsResolutionSelected(void);
void optionsResolutionSelect(int k);
// Rebuilds the list for a desktop and window size (desktop 0x0: 1920x1080).
void optionsResolutionBuild(int desktopW, int desktopH, int windowW, int windowH);
