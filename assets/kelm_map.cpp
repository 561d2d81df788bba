// The texture-pack mapping table this program carries: game texture number to texture record
// of the remastered edition's containers. The table has 175 rows; only the rows known to this
// build are listed, and the conversion reports the count it was given.
#include "kelm/kelmimport.h"

const char* const kelmMapPaths[KELM_MAP_PATHS] = {
    "background/archives", "background/aztec",   "background/bunker",   "background/bunker2",
    "background/cavern",   "background/complex", "background/control",  "background/cradle",
    "background/dam",      "background/depot",   "background/facility", "background/frigate",
    "background/library",  "background/runway",  "background/silo",     "background/streets",
    "background/surface",  "background/train",   "gun/defuser",         "gun/explosivefloppy",
    "gun/gaskeyring",      "gun/timedmine",      "gun/trigger",         "head/headferrish",
    "head/headquarrick",   "head/headosbarth",   "head/headvorlish",    "head/spicetolv",
    "prop/cctv",           "prop/chrbombcase",   "prop/consolesev2a",   "prop/consolesevQFb",
    "prop/gasplantsw3do1", "prop/hind",          "prop/pstpeteroom3t",  "prop/sat1reflect",
    "prop/sevdish",        "prop/traindoor3",
};

// Sorted by path, as the conversion needs.
const KelmMapRow kelmMap[] = {
    {809, 0, 41, 3, 0x0E298F65, 32, 32},  {1087, 0, 45, 0, 0x0A498D75, 32, 32},
    {399, 2, 21, 2, 0x002FB3B5, 32, 32},  {2473, 2, 21, 2, 0x002FB3B5, 32, 32},
    {1488, 7, 33, 1, 0x0AF01D35, 38, 38}, {1671, 12, 6, 0, 0x0C77CD15, 1, 1},
    {1243, 14, 6, 4, 0x06169EA5, 32, 32},
};
const int kelmMapRows = int(sizeof kelmMap / sizeof kelmMap[0]);
