#pragma once
// What the background harnesses share: stage 9's rows on one mapped cartridge (the background
// row with a fixed room, the stand tiles after it), made once; per input the background's
// bytes, fresh banks, a stage heap and one player with a camera looking down −z.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bg_builder.h"
#include "stage9_stan.h"
#include "bg_world.h"
#include "players.h"
#include "cartridge.h"
#include "core/memp.h"
#include "core/vi.h"
#include "fileentry.h"
#include "fixtures.h"
#include "game/file/ob.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvview.h"
#include "game/stage/bg.h"

namespace bgfuzz {

constexpr u32 kRowOffset = 0x100000;
constexpr u32 kRoom = 0x40000; // the background row's room on the cartridge

struct World {
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;
    World() {
        cart = std::make_unique<tst::MappedCartridge>(folder, [](tst::CartridgeBuilder& c) {
            file_resource_table[1].filename = tst::kStage9BgName;
            file_resource_table[1].hw_address = tst::kCartBase + kRowOffset;
            c.placeRaw(kRowOffset, std::string(kRoom, '\0'));
            file_resource_table[2].filename = tst::kStage9StanName;
            file_resource_table[2].hw_address = tst::kCartBase + kRowOffset + kRoom;
            const u32 end = c.placeCompressed(kRowOffset + kRoom, synth::synthStage9StanFile());
            file_resource_table[3].filename = "ob/ob_end.seg";
            file_resource_table[3].hw_address = tst::kCartBase + ((end + 15) & ~15u);
            file_entry_max = 4;
        });
        tst::setUpMemoryBanks();
        obInit();
    }
};

// Puts `bytes` on the background row and sets up banks, heap and player; false when the
// bytes do not fit the row.
inline bool prepare(const std::string& bytes) {
    static World* world = new World();
    (void)world;
    if (bytes.empty() || bytes.size() > kRoom) {
        return false;
    }
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(tst::kCartBase + kRowOffset)), bytes.data(),
                bytes.size());
    resource_lookup_data_array[1].rom_size = static_cast<u32>(bytes.size());
    mempResetBank(MEMPOOL_STAGE);
    obBlankResourcesLoadedInBank(MEMPOOL_STAGE);
    tst::resetStageHeap(0x40000);
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    set_cur_player(0);
    viSetXY(320, 240);
    viSetZRange(1.0f, 10000.0f);
    currentPlayerSetScreenSize(320, 240);
    currentPlayerSetScreenPosition(0, 0);
    currentPlayerSetPerspective(1.0f, 90.0f, 4.0f / 3.0f);
    currentPlayerSetCameraScale();
    static Mtxf view = [] {
        Mtxf m{};
        for (int i = 0; i < 4; i++) {
            m.m[i][i] = 1.0f;
        }
        return m;
    }();
    currentPlayerSetMatrix10CC(&view);
    tst::placeCurrentPlayer(coord3d{{0, 50, 0}}, coord3d{{0, -50, 0}}, 1);
    return true;
}

} // namespace bgfuzz
