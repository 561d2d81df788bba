// Floating-point conversions of the print core. Digits come from the exact binary value, so
// every result is correctly rounded (ties to even), whatever the precision.
#include <bit>
#include <cstring>

#include "PR/xstdio.h"

namespace sdk {

namespace {

// 309 integer digits, 1,074 fraction digits rounded up to whole 9-digit chunks, one carry.
constexpr int kMaxDigits = 1400;
// 2^-1074 needs 1,074 fraction bits: 34 limbs of 32 bits.
constexpr int kFracLimbs = 34;
// 2^1024 needs 32 limbs.
constexpr int kIntLimbs = 33;
constexpr u32 kChunk = 1000000000u; // 10^9: digits are made nine at a time

// The exact decimal digits of a finite value >= 0, most significant first. Integer digits
// are made at once; fraction digits on demand, from the fraction kept as frac / 2^(32 * fl).
struct Expansion {
    char d[kMaxDigits];
    int ni; // integer digits at d[0, ni), no leading zero: 0 below 1
    int n;  // digits made so far; fraction digits at d[ni, n)
    u32 frac[kFracLimbs];
    int fl; // limbs of the fraction
    int lo; // limbs below lo are zero

    bool fracLeft() const { return lo < fl; }

    void putChunk(u32 v, int count) {
        for (int i = count - 1; i >= 0; i--) {
            d[n + i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        n += count;
    }

    // Integer digits of a number given as little-endian limbs (destroyed).
    void putInteger(u32* limbs, int count) {
        u32 chunks[kIntLimbs + 2];
        int nc = 0;
        while (count > 0 && limbs[count - 1] == 0) {
            count--;
        }
        while (count > 0) {
            u64 rem = 0;
            for (int i = count - 1; i >= 0; i--) {
                const u64 cur = (rem << 32) | limbs[i];
                limbs[i] = static_cast<u32>(cur / kChunk);
                rem = cur % kChunk;
            }
            chunks[nc++] = static_cast<u32>(rem);
            while (count > 0 && limbs[count - 1] == 0) {
                count--;
            }
        }
        if (nc == 0) {
            return;
        }
        // The leading chunk without its leading zeros.
        u32 top = chunks[nc - 1];
        int topDigits = 0;
        for (u32 t = top; t != 0; t /= 10) {
            topDigits++;
        }
        putChunk(top, topDigits);
        for (int i = nc - 2; i >= 0; i--) {
            putChunk(chunks[i], 9);
        }
    }

    void init(f64 a) {
        const u64 bits = std::bit_cast<u64>(a) & ~(u64{1} << 63);
        const int bexp = static_cast<int>(bits >> 52);
        u64 m = bits & ((u64{1} << 52) - 1);
        int e = -1074;
        if (bexp != 0) {
            m |= u64{1} << 52;
            e = bexp - 1075;
        }
        n = 0;
        fl = 0;
        lo = 0;
        if (m == 0) {
            ni = 0;
            return;
        }
        if (e >= 0) {
            u32 limbs[kIntLimbs] = {};
            const int word = e / 32;
            const unsigned __int128 w = static_cast<unsigned __int128>(m) << (e % 32);
            for (int i = 0; i < 3 && word + i < kIntLimbs; i++) {
                limbs[word + i] = static_cast<u32>(w >> (32 * i));
            }
            putInteger(limbs, kIntLimbs);
            ni = n;
            return;
        }
        const int k = -e; // fraction bits
        u64 ipart = 0;
        u64 r = m;
        if (k < 64) {
            ipart = m >> k;
            r = m & ((u64{1} << k) - 1);
        }
        u32 limbs[2] = {static_cast<u32>(ipart), static_cast<u32>(ipart >> 32)};
        putInteger(limbs, 2);
        ni = n;

        fl = (k + 31) / 32;
        std::memset(frac, 0, sizeof(frac));
        const unsigned __int128 w = static_cast<unsigned __int128>(r) << (32 * fl - k);
        for (int i = 0; i < 3 && i < fl; i++) {
            frac[i] = static_cast<u32>(w >> (32 * i));
        }
        while (lo < fl && frac[lo] == 0) {
            lo++;
        }
    }

    // Makes fraction digits until `count` digits exist or the fraction is spent.
    void make(int count) {
        while (n < count && fracLeft()) {
            u64 carry = 0;
            for (int i = lo; i < fl; i++) {
                const u64 t = static_cast<u64>(frac[i]) * kChunk + carry;
                frac[i] = static_cast<u32>(t);
                carry = t >> 32;
            }
            while (lo < fl && frac[lo] == 0) {
                lo++;
            }
            putChunk(static_cast<u32>(carry), 9);
        }
    }

    int digitAt(int i) const { return i < n ? d[i] - '0' : 0; }

    // Keeps the digits before position `keep` (ties to even); digits beyond n are zeros. A
    // carry out of the leading digit makes a new one, so ni grows by one.
    void round(int keep) {
        make(keep + 1);
        const int rd = digitAt(keep);
        bool rest = fracLeft();
        for (int i = keep + 1; i < n && !rest; i++) {
            rest = d[i] != '0';
        }
        const int last = keep > 0 ? digitAt(keep - 1) : 0;
        if (keep < n) {
            n = keep;
        }
        fl = lo = 0; // the digits left are all there is now
        if (!(rd > 5 || (rd == 5 && (rest || (last & 1) != 0)))) {
            return;
        }
        int i = keep - 1;
        while (i >= 0 && d[i] == '9') {
            d[i--] = '0';
        }
        if (i >= 0) {
            d[i]++;
            return;
        }
        std::memmove(d + 1, d, static_cast<size_t>(n));
        d[0] = '1';
        n++;
        ni++;
    }

    int firstNonZero() {
        for (int i = 0;; i++) {
            if (i == n) {
                if (!fracLeft()) {
                    return -1;
                }
                make(n + 1);
            }
            if (d[i] != '0') {
                return i;
            }
        }
    }
};

// Writes `count` characters of `src` and returns the position after them.
char* put(char* out, const char* src, int count) {
    std::memcpy(out, src, static_cast<size_t>(count));
    return out + count;
}

// 'f': integer digits, the point and `prec` fraction digits. Returns the end of the text;
// fraction zeros past the exact digits go to nz1.
char* formatFixed(_Pft* px, Expansion& x, int prec, char* out) {
    x.round(x.ni + prec);
    if (x.ni == 0) {
        *out++ = '0';
    } else {
        out = put(out, x.d, x.ni);
    }
    if (prec > 0 || (px->flags & kPftHash)) {
        *out++ = '.';
    }
    const int have = x.n - x.ni;
    out = put(out, x.d + x.ni, have);
    px->nz1 = prec - have;
    return out;
}

// 'e': one digit, the point, `prec` digits; the exponent goes to s as the n2 text. Returns
// the end of the mantissa text.
char* formatExp(_Pft* px, Expansion& x, int prec, char* out, int* exp10) {
    int first = x.firstNonZero();
    int e10 = 0;
    if (first >= 0) {
        x.round(first + prec + 1);
        first = x.firstNonZero();
        e10 = x.ni - 1 - first;
    } else {
        first = 0; // zero: no digits at all
    }
    *out++ = static_cast<char>(first < x.n ? x.d[first] : '0');
    if (prec > 0 || (px->flags & kPftHash)) {
        *out++ = '.';
    }
    int have = x.n - first - 1;
    if (have < 0) {
        have = 0;
    }
    if (have > prec) {
        have = prec;
    }
    out = put(out, x.d + first + 1, have);
    px->nz1 = prec - have;
    *exp10 = e10;
    return out;
}

char* putExponent(char* out, u8 code, int e10) {
    *out++ = (code == 'E' || code == 'G') ? 'E' : 'e';
    *out++ = e10 < 0 ? '-' : '+';
    if (e10 < 0) {
        e10 = -e10;
    }
    char tmp[4];
    int len = 0;
    do {
        tmp[len++] = static_cast<char>('0' + e10 % 10);
        e10 /= 10;
    } while (e10 != 0);
    if (len < 2) {
        tmp[len++] = '0';
    }
    while (len > 0) {
        *out++ = tmp[--len];
    }
    return out;
}

// Drops the fraction's trailing zeros, and the point when nothing follows it.
char* trimZeros(_Pft* px, char* begin, char* out) {
    px->nz1 = 0;
    char* point = static_cast<char*>(std::memchr(begin, '.', static_cast<size_t>(out - begin)));
    if (point == nullptr) {
        return out;
    }
    while (out > point + 1 && out[-1] == '0') {
        out--;
    }
    if (out == point + 1) {
        out--;
    }
    return out;
}

} // namespace

void _Ldtob(_Pft* px, u8 code) {
    const f64 value = px->v.d;
    const bool negative = std::bit_cast<u64>(value) >> 63 != 0;
    const bool upper = code == 'E' || code == 'G';
    char* s = px->s;

    px->n0 = 0;
    if (negative) {
        s[px->n0++] = '-';
    } else if (px->flags & kPftPlus) {
        s[px->n0++] = '+';
    } else if (px->flags & kPftSpace) {
        s[px->n0++] = ' ';
    }
    px->nz0 = px->n1 = px->nz1 = px->n2 = px->nz2 = 0;

    char* const begin = s + px->n0;
    char* out = begin;

    const u64 bits = std::bit_cast<u64>(value);
    if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) {
        const bool nan = (bits & 0x000FFFFFFFFFFFFFull) != 0;
        out = put(out, nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3);
        px->n1 = static_cast<s32>(out - begin);
        return; // never zero-filled
    }

