// Argument tokens.
#include "core/token.h"

#include <cstring>

#include "PR/os_pi.h"
#include "game/lang/language.h"

alignas(4) u8 g_TokenString[kTokenStringMaxBytes];
char* g_Tokens[kTokenSlotsMax];
s32 g_TokenCount = 1;
s8 g_sndBootswitchSound = 0;

namespace {

char s_emptyToken[1] = "";

u32 stringBytes() {
    return std::min(g_region.tokenStringBytes, kTokenStringMaxBytes);
}

s32 slots() {
    return static_cast<s32>(std::min(g_region.tokenSlots, kTokenSlotsMax));
}

// True when a token is exactly `word`: a switch is not turned on by a longer token that
// merely starts with it ("-stanlinelog" is not "-s").
bool tokenPresent(const char* word) {
    for (s32 i = 1;; i++) {
        const char* rest = tokenFind(i, word);
        if (!rest) {
            return false;
        }
        if (*rest == '\0') {
            return true;
        }
    }
}

} // namespace

unsigned char* tokenSplit(unsigned char* str) {
    g_Tokens[0] = s_emptyToken;
    s32 count = 1;
    const s32 max = slots();
    unsigned char* p = str;
    while (*p != 0) {
        while (*p != 0 && *p <= 32) {
            *p++ = 0;
        }
        if (*p != 0) {
            if (count < max) {
                g_Tokens[count++] = reinterpret_cast<char*>(p);
            }
            while (*p > 32) {
                p++;
            }
        }
    }
    g_TokenCount = count;
    return p;
}

void tokenSetString(const char* str) {
    const u32 cap = stringBytes();
    const size_t len = str ? strnlen(str, cap - 1) : 0;
    memcpy(g_TokenString, str ? str : "", len);
    memset(g_TokenString + len, 0, cap - len);
    tokenSplit(g_TokenString);
}

s32 tokenReadIo(void) {
    // The cartridge bus serves the joined command-line arguments and zeros past their end.
    // The last byte stays a terminator even when the arguments fill the whole buffer.
    const u32 cap = stringBytes();
    for (u32 at = 0; at + 4 <= cap; at += 4) {
        u32 word = 0;
        osPiReadIo(PI_ARGS_IO_BASE + at, &word);
        for (u32 i = 0; i < 4; i++) {
            g_TokenString[at + i] = static_cast<u8>(word >> (8 * i));
        }
    }
    g_TokenString[cap - 1] = 0;
    tokenSplit(g_TokenString);
    if (tokenPresent("-s")) {
        g_sndBootswitchSound = 1;
    }
    if (tokenPresent("-j")) {
        j_text_trigger = 1;
    }
    return tokenFind(1, "-d") ? 1 : 0;
}

const char* tokenFind(s32 index, const char* token) {
    if (!token) {
        return nullptr;
    }
    const size_t n = strlen(token);
    for (s32 i = 1; i < g_TokenCount; i++) {
        if (strncmp(g_Tokens[i], token, n) != 0) {
            continue;
        }
        if (index == 1) {
            return g_Tokens[i] + n;
        }
        index--;
    }
    return nullptr;
}
