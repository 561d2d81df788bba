// The print core: walks the format, reads each conversion's argument and hands the text to
// the output function.
#include <cstdint>
#include <cstring>

#include "PR/xstdio.h"

namespace sdk {

namespace {

// Expands a printf-style format by alternating between literal text and conversions. For each
// conversion, _Printf resets one _Pft record, fills it from the flags, width, precision and size
// letter, then fetches the argument that the letter calls for. _Litob, _Ldtob or the switch itself
// leaves text pieces and zero counts in the record, and emit sends these in order with the
// padding. All output passes through one Sink, which carries the callback's state and the running
// count; a null from the callback ends the whole print with -1.
constexpr size_t kBlock = 32; // a conversion's text goes out in blocks of at most this much
const char kSpaces[] = "                                ";
const char kZeros[] = "00000000000000000000000000000000";
static_assert(sizeof(kSpaces) == kBlock + 1 && sizeof(kZeros) == kBlock + 1);

// Widths and precisions saturate here rather than overflow.
constexpr s32 kFieldMax = 1000000000;

struct Sink {
    outfun* prout;
    char* arg;
    size_t count;

    // Each call hands prout the pointer its last call returned, so a callback can keep its
    // position there. Empty pieces succeed without a call, and count grows only once a piece is
    // accepted.
    bool put(const char* src, size_t n) {
        if (n == 0) {
            return true;
        }
        arg = prout(arg, src, n);
        if (arg == nullptr) {
            return false;
        }
        count += n;
        return true;
    }

    bool putBlocks(const char* src, s64 n) {
        while (n > 0) {
            const size_t m = n < static_cast<s64>(kBlock) ? static_cast<size_t>(n) : kBlock;
            if (!put(src, m)) {
                return false;
            }
            src += m;
            n -= static_cast<s64>(m);
        }
        return true;
    }

