// The stage sidecar.
#include "cart/pccg.h"

#include "cart/sidecar.h"

namespace {

// Binds the shared sidecar code to the stage files: `s_stages` joins this fixed description with
// storage for the manifest rows, and the functions below pass it on or read it. Reserving comes
// before loading, because the size reported later is the one recorded then.
constexpr SidecarKind kStages = {
    .tag = "pccg",
    .blobName = "pccg.bin",
    .notFoundFmt = "pccg: %s not found -- stage loads will fault; run \"tools_pc/d69_emit\" (see "
                   "docs/building.md)",
    .patchedFmt = "pccg: table patched (%d bg/stan entries)",
    .maxRows = PCCG_MAX_ROWS,
    .kelmRows = true,
};

SidecarRow s_rows[PCCG_MAX_ROWS];
Sidecar s_stages = {.kind = &kStages, .rows = s_rows};

} // namespace

uint32_t pccgReserveSize(const uint8_t* romImg) {
    return sidecarReserve(s_stages, romImg);
}

int pccgLoadSidecars(uintptr_t base) {
    return sidecarLoad(s_stages, base);
}

uint32_t pccgTotalSize(void) {
    return s_stages.loaded ? s_stages.reserved : 0;
}

uintptr_t pccgSidecarBase(void) {
    return s_stages.loaded ? s_stages.base : 0;
}

void pccgPatchTable(void) {
    sidecarPatch(s_stages);
}

// The pointer leads into the loaded blob itself, so the caller must not free it. `size` may be
// null, and gets 0 when no row matches.
const void* pccgFindBlob(const char* name, uint32_t* size) {
    const SidecarRow* row = sidecarFind(s_stages, name);
    if (size) {
        *size = row ? row->size : 0;
    }
    return row ? reinterpret_cast<const void*>(s_stages.base + row->offset) : nullptr;
}
