#pragma once
// The game's print core: `_Printf` walks a format and hands the text in pieces to an output
// function; `_Litob` and `_Ldtob` turn one integer or floating-point conversion into text.
#include <cstdarg>
#include <cstddef>

#include "types.h"

namespace sdk {

// Receives `count` bytes at `src` and returns the position after them, or null to stop.
typedef char* outfun(char* arg, const char* src, size_t count);

// Conversion flags of `_Pft::flags`.
inline constexpr u32 kPftSpace = 1u << 0; // ' ': a blank where a sign would go
inline constexpr u32 kPftPlus = 1u << 1;  // '+': always a sign
inline constexpr u32 kPftMinus = 1u << 2; // '-': left-justify
inline constexpr u32 kPftHash = 1u << 3;  // '#': alternate form
inline constexpr u32 kPftZero = 1u << 4;  // '0': zero fill

// Room `s` must offer a floating-point conversion: a sign, 309 integer digits, the point,
// 1,074 exact fraction digits and the exponent, with slack.
inline constexpr size_t kPftBufSize = 1536;

// One conversion being built. The text is laid out as
//   s[0, n0)  nz0 zeros  s[n0, n0 + n1)  nz1 zeros  s[n0 + n1, n0 + n1 + n2)  nz2 zeros
// and is padded with blanks to `width`.
struct _Pft {
    union {
        s64 ll; // integer conversions
        f64 d;  // floating-point conversions
    } v;
    char* s;
    s32 n0, nz0, n1, nz1, n2, nz2;
    s32 prec;     // -1 when none was given
    s32 width;    // 0 when none was given
    size_t nchar; // bytes passed on so far
    u32 flags;
    u8 qual; // size: 0, 'h', 'l' or 'L'
};

// Formats `fmt`; returns the bytes passed on including the terminator, or -1 when the
// output function stopped.
s32 _Printf(outfun* prout, char* arg, const char* fmt, va_list args);

// Integer conversions 'd', 'i', 'o', 'u', 'x', 'X' of `v.ll`: the digits at s + n0. The
// sign or prefix in s[0, n0) is the caller's.
void _Litob(_Pft* px, u8 code);

// Floating-point conversions 'e', 'E', 'f', 'g', 'G' of `v.d`: writes the sign into s[0, 1)
// and the rest of the text after it.
void _Ldtob(_Pft* px, u8 code);

} // namespace sdk
