#pragma once
// A thin wrapper over C streams for host files, and a careful open of files that must be
// regular ones.

struct FSFile;

FSFile* fsOpen(const char* path, const char* mode);
void fsClose(FSFile* f);
long long fsRead(FSFile* f, void* buf, unsigned long long size);
long long fsWrite(FSFile* f, const void* buf, unsigned long long size);
int fsSeek(FSFile* f, long long offset, int whence);
long long fsTell(FSFile* f);
long long fsSize(FSFile* f);
int fsExists(const char* path);

// Opens `path` for reading without ever waiting on it: what is not a regular file (a folder,
// a named pipe, a socket, a device) is refused, a pipe or a device without being opened.
// Returns the descriptor of a regular file (reads on it wait as usual; the caller closes it);
// -1 when it cannot be opened (errno tells why); -2 when it is not a regular file, `why` then
// saying what it is ("Is a directory", "a named pipe, not a regular file", ...).
int fsOpenRegular(const char* path, const char** why);
