// The poll step on the scheduler's side, driven on the test thread, with the game thread's
// pause handshake on a second thread. Readings come from the controller snapshot the console
// entry points serve.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cart/service_entry.h"
#include "core/joy.h"

// The snapshot stays as each test writes it: no PC devices are read.
void contSnapshotFromKeyboard(void) {}

namespace {

// Runs the first status check through the pause handshake, answering it with poll steps as the
// scheduler would at its retraces; afterwards a read is pending.
void startPolling() {
    joyInit();
    std::atomic<bool> done{false};
    std::thread game([&] {
        joyCheckStatusThreadSafe();
        done = true;
    });
    while (!done) {
        joyPoll();
        std::this_thread::yield();
    }
    game.join();
    // Polls that ran before the handshake ended may have filled slots: two frames make the
    // previous frame's last sample and the current one the same slot.
    joyConsumeSamplesWrapper();
    joyConsumeSamplesWrapper();
    ASSERT_EQ(g_ContData[0].curstart.load(), g_ContData[0].curlast);
    ASSERT_EQ(g_ContInitDone, 1);
    ASSERT_EQ(g_ContPollDisableCount, 0);
}

TEST(JoyPoll, StalledFrameKeepsTheNewestStateAndTheKeptEdges) {
    startPolling();
    const s32 start = g_ContData[0].curlast;
    // 25 polls without a frame: the ring fills the 19 slots after the frame's start, then the
    // slot just before it is written again and again.
    for (int i = 1; i <= 25; i++) {
        g_contPad[0].button = static_cast<u16>(i == 25 ? CONT_START : (i % 2 ? CONT_A : 0));
        joyPoll();
    }
    EXPECT_EQ(g_ContData[0].nextlast.load(), (start + 19) % CONT_SAMPLE_COUNT);
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtons(0, 0xFFFF), CONT_START) << "the newest state survives";
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), CONT_A | CONT_START);
}

TEST(JoyPoll, APressPolledIntoTheSampleTheFrameSawIsAnEdgeOnce) {
    startPolling();
    // A frame that took 19 polls: the ring is full, the next poll writes the frame's own sample.
    g_contPad[0].button = 0;
    for (int i = 0; i < 19; i++) {
        joyPoll();
    }
    joyConsumeSamplesWrapper();
    ASSERT_EQ((g_ContData[0].curlast + 1) % CONT_SAMPLE_COUNT, g_ContData[0].curstart.load());
    g_contPad[0].button = CONT_A;
    joyPoll();
    EXPECT_EQ(g_ContData[0].nextlast.load(), g_ContData[0].curlast) << "the newest slot was written again";
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), CONT_A) << "the press is this frame's edge";
    EXPECT_EQ(joyGetButtons(0, 0xFFFF), CONT_A);
    // Held on, it is not pressed again.
    joyPoll();
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), 0);
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), 0) << "a frame without polls";
}

TEST(JoyPoll, UnpluggedPadRunsTheStatusCheckWithinOnePoll) {
    startPolling();
    g_ConnectedControllers = 0x3;
    joyPoll();
    joyPoll();
    g_contStatus[1].errnum = CONT_NO_RESPONSE_ERROR;
    g_contPad[1].errnum = CONT_NO_RESPONSE_ERROR;
    joyPoll(); // errno changed between the two newest samples
    EXPECT_EQ(g_ConnectedControllers & 0x2, 0);
    EXPECT_EQ(g_ContRumblePakInitState[1], 0);
}

TEST(JoyPoll, NothingHappensWhilePaused) {
    startPolling();
    std::atomic<int> stage{0};
    std::thread game([&] {
        joyDisablePoll();
        stage = 1;
        while (stage != 2) {
            std::this_thread::yield();
        }
        joyEnablePoll();
        stage = 3;
    });
    g_contPad[0].button = 0;
    while (stage != 1) {
        joyPoll();
        std::this_thread::yield();
    }
    // Paused: a new reading is not collected.
    g_contPad[0].button = CONT_B;
    joyPoll();
    joyPoll();
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtons(0, 0xFFFF), 0);
    stage = 2;
    while (stage != 3) {
        joyPoll();
        std::this_thread::yield();
    }
    game.join();
    joyPoll();
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtons(0, 0xFFFF), CONT_B) << "polling resumes after the handshake";
}

} // namespace
