// The solo pages on the synthetic folder model: the mission grid's pictures get per-frame
// copies of their vertices coloured by each part's state, the model's own vertices untouched;
// and the folder pages' switches.
#include "solo_pages_kit.h"

#include "../model/model_fixture.h"
#include "assets_synth/synth_folder.h"
#include "core/memp.h"
#include "game/main/dyn.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_solo.h"
#include "game/model/modelmgr.h"
#include "game/prop/pitem_tables.h"
#include "stage9_models.h"

using namespace mdl;

namespace {

// Runs the solo folder pages' step and drawing functions on a synthetic folder model and reads
// back what they leave in the model instances: vertex colours, switch states and matrices. The
// model world is built once for the suite, while SetUp makes the item table, the stage memory bank
// and the model slots anew before load_wallettolv fills walletinst. The tests then call a page's
// function directly and look up nodes through desc_.Switches, which the fixture does not fill
// itself. TearDown cleans up the folders first and then puts the saved item table back.
class FolderModel : public solokit::Pages {
  protected:
    static void SetUpTestSuite() {
        world_ = new ModelWorld({{synth::kSynthFolderFile, synth::synthFolderModelFile()}});
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    void SetUp() override {
        Pages::SetUp();
        for (Model*& m : walletinst) {
            m = nullptr;
        }
        savedTable_ = PitemZ_entries;
        savedCount_ = g_PitemZCount;
        // Sized for the folder's row and one empty row behind it, while the count set below ends
        // at the folder's row. PitemZ_entries points into this vector, so it may be taken only
        // after the vector has its final size.
        rows_.assign(WALLETTOLV_MODEL_ROW + 2, ItemModelFileRecord{nullptr, nullptr, 0.0f});
        desc_ = {};
        desc_.numSwitches = synth::kSynthFolderSwitches;
        desc_.numMatrices = synth::kSynthFolderMatrices;
        rows_[WALLETTOLV_MODEL_ROW] = {&desc_, nm(synth::kSynthFolderFile), 1.0f};
        PitemZ_entries = rows_.data();
        g_PitemZCount = WALLETTOLV_MODEL_ROW + 1;
        // The bank is emptied before the slots are allocated and the folders loaded; a reset after
        // those steps would pull the memory from under them.
        mempResetBank(MEMPOOL_STAGE);
        menuTitleStageReset();
        modelmgrAllocateModelSlots(0);
        modelmgrAllocateAnimModelSlots(4);
        dynInitMemory();
        load_wallettolv();
    }
    void TearDown() override {
        // Has to run while PitemZ_entries still points at rows_, whose folder row leads to desc_,
        // because the next two lines take that table away.
        frontCleanUpWalletTolv();
        PitemZ_entries = savedTable_;
        g_PitemZCount = savedCount_;
        Pages::TearDown();
    }
    static ModelWorld* world_;
    std::vector<ItemModelFileRecord> rows_;
    ModelFileHeader desc_{};
    ItemModelFileRecord* savedTable_ = nullptr;
    s32 savedCount_ = 0;
};
ModelWorld* FolderModel::world_ = nullptr;

TEST_F(FolderModel, GridPicturesColouredByEachPartsState) {
    ASSERT_NE(walletinst[0], nullptr);
    ModelNode* pics = desc_.Switches[GFXHIT0_PICS];
    ASSERT_NE(pics, nullptr);
    ASSERT_EQ(modelNodeKind(pics), MODELNODE_OPCODE_DLCOLLISION);
    const Vertex* own = pics->Data->DisplayListCollision.Vertices;
    // The parts left out stay locked, so the grid holds all three looks at once: highlighted, open
    // and locked.
    for (s32 p : {0, 1, 2, 7}) {
        unlock(p, 0);
    }
    set_cursor_to_stage_solo(1);
    interface_menu07_missionsel();
    // On this page the highlight variable holds the part under the pointer, not a difficulty.
    EXPECT_EQ(mission_difficulty_highlighted, 1);
    auto* rw = static_cast<ModelRwData*>(modelGetNodeRwData(walletinst[0], pics));
    ASSERT_NE(rw, nullptr);
    const Vertex* copy = rw->DisplayListCollision.Vertices;
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, own) << "a copy for the frame";
    struct Want {
        u8 c, a;
    };
    // Each part owns four vertices in a row. Vertex 5 is 5 / 4 = part 1, the highlighted one, so
    // grey 255 with alpha 245; vertex 29 is part 7, open, so 110; vertex 12 is part 3, locked, so
    // 15.
    for (s32 v = 0; v < 4 * synth::kSynthFolderParts; v++) {
        const s32 part = v / 4;
        const Want w = part == 1                               ? Want{255, 245}
                       : (part == 0 || part == 2 || part == 7) ? Want{110, 255}
                                                               : Want{15, 255};
        EXPECT_EQ(copy[v].r, w.c) << "vertex " << v;
        EXPECT_EQ(copy[v].g, w.c) << "vertex " << v;
        EXPECT_EQ(copy[v].b, w.c) << "vertex " << v;
        EXPECT_EQ(copy[v].a, w.a) << "vertex " << v;
        EXPECT_EQ(copy[v].coord.x, own[v].coord.x) << "vertex " << v << ": only the colour changes";
        EXPECT_EQ(own[v].r, 60) << "vertex " << v << ": the model's own stay as built";
    }
}

TEST_F(FolderModel, EachPageShowsItsSwitches) {
    struct Case {
        const char* name;
        void (*iface)(void);
        std::vector<s32> shown;
    } cases[] = {
        {"mode select", interface_menu06_modesel, {0, 1, 2, 3, 7, 8, 15}},
        {"mission select", interface_menu07_missionsel, {0, 19, 20}},
        {"difficulty", interface_menu08_difficulty, {0, 1, 3, 4}},
        {"custom difficulty", interface_menu09_vexoptions, {0, 1, 3, 6}},
    };
    // The pages run one after another on the same instance, so each must also switch off what the
    // page before it left on: 7, 8 and 15 from the mode select have to be gone on the mission
    // grid.
    for (const Case& c : cases) {
        c.iface();
        for (s32 sw = 0; sw < synth::kSynthFolderSwitches; sw++) {
            // This entry is the pictures' display list node, so its run-time data has no switch
            // state to read.
            if (sw == GFXHIT0_PICS) {
                continue;
            }
            auto* rw = static_cast<ModelRwData*>(modelGetNodeRwData(walletinst[0], desc_.Switches[sw]));
            ASSERT_NE(rw, nullptr) << c.name << " " << sw;
            const bool want = std::find(c.shown.begin(), c.shown.end(), sw) != c.shown.end();
            EXPECT_EQ(rw->Switch.visible != 0, want) << c.name << " switch " << sw;
        }
    }
}

TEST_F(FolderModel, DrawingTheFoldersKeepsTheirFloatMatrices) {
    // The file select places the four folders in its step and draws them in its constructor;
    // the hit test of the next step still reads the floats, and a second draw of the frame
    // gives the same list.
    interface_menu05_fileselect();
    std::vector<RenderPosView> before[4];
    for (s32 i = 0; i < 4; i++) {
        ASSERT_NE(walletinst[i]->render_pos, nullptr) << i;
        // The matrices are copied by value, since comparing through render_pos after the drawing
        // would only compare the memory with itself.
        before[i].assign(walletinst[i]->render_pos, walletinst[i]->render_pos + synth::kSynthFolderMatrices);
        // The folder's translation in camera space: (x, y, -4000) at scale 0.37.
        EXPECT_FLOAT_EQ(before[i][0].mtx.m[0][0], 0.37f) << i;
        EXPECT_FLOAT_EQ(before[i][0].mtx.m[3][2], -4000.0f) << i;
    }
    std::vector<Gfx_le> a(8192), b(8192);
    Gfx_le* endA = constructor_menu05_fileselect(a.data());
    Gfx_le* endB = constructor_menu05_fileselect(b.data());
    // The lists sit in different buffers, so their lengths are compared and not their end
    // pointers.
    ASSERT_EQ(endA - a.data(), endB - b.data());
    for (s32 i = 0; i < 4; i++) {
        for (s32 k = 0; k < 16; k++) {
            EXPECT_EQ(walletinst[i]->render_pos[0].words[k], before[i][0].words[k]) << i << " word " << k;
        }
    }
}

} // namespace
