#pragma once
// Mod import: turns an entry of a mods root (a ".z64", a patch, or a ".zip"/".7z" holding one
// of those or a prepared mod folder) into an imported mod folder, through the base ROM, the
// patch formats and the outside converter, with an "IMPORT.txt" stamp so each entry is imported
// once. The start-up scan is rommodImportPending (mods/rommod.h).
#include "types.h"

enum rommodimportresult {
    RMI_IMPORTED = 0,
    RMI_NOT_A_SOURCE = 1,
    RMI_ALREADY_IMPORTED = 2,
    RMI_FAILED_STAMPED = 3,
    RMI_CONVERTER_FAILED = 4,
    RMI_NO_CONVERTER = 5,
    RMI_NO_BASE_ROM = 6,
    RMI_NAME_TOO_LONG = 7, // or a mod name the request would refuse (mods/modname.h); nothing written
};

constexpr int kRmiModNameMax = 63;
constexpr u32 kRmiReadMax = 0x10000000; // 256 MiB

// Imports the entry fn (a name) of the mods root (a resolved path); background goes to the
// converter's start. A rommodimportresult.
int rommodImportFile(const char* root, const char* fn, int background);

// 1 when the stamp at importTxt asks for an import (missing, empty, not "importer:", or a
// number below 3).
int rmiImportNeeded(const char* importTxt);

// Writes "importer: 3\nerror: <msg>\n" to modDir/IMPORT.txt (modDir created, one level).
void rmiWriteFailStamp(const char* modDir, const char* msg);

// Writes the stamp of a finished import, "importer: 3\n", to modDir/IMPORT.txt (a prepared mod
// folder copied out of an archive, which no converter stamps).
void rmiWriteDoneStamp(const char* modDir);

// Builds the mod ROM from srcPath (applying it to the base ROM when isPatch), stages it and runs
// the converter: RMI_IMPORTED, RMI_FAILED_STAMPED, RMI_CONVERTER_FAILED, RMI_NO_CONVERTER or
// RMI_NO_BASE_ROM.
int rmiImportStaged(const char* root, const char* stem, const char* modDir, const char* srcPath,
                    const char* logName, int isPatch, int background, const char* importTxt);

// The whole file (1 byte to 256 MiB) in a malloc'd buffer: 1, or 0 (logged when it is empty or
// too large).
int rmiReadAll(const char* path, u8** out, u32* outSize);

// Copies the folder src to dst: folders and regular files (empty ones too) only, never through a
// link and never over an existing file. 1 when everything was copied.
int rmiCopyTree(const char* src, const char* dst);

// Removes path: a file or link is deleted, a folder emptied and removed; no link is followed.
void rmiRemoveTree(const char* path);

// The candidate test for archives: a patch name, or a name of 5 or more characters ending in
// ".z64" (any case).
int rmiIsPatchOrRom(const char* name, void* arg);
