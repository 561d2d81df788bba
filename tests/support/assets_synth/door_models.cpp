// The synthetic twin of the door skeletons: empty, as in the region's tables; only their
// addresses are compared.
#include "game/model/modelfile.h"
#include "game/prop/door.h"
#include "game/prop/monitor.h"
#include "game/prop/security.h"

ModelSkeleton skeleton_door = {}, skeleton_eyelid_door = {}, skeleton_iris_door = {};

// The consoles whose screen nodes damage leaves flat: told apart the same way.
ModelSkeleton skeleton_console_one_screen = {}, skeleton_console_four_screen = {};

// The CCTV camera, whose glass a shot leaves no decal on.
ModelSkeleton skeleton_cctv = {};
