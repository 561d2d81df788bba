// Text measures of the options overlay: widths of body text, title case and cut labels.
#include "options/options_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int bodyWidth(const char* text) {
    return text ? 5 * static_cast<int>(strlen(text)) : 0;
}

void titleCase(const char* in, char* out, int n) {
    if (n <= 0) {
        return;
    }
    const int cap = std::min(n - 1, 63);
    bool lower = false;
    for (const char* p = in; *p; p++) {
        lower |= *p >= 'a' && *p <= 'z';
    }
    int k = 0;
    for (; in[k] && k < cap; k++) {
        const char ch = in[k];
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
        char tmp[128];
        snprintf(tmp, sizeof tmp, "%.*s..", len, in);
        if (bodyWidth(tmp) <= room || len == 0) {
            snprintf(out, n, "%s", tmp);
            return;
        }
    }
}
