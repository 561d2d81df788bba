// Stage 9's prop model as the synthetic data library gives it: the prop model table names its
// file, and the file, loaded as the game loads it, builds in HD from the synthetic dump's
// "prop/steeldoor1" on its first draw, whole on the matrix a placed prop's tick sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets_synth/synth_prop.h"
#include "fixtures.h"
#include "game/model/modelfile.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/lv.h"
#include "kelm/kelm_models.h"
#include "kelm/props/kelmprops.h"
#include "kelm_dump.h"
#include "model_scene.h"
#include "stage9_models.h"
#include "tempdir.h"

namespace {

class KlpPropSynth : public testing::Test {
  protected:
    tst::TempDir dump;
    tst::GfxArena arena{0x70800000}; // above the memory banks
    ModelFileHeader* hdr = nullptr;
    s32 savedStage = 0;

    void SetUp() override {
        tst::setUpMemoryBanks();
        ASSERT_TRUE(tst::KelmDumpBuilder().write(dump.path()));
        setenv("QF_KELMDUMP", dump.file("files").c_str(), 1);
        setenv("QF_KLPROPS", "1", 1);
        savedStage = g_CurrentStageToLoad;
        g_CurrentStageToLoad = 9;
        kelmModelsSetTestHooks(nullptr);
        kelmpropsTestReset();
        ASSERT_GT(g_PitemZCount, synth::kSynthPropModel);
        hdr = PitemZ_entries[synth::kSynthPropModel].header;
        ASSERT_NE(hdr, nullptr);
        tst::placeModel(synth::synthDoorPropModelFile(), hdr, arena);
    }
    void TearDown() override {
        if (hdr != nullptr) {
            hdr->RootNode = nullptr; // the table's descriptor: unloaded again
        }
        g_CurrentStageToLoad = savedStage;
        unsetenv("QF_KELMDUMP");
        unsetenv("QF_KLPROPS");
        kelmpropsTestReset();
    }
    // The model's display-list nodes with collision data, in the order the draw meets them.
    std::vector<ModelNode*> listNodes() const {
        std::vector<ModelNode*> all(1024);
        all.resize(static_cast<size_t>(klpNodes(hdr, all.data())));
        std::vector<ModelNode*> out;
        for (ModelNode* n : all) {
            if (modelNodeKind(n) == MODELNODE_OPCODE_DLCOLLISION) {
                out.push_back(n);
            }
        }
        return out;
    }
    // The node's answer from the props hook, asked as the model draw asks it.
    static Gfx_le* ask(ModelFileHeader* h, ModelNode* n) {
        const ModelRoData_DisplayList_CollisionRecord& r = n->Data->DisplayListCollision;
        return kelmpropsNodeGdl(h, n, reinterpret_cast<Gfx_le*>(r.Primary), r.BaseAddr);
    }
    // The matrix index of a list's first G_MTX (its segment offset over 64 bytes).
    static int firstMatrix(const Gfx_le* l) {
        return l[0].w0 >> 24 == 0x01 ? int((l[0].w1 >> 6) & 0x3FFFF) : -1;
    }
};

TEST_F(KlpPropSynth, TheTableNamesTheDoorsFileAndTheClosingRowEndsIt) {
    EXPECT_STREQ(PitemZ_entries[synth::kSynthPropModel].filename, "Psteel_door1Z");
    EXPECT_EQ(hdr->numMatrices, 1);
    const ItemModelFileRecord& last = PitemZ_entries[g_PitemZCount - 1];
    EXPECT_EQ(last.header, nullptr);
    EXPECT_STREQ(last.filename, "");
    // Rows before the door have no model: a record naming one loads nothing.
    EXPECT_EQ(PitemZ_entries[0].header, nullptr);
}

TEST_F(KlpPropSynth, TheLoadedDoorBuildsInHdAsOneBody) {
    const std::vector<ModelNode*> nodes = listNodes();
    ASSERT_EQ(nodes.size(), 2u);
    testing::internal::CaptureStderr();
    Gfx_le* body = ask(hdr, nodes[0]);
    Gfx_le* leaf = ask(hdr, nodes[1]);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kelmprops: Psteel_door1Z -> HD ("), std::string::npos) << err;
    // No group of its own holds the source's leaf bone: every triangle stays on the body.
    EXPECT_EQ(err.find("moving parts"), std::string::npos) << err;
    ASSERT_NE(body, nullptr) << err;
    EXPECT_EQ(firstMatrix(body), 0);
    // The game's leaf list gives way to the one-command empty list.
    ASSERT_NE(leaf, nullptr) << err;
    EXPECT_EQ(leaf[0].w0, 0xB8000000u);
    EXPECT_EQ(leaf[0].w1, 0u);
    EXPECT_EQ(kelmpropsModelIsHd(hdr), 1);
}

} // namespace
