// The game's sprintf over the print core.
#include <cstring>

#include "PR/xstdio.h"
#include "sdk_string.h"

namespace sdk {

char* proutSprintf(char* dst, const char* src, size_t count) {
    if (dst == nullptr) {
        return nullptr; // stops the print core
    }
    std::memcpy(dst, src, count);
    return dst + count;
}

s32 sprintf(char* dst, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const s32 n = _Printf(proutSprintf, dst, fmt, args);
    va_end(args);
    // The core already passed the terminator on and counted it.
    return n < 0 ? n : n - 1;
}

} // namespace sdk
