#pragma once
// Taking one dropped file or folder into a writable mods root: what it is, its name in the root,
// the refusals, the copy that never overwrites, and the report after the import. Shared by the
// drop worker and the start-up drops (mods/moddrop.cpp); runs on the calling thread.
#include <cstdint>

constexpr int kMdPathMax = 1400; // paths must be shorter
constexpr int kMdStemMax = 62;   // characters of a new mod's name
constexpr int kMdTreeDepthMax = 16;

// Path kinds, by lstat: a link is never followed.
enum mdstatkind { MD_MISSING = 0, MD_FILE = 1, MD_FOLDER = 2, MD_LINK_OR_SPECIAL = 3 };

// One drop.
struct mdJob {
    char src[kMdPathMax];     // what is copied
    char name[kMdPathMax];    // its name in the mods root
    char stem[64];            // the mod name
    char root[kMdPathMax];    // the chosen mods root
    int rootIdx;              // 0 "$S/mods", 1 "$E/mods", 2 "./mods"
    int kind;                 // 1 a patch or ROM to import, 2 a prepared mod folder
    char archTmp[kMdPathMax]; // the archive work folder when an archive was unpacked, else empty
};

int mdStat(const char* path);
// A patch name, or a name of 5 or more characters ending in ".z64" (any case).
int mdIsImportable(const char* name);
// The candidate test handed to the archive search.
int mdIsImportableCand(const char* name, void* arg);

// Takes the dropped path in: 1 when it was copied into a mods root (j describes it); 0 after a
// refusal or failure, logged and shown, with the mods roots as they were.
int mdIntake(const char* in, mdJob* j);

// Logs and shows how the drop ended: added, imported, or why not (from the import stamp).
void mdReport(const mdJob* j);

// Copies the file src to dst; fails when dst exists or either is a link. 1 on success.
int mdCopyFile(const char* src, const char* dst);

// Removes p: a folder emptied and removed, a file or link deleted, never following a link; a
// missing path is left alone.
void mdRemoveTree(const char* p);

// Sets the on-screen notice: holdMs 0 keeps it (with the seconds since it was set) until the
// next one; otherwise it stays holdMs from when it is first read.
void mdNotice(int holdMs, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Test seams. The program never calls these.
// The clock the notices and the frame-gap log read, in microseconds (null: the system's).
void moddropTestSetClock(uint64_t (*nowUs)(void));
// While held, the worker stops after it has taken (and counted) a job, before the intake.
void moddropTestHoldWorker(int hold);
int moddropTestJobsStarted(void);
int moddropTestJobsDone(void);
