// Stand-in for a guard's rockets and grenade shells: notes the launch.
#include "game/chr/chr_launch.h"

#include "game/stage/standin_trace.h"

void chrLaunchProjectile(ChrRecord* /*chr*/, s32 item, coord3d* /*muzzle*/, coord3d* /*dir*/) {
    standinNoteArg("chrLaunchProjectile", item);
}
