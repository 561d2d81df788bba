#pragma once
// The discovery's own steps, for tests. The program itself calls them only from kelmInit.
#include "types.h"

// 1 when base is a dump root (holds files/new and files/original) or a files folder (ends in
// "files" and holds new and original); then the files folder becomes the found one.
int dumpAt(const char* base);
// Depth-first search below base (depth 0..2), counting archives into *archives and recording
// the first eight .7z paths. 1 when a dump was found.
int findDump(const char* base, int depth, int* archives);
// Unpacks an archive once into "data/kelm-cache/<name>" and searches the result.
int unpackAndFind(const char* archive);
// The extractor's entry filter: only the dump's files and its main executable are wanted.
int wantEntry(const char* name, void* ctx);
// 1 when path is, or could be made (one level), a folder.
int ensureDir(const char* path);
// The option-walker callback that copies "Video.TexturePack" into ctx (128 bytes).
void probeCb(const char* key, int type, void* value, double min, double max, double step, const char* label,
             const char** enumNames, void* ctx);

// The .7z archives recorded by the last search, and their number.
int kelmTestArchiveCount(void);
const char* kelmTestArchive(int i);
// Forgets everything kelmInit and the switches decided (found folder, cached answers, keys back
// to their defaults, the arena kept).
void kelmTestReset(void);
// The configuration variables, for tests that set them without an INI file.
void kelmTestSetKeys(int hd, int chars, int guns, const char* dump);
