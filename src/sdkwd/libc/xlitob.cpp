// Integer conversions of the print core.
#include "PR/xstdio.h"

namespace sdk {

namespace {
const char kLowerDigits[] = "0123456789abcdef";
const char kUpperDigits[] = "0123456789ABCDEF";
} // namespace

void _Litob(_Pft* px, u8 code) {
    const char* digits = code == 'X' ? kUpperDigits : kLowerDigits;
    const u32 base = code == 'o' ? 8 : (code == 'x' || code == 'X') ? 16 : 10;

    u64 value = static_cast<u64>(px->v.ll);
    if ((code == 'd' || code == 'i') && px->v.ll < 0) {
        value = 0 - value; // the sign is already in the prefix
    }

    // Digits from the right end of a scratch buffer; 22 holds 64 bits in octal.
    char tmp[24];
    int len = 0;
    if (value != 0 || px->prec != 0) {
        do {
            tmp[sizeof(tmp) - 1 - len++] = digits[value % base];
            value /= base;
        } while (value != 0);
    }
    char* out = px->s + px->n0;
    for (int i = 0; i < len; i++) {
        out[i] = tmp[sizeof(tmp) - len + i];
    }
    px->n1 = len;

    if (px->prec > len) {
        px->nz0 = px->prec - len;
    }
    if (px->prec < 0 && (px->flags & (kPftZero | kPftMinus)) == kPftZero) {
        const s32 fill = px->width - px->n0 - px->n1;
        if (fill > 0) {
            px->nz0 = fill;
        }
    }
}

} // namespace sdk
