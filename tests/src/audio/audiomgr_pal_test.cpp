// The audio manager's frame sizes in the 50 Hz program.
#include <gtest/gtest.h>

#include "audio/audiomgr.h"
#include "audio_kit.h"
#include "audiohw/mixer.h"

namespace {

// Builds the manager once, checks the sizes it derives, then feeds amNextFrameSamples byte counts
// that need those sizes in place.
TEST(AudioManagerPal, FrameSizesFollowTheRetraceRate) {
    mixerInit();
    tst::AudioTestHeap heap(1 << 20);
    ALSynConfig conf{};
    conf.maxPVoices = 2;
    conf.maxUpdates = 16;
    conf.heap = heap.heap();
    amCreateAudioManager(&conf);
    // 2 × 22050 / 50 = 882 → 896, minimum 880, maximum 949.
    EXPECT_EQ(g_FrameSize, 896u);
    EXPECT_EQ(g_MinFrameSize, 880u);
    EXPECT_EQ(g_MaxFrameSize, 949u);
    // (949 − bytes / 4) & ~15, never under 880.
    EXPECT_EQ(amNextFrameSamples(0), 944);
    EXPECT_EQ(amNextFrameSamples(5 * 4), 944);
    // A sixth queued frame leaves 949 − 6 = 943, which drops a whole step to 928.
    EXPECT_EQ(amNextFrameSamples(6 * 4), 928);
    EXPECT_EQ(amNextFrameSamples(54 * 4), 880);
    // More queued than the maximum: the difference is negative, and the minimum holds.
    EXPECT_EQ(amNextFrameSamples(4000 * 4), 880);
    alClose(&g_AudioManager.g);
}

} // namespace
