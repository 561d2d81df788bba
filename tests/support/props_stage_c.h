#pragma once
// Stage 24 of the synthetic data library on stage 9's rooms and stand tiles (world = file /
// 0.50678575, so stage 9's rooms stand 1.06 times larger): its setup ("UsetuparchZ") and the
// model files of its props (assets_synth/synth_props_c.h). Positions below are world units of
// this stage: room 1 spans x and z -213..213 with the doorway x -53..53 (202 high) at z = 213,
// room 2 z 213..639 (its back row from z = 426 stands higher).
//
// Pad 0, the spawn, at the origin looking down +z at the doorway. Each scene stands on the line
// of sight on one difficulty only, so a run picks its scene with "-hardN":
// 0: a door with a window at kWindowDoor across the view, its window about a standing eye's
//    shot (a sliding door that shots can hit; it takes no damage);
// 1: an object that comes back after it is destroyed at kRegen in room 2, beyond the distance
//    at which a player standing by holds it back, seen through the doorway by a crouching eye
//    (health 1, and gone once destroyed);
// 2: a glass pane (stage 20's model) at kPane just before the doorway, covering it, room 2
//    behind it (health 1).
#include <array>
#include <string>

namespace synth {

inline constexpr float kPropsCScale = 0.50678575f; // file units per world unit on stage 24
inline constexpr std::array<float, 3> kPropsCWindowDoor = {0, 0, 150};
inline constexpr std::array<float, 3> kPropsCRegen = {0, 0, 410};
inline constexpr std::array<float, 3> kPropsCPane = {0, 0, 200};

std::string synthPropsStageCSetupFile();
// The door with a window: the leaf around the window as one list, the window's list under
// switch 1's node, the door's box (hit part 1) and the window's box.
std::string synthWindowDoorModelFile();
// The regenerating object: a box like stage 20's, textured with the twin's texture 4 on a
// type-3 node, so its fade draws through the translucent modes.
std::string synthRegenModelFile();

} // namespace synth
