// The multiplayer stage list: the game's rows, the two cut stages and the stage-select pages.
#include "options/mpstages.h"

#include <SDL2/SDL_keyboard.h>

#include <cstdio>

#include "base/system.h"
#include "core/joy.h"
#include "game/menu/menu_common.h"
#include "video/video.h"

// Copies the stage rows into one array, gives the added rows their names and steps the page shown.
// The accessors build the list on first use, so there is no start-up call to make, but a later
// change of portCutContent shows only after mpStagesRebuild. The page stays within the page count:
// a rebuild resets one past the end and the input step wraps.
s32 g_MpStagePage = 0;

namespace {

// Must be at least the rows of both source tables together.
constexpr s32 kMaxStages = 64;
constexpr s32 kPageSize = 12;
constexpr u16 kNextMask = 0x0111; // D-pad right, R, C-right
constexpr u16 kPrevMask = 0x0222; // D-pad left, L, C-left

mp_stage_setup s_Stages[kMaxStages];
s32 s_Count = 0;
s32 s_Built = 0;
// Built-in names of the added stages; empty: the text bank's name.
char s_SelectName[kMaxStages][64];
char s_FolderName[kMaxStages][64];
s32 s_prevPageUp = 0, s_prevPageDown = 0;
MpStagesKeySource s_keySource = nullptr;

void sdlKeyLevels(s32* pageUp, s32* pageDown) {
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    *pageUp = keys != nullptr && n > SDL_SCANCODE_PAGEUP && keys[SDL_SCANCODE_PAGEUP] ? 1 : 0;
    *pageDown = keys != nullptr && n > SDL_SCANCODE_PAGEDOWN && keys[SDL_SCANCODE_PAGEDOWN] ? 1 : 0;
}

void ensureBuilt() {
    if (!s_Built) {
        mpStagesRebuild();
    }
}

// Other stage ids leave both names empty, which makes textOf fall back to the title bank.
void nameAdded(s32 i) {
    const char* select = nullptr;
    const char* folder = nullptr;
    if (s_Stages[i].stage_id == 22) {
        select = "STATUE";
        folder = "Statue Park";
    } else if (s_Stages[i].stage_id == 41) {
        select = "CRADLE";
        folder = "Cradle";
    }
    if (select != nullptr) {
        snprintf(s_SelectName[i], sizeof s_SelectName[i], "%s", select);
        snprintf(s_FolderName[i], sizeof s_FolderName[i], "%s", folder);
    }
}

const char* textOf(s32 i, bool select) {
    ensureBuilt();
    if (i < 0 || i >= s_Count) {
        return nullptr;
    }
    const char* own = select ? s_SelectName[i] : s_FolderName[i];
    if (own[0] != '\0') {
        return own;
    }
    // The rows name title texts (slots of the title bank), not whole text ids.
    return frontGetTitleText(select ? s_Stages[i].select_screen_text_preset : s_Stages[i].folder_text_preset);
}

} // namespace

void mpStagesRebuild(void) {
    s32 n = 0;
    for (const mp_stage_setup& row : multi_stage_setups) {
        s_Stages[n++] = row;
    }
    // Clears names from an earlier build, which would otherwise override the title text of a row
    // now at that index.
    for (s32 i = 0; i < kMaxStages; i++) {
        s_SelectName[i][0] = '\0';
        s_FolderName[i][0] = '\0';
    }
    const int cut = portCutContent;
    if (cut == 1) {
        for (const mp_stage_setup& row : port_cut_stage_setups) {
            s_Stages[n] = row;
            nameAdded(n);
            n++;
        }
    }
    s_Count = n;
    // Set before mpStagesPageCount, which calls ensureBuilt and would otherwise rebuild without
    // end.
    s_Built = 1;
    const s32 pages = mpStagesPageCount();
    if (g_MpStagePage >= pages || g_MpStagePage < 0) {
        g_MpStagePage = 0;
    }
    sysLogPrintf(LOG_INFO, "mpstages: %d stages (Game.CutContent=%d), %d page(s)", s_Count, cut, pages);
}

mp_stage_setup* mpStagesTable(void) {
    ensureBuilt();
    return s_Stages;
}

s32 mpStagesCount(void) {
    ensureBuilt();
    return s_Count;
}

s32 mpStagesPageCount(void) {
    ensureBuilt();
    // 12 stages give 23 / 12 = 1 page and 14 give 25 / 12 = 2.
    return (s_Count + kPageSize - 1) / kPageSize;
}

const char* mpStageSelectText(s32 i) {
    return textOf(i, true);
}

const char* mpStageFolderText(s32 i) {
    return textOf(i, false);
}

s32 mpStagesHandlePageInput(void) {
    s32 up = 0, down = 0;
    (s_keySource != nullptr ? s_keySource : sdlKeyLevels)(&up, &down);
    const s32 prevUp = s_prevPageUp, prevDown = s_prevPageDown;
    // Saved before the early return, so a key held while there is a single page is no fresh press
    // once there are more.
    s_prevPageUp = up;
    s_prevPageDown = down;
    const s32 pages = mpStagesPageCount();
    if (s_Count <= kPageSize) {
        g_MpStagePage = 0;
        return 0;
    }
    s32 dir = 0;
    // One step per call, with the controller asked before the keys and next before previous.
    if (joyGetButtonsPressedThisFrame(0, kNextMask) != 0) {
        dir = 1;
    } else if (joyGetButtonsPressedThisFrame(0, kPrevMask) != 0) {
        dir = -1;
    } else if (down && !prevDown) {
        dir = 1;
    } else if (up && !prevUp) {
        dir = -1;
    }
    if (dir == 0) {
        return 0;
    }
    const s32 before = g_MpStagePage;
    // Adding pages corrects the negative remainder: from page 0 of 2 going back, -1 becomes 1.
    g_MpStagePage = ((g_MpStagePage + dir) % pages + pages) % pages;
    return g_MpStagePage != before ? 1 : 0;
}

void mpStagesSetKeySourceForTest(MpStagesKeySource source) {
    s_keySource = source;
}
