// Writing archive entries under a destination folder without following links.
#include "kelm/archivewrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns an entry's relative name into a file below a folder that is already open. The name is cut
// into parts, and a name with no parts or with a dot part is refused before the disk is touched.
// The folders are then opened one by one, each through the fd of the one before, so creating and
// removing reach the same place. Creating makes missing folders, removing does not. Intermediate
// fds are closed here; a returned fd belongs to the caller.
std::vector<std::string> splitParts(const char* rel) {
    std::vector<std::string> parts;
    std::string cur;
    for (const char* p = rel;; p++) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (!cur.empty()) {
                parts.push_back(cur);
                cur.clear();
            }
            if (*p == '\0') {
                break;
            }
        } else {
            cur += *p;
        }
    }
    return parts;
}

// Opens (creating when missing) the folder name below dirFd without following a link.
int openSubFolder(int dirFd, const char* name) {
    int fd = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) {
        return fd;
    }
    // EEXIST is accepted because another process may make the folder after the first open; the
    // second open still refuses a link.
    if (mkdirat(dirFd, name, 0755) != 0 && errno != EEXIST) {
        return -1;
    }
    return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Walks the folders of parts[0 .. n-1] below dirFd; an fd of the last one, or -1.
int walkFolders(int dirFd, const std::vector<std::string>& parts, size_t n) {
    // Works on a duplicate so the loop can close each fd without closing the caller's; n of 0
    // returns the duplicate.
    int cur = dup(dirFd);
    for (size_t i = 0; i < n && cur >= 0; i++) {
        int next = openSubFolder(cur, parts[i].c_str());
        // close may change errno, and callers need the reason openSubFolder failed.
        int saved = errno;
        close(cur);
        errno = saved;
        cur = next;
    }
    return cur;
}

bool partsAreSafe(const std::vector<std::string>& parts) {
    if (parts.empty()) {
        return false;
    }
    for (const auto& p : parts) {
        if (p == "." || p == "..") {
            return false;
        }
    }
    return true;
}

} // namespace

int archiveOpenDestFolder(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    std::string s(path);
    // Starts at 1 to skip a leading slash. mkdir results are ignored, as existing folders fail
    // too; the final open decides.
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i] == '/') {
            mkdir(s.substr(0, i).c_str(), 0755);
        }
    }
    mkdir(s.c_str(), 0755);
    return open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int archiveCreateFile(int dirFd, const char* rel) {
    std::vector<std::string> parts = splitParts(rel);
    if (!partsAreSafe(parts)) {
        errno = EINVAL;
        return -1;
    }
    int parent = walkFolders(dirFd, parts, parts.size() - 1);
    if (parent < 0) {
        return -1;
    }
    int fd =
        openat(parent, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    int saved = errno;
    close(parent);
    errno = saved;
    return fd;
}

void archiveRemoveFile(int dirFd, const char* rel) {
    std::vector<std::string> parts = splitParts(rel);
    if (!partsAreSafe(parts)) {
        return;
    }
    // partsAreSafe has ruled out an empty list, so end() - 1 is valid.
    std::vector<std::string> folders(parts.begin(), parts.end() - 1);
    int cur = dup(dirFd);
    for (size_t i = 0; i < folders.size() && cur >= 0; i++) {
        int next = openat(cur, folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(cur);
        cur = next;
    }
    if (cur >= 0) {
        unlinkat(cur, parts.back().c_str(), 0);
        close(cur);
    }
}

int archiveWriteAll(int fd, const void* data, unsigned long long n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n > (1u << 30) ? (1u << 30) : size_t(n));
        if (w < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 counts as failure; retrying it could loop forever.
        if (w <= 0) {
            return 0;
        }
        p += w;
        n -= static_cast<unsigned long long>(w);
    }
    return 1;
}
