// The game's strtol: a 32-bit accumulation, as the console's long was 32 bits.
#include "sdk_string.h"

namespace sdk {

namespace {
int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    // Above the largest base, 36, so a character that is no digit, the terminator included, ends
    // the accumulation loop.
    return 99;
}

// p[1] is read only after a '0', so an empty string is not read past its end.
bool hexPrefix(const char* p) {
    return p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}
} // namespace

s32 strtol(const char* str, char** endptr, int base) {
    if (str == nullptr) {
        if (endptr != nullptr) {
            *endptr = nullptr;
        }
        return 0;
    }
    if (base < 0 || base == 1 || base > 36) {
        base = 10;
    }
    const char* p = str;
    while (isspace(static_cast<unsigned char>(*p))) {
        p++;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    if (base == 0) {
        if (hexPrefix(p)) {
            base = 16;
            p += 2;
        } else if (*p == '0') {
            base = 8; // the '0' itself counts as a digit
        } else {
            base = 10;
        }
    } else if (base == 16 && hexPrefix(p)) {
        p += 2;
    }

    u32 value = 0;
    bool overflow = false;
    const char* start = p;
    for (int d; (d = digitValue(*p)) < base; p++) {
        // 64 bits hold the largest step, 0xFFFFFFFF * 36 + 35. After an overflow the loop still
        // runs on, so endptr lands past all the digits.
        const u64 next = static_cast<u64>(value) * static_cast<u32>(base) + static_cast<u32>(d);
        if (next > 0xFFFFFFFFull) {
            overflow = true;
        }
        value = static_cast<u32>(next);
    }
    if (p == start) {
        if (endptr != nullptr) {
            *endptr = const_cast<char*>(str);
        }
        return 0;
    }
    if (endptr != nullptr) {
        *endptr = const_cast<char*>(p);
    }
    // Overflow means past 32 unsigned bits, whatever the sign; 4294967295 still fits and comes
    // back as -1 through the cast below.
    if (overflow) {
        return -1;
    }
    // Negating as unsigned avoids signed overflow for 2147483648.
    return static_cast<s32>(negative ? 0u - value : value);
}

} // namespace sdk
