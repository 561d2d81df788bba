#pragma once
// The remastered edition's assets: finding the user's copy (a "dump"), the texture-pack
// conversion, the feature switches every HD part asks, and the arena HD builders allocate from.
#include "types.h"

// Registers the "Mod.Kelm*" keys; run from a static initialiser.
void kelmConfigInit(void);

// Start-up, once, on the SDL main thread after the configuration is loaded and before the
// texture packs: the search, the readme, the unpack cache and (when "Video.TexturePack" is
// "kelm") the texture conversion. Every outcome is a log line.
void kelmInit(void);

// The dump's files folder (the one holding "new" and "original"): QF_KELMDUMP when set, else
// the folder kelmInit found, else null.
const char* kelmDumpFiles(void);

// 1 when the HD level and props are on; decided on the first call after kelmInit, then fixed.
int kelmHdOn(void);
// The per-item switches; QF_KLCHARS, QF_KLGUNS, QF_KLPROPS, QF_KLROOMS override the keys. Never
// cached. Each answers 1 only while a dump is present.
int kelmHdCharsWanted(void);
int kelmHdGunsWanted(void);
int kelmHdPropsWanted(void);
int kelmHdRoomsWanted(void);

// 16-byte aligned, zeroed memory from one 256 MiB block that lives until the process ends;
// null when no block could be placed or it has no room. Game thread only.
void* kelmArenaAlloc(u64 n);

// 1 when the stage has a row of the HD stage table and HD rooms are wanted (kelm/level).
int kelmLevelRouteWanted(int stage);
