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
    int16_t halfW, height, halfD;
    uint8_t rgb[3];
};

// The explosive crate: model 3, whose row of the explosion details is a blast of type 11.
inline constexpr SynthBoxProp kSynthCrateProp = {"Psynth_crateZ", 3, 20, 200, 20, {220, 140, 30}};
// The table, a block above the eye whose top the box stands on, and the box.
inline constexpr SynthBoxProp kSynthTableProp = {"Psynth_tableZ", 150, 40, 200, 30, {230, 230, 230}};
inline constexpr SynthBoxProp kSynthBoxProp = {"Psynth_boxZ", 151, 15, 30, 15, {40, 40, 230}};

} // namespace synth