    Expansion x;
    x.init(value);
    const int prec = px->prec < 0 ? 6 : px->prec;
    int e10 = 0;

    switch (code) {
    case 'f':
        out = formatFixed(px, x, prec, out);
        px->n1 = static_cast<s32>(out - begin);
        break;
    case 'e':
    case 'E':
        out = formatExp(px, x, prec, out, &e10);
        px->n1 = static_cast<s32>(out - begin);
        px->n2 = static_cast<s32>(putExponent(out, code, e10) - out);
        break;
    default: { // 'g', 'G'
        const int p = prec == 0 ? 1 : prec;
        formatExp(px, x, p - 1, out, &e10);
        if (e10 < p && e10 >= -4) {
            x.init(value);
            out = formatFixed(px, x, p - 1 - e10, out);
            if (!(px->flags & kPftHash)) {
                out = trimZeros(px, begin, out);
            }
            px->n1 = static_cast<s32>(out - begin);
        } else {
            x.init(value);
            out = formatExp(px, x, p - 1, out, &e10);
            if (!(px->flags & kPftHash)) {
                out = trimZeros(px, begin, out);
            }
            px->n1 = static_cast<s32>(out - begin);
            px->n2 = static_cast<s32>(putExponent(out, code, e10) - out);
        }
        break;
    }
    }

    if ((px->flags & (kPftZero | kPftMinus)) == kPftZero) {
        const s32 fill = px->width - (px->n0 + px->n1 + px->nz1 + px->n2);
        if (fill > 0) {
            px->nz0 = fill;
        }
    }
}

} // namespace sdk
