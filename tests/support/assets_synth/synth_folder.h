#pragma once
// The synthetic data library's folder model "PwallettolvZ": its row of the prop model table,
// the counts its descriptor gives (pitem_tables.cpp) and the shape the kit's builder of the
// file gives it (stage9_models.h), shared so the descriptor always matches the file.
namespace synth {

inline constexpr const char* kSynthFolderFile = "PwallettolvZ";
inline constexpr int kSynthFolderModel = 278; // the front end's folder-model row
inline constexpr int kSynthFolderSwitches = 43;
inline constexpr int kSynthFolderMatrices = 1;
// The folder's box in model units: x ±kSynthFolderHalfW, y ±kSynthFolderHalfH, z ±10; tall
// enough that the file select's pointer start (20 pixels below a folder's centre) lies on it.
inline constexpr float kSynthFolderHalfW = 800.0f;
inline constexpr float kSynthFolderHalfH = 1000.0f;
inline constexpr float kSynthFolderRadius = 1300.0f;
// The grid pictures (switch 21): a square of kSynthFolderPicSize per mission part, four vertices a
// part in part order, five to a row from (kSynthFolderPicX0, kSynthFolderPicY0) rightwards and
// downwards every kSynthFolderPicStep.
inline constexpr int kSynthFolderParts = 20;
inline constexpr int kSynthFolderPicSize = 100;
inline constexpr int kSynthFolderPicStep = 140;
inline constexpr int kSynthFolderPicX0 = -330;
inline constexpr int kSynthFolderPicY0 = 250;

} // namespace synth
