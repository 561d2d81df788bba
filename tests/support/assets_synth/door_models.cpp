// The synthetic twin of the door skeletons: empty, as in the region's tables; only their
// addresses are compared.
#include "game/model/modelfile.h"
#include "game/prop/door.h"

ModelSkeleton skeleton_door = {}, skeleton_eyelid_door = {}, skeleton_iris_door = {};
