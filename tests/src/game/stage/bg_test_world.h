#pragma once
// The background tests' world: a background file (and stand tiles) reachable by name, console
// memory, banks, a stage heap, one or more players, and the load itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bg_builder.h"
#include "stage9_stan.h"
#include "bg_world.h"
#include "game/player/player.h"
#include "game/stage/bg.h"

namespace bgtest {

struct World {
    std::unique_ptr<tst::BgFiles> files;
    const char* why = nullptr;
    s32 loaded = 0;

    // Maps `bg` under the row of `stage`'s names, sets up `players` players, and loads it.
    explicit World(const std::string& bg, s32 stage = 9, s32 players = 1,
                   const char* bgName = tst::kStage9BgName, const char* stanName = tst::kStage9StanName) {
        files = std::make_unique<tst::BgFiles>(bg, synth::synthStage9StanFile(), bgName, stanName);
        tst::resetStageHeap(0x40000);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(players);
        set_cur_player(0);
        loaded = bgLoadFileChecked(stage, &why);
    }
};

// The synthetic stage 9 as the library holds it.
inline std::string stage9() {
    return tst::synthStage9Background().build();
}

} // namespace bgtest
