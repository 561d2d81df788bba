#pragma once
// The synthetic data library's monitor and vehicle models (security_models.h builds their files,
// pitem_tables.cpp gives their descriptors), sharing these numbers so a descriptor always
// matches its file. Sizes are model units; both stand on their origin facing +z.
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

} // namespace synth
