// The setup record lengths; stand-in for the setup loader.
#include "game/stage/setup.h"

#include "game/chr/chrslots.h"
#include "game/stage/stage_init.h"
#include "game/stage/standin_trace.h"

stagesetup g_CurrentSetup = {};
u8* g_ptrStageSetupFile = nullptr;

namespace {

// Words per record type 0 to 47.
constexpr u8 kPropDefWords[48] = {
    1, 74, 2, 36, 38, 36, 68, 38, 40, 8, 72, 166, 36, 62, 8, 1,  1,  36, 3,  8,  50, 38, 6, 4,
    1, 2,  2, 2,  2,  2,  6,  1,  6,  6, 3,  6,   36, 12, 8, 52, 52, 1,  36, 36, 10, 62, 7, 42,
};

} // namespace

s32 sizepropdef(const PropDefHeaderRecord* record) {
    return record->type < 48 ? kPropDefWords[record->type] : 1;
}

void proplvreset2(s32 stage) {
    standinNoteArg("proplvreset2", stage);
    g_CurrentSetup = {};
    g_ptrStageSetupFile = nullptr;
    alloc_init_GUARDdata_entries(0);
    alloc_false_GUARDdata_to_exec_global_action();
}
