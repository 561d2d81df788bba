// Gamepad layouts: source lists, the pad table built from presets and texts (published
// atomically, rebuilt only when its inputs change), layout edits, presets, families and labels.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "input/input_internal.h"

namespace {

// Turns each seat's gamepad layout, held as short texts of source names, into bit masks, and
// offers calls to edit, label and step through those layouts. padTabGet hashes the configuration
// behind the masks and hands back the published table while the hash still matches; otherwise it
// fills the other of the two buffers under a lock and swaps the pointer. The edit calls change
// only the texts, so an edit takes effect at the next padTabGet through the changed hash. The
// family functions pick the button names shown for the connected pad.
PadTable s_padTabBuf[2];
std::atomic<const PadTable*> s_padTabPub{nullptr};
std::atomic<u32> s_padTabSig{0};
std::atomic<bool> s_padTabValid{false};
InputSpinLock s_rebuildLock;

// The name need not be terminated at len, so the lengths are compared first; otherwise "left"
// could match the start of a longer name. Case is ignored. The index returned is also the source's
// bit number in the masks.
int sourceIndex(const char* name, size_t len) {
    for (int i = 0; i < kNumPadSrc; i++) {
        if (strlen(kPadSrc[i].name) == len && strncasecmp(kPadSrc[i].name, name, len) == 0) {
            return i;
        }
    }
    return -1;
}

void fnv(u32& h, const void* data, size_t n) {
    const auto* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 16777619u;
    }
}

void fnvStr(u32& h, const char* s) {
    // The terminator is hashed too, so moving a character from one text to the next, as in
    // "ab","c" against "a","bc", feeds different bytes.
    fnv(h, s, strlen(s) + 1);
}

// The first two sources of a list (-1 when missing).
void firstTwo(const char* text, int out[2]) {
    out[0] = out[1] = -1;
    int n = 0;
    const char* p = text;
    while (*p && n < 2) {
        while (*p == ',' || *p == ' ' || *p == '\t') {
            p++;
        }
        const char* s = p;
        while (*p && *p != ',' && *p != ' ' && *p != '\t') {
            p++;
        }
        const size_t len = static_cast<size_t>(p - s);
        if (len == 4 && strncasecmp(s, "none", 4) == 0) {
            out[n++] = -1; // an empty slot keeps its place
        } else if (len > 0) {
            const int i = sourceIndex(s, len);
            // An unknown name takes no slot, unlike "none": "foo,b" puts b in the first slot,
            // "none,b" in the second.
            if (i >= 0) {
                out[n++] = i;
            }
        }
    }
}

void buildTable(PadTable& t) {
    int unknown = 0;
    bool custom = false;
    for (int s = 0; s < 4; s++) {
        PadBinds& b = t.seat[s];
        b = {};
        custom |= g_inPadPreset[s] == 3;
        for (int a = 0; a < kNumPadAct; a++) {
            // Only preset 3 reads the seat's own texts; the other presets get the default texts
            // here.
            const char* text = g_inPadPreset[s] == 3 ? g_inPadStr[s][a] : kPadAct[a].def;
            b.mask[a] = padParseSources(text, &unknown);
        }
        // Start must stay reachable, so a layout that leaves it empty gets source 8, the start
        // button.
        if (b.mask[ACT_START] == 0) {
            b.mask[ACT_START] = 1u << 8;
        }
        // Scheme 1 works from console buttons alone, so the action masks just built, the Start
        // fallback included, are cleared again. In other schemes the con masks stay zero from the
        // reset above.
        if (g_inControlScheme == 1) {
            for (u32& m : b.mask) {
                m = 0;
            }
            for (int c = 0; c < kNumConBtn; c++) {
                b.con[c] = padParseSources(g_inConStr[s][c], &unknown);
            }
            if (b.con[9] == 0) {
                b.con[9] = 1u << 8;
            }
            // The fallback applies only when both buttons are empty; a layout that binds just one
            // of them is left as it is.
            if (b.con[0] == 0 && b.con[1] == 0) {
                b.con[0] = 1u << 0; // a
                b.con[1] = 1u << 2; // x
            }
        }
    }
    sysLogPrintf(LOG_INFO, "input: pad table rebuilt (presets %d/%d/%d/%d%s, %d unknown name(s))",
                 g_inPadPreset[0], g_inPadPreset[1], g_inPadPreset[2], g_inPadPreset[3],
                 custom ? " custom" : "", unknown);
}

} // namespace

