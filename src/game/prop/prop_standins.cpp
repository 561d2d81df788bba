// Stand-in for the parts of the props, objects and effects not built yet.
#include "game/prop/prop_standins.h"

#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/tolvcam.h"
#include "game/stage/standin_trace.h"

void sub_GAME_7F08BEEC(RenderPosView* matrices, s32 count) {
    standinNoteArg("sub_GAME_7F08BEEC", count);
    tolvviewTransformManyPosToViewMatrix(matrices, count);
}

ModelSkeleton skeleton_cctv = {};
