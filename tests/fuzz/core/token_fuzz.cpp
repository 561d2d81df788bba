// The argument token string the game reads like the console's boot arguments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/token.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tokenSetString(text.c_str());
    for (const char* prefix :
         {"-level_", "-hard", "-ma", "-me", "-mf", "-ml", "-mt", "-mgfx", "-mvtx", "-d", ""}) {
        for (s32 n = 1; n <= 3; n++) {
            tokenFind(n, prefix);
        }
    }
    return 0;
}
