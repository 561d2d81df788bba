// Stand-in for the characters' ground collision step: no adjustment, the ground stays.
#include "game/chr/chr_collision.h"

void sub_GAME_7F01FC10(Model* /*inst*/, coord3d* /*oldpos*/, coord3d* /*newpos*/, f32* /*ground*/) {}
