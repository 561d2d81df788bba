// The one rule for a mod's name.
#include "mods/modname.h"

#include <cstring>

// Refuses null, control bytes, lengths outside 1 to 63, a leading dot, separators and "..", while
// bytes from 0x80 up pass, so UTF-8 names are accepted.
int modNameIsUsable(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    const size_t n = strlen(name);
    for (size_t i = 0; i < n; i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            return 0;
        }
    }
    return n >= 1 && n <= size_t(kModNameMax) && name[0] != '.' && strpbrk(name, "/\\:") == nullptr &&
           strstr(name, "..") == nullptr;
}
