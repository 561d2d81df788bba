// The eye intro's figure in the front-end buffer: body and head, then the gun, behind the
// backdrop's room and the texture pool, 64-byte aligned, at the figure's scale; the figure's
// cue counter (two steps a frame, one in PAL), the shot's sound once at step 230 and the gun's
// flash on that frame only; leaving frees both and forgets the files; without its body the
// intro runs as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "audio/sfx.h"
#include "core/memp.h"
#include "game/chr/chr_tables.h"
#include "game/main/dyn.h"
#include "game/menu/menu.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/title.h"
#include "game/menu/title_matrices.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/model/modelwalk.h"
#include "game/player/player.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/lv.h"
#include "front_models.h"
#include "region.h"

using namespace mdl;

namespace {
std::vector<s16> g_sfx;
} // namespace

ALSoundState* sndPlaySfx(ALBankAlt_s*, s16 soundIndex, ALSoundState**) {
    g_sfx.push_back(soundIndex);
    return nullptr;
}

namespace {

// The figure's body and head are one-list model files (switch 3, the hand, names the list);
// the gun adds a gunfire node.
std::string gunFile() {
    tst::ModelFileBuilder b{1, 0};
    const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
    b.node(MODELNODE_OPCODE_DL, root, b.dlRecord(b.displayList(cmd(0xE7000000) + endList())));
    const int fire = b.node(MODELNODE_OPCODE_GUNFIRE, root, b.gunfire(b.plain(12, {}, 4)));
    b.setSwitch(0, b.nodeRef(fire));
    return b.build();
}

s32 flashVisible(Model* gun) {
    ModelNode* top = gun->obj->RootNode;
    ModelWalk walk{"test"};
    for (ModelNode* n = top; n != nullptr; n = walk.next(n, top)) {
        if (modelNodeKind(n) == MODELNODE_OPCODE_GUNFIRE) {
            return static_cast<ModelRwData*>(modelGetNodeRwData(gun, n))->Gunfire.visible;
        }
    }
    return -1;
}

class EyeFigure : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        world_ = new ModelWorld({{"CeyebodyZ", tst::oneListModelFile(6)},
                                 {"CeyeheadZ", tst::oneListModelFile(6)},
                                 {"PeyegunZ", gunFile()}});
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    void SetUp() override {
        tables_.chr(kEyeIntroBody, body_, "CeyebodyZ", 6, false);
        tables_.chr(kEyeIntroHead, head_, "CeyeheadZ", 6, true);
        tables_.item(kEyeIntroGunModel, gun_, "PeyegunZ", 1);
        g_CurrentPlayer = nullptr; // the title stage: the blood overlay has nothing to run
        g_sfx.clear();
        mempResetBank(MEMPOOL_STAGE);
        menuTitleStageReset();
        alloc_intro_matrices();
        modelmgrAllocateModelSlots(4);
        modelmgrAllocateAnimModelSlots(4);
        dynInitMemory();
        ASSERT_NE(ptr_logo_and_wallettolv_DL, nullptr);
    }
    void TearDown() override { update_menu_03_gunbarrel(); }
    // One frame's drawing, the frame memory starting afresh as each frame's does.
    static void draw(std::vector<Gfx_le>& dl) {
        g_GfxMemPos = g_VtxBuffers[g_GfxActiveBufferIndex];
        constructor_menu03_eye(dl.data());
    }
    static ModelWorld* world_;
    ModelFileHeader body_{}, head_{}, gun_{};
    tst::ModelTables tables_{kEyeIntroHead, kEyeIntroGunModel};
};

ModelWorld* EyeFigure::world_ = nullptr;

