// Speed-graph markers set from several threads at once, as the scheduler, audio and game
// threads do: the interrupt lock keeps every slot and the head consistent.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "debug/speedgraph.h"

namespace {

TEST(SpeedGraphThreads, ConcurrentMarkersEachTakeTheirOwnSlot) {
    for (s32 t = 0; t < SPEEDGRAPH_TRACKS; t++) {
        gSpeedGraphMarkerHeadIndices[t] = 1;
        gSpeedGraphMarkerFlags[t] = 0;
    }
    // Four threads, eight markers each on track 0: 32 slots, the head comes round to 1 again.
    std::vector<std::thread> threads;
    for (u32 n = 0; n < 4; n++) {
        threads.emplace_back([n] {
            for (int i = 0; i < 8; i++) {
                speedgraphMarkerHandler(static_cast<s32>((n == 0 ? 2u : 4u) << 16));
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(gSpeedGraphMarkerHeadIndices[0], 1);
    int twos = 0, fours = 0;
    for (const SpeedGraphMarker& m : gSpeedGraphMarkers[0]) {
        twos += m.markerFlags == 2;
        fours += m.markerFlags == 4;
    }
    EXPECT_EQ(twos, 8);
    EXPECT_EQ(fours, 24);
}

} // namespace
