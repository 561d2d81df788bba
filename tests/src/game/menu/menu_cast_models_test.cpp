// The cast display's models in the front-end buffer: the body and the weapon loaded one after
// the other behind the texture pool, 64-byte aligned, the character standing when the
// animation table lacks its animation, the weapon drawn in the hand; a body or weapon file
// that does not fit the cast buffer is left out (the character, or only its weapon) and the
// bytes behind the cast buffer stay untouched; the leaving step frees both instances and
// forgets the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "core/memp.h"
#include "game/chr/chr_tables.h"
#include "game/main/dyn.h"
#include "game/menu/menu.h"
#include "game/menu/menu_cast.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/prop/pitem_tables.h"
#include "game/stage/lv.h"
#include "front_models.h"
#include "mods/rommod.h"

using namespace mdl;

namespace {
std::deque<u32> g_randoms;
u32 g_castBytes = 16384;
} // namespace

u32 randomGetNext(void) {
    if (g_randoms.empty()) {
        return 1;
    }
    const u32 v = g_randoms.front();
    g_randoms.pop_front();
    return v;
}
u32 rommodCastBufSize(void) {
    return g_castBytes;
}

namespace {

constexpr u32 kPool = 102400;
constexpr s32 kCastRow = 4; // body 11 with its own head, no substitution
constexpr s32 kBody = 11;
constexpr s32 kPistol = 204; // pistols[1]

class CastModels : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        world_ = new ModelWorld({{"CsmallbodyZ", tst::oneListModelFile(6, 0)},
                                 {"CbigbodyZ", tst::oneListModelFile(6, 6000)},
                                 {"PsmallgunZ", tst::oneListModelFile(0, 0)},
                                 {"PbiggunZ", tst::oneListModelFile(0, 6000)}});
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    void SetUp() override {
        // The hands' switches name the body's list.
        tables_.chr(kBody, body_, "CsmallbodyZ", 6, true);
        tables_.item(kPistol, gun_, "PsmallgunZ", 0);
        g_castBytes = 16384;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        intro_character_index = kCastRow;
        full_actor_intro = 0;
    }
    void TearDown() override {
        update_menu18_displaycast();
        g_randoms.clear();
    }
    // A title-stage load with the cast buffer's size in force, the buffer filled with a mark.
    void titleLoad() {
        mempResetBank(MEMPOOL_STAGE);
        menuTitleStageReset();
        modelmgrAllocateModelSlots(4);
        modelmgrAllocateAnimModelSlots(4);
        dynInitMemory();
        ASSERT_NE(ptr_logo_and_wallettolv_DL, nullptr);
        std::fill(ptr_logo_and_wallettolv_DL, ptr_logo_and_wallettolv_DL + frontBufferBytes(), 0xA5);
    }
    // Not mirrored, animation row 1 (a pistol), pistol 1.
    void init() {
        g_randoms = {0, 1, 1};
        init_menu18_displaycast();
    }
    u8* castStart() const { return ptr_logo_and_wallettolv_DL + kPool; }
    bool untouchedBehindCastBuffer() const {
        const u8* end = castStart() + g_castBytes;
        return std::all_of(end, end + 4096, [](u8 b) { return b == 0xA5; });
    }
    static ModelWorld* world_;
    ModelFileHeader body_{}, gun_{};
    tst::ModelTables tables_{kBody, kPistol};
};

ModelWorld* CastModels::world_ = nullptr;

TEST_F(CastModels, BodyThenWeaponBehindTheTexturePool) {
    titleLoad();
    init();
    ASSERT_NE(cast_model, nullptr);
    ASSERT_NE(cast_model_weapon, nullptr);
    EXPECT_EQ(cast_model->anim, nullptr) << "the programs' animation table is empty: the character stands";
    EXPECT_FLOAT_EQ(cast_model->scale, 0.1f);
    EXPECT_FLOAT_EQ(cast_model_weapon->scale, 0.1f);
    const u8* bodyAt = reinterpret_cast<const u8*>(body_.Switches);
    const u8* gunAt = reinterpret_cast<const u8*>(gun_.RootNode);
    EXPECT_EQ(bodyAt, castStart());
    ASSERT_GT(gunAt, bodyAt);
    EXPECT_EQ((gunAt - castStart()) % 64, 0) << "the next file starts 64-byte aligned";
    EXPECT_LT(gunAt, castStart() + g_castBytes);
    EXPECT_TRUE(untouchedBehindCastBuffer());

    // Drawn: the character and the weapon in its hand, then the 2D part.
    std::vector<Gfx_le> dl(8192);
    g_MenuTimer = 60;
    Gfx_le* end = constructor_menu18_displaycast(dl.data());
    const s64 withGun = end - dl.data();
    update_menu18_displaycast();
    EXPECT_EQ(cast_model, nullptr);
    EXPECT_EQ(cast_model_weapon, nullptr);
    // The files are forgotten too: the next menus reuse the buffer they lay in.
    EXPECT_EQ(body_.RootNode, nullptr);
    EXPECT_EQ(gun_.RootNode, nullptr);
    // The same without the weapon is shorter.
    tables_.itemRows[kPistol].header = nullptr;
    init();
    ASSERT_NE(cast_model, nullptr);
    EXPECT_EQ(cast_model_weapon, nullptr);
    end = constructor_menu18_displaycast(dl.data());
    EXPECT_LT(end - dl.data(), withGun);
}

TEST_F(CastModels, AWeaponTooLargeIsLeftOut) {
    tables_.itemRows[kPistol].filename = nm("PbiggunZ");
    g_castBytes = 4096;
    titleLoad();
    init();
    EXPECT_NE(cast_model, nullptr) << "the character is still shown";
    EXPECT_EQ(cast_model_weapon, nullptr);
    EXPECT_TRUE(untouchedBehindCastBuffer());
}

TEST_F(CastModels, ABodyTooLargeLeavesTheCharacterOut) {
    tables_.chrRows[kBody].filename = nm("CbigbodyZ");
    g_castBytes = 4096;
    titleLoad();
    init();
    EXPECT_EQ(cast_model, nullptr);
    EXPECT_EQ(cast_model_weapon, nullptr);
    EXPECT_EQ(body_.RootNode, nullptr);
    EXPECT_TRUE(untouchedBehindCastBuffer());
    // The page still draws its fade and texts.
    std::vector<Gfx_le> dl(2048);
    EXPECT_GT(constructor_menu18_displaycast(dl.data()), dl.data());
}

} // namespace
