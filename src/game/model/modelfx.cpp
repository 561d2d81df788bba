// Stand-in: the generated-geometry nodes draw nothing yet; the allocator and shadow alpha are
// kept so callers can set them.
#include "game/model/modelfx.h"

ModelVtxAllocator vtxallocator = nullptr;
s32 D_800363F0 = 80;

void set_vtxallocator(ModelVtxAllocator allocator) {
    vtxallocator = allocator;
}
void sub_GAME_7F073FC8(s32 alpha) {
    D_800363F0 = alpha;
}

void dorottex(ModelRenderData*, ModelNode*) {}
void dotube(ModelRenderData*, Model*, ModelNode*) {}
void dogfnegx(ModelRenderData*, Model*, ModelNode*) {}
void doshadow(ModelRenderData*, Model*, ModelNode*) {}
