// FSFile: one C stream on the heap behind a handle that tolerates null.
#include "base/fs.h"

#include <sys/stat.h>

#include <cstdio>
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
