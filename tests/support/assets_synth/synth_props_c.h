#pragma once
// The synthetic data library's props of stage 24 (props_stage_c.h): their model numbers, files
// and sizes, shared by the twin's model table (pitem_tables.cpp) and the kit's builders of the
// files, so a descriptor always matches its file.
#include "synth_props_a.h"

namespace synth {

// A door with a window, drawn on the header's matrix in the model's z = 0 plane about its
// origin: the leaf x -halfW..halfW, y -halfH..halfH, a window x -windowHalfW..windowHalfW,
// y windowY0..windowY1 cut out of it. Its four switches: 1 shows the window, 2 is the window's
// box (where the shards fly from), 3 the window's list (a shot there does not go through).
struct SynthWindowDoor {
    const char* file;
    int model;
    int16_t halfW, halfH, windowHalfW, windowY0, windowY1;
    uint8_t leafRgb[3], windowRgb[3];
};
inline constexpr SynthWindowDoor kSynthWindowDoor = {
    "Psynth_windowdoorZ", 155, 70, 120, 45, 0, 110, {200, 200, 60}, {100, 220, 220}};
inline constexpr int kSynthWindowDoorSwitches = 4;
inline constexpr float kSynthWindowDoorRadius = 140.0f;

// An object that comes back some time after it is destroyed: a tall box like the pane's.
inline constexpr SynthBoxProp kSynthRegenProp = {"Psynth_regenZ", 156, 40, 0, 220, 20, {230, 120, 200}};

} // namespace synth