TEST_F(EyeFigure, BodyHeadAndGunBehindTheBackdropAndThePool) {
    initializeGunBarrelIntro(ptr_logo_and_wallettolv_DL);
    ASSERT_NE(chrModelInstance, nullptr);
    ASSERT_NE(gunModelInstance, nullptr);
    EXPECT_FLOAT_EQ(chrModelInstance->scale, 0.18779343f);
    EXPECT_FLOAT_EQ(gunModelInstance->scale, 0.18779343f);
    EXPECT_EQ(chrModelInstance->anim, nullptr) << "no animation table: the figure stands";
    EXPECT_EQ(flashVisible(gunModelInstance), 0);
    const u8* buffer = ptr_logo_and_wallettolv_DL;
    const u8* bodyAt = reinterpret_cast<const u8*>(body_.Switches);
    const u8* headAt = reinterpret_cast<const u8*>(head_.Switches);
    const u8* gunAt = reinterpret_cast<const u8*>(gun_.Switches);
    EXPECT_GE(bodyAt, buffer + kGunbarrelHoleBytes + kIntroBackdropBytes + kEyeIntroTexturePoolBytes);
    EXPECT_LT(bodyAt, buffer + kGunbarrelHoleBytes + kIntroBackdropBytes + kEyeIntroTexturePoolBytes + 16);
    ASSERT_GT(headAt, bodyAt);
    ASSERT_GT(gunAt, headAt);
    EXPECT_EQ((headAt - bodyAt) % 64, 0);
    EXPECT_EQ((gunAt - bodyAt) % 64, 0);
    EXPECT_LT(gunAt, buffer + frontBufferBytes());

    update_menu_03_gunbarrel();
    EXPECT_EQ(chrModelInstance, nullptr);
    EXPECT_EQ(gunModelInstance, nullptr);
    EXPECT_EQ(body_.RootNode, nullptr);
    EXPECT_EQ(head_.RootNode, nullptr);
    EXPECT_EQ(gun_.RootNode, nullptr);
}

// From the sight's first figure frame on: the cue counter's steps per frame, the one frame
// the gun fires (its sound once, its flash on that frame only).
TEST_F(EyeFigure, CuesAndTheShotOnItsFrame) {
    initializeGunBarrelIntro(ptr_logo_and_wallettolv_DL);
    ASSERT_NE(gunModelInstance, nullptr);
    const s32 steps = g_region.pal ? 1 : 2;
    std::vector<Gfx_le> dl(1 << 15);
    s32 shotFrame = -1, flashFrames = 0, firstFigureFrame = -1;
    for (s32 f = 0; f < 2000 && !isGunBarrelInMode9(); f++) {
        const s32 before = gunbarrelTimer;
        const u8 mode = gunbarrel_mode;
        draw(dl);
        if (gunbarrelTimer != before) {
            EXPECT_EQ(gunbarrelTimer - before, steps) << "frame " << f;
            EXPECT_GE(mode, 3);
            EXPECT_LE(mode, 7);
            if (firstFigureFrame < 0) {
                firstFigureFrame = f;
            }
        }
        if (titleEyeIntroFlashShown()) {
            flashFrames++;
            shotFrame = f;
            EXPECT_EQ(flashVisible(gunModelInstance), 1);
            EXPECT_EQ(gunbarrelTimer, kEyeIntroShotCue + steps - 1 - (kEyeIntroShotCue - 1) % steps);
        } else {
            EXPECT_EQ(flashVisible(gunModelInstance), 0) << "frame " << f;
        }
    }
    ASSERT_GE(firstFigureFrame, 0);
    EXPECT_EQ(flashFrames, 1);
    EXPECT_EQ(shotFrame - firstFigureFrame, (kEyeIntroShotCue + steps - 1) / steps - 1);
    s32 shots = 0;
    for (s16 s : g_sfx) {
        shots += s == kEyeIntroShotSfx;
    }
    EXPECT_EQ(shots, 1);
}

// The figure starts once the sight has moved left of x 600.
TEST_F(EyeFigure, DrawnFromTheSightsLeftPart) {
    initializeGunBarrelIntro(ptr_logo_and_wallettolv_DL);
    std::vector<Gfx_le> dl(1 << 15);
    while (gunbarrel_mode == 2) {
        draw(dl);
    }
    while (gunbarrel_mode == 3 && gunbarrelTimer == 0) {
        const f32 x = g_TitleX;
        draw(dl);
        if (gunbarrelTimer != 0) {
            EXPECT_LT(x, 600.0f);
            EXPECT_GE(x + 5.8183274f, 600.0f) << "the first frame below 600";
        }
    }
    EXPECT_GT(gunbarrelTimer, 0);
}

TEST_F(EyeFigure, WithoutItsBodyTheIntroRunsAsBefore) {
    tables_.chrRows[kEyeIntroBody].header = nullptr;
    tables_.chrRows.resize(kEyeIntroBody + 1);
    initializeGunBarrelIntro(ptr_logo_and_wallettolv_DL);
    EXPECT_EQ(chrModelInstance, nullptr);
    EXPECT_EQ(gunModelInstance, nullptr);
    std::vector<Gfx_le> dl(1 << 15);
    s32 frames = 0;
    for (; frames < 2000 && !isGunBarrelInMode9(); frames++) {
        draw(dl);
    }
    EXPECT_TRUE(isGunBarrelInMode9());
    s32 shots = 0;
    for (s16 s : g_sfx) {
        shots += s == kEyeIntroShotSfx;
    }
    EXPECT_EQ(shots, 1) << "the shot is heard all the same";
}

} // namespace
