#pragma once
// Writing archive entries under a destination folder without ever leaving it: names are split
// at "/" and "\", every folder on the way is opened relative to the one before without
// following a link, and the file itself is opened with O_NOFOLLOW. Shared by the 7z reader and
// the mod archives.

// Creates path and its missing parents (each prefix cut at a "/") and opens it as a folder.
// The folder itself must not be a link. An fd to close, or -1 with errno set.
int archiveOpenDestFolder(const char* path);

// Creates the folders of rel below dirFd and opens rel for writing (created or truncated,
// mode 0644). rel's parts are separated by "/" or "\" (empty parts skipped); a "." or ".."
// part, a link on the way or a link in the file's place fails. An fd, or -1 with errno set.
int archiveCreateFile(int dirFd, const char* rel);

// Removes the file rel below dirFd (after a failed extraction), following no link on the way.
void archiveRemoveFile(int dirFd, const char* rel);

// Writes all n bytes; 0 on a short write.
int archiveWriteAll(int fd, const void* data, unsigned long long n);
