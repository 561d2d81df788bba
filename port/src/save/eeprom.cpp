// The save memory backed by a file. A file at the save's path that is not a save is moved
// aside, never written over; a file that could not be converted or moved, and anything there
// that is no regular file (a folder, a named pipe), is left alone for the whole run (the game
// plays on with the image in memory).
#include "save/eeprom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/fs.h"
#include "base/system.h"
#include "save/eep_file.h"
#include "save/eep_import.h"
#include "save/eep_layout.h"
#include "save/eep_legacy.h"
#include "save/eeprom_testhooks.h"

static_assert(EEPROM_BYTES == EEP_FILE_BYTES);

namespace {

constexpr size_t kPathSize = 1100;
constexpr size_t kTmpSize = 4096 + 8; // beside a linked save's target, whose name may be longer
constexpr s32 kSlotsBlock = 4;
constexpr s32 kSlotsBytes = 480;

std::mutex s_lock;
u8 s_image[EEPROM_BYTES];
bool s_loaded = false;
char s_path[kPathSize];
bool s_testPath = false;
// Set when the file at the path must survive this run untouched.
const char* s_keepReason = nullptr;
bool s_keepLogged = false;
// The length of a save of another size than 2,048 bytes, until a copy of it as found is kept.
long long s_foundSize = -1;

// Reads up to 2,048 bytes of the file at s_path when it is a save (a shorter file reads as
// zeros past its end, a longer one as its first 2,048 bytes); otherwise the reason it is not.
// `size` is the file's length.
const char* readSave(u8* out, long long* size) {
    *size = -1;
    const char* why = nullptr;
    const int fd = fsOpenRegular(s_path, &why);
    if (fd < 0) {
        return "cannot be opened";
    }
    struct stat st;
    if (fstat(fd, &st) == 0) {
        *size = static_cast<long long>(st.st_size);
    }
    u8 buf[EEPROM_BYTES] = {};
    size_t got = 0;
    bool failed = false;
    while (got < sizeof buf) {
        const ssize_t n = read(fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (failed) {
        return "cannot be read";
    }
    // A blank chip (all zeros) is a fresh save, not a stranger's file.
    bool blank = true;
    for (size_t i = 0; i < EEPROM_BYTES && blank; i++) {
        blank = buf[i] == 0;
    }
    if (!blank && !eepImageLooksLikeSave(buf)) {
        return "no region's checksums hold";
    }
    memcpy(out, buf, EEPROM_BYTES);
    return nullptr;
}

void loadLocked() {
    if (s_loaded) {
        return;
    }
    s_loaded = true;
    s_foundSize = -1;
    if (!s_testPath) {
        snprintf(s_path, sizeof s_path, "%s", sysResolvePath("$S/tamro.eep"));
    }
    // Only a regular file is a save: anything else there (a folder, a named pipe, a socket, a
    // device) is never opened to wait on it, moved or replaced.
    const char* why = nullptr;
    const int fd = fsOpenRegular(s_path, &why);
    if (fd >= 0) {
        close(fd);
    }
    if (fd == -2) {
        memset(s_image, 0, sizeof s_image);
        sysLogPrintf(
            LOG_ERROR,
            "eeprom: %s cannot be read (%s); it is left as it is and the save is kept in memory this run",
            s_path, why);
        s_keepReason = "it is not a regular file";
        return;
    }
    qfEepImportEmulatorSave(s_path);
    // A foreign save that could not be converted in place: its progress plays from memory.
    if (const u8* kept = eepImportKeptImage()) {
        memcpy(s_image, kept, sizeof s_image);
        s_keepReason = "its conversion failed";
        return;
    }
    memset(s_image, 0, sizeof s_image);
    // Through a link to a file not made yet, too: the first write makes it.
    struct stat st;
    if (stat(s_path, &st) != 0 && errno == ENOENT) {
        sysLogPrintf(LOG_INFO, "eeprom: no %s yet (fresh save)", s_path);
        return;
    }
    // A memory-card dump the import could not use gets one account, here, of what became of it.
    if ((why = eepImportUnusableDump()) != nullptr) {
        char aside[kPathSize];
        if (eepMoveAside(s_path, "bad", aside, sizeof aside) == 0) {
            sysLogPrintf(
                LOG_ERROR,
                "eep: %s looks like a DexDrive dump but is unusable (%s); moved to %s, starting a fresh "
                "save",
                s_path, why, aside);
            return;
        }
        sysLogPrintf(LOG_ERROR,
                     "eep: %s looks like a DexDrive dump but is unusable (%s); left untouched, and it is not "
                     "written this run",
                     s_path, why);
        s_keepReason = "it is an unusable memory-card dump that could not be moved aside";
        return;
    }
    long long size = -1;
    const char* reason = readSave(s_image, &size);
    if (!reason) {
        sysLogPrintf(LOG_INFO, "eeprom: loaded %s", s_path);
        if (size > 0 && size != EEPROM_BYTES) {
            s_foundSize = size;
            sysLogPrintf(LOG_INFO,
                         "eeprom: %s holds %lld bytes; the save is its first 2,048 (zeros past its end)",
                         s_path, size);
        }
        return;
    }
    memset(s_image, 0, sizeof s_image);
    char aside[kPathSize];
    if (eepMoveAside(s_path, "bad", aside, sizeof aside) == 0) {
        sysLogPrintf(LOG_ERROR,
                     "eeprom: %s is not a save (%lld bytes, %s); moved to %s, starting a fresh save", s_path,
                     size, reason, aside);
        return;
    }
    sysLogPrintf(
        LOG_ERROR,
        "eeprom: %s is not a save (%lld bytes, %s) and cannot be moved aside; it is not written this run",
        s_path, size, reason);
    s_keepReason = "it is not a save and could not be moved aside";
}

// Keeps the file as found before the first write rewrites a save of another length to 2,048
// bytes; false (and nothing written this run) when no copy can be made.
bool keepResizedLocked() {
    if (s_foundSize < 0) {
        return true;
    }
    char backup[kPathSize];
    if (eepBackupFile(s_path, "resized", backup, sizeof backup) != 0) {
        sysLogPrintf(LOG_ERROR, "eeprom: cannot keep %s as found (%lld bytes) in %s", s_path, s_foundSize,
                     backup);
        s_keepReason = "a copy of it as found could not be kept before it is rewritten to 2,048 bytes";
        return false;
    }
    sysLogPrintf(LOG_INFO,
                 "eeprom: %s as found (%lld bytes) is kept as %s before it is rewritten to 2,048 bytes",
                 s_path, s_foundSize, backup);
    s_foundSize = -1;
    return true;
}

// Returns whether the image reached the file.
bool storeLocked() {
    if (!s_keepReason) {
        keepResizedLocked();
    }
    if (s_keepReason) {
        if (!s_keepLogged) {
            s_keepLogged = true;
            sysLogPrintf(LOG_ERROR, "eeprom: not writing %s this run (%s); progress is kept in memory only",
                         s_path, s_keepReason);
        }
        return false;
    }
    char tmp[kTmpSize];
    const int r = eepReplaceFile(s_path, s_image, sizeof s_image, tmp, sizeof tmp);
    if (r == EEP_TEMP_OPEN_FAILED) {
        sysLogPrintf(LOG_ERROR, "eeprom: cannot write %s", s_path);
    } else if (r != EEP_REPLACED) {
        const int cause = errno;
        if (r == EEP_RENAME_FAILED) {
            unlink(tmp);
        }
        sysLogPrintf(LOG_ERROR, "eeprom: cannot write %s (%s); the previous save is kept", s_path,
                     strerror(cause));
    }
    return r == EEP_REPLACED;
}

// The five slots just read: repairs slots of the earlier checksum routine, keeping the file
// as it was under a backup name before the repaired image replaces it.
void migrateSlotsLocked(u8* buf) {
    u8 slots[kSlotsBytes];
    memcpy(slots, buf, sizeof slots);
    const s32 n = qfLegacyCrcMaybeMigrateSlots(slots);
    if (n == 0) {
        return;
    }
    if (!s_keepReason) {
        char backup[kPathSize];
        if (eepBackupFile(s_path, "legacy", backup, sizeof backup) != 0) {
            sysLogPrintf(LOG_ERROR, "eep: cannot write backup %s; the repaired slots stay in memory only",
                         backup);
            s_keepReason = "the backup before repairing its slots failed";
        } else {
            s_foundSize = -1; // the file as found is kept
        }
    }
    memcpy(buf, slots, sizeof slots);
    memcpy(s_image + kSlotsBlock * 8, slots, sizeof slots);
    storeLocked();
    sysLogPrintf(LOG_INFO, "eeprom: D297-migrated %d pre-D284 save slot(s) to current CRC", n);
}

} // namespace

s32 qfEepromRW(s32 block, u8* buf, s32 nbytes, s32 write) {
    const u32 at = static_cast<u32>(block & 0xFF) * 8;
    if (!buf || nbytes < 0 || at + static_cast<u32>(nbytes) > EEPROM_BYTES) {
        return -1;
    }
    std::lock_guard<std::mutex> hold(s_lock);
    loadLocked();
    if (write) {
        memcpy(s_image + at, buf, static_cast<size_t>(nbytes));
        return storeLocked() ? 0 : -1;
    }
    memcpy(buf, s_image + at, static_cast<size_t>(nbytes));
    if ((block & 0xFF) == kSlotsBlock && nbytes == kSlotsBytes) {
        migrateSlotsLocked(buf);
    }
    return 0;
}

void qfEepromStore(void) {
    std::lock_guard<std::mutex> hold(s_lock);
    loadLocked();
    storeLocked();
}

s32 qfEepromKeepCopy(const char* kind, char* name, size_t nameSize) {
    std::lock_guard<std::mutex> hold(s_lock);
    loadLocked();
    snprintf(name, nameSize, "%s", "no file");
    struct stat st;
    if (stat(s_path, &st) != 0) {
        return -1;
    }
    if (eepBackupFile(s_path, kind, name, nameSize) != 0) {
        s_keepReason = "no copy of it as found could be kept before its repair";
        return -1;
    }
    s_foundSize = -1; // the file as found is kept
    return 0;
}

void eepTestUseFile(const char* path) {
    std::lock_guard<std::mutex> hold(s_lock);
    snprintf(s_path, sizeof s_path, "%s", path);
    s_testPath = true;
    s_loaded = false;
    s_keepReason = nullptr;
    s_keepLogged = false;
    s_foundSize = -1;
}
