#pragma once
// The synthetic data library's two character model files, body 0 and head 42: the counts
// their descriptors give (synth_chr.cpp beside this) and the kit's builder of the files
// (stage9_models.h) share these, so a descriptor always matches its file.
namespace synth {

inline constexpr int kSynthBody = 0;
inline constexpr int kSynthHead = 42;
// Body: switch 4 is the head placeholder; matrix 0 the root, 1 the torso (back) joint, 2 the
// neck, 3..8 the arms, 9..14 the legs and 15 the head's place.
inline constexpr int kSynthBodySwitches = 5;
inline constexpr int kSynthBodyMatrices = 16;
inline constexpr float kSynthBodyRadius = 1000.0f;
// Head: switch 0 is its sunglasses; its group takes the body's root matrix.
inline constexpr int kSynthHeadSwitches = 1;
inline constexpr int kSynthHeadMatrices = 1;
inline constexpr float kSynthHeadRadius = 150.0f;
// The player's costume with the default character: the formal wear body and the default
// head, built as body 0 and head 42 are, the body's slab in a flat colour of its own so a
// picture tells the player's body from a guard's.
inline constexpr int kSynthCostumeBody = 23;
inline constexpr int kSynthCostumeHead = 75;
inline constexpr const char* kSynthCostumeBodyFile = "CsuittolvZ";
inline constexpr const char* kSynthCostumeHeadFile = "CheadferrishsuitZ";
inline constexpr unsigned char kSynthCostumeColour[3] = {20, 210, 230};
// The short cast's first row (body 22, head 74) becomes body 23, 24, 25 or 5 by chance, with
// head 75 or 78: every one of them is the costume's body or head.
inline constexpr int kSynthCastBodies[] = {22, 24, 25, 5};
inline constexpr int kSynthCastHeads[] = {74, 78};

} // namespace synth
