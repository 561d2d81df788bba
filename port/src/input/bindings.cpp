// Keyboard and mouse bindings: parsing the texts of the Input.Bind.* keys, editing one slot,
// display texts, reset and the start-up migration.
#include <SDL2/SDL_keyboard.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/config.h"
#include "base/system.h"
#include "input/input_internal.h"

namespace {

// Mouse button n is stored as 512 + n, so button 1 is 513 and button 5 is 517. Lower codes are SDL
// scancodes, and 512 itself names no input.
constexpr int kMouseBase = 512;
constexpr int kMaxCode = 517;
// Limits the extra-keys warning to one per action. Each edit reparses every action, so the warning
// would otherwise come back with each edit.
bool s_legacyWarned[kNumBinds];

// Returns -1 for a null or unknown key; callers test for that before they index g_bind or
// g_bindStr.
int bindIndex(const char* key) {
    if (!key) {
        return -1;
    }
    for (int i = 0; i < kNumBinds; i++) {
        if (strcmp(kBindDefs[i].key, key) == 0) {
            return i;
        }
    }
    return -1;
}

// The length test makes this a whole-word match in either case. Surrounding blanks make it fail,
// so callers trim first.
bool isNone(const std::string& s) {
    return s.size() == 4 && strncasecmp(s.c_str(), "NONE", 4) == 0;
}

// Strips spaces and tabs only. On an all-blank text a runs up to b and the result is empty.
std::string trim(const std::string& s) {
    size_t a = 0;
    size_t b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) {
        a++;
    }
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) {
        b--;
    }
    return s.substr(a, b - a);
}

// A decimal number and nothing else, in [lo, hi]; -1 otherwise.
int strictNumber(const char* p, int lo, int hi) {
    if (!*p) {
        return -1;
    }
    long v = 0;
    for (; *p; p++) {
        if (!isdigit(static_cast<unsigned char>(*p))) {
            return -1;
        }
        v = v * 10 + (*p - '0');
        // Checking after each digit stops long input before v can overflow: with hi = 511, "51200"
        // already fails at its third digit.
        if (v > hi) {
            return -1;
        }
    }
    return v >= lo ? static_cast<int>(v) : -1;
}

// The code of one slot piece: >0 a code, 0 "NONE", -1 unknown.
int pieceCode(const std::string& piece) {
    if (isNone(piece)) {
        return 0;
    }
    // The prefix is case-sensitive. "Mouse 3" gives 515, while "Mouse 6" is unknown and is not
    // tried as a key name.
    if (strncmp(piece.c_str(), "Mouse ", 6) == 0) {
        const int n = strictNumber(piece.c_str() + 6, 1, 5);
        return n > 0 ? kMouseBase + n : -1;
    }
    if (strncmp(piece.c_str(), "SC:", 3) == 0) {
        return strictNumber(piece.c_str() + 3, 1, 511);
    }
    const SDL_Scancode sc = SDL_GetScancodeFromName(piece.c_str());
    return sc != SDL_SCANCODE_UNKNOWN ? static_cast<int>(sc) : -1;
}

// The text one code is written as.
std::string codeText(int code) {
    if (code == 0) {
        return "NONE";
    }
    if (code > kMouseBase) {
        return "Mouse " + std::to_string(code - kMouseBase);
    }
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    // A key without a name, or with a comma in its name, is written by number, since a comma
    // separates the slots. The comma key becomes "SC:54", which pieceCode reads back to the same
    // code.
    if (!name || !*name || strchr(name, ',')) {
        return "SC:" + std::to_string(code);
    }
    return name;
}

// Both slots are cleared first, so a slot that gets no key stays unbound. Empty and unknown pieces
// use up no slot: "Foo,W" puts W in slot 0. "NONE" does use one: "NONE,W" leaves slot 0 empty and
// puts W in slot 1.
void parseOne(int i) {
    g_bind[i][0] = g_bind[i][1] = 0;
    const std::string text = g_bindStr[i];
    if (isNone(trim(text))) {
        return;
    }
    int commas = 0;
    for (char c : text) {
        commas += c == ',';
    }
    if (commas >= 2 && !s_legacyWarned[i]) {
        s_legacyWarned[i] = true;
        sysLogPrintf(LOG_WARNING, "input: %s has legacy extra keys (ignored; edit this action to remove)",
                     kBindDefs[i].key);
    }
    int slot = 0;
    bool anyValid = false;
    size_t pos = 0;
    // pos may equal the size, which yields one empty piece after a trailing comma. After the last
    // piece pos is size + 1 and the loop ends.
    while (slot < 2 && pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        const std::string piece = trim(text.substr(pos, comma - pos));
        pos = comma + 1;
        if (piece.empty()) {
            continue;
        }
        const int code = pieceCode(piece);
        if (code < 0) {
            sysLogPrintf(LOG_WARNING, "input: %s: unknown binding '%s'", kBindDefs[i].key, piece.c_str());
            continue;
        }
        anyValid = true;
        g_bind[i][slot++] = code;
    }
    // A blank text counts as deliberately unbound and gives no warning.
    if (!trim(text).empty() && !anyValid) {
        sysLogPrintf(LOG_WARNING, "input: %s has no valid keys; action unbound", kBindDefs[i].key);
    }
}

// Number of non-empty comma pieces of a text.
int pieceCount(const std::string& text) {
    int n = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        if (!trim(text.substr(pos, comma - pos)).empty()) {
            n++;
        }
        pos = comma + 1;
    }
    return n;
}

