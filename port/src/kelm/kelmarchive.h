#pragma once
// 7z archives read through the LZMA SDK: listing, finding an entry, and extraction in one pass
// in archive order. Single-coder LZMA and LZMA2 blocks are decoded as a stream through a 1 MiB
// window and stop as soon as their last wanted entry is written; other blocks (filter chains
// such as BCJ and BCJ2) are decoded whole by the SDK. Every call opens and closes its archive;
// the headers are read under a memory bound (16 MiB a block, 64 MiB in all), so an archive
// whose headers declare more is refused at opening, before anything of it is decoded.
#include <atomic>

#include "types.h"

// Answers non-zero for an entry to extract.
typedef int (*kelmarchivefilter)(const char* name, void* ctx);
// Called for each file entry that has a usable name, with its unpacked size.
typedef void (*kelmarchivelistfn)(const char* name, u64 size, void* ctx);

// Progress of the current (or last) extraction, reset when one starts: total = wanted
// entries, done = entries written so far. Written by the extracting thread, read by any.
extern std::atomic<int> g_ArchiveProgressDone;
extern std::atomic<int> g_ArchiveProgressTotal;

// 1 when path has at least 4 characters and ends in ".7z" (any case).
int kelmArchiveIsSupported(const char* path);

// 1 when the archive opens and an entry's name contains needle (ASCII letters without regard to
// case, "/" equal to "\"); an empty needle matches the first entry with a usable name.
int kelmArchiveFindEntry(const char* path, const char* needle);

// Calls fn for every entry that is not a folder and has a usable name, in archive order; the
// count, or -1 when the path is not a supported archive or does not open.
int kelmArchiveList(const char* path, kelmarchivelistfn fn, void* ctx);

// Writes every entry that filter accepts and whose name is safe to destDir/name (destDir and
// folders created). Link entries are never written. The number of files written, or -1 when
// the path is not a supported archive, does not open, or a block fails to decode.
int kelmArchiveExtractMatching(const char* path, const char* destDir, kelmarchivefilter filter, void* ctx);

// The same for archives from untrusted hands: every block that would unpack to more than
// maxBlockBytes is refused (as a failed block, before decoding anything of it; 0 sets no
// limit), and an entry that cannot be decoded or written fails its block, whatever its coders.
int kelmArchiveExtractLimited(const char* path, const char* destDir, kelmarchivefilter filter, void* ctx,
                              u64 maxBlockBytes);

void kelmArchiveGetProgress(int* done, int* total);

// Why the last call on this thread failed (the archive refused at opening, the entry or block
// that would not decode); "" after a success. Entry names in it are as stored, not escaped.
const char* kelmArchiveLastError(void);

// Refusals a user can act on, in the words every archive reader uses for them.
constexpr const char kArchiveCutShort[] = "the archive is cut short";
constexpr const char kArchiveEncrypted[] = "encrypted archives are not supported";
// What the last archive that did not open on this thread was: its last error is then the
// matching text above as it stands.
enum kelmarchivecause { KELMARCHIVE_OTHER = 0, KELMARCHIVE_CUT_SHORT = 1, KELMARCHIVE_ENCRYPTED = 2 };
int kelmArchiveLastCause(void);

// What an archive holds, counting every file entry, named or not (for the callers' caps).
struct kelmarchivesurvey {
    u32 files;           // entries that are not folders
    u64 total;           // the sum of their sizes
    u64 largestEntry;    // the largest of them
    u64 largestBlock;    // the largest unpacked size of a block
    u64 blocksTotal;     // the unpacked sizes of all blocks together
    u32 encryptedBlocks; // blocks behind a password (the AES coder): they cannot be decoded
};
// 0 with the survey, or -1 when the path is not a supported archive or does not open.
int kelmArchiveSurvey(const char* path, kelmarchivesurvey* out);

// Unpacked bytes the decoders produced in the last extraction (diagnostics).
u64 kelmArchiveDecodedBytes(void);
