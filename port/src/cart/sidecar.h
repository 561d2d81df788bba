#pragma once
// What the two converter sidecars share (pcmodels.h: model files, pccg.h: background and
// stand-tile files): finding a blob and its manifest for the cartridge's region, loading the
// blob into the cartridge window, the manifest's rows, and pointing file-table rows at them.
//
// A manifest is text, one row per line (CR, LF or both end a line): a name, a comma, a
// decimal byte offset into the blob, a comma, a decimal byte size. Empty lines, lines with
// fewer than two commas and lines whose numbers are not plain decimal numbers (such as the
// optional header "name,offset,size") are skipped. Rows keep their file order.
#include <cstddef>
#include <cstdint>

#include "types.h"

constexpr u32 SIDECAR_NAME_LEN = 64; // a row's name: at most 63 characters and the terminator

struct SidecarRow {
    char name[SIDECAR_NAME_LEN]; // cut to 63 characters
    u32 offset;
    u32 size;
};

// The sidecar folders' region name for the cartridge header's country byte (offset 0x3E):
// "jpn-final", "pal-final" or "ntsc-final"; null for any other byte.
const char* sidecarRegionName(const u8* romImg);

// Parses `len` bytes of manifest text into at most `maxRows` rows and returns how many.
// `*overflow` (when given) tells whether another row followed the last one kept.
s32 sidecarParseManifest(const char* text, size_t len, SidecarRow* rows, s32 maxRows, int* overflow);

// One sidecar kind's fixed texts and limits.
struct SidecarKind {
    const char* tag;         // log prefix and folder stem: "pcmodels" / "pccg"
    const char* blobName;    // "pcmodels.bin" / "pccg.bin"
    const char* notFoundFmt; // warning when the blob is not found; %s is its relative path
    const char* patchedFmt;  // info line when every row matched; %d the count
    s32 maxRows;
    bool kelmRows; // rows named "kelm-..." are blobs found by name, not file-table files
};

// One sidecar's state. Rows live in the caller's fixed pool of kind->maxRows entries.
struct Sidecar {
    const SidecarKind* kind;
    SidecarRow* rows;
    char blobPath[1024] = {};
    char manifestPath[1024] = {};
    u32 reserved = 0; // the blob's size, 0 when it was not found
    uintptr_t base = 0;
    s32 count = 0;
    bool loaded = false;
    bool patched = false;
};

// Forgets everything, then finds blob and manifest for the image's region in "$S/", "$E/"
// and "./". Returns and remembers the blob's size, or 0 (with the reason logged).
u32 sidecarReserve(Sidecar& sc, const u8* romImg);

// Reads the reserved blob to host address `at` (a cartridge address) and parses its
// manifest. 1 when loaded.
int sidecarLoad(Sidecar& sc, uintptr_t at);

// Points the file-table rows named by the manifest at the loaded blob; once.
void sidecarPatch(Sidecar& sc);

// The loaded row of exactly `name`, or null.
const SidecarRow* sidecarFind(const Sidecar& sc, const char* name);
