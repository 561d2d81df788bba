// The seam tests answer the model draw path's HD hooks through (the hooks themselves live in
// kelm/chr and kelm/props).
#include "kelm/kelm_models.h"

namespace {

KelmModelsHooks s_hooks{};

} // namespace

void kelmModelsSetTestHooks(const KelmModelsHooks* hooks) {
    s_hooks = hooks ? *hooks : KelmModelsHooks{};
}

const KelmModelsHooks* kelmModelsTestHooks(void) {
    return &s_hooks;
}
