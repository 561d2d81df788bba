// Text measures of the options overlay: widths of body text, title case, cut labels and tips.
#include "options/options_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/menu/text.h"

// Picks the font that the width measures here rest on: Zurich Bold first, then Bank Gothic, each
// only when both its font and its character table are loaded. With neither, bodyWidth falls back
// to five units per character. fitLabel and tipWrap decide every cut and break through bodyWidth,
// so they share one scale.
bool overlayBodyFont(font** f, fontchar** chars) {
    if (ptrFontZurichBold && ptrFontZurichBoldChars) {
        *f = ptrFontZurichBold;
        *chars = ptrFontZurichBoldChars;
        return true;
    }
    if (ptrFontBankGothic && ptrFontBankGothicChars) {
        *f = ptrFontBankGothic;
        *chars = ptrFontBankGothicChars;
        return true;
    }
    return false;
}

int bodyWidth(const char* text) {
    if (!text) {
        return 0;
    }
    font* f = nullptr;
    fontchar* chars = nullptr;
    if (!overlayBodyFont(&f, &chars)) {
        return 5 * static_cast<int>(strlen(text));
    }
    s32 h = 0;
    s32 w = 0;
    textMeasure(&h, &w, text, chars, f, 0);
    // Scales to 78 percent, rounding down: a measured 101 gives 78.
    return w * 78 / 100;
}

void titleCase(const char* in, char* out, int n) {
    if (n <= 0) {
        return;
    }
    const int cap = std::min(n - 1, 63);
    bool lower = false;
    for (const char* p = in; *p; p++) {
        // One lowercase letter anywhere marks the text as already cased, and it is copied
        // unchanged.
        lower |= *p >= 'a' && *p <= 'z';
    }
    int k = 0;
    for (; in[k] && k < cap; k++) {
        const char ch = in[k];
        // Capitals survive only at the start or after a space or "(": "AUTO AIM (ON)" becomes
        // "Auto Aim (On)".
        const bool start = k == 0 || in[k - 1] == ' ' || in[k - 1] == '(';
        out[k] = !lower && !start && ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
    }
    out[k] = '\0';
}

void fitLabel(const char* in, int room, char* out, int n) {
    if (n <= 0) {
        return;
    }
    snprintf(out, n, "%s", in);
    int len = static_cast<int>(strlen(out));
    if (bodyWidth(out) <= room) {
        return;
    }
    while (len > 0) {
        len--;
        char tmp[256];
        snprintf(tmp, sizeof tmp, "%.*s..", len, in);
        // Accepting len 0 ends the search with a bare "..", even when that is wider than the room.
        if (bodyWidth(tmp) <= room || len == 0) {
            snprintf(out, n, "%s", tmp);
            return;
        }
    }
}

int tipWrap(const char* tip, int room, char* line1, char* line2, int n, bool* cut) {
    line2[0] = '\0';
    if (cut) {
        *cut = false;
    }
    if (bodyWidth(tip) <= room) {
        snprintf(line1, n, "%s", tip);
        return 1;
    }
    char head[256];
    // Searches backwards so the first fitting space gives the fullest first line; a space at index
    // 0 is never a break.
    for (int k = std::min(static_cast<int>(strlen(tip)), static_cast<int>(sizeof head) - 1) - 1; k > 0; k--) {
        if (tip[k] != ' ') {
            continue;
        }
        snprintf(head, sizeof head, "%.*s", k, tip);
        if (bodyWidth(head) <= room) {
            snprintf(line1, n, "%s", head);
            const char* rest = tip + k + 1;
            if (cut) {
                *cut = bodyWidth(rest) > room;
            }
            fitLabel(rest, room, line2, n);
            return 2;
        }
    }
    if (cut) {
        *cut = true;
    }
    // No space gives a fitting head, so the tip is cut onto one line.
    fitLabel(tip, room, line1, n);
    return 1;
}
