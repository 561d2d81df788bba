// Start-up self-tests of the binding editor and of the pad's action mapping (QF_BINDPROBE,
// QF_PADMAPTEST). They log PASS or FAIL and leave the configuration as they found it.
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
    for (u32 raw = 0; raw <= 0x7FFF; raw++) {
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
    const bool pass = mismatches == 0 && cases == 20971520L;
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

void padMapSelfTestSetMapper(PadMapOut (*fn)(const PadBinds&, const PadMapIn&)) {
    s_mapper = fn ? fn : padMapPure;
}
