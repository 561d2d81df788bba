// The release reply's tag and the version comparison.
#include "boot/updatecheck_reply.h"

#include <cstdint>
#include <cstring>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isTagChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Up to three numbers; a number too large for 32 bits stays at the largest value.
void versionNumbers(const char* s, uint32_t out[3]) {
    // Parts that are absent stay 0, so "v1.12" reads as 1, 12, 0.
    out[0] = out[1] = out[2] = 0;
    if (*s == 'v' || *s == 'V') {
        s++;
    }
    // Reading ends at the first character that is neither digit nor dot, so "0.7.0-rc1" gives 0,
    // 7, 0 and the suffix has no effect.
    for (int i = 0; i < 3 && isDigit(*s); i++) {
        uint64_t v = 0;
        while (isDigit(*s)) {
            v = v * 10 + static_cast<uint64_t>(*s - '0');
            // Clamping after each digit keeps v small enough that the next multiplication by ten
            // fits in 64 bits.
            if (v > UINT32_MAX) {
                v = UINT32_MAX;
            }
            s++;
        }
        out[i] = static_cast<uint32_t>(v);
        if (*s != '.') {
            break;
        }
        s++;
    }
}

} // namespace

bool updateCheckParseTag(const char* body, size_t len, char* tag) {
    // The quotes are part of the key, so a longer key that merely contains the word does not
    // match. Only the first occurrence is tried.
    static const char kKey[] = "\"tag_name\"";
    const size_t keyLen = sizeof kKey - 1;
    if (!body || !tag) {
        return false;
    }
    const char* at = static_cast<const char*>(memmem(body, len, kKey, keyLen));
    if (!at) {
        return false;
    }
    const char* end = body + len;
    const char* p = at + keyLen;
    while (p < end && isBlank(*p)) {
        p++;
    }
    if (p >= end || *p++ != ':') {
        return false;
    }
    while (p < end && isBlank(*p)) {
        p++;
    }
    if (p >= end || *p++ != '"') {
        return false;
    }
    size_t n = 0;
    // A 32nd character is refused, not cut, which leaves tag[31] for the terminator. After a false
    // return the buffer may hold an unterminated piece and must not be used.
    for (; p < end && *p != '"'; p++) {
        if (!isTagChar(*p) || n == kUpdateTagMax) {
            return false;
        }
        tag[n++] = *p;
    }
    // Reaching the end without a closing quote means the reply was cut inside the tag.
    if (p >= end || n == 0) {
        return false;
    }
    tag[n] = '\0';
    return true;
}

bool updateCheckIsNewer(const char* tag, const char* running) {
    const char* t = tag;
    if (*t == 'v' || *t == 'V') {
        t++;
    }
    if (!isDigit(*t)) {
        return false;
    }
    uint32_t a[3];
    uint32_t b[3];
    versionNumbers(tag, a);
    versionNumbers(running, b);
    // The first differing number decides, so 0.10.0 is newer than 0.7.0 although it sorts lower as
    // text. Equal numbers are not newer.
    for (int i = 0; i < 3; i++) {
        if (a[i] != b[i]) {
            return a[i] > b[i];
        }
    }
    return false;
}