    // Resends the start of `with` for each block, so it must hold at least kBlock characters; 70
    // goes out as 32, 32 and 6. A zero or negative n writes nothing.
    bool fill(const char* with, s64 n) {
        while (n > 0) {
            const size_t m = n < static_cast<s64>(kBlock) ? static_cast<size_t>(n) : kBlock;
            if (!put(with, m)) {
                return false;
            }
            n -= static_cast<s64>(m);
        }
        return true;
    }
};

bool isFieldDigit(char c) {
    return c >= '0' && c <= '9';
}

// Leaves fmt on the first non-digit. With no digits the result is 0, so "%.f" means precision 0,
// not the default.
s32 readNumber(const char*& fmt) {
    s32 v = 0;
    while (isFieldDigit(*fmt)) {
        // Testing before multiplying keeps v in range: the largest value still multiplied is
        // 99999999, giving at most 999999999. Once saturated, v stays there while further digits
        // are consumed.
        v = v >= kFieldMax / 10 ? kFieldMax : v * 10 + (*fmt - '0');
        fmt++;
    }
    return v;
}

// Passes the record's text on, padded to its width.
bool emit(Sink& out, const _Pft& x) {
    // Summed in 64 bits because the counts together could exceed 32. Text wider than the field
    // makes pad negative, which fill ignores.
    const s64 total = s64{x.n0} + x.nz0 + x.n1 + x.nz1 + x.n2 + x.nz2;
    const s64 pad = x.width - total;
    const bool left = (x.flags & kPftMinus) != 0;
    // Zero runs are kept as counts, not stored: 1.5 under "%.20e" is the text "1.500000000", 11
    // zeros from nz1, then "e+00" from n2.
    return (left || out.fill(kSpaces, pad)) && out.putBlocks(x.s, x.n0) && out.fill(kZeros, x.nz0) &&
           out.putBlocks(x.s + x.n0, x.n1) && out.fill(kZeros, x.nz1) &&
           out.putBlocks(x.s + x.n0 + x.n1, x.n2) && out.fill(kZeros, x.nz2) &&
           (!left || out.fill(kSpaces, pad));
}

} // namespace

s32 _Printf(outfun* prout, char* arg, const char* fmt, va_list args) {
    char ac[kPftBufSize];
    Sink out{prout, arg, 0};
    _Pft x{};

    for (;;) {
        const char* pct = std::strchr(fmt, '%');
        if (pct == nullptr) {
            // The terminator is sent and counted too, so a plain "ab" returns 3.
            if (!out.put(fmt, std::strlen(fmt) + 1)) {
                return -1;
            }
            break;
        }
        if (!out.put(fmt, static_cast<size_t>(pct - fmt))) {
            return -1;
        }
        fmt = pct + 1;

        x = _Pft{};
        x.s = ac;
        x.prec = -1;
        // Flags come in any order and may repeat. A leading 0 is taken here, so "%05d" gives the
        // zero flag and width 5.
        for (;; fmt++) {
            const char c = *fmt;
            if (c == ' ') {
                x.flags |= kPftSpace;
            } else if (c == '+') {
                x.flags |= kPftPlus;
            } else if (c == '-') {
                x.flags |= kPftMinus;
            } else if (c == '#') {
                x.flags |= kPftHash;
            } else if (c == '0') {
                x.flags |= kPftZero;
            } else {
                break;
            }
        }
        if (*fmt == '*') {
            fmt++;
            s32 w = va_arg(args, int);
            if (w < 0) {
                x.flags |= kPftMinus;
                // Compared before negating, since the lowest s32 has no positive counterpart.
                w = w < -kFieldMax ? kFieldMax : -w;
            }
            x.width = w > kFieldMax ? kFieldMax : w;
        } else {
            x.width = readNumber(fmt);
        }
        if (*fmt == '.') {
            fmt++;
            if (*fmt == '*') {
                fmt++;
                const s32 p = va_arg(args, int);
                x.prec = p < 0 ? -1 : (p > kFieldMax ? kFieldMax : p);
            } else {
                x.prec = readNumber(fmt);
            }
        }
        if (*fmt == 'h' || *fmt == 'L') {
            x.qual = static_cast<u8>(*fmt++);
        } else if (*fmt == 'l') {
            fmt++;
            x.qual = 'l';
            if (*fmt == 'l') {
                fmt++;
                x.qual = 'L';
            }
        }

        const char code = *fmt;
        if (code == '\0') {
            continue; // a conversion cut off by the end of the format prints nothing
        }
        fmt++;
        // Taken before this conversion prints, this is the count %n stores: 2 for "ab%n".
        x.nchar = out.count;

        switch (code) {
        case 'd':
        case 'i':
            if (x.qual == 'L') {
                x.v.ll = va_arg(args, long long);
            } else if (x.qual == 'h') {
                x.v.ll = static_cast<s16>(va_arg(args, int));
            } else {
                x.v.ll = static_cast<s32>(va_arg(args, int));
            }
            // The sign must be in place before _Litob, which writes digits after n0 and drops the
            // sign of the value.
            if (x.v.ll < 0) {
                ac[x.n0++] = '-';
            } else if (x.flags & kPftPlus) {
                ac[x.n0++] = '+';
            } else if (x.flags & kPftSpace) {
                ac[x.n0++] = ' ';
            }
            _Litob(&x, static_cast<u8>(code));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (x.qual == 'L') {
                x.v.ll = static_cast<s64>(va_arg(args, unsigned long long));
            } else if (x.qual == 'l') {
                x.v.ll = static_cast<s32>(va_arg(args, int)); // widened with its sign
            } else if (x.qual == 'h') {
                x.v.ll = static_cast<u16>(va_arg(args, unsigned int));
            } else {
                // Widened without sign, so -1 under %x prints eight f's.
                x.v.ll = static_cast<u32>(va_arg(args, unsigned int));
            }
            // Counting the prefix in n0 puts zero fill after it: 255 under "%#06x" gives 0x00ff.
            if (x.flags & kPftHash) {
                ac[x.n0++] = '0';
                if (code == 'x' || code == 'X') {
                    ac[x.n0++] = code;
                }
            }
            _Litob(&x, static_cast<u8>(code));
            break;
        case 'p':
            x.v.ll = static_cast<s64>(reinterpret_cast<uintptr_t>(va_arg(args, void*)) & 0xFFFFFFFFu);
            _Litob(&x, 'x');
            break;
        case 'c':
            ac[0] = static_cast<char>(va_arg(args, int));
            x.n1 = 1;
            break;
        case 's': {
            const char* str = va_arg(args, const char*);
            if (str == nullptr) {
                str = "(null)";
            }
            // Pointing at the argument instead of copying it lets a string be longer than ac.
            x.s = const_cast<char*>(str);
            if (x.prec < 0) {
                x.n1 = static_cast<s32>(std::strlen(str));
            } else {
                // With a precision the text need not be terminated.
                const void* end = std::memchr(str, '\0', static_cast<size_t>(x.prec));
                x.n1 = end != nullptr ? static_cast<s32>(static_cast<const char*>(end) - str) : x.prec;
            }
            break;
        }
        case 'n': {
            void* dst = va_arg(args, void*);
            if (dst == nullptr) {
                continue;
            }
            if (x.qual == 'h') {
                *static_cast<s16*>(dst) = static_cast<s16>(x.nchar);
            } else if (x.qual == 'L') {
                *static_cast<s64*>(dst) = static_cast<s64>(x.nchar);
            } else {
                *static_cast<s32*>(dst) = static_cast<s32>(x.nchar);
            }
            continue;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
            // No sign is written here, as _Ldtob sets n0 itself.
            x.v.d = va_arg(args, double);
            _Ldtob(&x, static_cast<u8>(code));
            break;
        default: // '%' and any other letter stand for themselves
            // This still goes through emit, so a width applies, and no argument is consumed.
            ac[0] = code;
            x.n1 = 1;
            break;
        }
        if (!emit(out, x)) {
            return -1;
        }
    }
    // A count beyond s32 is reported as -1 even though all the text has already gone out.
    return out.count > static_cast<size_t>(INT32_MAX) ? -1 : static_cast<s32>(out.count);
}

} // namespace sdk
