// The synthetic twin of the texture-pack mapping table (see synth_kelm.h).
#include "synth_kelm.h"

// Supplies a fixed list of folder paths, and the mapping rows with their count, as constant data
// with no code to run. The array length comes from KELM_MAP_PATHS: extra paths fail to compile,
// while missing ones silently leave null pointers at the end.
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

// Rows are listed singly because an array cannot be initialised from another array.
const KelmMapRow kelmMap[] = {
    synth::kKelmRows[0], synth::kKelmRows[1], synth::kKelmRows[2], synth::kKelmRows[3],
    synth::kKelmRows[4], synth::kKelmRows[5], synth::kKelmRows[6],
};
// This count comes from the kit, not from the list above, so both must change together.
const int kelmMapRows = synth::kKelmRowCount;
