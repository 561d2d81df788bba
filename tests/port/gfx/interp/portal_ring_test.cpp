// The snapshot ring under a writer and a reader thread: every copy the reader accepts is one
// whole snapshot, never a mix of two (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gfx/interp/matrix_replay.h"
#include "gfx/interp/portal_replay.h"
#include "synth_stage.h"

namespace {

// A writer thread publishes snapshots whose fields follow from one counter k, while the main
// thread keeps opening passes and recomputes those fields from the eye position it got back. A
// copy mixing two sends would disagree with itself. The writer alone changes the camera, room and
// drawn list until the join.
alignas(16) unsigned char g_dl[64];

TEST(PortalRing, ReaderAcceptsOnlyWholeSnapshots) {
    interpPortalResetForTest();
    tst::SynthStage st = tst::SynthStage::threeRooms(32, 40);
    st.install();
    static tst::SynthCamera cam = tst::SynthCamera::at(0, 0, 0);
    tst::useSynthCamera(&cam);
    constexpr int kSends = 3000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int k = 1; k <= kSends; k++) {
            cam = tst::SynthCamera::at(static_cast<float>(k), 0, 0);
            // Cycles through 1 to 100: k = 99 gives 100, k = 100 gives 1.
            g_BgCurrentRoom = k % 100 + 1;
            tst::SynthStage::drawn({{1, bbox2d{static_cast<float>(k), 0, 320, 240}}});
            interpPortalSnapshot(g_dl);
        }
        done.store(true);
    });
    int accepted = 0, checked = 0;
    auto check = [&] {
        interpPortalPassBegin(g_dl);
        IpPassProbe p;
        // A pass without a snapshot is no failure, it just isn't counted.
        if (!interpPortalPassProbeForTest(&p)) {
            return;
        }
        accepted++;
        const int k = static_cast<int>(p.ppos0);
        EXPECT_EQ(static_cast<float>(k), p.ppos0);
        EXPECT_EQ(p.frame, static_cast<u32>(k));
        EXPECT_EQ(p.view30, -p.ppos0);
        EXPECT_EQ(p.curroom, k % 100 + 1);
        EXPECT_EQ(p.ndrawn, 1);
        EXPECT_EQ(p.drawnLeft0, p.ppos0);
        checked++;
    };
    while (!done.load()) {
        check();
    }
    writer.join();
    // With the writer joined nothing races this pass, so it must hold send 3000, which the last
    // probe reads.
    check();
    EXPECT_GT(accepted, 0);
    EXPECT_EQ(checked, accepted);
    IpPassProbe last;
    ASSERT_TRUE(interpPortalPassProbeForTest(&last));
    EXPECT_EQ(last.frame, static_cast<u32>(kSends));
    tst::useSynthCamera(nullptr);
    tst::SynthStage::uninstall();
}

} // namespace
