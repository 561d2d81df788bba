// The watch menu's item and controller pictures with the kit's models in the right hand: what
// is drawn when, and the controller parts' matrices read back from the drawn list.
#include "game/player/watch_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bg_world.h"
#include "core/joy.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/player/gun_models.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "gun_model.h"
#include "kernel/port_addr.h"
#include "players.h"

namespace {
s8 s_stick[2] = {};
u16 s_buttons = 0;
} // namespace

s8 joyGetStickX(s8) {
    return s_stick[0];
}
s8 joyGetStickY(s8) {
    return s_stick[1];
}
u16 joyGetButtons(s8, u16 mask) {
    return s_buttons & mask;
}

namespace {

constexpr f32 kPerUnit = 2.0f * 3.14159265f * 0.6f / 360.0f;

// The controller: a body under the root (matrix 0), a placeholder in switch slot 0, parts 1 to
// 12 as groups at (10 k, 0, 0) each drawing with its own matrix k, and the node the animated
// picture hides in slot 13. `parts` of them only, for a model lacking some.
struct Joypad : klct::GunModel {
    explicit Joypad(int parts = 12) {
        ModelNode* root = m.header(0);
        plain(root, 0);
        sw(root, 0);
        for (int k = 1; k <= parts; k++) {
            ModelNode* g = m.group(root, 10.0f * k, 0, 0, static_cast<s16>(k));
            plain(g, k);
            switches.push_back(g);
        }
        if (parts == 12) {
            plain(sw(root, 1), 0);
        }
        seal(13);
        m.hdr.numRecords = 32;
    }
};

struct WatchRender : ::testing::Test {
    player* p = nullptr;
    ModelFileHeader savedRows[ITEM_IDS_MAX];
    Mtxf base{};
    std::vector<Gfx_le> out = std::vector<Gfx_le>(4096);
    WatchContButtonPositions positions{};

