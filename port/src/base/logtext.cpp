// Outside names made fit for one log line.
#include "base/logtext.h"

#include <cstdio>
#include <cstring>

namespace {

// Walks the bytes once, copying ordinary ones and spelling the rest in hex; the public functions
// differ only in how they get the length and whether bytes above 0x7F are escaped. Null gives an
// empty string.
std::string escape(const char* s, size_t n, bool asciiOnly) {
    std::string out;
    if (s == nullptr) {
        return out;
    }
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || (asciiOnly && c > 0x7F)) {
            // Four characters plus the terminator.
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

} // namespace

std::string logEscapeN(const char* s, size_t n) {
    return escape(s, n, false);
}

std::string logEscape(const char* s) {
    return escape(s, s != nullptr ? strlen(s) : 0, false);
}

std::string logEscapeAscii(const char* s) {
    return escape(s, s != nullptr ? strlen(s) : 0, true);
}
