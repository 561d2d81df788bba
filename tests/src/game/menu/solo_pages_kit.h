#pragma once
// Fakes and a fixture for the file select and the solo pages: the folders' progress and stage
// statuses come from tables, sounds are recorded, folders project by a plain rule, and each
// folder's screen box is ±40 × ±30 pixels around its projection. Included by one test file per
// program (the fakes replace the library's definitions).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/sfx.h"
#include "cart/romfixups.h"
#include "core/joy.h"
#include "game/lang/language.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/savefile.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/player.h"
#include "game/stage/lv.h"
#include "gfx_builder.h"
#include "players.h"

namespace solokit {

inline std::vector<s16> sounds;
inline s32 status[20][4] = {}; // stage status per mission part and difficulty
inline s32 highest[4][2] = {}; // per folder: highest completed stage and difficulty
inline s32 vexUnlocked = 0, debugVex = 0, cheatUnlocked = 0;
inline std::vector<s32> copied, erased;

} // namespace solokit

ALSoundState* sndPlaySfx(ALBankAlt_s* /*bank*/, s16 id, ALSoundState** /*pending*/) {
    solokit::sounds.push_back(id);
    return nullptr;
}
void musicTrack1Play(s32 /*track*/) {}
s32 fileIsStageUnlockedAtDifficulty(s32 /*folder*/, s32 stage, s32 difficulty) {
    return stage >= 0 && stage < 20 && difficulty >= 0 && difficulty < 4 ? solokit::status[stage][difficulty]
                                                                         : 0;
}
s32 fileIsVexModeUnlocked(s32 /*folder*/) {
    return solokit::vexUnlocked;
}
s32 get_debug_vex_unlock_flag(void) {
    return solokit::debugVex;
}
s32 frontCheckIfCheatIsUnlocked(s32 cheat) {
    return cheat == 5 ? solokit::cheatUnlocked : 0;
}
void fileGetHighestStageDifficultyCompletedForFolder(s32 folder, s32* stage, s32* difficulty) {
    *stage = folder >= 0 && folder < 4 ? solokit::highest[folder][0] : -1;
    *difficulty = folder >= 0 && folder < 4 ? solokit::highest[folder][1] : -1;
}
void fileCopyFolderToFirstFree(s32 folder) {
    solokit::copied.push_back(folder);
}
void fileDeleteSaveForFolder(s32 folder) {
    solokit::erased.push_back(folder);
}
s32 fileGetTolvForFolder(s32 /*folder*/) {
    return 0;
}
void fileUpdateTolvInCurrentFolder(void) {}
// Camera space to the screen: 10 units a pixel about the middle of the 440 × 330 screen.
void transform3Dto2DCoords(const coord3d* view, coord2d* out) {
    out->x = 220.0f + view->x / 10.0f;
    out->y = 165.0f - view->y / 10.0f;
}
namespace solokit {
// Set: the folder model has no boxes (largest extent below smallest).
inline bool noExtents = false;
} // namespace solokit
void modelGetXYExtents(Model* /*model*/, f32* xmax, f32* xmin, f32* ymax, f32* ymin) {
    *xmax = *xmin = *ymax = *ymin = 0.0f;
    if (solokit::noExtents) {
        *xmax = *ymax = -1e30f;
        *xmin = *ymin = 1e30f;
    }
}
void projectRectCornersTo2D(coord3d* centre, coord2d* /*ext1*/, coord2d* /*ext2*/, coord2d* out1,
                            coord2d* out2) {
    coord2d c;
    transform3Dto2DCoords(centre, &c);
    out1->x = c.x - 40.0f;
    out1->y = c.y - 30.0f;
    out2->x = c.x + 40.0f;
    out2->y = c.y + 30.0f;
}

namespace solokit {

// A title bank of `slots` slots; slot n holds texts[n] when given, else "T<n>".
inline std::string titleBank(s32 slots, const std::vector<std::pair<s32, std::string>>& texts) {
    std::string table(4 * static_cast<size_t>(slots), '\0');
    std::string strings;
    for (s32 i = 0; i < slots; i++) {
        std::string t = "T" + std::to_string(i);
        for (const auto& [n, s] : texts) {
            if (n == i) {
                t = s;
            }
        }
        const uint32_t off = static_cast<uint32_t>(table.size() + strings.size());
        for (int b = 0; b < 4; b++) {
            table[4 * i + b] = static_cast<char>(off >> (24 - 8 * b));
        }
        strings += t;
        strings += '\0';
    }
    std::string bank = table + strings;
    bank.resize((bank.size() + 15) & ~size_t{15}, '\0');
    return bank;
}

class Pages : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::ensureConsoleMemory();
        tst::usePlayers(1);
        g_CurrentPlayer->c_screenleft = 0.0f;
        g_CurrentPlayer->c_screentop = 0.0f;
        g_CurrentPlayer->c_screenwidth = 440.0f;
        g_CurrentPlayer->c_screenheight = 330.0f;
        menuSetBootValues();
        selectionSetBootValues();
        menu_update = MENU_INVALID;
        maybe_prev_menu = MENU_INVALID;
        maybe_is_in_menu = 0;
        g_ContDataPtr = &g_ContData[0];
        g_ContData[0].playbackcontcount = -1;
        g_ContData[0].curlast = 0;
        g_ConnectedControllers = 1;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        input(0, 0);
        sounds.clear();
        copied.clear();
        erased.clear();
        std::memset(status, 0, sizeof status);
        for (auto& h : highest) {
            h[0] = h[1] = -1;
        }
        vexUnlocked = debugVex = cheatUnlocked = 0;
        g_AppendCheatSinglePlayer = g_AppendCheatMultiPlayer = 0;
        savedJ_ = j_text_trigger;
        j_text_trigger = 0;
        for (s32 i = 0; i < 4; i++) {
            models_[i].obj = &file_;
            walletinst[i] = &models_[i];
        }
        savedBank_ = g_LangBanks[39];
    }
    void TearDown() override {
        for (Model*& m : walletinst) {
            m = nullptr;
        }
        j_text_trigger = savedJ_;
        g_LangBanks[39] = savedBank_;
        input(0, 0);
    }
    // This frame's presses and held buttons, and the stick.
    void input(u16 pressed, u16 held, s8 sx = 0, s8 sy = 0) {
        g_ContData[0].buttonspressed[0] = pressed;
        for (auto& s : g_ContData[0].samples) {
            s.pads[0].button = held;
            s.pads[0].stick_x = sx;
            s.pads[0].stick_y = sy;
        }
    }
    void at(f32 x, f32 y) {
        cursor_h_pos = x;
        cursor_v_pos = y;
    }
    void useBank(const std::string& bank) {
        u8* b = static_cast<u8*>(arena_.host(arena_.putBytes(bank.data(), bank.size())));
        romdataFixupLangBank(b, static_cast<u32>(bank.size()));
        g_LangBanks[39] = b;
    }
    // Part p is unlocked (not completed) at difficulties 0 to d.
    static void unlock(s32 part, s32 d, s32 st = STAGESTATUS_UNLOCKED) {
        for (s32 k = 0; k <= d; k++) {
            status[part][k] = st;
        }
    }

    ModelFileHeader file_{};
    Model models_[4]{};
    tst::GfxArena arena_;
    s32 savedJ_ = 0;
    u8* savedBank_ = nullptr;
};

} // namespace solokit
