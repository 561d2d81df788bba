#pragma once
// CAFF containers of the remastered edition: one file read whole, its sections, names and file
// records, and the blobs they point at. Nothing inside the blobs is interpreted here.
#include <cstddef>

#include "types.h"

struct KlSect {
    char name[32]; // at most 31 characters kept
    size_t off;    // file offset of the section's data
    size_t size;   // length of the section's data
};

struct KlFile {
    u32 name;  // index into the names
    u32 start; // offset inside its section
    u32 size;
    u8 sect; // 1-based; 0 or above nsect: no section
};

// A loaded container; owns d and files. Read-only after klcaffOpen.
struct KlCaff {
    u8* d;
    size_t len;
    u32 na;
    u32 nf;
    u32 nsect;
    size_t namesTab;  // file offset of the table of name offsets
    size_t labels;    // file offset of the name strings
    size_t labelsLen; // length of the name strings area
    KlSect sects[64];
    KlFile* files;
};

// Reads and checks the container at path. 1, or 0 with the record zeroed and owning nothing.
int klcaffOpen(KlCaff* c, const char* path);
// The same on bytes already in memory (copied); for readers of embedded data and the fuzzers.
int klcaffOpenMem(KlCaff* c, const u8* data, size_t len);
// Frees what the record owns and zeroes it; safe on a zeroed record.
void klcaffFree(KlCaff* c);
// The big-endian u32 at a file offset when its four bytes lie inside the file, else 0 and out
// untouched.
int klcaffU32(const KlCaff* c, size_t off, u32* out);
// The bytes of file record fi and their length, or null (no section, out of the file, or fi
// at or above nf).
const u8* klcaffBlob(const KlCaff* c, u32 fi, size_t* outLen);
// The section name of file record fi; "" when it has no section.
const char* klcaffSectName(const KlCaff* c, u32 fi);
// The name string of name index a, or null.
const char* klcaffName(const KlCaff* c, u32 a);
// The blob of the first file record (record order) whose section is called sect; null with
// length 0 when there is none.
const u8* klcaffPool(const KlCaff* c, const char* sect, size_t* outLen);
// The whole data of the first section called sect when all of it lies inside the file; null
// with length 0 when there is none or it runs past the end.
const u8* klcaffSection(const KlCaff* c, const char* sect, size_t* outLen);
// Where the section data ends by the section table (the file length or less in a whole file,
// more in one cut short).
u64 klcaffSectionsEnd(const KlCaff* c);
