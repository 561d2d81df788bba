// Quit and restart requests and the orderly exit of the main thread's pump: it waits for the
// render worker to park, but never longer than about 2 s.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <thread>

#include "video/video.h"
#include "video/video_internal.h"

namespace {

// Makes quit and restart requests by direct call and by SDL event, and checks the flags they leave
// and the lines they log on stderr. While g_videoInitDone is 0, a quit stays pending. Once it is
// 1, a pump that finds a quit pending waits for the worker and ends the process with code 0, so
// those cases run as death tests, whose state changes stay in the child process.
TEST(VideoQuit, RequestedTwiceLogsOnceAndARestartAfterItStillMarks) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(videoQuitRequested(), 0);
    videoRequestQuit("first");
    videoRequestQuit("second");
    videoRequestRestart(nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(videoQuitRequested(), 1);
    EXPECT_EQ(videoRestartRequested(), 1);
    EXPECT_NE(log.find("video: quit requested (first)"), std::string::npos) << log;
    EXPECT_EQ(log.find("second"), std::string::npos) << log;
    EXPECT_EQ(log.find("(?)"), std::string::npos) << "the restart came after the quit: no second line";
}

TEST(VideoQuit, QuitWithoutAReasonIsLoggedWithAQuestionMark) {
    testing::internal::CaptureStderr();
    videoRequestQuit(nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("video: quit requested (?)"), std::string::npos);
}

TEST(VideoQuitDeathTest, AWorkerStuckInAFrameDoesNotBlockTheExit) {
    // The threadsafe style starts the test program anew for the child instead of going on from a
    // bare fork, which matters once other threads run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The frame flag is up and nothing parks, so the pump has to give up by itself. The pattern
    // takes 1990 to 2099 ms: 1995 passes, 2100 fails.
    EXPECT_EXIT(
        {
            g_videoInitDone.store(1);
            videoTestSetInFrame(1);
            videoRequestQuit("test");
            videoPumpEvents();
        },
        testing::ExitedWithCode(0),
        "video: exiting \\(render STILL IN FRAME \\(timeout\\) after (199[0-9]|20[0-9][0-9]) ms\\)");
}

TEST(VideoQuitDeathTest, NoWorkerAtAllExitsAfterTheWaitAsIdle) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The frame flag stays down here, yet the full wait still runs: being out of a frame does not
    // count as parked.
    EXPECT_EXIT(
        {
            g_videoInitDone.store(1);
            videoRequestQuit("test");
            videoPumpEvents();
        },
        testing::ExitedWithCode(0), "video: exiting \\(render idle after (199[0-9]|20[0-9][0-9]) ms\\)");
}

TEST(VideoQuitDeathTest, AParkedWorkerLetsTheExitGoAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pump does not return, so the parking thread has to start before it and is detached, as
    // nothing could join it. One to three digits mean under 1000 ms.
    EXPECT_EXIT(
        {
            g_videoInitDone.store(1);
            videoTestSetInFrame(1);
            videoRequestQuit("test");
            std::thread([] { videoRenderPark(); }).detach();
            videoPumpEvents();
        },
        testing::ExitedWithCode(0), "video: exiting \\(render parked after [0-9]{1,3} ms\\)");
}

// One window event through the main thread's pump; returns what it logged.
std::string pumpOne(const SDL_Event& ev) {
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_Event copy = ev;
    EXPECT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
    testing::internal::CaptureStderr();
    videoPumpEvents();
    return testing::internal::GetCapturedStderr();
}

TEST(VideoQuit, ClosingTheWindowRequestsTheQuit) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_CLOSE;
    const std::string log = pumpOne(ev);
    EXPECT_EQ(videoQuitRequested(), 1);
    EXPECT_NE(log.find("video: quit requested (window closed)"), std::string::npos) << log;
}

TEST(VideoQuit, AltF4RequestsTheQuitAndF12DoesNot) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = SDLK_F12;
    // F12 goes first: a quit request stays set, so the other order could not show that F12 makes
    // none.
    pumpOne(ev);
    EXPECT_EQ(videoQuitRequested(), 0);
    ev.key.keysym.sym = SDLK_F4;
    ev.key.keysym.mod = KMOD_LALT;
    const std::string log = pumpOne(ev);
    EXPECT_EQ(videoQuitRequested(), 1);
    EXPECT_NE(log.find("video: quit requested (Alt+F4)"), std::string::npos) << log;
}

TEST(VideoQuit, TeardownIsSkippedWhileTheWorkerHasNotParked) {
    g_videoInitDone.store(1);
    testing::internal::CaptureStderr();
    videoTeardownForExit();
    const std::string log = testing::internal::GetCapturedStderr();
    // Lowered again so that a later pump in this process cannot act on a pending quit and end the
    // test program.
    g_videoInitDone.store(0);
    EXPECT_NE(log.find("[WARN ] video: render not parked; GL teardown skipped"), std::string::npos) << log;
}

TEST(VideoQuit, NothingHappensBeforeVideoHasStarted) {
    // Frames and the pump do nothing; a quit is not acted on yet.
    videoRequestQuit("early");
    videoStartFrame();
    videoEndFrame();
    videoPumpEvents();
    videoTeardownForExit();
    EXPECT_EQ(videoGetFrameCount(), 0u);
}

} // namespace
