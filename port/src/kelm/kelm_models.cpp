// Stand-in for the remastered edition's HD characters, props and first-person guns.
#include "kelm/kelm_models.h"

namespace {

KelmModelsHooks s_hooks{};

} // namespace

void kelmModelsSetTestHooks(const KelmModelsHooks* hooks) {
    s_hooks = hooks ? *hooks : KelmModelsHooks{};
}

s32 kelmChrModelIsHd(const ModelFileHeader* header) {
    return s_hooks.chrModelIsHd ? s_hooks.chrModelIsHd(header) : 0;
}
Gfx_le* kelmChrNodeGdl(Model* instance, ModelNode* node, Gfx_le* current, void* baseAddr) {
    return s_hooks.chrNodeGdl ? s_hooks.chrNodeGdl(instance, node, current, baseAddr) : nullptr;
}
void kelmChrNoteCopy(ModelFileHeader* /*copy*/, const ModelFileHeader* /*original*/) {}
s32 kelmgunHasRound(Model* /*model*/) {
    return 0;
}
Gfx_le* kelmgunNodeGdl(Model* instance, ModelNode* node, void* primary, void* baseAddr) {
    return s_hooks.gunNodeGdl ? s_hooks.gunNodeGdl(instance, node, primary, baseAddr) : nullptr;
}
s32 kelmpropsModelIsHd(const ModelFileHeader* header) {
    return s_hooks.propsModelIsHd ? s_hooks.propsModelIsHd(header) : 0;
}
Gfx_le* kelmpropsNodeGdl(const ModelFileHeader* header, ModelNode* node, Gfx_le* current, void* baseAddr) {
    return s_hooks.propsNodeGdl ? s_hooks.propsNodeGdl(header, node, current, baseAddr) : nullptr;
}
Gfx_le* kelmpropsNodeGlassGdl(const ModelFileHeader* header, ModelNode* node) {
    return s_hooks.propsNodeGlassGdl ? s_hooks.propsNodeGlassGdl(header, node) : nullptr;
}
Gfx_le* kelmpropsNodeReflGdl(const ModelFileHeader* header, ModelNode* node) {
    return s_hooks.propsNodeReflGdl ? s_hooks.propsNodeReflGdl(header, node) : nullptr;
}
Gfx_le* kelmpropsNodeTintGdl(const ModelFileHeader* header, ModelNode* node) {
    return s_hooks.propsNodeTintGdl ? s_hooks.propsNodeTintGdl(header, node) : nullptr;
}
