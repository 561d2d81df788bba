// The portal replay on the game's own stage: the synthetic stage 9 loaded by the stage loader
// and drawn by the stage's room code, then two ticks of interpolated passes over that list.
// The rooms' keys come from the list the stage wrote and the portal's sides from the stage's
// own tables, so the replay meets the conventions the programs run with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../src/game/stage/bg_test_world.h"
#include "core/vi.h"
#include "pass_fixture.h"
#include "game/player/playerview.h"
#include "game/player/tolvcam.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_stream.h"
#include "game/stage/lv.h"
#include "game/stage/roommtx.h"
#include "gfx/interp/clock_seam.h"
#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/passes.h"
#include "gfx/interp/portal_replay.h"
#include "gfx_builder.h"
#include "recording_backend.h"
#include "synth_stage.h"
#include "video/video.h"

namespace {

using tst::SynthCamera;

void noStore(int, u32, u32) {}
void noShow(int) {}
void noSync(void) {}
const InterpSlotOps kSlots = {noStore, noShow, noSync, noSync};

class PortalStage : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(w.loaded, 1) << w.why;
        initializeRoomData();
        bgLoadRoomModelData(1);
        bgLoadRoomModelData(2);
        viSetViewSize(320, 240);
        viSetViewPosition(0, 0);
        viSetZRange(1.0f, 10000.0f);
        sub_GAME_7F0BD8FC(1);
        portQoLXluSort = 0;
        // What the list points at lives in console memory, as the game's own does.
        sub_GAME_7F078464(static_cast<LookAt*>(arena.host(arena.alloc(sizeof(LookAt)))));
        list = static_cast<Gfx_le*>(arena.host(arena.alloc(sizeof(Gfx_le) * kListCmds)));
        ifc::passesOnRecorder(&kSlots);
        tst::recorder().enabled = false;
    }
    void TearDown() override { ifc::passesOff(); }

    // One tick as the game sends it: the player's two projections set to the camera's, the
    // rooms the game's walk reached, the stage's room list, its snapshot, then the passes.
    int tick(const SynthCamera& cam, const std::vector<s_bound_info>& rooms, std::vector<float> alphas,
             int base) {
        // The player's projections, each tick's in its own console memory as the game's are.
        Mtx* m = static_cast<Mtx*>(arena.host(arena.put(tst::toFixedMtx(cam.proj))));
        currentPlayerSetProjectionMatrix(m);
        set_TOLVdata_field_10E0(m);
        g_BgNumberOfRoomsDrawn = 0;
        for (const s_bound_info& r : rooms) {
            dword_CODE_bss_8007FFA0[g_BgNumberOfRoomsDrawn++] = r;
        }
        Gfx_le* end = bgLevelRender(list);
        end->w0 = 0xB8000000u; // the frame's end
        end->w1 = 0;
        tst::useSynthCamera(&cam);
        interpPortalSnapshot(list);
        return gfx_interp_tick(list, alphas.data(), static_cast<int>(alphas.size()), base);
    }

    bgtest::World w{bgtest::stage9()};
    static constexpr size_t kListCmds = 256;
    tst::GfxArena arena{0x70F00000};
    Gfx_le* list = nullptr;
};

// The segment-14 value of each room's command in the stage's list.
std::vector<u32> roomValues(const Gfx_le* dl, size_t n) {
    std::vector<u32> out;
    for (size_t i = 0; i < n; i++) {
        if (dl[i].w0 == 0xBC003806u) {
            out.push_back(static_cast<u32>(dl[i].w1));
        }
    }
    return out;
}

// The eye in room 2 (z 200 to 600) looking back at the doorway (z 200) into room 1, moving 4
// units sideways in one tick. The in-between image's camera sees both rooms: room 2 around it,
// room 1 through the doorway in front of it. Each room's scissor is the replay's then, never the
// game's kept for a room it could not find or reach.
TEST_F(PortalStage, InBetweenImageFindsAndReachesBothRoomsOfTheStagesList) {
    const SynthCamera prev = SynthCamera::at(-4, 100, 400), cur = SynthCamera::at(0, 100, 400);
    g_BgCurrentRoom = 2;
    // The doorway (x -50..50, y 0..190 at z 200) from 200 units: x 120..200, y 48..200.
    const std::vector<s_bound_info> rooms = {{2, 0, {0, 0, 320, 240}, 1}, {1, 1, {120, 48, 200, 200}, 0}};
    ASSERT_EQ(tick(prev, rooms, {1.0f}, 0), 1);
    // The stage writes each room's block under its console address, the view that is not the
    // physical one the snapshot's table is keyed by: a convention the replay must bridge.
    const std::vector<u32> values = roomValues(list, kListCmds);
    ASSERT_FALSE(values.empty());
    for (u32 v : values) {
        EXPECT_GE(v, 0x70000000u) << std::hex << v;
    }
    IpCounts before;
    interpPortalCounts(&before);
    ASSERT_EQ(tick(cur, rooms, {0.5f, 1.0f}, 1), 2);
    IpCounts c;
    interpPortalCounts(&c);
    EXPECT_EQ(c.noroom - before.noroom, 0u) << "every room of the list is found in the snapshot";
    EXPECT_EQ(c.unreached - before.unreached, 0u) << "the blended camera passes the doorway";
    EXPECT_GE(c.replace - before.replace, 2u) << "both rooms' scissors come from the replay";
    EXPECT_GE(c.replays - before.replays, 1u);
}

} // namespace
