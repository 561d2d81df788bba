// A guard's muzzle: the gunfire node of the weapon model in that hand, placed by the weapon's
// matrix of this frame (in the camera's space) and taken back to the world by the view-to-world
// matrix; nothing for an empty hand, a weapon off screen, a model without the node or without
// matrices, or before the character's tick has worked its matrices out.
#include <gtest/gtest.h>

#include "chr_model.h"
#include "game/chr/chr_muzzle.h"
#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/player/playerview.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "players.h"

namespace {

ChrRecord s_other{};

Mtxf translation(f32 x, f32 y, f32 z) {
    Mtxf m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

class Muzzle : public testing::Test {
  public:
    void SetUp() override {
        file_ = klct::ChrModel{};
        tst::usePlayers(1);
        // The weapon: a header (matrix 0), a group (matrix 1) holding the gunfire node 10 up and
        // 50 ahead of it.
        ModelNode* root = file_.header(0);
        ModelNode* group = file_.group(root, 0, 0, 0, 1);
        flash_ = file_.add(MODELNODE_OPCODE_GUNFIRE, group);
        flash_->Data->Gunfire.Offset = coord3d{{0, 10, 50}};
        file_.hdr.numMatrices = 2;
        model_.obj = &file_.hdr;
        mtx_[0].mtx = translation(0, 0, 0);
        mtx_[1].mtx = translation(100, 0, -200);
        model_.render_pos = mtx_;
        obj_.base.model = &model_;
        weapon_.weapon = &obj_;
        weapon_.flags = PROPFLAG_ONSCREEN;
        chr_.weapons_held[1] = &weapon_;
        // View to world: a quarter turn (view x to world -z, view z to world x) and (10 20 30).
        toWorld_ = translation(10, 20, 30);
        toWorld_.m[0][0] = 0, toWorld_.m[0][2] = -1;
        toWorld_.m[2][0] = 1, toWorld_.m[2][2] = 0;
        currentPlayerSetViewToWorldMtxf(&toWorld_);
        chrMuzzleSetFreshMatrices(&chr_);
    }

    klct::ChrModel file_;
    ModelNode* flash_ = nullptr;
    RenderPosView mtx_[2]{};
    Model model_{};
    WeaponObjRecord obj_{};
    PropRecord weapon_{};
    ChrRecord chr_{};
    Mtxf toWorld_{};
};

TEST_F(Muzzle, TheGunfireNodeOfTheHandsWeaponIsPlacedInTheWorld) {
    coord3d out{};
    ASSERT_EQ(sub_GAME_7F02D630(&chr_, 1, &out), 1);
    // In view space (100 10 -150); turned and moved: x = -150 + 10, y = 10 + 20, z = -100 + 30.
    EXPECT_FLOAT_EQ(out.f[0], -140.0f);
    EXPECT_FLOAT_EQ(out.f[1], 30.0f);
    EXPECT_FLOAT_EQ(out.f[2], -70.0f);
}

TEST_F(Muzzle, WithoutAWeaponOnScreenThatHasTheNodeAndItsMatricesThereIsNone) {
    struct Case {
        const char* what;
        void (*spoil)(Muzzle&);
    };
    const Case cases[] = {
        {"the other, empty hand", [](Muzzle& t) { t.chr_.weapons_held[1] = nullptr; }},
        {"the weapon off screen", [](Muzzle& t) { t.weapon_.flags = 0; }},
        {"no weapon record", [](Muzzle& t) { t.weapon_.weapon = nullptr; }},
        {"no model", [](Muzzle& t) { t.obj_.base.model = nullptr; }},
        {"no gunfire node", [](Muzzle& t) { t.flash_->Opcode = MODELNODE_OPCODE_GROUP; }},
        {"no matrices this frame", [](Muzzle& t) { t.model_.render_pos = nullptr; }},
        {"no view-to-world matrix", [](Muzzle&) { currentPlayerSetViewToWorldMtxf(nullptr); }},
        {"matrices not yet worked out this tick", [](Muzzle&) { chrMuzzleSetFreshMatrices(nullptr); }},
        {"another character's matrices fresh", [](Muzzle&) { chrMuzzleSetFreshMatrices(&s_other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.spoil(*this);
        coord3d out{{7, 7, 7}};
        EXPECT_EQ(sub_GAME_7F02D630(&chr_, 1, &out), 0);
        EXPECT_FLOAT_EQ(out.f[0], 7.0f) << "left alone";
    }
    coord3d out{};
    EXPECT_EQ(sub_GAME_7F02D630(&chr_, 2, &out), 0) << "a hand beyond the two";
    EXPECT_EQ(sub_GAME_7F02D630(nullptr, 0, &out), 0);
}

} // namespace
