#pragma once
// Argument tokens: the start-up switches, one string of tokens separated by blanks, read the
// way the console read its boot arguments. The string is split once; any module then asks
// for the text after the n-th token that begins with a prefix ("-level_" gives "09").
#include <algorithm>

#include "region.h"
#include "types.h"

// Buffer sizes of the largest region; g_region gives the sizes in use.
inline constexpr u32 kTokenStringMaxBytes =
    std::max(kRegionJpn.tokenStringBytes, kRegionPal.tokenStringBytes);
inline constexpr u32 kTokenSlotsMax = std::max(kRegionJpn.tokenSlots, kRegionPal.tokenSlots);

extern u8 g_TokenString[kTokenStringMaxBytes]; // the split string (terminators written in)
extern char* g_Tokens[kTokenSlotsMax];         // [0] the empty text, then the tokens in order
extern s32 g_TokenCount;                       // slots in use, slot 0 included
extern s8 g_sndBootswitchSound;                // "-s": the game runs without sound

// Fills the token string from the boot arguments, splits it and applies the boot switches
// ("-s" no sound, "-j" Japanese text). Returns 1 when a token begins with "-d" (the boot
// thread then stops), else 0.
s32 tokenReadIo(void);

// Replaces the token string with `str` (cut to fit the buffer) and splits it.
void tokenSetString(const char* str);

// Splits `str` in place into g_Tokens: tokens are maximal runs of bytes above 32, every byte
// from 1 to 32 becomes a terminator. Tokens beyond the slots are not recorded. Returns the
// string's end.
unsigned char* tokenSplit(unsigned char* str);

// The text right after `token` in the `index`-th token (from 1) that begins with `token`, or
// null when there are fewer such tokens.
const char* tokenFind(s32 index, const char* token);
