// The skeletons door models are told apart by. Their joint tables are data this program does
// not carry, so each is empty: only its address is compared.
#include "game/model/modelfile.h"
#include "game/prop/door.h"

ModelSkeleton skeleton_door = {}, skeleton_eyelid_door = {}, skeleton_iris_door = {};
