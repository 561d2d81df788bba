// Fixed ticks: a scripted controller reaches the game on the frame its script names, however
// late the scheduler's poll runs. The poll runs on a thread of its own through the real
// controller snapshot and input scripts; the test thread is the game, which advances the fixed
// frame count and reads the controllers. A gate holds the poll back to starve it.
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "core/joy.h"
#include "game/menu/frontend.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "input/input.h"
#include "input/input_testhooks.h"
#include "input/inputscript.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "players.h"

namespace {

class PollThread {
  public:
    PollThread() : th_([this] { run(); }) {}
    ~PollThread() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        th_.join();
    }
    // Stalled, it returns once the poll thread is parked between two polls.
    void stall(bool on) {
        std::unique_lock<std::mutex> lock(m_);
        stalled_ = on;
        cv_.notify_all();
        if (on) {
            cv_.wait(lock, [this] { return parked_; });
        }
    }
    // Waits until `n` more polls have run (the poll must not be stalled).
    void waitPolls(int n) {
        const int want = polls_.load() + n;
        while (polls_.load() < want) {
            std::this_thread::yield();
        }
    }

  private:
    void run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_);
                parked_ = true;
                cv_.notify_all();
                cv_.wait(lock, [this] { return stop_ || !stalled_; });
                parked_ = false;
                if (stop_) {
                    return;
                }
            }
            joyPoll();
            polls_.fetch_add(1);
            std::this_thread::yield();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool stalled_ = false;
    bool stop_ = false;
    bool parked_ = false;
    std::atomic<int> polls_{0};
    std::thread th_;
};

class JoyScript : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("QF_INPUTSCRIPT");
        unsetenv("QF_INPUTSCRIPT_MS");
        unsetenv("QF_INPUTREPLAY");
        inputScriptTestReset();
        memset(keys, 0, sizeof keys);
        inputTestSetKeyboard(keys);
        inputTestSetMouseButtons(0);
        inputTestResetState();
        inputRebuildBinds();
        tst::usePlayers(1);
        player* pl = playerControl(0);
        ASSERT_NE(pl, nullptr);
        tst::clearInputFields(pl);
        pl->outside_watch_menu = 1;
        current_menu = MENU_RUN_STAGE;
        kernelTestSetDeterm(true);
        joyInit();
    }
    void TearDown() override {
        kernelTestSetDeterm(false);
        inputScriptTestReset();
        inputTestSetKeyboard(nullptr);
        unsetenv("QF_INPUTSCRIPT");
    }
    // The game's first status check, answered by the poll thread; the reads start then.
    static void startPolling() {
        joyCheckStatusThreadSafe();
        ASSERT_EQ(g_ContInitDone, 1);
    }
    // One game frame: the fixed count moves on, then the frame reads the controllers.
    static u32 frame() {
        portDetermFrameAdvance(1);
        joyConsumeSamplesWrapper();
        return portDetermFrameCount();
    }
    u8 keys[SDL_NUM_SCANCODES];
};

enum class Starve { Not, AroundThePresses, FromTheStart };

class JoyScriptStarved : public JoyScript, public ::testing::WithParamInterface<Starve> {};

// Presses of A at N (down six frames) and again at N + 8, after a release of two frames; the
// stick goes up at N + 2 and back at N + 11. Each case starves the poll differently; frame by
// frame the game sees the buttons, their edges, the stick and the previous frame's stick as the
// script gives them for that very frame.
TEST_P(JoyScriptStarved, AScriptedPressIsSeenOnItsOwnFrame) {
    const Starve starve = GetParam();
    const u32 n = portDetermFrameCount() + 10;
    const std::string script = std::to_string(n) + ":A;" + std::to_string(n + 2) + ":SUP;" +
                               std::to_string(n + 8) + ":A;" + std::to_string(n + 11) + ":SNONE";
    setenv("QF_INPUTSCRIPT", script.c_str(), 1);
    PollThread poll;
    startPolling();
    if (starve == Starve::FromTheStart) {
        poll.stall(true);
    }
    auto down = [&](u32 f) { return (f >= n && f < n + 6) || (f >= n + 8 && f < n + 14); };
    auto up = [&](u32 f) { return f >= n + 2 && f < n + 11; };
    for (int i = 0; i < 30; i++) {
        if (starve == Starve::Not) {
            poll.waitPolls(2);
        }
        const u32 f = portDetermFrameCount() + 1;
        if (starve == Starve::AroundThePresses) {
            poll.stall(f >= n - 3 && f <= n + 20);
        }
        ASSERT_EQ(frame(), f);
        SCOPED_TRACE("frame N + " + std::to_string(static_cast<s32>(f - n)));
        EXPECT_EQ(joyGetButtons(0, 0xFFFF), down(f) ? CONT_A : 0);
        EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), f == n || f == n + 8 ? CONT_A : 0);
        EXPECT_EQ(joyGetStickY(0), up(f) ? 80 : 0);
        EXPECT_EQ(joyGetStickX(0), 0);
        if (i > 0) {
            EXPECT_EQ(joy7000C284(0), up(f - 1) ? 80 : 0) << "the previous frame's stick";
        }
    }
    poll.stall(false);
}

INSTANTIATE_TEST_SUITE_P(Poll, JoyScriptStarved,
                         ::testing::Values(Starve::Not, Starve::AroundThePresses, Starve::FromTheStart),
                         [](const ::testing::TestParamInfo<Starve>& i) {
                             return i.param == Starve::Not ? std::string("PollsBetweenFrames")
                                    : i.param == Starve::AroundThePresses
                                        ? std::string("NoPollAroundThePresses")
                                        : std::string("NoPollAfterTheStart");
                         });

// Without a script the frame reads what the poll collected, as it always has: a key held while
// the poll is starved reaches the game only once the poll runs again.
TEST_F(JoyScript, LiveInputStillComesThroughThePoll) {
    PollThread poll;
    startPolling();
    poll.waitPolls(2);
    frame();
    ASSERT_EQ(joyGetButtons(0, 0xFFFF), 0);
    poll.stall(true);
    keys[SDL_SCANCODE_RETURN] = 1; // start
    for (int i = 0; i < 3; i++) {
        frame();
        EXPECT_EQ(joyGetButtons(0, 0xFFFF), 0) << "starved, frame " << i;
    }
    poll.stall(false);
    poll.waitPolls(3); // one poll takes the snapshot, the next reads it in
    frame();
    EXPECT_EQ(joyGetButtons(0, 0xFFFF), CONT_START);
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), CONT_START);
}

// Started again after the poll has begun reading, the controllers answer the next status
// check: the fresh queues hold no answer for the read the poll had started, so nothing may
// wait for one.
TEST_F(JoyScript, StartingAgainAfterReadsBeganAnswersTheNextCheck) {
    {
        PollThread poll;
        startPolling();
        poll.waitPolls(3);
        poll.stall(true); // parked between polls: a read may be outstanding
        joyInit();
        poll.stall(false);
        joyCheckStatusThreadSafe();
        poll.waitPolls(2);
        frame();
    }
    // Read once the poll has stopped.
    EXPECT_EQ(g_ContPollDisableCount, 0);
    EXPECT_EQ(g_ContInitDone, 1);
}

} // namespace
