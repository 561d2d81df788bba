#pragma once
// Foreign files found at the save's path, converted once into this program's save: a
// memory-card dump holding the game's save as a note, and a save written by an emulator
// with its checksums in the console's byte order. The original is always kept as a backup.
#include "types.h"

// Runs the DexDrive import on `path`, then converts a 2,048-byte file whose regions carry
// their checksums in the console's byte order. Returns the number of regions converted
// (0 when nothing was done or the conversion failed). A dump found unusable is not logged
// here: its reason waits in eepImportUnusableDump for the loader, which decides what becomes
// of the file and tells it in one line.
s32 qfEepImportEmulatorSave(const char* path);

// Returns 1 when `path` held a DexDrive dump with the game's note and was replaced by the
// save extracted from it, else 0 (an unusable dump is logged and left untouched).
s32 qfEepImportDexDriveSave(const char* path);

// The 2,048-byte save the last emulator-save import made (converted, or taken out of a
// memory-card dump) but could not put in the file's place (no backup could be made, or the
// write failed), or null. The file is then as it was found: the run plays this image from
// memory and must not write over the file, which the next start tries again.
const u8* eepImportKeptImage(void);

// Why the last emulator-save import found a DexDrive dump at its path unusable, or null.
const char* eepImportUnusableDump(void);
