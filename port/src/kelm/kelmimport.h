#pragma once
// The "kelm" texture pack: textures of the remastered edition's containers converted once per
// dump into "mods/kelm/textures/%04d.png", named by the game's texture numbers.
#include "types.h"

// One row of the mapping table.
struct KelmMapRow {
    u16 texnum;     // the game's texture number; names the PNG
    u16 path;       // index into the path table (the asset folder holding the container)
    u16 ord;        // ordinal of the texture record in that container
    u8 orient;      // bit 0 flip rows, bit 1 mirror columns, bit 2 exchange rows and columns
    u32 hash;       // identity of the record's name
    u16 conw, conh; // size of the game's own texture
};

// The table this program carries (assets/), identified by kKelmMapId in the stamp.
constexpr int KELM_MAP_PATHS = 38;
extern const KelmMapRow kelmMap[];
extern const int kelmMapRows;
extern const char* const kelmMapPaths[KELM_MAP_PATHS];
constexpr u32 kKelmMapId = 0x4A0B7684;

// Counters of one conversion.
struct KlStats {
    int converted, nofile, badcaff, noord, badhash, nodata, badfmt, baddim, werr, alpha, notlarger;
};

// The dump's fingerprint: FNV-1a over the sizes of the path table's containers (-1 for a
// missing one, also counted into *missing when given).
u64 kelmImportFingerprint(const char* files, const char* const* paths, int npaths, int* missing);

// The conversion with a given table (rows sorted by path); the stamp, clean-up, rows and the
// final line. The counters go to *stats when given.
void kelmImportConvert(const char* files, const KelmMapRow* rows, int nrows, const char* const* paths,
                       int npaths, KlStats* stats);

// The conversion with the program's own table; the last step of kelmInit.
void kelmImportRun(const char* files);
