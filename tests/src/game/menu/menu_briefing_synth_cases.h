#pragma once
// The solo pages' files on the synthetic cartridge: every mission part's briefing loads through
// the file table and its fix-up with the one objective in force from the first difficulty, and
// the first part's stage bank (under the region's name for it) gives the texts those ids name.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assets_synth/synth_brief.h"
#include "assets_synth/synth_files.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/file/ob.h"
#include "game/lang/language.h"
#include "game/menu/menu_briefing.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/mission_result.h"
#include "game/menu/mission_table.h"
#include "region.h"

namespace {

struct Boot {
    tst::DataFolder folder;
    std::unique_ptr<tst::MappedCartridge> cart;

    Boot() {
        tst::stderrOf([&] {
            cart = std::make_unique<tst::MappedCartridge>(
                folder, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); },
                g_region.pal ? tst::kCartPal : tst::kCartJpn);
            tst::setUpMemoryBanks();
            obInit();
        });
        ptr_logo_and_wallettolv_DL = static_cast<u8*>(mempAllocBytesInBank(frontBufferBytes(), 4));
    }
    ~Boot() {
        langClearBank(synth::kBriefBank);
        ptrbriefingdata = nullptr;
        ptr_logo_and_wallettolv_DL = nullptr;
        briefingpage = -1;
    }
};

std::string text(s32 id) {
    const u8* t = langGet(id);
    return t != nullptr ? reinterpret_cast<const char*>(t) : "(null)";
}

} // namespace

TEST(BriefingSynth, EveryPartsBriefingLoadsWithOneObjectiveForEveryDifficulty) {
    Boot b;
    s32 parts = 0;
    for (s32 row = 0; row < kMissionRows; row++) {
        if (mission_folder_setup_entries[row].type != MISSION_PART) {
            continue;
        }
        parts++;
        briefingpage = row;
        load_briefing_text_for_stage();
        ASSERT_NE(ptrbriefingdata, nullptr) << mission_folder_setup_entries[row].briefing_name_ptr;
        EXPECT_EQ(ptrbriefingdata->objective[0].textid,
                  synth::kBriefBank * 1024 + synth::kBriefObjectiveSlot);
        EXPECT_EQ(ptrbriefingdata->objective[0].enabled_difficulty, 0);
        for (s32 i = 1; i < 10; i++) {
            EXPECT_EQ(ptrbriefingdata->objective[i].textid, 0);
        }
        EXPECT_EQ(ptrbriefingdata->brief[0], synth::kBriefBank * 1024 + synth::kBriefFirstPageSlot);
    }
    EXPECT_EQ(parts, 20);
}

TEST(BriefingSynth, FirstPartsStageBankNamesTheObjectiveAndPages) {
    Boot b;
    briefingpage = 1;
    load_briefing_text_for_stage();
    ASSERT_NE(ptrbriefingdata, nullptr);
    EXPECT_EQ(text(ptrbriefingdata->objective[0].textid), "REACH ROOM 2\n");
    EXPECT_EQ(text(ptrbriefingdata->brief[0]), "BACKGROUND PAGE\n");
    EXPECT_EQ(text(ptrbriefingdata->brief[3]), "SECRETARY PAGE\n");
    // Leaving the briefing forgets the bank.
    langClearBank(synth::kBriefBank);
    EXPECT_EQ(text(ptrbriefingdata->objective[0].textid), "(null)");
}
