#pragma once
// The first-person guns' model build and drawing in both regions: the switches the build sets
// (on models with fewer switches than the slots too), the mirrored left hand, the muzzle flash
// and its position, the revolver's parts, the drawing of both hands (culling, the second pass,
// the near and far planes and their restoring), the flash sprites, the shiny guns' lights, the
// launcher's loaded rocket and the rate of the drawing trace. Each
// region's test file includes this.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bg_world.h"
#include "chr_model.h"
#include "core/vi.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/modelmgr.h"
#include "game/player/fpgun.h"
#include "game/player/fpgun_model.h"
#include "game/player/gun_projectiles.h"
#include "game/player/gun_models.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/tex/texselect.h"
#include "game/stage/frame_trace.h"
#include "PR/gu.h"
#include "kernel/port_addr.h"
#include "players.h"
#include "region.h"

// The HD launcher's own round, answered by the test in place of the HD models.
s32 g_TestHdRound = 0;
s32 kelmgunHasRound(Model* /*model*/) {
    return g_TestHdRound;
}

namespace fpgunmodel {

constexpr f32 kPi = 3.14159265358979323846f;

// A gun built in memory: a simple root on matrix 0 with its body's list, and `switches`
// switch slots, each controlling a part of its own (a simple group on matrix 2 + i with one
// list). Slot 1 is the muzzle flash, 300 units forward. Slots listed in `empty` stay null.
struct TestGun {
    klct::ChrModel m;
    ModelNode* root;
    ModelNode* body;
    std::vector<ModelNode*> sw;    // the switch nodes, null for empty slots
    std::vector<ModelNode*> parts; // each part's list node
    std::vector<ModelNode*> table;
    TestGun(int switches, std::vector<int> empty = {}) {
        root = m.add(MODELNODE_OPCODE_GROUPSIMPLE, nullptr);
        root->Data->GroupSimple.Group1 = 0;
        body = list(root, 0);
        u16 word = 0;
        for (int i = 0; i < switches; i++) {
            bool skip = false;
            for (int e : empty) {
                skip = skip || e == i;
            }
            if (skip) {
                sw.push_back(nullptr);
                parts.push_back(nullptr);
                continue;
            }
            ModelNode* s = m.add(MODELNODE_OPCODE_SWITCH, root);
            s->Data->Switch.RwDataIndex = word++;
            ModelNode* g = m.add(MODELNODE_OPCODE_GROUPSIMPLE, s);
            g->Data->GroupSimple.Group1 = static_cast<s16>(2 + i);
            if (i == kFpGunFlashSwitch) {
                g->Data->GroupSimple.Origin = coord3d{{0.0f, 0.0f, -300.0f}};
            }
            s->Data->Switch.Controls = g;
            sw.push_back(s);
            parts.push_back(list(g, 2 + i));
        }
        table.assign(sw.begin(), sw.end());
        m.hdr.Switches = table.data();
        m.hdr.numSwitches = static_cast<s16>(switches);
        m.hdr.numMatrices = static_cast<s16>(2 + switches);
        m.hdr.numRecords = static_cast<s16>(word);
        modelFileHeaderSetLoaded(&m.hdr);
    }
    ModelNode* list(ModelNode* parent, int mtx) {
        ModelNode* n = m.add(MODELNODE_OPCODE_DL, parent);
        m.lists.push_back({klct::mtxCmd(mtx), Gfx_le{0xB8000000u, 0}});
        n->Data->DisplayList.Primary = reinterpret_cast<u64>(m.lists.back().data());
        n->Data->DisplayList.ModelType = 1;
        return n;
    }
    u64 listOf(const ModelNode* n) const { return n->Data->DisplayList.Primary; }
};

struct FpGunModel : ::testing::Test {
    player* p = nullptr;
    ModelFileHeader savedRows[ITEM_IDS_MAX];
    GunModelParts savedParts = gun_model_parts;
    Mtxf identity{};
    std::vector<Gfx_le> out = std::vector<Gfx_le>(4096);

