// The front end's models: the legal page loaded, drawn and freed; the folder model loaded once into the
// front-end buffer with its four instances and its pictures' colour commands patched, freed with the slots
// emptied; the leaving steps that free the logo, intro and cast instances; the file select's leaving step,
// which frees the folder models only on the way to the legal screen; the cheat page's leaving
// step; the developer logo's and the eye intro's entering steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "core/memp.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/title.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propids.h"
#include "game/stage/frame_trace.h"
#include "region.h"

using namespace mdl;

namespace {

// Grid pictures' combiner and render mode before and after the folder model's table.
constexpr u64 kPicCombine0 = 0xFC127E24, kPicCombine1 = 0xFFFFF9FC;
constexpr u64 kPicCombined0 = 0xFC127FFF, kPicCombined1 = 0xFFFFF838;
constexpr u64 kPicMode0 = 0xBA001402, kPicModeAfter1 = 0x00100000;

// Root, then two display-list nodes with the same commands; switch row 21 names the first.
struct FolderFile {
    tst::ModelFileBuilder b{22, 0};
    FolderFile() {
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        const std::string list = cmd(kPicCombine0, kPicCombine1) + cmd(kPicMode0, 0) + endList();
        const int pics = b.node(MODELNODE_OPCODE_DL, root, b.dlRecord(b.displayList(list)));
        b.node(MODELNODE_OPCODE_DL, root, b.dlRecord(b.displayList(list)));
        b.setSwitch(GFXHIT0_PICS, b.nodeRef(pics));
    }
};

// A root and one display list: the legal page.
struct LegalFile {
    tst::ModelFileBuilder b{0, 0};
    LegalFile() {
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        b.node(MODELNODE_OPCODE_DL, root, b.dlRecord(b.displayList(cmd(0xE7000000) + endList())));
    }
};

std::vector<u64> listWords(ModelNode* node) {
    const ModelRoData_DisplayListRecord& r = node->Data->DisplayList;
    const auto* g = reinterpret_cast<const Gfx_le*>(r.BaseAddr + (r.Primary - MODEL_SEGMENT_BASE));
    return {g[0].w0, g[0].w1, g[1].w0, g[1].w1};
}

// One cartridge for the suite: the folder model's file.
class FrontModels : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        FolderFile f;
        LegalFile l;
        world_ = new ModelWorld({{"PwallettolvZ", f.b.build()}, {"PlegalpageZ", l.b.build()}});
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    void SetUp() override {
        savedTable_ = PitemZ_entries;
        savedCount_ = g_PitemZCount;
        rows_.assign(PROP_LEGALPAGE + 2, ItemModelFileRecord{nullptr, nullptr, 0.0f});
        logo_ = {};
        logo_.numMatrices = 1;
        rows_[PROP_PALVARONLOGO] = {&logo_, nm("PlegalpageZ"), 0.1f};
        desc_ = {};
        desc_.numSwitches = 22;
        desc_.numMatrices = 1;
        rows_[WALLETTOLV_MODEL_ROW] = {&desc_, nm("PwallettolvZ"), 1.0f};
        legal_ = {};
        legal_.numMatrices = 1;
        rows_[PROP_LEGALPAGE] = {&legal_, nm("PlegalpageZ"), 0.1f};
        PitemZ_entries = rows_.data();
        g_PitemZCount = PROP_LEGALPAGE + 1;
    }
    void TearDown() override {
        PitemZ_entries = savedTable_;
        g_PitemZCount = savedCount_;
        for (Model*& slot : walletinst) {
            slot = nullptr;
        }
        logoinst = nullptr;
    }
    // A title-stage load: the front-end buffer, then the stage's instance pools.
    void titleLoad() {
        mempResetBank(MEMPOOL_STAGE);
        menuTitleStageReset();
        modelmgrAllocateModelSlots(0);
        modelmgrAllocateAnimModelSlots(4);
        dynInitMemory();
    }
    static ModelWorld* world_;
    std::vector<ItemModelFileRecord> rows_;
    ModelFileHeader desc_{};
    ModelFileHeader legal_{};
    ModelFileHeader logo_{};
    ItemModelFileRecord* savedTable_ = nullptr;
    s32 savedCount_ = 0;
};

ModelWorld* FrontModels::world_ = nullptr;

