#pragma once
// A thin wrapper over C streams for host files.

struct FSFile;

FSFile* fsOpen(const char* path, const char* mode);
void fsClose(FSFile* f);
long long fsRead(FSFile* f, void* buf, unsigned long long size);
long long fsWrite(FSFile* f, const void* buf, unsigned long long size);
int fsSeek(FSFile* f, long long offset, int whence);
long long fsTell(FSFile* f);
long long fsSize(FSFile* f);
int fsExists(const char* path);
