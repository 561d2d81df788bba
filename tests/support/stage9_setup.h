#pragma once
// Stage 9's setup file in the synthetic data library ("UsetupsevbunkerZ"): pad 0 at the origin
// (tile p1c, look (0, 0, 1), up (0, 1, 0)), pad 1 in room 2 (tile p2d) and pad 2 at world
// (-100, 0, 180) in room 1 (tile p1g) looking at the origin, one waypoint on each of pads 0, 1
// and 2 (w0 linked to both others) in one group, patrol path 1 over waypoints 0 and 1; an intro section of
// one spawn record on pad 0 and the end record; bound pad 0 at world (0, 20, 605) in room 3 (tile p3d) for
// the door to room 3; a record list of one guard (number 1 on pad 2, body 0, head 42, list 1025), that door
// (a sliding door with no model, its box in its record, sound set 3, shutting portal 1) and tag 1 naming the
// door, then room 1's prop (model 141, the kit's door model of synth_prop.h, at half its size
// on its side on pad 3 at world (60, 0, 170), tile p1k, right of the walk to the doorway); the
// kit's AI list 1025 (animation row 0 held on its last frame, then a yield each tick) and any
// given ones.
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

// Stage 33's setup file on the same rooms ("UsetupdamZ"): pad 0 at the origin facing room 2
// (tile p1c) and pad 1 in room 2 (tile p2d), the intro's spawn on pad 0, no guards; objective 0
// ("REACH ROOM 2", text 1 of bank 11, from the first difficulty) completed by entering pad 1's
// room; background list 4096 ends the stage once every objective is complete.
std::string synthStage33SetupFile();

// The multiplayer stages' two-player setup on the same rooms ("Ump_setupdishZ" and the
// others): pad 0
// at the origin (tile p1c) and pad 1 in room 2 (tile p2d), an intro of one spawn on each and
// nothing else.
std::string synthMpSetupFile();

} // namespace synth
