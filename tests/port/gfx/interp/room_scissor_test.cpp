// The triangle code's scissor in in-between images: a room's scissor comes from the portal
// replay, and a room that enters the view this tick but that the blended camera cannot reach
// is hidden (zero size) in the in-between image only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/interp/clock_seam.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx/triangles.h"
#include "fixtures.h"
#include "gfx_builder.h"
#include "recording_backend.h"
#include "synth_stage.h"
#include "fake_clock.h"
#include "pass_fixture.h"

namespace {

using namespace ifc;

using tst::DlBuilder;
using tst::SynthCamera;
using tst::SynthStage;

constexpr tst::CombineSel kShade = {15, 15, 31, 4, 7, 7, 7, 4};
constexpr tst::CombineSel kNone = {15, 15, 31, 7, 7, 7, 7, 7};

std::vector<float> g_storeAlphas;
void recStore(int slot, u32, u32) {
    tst::recorder().calls.push_back({"store(" + std::to_string(slot) + ")", {}, 0});
    g_storeAlphas.push_back(s_interp_alpha);
}
void recShow(int) {}
void recSync(void) {}
void recRewind(void) {}
const InterpSlotOps kSlots = {recStore, recShow, recSync, recRewind};

// Game scissors (left, top, right, bottom) of the three rooms from eye x = 0.
struct Room {
    int room;
    u32 l, t, r, b;
};

class RoomScissor : public ::testing::Test {
  protected:
    void SetUp() override { ifc::passesOnRecorder(&kSlots); }
    void TearDown() override {
        ifc::passesOff();
        SynthStage::uninstall();
    }

