#pragma once
// Mod archives: a ".zip" (read here: central directory, stored and deflated entries) or a ".7z"
// (through the 7z reader) unpacked into a work folder under caps on entries and sizes, with
// unsafe names skipped and nothing written outside the folder or through a link; then the
// search for the one patch, ROM or prepared mod folder inside. Runs on the calling thread.
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr uint32_t kModArchiveMaxEntries = 512;
constexpr uint32_t kModArchiveEntryCap = 0x2000000; // 32 MiB per entry
constexpr uint32_t kModArchiveTotalCap = 0x8000000; // 128 MiB unpacked in all
constexpr uint32_t kModArchiveDirCap = 0x1000000;   // 16 MiB of ZIP central directory
constexpr size_t kModArchiveNameMax = 512;          // names must be shorter

// One ZIP entry being extracted.
struct zEntry {
    char name[kModArchiveNameMax];
    uint16_t method;
    uint32_t csize;
    uint32_t usize;
    uint32_t crc;
    uint32_t localOfs;
    uint64_t dataOfs; // where its compressed bytes start (after the local header)
    int isDir;
};

// The 7z listing tally.
struct sevenZTally {
    uint32_t count;
    uint64_t total;
    uint32_t overEntry;
    char overName[kModArchiveNameMax];
};

// Candidates found by the search; only the first 8 are stored.
struct maCandList {
    int n;
    int kind[8]; // 1 a file, 2 a prepared mod folder
    char path[8][1024];
};

typedef int (*modarchiveiscandidatefn)(const char* name, void* arg);

// Entries an extraction skipped for their names: those with a character outside printable
// ASCII, and those unsafe for another reason (a ".." part, a colon, a device name ...).
struct maSkipped {
    uint32_t nonAscii;
    uint32_t unsafe;
};

// 1 for a name ending in ".zip" (at least 5 characters) or ".7z" (at least 4), any case.
int modArchiveIsSupported(const char* path);

// Extracts every safe entry of the archive into destDir (created with its parents). The number
// of files written (0 for an empty ZIP), or -1 (or the 7z layer's negative result) with a
// reason in reason (cut to reasonN). Entries already written stay on failure. The entries
// skipped for their names are counted into `skipped` when given.
int modArchiveExtract(const char* path, const char* destDir, char* reason, size_t reasonN,
                      maSkipped* skipped = nullptr);

// Looks below root for exactly one candidate: 1 a file that isCandidate accepts, 2 a prepared
// mod folder (holding ".import/mod.json"), its path in out; 0 with a reason in why otherwise.
// When nothing is found and the extraction skipped entries for their names (`skipped`), the
// reason says how many and asks for them to be renamed.
int modArchiveFindCandidate(const char* root, modarchiveiscandidatefn isCandidate, void* arg, char* out,
                            size_t outN, char* why, size_t whyN, const maSkipped* skipped = nullptr);

// Helpers, exposed for their tests.
void maReason(char* reason, size_t reasonN, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int maNameIsSafe(const char* name);