// Null counts as an empty text and gives 0. Repeated names collapse into one bit, and there is no
// limit of two sources as in firstTwo. For example, "b,dpup" gives bits 1 and 9, 0x202. The
// unknown count is added to, not reset, so one counter can serve many texts.
u32 padParseSources(const char* text, int* unknown) {
    u32 mask = 0;
    const char* p = text ? text : "";
    while (*p) {
        while (*p == ',' || *p == ' ' || *p == '\t') {
            p++;
        }
        const char* s = p;
        while (*p && *p != ',' && *p != ' ' && *p != '\t') {
            p++;
        }
        const size_t len = static_cast<size_t>(p - s);
        if (len == 0) {
            continue;
        }
        if (len == 4 && strncasecmp(s, "none", 4) == 0) {
            continue;
        }
        const int i = sourceIndex(s, len);
        if (i >= 0) {
            mask |= 1u << i;
        } else if (unknown) {
            (*unknown)++;
        }
    }
    return mask;
}

// An FNV-1a hash over just the inputs buildTable would read: button texts count only in scheme 1,
// and action texts only when some seat uses preset 3. Editing a text that is not in use therefore
// causes no rebuild. A new input to buildTable must be added here too, or its changes go
// unnoticed.
u32 padTabSignature(void) {
    u32 h = 0x811C9DC5u;
    fnv(h, &g_inControlScheme, sizeof g_inControlScheme);
    fnv(h, g_inPadPreset, sizeof g_inPadPreset);
    if (g_inControlScheme == 1) {
        for (auto& seat : g_inConStr) {
            for (const char* t : seat) {
                fnvStr(h, t);
            }
        }
    }
    bool anyCustom = false;
    for (int p : g_inPadPreset) {
        anyCustom |= p == 3;
    }
    if (anyCustom) {
        for (auto& seat : g_inPadStr) {
            for (const char* t : seat) {
                fnvStr(h, t);
            }
        }
    }
    return h;
}

const PadTable* padTabGet(void) {
    const u32 sig = padTabSignature();
    if (s_padTabValid.load(std::memory_order_acquire) && s_padTabSig.load(std::memory_order_acquire) == sig) {
        return s_padTabPub.load(std::memory_order_acquire);
    }
    s_rebuildLock.lock();
    // Checked again under the lock, since another thread may have finished the same rebuild while
    // this one waited.
    if (!(s_padTabValid.load() && s_padTabSig.load() == sig)) {
        const PadTable* cur = s_padTabPub.load();
        // Before the first build the pointer is null, which selects buffer 0.
        PadTable* spare = cur == &s_padTabBuf[0] ? &s_padTabBuf[1] : &s_padTabBuf[0];
        buildTable(*spare);
        // The pointer is stored before the signature, and the signature before the valid flag, so
        // a reader on the lock-free path that sees the new signature also sees the new table.
        s_padTabPub.store(spare, std::memory_order_release);
        s_padTabSig.store(sig, std::memory_order_release);
        s_padTabValid.store(true, std::memory_order_release);
    }
    const PadTable* t = s_padTabPub.load();
    s_rebuildLock.unlock();
    return t;
}

void padTabInvalidate(void) {
    // The published pointer is left in place; only the next padTabGet is forced to rebuild, even
    // with an unchanged signature.
    s_padTabValid.store(false, std::memory_order_release);
}

const char* inputPadActionLabel(int act) {
    return act >= 0 && act < kNumPadAct ? kPadAct[act].label : "";
}