    WatchRender() {
        tst::stage9FilesOnce();
        tst::usePlayers(1);
        dynInitMemory();
        std::memcpy(savedRows, gun_model_headers, sizeof savedRows);
        p = g_CurrentPlayer;
        p->hand_item[0] = p->hand_item[1] = ITEM_UNARMED;
        p->hand_invisible[0] = 1;
        p->field_2A44[0] = ITEM_NOTHING;
        matrix_4x4_set_identity(&base);
        coord3d at = {{0.0f, 0.0f, -500.0f}};
        matrix_4x4_set_position(&at, &base);
        s_stick[0] = s_stick[1] = 0;
        s_buttons = 0;
        coord3d* parts[] = {&positions.start, &positions.joystick, &positions.dPad,   &positions.cUp,
                            &positions.cDown, &positions.cLeft,    &positions.cRight, &positions.a,
                            &positions.b,     &positions.l,        &positions.r,      &positions.z};
        for (int i = 0; i < 12; i++) {
            *parts[i] = coord3d{{5.0f * i, 1.0f, 2.0f}};
        }
    }
    ~WatchRender() override { std::memcpy(gun_model_headers, savedRows, sizeof savedRows); }
    // The right hand's slot holds `model` for `item`, loaded.
    void load(int item, klct::GunModel& model) {
        gun_model_headers[item].numMatrices = 1; // the item has a model record
        p->hand_item[0] = static_cast<ITEM_IDS>(item);
        p->hand_invisible[0] = 1;
        p->field_2A44[0] = ITEM_NOTHING;
        std::memcpy(p->copy_of_body_obj_header[0].bytes, &model.m.hdr, sizeof(ModelFileHeader));
    }
    // The matrices of each draw in the list (the matrix segment it set), read back as floats.
    std::vector<std::vector<Mtxf>> drawnMatrices(const Gfx_le* end, int count) const {
        std::vector<std::vector<Mtxf>> draws;
        for (const Gfx_le* g = out.data(); g < end; g++) {
            if (g->w0 != 0xBC000C06u) {
                continue;
            }
            auto* fixed = static_cast<Mtx*>(osPhysicalToVirtual(static_cast<u32>(g->w1)));
            std::vector<Mtxf> mats(count);
            matrix_4x4_7F058C64();
            for (int i = 0; i < count; i++) {
                sub_GAME_7F058E78(&fixed[i], &mats[i]);
            }
            matrix_4x4_7F058C88();
            draws.push_back(mats);
        }
        return draws;
    }
    static coord3d apply(Mtxf m, coord3d v) {
        mtx4TransformVecInPlace(&m, &v);
        return v;
    }
};

TEST_F(WatchRender, AnItemWithoutAModelDrawsNothingAndAsksForIt) {
    // The pistol's record has a model but the slot holds none yet.
    gun_model_headers[ITEM_WPPK].numMatrices = 1;
    EXPECT_EQ(sub_GAME_7F0634FC(out.data(), ITEM_WPPK, &base), out.data());
    EXPECT_EQ(p->field_2A44[0], ITEM_WPPK) << "the model is asked for";
    // An item with no model record: nothing, not even the request.
    p->field_2A44[0] = ITEM_NOTHING;
    p->hand_invisible[0] = 1;
    gun_model_headers[ITEM_CAMERA] = ModelFileHeader{};
    EXPECT_EQ(sub_GAME_7F0634FC(out.data(), ITEM_CAMERA, &base), out.data());
    EXPECT_EQ(p->field_2A44[0], ITEM_NOTHING);
}

TEST_F(WatchRender, TheWatchLaserAndTheTriggerShowTheMagnetsModel) {
    for (int item : {ITEM_WATCHLASER, ITEM_TRIGGER}) {
        SCOPED_TRACE(item);
        p->hand_item[0] = ITEM_UNARMED;
        p->hand_invisible[0] = 1;
        gun_model_headers[ITEM_WATCHMAGNETATTRACT].numMatrices = 1;
        EXPECT_EQ(sub_GAME_7F0634FC(out.data(), item, &base), out.data());
        EXPECT_EQ(p->field_2A44[0], ITEM_WATCHMAGNETATTRACT);
        klct::KitPistol model;
        load(ITEM_WATCHMAGNETATTRACT, model);
        EXPECT_GT(sub_GAME_7F0634D8(out.data(), item, &base, 128), out.data()) << "the magnet's model drawn";
    }
}

TEST_F(WatchRender, ShinyItemsLightTheirEnvironmentMapFirstAndFlaggedItemsDrawNothing) {
    struct Case {
        int item;
        bool shiny;
    };
    for (const Case& c : {Case{ITEM_KNIFE, true}, Case{ITEM_THROWKNIFE, true}, Case{ITEM_RUGER, true},
                          Case{ITEM_GOLDWPPK, true}, Case{ITEM_WPPK, false}, Case{ITEM_LASER, false}}) {
        SCOPED_TRACE(c.item);
        klct::KitPistol model;
        load(c.item, model);
        const Gfx_le* end = sub_GAME_7F0634FC(out.data(), c.item, &base);
        ASSERT_GT(end, out.data());
        const u32 words[] = {0xBC000002u, 0x03860010u, 0x03880010u, 0x03840010u, 0x03820010u};
        bool lit = end - out.data() > 5;
        for (int i = 0; lit && i < 5; i++) {
            lit = out[i].w0 == words[i];
        }
        EXPECT_EQ(lit, c.shiny);
        if (c.shiny) {
            EXPECT_EQ(out[0].w1, 0x80000040u);
        }
    }
    // The item flag 0x4000 keeps an item off the watch's picture.
    klct::KitPistol model;
    load(ITEM_WPPK, model);
    WeaponStats* stats = get_ptr_item_statistics(ITEM_WPPK);
    const u32 flags = stats->BitFlags;
    stats->BitFlags |= 0x4000;
    EXPECT_EQ(sub_GAME_7F0634FC(out.data(), ITEM_WPPK, &base), out.data());
    stats->BitFlags = flags;
}

TEST_F(WatchRender, WithoutAnimationTheControllerIsDrawnOnceWithTheLiveStick) {
    Joypad pad;
    load(ITEM_JOYPAD, pad);
    s_stick[0] = 50;
    s_stick[1] = -30;
    s8 controller = 0;
    const Gfx_le* end = watchRenderControllerOpaque(out.data(), &base, 0, &positions, &controller);
    const auto draws = drawnMatrices(end, 13);
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<Mtxf>& m = draws[0];
    for (int k = 1; k <= 12; k++) {
        SCOPED_TRACE(k);
        const coord3d o = apply(m[k], {{0, 0, 0}});
        EXPECT_NEAR(o.x, 10.0f * k, 1e-3);
        EXPECT_NEAR(o.z, -500.0f, 1e-3);
        // The stick's up axis leans by both angles: cos(30 u) cos(50 u) of it stays up.
        const coord3d y = apply(m[k], {{0, 1, 0}});
        const f32 up = y.y - o.y;
        EXPECT_NEAR(up, k == 2 ? std::cos(30 * kPerUnit) * std::cos(50 * kPerUnit) : 1.0f, 1e-4);
    }
}

TEST_F(WatchRender, HoldingAMovesOnlyTheAButtonsPart) {
    Joypad pad;
    load(ITEM_JOYPAD, pad);
    s8 controller = 0;
    const Gfx_le* end = watchRenderControllerOpaque(out.data(), &base, 1, &positions, &controller);
    const auto rest = drawnMatrices(end, 13);
    s_buttons = 0x8000;
    end = watchRenderControllerOpaque(out.data(), &base, 1, &positions, &controller);
    const auto held = drawnMatrices(end, 13);
    ASSERT_EQ(rest.size(), 2u) << "drawn a second time, animated";
    ASSERT_EQ(held.size(), 2u);
    for (int k = 0; k <= 12; k++) {
        SCOPED_TRACE(k);
        const coord3d a = apply(rest[1][k], {{0, 0, 0}}), b = apply(held[1][k], {{0, 0, 0}});
        const f32 moved =
            std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        EXPECT_NEAR(moved, k == 8 ? 10.0f : 0.0f, 1e-3) << "part matrix " << k;
        EXPECT_EQ(std::memcmp(&rest[0][k], &held[0][k], sizeof(Mtxf)), 0) << "the first picture";
    }
}

TEST_F(WatchRender, AControllerModelLackingPartsDrawsWithoutThem) {
    Joypad pad(3);
    load(ITEM_JOYPAD, pad);
    s8 controller = 0;
    const Gfx_le* end = watchRenderController(out.data(), &base, 100, 1, &positions, &controller);
    EXPECT_GT(end, out.data());
    EXPECT_EQ(drawnMatrices(end, 13).size(), 2u);
}

} // namespace
