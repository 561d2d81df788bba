#pragma once
// The synthetic data library's props of stage 20 (props_stage_a.h): their model numbers, files
// and sizes, shared by the twin's model table (pitem_tables.cpp) and the kit's builders of the
// files, so a descriptor always matches its file. Each is a box of one flat colour standing on
// its origin (model x -halfW..halfW, y 0..height, z -halfD..halfD) drawn on the header's matrix.
#include <cstdint>

namespace synth {

struct SynthBoxProp {
    const char* file;
    int model;
    int16_t halfW, base, height, halfD;
    uint8_t rgb[3];
};

// The explosive crate: model 3, whose row of the explosion details is a blast of type 11.
inline constexpr SynthBoxProp kSynthCrateProp = {"Psynth_crateZ", 3, 20, 0, 120, 20, {220, 140, 30}};
// The table, a top at a crouching eye's height (75) on legs that are not drawn, so what lies
// beneath shows, and the box that stands on it.
inline constexpr SynthBoxProp kSynthTableProp = {"Psynth_tableZ", 150, 40, 60, 90, 30, {230, 230, 230}};
inline constexpr SynthBoxProp kSynthBoxProp = {"Psynth_boxZ", 151, 15, 0, 30, 15, {40, 40, 230}};
// A glass pane, thin and wide, above the floor to a standing eye and beyond.
inline constexpr SynthBoxProp kSynthPaneProp = {"Psynth_paneZ", 152, 70, 0, 220, 3, {100, 220, 220}};

} // namespace synth