int inputPadActionForKey(const char* key) {
    // A null key ends the loop at once and gives -1. Keys match with case, unlike source names.
    for (int a = 0; key && a < kNumPadAct; a++) {
        if (strcmp(kPadAct[a].key, key) == 0) {
            return a;
        }
    }
    return -1;
}

int inputPadActionCount(void) {
    return kNumPadAct;
}
int inputPadSourceCount(void) {
    return kNumPadSrc;
}
const char* inputPadSourceName(int src) {
    // Out-of-range values become "none", which the binding calls rely on to write an empty slot
    // that firstTwo reads back as -1.
    return src >= 0 && src < kNumPadSrc ? kPadSrc[src].name : "none";
}

char* inputPadText(int seat, int act) {
    // The live text itself, with no range check, so callers must pass a valid seat and action.
    return g_inPadStr[seat][act];
}
char* inputConText(int seat, int btn) {
    return g_inConStr[seat][btn];
}

void inputPadBindingText(int seat, int act, int slot, char* out, int n) {
    if (!out || n <= 0) {
        return;
    }
    int two[2] = {-1, -1};
    if (seat >= 0 && seat < 4 && act >= 0 && act < kNumPadAct && slot >= 0 && slot < 2) {
        firstTwo(g_inPadStr[seat][act], two);
    }
    // Bad indexes still write "none", so a usable buffer is always filled.
    snprintf(out, static_cast<size_t>(n), "%s", inputPadSourceName(slot >= 0 && slot < 2 ? two[slot] : -1));
}

int inputPadBindingSet(int seat, int act, int slot, int src) {
    if (seat < 0 || seat > 3 || act < 0 || act >= kNumPadAct || slot < 0 || slot > 1 || src > 14) {
        return 0;
    }
    int two[2];
    // Both slots are read first so the one not being set survives. The text is then rewritten from
    // these two, which drops a third source: setting slot 0 of "a,b,x" to y leaves "y,b".
    firstTwo(g_inPadStr[seat][act], two);
    two[slot] = src < 0 ? -1 : src;
    char* text = g_inPadStr[seat][act];
    // An empty second slot is simply omitted, but an empty first one is spelled out to hold its
    // place: clearing slot 0 of "b,dpup" gives "none,dpup".
    if (two[1] < 0) {
        snprintf(text, 32, "%s", inputPadSourceName(two[0]));
    } else {
        snprintf(text, 32, "%s,%s", inputPadSourceName(two[0]), inputPadSourceName(two[1]));
    }
    return 1;
}

// Resets the action on all four seats and returns how many texts differed, 0 to 4; a bad action
// also gives 0.
int inputPadBindingReset(int act) {
    if (act < 0 || act >= kNumPadAct) {
        return 0;
    }
    int changed = 0;
    for (auto& seat : g_inPadStr) {
        if (strcmp(seat[act], kPadAct[act].def) != 0) {
            snprintf(seat[act], 32, "%s", kPadAct[act].def);
            changed++;
        }
    }
    return changed;
}

// Returns the lowest-numbered other action of the same seat that shares the source, or -1. Seats
// not on preset 3 report no conflict because their texts are not in use.
int inputPadBindingConflict(int seat, int act, int slot) {
    if (seat < 0 || seat > 3 || act < 0 || act >= kNumPadAct || slot < 0 || slot > 1 ||
        g_inPadPreset[seat] != 3) {
        return -1;
    }
    int mine[2];
    firstTwo(g_inPadStr[seat][act], mine);
    if (mine[slot] < 0) {
        return -1;
    }
    for (int a = 0; a < kNumPadAct; a++) {
        if (a == act) {
            continue;
        }
        int other[2];
        firstTwo(g_inPadStr[seat][a], other);
        if (other[0] == mine[slot] || other[1] == mine[slot]) {
            return a;
        }
    }
    return -1;
}

int* inputPadPresetPtr(int seat) {
    return seat >= 0 && seat < 4 ? &g_inPadPreset[seat] : nullptr;
}

