#pragma once
// The synthetic data library's monitor, vehicle, camera and autogun models (security_models.h builds their
// files, pitem_tables.cpp gives their descriptors), sharing these numbers so a descriptor always matches its
// file. Sizes are model units; both stand on their origin facing +z.
#include <cstdint>

namespace synth {

// A console: a flat dark box (x -halfW..halfW, y 0..height, z -depth..0) and, as switch 0, its
// screen, a display-list node with collision data holding one quad of four vertices in the
// z = 0 plane a little inside the box's front edges, which the screen scripts draw on.
struct SynthMonitorModel {
    const char* file;
    int model;
    int16_t halfW, height, depth, border;
    uint8_t rgb[3];
};
inline constexpr SynthMonitorModel kSynthMonitor = {"Psynth_monitorZ", 153, 40, 60, 20, 6, {30, 30, 90}};
inline constexpr int kSynthMonitorSwitches = 1;
inline constexpr int kSynthMonitorMatrices = 1;

// A vehicle: a body box on matrix 0 (x -halfW..halfW, y wheelR..wheelR + height, z
// -halfL..halfL) and four wheel boxes, each under a group at its axle drawn on matrix n: switches
// 1 and 2 the steered front wheels (x -+halfW, z +axle), 3 and 4 the rear ones (z -axle). Switch 6
// is front wheel 1's box (its height rolls the wheels) and switch 10 the body's box (the
// floor test round its corners); the other switches are empty.
struct SynthVehicleModel {
    const char* file;
    int model;
    int16_t halfW, halfL, height, axle, wheelR, wheelW;
    uint8_t body[3], wheel[3];
};
inline constexpr SynthVehicleModel kSynthVehicle = {"Psynth_vehicleZ", 154,         22, 36, 24, 24, 10, 6,
                                                    {230, 200, 30},    {20, 20, 20}};
inline constexpr int kSynthVehicleSwitches = 11;
inline constexpr int kSynthVehicleMatrices = 5;

// A camera: a post box on matrix 0 (x, z -post..post, y 0..postH) and, as switch 0, its head's
// group at (0, postH + headR, 0) on matrix 1, the head a box (x, y -headR..headR, z -headL..headL)
// with its lens in front (z headL..headL + 2): switch 3 the switch node hiding the lens, switch 2
// the lens's box node and switch 1 its drawn node, which a shot breaks.
struct SynthCameraModel {
    const char* file;
    int model;
    int16_t post, postH, headR, headL;
    uint8_t body[3], lens[3];
};
inline constexpr SynthCameraModel kSynthCamera = {"Psynth_cctvZ", 157,          2, 30, 5, 8,
                                                  {90, 90, 100},  {20, 60, 160}};
inline constexpr int kSynthCameraSwitches = 4;
inline constexpr int kSynthCameraMatrices = 2;

// An autogun, its barrels along -x: a mount box on matrix 0 (x, z -mount..mount, y 0..mount);
// switch 1 the swivel's group at (0, mount, 0) on matrix 1 with the turret box; switch 2 the
// cradle's group at (0, cradleY, 0) above it on matrix 2; switches 3 and 6 the two barrels'
// groups at their muzzles (-barrelL - housing, 0, +-gap) on matrices 3 and 5, each barrel a box
// back to the housing; switch 4 the housing's group at (-housing, 0, 0) on matrix 4; switches 5
// and 7 the switch nodes of the flashes just ahead of barrel 3's and barrel 6's muzzle.
struct SynthAutogunModel {
    const char* file;
    int model;
    int16_t mount, cradleY, housing, barrelL, gap, barrelR;
    uint8_t body[3], barrel[3], flash[3];
};
inline constexpr SynthAutogunModel kSynthAutogun = {
    "Psynth_autogunZ", 158, 8, 10, 8, 24, 3, 1, {70, 80, 70}, {30, 30, 30}, {255, 230, 120}};
inline constexpr int kSynthAutogunSwitches = 8;
inline constexpr int kSynthAutogunMatrices = 6;

} // namespace synth
