#pragma once
// Stage 23's setup file in the synthetic data library ("UsetupcontrolZ"), on stage 9's rooms
// and stand tiles (stage9_stan.h; file units, world x 0.49886572 at this stage's scale). The
// player spawns on pad 0 at the origin (tile p1c) looking along +z, into room 2, holding the
// pistol (item 4) with 5 rounds of its ammunition. Straight
// ahead: a pistol magazine (ammunition type 1) at file (0, 60); the switch at (0, 319), just
// before the door in room 2's far wall (stage 9's, on bound pad 0 at file z 326, which the use
// button cannot open itself) and linked to it; the alarm at (0, 531), just before room 3's
// far wall. Off the walk in room 1: a weapon (the pistol, item 4) at (-80, -80) and body
// armour (amount 1) at (80, -80). Behind the spawn, a camera at (0, -100) watching it from
// up to 350 units away (so a player walking ahead leaves its range within seconds), and an
// autogun in room 1's back left corner at (-90, -95) engaging within 200 units flat: the
// spawn lies beyond that, the middle of the back wall within. The camera and the autogun are
// their own models (157 and 158, synth_security.h: a head on a post, a swivel with two
// barrels), every other object the kit's door model (model 141, synth_prop.h), most made
// small; no guards. The magazine, the weapon, the
// camera and the autogun are left out on difficulty 1 ("-hard1"), which shows instead, through
// the doorway, a monitor in room 2 facing the spawn (model 153, synth_security.h, script 13)
// and a vehicle (model 154) in room 2's raised back row whose AI list 1025 drives it along
// path 0 over three waypoints toward +x, the view's left.
#include <string>

namespace synth {

// File units of the objects' pads.
struct PropsStageBSpot {
    float x, y, z;
};
inline constexpr float kPropsStageBScale = 0.49886572f; // the stage's world x this = file
inline constexpr PropsStageBSpot kPropsStageBMagazine = {0, 0, 60};
inline constexpr PropsStageBSpot kPropsStageBSwitch = {0, 11, 319};
inline constexpr PropsStageBSpot kPropsStageBAlarm = {0, 11, 531};
inline constexpr PropsStageBSpot kPropsStageBWeapon = {-80, 0, -80};
inline constexpr PropsStageBSpot kPropsStageBArmour = {80, 0, -80};
inline constexpr PropsStageBSpot kPropsStageBCamera = {0, 0, -100};
inline constexpr PropsStageBSpot kPropsStageBAutogun = {-90, 0, -95};
inline constexpr PropsStageBSpot kPropsStageBAutogunAim = {0, 0, -93};
// The "-hard1" scene's monitor, facing the spawn, and the vehicle's start and path.
inline constexpr PropsStageBSpot kPropsStageBMonitor = {0, 0, 165};
inline constexpr PropsStageBSpot kPropsStageBVehicle = {-85, 11, 265};
inline constexpr PropsStageBSpot kPropsStageBPath[3] = {{-40, 11, 265}, {20, 11, 265}, {80, 11, 265}};

std::string synthStage23SetupFile();

} // namespace synth
