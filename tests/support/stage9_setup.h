#pragma once
// Stage 9's setup file in the synthetic data library ("UsetupsevbunkerZ"): pad 0 at the origin
// (tile p1c, look (0, 0, 1), up (0, 1, 0)) and pad 1 in room 2 (tile p2d), one waypoint on
// each, linked and in one group; an intro section of one spawn record on pad 0 and the end
// record; a record list that ends at once; the kit's AI lists (none yet) and any given ones.
#include <cstdint>
#include <string>
#include <vector>

namespace synth {

// An AI list for the stage's table: its number and its bytes.
struct SynthAiList {
    int32_t id;
    std::vector<uint8_t> bytes;
};

// `ailists` join the table in their order; one with the number of a kit list takes its place.
std::string synthStage9SetupFile(const std::vector<SynthAiList>& ailists = {});

} // namespace synth
