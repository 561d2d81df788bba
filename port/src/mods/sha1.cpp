// SHA-1 (FIPS 180).
#include "mods/sha1.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The count must stay between 1 and 31: a count of 0 would shift right by 32, which is undefined
// for a 32-bit value. The callers here pass 1, 5 and 30.
u32 rol(u32 x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Folds exactly 64 bytes at p into the five chaining words; nbytes and buflen are left to the
// caller.
void block(sha1Ctx* c, const u8* p) {
    u32 w[80];
    for (int i = 0; i < 16; i++) {
        // Words are read big-endian whatever the host. The casts come before the shifts because a
        // byte of 0x80 or more, promoted to int, would not fit after a shift by 24.
        w[i] = static_cast<u32>(p[4 * i]) << 24 | static_cast<u32>(p[4 * i + 1]) << 16 |
               static_cast<u32>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    }
    for (int i = 16; i < 80; i++) {
        w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    u32 a = c->h[0], b = c->h[1], d = c->h[3], e = c->h[4], cc = c->h[2];
    for (int i = 0; i < 80; i++) {
        u32 f, k;
        if (i < 20) {
            f = (b & cc) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ cc ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & cc) | (b & d) | (cc & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ cc ^ d;
            k = 0xCA62C1D6;
        }
        // t needs all five old values, so it is computed before they move down one place. The u32
        // sum wraps modulo 2^32, as the algorithm requires.
        const u32 t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = cc;
        cc = rol(b, 30);
        b = a;
        a = t;
    }
    // Added to the old state rather than replacing it, which chains each block to those before it.
    c->h[0] += a;
    c->h[1] += b;
    c->h[2] += cc;
    c->h[3] += d;
    c->h[4] += e;
}

} // namespace

void sha1Init(sha1Ctx* c) {
    c->h[0] = 0x67452301;
    c->h[1] = 0xEFCDAB89;
    c->h[2] = 0x98BADCFE;
    c->h[3] = 0x10325476;
    c->h[4] = 0xC3D2E1F0;
    c->nbytes = 0;
    c->buflen = 0;
}

// Input may be split across calls at any point without changing the digest, since a partial block
// waits in buf. With 60 bytes waiting and 10 arriving, 4 complete the block and 6 stay. Between
// calls buflen is below 64.
void sha1Update(sha1Ctx* c, const void* data, u32 len) {
    const u8* p = static_cast<const u8*>(data);
    c->nbytes += len;
    while (len > 0) {
        const u32 take = std::min<u32>(64 - c->buflen, len);
        memcpy(c->buf + c->buflen, p, take);
        c->buflen += take;
        p += take;
        len -= take;
        if (c->buflen == 64) {
            block(c, c->buf);
            c->buflen = 0;
        }
    }
}

void sha1Final(sha1Ctx* c, u8 out[20]) {
    // Taken before padding, because the padding goes through sha1Update and raises nbytes too.
    const u64 bits = c->nbytes * 8;
    const u8 pad = 0x80;
    const u8 zero = 0;
    const u64 keep = c->nbytes;
    sha1Update(c, &pad, 1);
    // Leaves 8 bytes for the length. A 3-byte message has 4 bytes after the 0x80 and gets 52
    // zeros; with 60 bytes waiting, the zeros first fill and hash that block, then run to 56 in
    // the next.
    while (c->buflen != 56) {
        sha1Update(c, &zero, 1);
    }
    u8 len[8];
    for (int i = 0; i < 8; i++) {
        len[i] = static_cast<u8>(bits >> (56 - 8 * i));
    }
    sha1Update(c, len, 8);
    // Only the count is restored. The chaining words now include the padding, so the context needs
    // sha1Init before another message.
    c->nbytes = keep;
    for (int i = 0; i < 5; i++) {
        out[4 * i] = static_cast<u8>(c->h[i] >> 24);
        out[4 * i + 1] = static_cast<u8>(c->h[i] >> 16);
        out[4 * i + 2] = static_cast<u8>(c->h[i] >> 8);
        out[4 * i + 3] = static_cast<u8>(c->h[i]);
    }
}

int sha1File(const char* path, u8 out[20]) {
    FILE* f = path ? fopen(path, "rb") : nullptr;
    if (!f) {
        return -1;
    }
    sha1Ctx c;
    sha1Init(&c);
    std::vector<u8> piece(64 * 1024);
    size_t got;
    while ((got = fread(piece.data(), 1, piece.size(), f)) > 0) {
        sha1Update(&c, piece.data(), static_cast<u32>(got));
    }
    // fread returns 0 both at the end and on an error, so the stream is asked which it was, before
    // fclose ends its life.
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        return -1;
    }
    sha1Final(&c, out);
    return 0;
}

void sha1Hex(const u8 in[20], char out[41]) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 20; i++) {
        out[2 * i] = kDigits[in[i] >> 4];
        out[2 * i + 1] = kDigits[in[i] & 15];
    }
    out[40] = '\0';
}
