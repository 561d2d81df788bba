// Replacing writes, exclusive backups and set-aside copies of save files.
#include "save/eep_file.h"
#include "save/eeprom_testhooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/fs.h"

namespace {

// Numbers run from 1 to 99, and number 1 is written without a digit, so a series holds at most 99
// copies of one kind.
constexpr int kLastNumber = 99;
constexpr int kMaxLinks = 40; // as the kernel's own limit on a chain of links
constexpr size_t kPathSize = 4096;

// While this is null, moment() does nothing and a replacing write runs straight through.
void (*s_writeHook)(int) = nullptr;

void moment(int m) {
    if (s_writeHook) {
        s_writeHook(m);
    }
}

// write() may take fewer bytes than asked, so the loop advances by what was accepted and retries
// after a signal. On false, errno holds the cause; a zero length succeeds without writing.
bool writeAll(int fd, const u8* p, size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A zero return sets no errno, so one is supplied here for callers that report the
            // cause.
            if (n == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Flushes the folder holding `path`, so a rename or a new name survives a power cut.
void syncFolderOf(const char* path) {
    char dir[kPathSize];
    snprintf(dir, sizeof dir, "%s", path);
    char* slash = strrchr(dir, '/');
    // For "/save" the slash itself is the folder, so it is kept; cutting there would leave an
    // empty name.
    if (slash == dir) {
        slash[1] = '\0';
    } else if (slash) {
        *slash = '\0';
    } else {
        snprintf(dir, sizeof dir, ".");
    }
    const int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// With path "a.bin" and kind "emulator", number 1 gives "a.bin.emulator.bak" and number 2 gives
// "a.bin.emulator.bak2".
void seriesName(char* name, size_t size, const char* path, const char* kind, int number) {
    if (number < 2) {
        snprintf(name, size, "%s.%s.bak", path, kind);
    } else {
        snprintf(name, size, "%s.%s.bak%d", path, kind, number);
    }
}

bool closeChecked(int fd) {
    return close(fd) == 0;
}

} // namespace

void eepLinkTarget(const char* path, char* out, size_t outSize) {
    std::string at = path;
    for (int hop = 0; hop < kMaxLinks; hop++) {
        struct stat st;
        // A name that does not exist also ends the chain, so a dangling link yields the file it
        // would create.
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (at.size() < outSize) {
                snprintf(out, outSize, "%s", at.c_str());
                return;
            }
            break;
        }
        char link[kPathSize];
        const ssize_t n = readlink(at.c_str(), link, sizeof link);
        // readlink() adds no terminator and cuts long targets silently, so a full buffer counts as
        // failure; this also leaves room for the terminator.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof link) {
            break;
        }
        link[n] = '\0';
        const size_t slash = at.rfind('/');
        // A link "/a/b/save" to "../c/save" becomes "/a/b/../c/save"; an absolute target replaces
        // the whole name.
        at =
            link[0] == '/' || slash == std::string::npos ? std::string(link) : at.substr(0, slash + 1) + link;
    }
    snprintf(out, outSize, "%s", path);
}

int eepReplaceFile(const char* path, const void* data, size_t len, char* tmpName, size_t tmpSize) {
    char target[kPathSize];
    eepLinkTarget(path, target, sizeof target);
    // The temporary file sits in the target's own folder because rename() cannot cross file
    // systems.
    snprintf(tmpName, tmpSize, "%s.tmp", target);
    const char* tmpPath = tmpName;
    const int fd = open(tmpPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return EEP_TEMP_OPEN_FAILED;
    }
    moment(EEP_MOMENT_TEMP_OPEN);
    const u8* bytes = static_cast<const u8*>(data);
    const size_t half = len / 2;
    bool ok = writeAll(fd, bytes, half);
    if (ok) {
        moment(EEP_MOMENT_HALF_WRITTEN);
        ok = writeAll(fd, bytes + half, len - half);
    }
    if (ok) {
        moment(EEP_MOMENT_WRITTEN);
        ok = fsync(fd) == 0;
    }
    // Saved now because close() and unlink() below may overwrite errno.
    int cause = ok ? 0 : errno;
    // The close comes first in the condition so that it runs even after a failed write.
    if (!closeChecked(fd) && ok) {
        ok = false;
        cause = errno;
    }
    if (!ok) {
        unlink(tmpPath);
        errno = cause;
        return EEP_TEMP_WRITE_FAILED;
    }
    moment(EEP_MOMENT_SYNCED);
    // The temporary file stays on failure, and the caller decides: the DexDrive import deletes it,
    // the emulator import keeps it.
    if (rename(tmpPath, target) != 0) {
        return EEP_RENAME_FAILED;
    }
    moment(EEP_MOMENT_RENAMED);
    syncFolderOf(target);
    return EEP_REPLACED;
}

int eepBackupFile(const char* src, const char* kind, char* name, size_t nameSize) {
    int out = -1;
    // Exclusive creation is itself the test for a free name, so no other process can slip in
    // between. Names build on `src` as given, without following links as eepMoveAside does.
    for (int number = 1; number <= kLastNumber && out < 0; number++) {
        seriesName(name, nameSize, src, kind, number);
        out = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out < 0 && errno != EEXIST) {
            return -1;
        }
    }
    if (out < 0) {
        return -1;
    }
    const char* why = nullptr;
    // An unreadable source is found only after the backup exists, so it ends as -2 with the empty
    // backup removed.
    const int in = fsOpenRegular(src, &why);
    bool ok = in >= 0;
    u8 buf[16384];
    while (ok) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            ok = writeAll(out, buf, static_cast<size_t>(n));
        }
    }
    if (in >= 0) {
        close(in);
    }
    ok = ok && fsync(out) == 0;
    ok = closeChecked(out) && ok;
    if (!ok) {
        unlink(name);
        return -2;
    }
    syncFolderOf(name);
    return 0;
}

int eepMoveAside(const char* linkPath, const char* kind, char* name, size_t nameSize) {
    char path[kPathSize];
    eepLinkTarget(linkPath, path, sizeof path);
    for (int number = 1; number <= kLastNumber; number++) {
        seriesName(name, nameSize, path, kind, number);
        if (renameat2(AT_FDCWD, path, AT_FDCWD, name, RENAME_NOREPLACE) == 0) {
            syncFolderOf(path);
            return 0;
        }
        if (errno == EEXIST) {
            continue;
        }
        // These two errors mean the no-replace flag or the call is unsupported; others end the
        // search.
        if (errno != EINVAL && errno != ENOSYS) {
            return -1;
        }
        // A file system without no-replace renames: a new hard link cannot replace either.
        if (link(path, name) == 0) {
            // If the old name cannot be removed, the new one is dropped so the file keeps a single
            // name.
            if (unlink(path) != 0) {
                unlink(name);
                return -1;
            }
            syncFolderOf(path);
            return 0;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

void eepTestSetWriteHook(void (*hook)(int moment)) {
    s_writeHook = hook;
}
