// Stand-in for the AI services the debug tools use.
#include "game/chr/chrai.h"

namespace {
AIListRecord s_noLists[1] = {{nullptr, 0}};
s32 s_showPatrols = 0;
} // namespace

AIListRecord* g_GlobalAILists = s_noLists;
s32 g_ChraiStandInLoads[64];
s32 g_ChraiStandInLoadCount = 0;

void set_show_patrols_flag(s32 flag) {
    s_showPatrols = flag;
}
s32 get_show_patrols_flag(void) {
    return s_showPatrols;
}

s32 load_body_head_if_not_loaded(s32 num) {
    if (g_ChraiStandInLoadCount < 64) {
        g_ChraiStandInLoads[g_ChraiStandInLoadCount++] = num;
    }
    return 0;
}

s32 chraiitemsize(const u8* list, s32 offset) {
    // Only the lengths of the commands that load models are known here; every other command
    // counts as one byte until the AI module brings its tables.
    switch (list[offset]) {
    case 0x1B:
        return 5; // drop item: prop u16, item u8, label
    case 0xBD:
        return 12; // spawn at pad: body u8, head s8, pad u16, list u16, flags s32, label
    case 0xBE:
        return 11; // spawn next to character
    case 0xBF:
        return 9; // give item: prop u16, item u8, flags s32, label
    case 0xC0:
        return 8; // give hat: prop u16, flags s32, label
    default:
        return 1;
    }
}