    // The camera's projection, then per room: segment 14, its scissor and a triangle in front
    // of the eye.
    const Gfx_le* list(const SynthCamera& cam, const std::vector<Room>& rooms) {
        float ident[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const u32 proj = arena.putBytes(cam.proj, sizeof(cam.proj));
        const u32 mv = arena.putBytes(ident, sizeof(ident));
        const u32 verts = tst::putWhiteVertices(arena, {{0, 0, -30}, {5, 0, -30}, {0, 5, -30}});
        DlBuilder b;
        b.combine(kShade, kNone)
            .otherMode(1u << 19, 0)
            .texture(0xFFFF, 0xFFFF, 0, 0)
            .matrix(0x80 | GFX_MTX_PROJECTION | GFX_MTX_LOAD, proj)
            .matrix(0x80 | GFX_MTX_LOAD, mv)
            .vertices(3, 0, verts);
        for (const Room& r : rooms) {
            b.segment(14, SynthStage::roomVphys(r.room))
                .scissor(r.l * 4, r.t * 4, r.r * 4, r.b * 4)
                .tri1(0, 1, 2);
        }
        b.end();
        return static_cast<const Gfx_le*>(arena.host(b.place(arena)));
    }

    // Snapshot of the tick as the game sends it, then the renderer's tick.
    int tick(SynthStage& st, const SynthCamera& cam, const std::vector<Room>& rooms,
             const std::vector<float>& alphas, int base) {
        std::vector<std::pair<s32, bbox2d>> drawn;
        for (const Room& r : rooms) {
            drawn.push_back({r.room, {float(r.l), float(r.t), float(r.r), float(r.b)}});
        }
        const Gfx_le* dl = list(cam, rooms);
        st.install();
        SynthStage::drawn(drawn);
        tst::useSynthCamera(&cam);
        interpPortalSnapshot(dl);
        return gfx_interp_tick(dl, alphas.data(), static_cast<int>(alphas.size()), base);
    }

    // The scissors sent to the backend, between stores: one vector per stored image.
    std::vector<std::vector<std::string>> scissorsPerImage() const {
        std::vector<std::vector<std::string>> out(1);
        for (const tst::GfxCall& c : tst::recorder().calls) {
            if (c.text.rfind("store(", 0) == 0) {
                out.emplace_back();
            } else if (c.text.rfind("set_scissor(", 0) == 0) {
                out.back().push_back(c.text);
            }
        }
        out.pop_back();
        return out;
    }

    tst::GfxArena arena;
};

// Portal 1 at x −30.1..−29.9, depth 60: from eye 0 its left end shows through portal 0 (the
// game drew room 3); from the blended eye −0.1 it lies left of portal 0 (−0.4967 against
// −0.495 of the half width), so the blended camera does not reach room 3.
TEST_F(RoomScissor, EnteringRoomTheBlendedCameraCannotReachIsHiddenInTheInBetweenImageOnly) {
    SynthStage st = SynthStage::threeRooms(-30.1f, -29.9f);
    const SynthCamera prev = SynthCamera::at(-0.2f, 0, 0), cur = SynthCamera::at(0, 0, 0);
    const Room r1 = {1, 0, 0, 320, 240}, r2 = {2, 80, 80, 240, 160}, r3 = {3, 79, 118, 81, 122};
    ASSERT_EQ(tick(st, prev, {r1, r2}, {1.0f}, 0), 1);
    tst::recorder().clear();
    g_storeAlphas.clear();
    ASSERT_EQ(tick(st, cur, {r1, r2, r3}, {0.5f, 1.0f}, 1), 2);
    ASSERT_EQ(g_storeAlphas, (std::vector<float>{0.5f, 1.0f})) << "the tick blends: no exact fallback";
    // The newest tick's image draws the game's own scissors; the in-between image keeps rooms 1
    // and 2 where the game put them (the replay's box only widens room 2 within a pixel) and
    // hides room 3 where it would be.
    const auto images = scissorsPerImage();
    ASSERT_EQ(images.size(), 2u);
    ASSERT_EQ(images[0].size(), 3u);
    ASSERT_EQ(images[1].size(), 3u);
    const auto nums = [](const std::string& s) {
        std::vector<int> v(4);
        EXPECT_EQ(std::sscanf(s.c_str(), "set_scissor(%d,%d,%d,%d)", &v[0], &v[1], &v[2], &v[3]), 4) << s;
        return v;
    };
    EXPECT_EQ(images[0][0], images[1][0]);
    const std::vector<int> game2 = nums(images[1][1]), blend2 = nums(images[0][1]);
    EXPECT_EQ(blend2[0], game2[0]);
    EXPECT_EQ(blend2[1], game2[1]);
    EXPECT_EQ(blend2[3], game2[3]);
    EXPECT_GE(blend2[2], game2[2]);
    EXPECT_LE(blend2[2], game2[2] + 1);
    const std::vector<int> game3 = nums(images[1][2]), blend3 = nums(images[0][2]);
    EXPECT_GT(game3[2], 0) << "the newest tick shows room 3";
    EXPECT_GT(game3[3], 0);
    EXPECT_EQ(blend3, (std::vector<int>{game3[0], game3[1], 0, 0})) << "hidden in the in-between image";
}

// A room the previous tick drew already is not entering: the in-between image keeps it.
TEST_F(RoomScissor, RoomDrawnLastTickIsNotHidden) {
    SynthStage st = SynthStage::threeRooms(-30.1f, -29.9f);
    const SynthCamera prev = SynthCamera::at(-0.2f, 0, 0), cur = SynthCamera::at(0, 0, 0);
    const Room r1 = {1, 0, 0, 320, 240}, r2 = {2, 80, 80, 240, 160}, r3 = {3, 79, 118, 81, 122};
    ASSERT_EQ(tick(st, prev, {r1, r2, r3}, {1.0f}, 0), 1);
    tst::recorder().clear();
    ASSERT_EQ(tick(st, cur, {r1, r2, r3}, {0.5f, 1.0f}, 1), 2);
    const auto images = scissorsPerImage();
    ASSERT_EQ(images.size(), 2u);
    for (const auto& image : images) {
        for (const std::string& s : image) {
            EXPECT_EQ(s.find(",0,0)"), std::string::npos) << s;
        }
    }
}

} // namespace
