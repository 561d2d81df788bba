#pragma once
// Stage 9's setup file in the synthetic data library ("UsetupsevbunkerZ"): pad 0 at the origin
// (tile p1c, look (0, 0, 1), up (0, 1, 0)) and pad 1 in room 2 (tile p2d), one waypoint on
// each, linked and in one group; an intro section of one spawn record on pad 0 and the end
// record; a record list that ends at once.
#include <string>

namespace synth {

std::string synthStage9SetupFile();

} // namespace synth