TEST_F(FrontModels, FolderModelLoadsOnceWithFourInstancesAndItsPicturesPatched) {
    titleLoad();
    ASSERT_NE(ptr_logo_and_wallettolv_DL, nullptr);
    EXPECT_EQ(walletinst[0], nullptr);

    load_wallettolv();
    ASSERT_NE(desc_.RootNode, nullptr);
    for (s32 i = 0; i < 4; i++) {
        ASSERT_NE(walletinst[i], nullptr) << i;
        EXPECT_EQ(walletinst[i]->obj, &desc_) << i;
        EXPECT_EQ(walletinst[i]->scale, 1.0f) << i;
        for (s32 j = 0; j < i; j++) {
            EXPECT_NE(walletinst[i], walletinst[j]);
        }
    }
    EXPECT_GT(desc_.numRecords, 0) << "the read/write size is computed";
    // Loaded into the front-end buffer.
    ModelNode* pics = desc_.Switches[GFXHIT0_PICS];
    EXPECT_EQ(pics->Data->DisplayList.BaseAddr, ptr_logo_and_wallettolv_DL);
    EXPECT_EQ(listWords(pics), (std::vector<u64>{kPicCombined0, kPicCombined1, kPicMode0, kPicModeAfter1}));
    EXPECT_EQ(listWords(pics->Next), (std::vector<u64>{kPicCombine0, kPicCombine1, kPicMode0, 0}))
        << "only the pictures' list";

    // Present: nothing is loaded or made again.
    Model* const first[4] = {walletinst[0], walletinst[1], walletinst[2], walletinst[3]};
    load_wallettolv();
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(walletinst[i], first[i]) << i;
    }

    frontCleanUpWalletTolv();
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(walletinst[i], nullptr) << i;
        EXPECT_EQ(first[i]->obj, nullptr) << i << " freed";
    }
    frontCleanUpWalletTolv(); // empty slots: nothing to free
}

TEST_F(FrontModels, NoFolderModelWithoutItsRowOrFile) {
    struct Case {
        const char* name;
        s32 count;
        bool header;
        const char* file;
    } cases[] = {
        {"table without the row", WALLETTOLV_MODEL_ROW, true, "PwallettolvZ"},
        {"empty row", WALLETTOLV_MODEL_ROW + 1, false, "PwallettolvZ"},
        {"file not on the cartridge", WALLETTOLV_MODEL_ROW + 1, true, "PmissingZ"},
    };
    for (const Case& c : cases) {
        titleLoad();
        desc_ = {};
        desc_.numSwitches = 22;
        desc_.numMatrices = 1;
        g_PitemZCount = c.count;
        rows_[WALLETTOLV_MODEL_ROW] = {c.header ? &desc_ : nullptr, nm(c.file), 1.0f};
        tst::stderrOf([] { load_wallettolv(); });
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(walletinst[i], nullptr) << c.name << " slot " << i;
        }
    }
    // And none before the first title-stage load gave the buffer.
    ptr_logo_and_wallettolv_DL = nullptr;
    g_PitemZCount = WALLETTOLV_MODEL_ROW + 1;
    rows_[WALLETTOLV_MODEL_ROW] = {&desc_, nm("PwallettolvZ"), 1.0f};
    load_wallettolv();
    EXPECT_EQ(walletinst[0], nullptr);
}

