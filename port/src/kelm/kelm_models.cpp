// Stand-in for the remastered edition's HD characters, props and first-person guns.
#include "kelm/kelm_models.h"

s32 kelmChrModelIsHd(const ModelFileHeader* /*header*/) {
    return 0;
}
Gfx_le* kelmChrNodeGdl(Model* /*instance*/, ModelNode* /*node*/, Gfx_le* /*current*/, void* /*baseAddr*/) {
    return nullptr;
}
void kelmChrNoteCopy(ModelFileHeader* /*copy*/, const ModelFileHeader* /*original*/) {}
s32 kelmgunHasRound(Model* /*model*/) {
    return 0;
}
Gfx_le* kelmgunNodeGdl(Model* /*instance*/, ModelNode* /*node*/, void* /*primary*/, void* /*baseAddr*/) {
    return nullptr;
}
s32 kelmpropsModelIsHd(const ModelFileHeader* /*header*/) {
    return 0;
}
Gfx_le* kelmpropsNodeGdl(const ModelFileHeader* /*header*/, ModelNode* /*node*/, Gfx_le* /*current*/,
                         void* /*baseAddr*/) {
    return nullptr;
}
Gfx_le* kelmpropsNodeGlassGdl(const ModelFileHeader* /*header*/, ModelNode* /*node*/) {
    return nullptr;
}
Gfx_le* kelmpropsNodeReflGdl(const ModelFileHeader* /*header*/, ModelNode* /*node*/) {
    return nullptr;
}
Gfx_le* kelmpropsNodeTintGdl(const ModelFileHeader* /*header*/, ModelNode* /*node*/) {
    return nullptr;
}
