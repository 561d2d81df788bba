#pragma once
// The synthetic data library's character model files, as the loader reads them (PC layout):
// body 0 ("CcamguardZ") and head 42 ("CheadpelnoZ"), with the counts of synth_chr.h, and the
// first-person models of synth_gun.h.
#include <string>

namespace synth {

inline constexpr const char* kSynthBodyFile = "CcamguardZ";
inline constexpr const char* kSynthHeadFile = "CheadpelnoZ";

// The body: a root, a torso joint 90 up holding a flat orange slab seen from the front and the
// back (x -250..250, y -900..800 in model units, 50 x 170 at the characters' scale), the head
// placeholder as switch 4 and the right hand (the right arm's last joint, where a held weapon
// hangs) as switch 3.
std::string synthBodyModelFile();
// The head: a group on the body's root matrix whose switch 0 holds the sunglasses (nothing
// drawn under it).
std::string synthHeadModelFile();
// The player's costume body ("CsuittolvZ"): body 0's shape with its slab in
// kSynthCostumeColour; its head ("CheadferrishsuitZ") is head 42's file.
std::string synthCostumeBodyModelFile();

// The first-person pistol and fist (synth_gun.h): flat boxes, the pistol with its flash.
std::string synthPistolModelFile();
std::string synthFistModelFile();
// The guard's world handgun of synth_gun.h ("Pchrtt33Z"): a flat box on the header's matrix and
// its gunfire node as switch 0.
std::string synthHandgunModelFile();
// The left hand with the watch (synth_gun.h): its face, hands, outside-menu rim and cuffs.
std::string synthWatchHandModelFile();

// The prop model of synth_prop.h ("Psteel_door1Z"): a frame and a leaf, each a flat two-sided
// quad on the header's matrix in a display-list node with collision data (as props draw theirs),
// and the door's box.
std::string synthDoorPropModelFile();

// The front end's folder model of synth_folder.h ("PwallettolvZ"): switches 0 to 42, each a
// switch node (the cover, 13, and the paper, 1, control a flat quad; the pictures, 20, control
// the grid pictures) except 21, the grid pictures' display-list node with collision data; and
// the folder's box.
std::string synthFolderModelFile();

} // namespace synth
