// The model sidecar.
#include "cart/pcmodels.h"

#include "cart/sidecar.h"

namespace {

// Binds the shared sidecar code to the model files through `s_models`, which holds the state from
// reserving through loading to patching.
constexpr SidecarKind kModels = {
    .tag = "pcmodels",
    .blobName = "pcmodels.bin",
    .notFoundFmt = "pcmodels: %s not found — model loads will fail; run \"tools_pc/d43_emit\" (see "
                   "docs/building.md)",
    .patchedFmt = "pcmodels: table patched (%d model entries)",
    .maxRows = PCMODELS_MAX_ROWS,
    .kelmRows = false,
};

SidecarRow s_rows[PCMODELS_MAX_ROWS];
Sidecar s_models = {.kind = &kModels, .rows = s_rows};

} // namespace

uint32_t pcmodelsReserveSize(const uint8_t* romImg) {
    return sidecarReserve(s_models, romImg);
}

int pcmodelsLoadSidecars(uintptr_t cartBase, uint32_t romSize) {
    // The blob starts where the image ends: a 0x1000000-byte image puts it 0x1000000 past
    // `cartBase`, so `romSize` must be the image's full size.
    return sidecarLoad(s_models, cartBase + romSize);
}

uint32_t pcmodelsTotalSize(void) {
    return s_models.loaded ? s_models.reserved : 0;
}

uintptr_t pcmodelsSidecarBase(void) {
    return s_models.loaded ? s_models.base : 0;
}

void pcmodelsPatchTable(void) {
    sidecarPatch(s_models);
}
