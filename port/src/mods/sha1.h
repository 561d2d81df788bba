#pragma once
// SHA-1 as published in FIPS 180, for the mod stamp that ties a mod to the user's base
// cartridge image.
#include "types.h"

struct sha1Ctx {
    u32 h[5];
    u64 nbytes;
    u8 buf[64];
    u32 buflen;
};

void sha1Init(sha1Ctx* c);
void sha1Update(sha1Ctx* c, const void* data, u32 len);
void sha1Final(sha1Ctx* c, u8 out[20]);
// The digest of a whole file, read in 64 KiB pieces; 0, or -1 when it cannot be opened or a
// read fails.
int sha1File(const char* path, u8 out[20]);
// 40 lowercase hexadecimal digits and a terminating zero.
void sha1Hex(const u8 in[20], char out[41]);
