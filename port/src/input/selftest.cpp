// Start-up self-tests of the binding editor and of the pad's action mapping (QF_BINDPROBE,
// QF_PADMAPTEST). They log PASS or FAIL and leave the configuration as they found it.
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/system.h"
#include "input/input.h"
#include "input/input_internal.h"
#include "input/inputscript.h"

namespace {

constexpr u16 kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000;
constexpr u16 kDUp = 0x0800, kDDown = 0x0400, kDLeft = 0x0200, kDRight = 0x0100, kR = 0x0010;
constexpr u16 kL = 0x0020;

// Sources by index, as the pad layout names them.
enum Src {
    S_A,
    S_B,
    S_X,
    S_Y,
    S_LSHOULDER,
    S_RSHOULDER,
    S_LSTICK,
    S_RSTICK,
    S_START,
    S_DPUP,
    S_DPDOWN,
    S_DPLEFT,
    S_DPRIGHT,
    S_LTRIGGER,
    S_RTRIGGER
};

// The default layout as a table of what each source does, written out from the rules rather
// than taken from the mapping code.
enum Role {
    R_NONE,
    R_FIRE_TRIG,
    R_AIM_TRIG,
    R_AIM_OTHER,
    R_USE,
    R_RELOAD,
    R_CROUCH,
    R_NEXT,
    R_GADGET,
    R_START
};
struct SrcRole {
    int src;
    Role role;
    int prevBit; // bit of the previous-state word for edge roles, -1 otherwise
    u16 menuBit; // what the source gives in menus
    u16 dpad;    // D-pad bit, always
};
const SrcRole kLegacy[] = {
    {S_A, R_USE, 0, kA, 0},
    {S_B, R_GADGET, 3, kB, 0},
    {S_X, R_RELOAD, 1, kA, 0},
    {S_Y, R_NEXT, 2, kB, 0},
    {S_LSHOULDER, R_AIM_OTHER, -1, 0, 0},
    {S_RSHOULDER, R_NONE, -1, 0, 0},
    {S_LSTICK, R_CROUCH, -1, 0, 0},
    {S_RSTICK, R_CROUCH, -1, 0, 0},
    {S_START, R_START, -1, 0, 0},
    {S_DPUP, R_NONE, -1, 0, kDUp},
    {S_DPDOWN, R_NONE, -1, 0, kDDown},
    {S_DPLEFT, R_NONE, -1, 0, kDLeft},
    {S_DPRIGHT, R_NONE, -1, 0, kDRight},
    {S_LTRIGGER, R_AIM_TRIG, -1, 0, 0},
    {S_RTRIGGER, R_FIRE_TRIG, -1, 0, 0},
};
// The previous-state word's bits are the edge actions Use, Reload, NextWeapon and Gadget.
const int kPrevAct[4] = {ACT_USE, ACT_RELOAD, ACT_NEXTWEAPON, ACT_GADGET};

// The mapping under test (tests put a broken one here).
PadMapOut (*s_mapper)(const PadBinds&, const PadMapIn&) = padMapPure;
bool s_sampledSweep = false;

// The raw source words the sweep takes: all of them, or, sampled, every word with at most two
// sources pressed and every 61st of the others.
bool sweepTakes(u32 raw) {
    return !s_sampledSweep || std::popcount(raw) <= 2 || raw % 61 == 0;
}

struct Result {
    u16 buttons;
    bool crouch, gadget, use, reload;
    bool operator==(const Result&) const = default;
};

// The second formulation: source by source through the table.
Result legacyMap(u32 raw, u32 prev, bool play, bool native, bool southpaw, u16 in) {
    Result r{in, false, false, false, false};
    auto held = [&](int s) { return ((raw >> s) & 1) != 0; };
    // Triggers first, then the southpaw exchange over the whole word.
    for (const SrcRole& s : kLegacy) {
        if (held(s.src) && s.role == R_FIRE_TRIG) {
            r.buttons |= kZ;
        }
        if (held(s.src) && s.role == R_AIM_TRIG) {
            r.buttons |= kR;
        }
    }
    if (southpaw) {
        const bool z = r.buttons & kZ;
        const bool rr = r.buttons & kR;
        r.buttons &= static_cast<u16>(~(kZ | kR));
        r.buttons |= (z ? kR : 0) | (rr ? kZ : 0);
    }
    for (const SrcRole& s : kLegacy) {
        if (!held(s.src)) {
            continue;
        }
        const bool pressed = s.prevBit < 0 || !((prev >> s.prevBit) & 1);
        if (play) {
            switch (s.role) {
            case R_AIM_OTHER:
                r.buttons |= kR;
                break;
            case R_CROUCH:
                r.crouch = true;
                break;
            case R_NEXT:
                r.buttons |= pressed ? kA : 0;
                break;
            case R_USE:
            case R_RELOAD:
                if (pressed && native) {
                    r.buttons |= kB;
                } else if (pressed) {
                    (s.role == R_USE ? r.use : r.reload) = true;
                }
                break;
            case R_GADGET:
                r.gadget = pressed;
                break;
            default:
                break;
            }
        } else {
            r.buttons |= s.menuBit;
        }
        if (s.role == R_START) {
            r.buttons |= kStart;
        }
        r.buttons |= s.dpad;
    }
    return r;
}

Result pureMap(const PadBinds& b, u32 raw, u32 prev, bool play, bool native, bool southpaw, u16 in) {
    PadMapIn m{};
    m.held = raw;
    for (int i = 0; i < 4; i++) {
        m.prevActs |= ((prev >> i) & 1) << kPrevAct[i];
    }
    m.buttons = in;
    m.play = play;
    m.ownSlot = native;
    m.southpaw = southpaw;
    m.menu = !play;
    const PadMapOut o = s_mapper(b, m);
    return {o.buttons, o.crouch, o.gadgetEdge, o.useEdge, o.reloadEdge};
}

// The console-button layout of scheme 1 with its default texts: what each single source
// gives, written out from the layout's rules.
struct ConWant {
    int src;
    const char* name; // console button(s), "-" for none
    u16 want;
};
const ConWant kConWant[kNumPadSrc] = {
    {S_A, "A", kA},
    {S_B, "-", 0},
    {S_X, "B", kB},
    {S_Y, "-", 0},
    {S_LSHOULDER, "L", kL},
    {S_RSHOULDER, "R", kR},
    {S_LSTICK, "-", 0},
    {S_RSTICK, "-", 0},
    {S_START, "Start", kStart},
    {S_DPUP, "DUp", kDUp},
    {S_DPDOWN, "DDown", kDDown},
    {S_DPLEFT, "DLeft", kDLeft},
    {S_DPRIGHT, "DRight", kDRight},
    {S_LTRIGGER, "R", kR},
    {S_RTRIGGER, "Z", kZ},
};

// Buttons of one seat's console-button layout for the held sources.
u16 conButtons(const PadBinds& b, u32 held) {
    u16 out = 0;
    for (int i = 0; i < kNumConBtn; i++) {
        if (b.con[i] & held) {
            out |= kConBtn[i].bit;
        }
    }
    return out;
}

// Buttons of a seat's action layout for one held source, in play on a controller of its own.
u16 playButtons(int seat, int src) {
    PadMapIn m{};
    m.held = 1u << src;
    m.play = true;
    m.ownSlot = true;
    return s_mapper(padTabGet()->seat[seat], m).buttons;
}

void setText(char* dst, const char* text) {
    snprintf(dst, 32, "%s", text);
}

// The configuration the layout checks change, kept to be put back.
struct SavedLayout {
    int scheme, feel, preset[4];
    char pad[4][kNumPadAct][32];
    char con[4][kNumConBtn][32];
};

void saveLayout(SavedLayout& s) {
    s.scheme = g_inControlScheme;
    s.feel = g_inConStickFeel;
    memcpy(s.preset, g_inPadPreset, sizeof s.preset);
    memcpy(s.pad, g_inPadStr, sizeof s.pad);
    memcpy(s.con, g_inConStr, sizeof s.con);
}

void restoreLayout(const SavedLayout& s) {
    g_inControlScheme = s.scheme;
    g_inConStickFeel = s.feel;
    memcpy(g_inPadPreset, s.preset, sizeof s.preset);
    memcpy(g_inPadStr, s.pad, sizeof s.pad);
    memcpy(g_inConStr, s.con, sizeof s.con);
}

bool layoutEquals(const SavedLayout& s) {
    return s.scheme == g_inControlScheme && s.feel == g_inConStickFeel &&
           memcmp(s.preset, g_inPadPreset, sizeof s.preset) == 0 &&
           memcmp(s.pad, g_inPadStr, sizeof s.pad) == 0 && memcmp(s.con, g_inConStr, sizeof s.con) == 0;
}

// Custom layouts on several seats, preset 0 against custom texts and the layout edit API
// (scheme 0). Every seat starts from the default texts.
bool customChecks() {
    g_inControlScheme = 0;
    for (int seat = 0; seat < 4; seat++) {
        g_inPadPreset[seat] = 3;
        for (int a = 0; a < kNumPadAct; a++) {
            setText(g_inPadStr[seat][a], kPadAct[a].def);
        }
    }
    setText(g_inPadStr[0][ACT_FIRE], "a");
    setText(g_inPadStr[2][ACT_USE], "y");
    setText(g_inPadStr[2][ACT_START], "none");
    const bool moves = playButtons(0, S_A) & kZ;
    const bool rtOff = !(playButtons(0, S_RTRIGGER) & kZ);
    const bool rt1 = playButtons(1, S_RTRIGGER) & kZ;
    const bool aOff1 = !(playButtons(1, S_A) & kZ);
    const bool use2 = playButtons(2, S_Y) & kB;
    const bool next1 = playButtons(1, S_Y) & kA;
    const bool guard = playButtons(2, S_START) & kStart;
    bool ok = moves && rtOff && rt1 && aOff1 && use2 && next1 && guard;
    sysLogPrintf(
        ok ? LOG_INFO : LOG_ERROR,
        "QF_PADMAPTEST: custom: seat0 Fire=a moves(%d) RT-off(%d); seat1 independent RT(%d) A-off(%d); "
        "seat2 Use=y(%d); seat1 Y=next(%d); start guard(%d)",
        moves, rtOff, rt1, aOff1, use2, next1, guard);

    g_inPadPreset[0] = 0; // seat 0 keeps its custom texts
    const bool rtFire = playButtons(0, S_RTRIGGER) & kZ;
    const bool aNotFire = !(playButtons(0, S_A) & kZ);
    const bool ignores = rtFire && aNotFire;
    sysLogPrintf(ignores ? LOG_INFO : LOG_ERROR,
                 "QF_PADMAPTEST: preset0 ignores Input.Pad.* (RT fire %d, A not fire %d)", rtFire, aNotFire);
    ok &= ignores;

    char t0[32];
    char t1[32];
    bool trip =
        inputPadBindingSet(3, ACT_RELOAD, 0, S_B) == 1 && inputPadBindingSet(3, ACT_RELOAD, 1, S_DPUP) == 1;
    inputPadBindingText(3, ACT_RELOAD, 0, t0, sizeof t0);
    inputPadBindingText(3, ACT_RELOAD, 1, t1, sizeof t1);
    trip &=
        strcmp(t0, "b") == 0 && strcmp(t1, "dpup") == 0 && strcmp(g_inPadStr[3][ACT_RELOAD], "b,dpup") == 0;
    bool keeps = inputPadBindingSet(3, ACT_RELOAD, 0, -1) == 1;
    inputPadBindingText(3, ACT_RELOAD, 0, t0, sizeof t0);
    inputPadBindingText(3, ACT_RELOAD, 1, t1, sizeof t1);
    keeps &= strcmp(t0, "none") == 0 && strcmp(t1, "dpup") == 0 &&
             padTabGet()->seat[3].mask[ACT_RELOAD] == (1u << S_DPUP);
    sysLogPrintf(trip && keeps ? LOG_INFO : LOG_ERROR,
                 "QF_PADMAPTEST: binding API round trip (%d) clear keeps slot (%d) [%s]", trip, keeps,
                 g_inPadStr[3][ACT_RELOAD]);
    return ok && trip && keeps;
}

// The console-button layout of scheme 1: the default table, a remap on one seat, the
// fallbacks of a layout without A, B or Start, and the console stick feel.
bool originalChecks() {
    g_inControlScheme = 1;
    g_inConStickFeel = 1;
    for (auto& seat : g_inConStr) {
        for (int c = 0; c < kNumConBtn; c++) {
            setText(seat[c], kConBtn[c].def);
        }
    }
    bool table = true;
    for (const ConWant& w : kConWant) {
        const u16 got = conButtons(padTabGet()->seat[0], 1u << w.src);
        table &= got == w.want;
        sysLogPrintf(got == w.want ? LOG_INFO : LOG_ERROR,
                     "QF_PADMAPTEST: original %-13s %-8s -> %04x (want %04x)", kPadSrc[w.src].name, w.name,
                     got, w.want);
    }
    setText(g_inConStr[1][1], "y"); // B on y for seat 1 only
    const PadTable* t = padTabGet();
    const bool remap = conButtons(t->seat[1], 1u << S_Y) == kB && conButtons(t->seat[1], 1u << S_X) == 0 &&
                       conButtons(t->seat[0], 1u << S_Y) == 0 && conButtons(t->seat[0], 1u << S_X) == kB;
    setText(g_inConStr[2][0], "none");
    setText(g_inConStr[2][1], "none");
    setText(g_inConStr[2][9], "none");
    t = padTabGet();
    const bool fallback = conButtons(t->seat[2], 1u << S_A) == kA &&
                          conButtons(t->seat[2], 1u << S_X) == kB &&
                          conButtons(t->seat[2], 1u << S_START) == kStart;
    const bool stick = padStickAxis(2499, 0) == 0 && padStickAxis(-2499, 0) == 0 &&
                       padStickAxis(2500, 0) == 6 && padStickAxis(32767, 0) == 80 &&
                       padStickAxis(-32768, 0) == -80;
    const bool ok = table && remap && fallback && stick;
    sysLogPrintf(
        ok ? LOG_INFO : LOG_ERROR,
        "QF_PADMAPTEST: original table (%d) remap/seat-independence (%d) unbound-fallback (%d) stick (%d)",
        table, remap, fallback, stick);
    return ok;
}

} // namespace