int inputPadPresetStep(int cur, int dir) {
    static constexpr int kOrder[5] = {0, 1, 2, 4, 3};
    // Besides giving a default, this guarantees that the search below finds cur and stops.
    if (cur < 0 || cur > 4) {
        return 0;
    }
    int at = 0;
    while (kOrder[at] != cur) {
        at++;
    }
    // Adding 4 modulo 5 is one step back without going negative: from preset 0 backwards gives 3,
    // and from 4 forwards also gives 3.
    at = (at + (dir > 0 ? 1 : 4)) % 5;
    return kOrder[at];
}

// ---- families and labels ----

int inputPadFamily(int seat) {
    // The environment is read once, at the first call; an unrecognized value leaves the choice to
    // the connected pad.
    static const int forced = [] {
        const char* v = getenv("QF_PADFAMILY");
        if (!v || !*v) {
            return -1;
        }
        if (strcmp(v, "ps") == 0) {
            return 1;
        }
        if (strcmp(v, "palvaron") == 0) {
            return 2;
        }
        if (strcmp(v, "xbox") == 0) {
            return 0;
        }
        return -1;
    }();
    if (forced >= 0) {
        return forced;
    }
    return seat >= 0 && seat < 4 && g_pads[seat] ? g_padFamily[seat] : 0;
}

void inputPadHelpFmtFam(char* out, int n, const char* tmpl, int family) {
    if (!out || n <= 0) {
        return;
    }
    static const char* const kHolders[6] = {"{A}", "{B}", "{X}", "{Y}", "{BACK}", "{START}"};
    static const char* const kLabels[3][6] = {
        {"A", "B", "X", "Y", "BACK", "START"},
        {"CROSS", "CIRCLE", "SQUARE", "TRIANGLE", "SHARE", "OPTIONS"},
        {"A", "B", "X", "Y", "MINUS", "PLUS"},
    };
    const int fam = family >= 0 && family <= 2 ? family : 0;
    int w = 0;
    const char* p = tmpl ? tmpl : "";
    while (*p && w < n - 1) {
        bool replaced = false;
        for (int h = 0; h < 6; h++) {
            const size_t len = strlen(kHolders[h]);
            if (strncmp(p, kHolders[h], len) == 0) {
                // Labels stop at n - 1 like plain text, leaving room for the terminator. With
                // family 1, "{A} jump" becomes "CROSS jump".
                for (const char* l = kLabels[fam][h]; *l && w < n - 1; l++) {
                    out[w++] = *l;
                }
                p += len;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out[w++] = *p++;
        }
    }
    out[w] = '\0';
}

void inputPadHelpFmt(char* out, int n, const char* tmpl) {
    inputPadHelpFmtFam(out, n, tmpl, inputPadFamily(inputOverlayOwnerPad()));
}

const char* inputPadSourceFamilyName(int seat, const char* sourceName) {
    struct Row {
        const char* src;
        const char* fam1;
        const char* fam2;
    };
    static constexpr Row kRows[] = {
        {"a", "Cross", nullptr},      {"b", "Circle", nullptr},      {"x", "Square", nullptr},
        {"y", "Triangle", nullptr},   {"start", "Options", "Plus"},  {"leftshoulder", "L1", "L"},
        {"rightshoulder", "R1", "R"}, {"lefttrigger", "L2", "ZL"},   {"righttrigger", "R2", "ZR"},
        {"leftstick", "L3", nullptr}, {"rightstick", "R3", nullptr},
    };
    const int fam = inputPadFamily(seat);
    // Null tells the caller there is no special name: for family 0, an unlisted source, or a row
    // without a name for this family, such as "a" in family 2.
    if (!sourceName || fam == 0) {
        return nullptr;
    }
    for (const Row& r : kRows) {
        if (strcmp(r.src, sourceName) == 0) {
            return fam == 1 ? r.fam1 : r.fam2;
        }
    }
    return nullptr;
}
