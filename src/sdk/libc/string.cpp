// The game's string copy, compare and classify functions.
#include "sdk_string.h"

namespace sdk {

// A null source gives an empty string; otherwise dst needs room for src and its terminator.
char* strcpy(char* dst, const char* src) {
    if (dst == nullptr) {
        return dst;
    }
    if (src == nullptr) {
        dst[0] = '\0';
        return dst;
    }
    char* d = dst;
    while ((*d++ = *src++) != '\0') {
    }
    return dst;
}

// Writes exactly n bytes: a short or null source is padded with zeros, while one of n or more
// characters leaves dst without a terminator.
char* strncpy(char* dst, const char* src, size_t n) {
    if (dst == nullptr) {
        return dst;
    }
    size_t i = 0;
    if (src != nullptr) {
        for (; i < n && src[i] != '\0'; i++) {
            dst[i] = src[i];
        }
    }
    for (; i < n; i++) {
        dst[i] = '\0';
    }
    return dst;
}

char* strcat(char* dst, const char* src) {
    if (dst == nullptr || src == nullptr) {
        return dst;
    }
    char* d = dst;
    while (*d != '\0') {
        d++;
    }
    while ((*d++ = *src++) != '\0') {
    }
    return dst;
}

namespace {
// Unsigned bytes make 0x80 and up sort after ASCII.
int compareBytes(unsigned char a, unsigned char b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

int strcmp(const char* str1, const char* str2) {
    const auto* a = reinterpret_cast<const unsigned char*>(str1);
    const auto* b = reinterpret_cast<const unsigned char*>(str2);
    // Testing `a` alone for the end is enough: if `b` ends first, the bytes differ.
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return compareBytes(*a, *b);
}

int strncmp(const char* str1, const char* str2, size_t n) {
    const auto* a = reinterpret_cast<const unsigned char*>(str1);
    const auto* b = reinterpret_cast<const unsigned char*>(str2);
    for (; n > 0; n--, a++, b++) {
        // A terminator shared by both strings ends the walk, so nothing beyond it is read.
        if (*a != *b || *a == '\0') {
            return compareBytes(*a, *b);
        }
    }
    return 0;
}

int toupper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

int isdigit(int c) {
    return c >= '0' && c <= '9';
}

int isalpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The range '\t' to '\r' also takes in newline, vertical tab and form feed.
int isspace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace sdk
