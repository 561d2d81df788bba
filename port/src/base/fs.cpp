// FSFile: one C stream on the heap behind a handle that tolerates null; opens of files that
// must be regular ones.
#include "base/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

struct FSFile {
    FILE* fp;
};

namespace {

// Folders open as streams here; callers of this wrapper mean files only.
bool isFolder(FILE* fp) {
    struct stat st;
    return fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode);
}

// What a file of this type is, for a refusal; null for a regular file.
const char* notRegular(mode_t mode) {
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return strerror(EISDIR);
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe, not a regular file";
    }
    if (S_ISSOCK(mode)) {
        return "a socket, not a regular file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device, not a regular file";
    }
    return "not a regular file";
}

} // namespace

FSFile* fsOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    FILE* fp = fopen(path, mode);
    if (fp == nullptr) {
        return nullptr;
    }
    if (isFolder(fp)) {
        fclose(fp);
        return nullptr;
    }
    FSFile* f = new (std::nothrow) FSFile{fp};
    if (f == nullptr) {
        fclose(fp);
    }
    return f;
}

void fsClose(FSFile* f) {
    if (f == nullptr) {
        return;
    }
    fclose(f->fp);
    delete f;
}

long long fsRead(FSFile* f, void* buf, unsigned long long size) {
    if (f == nullptr || (buf == nullptr && size > 0)) {
        return -1;
    }
    return static_cast<long long>(fread(buf, 1, size, f->fp));
}

long long fsWrite(FSFile* f, const void* buf, unsigned long long size) {
    if (f == nullptr || (buf == nullptr && size > 0)) {
        return -1;
    }
    return static_cast<long long>(fwrite(buf, 1, size, f->fp));
}

int fsSeek(FSFile* f, long long offset, int whence) {
    if (f == nullptr) {
        return -1;
    }
    return fseeko(f->fp, static_cast<off_t>(offset), whence);
}

long long fsTell(FSFile* f) {
    if (f == nullptr) {
        return -1;
    }
    return static_cast<long long>(ftello(f->fp));
}

long long fsSize(FSFile* f) {
    if (f == nullptr) {
        return -1;
    }
    off_t old = ftello(f->fp);
    if (old < 0 || fseeko(f->fp, 0, SEEK_END) != 0) {
        return -1;
    }
    off_t size = ftello(f->fp);
    if (fseeko(f->fp, old, SEEK_SET) != 0) {
        return -1;
    }
    return static_cast<long long>(size);
}

int fsExists(const char* path) {
    FSFile* f = fsOpen(path, "rb");
    if (f == nullptr) {
        return 0;
    }
    fsClose(f);
    return 1;
}

int fsOpenRegular(const char* path, const char** why) {
    *why = nullptr;
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Looked at first, so a pipe or a device is never opened at all.
    struct stat st;
    if (stat(path, &st) == 0 && (*why = notRegular(st.st_mode)) != nullptr) {
        return -2;
    }
    // Without waiting, should something else have taken its place since.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (fstat(fd, &st) != 0) {
        const int cause = errno;
        close(fd);
        errno = cause;
        return -1;
    }
    if ((*why = notRegular(st.st_mode)) != nullptr) {
        close(fd);
        return -2;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}
