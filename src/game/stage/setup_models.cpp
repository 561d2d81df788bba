/*
 * Loads prop model files on demand with a descriptor's RootNode as the loaded mark: modelLoad
 * skips a row whose RootNode is set, and setupModelsForgetLoads clears the mark so that the next
 * request loads again.
 */
#include "game/stage/setup_models.h"

#include "base/system.h"
#include "game/model/modelfile.h"
#include "game/model/modelload.h"
#include "game/prop/chrprop.h"
#include "game/prop/pitem_tables.h"

s32 modelLoad(s32 modelid) {
    if (modelid < 0 || modelid >= g_PitemZCount || PitemZ_entries == nullptr) {
        sysLogPrintf(LOG_WARNING, "D988: modelLoad bad modelid %d (range %d); skipping", modelid,
                     g_PitemZCount);
        return 0;
    }
    ItemModelFileRecord& row = PitemZ_entries[modelid];
    // A row without a descriptor has nothing to load into.
    if (row.header == nullptr || row.header->RootNode != nullptr) {
        return 0;
    }
    fileLoad(row.header, row.filename);
    modelCalculateRwDataLen(row.header);
    return 1;
}

void setupModelsForgetLoads(void) {
    for (s32 i = 0; i < g_PitemZCount - 1; i++) {
        // Rows may lack a descriptor, so the pointer is tested before RootNode is cleared.
        if (PitemZ_entries[i].header) {
            PitemZ_entries[i].header->RootNode = nullptr;
        }
    }
}
