#include "stage9_setup.h"

#include <bit>
#include <cstdint>

#include "assets_synth/synth_prop.h"
#include "setup_builder.h"

namespace synth {

namespace {

// List 1025: synthetic animation row 0 held on its last frame, blended over 16 ticks, then a
// yield each tick for ever.
SynthAiList kitGuardList() {
    return {1025, {10, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 16, 2, 1, 3, 1, 1}};
}

} // namespace

std::string synthStage9SetupFile(const std::vector<SynthAiList>& ailists) {
    tst::SetupFileBuilder b;
    // File units: world x 0.5393143, as the stand tiles.
    b.pad({{0, 0, 0}, "p1c"});
    b.pad({{10, 0, 130}, "p2d"});
    // Pad 2: world (-100, 0, 180) in room 1, looking at the spawn; the guard stands there.
    constexpr float kScale = 0.5393143f;
    b.pad({{-100 * kScale, 0, 180 * kScale}, "p1g", {0, 1, 0}, {0.48564293f, 0, -0.87415728f}});
    // Waypoints 0 and 1 on pads 0 and 1, and 2 on the guard's pad 2, linked to 0: a course
    // from the guard to pad 1 runs w2, w0, w1, through the doorway.
    b.waypoint(0, {1, 2}, 0);
    b.waypoint(1, {0}, 0);
    b.waypoint(2, {0}, 0);
    b.group({}, {0, 1, 2});
    b.path({0, 1}, 1);     // patrol path 1: back and forth between the two waypoints
    b.intro({0, 0, 0, 9}); // spawn on pad 0 (demo slot 0), then the end record
    b.padNames = false;
    // Guard 1 on pad 2: body 0, head 42, list 1025, hearing 1.0, vision 250, no flags.
    const int guard = b.record(9);
    b.word(guard, 1) = 1u | 2u << 16;    // chrnum, pad
    b.word(guard, 2) = 0u | 1025u << 16; // body, AI list
    b.word(guard, 3) = 0xFFFFFFFFu;      // no pad or character preset
    b.word(guard, 4) = 1000u | 250u << 16;
    b.word(guard, 5) = 0u | 42u << 16; // flags, head
    // The door to room 3 on bound pad 0 at world (0, 20, 605), its face in room 2's far wall:
    // 100 wide along x (the pad's up), 190 high (look), 10 deep (the side, +z, the way it
    // slides back to open: 60 in under a second). Sound set 3; it finds and shuts portal 1.
    b.boundPad({{0, 20 * kScale, 605 * kScale}, "p3d", {1, 0, 0}, {0, 1, 0}},
               {-5 * kScale, 5 * kScale, -50 * kScale, 50 * kScale, 0, 190 * kScale});
    const int door = b.object(1, 0, 0, 0x10000000u);
    b.word(door, 37) = 60u << 16; // maxFrac
    b.word(door, 38) = 50u << 16; // perimFrac: no longer blocks from 50
    b.word(door, 39) = 0x8000u;   // accel 0.5
    b.word(door, 40) = 0x8000u;   // decel 0.5
    b.word(door, 41) = 4u << 16;  // maxSpeed
    b.word(door, 44) = 3600u;     // auto-close after a minute
    b.word(door, 45) = 3u;        // sound set
    // The record's own box (no model): width, height, depth about the door's centre.
    const float box[6] = {-50, 50, -95, 95, -5, 5};
    for (int i = 0; i < 6; i++) {
        b.word(door, 59 + i) = std::bit_cast<uint32_t>(box[i]);
    }
    // Tag 1 names the door, the record before it.
    const int tag = b.record(22);
    b.word(tag, 1) = 1u | static_cast<uint32_t>(static_cast<uint16_t>(door - tag)) << 16;
    // Room 1's prop, the kit's door model at half its size on pad 3 at world (60, 0, 170), right
    // of the walk to the doorway (left of it in the view from the spawn). It stands on its side,
    // the model's x up and its y along world x, so its leaf is high enough for the view from the
    // spawn: 100 wide (x 60..160), 125 high, the leaf from 75 up.
    const int padProp = b.pad({{60 * kScale, 0, 170 * kScale}, "p1k", {1, 0, 0}, {0, 0, -1}});
    b.object(3, int16_t(kSynthPropModel), int16_t(padProp), 0, 0, 128);
    std::vector<SynthAiList> lists = {kitGuardList()};
    for (const SynthAiList& a : ailists) {
        bool replaced = false;
        for (SynthAiList& k : lists) {
            if (k.id == a.id) {
                k.bytes = a.bytes;
                replaced = true;
            }
        }
        if (!replaced) {
            lists.push_back(a);
        }
    }
    for (const SynthAiList& a : lists) {
        b.aiList(a.bytes, a.id);
    }
    return b.bytes();
}

std::string synthStage33SetupFile() {
    tst::SetupFileBuilder b;
    b.pad({{0, 0, 0}, "p1c"});
    b.pad({{10, 0, 130}, "p2d"});
    b.intro({0, 0, 0, 9}); // spawn on pad 0 (demo slot 0), then the end record
    b.padNames = false;
    constexpr uint8_t kObjectiveStart = 23, kObjectiveEnd = 24, kEnterRoom = 32;
    const int objective = b.record(kObjectiveStart);
    b.word(objective, 1) = 0;               // objective 0
    b.word(objective, 2) = 11u * 1024u + 1; // bank 11, text 1
    const int room = b.record(kEnterRoom);
    b.word(room, 1) = 1; // pad 1's room
    b.record(kObjectiveEnd);
    // Label 0: all complete? to label 1; yield; again. Label 1: end the stage, then idle.
    constexpr uint8_t kGotoFirst = 1, kLabel = 2, kYield = 3, kEndList = 4, kIfAllComplete = 241,
                      kEndLevel = 210;
    b.aiList({kLabel, 0, kIfAllComplete, 1, kYield, kGotoFirst, 0, kLabel, 1, kEndLevel, kLabel, 2, kYield,
              kGotoFirst, 2, kEndList},
             4096);
    return b.bytes();
}

std::string synthMpSetupFile() {
    tst::SetupFileBuilder b;
    b.pad({{0, 0, 0}, "p1c"});
    b.pad({{10, 0, 130}, "p2d"});
    b.intro({0, 0, 0, 0, 1, 0, 9}); // a spawn on pads 0 and 1 (demo slot 0), then the end record
    b.padNames = false;
    return b.bytes();
}

} // namespace synth
