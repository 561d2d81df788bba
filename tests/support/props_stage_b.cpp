#include "props_stage_b.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "assets_synth/synth_prop.h"
#include "assets_synth/synth_security.h"
#include "setup_builder.h"

namespace synth {

namespace {

constexpr uint8_t kProp = 3, kAlarm = 5, kCamera = 6, kMagazine = 7, kWeapon = 8, kSwitch = 19, kArmour = 21,
                  kTag = 22, kAutogun = 13, kMonitor = 10, kVehicle = 39;
constexpr uint32_t kAlert = 0x40000000; // an autogun engages outside its arc
constexpr uint32_t kCannotActivate = 0x2000000;
constexpr uint16_t kSmall = 26;    // a tenth of the model's size
constexpr uint16_t kWhole = 256;   // up to the eye, so that it shows from close by
constexpr uint16_t kOwnSize = 256; // the camera's and the autogun's models at their own size
// The screen-and-vehicle scene shows on difficulty 1 alone ("-hard1"); flags2 bit 4 + d leaves
// an object out on difficulty d.
constexpr uint32_t kNotOnScene = 1u << 5;
constexpr uint32_t kSceneOnly = 1u << 4 | 1u << 6 | 1u << 7;
constexpr uint32_t kSnap = 0x20000000; // a vehicle heads for its next waypoint at once

// The name of room 2's tile under file point (x, z) (stage9_stan.cpp: columns split at x -27
// and 27, rows at z 216; cell c gives tile 2c left of and above its diagonal, 2c + 1 below).
std::string room2Tile(float x, float z) {
    constexpr float xs[4] = {-108, -27, 27, 108}, zs[3] = {108, 216, 324};
    const int col = x < xs[1] ? 0 : x < xs[2] ? 1 : 2;
    const int row = z < zs[1] ? 0 : 1;
    const float u = (x - xs[col]) / (xs[col + 1] - xs[col]);
    const float v = (z - zs[row]) / (zs[row + 1] - zs[row]);
    return std::string("p2") + static_cast<char>('a' + 2 * (col + 3 * row) + (u < v ? 0 : 1));
}

tst::SetupPadDef room2Pad(PropsStageBSpot s, std::array<float, 3> look) {
    return {{s.x, s.y, s.z}, room2Tile(s.x, s.z), {0, 1, 0}, look};
}

// A pad at a spot; its tile is named by hand from stage9_stan.h's cells.
int padAt(tst::SetupFileBuilder& b, PropsStageBSpot s, const char* tile) {
    return b.pad({{s.x, s.y, s.z}, tile});
}

} // namespace

std::string synthStage23SetupFile() {
    tst::SetupFileBuilder b;
    b.pad({{0, 0, 0}, "p1c"});
    b.pad({{10, 0, 130}, "p2d"});
    // Spawn on pad 0; the pistol in hand with 5 rounds of its ammunition (type 1); the end.
    b.intro({0, 0, 0, 1, 4, -1, 0, 2, 1, 5, 0, 9});
    b.padNames = false;
    const int magazinePad = padAt(b, kPropsStageBMagazine, "p1j");
    const int switchPad = padAt(b, kPropsStageBSwitch, "p2i");
    const int alarmPad = padAt(b, kPropsStageBAlarm, "p3i");
    const int weaponPad = padAt(b, kPropsStageBWeapon, "p1b");
    const int armourPad = padAt(b, kPropsStageBArmour, "p1f");

    // Stage 9's door to room 3, in the same file units: bound pad 0 in room 2's far wall.
    constexpr float kScale9 = 0.5393143f;
    b.boundPad({{0, 20 * kScale9, 605 * kScale9}, "p3d", {1, 0, 0}, {0, 1, 0}},
               {-5 * kScale9, 5 * kScale9, -50 * kScale9, 50 * kScale9, 0, 190 * kScale9});
    const int door = b.object(1, 0, 0, 0x10000000u | kCannotActivate);
    b.word(door, 37) = 60u << 16; // maxFrac
    b.word(door, 38) = 50u << 16; // perimFrac
    b.word(door, 39) = 0x8000u;   // accel 0.5
    b.word(door, 40) = 0x8000u;   // decel 0.5
    b.word(door, 41) = 4u << 16;  // maxSpeed
    b.word(door, 44) = 3600u;     // auto-close after a minute
    b.word(door, 45) = 3u;        // sound set
    const float box[6] = {-50, 50, -95, 95, -5, 5};
    for (int i = 0; i < 6; i++) {
        b.word(door, 59 + i) = std::bit_cast<uint32_t>(box[i]);
    }
    const int tag = b.record(kTag);
    b.word(tag, 1) = 1u | static_cast<uint32_t>(static_cast<uint16_t>(door - tag)) << 16;

    const auto model = int16_t(kSynthPropModel);
    const int magazine = b.object(kMagazine, model, int16_t(magazinePad), 0, kNotOnScene, kSmall);
    b.word(magazine, 36) = 1; // ammunition type 1
    const int weapon = b.object(kWeapon, model, int16_t(weaponPad), 0, kNotOnScene, kSmall);
    b.word(weapon, 36) = 4u | 0xFFu << 8 | 0xFFFFu << 16; // item 4, no linked weapon, no timer
    const int armour = b.object(kArmour, model, int16_t(armourPad), 0, 0, kSmall);
    b.word(armour, 36) = 1u << 16; // amount 1.0
    const int sw = b.object(kProp, model, int16_t(switchPad), 0, 0, kWhole);
    b.object(kAlarm, model, int16_t(alarmPad), 0, 0, kWhole);
    // The switch record: the switch object's and the door's records, as index differences.
    const int link = b.record(kSwitch);
    b.word(link, 2) = static_cast<uint32_t>(sw - link);
    b.word(link, 4) = static_cast<uint32_t>(door - link);
    // Behind the spawn, the camera looking at it (pad 0) out to 350 units, without a sweep,
    // and the autogun in room 1's back left corner, aimed at the middle of the back wall (its
    // pad), its arc 70 degrees either side, turning up to 400/65536 of a turn a tick, engaging
    // within 200 units (stored in 1/655.36 units).
    const int cameraPad = padAt(b, kPropsStageBCamera, "p1d");
    const int gunPad = padAt(b, kPropsStageBAutogun, "p1b");
    const int gunTarget = padAt(b, kPropsStageBAutogunAim, "p1d");
    const int camera =
        b.object(kCamera, int16_t(kSynthCamera.model), int16_t(cameraPad), 0, kNotOnScene, kOwnSize);
    b.word(camera, 36) = 0; // looks at pad 0
    b.word(camera, 62) = 350;
    const int gun =
        b.object(kAutogun, int16_t(kSynthAutogun.model), int16_t(gunPad), kAlert, kNotOnScene, kOwnSize);
    b.word(gun, 36) = static_cast<uint32_t>(gunTarget);
    b.word(gun, 38) = 12743;                         // arc: +70 degrees
    b.word(gun, 39) = static_cast<uint32_t>(-12743); // -70 degrees
    b.word(gun, 45) = 400;
    b.word(gun, 46) = 200u * 65536u / 100u;

    // The "-hard1" scene, seen through the doorway: a monitor in room 2 running script 13
    // (untextured without the pictures: its colour glides from white to light grey over 400
    // ticks), and a vehicle in room 2's raised back row driving its path of three waypoints
    // across the room toward +x (the view's left), as its AI list 1025 says: path 0 at
    // 154/15360 of 100 units a tick (about 1), reached over 30 ticks, then a yield each tick.
    const int monitorPad = b.pad(room2Pad(kPropsStageBMonitor, {0, 0, -1}));
    const int monitor = b.object(kMonitor, int16_t(kSynthMonitor.model), int16_t(monitorPad), 0, kSceneOnly);
    b.word(monitor, 70) = 13; // its script
    const int vehiclePad = b.pad(room2Pad(kPropsStageBVehicle, {1, 0, 0}));
    std::vector<int32_t> steps;
    for (const PropsStageBSpot& w : kPropsStageBPath) {
        steps.push_back(b.waypoint(b.pad(room2Pad(w, {1, 0, 0})), {}));
    }
    b.path(steps, 0);
    const int vehicle =
        b.object(kVehicle, int16_t(kSynthVehicle.model), int16_t(vehiclePad), kSnap, kSceneOnly);
    b.word(vehicle, 36) = 1025; // its AI list
    constexpr uint8_t kStartPath = 203, kSpeed = 204, kLabel = 2, kYield = 3, kGotoFirst = 1, kEnd = 4;
    b.aiList({kStartPath, 0, kSpeed, 0, 154, 0, 30, kLabel, 1, kYield, kGotoFirst, 1, kEnd}, 1025);
    return b.bytes();
}

} // namespace synth
