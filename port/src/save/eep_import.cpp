// Imports of foreign save files, and the region checks they share with the loader.
#include "save/eep_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/fs.h"
#include "base/system.h"
#include "save/eep_file.h"
#include "save/eep_layout.h"

namespace {

constexpr char kDexMagic[] = "123-456-STD";
constexpr size_t kDexMagicLen = 11;
constexpr size_t kDexPakOffset = 0x1040;
constexpr size_t kDexPageBytes = 256;
constexpr size_t kDexPages = 128;
constexpr size_t kDexMinBytes = kDexPakOffset + kDexPageBytes * kDexPages; // 36,928
constexpr size_t kDexMaxBytes = 1 << 20;
constexpr size_t kDexNotes = 16;
constexpr size_t kDexNoteBytes = 32;
constexpr u8 kDexNoteTag[4] = {0x3B, 0xAD, 0xD1, 0xE5};
constexpr u32 kDexFirstDataPage = 5;
constexpr u32 kDexLastPage = 127;
constexpr u32 kDexChainEnd = 1;
static_assert(kDexMinBytes == 36928);

constexpr size_t kPathSize = 1100;
constexpr size_t kTmpSize = 4096 + 8;

// The save the last import made but could not put in the file's place.
u8 s_keptImage[EEP_FILE_BYTES];
bool s_kept = false;
const char* s_unusableDump = nullptr;

void writeU32(u8* p, u32 v) {
    memcpy(p, &v, 4);
}

// Up to `cap` bytes of the file; false when it cannot be opened or read. `size` is the
// length read (a longer file reads as `cap` bytes and sets `longer`).
bool readFileBytes(const char* path, size_t cap, std::vector<u8>& out, bool* longer) {
    const char* why = nullptr;
    const int fd = fsOpenRegular(path, &why);
    if (fd < 0) {
        return false;
    }
    out.assign(cap + 1, 0);
    size_t got = 0;
    bool ok = true;
    while (got < cap + 1) {
        const ssize_t n = read(fd, out.data() + got, cap + 1 - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (longer) {
        *longer = got > cap;
    }
    out.resize(got > cap ? cap : got);
    return ok;
}

bool startsWithDexMagic(const char* path) {
    const char* why = nullptr;
    const int fd = fsOpenRegular(path, &why);
    if (fd < 0) {
        return false;
    }
    char head[kDexMagicLen];
    const ssize_t n = read(fd, head, sizeof head);
    close(fd);
    return n == static_cast<ssize_t>(kDexMagicLen) && memcmp(head, kDexMagic, kDexMagicLen) == 0;
}

// The low byte of a page's big-endian entry in the page table (page 1) is the next page.
u32 nextPage(const u8* pak, u32 page) {
    return pak[kDexPageBytes + 2 * page + 1];
}

bool dexPageUsable(u32 page) {
    return page >= kDexFirstDataPage && page <= kDexLastPage;
}

// The pages of the game's note, or a reason why there are none.
const char* findNotePages(const u8* pak, u32* first, u32* second) {
    const u8* notes = pak + 3 * kDexPageBytes;
    bool found = false;
    for (size_t i = 0; i < kDexNotes && !found; i++) {
        const u8* note = notes + i * kDexNoteBytes;
        const u32 page = (static_cast<u32>(note[6]) << 8) | note[7];
        if (memcmp(note, kDexNoteTag, sizeof kDexNoteTag) == 0 && dexPageUsable(page)) {
            *first = page;
            found = true;
        }
    }
    if (!found) {
        return "no Quillfern note in the pak";
    }
    const u32 next = nextPage(pak, *first);
    if (next == kDexChainEnd) {
        return "Quillfern note is not 2 pages";
    }
    if (!dexPageUsable(next) || nextPage(pak, next) != kDexChainEnd) {
        return "bad inode chain";
    }
    *second = next;
    return nullptr;
}

// The DexDrive import; an unusable dump is not logged here but its reason handed back. A
// save taken out of the dump that could not replace it (no backup, or the write failed) is
// handed back in `left`, and `leftMade` is set.
s32 importDexDrive(const char* path, const char** unusable, u8* left, bool* leftMade) {
    *unusable = nullptr;
    *leftMade = false;
    if (!path || !startsWithDexMagic(path)) {
        return 0;
    }
    std::vector<u8> dump;
    const char* reason = nullptr;
    u32 first = 0;
    u32 second = 0;
    if (!readFileBytes(path, kDexMaxBytes, dump, nullptr)) {
        reason = "cannot be read";
    } else if (dump.size() < kDexMinBytes) {
        reason = "truncated (no full 32 KB pak)";
    } else {
        reason = findNotePages(dump.data() + kDexPakOffset, &first, &second);
    }
    if (reason) {
        *unusable = reason;
        return 0;
    }
    u8 image[EEP_FILE_BYTES] = {};
    const u8* pak = dump.data() + kDexPakOffset;
    memcpy(image, pak + first * kDexPageBytes, kDexPageBytes);
    memcpy(image + kDexPageBytes, pak + second * kDexPageBytes, kDexPageBytes);

    memcpy(left, image, sizeof image); // until the extracted save is in place
    *leftMade = true;
    char backup[kPathSize];
    const int b = eepBackupFile(path, "dexdrive", backup, sizeof backup);
    if (b == -1) {
        sysLogPrintf(LOG_ERROR, "eep: cannot write backup %s; DexDrive save left unconverted", backup);
        return 0;
    }
    if (b == -2) {
        sysLogPrintf(LOG_ERROR, "eep: short write on backup %s; DexDrive save left unconverted", backup);
        return 0;
    }
    char tmp[kTmpSize];
    const int w = eepReplaceFile(path, image, sizeof image, tmp, sizeof tmp);
    if (w != EEP_REPLACED) {
        sysLogPrintf(LOG_ERROR, "eep: cannot write %s; backup kept at %s", path, backup);
        if (w == EEP_RENAME_FAILED) {
            unlink(tmp);
        }
        return 0;
    }
    *leftMade = false;
    sysLogPrintf(LOG_INFO, "eep: extracted Quillfern save from DexDrive dump (backup %s)", backup);
    return 1;
}

// Converts the regions whose checksums are stored in the console's byte order; the number
// converted.
s32 convertRegions(u8* image) {
    s32 converted = 0;
    for (int r = 0; r < EEP_REGIONS; r++) {
        const EepRegion& reg = kEepRegions[r];
        u8* p = image + reg.offset;
        u32 s1, s2, c1, c2;
        eepStoredSums(p, &s1, &s2);
        eepComputedSums(p, reg.size, &c1, &c2);
        if (s1 == c1 && s2 == c2) {
            continue;
        }
        if (__builtin_bswap32(s1) != c1 || __builtin_bswap32(s2) != c2) {
            continue;
        }
        writeU32(p, c1);
        writeU32(p + 4, c2);
        if (r > 0) {
            const u8 hi = p[EEP_OPTIONS_OFFSET];
            p[EEP_OPTIONS_OFFSET] = p[EEP_OPTIONS_OFFSET + 1];
            p[EEP_OPTIONS_OFFSET + 1] = hi;
            eepRestoreSums(p, reg.size);
        }
        converted++;
    }
    return converted;
}

} // namespace

s32 qfEepImportDexDriveSave(const char* path) {
    const char* unusable = nullptr;
    u8 left[EEP_FILE_BYTES];
    bool leftMade = false;
    const s32 r = importDexDrive(path, &unusable, left, &leftMade);
    if (unusable) {
        sysLogPrintf(LOG_ERROR, "eep: %s looks like a DexDrive dump but is unusable (%s); left untouched",
                     path, unusable);
    }
    return r;
}

s32 qfEepImportEmulatorSave(const char* path) {
    s_kept = false;
    s_unusableDump = nullptr;
    if (!path) {
        return 0;
    }
    // A save taken out of a dump that could not replace it is played as this import would
    // have left it in the file: converted, in memory.
    bool dumpLeft = false;
    importDexDrive(path, &s_unusableDump, s_keptImage, &dumpLeft);
    if (s_unusableDump) {
        return 0;
    }
    if (dumpLeft) {
        convertRegions(s_keptImage);
        s_kept = true;
        return 0;
    }
    std::vector<u8> bytes;
    bool longer = false;
    if (!readFileBytes(path, EEP_FILE_BYTES, bytes, &longer) || longer || bytes.size() != EEP_FILE_BYTES) {
        return 0;
    }
    u8 image[EEP_FILE_BYTES];
    memcpy(image, bytes.data(), sizeof image);
    const s32 converted = convertRegions(image);
    if (converted == 0) {
        return 0;
    }
    memcpy(s_keptImage, image, sizeof image); // until the converted file is in place
    s_kept = true;
    char backup[kPathSize];
    const int b = eepBackupFile(path, "emulator", backup, sizeof backup);
    if (b == -1) {
        sysLogPrintf(LOG_ERROR, "eep: cannot write backup %s; save left unconverted", backup);
        return 0;
    }
    if (b == -2) {
        sysLogPrintf(LOG_ERROR, "eep: backup %s incomplete (disk full?); save left unconverted", backup);
        return 0;
    }
    char tmp[kTmpSize];
    const int w = eepReplaceFile(path, image, sizeof image, tmp, sizeof tmp);
    if (w == EEP_TEMP_OPEN_FAILED) {
        sysLogPrintf(LOG_ERROR, "eep: cannot write %s; backup kept at %s", tmp, backup);
        return 0;
    }
    if (w == EEP_TEMP_WRITE_FAILED) {
        sysLogPrintf(LOG_ERROR, "eep: converted save write failed; original and backup %s kept", backup);
        return 0;
    }
    if (w == EEP_RENAME_FAILED) {
        sysLogPrintf(LOG_ERROR, "eep: cannot replace %s; converted copy at %s, backup %s", path, tmp, backup);
        return 0;
    }
    s_kept = false;
    sysLogPrintf(LOG_INFO, "eep: imported emulator save (%d regions converted, backup %s)", converted,
                 backup);
    return converted;
}

const u8* eepImportKeptImage(void) {
    return s_kept ? s_keptImage : nullptr;
}

const char* eepImportUnusableDump(void) {
    return s_unusableDump;
}
