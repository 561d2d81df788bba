#pragma once
// The synthetic data library's first-person model files, the pistol "GwppkZ" and the fist
// "GfistZ", and the world model of the handgun a guard holds, "Pchrtt33Z": the counts their
// descriptors give (gun_models.cpp and pitem_tables.cpp beside this) and the kit's builder of
// the files (stage9_models.h) share these, so a descriptor always matches its file.
namespace synth {

inline constexpr const char* kSynthPistolFile = "GwppkZ";
inline constexpr const char* kSynthFistFile = "GfistZ";
// Pistol: a flat (255, 0, 255) box 40 x 60 x 300 model units reaching forward (-z) from its
// origin on matrix 0; switch 1 is the muzzle flash, a yellow square on matrix 1 just past the box's
// far end.
inline constexpr int kSynthPistolSwitches = 2;
inline constexpr int kSynthPistolMatrices = 2;
inline constexpr float kSynthPistolRadius = 310.0f;
inline constexpr float kSynthPistolLength = 300.0f;
// Fist: a (255, 0, 255) box 60 x 60 x 120 on matrix 0, no switches.
inline constexpr int kSynthFistSwitches = 0;
inline constexpr int kSynthFistMatrices = 1;
inline constexpr float kSynthFistRadius = 140.0f;
// The guard's handgun (world model kSynthHandgunModel, synth_prop.h): a flat dark grey
// (60, 60, 60) box 30 x 40 x kSynthHandgunLength model units reaching forward (+z) from the
// hand on the header's matrix 0, and switch 0 its gunfire node just past the box's far end, a
// flash kSynthHandgunFlash units across that shows while the guard fires.
inline constexpr const char* kSynthHandgunFile = "Pchrtt33Z";
inline constexpr int kSynthHandgunSwitches = 1;
inline constexpr int kSynthHandgunMatrices = 1;
inline constexpr float kSynthHandgunLength = 150.0f;
inline constexpr float kSynthHandgunFlash = 600.0f;
inline constexpr float kSynthHandgunRadius = 500.0f;
inline constexpr float kSynthHandgunScale = 1.0f;
// The eye intro's gun (object model 191) is the same file under a descriptor of its own.
inline constexpr int kSynthIntroGunModel = 191;

// The left hand with the watch ("Csuit_lf_handZ"): a green (20, 150, 20) face 3000 units square
// in the root's x-z plane (seen from +y, where the watch's own drawing puts its page), on
// matrix 0. Switches 0 to 2 are the hour, minute and second hands: switch nodes each showing a
// group of its own (matrices 1 to 3) with a thin dark bar; switch 3 is the part shown outside
// the menu (a grey rim, matrix 4) and switches 4 to 9 the six cuffs (empty groups, matrices 5
// to 10).
inline constexpr const char* kSynthWatchHandFile = "Csuit_lf_handZ";
inline constexpr int kSynthWatchHandSwitches = 10;
inline constexpr int kSynthWatchHandMatrices = 11;
inline constexpr float kSynthWatchHandRadius = 2200.0f;
inline constexpr unsigned char kSynthWatchFaceColour[3] = {20, 150, 20};

} // namespace synth
