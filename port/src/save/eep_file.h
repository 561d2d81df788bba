#pragma once
// Save files are replaced whole and never written over: new contents go through a temporary
// file that is flushed to disk and renamed into place; backups and set-aside copies get
// names that did not exist before, so nothing already on disk is ever replaced by them. A
// save reached through a symbolic link stays linked: what is replaced or moved aside is the
// file the link names, in that file's own folder.
#include <cstddef>

#include "types.h"

// Points of a replacing write, for tests that end the writer at each of them.
enum EepWriteMoment {
    EEP_MOMENT_TEMP_OPEN = 0,    // temporary file created, empty
    EEP_MOMENT_HALF_WRITTEN = 1, // half the bytes written
    EEP_MOMENT_WRITTEN = 2,      // all written, not yet flushed
    EEP_MOMENT_SYNCED = 3,       // flushed and closed, not yet renamed
    EEP_MOMENT_RENAMED = 4,      // renamed over the target, folder not yet flushed
};

enum EepReplaceResult {
    EEP_REPLACED = 0,
    EEP_TEMP_OPEN_FAILED = -1,  // nothing written; the target is untouched
    EEP_TEMP_WRITE_FAILED = -2, // short write, flush or close failed; temp removed, target untouched
    EEP_RENAME_FAILED = -3,     // the temporary file holds the data; the target is untouched
};

// The file a chain of symbolic links at `path` ends in (whether it exists yet or not; a
// relative link is read from the link's own folder), or `path` itself when it is no link.
// A chain that loops or runs past 40 links is taken as `path`.
void eepLinkTarget(const char* path, char* out, size_t outSize);

// Writes `len` bytes to "<target>.tmp" beside the file `path` names (created, or emptied
// when it is left over), flushes it, renames it over that file and flushes the folder, so a
// crash or a full disk leaves either the old or the new contents there. `tmpName` receives
// the temporary file's name. errno tells the cause of a failure.
int eepReplaceFile(const char* path, const void* data, size_t len, char* tmpName, size_t tmpSize);

// Copies the file at `src` whole into the first name that does not exist yet among
// "<src>.<kind>.bak" and "<src>.<kind>.bak2" to "<src>.<kind>.bak99" (created exclusively),
// flushed to disk. `name` receives the name used (the last one tried on failure).
// Returns 0; -1 when no name could be created (all taken, or the folder refuses);
// -2 when the copy fell short or could not be flushed (the partial backup is removed).
int eepBackupFile(const char* src, const char* kind, char* name, size_t nameSize);

// Renames the file `path` names to the first free name of the same series beside it
// ("<file>.<kind>.bak", then numbered 2 to 99) without replacing anything. Returns 0, or -1
// when it stays where it is.
int eepMoveAside(const char* path, const char* kind, char* name, size_t nameSize);