// The default pad layout, parsed from the action table's default texts.
static PadBinds preset0Binds() {
    PadBinds b{};
    for (int a = 0; a < kNumPadAct; a++) {
        int unknown = 0;
        b.mask[a] = padParseSources(kPadAct[a].def, &unknown);
    }
    return b;
}

int padMapSelfTest(void) {
    const PadBinds b = preset0Binds();
    static const u16 kIn[5] = {0, 0x2000, 0x10, 0x2010, 0xFFFF};
    long cases = 0;
    long mismatches = 0;
    long raws = 0;
    for (u32 raw = 0; raw <= 0x7FFF; raw++) {
        if (!sweepTakes(raw)) {
            continue;
        }
        raws++;
        for (u32 prev = 0; prev < 16; prev++) {
            for (int ctx = 0; ctx < 8; ctx++) {
                const bool play = ctx & 1;
                const bool native = ctx & 2;
                const bool south = ctx & 4;
                for (const u16 in : kIn) {
                    cases++;
                    const Result n = pureMap(b, raw, prev, play, native, south, in);
                    const Result o = legacyMap(raw, prev, play, native, south, in);
                    if (n == o) {
                        continue;
                    }
                    if (++mismatches <= 5) {
                        sysLogPrintf(LOG_ERROR,
                                     "QF_PADMAPTEST MISMATCH raw=%04x prev=%x ctx=%d in=%04x new=%04x/%d/%d "
                                     "old=%04x/%d/%d",
                                     raw, prev, ctx, in, n.buttons, n.crouch, n.gadget, o.buttons, o.crouch,
                                     o.gadget);
                    }
                }
            }
        }
    }
    sysLogPrintf(mismatches ? LOG_ERROR : LOG_INFO,
                 "QF_PADMAPTEST: preset0 == legacy: %ld cases compared, %ld mismatches", cases, mismatches);
    for (int s = 0; s < kNumPadSrc; s++) {
        for (int play = 0; play < 2; play++) {
            const Result r = pureMap(b, 1u << s, 0, play, false, false, 0);
            sysLogPrintf(LOG_INFO, "QF_PADMAPTEST: preset0 %-13s %-8s -> mask=%04x crouch=%d gadget=%d",
                         kPadSrc[s].name, play ? "playable" : "menu", r.buttons, r.crouch, r.gadget);
        }
    }
    SavedLayout saved;
    saveLayout(saved);
    const bool custom = customChecks();
    const bool original = originalChecks();
    restoreLayout(saved);
    padTabInvalidate();
    padTabGet();
    const bool restored = layoutEquals(saved);
    // 20,971,520 cases in the full sweep: 32,768 raw words, 16 previous states, 8 contexts and
    // 5 incoming words.
    const bool pass = mismatches == 0 && cases == raws * 16 * 8 * 5 && cases > 0 &&
                      (s_sampledSweep || raws == 0x8000) && custom && original && restored;
    sysLogPrintf(pass ? LOG_INFO : LOG_ERROR, "QF_PADMAPTEST: %s", pass ? "PASS" : "FAIL");
    return pass;
}

