#pragma once
// Stage 20 of the synthetic data library on stage 9's rooms and stand tiles (world = file /
// 0.47256002, so stage 9's rooms stand 1.14 times larger): its setup ("UsetupsiloZ") and the
// model files of its props (assets_synth/synth_props_a.h). Positions below are world units of
// this stage: room 1 spans x and z -228..228 with the doorway x -57..57 at z = 228, room 2 z
// 228..685 (its back row from z = 456 stands 23 higher), its far wall at z = 685.
//
// Pad 0, the spawn, at the origin looking down -z at room 1's back wall (z = -228). Standing,
// the eye is 175 high and the view a little up (a shot straight ahead meets the wall about 200
// high, over every prop here); crouching, the eye is 75 high and the view level (a shot meets
// the first prop ahead). Each scene stands on the line of sight on one difficulty only (the
// others exclude its objects), so a run picks its scene with "-hardN":
// 0: explosive crate 1 at kCrate1 straight ahead, guard 1 at kGuard (list 1025, the kit's held
//    pose) beside it and crate 2 at kCrate2, both within crate 1's blast;
// 1: the table at kTable straight ahead with the box on its top (the table's top at the
//    crouching eye);
// 2: nothing (the glass pane, this stage's pane model, stands on stage 24 before room 2);
// 3: the pane model at kPane straight ahead as a plain object that takes no damage (a board).
// The crates and the table give way to the first shot (health 1); the box and the board take
// no damage.
#include <array>
#include <string>

namespace synth {

inline constexpr float kPropsAScale = 0.47256002f; // file units per world unit on stage 20
inline constexpr std::array<float, 3> kPropsACrate1 = {0, 0, -190};
inline constexpr std::array<float, 3> kPropsACrate2 = {-70, 0, -200};
inline constexpr std::array<float, 3> kPropsAGuard = {60, 0, -180};
inline constexpr std::array<float, 3> kPropsATable = {0, 0, -170};
inline constexpr std::array<float, 3> kPropsAPane = {0, 0, -150};

std::string synthPropsStageASetupFile();

// A box prop's model file: a header, its bounding box and one display-list node with collision
// data drawing the box's twelve triangles in its colour.
std::string synthCrateModelFile();
std::string synthTableModelFile();
std::string synthBoxModelFile();
std::string synthPaneModelFile();
// The same for any box prop of the kit; with `texture` >= 0 it is a type-3 model of that
// texture times its colour (the cartridge then needs the twin's images).
struct SynthBoxProp;
std::string synthBoxPropModelFile(const SynthBoxProp& p, int texture = -1);

} // namespace synth
