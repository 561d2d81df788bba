/*
 * Brings one stage up inside the calling process and then steps it frame by frame. The constructor
 * does all the set-up in a fixed order: cartridge image, module boot steps, then the stage's heap,
 * player and load. frame() relies on all of that having run. The stage's state lives in the game's
 * globals, so the object itself keeps little beyond the cartridge, its folder and a frame count.
 */
#include "stage_frames.h"

#include <cstdlib>

#include "base/random.h"
#include "cartridge.h"
#include "core/joy.h"
#include "core/mema.h"
#include "core/memp.h"
#include "core/romcopy.h"
#include "core/token.h"
#include "core/vi.h"
#include "fixtures.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "game/main/boss.h"
#include "game/main/dyn.h"
#include "game/main/frametiming.h"
#include "game/menu/frontend.h"
#include "game/menu/mission_result.h"
#include "game/menu/text.h"
#include "game/model/animation_table.h"
#include "game/model/rsp.h"
#include "game/player/player.h"
#include "game/stage/bg.h"
#include "game/stage/lv.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "game/tex/tex.h"
#include "kernel/port_addr.h"
#include "region.h"
#include "tex_encoder.h"

namespace tst {

StageFrames::StageFrames(s32 stage) : folder_(std::make_unique<DataFolder>()) {
    // One country value goes both to the image placement and to the mapped cartridge, so the two
    // agree with the region set in g_region.
    const char country = g_region.pal ? kCartPal : kCartJpn;
    cart_ = std::make_unique<MappedCartridge>(
        *folder_,
        [country](CartridgeBuilder& c) {
            c.placeSynthFiles();
            placeSynthImages(c, country);
        },
        country);
    // The boot's data set-up, less what needs the kernel's threads (the controllers' warm-up,
    // the audio): the image-relative addresses, the banks under the stage's memory tokens, and
    // every module's boot step the stages read.
    portAddrInit();
    romCreateMesgQueue();
    image_entries_load();
    setUpMemoryBanks(bossMemTokensForStage(stage, false));
    memaInit();
    bgInit();
    viInitVideoSettings();
    obInit();
    dynInit();
    stanInit();
    langInit();
    lvInit();
    textInit();
    default_player_perspective_and_height();
    set_gu_scale();
    casingsInit();
    alloc_load_expand_ani_table();
    init_weapon_animation_groups_maybe();
    reset_counter_rand_body_head();
    init_player_gait_object();
    initGameData();
    frontendSetBootValues();
    gamemode = GAMEMODE_SOLO;
    lvlSetSelectedDifficulty(DIFFICULTY_AGENT);
    g_ContDataPtr = &g_ContData[0];
    g_ConnectedControllers = 1;
    // Seeded before the stage load as well as the frames, so random draws made while loading
    // repeat too.
    randomSetSeed(1);

    // The main loop's stage start: the heap the tokens name, one player, per-frame memory.
    g_StageNum = stage;
    // The bank is reset before the heap is allocated from it below; resetting it later would give
    // away memory the heap already occupies.
    mempResetBank(MEMPOOL_STAGE);
    obBlankResourcesLoadedInBank(MEMPOOL_STAGE);
    const char* heapKiB = tokenFind(1, "-ma");
    // The token's number is in KiB; without a "-ma" token the heap is 400 * 1024 = 409600 bytes.
    g_CurentMaMallocValue = static_cast<u32>(heapKiB ? std::strtoul(heapKiB, nullptr, 10) : 400) * 1024u;
    void* heap = mempAllocBytesInBank(g_CurentMaMallocValue, MEMPOOL_STAGE);
    memaReset(heap, g_CurentMaMallocValue);
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    dynInitMemory();
    lvlStageLoad(stage);
    viInitBuffers();
}

// Defaulted here because the header only forward-declares the two owned types, and unique_ptr
// needs them complete to delete them. Members go in reverse order, so the cartridge is destroyed
// before the folder it was built on.
StageFrames::~StageFrames() = default;

Gfx_le* StageFrames::frame(s32 ticks) {
    auto* first = static_cast<Gfx_le*>(dynGetMasterDisplayList());
    speedgraphframes = ticks;
    Gfx_le* gdl = bossWorldFrame(first);
    gdl->w0 = 0xE9000000u; // full sync
    gdl->w1 = 0;
    gdl++;
    gdl->w0 = 0xB8000000u; // end of list
    gdl->w1 = 0;
    gdl++;
    // The end pointer is handed back once both closing commands are in, and before the buffers
    // swap.
    dynGetFreeGfx2(gdl);
    dynSwapBuffers();
    frames_++;
    return first;
}

} // namespace tst