int inputBindProbe(void) {
    const int crouch = BIND_CROUCH;
    const int fire = BIND_FIRE;
    const std::string savedCrouch = g_bindStr[crouch];
    const std::string savedFire = g_bindStr[fire];
    const char* kCrouch = kBindDefs[crouch].key;
    const char* kFire = kBindDefs[fire].key;
    bool ok = true;
    ok &= inputBindingSetSlot(kCrouch, 1, 133) == 1;
    ok &= inputBindingSetSlot(kCrouch, 0, 0) == 1;
    ok &= strncmp(g_bindStr[crouch], "NONE,", 5) == 0;
    const std::string slot1 = inputBindingSlot(kCrouch, 1);
    ok &= slot1 != "NONE";
    ok &= inputBindingSetSlot(kCrouch, 1, 0) == 1;
    ok &= strcmp(g_bindStr[crouch], "NONE") == 0;
    ok &= inputBindingSetSlot(kFire, 0, 512 + 5) == 1;
    ok &= strcmp(inputBindingSlot(kFire, 0), "Mouse 5") == 0;
    ok &= inputBindingSetSlot(kFire, 1, 512 + 5) == 1;
    ok &= strcmp(g_bindStr[fire], "NONE,Mouse 5") == 0;
    snprintf(g_bindStr[crouch], sizeof g_bindStr[crouch], "%s", savedCrouch.c_str());
    snprintf(g_bindStr[fire], sizeof g_bindStr[fire], "%s", savedFire.c_str());
    inputRebuildBinds();
    ok &= savedCrouch == g_bindStr[crouch] && savedFire == g_bindStr[fire];
    sysLogPrintf(ok ? LOG_INFO : LOG_ERROR,
                 "QF_BINDPROBE: %s (2 slots, mouse 1-5, sparse/comma, ini restored)", ok ? "PASS" : "FAIL");
    return ok;
}

void padMapSelfTestSampleSweep(int on) {
    s_sampledSweep = on != 0;
}

void padMapSelfTestSetMapper(PadMapOut (*fn)(const PadBinds&, const PadMapIn&)) {
    s_mapper = fn ? fn : padMapPure;
}
