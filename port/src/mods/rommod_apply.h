#pragma once
// State of the applied mod shared by the application and the live swap.
#include <cstdint>
#include <string>
#include <vector>

#include "types.h"

// A file-table row as it was before a mod's file row first changed it.
struct rommodSnap {
    int ti;
    u32 hw;
    u32 romSize;
    const char* filename;
};

extern uintptr_t s_romBase;  // packed image in the window; 0 when not placed
extern uintptr_t s_sideBase; // sidecar data
extern uintptr_t s_texBase;  // texture band copy
extern int s_texTableLive;
extern int s_patched;
extern std::vector<rommodSnap> s_snap;
extern u32 s_arenaSize;
extern int s_arenaDecided;
extern uintptr_t s_arenaBase;
extern u32 s_cartExtra;

// A name a patch gives the game's tables, kept for the rest of the run.
char* rommodKeepName(const std::string& name);
// The swap's part of the reserve: reads QF_MODSWAP once and takes its first item.
void rommodSwapReadEnv(void);
int rommodSwapIsPending(void);
// Sets whether the running mod can be swapped out live (end of a successful request).
void rommodSwapClassify(void);

struct ModelFileHeader;
struct ModelSkeleton;
struct rommodModelRow;

// For each of the first file-table rows, the compiled-in header of that row's model file, or
// null. The sidecar patch writes through it.
constexpr int ROMMOD_HEADER_SLOTS = 727;
extern ModelFileHeader* rommod_header_slot[ROMMOD_HEADER_SLOTS];

// Skeleton ids of a mod's model table mapped to the game's skeletons.
struct rommodSkelMap {
    u32 con[64];
    ModelSkeleton* pc[64];
    int n;
};

// A new zeroed header for a mod's model row (null when out of memory); an id the map lacks
// takes the first mapped skeleton and counts in `unmapped`.
ModelFileHeader* rommodMakeHeader(const rommodModelRow* row, const rommodSkelMap* map, int* unmapped);
void rommodPatchProps(void);
void rommodPatchChrs(void);