// Puts a mouse button in slot 0 of a binding, the old first key moving to slot 1.
void migrateMouseDefault(int i, const char* button) {
    char* text = g_bindStr[i];
    const std::string t = trim(text);
    // An unbound action gets the button alone, with no second slot.
    if (t.empty() || isNone(t)) {
        snprintf(text, 64, "%s", button);
        return;
    }
    size_t pos = 0;
    while (pos <= t.size()) {
        size_t comma = t.find(',', pos);
        if (comma == std::string::npos) {
            comma = t.size();
        }
        // The match is exact, including case, so running the migration on an already changed text
        // does not add the button twice.
        if (trim(t.substr(pos, comma - pos)) == button) {
            return; // already there
        }
        pos = comma + 1;
    }
    const int n = pieceCount(t);
    if (n > 2) {
        sysLogPrintf(LOG_WARNING, "input: %s has extra legacy keys; cannot add %s in two slots",
                     kBindDefs[i].key, button);
        return;
    }
    if (n == 2) {
        sysLogPrintf(LOG_WARNING, "input: %s already has two keys; rebind a slot to restore %s",
                     kBindDefs[i].key, button);
        return;
    }
    const std::string out = std::string(button) + "," + t;
    // The text buffer holds 64 bytes with the terminator. A longer text would be cut inside a key
    // name by snprintf, so the old one is kept.
    if (out.size() > 63) {
        sysLogPrintf(LOG_WARNING, "input: %s too long to add %s; unchanged", kBindDefs[i].key, button);
        return;
    }
    snprintf(text, 64, "%s", out.c_str());
}

} // namespace

void inputRebuildBinds(void) {
    for (int i = 0; i < kNumBinds; i++) {
        parseOne(i);
    }
}

// Drops the crouch before reparsing, so that one latched through the old keys does not outlive
// them. Outside a poll s_slot is -1 and seat 0 is used.
void inputBindingsApply(void) {
    inputDropCrouch(s_slot >= 0 ? s_slot : 0);
    inputRebuildBinds();
    sysLogPrintf(LOG_INFO, "input: PC bindings, crouch %s applied", g_inCrouchMode ? "toggle" : "hold");
}

// The result may point into a per-thread buffer that the next call overwrites. Copy it before
// asking for the other slot.
const char* inputBindingSlot(const char* key, int slot) {
    thread_local char buf[64];
    const int i = bindIndex(key);
    if (i < 0 || slot < 0 || slot > 1 || g_bind[i][slot] == 0) {
        return "NONE";
    }
    snprintf(buf, sizeof buf, "%s", codeText(g_bind[i][slot]).c_str());
    return buf;
}

// Edits the text and lets the reparse fill g_bind, so the two agree. Code 0 clears the slot. On a
// bad argument it returns 0 and changes nothing. It does not call configSave itself.
int inputBindingSetSlot(const char* key, int slot, int code) {
    const int i = bindIndex(key);
    if (i < 0 || slot < 0 || slot > 1 || code < 0 || code > kMaxCode || code == kMouseBase) {
        return 0;
    }
    int codes[2] = {g_bind[i][0], g_bind[i][1]};
    // A key sits in one slot only, and the newer choice wins: with W in slot 0, setting slot 1 to
    // W gives "NONE,W".
    if (code != 0 && codes[1 - slot] == code) {
        codes[1 - slot] = 0;
    }
    codes[slot] = code;
    std::string text;
    if (codes[0] == 0 && codes[1] == 0) {
        text = "NONE";
    } else if (codes[1] == 0) {
        text = codeText(codes[0]);
    } else {
        // An empty slot 0 is written as "NONE", which keeps the other key in slot 1 when the text
        // is parsed again.
        text = codeText(codes[0]) + "," + codeText(codes[1]);
    }
    if (text.size() > 63) {
        return 0;
    }
    snprintf(g_bindStr[i], sizeof g_bindStr[i], "%s", text.c_str());
    inputBindingsApply();
    return 1;
}

int inputBindingResetKey(const char* key) {
    const int i = bindIndex(key);
    if (i < 0) {
        return 0;
    }
    snprintf(g_bindStr[i], sizeof g_bindStr[i], "%s", bindDefault(i));
    inputBindingsApply();
    return 1;
}

// Brings the texts up to version 3. Version 0 gets the presets and then the mouse buttons, version
// 1 the mouse buttons, version 2 just the aim change. It edits g_bindStr only; g_bind follows at
// the next inputRebuildBinds.
void inputMigrateBindings(void) {
    const int v = g_inBindingsVersion;
    if (v >= 3) {
        return;
    }
    if (v == 0) {
        for (int i = 0; i < kNumBinds; i++) {
            // Replaces a text only if it still equals the base default, so a user's own binding is
            // kept.
            if (kBindDefs[i].preset && strcmp(g_bindStr[i], kBindDefs[i].base) == 0) {
                snprintf(g_bindStr[i], sizeof g_bindStr[i], "%s", kBindDefs[i].preset);
            }
        }
    }
    if (v <= 1) {
        migrateMouseDefault(BIND_FIRE, "Mouse 1");
        migrateMouseDefault(BIND_AIM, "Mouse 3");
    }
    if (v == 2 && strcmp(g_bindStr[BIND_AIM], "Mouse 2,Left Shift") == 0) {
        snprintf(g_bindStr[BIND_AIM], sizeof g_bindStr[BIND_AIM], "%s", "Mouse 3,Left Shift");
    }
    // The version is raised before saving, so the saved settings are not migrated again at the
    // next start.
    g_inBindingsVersion = 3;
    configSave();
    sysLogPrintf(LOG_INFO, "input: migrated binds to visible PC keyboard/mouse slots");
}
