#pragma once
// Mod patches applied in memory to the base ROM: VCDIFF (as xdelta3 writes it), BPS and IPS.
// Pure functions: base image and patch in, new image or a reason out; nothing touches disk.
// A VCDIFF output of 8 MiB or more is sized from its windows' headers; a few short-lived
// helper threads make its pages present ahead of the decoding and check its windows'
// checksums behind it.
#include "types.h"

enum rompatchkind {
    ROMPATCH_NONE = 0,
    ROMPATCH_XDELTA = 1,
    ROMPATCH_BPS = 2,
    ROMPATCH_IPS = 3,
};

// Largest image a VCDIFF or BPS patch may produce (IPS never grows the image).
constexpr u32 kRomPatchMaxOutput = 0x10000000;

// The kind of patch its first bytes announce; ROMPATCH_NONE for 3 bytes or fewer or an
// unknown start.
s32 rompatchIdentify(const u8* head, u32 len);

// 1 when the file name ends in ".xdelta", ".vcdiff", ".bps" or ".ips" (any case).
s32 rompatchIsPatchName(const char* name);

// "xdelta", "bps", "ips", or "unknown".
const char* rompatchKindName(s32 kind);

// Applies patch to rom. Success: the kind (1 to 3), *out a malloc'd image the caller frees,
// *outlen its length. Failure: -1, *out null, the reason in err (cut to errlen - 1
// characters; err may be null). Hostile patches fail; they never read or write outside a
// buffer.
s32 rompatchApply(const u8* rom, u32 romlen, const u8* patch, u32 patchlen, u8** out, u32* outlen, char* err,
                  u32 errlen);

// The VCDIFF decoder behind rompatchApply: 1 on success, -1 with a reason.
s32 applyXdelta(const u8* rom, u32 romlen, const u8* patch, u32 patchlen, u8** out, u32* outlen, char* err,
                u32 errlen);

// The output bytes the last VCDIFF decoding asked to have made present ahead of its decoder: what
// a declared size cost beyond the pages written (the rest of the buffer is never touched).
u64 rompatchPresentAsked(void);
