// First-person models: the input is a descriptor's counts (switches, textures, matrices: one
// byte each), a byte choosing the item and the hand, a byte of hand state (shot shown, the
// throwable in the hand, trigger pressed, ticks, shells) and a model file. The file is put on
// the item's cartridge row in the game's compressed form and loaded into the hand's slot as a
// weapon change does, then one frame of placement, model build and drawing of both hands runs,
// and the watch's item and controller pictures of the right hand's model.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include <sys/mman.h>

#include "cartridge.h"
#include "core/memp.h"
#include "fileentry.h"
#include "fixtures.h"
#include "game/file/ob.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/player/fpgun.h"
#include "game/player/fpgun_model.h"
#include "game/player/gun_models.h"
#include "game/player/hand_model.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/watch_render.h"
#include "game/stage/lv.h"
#include "players.h"

namespace {

constexpr u32 kRowOffset = 0x100000;
constexpr u32 kRoom = 0x40000;
constexpr size_t kMaxFile = 0x20000;
// Items whose build differs: a mirrored pistol, the revolver, the launcher's second pass, a
// rifle without mirroring, the watch laser's late beam.
constexpr s32 kItems[] = {ITEM_WPPK, ITEM_RUGER, ITEM_ROCKETLAUNCH, ITEM_AK47, ITEM_WATCHLASER, ITEM_SHOTGUN};

constexpr size_t kListBytes = size_t(2) << 30;
Gfx_le* listMemory() {
    static void* p =
        mmap(nullptr, kListBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<Gfx_le*>(p);
}

// One mapped cartridge with one row (renamed per input to the item's file), console memory,
// banks and the frame's memory, made once.
struct World {
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;
    Mtxf identity{};
    World() {
        cart = std::make_unique<tst::MappedCartridge>(folder, [](tst::CartridgeBuilder& c) {
            file_resource_table[1].filename = "GwppkZ";
            file_resource_table[1].hw_address = tst::kCartBase + kRowOffset;
            c.placeRaw(kRowOffset, std::string(kRoom, '\0'));
            file_resource_table[2].filename = "ob/ob_end.seg";
            file_resource_table[2].hw_address = tst::kCartBase + kRowOffset + kRoom;
            file_entry_max = 3;
        });
        tst::setUpMemoryBanks();
        obInit();
        dynInitMemory();
        for (int i = 0; i < 4; i++) {
            identity.m[i][i] = 1.0f;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > kMaxFile + 5) {
        return 0;
    }
    static World* world = new World();
    const std::string packed =
        tst::wzCompress(std::string(reinterpret_cast<const char*>(data) + 5, size - 5));
    if (packed.size() > kRoom) {
        return 0;
    }
    const s32 item = kItems[(data[3] & 0x7F) % std::size(kItems)];
    const s32 hi = data[3] >> 7;
    static char fileName[64];
    std::strncpy(fileName, gitem_structs[item].item_file_name, sizeof fileName - 1);
    file_resource_table[1].filename = fileName;
    memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(tst::kCartBase + kRowOffset)), packed.data(),
           packed.size());
    resource_lookup_data_array[1].rom_size = static_cast<u32>(packed.size());
    mempResetBank(MEMPOOL_STAGE);
    obBlankResourcesLoadedInBank(MEMPOOL_STAGE);
    g_GfxMemPos = g_VtxBuffers[g_GfxActiveBufferIndex];

    // The item's descriptor as the region data would give it.
    ModelFileHeader& row = gun_model_headers[item];
    const ModelFileHeader saved = row;
    row = ModelFileHeader{};
    row.numSwitches = data[0];
    row.numtextures = data[1];
    row.numMatrices = data[2];

    tst::usePlayers(1);
    player* p = g_CurrentPlayer;
    p->hands[0] = p->hands[1] = hand{};
    for (s32 h = 0; h < 2; h++) {
        p->hands[h].weaponnum_watchmenu = ITEM_NOTHING;
        p->ptr_hand_weapon_buffer[h] =
            static_cast<ModelFileHeader*>(mempAllocAlignedInBank(size_item_buffer[h], MEMPOOL_STAGE, 16));
        p->lock_hand_model[h] = 0;
    }
    currentPlayerSetViewToWorldMtxf(&world->identity);
    // Loaded as a change does: the slot empty, the item requested, then the load tick.
    hand& h = p->hands[hi];
    h.weaponnum = item;
    h.weapon_ammo_in_magazine = data[4] & 7;
    p->hand_item[hi] = ITEM_UNARMED;
    p->hand_invisible[hi] = -1;
    p->field_2A44[hi] = static_cast<ITEM_IDS>(item);
    used_to_load_1st_person_model_on_demand(hi);
    h.field_87D = static_cast<s8>(data[4] & 1);
    h.field_87E = static_cast<s8>((data[4] >> 1) & 1);
    h.weapon_action_state = (data[4] & 8) ? GUN_ANIM_STATE_TRIGGER_PRESS : GUN_ANIM_STATE_IDLE;
    h.field_890 = data[4] >> 4;
    h.numvisibleshells = data[4] >> 5;

    g_ClockTimer = 1;
    gunUpdateAndFireBothHands();
    if (Gfx_le* list = listMemory()) {
        gunRenderFirstPersonGunModels(list);
        // The watch's pictures of the model in the right hand: the item's, and the same model
        // taken for the controller, its parts stepped by the hand-state byte's buttons.
        if (hi == 0) {
            Gfx_le* end = sub_GAME_7F0634D8(list, item, &world->identity, data[4]);
            static WatchContButtonPositions positions{};
            s8 controller = 0;
            p->hand_item[0] = static_cast<ITEM_IDS>(ITEM_JOYPAD);
            watchRenderController(end, &world->identity, data[4], data[4] & 1, &positions, &controller);
        }
    }
    currentPlayerSetViewToWorldMtxf(nullptr);
    row = saved;
    return 0;
}