// The legal screen's page: loaded on entering into the front-end buffer, drawn seen from
// (0, 0, 4000) before the texts, freed on leaving.
TEST_F(FrontModels, LegalPageModelLoadedDrawnAndFreed) {
    titleLoad();
    init_menu00_legalscreen();
    ASSERT_NE(logoinst, nullptr);
    EXPECT_EQ(logoinst->obj, &legal_);
    EXPECT_EQ(logoinst->scale, 1.0f);
    const ModelRoData_DisplayListRecord& page = legal_.RootNode->Child->Data->DisplayList;
    EXPECT_EQ(page.BaseAddr, ptr_logo_and_wallettolv_DL);

    std::vector<Gfx_le> list(256);
    Gfx_le* end = constructor_menu00_legalscreen(list.data());
    s32 calls = 0;
    for (Gfx_le* g = list.data(); g < end; g++) {
        calls += g->w0 == 0x06000000 && g->w1 == page.Primary;
    }
    EXPECT_EQ(calls, 1) << "the page's list, once (both passes: one opaque list)";
    // Its one matrix: the camera 4000 in front of the origin, in fixed point.
    ASSERT_NE(logoinst->render_pos, nullptr);
    Mtxf back;
    sub_GAME_7F058E78(reinterpret_cast<Mtx*>(&logoinst->render_pos[0]), &back);
    EXPECT_FLOAT_EQ(back.m[3][0], 0.0f);
    EXPECT_FLOAT_EQ(back.m[3][1], 0.0f);
    EXPECT_FLOAT_EQ(back.m[3][2], -4000.0f);
    EXPECT_FLOAT_EQ(back.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(back.m[1][1], 1.0f);

    Model* const page_inst = logoinst;
    update_menu00_legalscreen();
    EXPECT_EQ(logoinst, nullptr);
    EXPECT_EQ(page_inst->obj, nullptr);
    // Without its model the page draws only its texts.
    end = constructor_menu00_legalscreen(list.data());
    for (Gfx_le* g = list.data(); g < end; g++) {
        EXPECT_NE(g->w1, page.Primary);
    }
    menuSetBootValues();
}

// The publisher logo turns about y: from -80 degrees, one more each frame (1.2 in the 50 Hz
// program), seen from (0, 0, 4000).
TEST_F(FrontModels, PublisherLogoTurnsAboutTheVertical) {
    titleLoad();
    init_menu01_palvaron();
    ASSERT_NE(logoinst, nullptr);
    std::vector<Gfx_le> list(256);
    const f32 step = g_region.pal ? 1.2f : 1.0f;
    for (s32 frame = 1; frame <= 30; frame++) {
        constructor_menu01_palvaron(list.data());
        if (frame != 1 && frame != 30) {
            continue;
        }
        ASSERT_NE(logoinst->render_pos, nullptr);
        Mtxf back;
        sub_GAME_7F058E78(reinterpret_cast<Mtx*>(&logoinst->render_pos[0]), &back);
        const f32 degrees = -80.0f + step * static_cast<f32>(frame);
        // The turn alone mixes x and z: |m02| / m00 = tan |angle|; y is left alone.
        EXPECT_NEAR(std::atan2(std::fabs(back.m[0][2]), back.m[0][0]) * 57.29578f, std::fabs(degrees), 0.3f)
            << frame;
        EXPECT_NEAR(back.m[0][1], 0.0f, 1e-3f);
        EXPECT_NEAR(back.m[3][2], -4000.0f, 0.5f);
    }
    update_menu01_palvaron();
    menuSetBootValues();
}

TEST_F(FrontModels, TitleLoadEmptiesTheSlotsAndResetsTheFileSelect) {
    ModelFileHeader any{};
    Model a{}, b{};
    a.obj = b.obj = &any;
    walletinst[0] = &a;
    walletinst[3] = &b;
    logoinst = &a;
    folder_selection_screen_option_icon = 2;
    folder_selected_for_deletion = 1;
    titleLoad();
    for (Model* slot : walletinst) {
        EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(logoinst, nullptr);
    EXPECT_EQ(folder_selection_screen_option_icon, 0);
    EXPECT_EQ(folder_selected_for_deletion, -1);
    EXPECT_EQ(a.obj, &any) << "the old pool is gone with the stage: nothing is freed in it";
}

// Leaving a menu frees the instances it made; the other state it keeps.
TEST(FrontLeaving, LogoIntroAndCastInstancesAreFreed) {
    ModelFileHeader any{};
    struct Case {
        const char* name;
        void (*update)(void);
        Model** a;
        Model** b;
    } cases[] = {
        {"legal screen", update_menu00_legalscreen, &logoinst, nullptr},
        {"publisher logo", update_menu01_palvaron, &logoinst, nullptr},
        {"eye intro", update_menu_03_gunbarrel, &chrModelInstance, &gunModelInstance},
        {"title logo", update_menu04_quillfern, &logoinst, nullptr},
        {"cast display", update_menu18_displaycast, &cast_model, &cast_model_weapon},
    };
    for (const Case& c : cases) {
        Model ma{}, mb{};
        ma.obj = mb.obj = &any;
        *c.a = &ma;
        if (c.b) {
            *c.b = &mb;
        }
        c.update();
        EXPECT_EQ(*c.a, nullptr) << c.name;
        EXPECT_EQ(ma.obj, nullptr) << c.name;
        if (c.b) {
            EXPECT_EQ(*c.b, nullptr) << c.name;
            EXPECT_EQ(mb.obj, nullptr) << c.name;
        }
        c.update(); // nothing left: nothing to free
        if (c.b) {
            // Only the second present.
            *c.b = &mb;
            mb.obj = &any;
            c.update();
            EXPECT_EQ(*c.b, nullptr) << c.name;
            EXPECT_EQ(mb.obj, nullptr) << c.name;
        }
    }
    is_first_time_on_legal_screen = 1;
    is_first_time_on_main_menu = 1;
    update_menu00_legalscreen();
    update_menu04_quillfern();
    EXPECT_EQ(is_first_time_on_legal_screen, 0);
    EXPECT_EQ(is_first_time_on_main_menu, 0);
    menuSetBootValues();
}

TEST(FrontLeaving, FileSelectFreesTheFolderModelsOnlyForTheLegalScreen) {
    ModelFileHeader any{};
    struct Case {
        const char* name;
        s32 pause, direct;
        bool freed;
    } cases[] = {
        {"legal screen through the pause", MENU_LEGAL_SCREEN, MENU_INVALID, true},
        {"legal screen directly", MENU_INVALID, MENU_LEGAL_SCREEN, true},
        {"mode select directly", MENU_INVALID, MENU_MODE_SELECT, false},
        {"mode select with the legal screen after it", MENU_LEGAL_SCREEN, MENU_MODE_SELECT, true},
        {"cast display", MENU_DISPLAY_CAST, MENU_INVALID, false},
    };
    for (const Case& c : cases) {
        Model m[4] = {};
        for (s32 i = 0; i < 4; i++) {
            m[i].obj = &any;
            walletinst[i] = &m[i];
        }
        menu_update = c.pause;
        maybe_prev_menu = c.direct;
        update_menu05_filesel();
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(walletinst[i] == nullptr, c.freed) << c.name << " slot " << i;
            EXPECT_EQ(m[i].obj == nullptr, c.freed) << c.name << " slot " << i;
        }
    }
    for (Model*& slot : walletinst) {
        slot = nullptr;
    }
    menuSetBootValues();
}

// Which cheats also apply in multiplayer games follows the cheat table's multiplayer mask.
TEST(FrontLeaving, CheatPageSetsTheTwoCheatFlags) {
    struct Case {
        std::vector<s32> on;
        s32 single, multi;
    } cases[] = {
        {{}, 0, 0},           {{3}, 1, 0},  // all guns: solo only
        {{3, 2}, 1, 1},                     // and invincibility
        {{23}, 1, 1},                       // no radar
        {{10, 14, 28}, 1, 0}, {{74}, 1, 0}, // an unlock cheat
        {{1, 25, 26}, 1, 0},  {{22}, 1, 1},
    };
    for (const Case& c : cases) {
        for (u8& a : g_CheatActivated) {
            a = 0;
        }
        g_AppendCheatSinglePlayer = 7;
        g_AppendCheatMultiPlayer = 7;
        for (s32 cheat : c.on) {
            g_CheatActivated[cheat] = 1;
        }
        update_menu15_cheat();
        EXPECT_EQ(g_AppendCheatSinglePlayer, c.single) << "first cheat " << (c.on.empty() ? 0 : c.on[0]);
        EXPECT_EQ(g_AppendCheatMultiPlayer, c.multi) << "first cheat " << (c.on.empty() ? 0 : c.on[0]);
    }
    for (u8& a : g_CheatActivated) {
        a = 0;
    }
    g_AppendCheatSinglePlayer = g_AppendCheatMultiPlayer = 0;
}

TEST(FrontEntering, DeveloperLogoAndEyeIntroSetUpInTheFrontEndBuffer) {
    maybe_is_in_menu = 0;
    gunbarrel_mode = 7;
    intro_eye_counter = 5;
    init_menu02_wendlogo();
    EXPECT_EQ(gunbarrel_mode, 0) << "the developer logo's sequence starts";
    EXPECT_EQ(intro_eye_counter, 0);
    EXPECT_EQ(maybe_is_in_menu, 0);
    init_menu03_gunbarrel();
    EXPECT_EQ(gunbarrel_mode, 2) << "the eye intro's sequence starts";
    EXPECT_EQ(g_TitleX, -30.0f);
    EXPECT_EQ(maybe_is_in_menu, 1) << "the menu music starts again after the intro";
}

} // namespace
