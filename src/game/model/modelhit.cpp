// Stand-in for the model hit tests and per-joint draw lists: no hit entries are kept.
#include "game/model/modelmgr.h"
#include "game/stage/standin_trace.h"

void initModelHitEntryFreeList(void) {
    standinNote("initModelHitEntryFreeList");
}
