#pragma once
// The synthetic data library's prop model file "Psteel_door1Z": its model number and the counts
// its descriptor gives (pitem_tables.cpp beside this) and the kit's builder of the file
// (stage9_models.h) share these, so the descriptor always matches the file.
namespace synth {

inline constexpr const char* kSynthPropFile = "Psteel_door1Z";
inline constexpr int kSynthPropModel = 141;
// The world model number of the handgun an AI list gives the synthetic guard.
inline constexpr int kSynthHandgunModel = 205;
inline constexpr float kSynthPropScale = 1.0f;
// A door standing in the model's z = 0 plane from its origin up, drawn whole on the header's
// matrix 0 (a placed prop's tick sets no other): the frame from x 0 to the hinge at
// x = kSynthPropHinge, the leaf reaching kSynthPropLeaf further along x. Both are flat
// (40, 40, 220).
inline constexpr int kSynthPropSwitches = 0;
inline constexpr int kSynthPropMatrices = 1;
inline constexpr float kSynthPropHinge = 150.0f;
inline constexpr float kSynthPropLeaf = 100.0f;
inline constexpr float kSynthPropHeight = 200.0f;
inline constexpr float kSynthPropRadius = 330.0f;

} // namespace synth
