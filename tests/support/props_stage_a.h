#pragma once
// Stage 20 of the synthetic data library on stage 9's rooms and stand tiles (world = file /
// 0.47256002, so stage 9's rooms stand 1.14 times larger): its setup ("UsetupsiloZ") and the
// model files of its props (assets_synth/synth_props_a.h). Positions below are world units of
// this stage: room 1 spans x and z -228..228 with the doorway x -57..57 at z = 228, room 2 z
// 228..685 (its back row from z = 456 stands 23 higher), its far wall at z = 685.
//
// Pad 0, the spawn, at the origin looking down +z through the doorway (the eye 175 high, the
// view a little up); in the view +x is on the left. One frame of the stick held aside turns
// the view about 37 degrees in both programs, a second one later to about 73. Room 1 holds
// explosive crate 1 at kCrate1, 73 degrees left, guard 1 at kGuard (list 1025, the kit's held
// pose) and crate 2 at kCrate2, both within crate 1's blast, and the table at kTable, 73
// degrees right, with the box on its top. The view 37 degrees left meets bare wall (room 1's
// front wall beside the doorway). The crates and the table give way to the first shot
// (health 1); the box takes no damage.
#include <array>
#include <string>

namespace synth {

inline constexpr float kPropsAScale = 0.47256002f; // file units per world unit on stage 20
inline constexpr std::array<float, 3> kPropsACrate1 = {182, 0, 54};
inline constexpr std::array<float, 3> kPropsACrate2 = {150, 0, -60};
inline constexpr std::array<float, 3> kPropsAGuard = {190, 0, -30};
inline constexpr std::array<float, 3> kPropsATable = {-163, 0, 48};

std::string synthPropsStageASetupFile();

// A box prop's model file: a header, its bounding box and one display-list node with collision
// data drawing the box's twelve triangles in its colour.
std::string synthCrateModelFile();
std::string synthTableModelFile();
std::string synthBoxModelFile();

} // namespace synth