    FpGunModel() {
        tst::stage9FilesOnce();
        tst::usePlayers(1);
        dynInitMemory();
        std::memcpy(savedRows, gun_model_headers, sizeof savedRows);
        p = g_CurrentPlayer;
        p->hands[0] = p->hands[1] = hand{};
        p->hands[0].weapon_beam.unk00 = p->hands[1].weapon_beam.unk00 = -1; // no shot in flight
        p->hands[0].weaponnum_watchmenu = p->hands[1].weaponnum_watchmenu = ITEM_NOTHING;
        p->hand_item[0] = p->hand_item[1] = ITEM_UNARMED;
        p->ducking_height_offset = 0.0f;
        p->gunposamplitude = 1.0f;
        p->tileColor = {255, 255, 255, 0};
        currentPlayerSetScreenSize(320.0f, 240.0f);
        currentPlayerSetScreenPosition(0.0f, 0.0f);
        currentPlayerSetPerspective(10.0f, 60.0f, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        p->crosshair_angle = {{160.0f, 120.0f}};
        for (int i = 0; i < 4; i++) {
            identity.m[i][i] = 1.0f;
        }
        currentPlayerSetViewToWorldMtxf(&identity);
        g_ClockTimer = 1;
        g_viPerspNorm = 0x1234;
        for (hand& h : p->hands) {
            h.field_A38 = 0.0f, h.field_A3C = 0.0f, h.field_A40 = -1.0e6f;
        }
    }
    ~FpGunModel() override {
        std::memcpy(gun_model_headers, savedRows, sizeof savedRows);
        gun_model_parts = savedParts;
        currentPlayerSetViewToWorldMtxf(nullptr);
        g_ClockTimer = 1;
    }
    // The hand holds `item` with `gun` loaded in its slot, the gun's camera-space matrix a plain
    // translation to `at`.
    void hold(int hi, int item, TestGun& gun, coord3d at = {{10.0f, -20.0f, -30.0f}}, int magazine = 7) {
        gun_model_headers[item].numMatrices = 1; // the item has a model
        hand& h = p->hands[hi];
        h.weaponnum = item;
        h.weapon_ammo_in_magazine = magazine;
        p->hand_item[hi] = static_cast<ITEM_IDS>(item);
        p->hand_invisible[hi] = 1; // loaded
        p->field_2A44[hi] = ITEM_NOTHING;
        std::memcpy(p->copy_of_body_obj_header[hi].bytes, &gun.m.hdr, sizeof(ModelFileHeader));
        place(hi, at);
        h.field_87F = 1;
    }
    void place(int hi, coord3d at) {
        matrix_4x4_set_identity(&p->hands[hi].gunmtx_camspace);
        matrix_4x4_set_position(&at, &p->hands[hi].gunmtx_camspace);
    }
    s32 visible(int hi, ModelNode* n) {
        auto* rw = static_cast<s32*>(modelGetNodeRwData(&p->hands[hi].weaponModel, n));
        return rw ? *rw : -1;
    }
    Mtxf& mtx(int hi, int index) { return p->hands[hi].weaponModel.render_pos[index].mtx; }
    std::vector<Gfx_le> draw() {
        Gfx_le* end = gunRenderFirstPersonGunModels(out.data());
        return std::vector<Gfx_le>(out.data(), end);
    }
    static bool calls(const std::vector<Gfx_le>& dl, u64 list) {
        for (const Gfx_le& g : dl) {
            if (g.w0 == 0x06000000u && g.w1 == list) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(FpGunModel, BuildShowsTheSwitchesItOwnsAndSkipsSlotsTheModelLacks) {
    struct Case {
        const char* what;
        int switches;
        std::vector<int> empty;
        int throwable; // field_87E
    };
    const Case cases[] = {
        {"fewer switches than the slots", 10, {}, 0},    {"exactly sixteen, throwable hidden", 16, {}, 0},
        {"exactly sixteen, throwable shown", 16, {}, 1}, {"thirty-six, with empty slots", 36, {9, 15}, 0},
        {"thirty-five: no slot 35", 35, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGun gun(c.switches, c.empty);
        hold(0, ITEM_WPPK, gun);
        p->hands[0].field_87E = static_cast<s8>(c.throwable);
        fpgunBuildModel(0);
        ASSERT_EQ(p->hands[0].field_87F, 1);
        for (int i = 0; i < c.switches; i++) {
            if (!gun.sw[i] || i == kFpGunFlashSwitch) {
                continue;
            }
            // A new instance shows every switch; the build hides only the throwable's.
            const bool hiddenThrowable = (i == 14 || i == 15) && c.switches >= 16 && !c.throwable;
            EXPECT_EQ(visible(0, gun.sw[i]), hiddenThrowable ? 0 : 1) << "slot " << i;
        }
        // The same slots hidden by value.
        sub_GAME_7F05E978(&p->hands[0].weaponModel, 0);
        for (int i = 0; i < c.switches; i++) {
            if (!gun.sw[i] || i == kFpGunFlashSwitch || i == 14 || i == 15) {
                continue;
            }
            const bool owned = (i >= 8 && i <= 13) || (i == 35 && c.switches >= 36);
            EXPECT_EQ(visible(0, gun.sw[i]), owned ? 0 : 1) << "slot " << i;
        }
    }
}

TEST_F(FpGunModel, RootIsTheHandsMatrixAtATenthMirroredForAMirroringLeftHand) {
    struct Case {
        int hand, item;
        f32 x; // the body's x axis
    };
    const Case cases[] = {
        {0, ITEM_WPPK, 0.1f}, {1, ITEM_WPPK, -0.1f}, {0, ITEM_AK47, 0.1f}, {1, ITEM_AK47, 0.1f}};
    for (const Case& c : cases) {
        TestGun gun(2);
        hold(c.hand, c.item, gun, {{-10.0f, -20.0f, -30.0f}});
        fpgunBuildModel(c.hand);
        const Mtxf& b = mtx(c.hand, 0);
        EXPECT_NEAR(b.m[0][0], c.x, 1e-6f) << c.hand << " " << c.item;
        EXPECT_NEAR(b.m[1][1], 0.1f, 1e-6f);
        EXPECT_NEAR(b.m[2][2], 0.1f, 1e-6f);
        EXPECT_FLOAT_EQ(b.m[3][0], -10.0f);
        EXPECT_FLOAT_EQ(b.m[3][2], -30.0f);
    }
}

TEST_F(FpGunModel, FlashShowsOnlyInAShownShotAndPlacesTheMuzzle) {
    for (int shown = 0; shown <= 1; shown++) {
        TestGun gun(2);
        hold(0, ITEM_AK47, gun); // no turning flash
        p->hands[0].field_87D = static_cast<s8>(shown);
        fpgunBuildModel(0);
        EXPECT_EQ(visible(0, gun.sw[1]), shown);
        // 300 forward at a tenth from (10, -20, -30); the view is the world here.
        EXPECT_NEAR(p->hands[0].field_B58.x, 10.0f, 1e-4f);
        EXPECT_NEAR(p->hands[0].field_B58.y, -20.0f, 1e-4f);
        EXPECT_NEAR(p->hands[0].field_B58.z, -60.0f, 1e-4f);
        EXPECT_NEAR(p->hands[0].field_B64, -60.0f, 1e-4f);
        // Scale 1 to 1.25 of the model's tenth, the z column also by the extension.
        const Mtxf& f = mtx(0, 2 + 1);
        EXPECT_GE(f.m[0][0], 0.1f - 1e-6f);
        EXPECT_LE(f.m[0][0], 0.125f + 1e-6f);
        EXPECT_NEAR(f.m[2][2], f.m[0][0] * ak47_stats.MuzzleFlashExtension, 1e-6f);
        const std::vector<Gfx_le> dl = draw();
        EXPECT_EQ(calls(dl, gun.listOf(gun.parts[1])), shown == 1);
        EXPECT_TRUE(calls(dl, gun.listOf(gun.body)));
    }
}

TEST_F(FpGunModel, WithoutAFlashNodeTheMuzzleIsTheGun) {
    TestGun gun(1); // slot 1 missing
    hold(0, ITEM_WPPK, gun);
    p->hands[0].field_B58 = {{1.0f, 2.0f, 3.0f}};
    gunUpdateAndFire(0); // places the gun from the item's rest position
    ASSERT_EQ(p->hands[0].field_87F, 1);
    const Mtxf& g = p->hands[0].throw_item_pos_related;
    EXPECT_FLOAT_EQ(p->hands[0].field_B58.x, g.m[3][0]);
    EXPECT_FLOAT_EQ(p->hands[0].field_B58.y, g.m[3][1]);
    EXPECT_FLOAT_EQ(p->hands[0].field_B58.z, g.m[3][2]);
}

TEST_F(FpGunModel, RevolverPartsTurnByTheStateTicksAndRounds) {
    struct Case {
        int item, state, ticks, magazine;
        f32 cylinder, hammer;
    };
    const f32 ten = 2.0f * kPi / 36.0f; // 10 degrees
    const Case cases[] = {
        {ITEM_RUGER, GUN_ANIM_STATE_TRIGGER_PRESS, 2, 5, 2 * ten, -(kPi / 6) * 2 / 3},
        {ITEM_RUGER, GUN_ANIM_STATE_TRIGGER_PRESS, 4, 6, -2 * ten, -(kPi / 6) * 2 / 3},
        {ITEM_RUGER, GUN_ANIM_STATE_IDLE, 0, 4, 2 * kPi / 3, 0.0f},
        {ITEM_RUGER, GUN_ANIM_STATE_IDLE, 0, 6, 0.0f, 0.0f},
        {ITEM_GOLDWPPK, GUN_ANIM_STATE_TRIGGER_PRESS, 3, 7, 3 * ten, -kPi / 6},
        {ITEM_GOLDWPPK, GUN_ANIM_STATE_TRIGGER_PRESS, 5, 7, 0.0f, -(kPi / 6) / 3},
        {ITEM_GOLDWPPK, GUN_ANIM_STATE_TRIGGER_PRESS, 6, 7, 0.0f, 0.0f},
        // Held past the sixth tick the hammer stays home.
        {ITEM_GOLDWPPK, GUN_ANIM_STATE_TRIGGER_PRESS, 9, 7, 0.0f, 0.0f},
        {ITEM_GOLDWPPK, GUN_ANIM_STATE_IDLE, 2, 7, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(fpgunCylinderAngle(c.item, c.state, c.ticks, c.magazine), c.cylinder, 1e-5f)
            << c.item << " " << c.ticks;
        EXPECT_NEAR(fpgunHammerAngle(c.state, c.ticks), c.hammer, 1e-5f) << c.ticks;
    }
    // On the revolver skeleton, with the parts' slots known, the cylinder turns about z.
    TestGun gun(4);
    gun.m.hdr.Skeleton = &skeleton_gun_revolver;
    gun_model_parts.cylinder = 2;
    gun_model_parts.hammer = 3;
    hold(0, ITEM_RUGER, gun, {{0.0f, 0.0f, -30.0f}}, 4);
    p->hands[0].weapon_action_state = GUN_ANIM_STATE_IDLE;
    fpgunBuildModel(0);
    const Mtxf& cyl = mtx(0, 2 + 2);
    EXPECT_NEAR(cyl.m[0][0], 0.1f * std::cos(2 * kPi / 3), 1e-6f);
    EXPECT_NEAR(std::fabs(cyl.m[0][1]), 0.1f * std::sin(2 * kPi / 3), 1e-6f);
    EXPECT_NEAR(mtx(0, 2 + 3).m[1][1], 0.1f, 1e-6f); // the hammer rests
    // The turn is about the part's own axis: on a gun pitched a quarter turn, the cylinder's
    // z axis stays the gun's.
    hold(0, ITEM_RUGER, gun, {{0.0f, 0.0f, -30.0f}}, 4);
    matrix_4x4_set_rotation_around_x(kPi / 2, &p->hands[0].gunmtx_camspace);
    fpgunBuildModel(0);
    const Mtxf& body = mtx(0, 0);
    const Mtxf& pitched = mtx(0, 2 + 2);
    for (int c = 0; c < 3; c++) {
        EXPECT_NEAR(pitched.m[2][c], body.m[2][c], 1e-6f) << c;
    }
    EXPECT_NEAR(pitched.m[0][0], 0.1f * std::cos(2 * kPi / 3), 1e-6f);
    // Another skeleton: nothing turns.
    gun.m.hdr.Skeleton = nullptr;
    hold(0, ITEM_RUGER, gun, {{0.0f, 0.0f, -30.0f}}, 4);
    fpgunBuildModel(0);
    EXPECT_NEAR(mtx(0, 2 + 2).m[0][0], 0.1f, 1e-6f);
}

// The commands of both hands' drawing, each hand's part as the frame needs it.
TEST_F(FpGunModel, BothHandsDrawInOrderWithTheirCullingAndTheGunsDepthRange) {
    struct Case {
        int item;
        u32 cull[2]; // geometry word of each hand, 0 for none
    };
    const Case cases[] = {{ITEM_WPPK, {0x2000, 0x1000}}, {ITEM_AK47, {0, 0}}};
    Mtx proj{}, camera{};
    currentPlayerSetProjectionMatrix(&proj);
    p->field_5C = &camera;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TestGun right(2, {0}), left(2, {0});
        hold(0, c.item, right);
        hold(1, c.item, left);
        fpgunBuildModel(0);
        fpgunBuildModel(1);
        const RenderPosView* mats[2] = {p->hands[0].weaponModel.render_pos,
                                        p->hands[1].weaponModel.render_pos};
        const u64 lists[2] = {right.listOf(right.body), left.listOf(left.body)};
        // Each hand's beam is drawn first; with no shot in flight it adds nothing to the list.
        const std::vector<Gfx_le> dl = draw();
        std::vector<Gfx_le> want;
        for (int hi = 0; hi < 2; hi++) {
            want.push_back({0x01030040u, reinterpret_cast<u64>(&proj)});
            want.push_back({0xBC00000Eu, 436}); // 131072 / (0 + 300)
            want.push_back({0xBC000C06u, u64{osVirtualToPhysical(mats[hi])}});
            want.push_back({0xBC001406u, u64{osVirtualToPhysical(nullptr)}});
            if (c.cull[hi] != 0) {
                want.push_back({0xB7000000u, c.cull[hi]});
            }
            // The plain mode without the depth test.
            want.push_back({0xE7000000u, 0});
            want.push_back({0xBA001402u, 0});
            want.push_back({0xB900031Du, 0x00552048u});
            want.push_back({0xFC121824u, 0xFF33FFFFu});
            want.push_back({0x06000000u, lists[hi]});
            want.push_back({0xBC00000Eu, 0x1234}); // the view's own, back
            want.push_back({0x01030040u, reinterpret_cast<u64>(&proj)});
            want.push_back({0x01010040u, reinterpret_cast<u64>(&camera)});
        }
        ASSERT_EQ(dl.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(dl[i].w0, want[i].w0) << i;
            EXPECT_EQ(dl[i].w1, want[i].w1) << i;
        }
        // Drawn once: the matrices are in the fixed form now.
        EXPECT_TRUE(draw().empty());
    }
    currentPlayerSetProjectionMatrix(nullptr);
    p->field_5C = nullptr;
}

TEST_F(FpGunModel, SwitchSixteensPartGoesOverTheRestInASecondPass) {
    struct Case {
        int item;
        u32 secondMode; // the render-mode word before the part's list
    };
    // The plain mode without depth; the launcher's style-7 mode of its second list.
    const Case cases[] = {{ITEM_WPPK, 0x00552048u}, {ITEM_ROCKETLAUNCH, 0xC4112048u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TestGun gun(17);
        hold(0, c.item, gun);
        fpgunBuildModel(0);
        const std::vector<Gfx_le> dl = draw();
        size_t bodyAt = dl.size(), partAt = dl.size();
        for (size_t i = 0; i < dl.size(); i++) {
            if (dl[i].w0 == 0x06000000u && dl[i].w1 == gun.listOf(gun.body)) {
                bodyAt = i;
            }
            if (dl[i].w0 == 0x06000000u && dl[i].w1 == gun.listOf(gun.parts[16])) {
                partAt = i;
            }
        }
        ASSERT_LT(bodyAt, dl.size());
        ASSERT_LT(partAt, dl.size());
        EXPECT_LT(bodyAt, partAt);
        // The first pass tests depth; the part's pass does not.
        EXPECT_EQ(dl[bodyAt - 2].w1, 0x00552078u);
        bool second = false;
        for (size_t i = bodyAt; i < partAt; i++) {
            second = second || (dl[i].w0 == 0xB900031Du && dl[i].w1 == c.secondMode);
        }
        EXPECT_TRUE(second);
    }
}

TEST_F(FpGunModel, GunIsShadedInTheColourOfTheTileUnderThePlayer) {
    struct Case {
        rgba_u8 tile;
        u32 fog; // the fog colour word before a shaded node's list
    };
    const Case cases[] = {{{255, 255, 255, 0}, 0xFFFFFFFFu}, {{128, 64, 32, 0}, 0x804020FFu}};
    for (const Case& c : cases) {
        TestGun gun(2, {0});
        gun.body->Data->DisplayList.ModelType = 3; // a node drawn in the caller's style
        hold(0, ITEM_AK47, gun);
        p->tileColor = c.tile;
        fpgunBuildModel(0);
        const std::vector<Gfx_le> dl = draw();
        bool fog = false;
        for (const Gfx_le& g : dl) {
            fog = fog || (g.w0 == 0xF8000000u && g.w1 == c.fog);
        }
        EXPECT_TRUE(fog) << std::hex << c.fog;
    }
}

TEST_F(FpGunModel, TooManyReadWriteWordsForTheHandsPoolDrawNothing) {
    TestGun gun(2);
    gun.m.hdr.numRecords = kFpGunRwWords + 1;
    hold(0, ITEM_WPPK, gun);
    fpgunBuildModel(0);
    EXPECT_EQ(p->hands[0].field_87F, 0);
    EXPECT_TRUE(draw().empty());
}

TEST_F(FpGunModel, DrawingTraceOnceASecondOfGameTimePerHand) {
    setenv("QF_DVM", "1", 1);
    Mtx proj{}, camera{};
    currentPlayerSetProjectionMatrix(&proj);
    p->field_5C = &camera;
    TestGun gun(2, {0});
    g_GlobalTimer = 0;
    testing::internal::CaptureStderr();
    for (int t = 0; t < 120; t++) {
        g_GlobalTimer = t;
        hold(0, ITEM_WPPK, gun);
        fpgunBuildModel(0);
        draw();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // Timers 0, 61 at 60 a second; 0, 51, 101 at 50.
    const size_t lines = g_region.pal ? 3 : 2;
    size_t n = 0;
    for (size_t at = err.find("[DVMr] "); at != std::string::npos; at = err.find("[DVMr] ", at + 1)) {
        n++;
    }
    EXPECT_EQ(n, lines) << err;
    // 2 projection, 2 depth range, 2 segments, 1 cull, 4 modes, 1 list, 1 projection multiply.
    EXPECT_NE(err.find("[DVMr] hand=0 item=4 87F=1 cmds_emitted=13 cull=3\n"), std::string::npos) << err;
    currentPlayerSetProjectionMatrix(nullptr);
    p->field_5C = nullptr;
}

TEST_F(FpGunModel, AShotsTracerIsDrawnUntilItRunsOutAlongItsPath) {
    Mtx proj{}, camera{};
    currentPlayerSetProjectionMatrix(&proj);
    p->field_5C = &camera;
    TestGun gun(2, {0});
    // A bullet's streak 40 long moving 40 a tick along a path of 100: drawn in the frames whose
    // streak starts at 0, 40 and 80, finished once it reaches 120.
    BeamRecord& b = p->hands[0].weapon_beam;
    b = BeamRecord{};
    b.item_id = ITEM_WPPK;
    b.delta = {{0.0f, 0.0f, -1.0f}};
    b.unk1c = 100.0f;
    b.unk20 = b.unk24 = 40.0f;
    g_ClockTimer = 1;
    std::vector<size_t> sizes;
    for (int frame = 0; frame < 5; frame++) {
        hold(0, ITEM_WPPK, gun);
        fpgunBuildModel(0);
        sizes.push_back(draw().size());
    }
    EXPECT_EQ(b.unk00, -1);
    EXPECT_GT(sizes[0], sizes[3]) << "drawn with its tracer";
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], sizes[0]);
    EXPECT_EQ(sizes[4], sizes[3]) << "the gun alone once the tracer ran out";
    currentPlayerSetProjectionMatrix(nullptr);
    p->field_5C = nullptr;
}

// A flash record under the flash switch: a 40 x 20 square with no image.
ModelRoData_GunfireRecord& addFlashRecord(TestGun& gun) {
    ModelNode* part = gun.sw[kFpGunFlashSwitch]->Data->Switch.Controls;
    ModelNode* n = gun.m.add(MODELNODE_OPCODE_GUNFIRE, part);
    ModelRoData_GunfireRecord& r = n->Data->Gunfire;
    r.Size = coord3d{{40.0f, 20.0f, 10.0f}};
    r.BaseAddr = 0x00ABC000u;
    r.RwDataIndex = static_cast<u16>(gun.m.hdr.numRecords);
    gun.m.hdr.numRecords = static_cast<s16>(gun.m.hdr.numRecords + 1);
    return r;
}

Mtxf fixedToFloat(u64 addr) {
    Mtxf f;
    guMtxL2F(f.m, reinterpret_cast<Mtx*>(static_cast<uintptr_t>(addr)));
    return f;
}

TEST_F(FpGunModel, AShownShotDrawsOneCameraFacingFlashSpriteTwoOnTheRifle) {
    struct Case {
        const char* what;
        ModelSkeleton* skeleton;
        int shown; // field_87D
        size_t sprites;
    };
    const Case cases[] = {
        {"a pistol's shot", nullptr, 1, 1},
        {"a rifle's shot", &skeleton_gun_kf7, 1, 2},
        {"no shot shown", &skeleton_gun_kf7, 0, 0},
    };
    // What the sprites' image selection emits: none, one tile, no depth.
    Gfx_le sel[64];
    Gfx_le* selEnd = sel;
    texSelect(&selEnd, nullptr, 1, 0, 2);
    const std::vector<Gfx_le> select(sel, selEnd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGun gun(2, {0});
        addFlashRecord(gun);
        gun.m.hdr.Skeleton = c.skeleton;
        hold(0, ITEM_AK47, gun); // no turning flash: its scale is on the diagonal
        p->hands[0].field_87D = static_cast<s8>(c.shown);
        fpgunBuildModel(0);
        const f32 flashScale = mtx(0, 2 + 1).m[0][0] / 0.1f; // 1 to 1.25
        const std::vector<Gfx_le> dl = draw();
        size_t at = 0;
        while (at < dl.size() && !(dl[at].w0 == 0xBC001406u && dl[at].w1 == 0x00ABC000u)) {
            at++;
        }
        if (c.sprites == 0) {
            EXPECT_EQ(at, dl.size());
            continue;
        }
        size_t bodyAt = 0;
        while (bodyAt < dl.size() &&
               !(dl[bodyAt].w0 == 0x06000000u && dl[bodyAt].w1 == gun.listOf(gun.body))) {
            bodyAt++;
        }
        ASSERT_LT(at, dl.size());
        EXPECT_GT(at, bodyAt) << "over the gun";
        ASSERT_GE(dl.size(), at + 1 + select.size() + 4 * c.sprites + 1);
        for (size_t i = 0; i < select.size(); i++) {
            EXPECT_EQ(dl[at + 1 + i].w0, select[i].w0) << i;
            EXPECT_EQ(dl[at + 1 + i].w1, select[i].w1) << i;
        }
        size_t k = at + 1 + select.size();
        std::vector<f32> rolls;
        for (size_t sprite = 0; sprite < c.sprites; sprite++, k += 4) {
            EXPECT_EQ(dl[k].w0, 0xB7000000u);
            EXPECT_EQ(dl[k].w1, 0x2000u);
            EXPECT_EQ(dl[k + 1].w0, 0x01020040u);
            EXPECT_EQ(dl[k + 2].w0, 0x04300040u);
            EXPECT_EQ(dl[k + 3].w0, 0xB1000002u);
            EXPECT_EQ(dl[k + 3].w1, 0x3210u);
            // Faces the camera: its axes lie in the view plane, each a tenth of the flash's
            // scale long; it stands at the flash, 300 units ahead at a tenth from (10, -20, -30).
            const Mtxf s = fixedToFloat(dl[k + 1].w1);
            const f32 len = 0.1f * flashScale;
            EXPECT_NEAR(std::hypot(s.m[0][0], s.m[0][1]), len, 1e-4f);
            EXPECT_NEAR(std::hypot(s.m[1][0], s.m[1][1]), len, 1e-4f);
            EXPECT_NEAR(s.m[0][0], s.m[1][1], 1e-4f);
            EXPECT_NEAR(s.m[0][1], -s.m[1][0], 1e-4f);
            EXPECT_NEAR(s.m[0][2], 0.0f, 1e-4f);
            EXPECT_NEAR(s.m[1][2], 0.0f, 1e-4f);
            EXPECT_NEAR(s.m[2][2], len, 1e-4f);
            EXPECT_NEAR(s.m[3][0], 10.0f, 1e-3f);
            EXPECT_NEAR(s.m[3][1], -20.0f, 1e-3f);
            EXPECT_NEAR(s.m[3][2], -60.0f, 1e-3f);
            rolls.push_back(std::atan2(s.m[0][1], s.m[0][0]));
            // The flash record's square, white and opaque.
            const auto* v = reinterpret_cast<const Vertex*>(static_cast<uintptr_t>(dl[k + 2].w1));
            const s16 corners[4][2] = {{-20, -10}, {20, -10}, {20, 10}, {-20, 10}};
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(v[i].coord.x, corners[i][0]) << i;
                EXPECT_EQ(v[i].coord.y, corners[i][1]) << i;
                EXPECT_EQ(v[i].coord.z, 0) << i;
                EXPECT_EQ(v[i].a, 255) << i;
            }
        }
        if (rolls.size() == 2) {
            EXPECT_NE(rolls[0], rolls[1]) << "each sprite has a roll of its own";
        }
        EXPECT_EQ(dl[k].w0, 0xBC00000Eu) << "the gun's depth range is restored after them";
        // Drawn once: nothing is left for a second drawing in the frame.
        EXPECT_TRUE(draw().empty());
    }
}

TEST_F(FpGunModel, AFlashWithoutItsRecordDrawsNoSprite) {
    TestGun gun(2, {0});
    gun.m.hdr.Skeleton = &skeleton_gun_kf7;
    hold(0, ITEM_AK47, gun);
    p->hands[0].field_87D = 1;
    fpgunBuildModel(0);
    for (const Gfx_le& g : draw()) {
        EXPECT_NE(g.w0, 0x04300040u) << "no sprite's vertices";
    }
}

TEST_F(FpGunModel, TheShinyGunsSetTheirEnvironmentLightsAndTheCamerasLookAt) {
    struct Case {
        int item;
        bool shiny;
    };
    const Case cases[] = {{1, false},  {2, true},  {3, true},  {4, false},
                          {17, false}, {18, true}, {21, true}, {22, false}};
    Mtx proj{};
    currentPlayerSetProjectionMatrix(&proj);
    LookAt look{};
    look.l[0].l.dir[0] = 127;
    look.l[1].l.dir[1] = 127;
    sub_GAME_7F078464(&look);
    const Light saved[2] = {g_WeaponEnvmapLight[0], g_WeaponEnvmapLight[1]};
    g_WeaponEnvmapLight[0].l.col[0] = 200;
    g_WeaponEnvmapLight[1].l.col[2] = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TestGun gun(2, {0});
        hold(0, c.item, gun);
        fpgunBuildModel(0);
        const std::vector<Gfx_le> dl = draw();
        std::vector<Gfx_le> want;
        if (c.shiny) {
            want = {{0xBC000002u, 0x80000040u},
                    {0x03860010u, reinterpret_cast<u64>(&g_WeaponEnvmapLight[0])},
                    {0x03880010u, reinterpret_cast<u64>(&g_WeaponEnvmapLight[1])},
                    {0x03840010u, reinterpret_cast<u64>(&look.l[0])},
                    {0x03820010u, reinterpret_cast<u64>(&look.l[1])}};
        }
        want.push_back({0x01030040u, reinterpret_cast<u64>(&proj)}); // then the gun's own set-up
        ASSERT_GE(dl.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(dl[i].w0, want[i].w0) << i;
            EXPECT_EQ(dl[i].w1, want[i].w1) << i;
        }
    }
    // Without a look-at this frame the lights alone are set.
    sub_GAME_7F078464(nullptr);
    TestGun gun(2, {0});
    hold(0, 2, gun);
    fpgunBuildModel(0);
    const std::vector<Gfx_le> dl = draw();
    ASSERT_GE(dl.size(), 4u);
    EXPECT_EQ(dl[2].w0, 0x03880010u);
    EXPECT_EQ(dl[3].w0, 0x01030040u);
    g_WeaponEnvmapLight[0] = saved[0];
    g_WeaponEnvmapLight[1] = saved[1];
    currentPlayerSetProjectionMatrix(nullptr);
}

// The launcher with its loaded rocket: a one-list model standing in for the rocket's.
struct LoadedRocket {
    TestGun model{0};
    u32 words[8] = {};
    Model instance{};
    PropRecord prop{};
    ObjectRecord obj{};
    LoadedRocket() {
        modelInit(&instance, &model.m.hdr, words);
        instance.scale = 1.0f;
        obj.model = &instance;
        obj.prop = &prop;
    }
    u64 list() const { return model.listOf(model.body); }
};

TEST_F(FpGunModel, TheLaunchersRocketIsDrawnAfterItUnlessFiredOrReplaced) {
    struct Case {
        const char* what;
        bool loaded; // the hand keeps the rocket
        int fired;   // firedrocket
        s32 hdRound; // the HD launcher shows its own round
        bool placed; // this frame's placement made its matrices
        bool drawn;
    };
    const Case cases[] = {
        {"loaded", true, 0, 0, true, true},
        {"the HD launcher's round instead", true, 0, 1, true, false},
        {"fired and forgotten", false, 1, 0, true, false},
        {"placed only in an earlier frame", true, 0, 0, false, false},
    };
    Mtx proj{};
    currentPlayerSetProjectionMatrix(&proj);
    currentPlayerSetMatrix10CC(&identity); // the world is the view
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedRocket rocket;
        TestGun gun(2, {0});
        hold(0, ITEM_ROCKETLAUNCH, gun);
        hand& h = p->hands[0];
        h.rocket = &rocket.obj;
        h.firedrocket = 0;
        fpgunBuildModel(0);
        gunUpdateAttachedRocket(0);
        RenderPosView* placed = rocket.instance.render_pos;
        ASSERT_NE(placed, nullptr);
        if (!c.placed) {
            currentPlayerSetMatrix10CC(nullptr); // this frame's placement has no camera
            gunUpdateAttachedRocket(0);
            currentPlayerSetMatrix10CC(&identity);
        }
        h.rocket = c.loaded ? &rocket.obj : nullptr;
        h.firedrocket = c.fired;
        g_TestHdRound = c.hdRound;
        const std::vector<Gfx_le> dl = draw();
        g_TestHdRound = 0;
        size_t bodyAt = dl.size(), rocketAt = dl.size(), restoreAt = dl.size();
        for (size_t i = 0; i < dl.size(); i++) {
            if (dl[i].w0 == 0x06000000u && dl[i].w1 == gun.listOf(gun.body)) {
                bodyAt = i;
            }
            if (dl[i].w0 == 0x06000000u && dl[i].w1 == rocket.list()) {
                rocketAt = i;
            }
            if (dl[i].w0 == 0xBC00000Eu && dl[i].w1 == 0x1234u) {
                restoreAt = i;
            }
        }
        ASSERT_LT(bodyAt, dl.size());
        ASSERT_LT(restoreAt, dl.size());
        if (!c.drawn) {
            EXPECT_EQ(rocketAt, dl.size());
            continue;
        }
        ASSERT_LT(rocketAt, dl.size());
        EXPECT_LT(bodyAt, rocketAt) << "after the gun";
        EXPECT_LT(rocketAt, restoreAt) << "with the gun's depth range";
        // Its own matrices, in the fixed form now: at the muzzle, the world being the view.
        size_t seg = rocketAt;
        while (seg > bodyAt && dl[seg].w0 != 0xBC000C06u) {
            seg--;
        }
        EXPECT_EQ(dl[seg].w1, u64{osVirtualToPhysical(placed)});
        const Mtxf r = fixedToFloat(reinterpret_cast<uintptr_t>(placed));
        EXPECT_NEAR(r.m[3][0], h.field_B58.x, 1e-3f);
        EXPECT_NEAR(r.m[3][1], h.field_B58.y, 1e-3f);
        EXPECT_NEAR(r.m[3][2], h.field_B58.z, 1e-3f);
        // Drawn once a frame: the next frame's placement draws it again.
        hold(0, ITEM_ROCKETLAUNCH, gun);
        fpgunBuildModel(0);
        const std::vector<Gfx_le> again = draw();
        EXPECT_FALSE(calls(again, rocket.list()));
    }
    currentPlayerSetMatrix10CC(nullptr);
    currentPlayerSetProjectionMatrix(nullptr);
}

} // namespace fpgunmodel
