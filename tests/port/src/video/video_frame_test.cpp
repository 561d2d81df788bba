// The frame bracket on the render worker over the recording backends: live setting changes
// (the texture filter waits until requests have settled), the output aspect and the frame
// count.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/config.h"
#include "gfx/lifecycle.h"
#include "recording_backend.h"
#include "video/video.h"
#include "video/video_internal.h"
#include "wait.h"

namespace {

class VideoFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        tst::installRecordingBackend(640, 480);
        videoTestReset();
        g_videoInitDone.store(1);
    }
    void TearDown() override { g_videoInitDone.store(0); }
    tst::RecordingBackend& rec() { return tst::recorder(); }
};

TEST_F(VideoFrame, ATextureFilterChangeIsAppliedOnceTheRequestsHaveSettled) {
    configSetValue("Video.TextureFilter", 3);
    videoRequestLiveConfigForKey("Video.TextureFilter");
    rec().clear();
    videoStartFrame();
    EXPECT_TRUE(rec().texts({"set_texture_filter"}).empty()) << "requested less than 150 ms ago";
    EXPECT_EQ(liveCfgDirty.load() & kLiveTexFilter, kLiveTexFilter) << "kept for a later frame";
    videoRequestLiveConfigForKey("Video.TextureFilter"); // a second request restarts the wait
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    videoStartFrame();
    EXPECT_TRUE(rec().texts({"set_texture_filter"}).empty()) << "100 ms after the last request";
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    videoStartFrame();
    EXPECT_EQ(rec().texts({"set_texture_filter"}), std::vector<std::string>{"set_texture_filter(3)"});
    // Programs made for the old filter go.
    EXPECT_EQ(rec().texts({"clear_shaders"}).size(), 1u);
    rec().clear();
    videoStartFrame();
    EXPECT_TRUE(rec().texts({"set_texture_filter"}).empty()) << "applied once";
    EXPECT_EQ(liveCfgDirty.load(), 0);
}

TEST_F(VideoFrame, OtherLiveChangesAreAppliedAtTheNextFrameStart) {
    configSetValue("Video.TextureFilter", 1);
    configSetValue("Video.FovScale", 120);
    configSetValue("Video.Anisotropy", 8);
    videoRequestLiveConfigForKey("Video.FovScale");
    videoRequestLiveConfigForKey("Video.Anisotropy");
    EXPECT_FLOAT_EQ(portFovScale, 1.0f) << "not before the frame";
    testing::internal::CaptureStderr();
    videoStartFrame();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FLOAT_EQ(portFovScale, 1.2f);
    EXPECT_NE(
        log.find("video: live config applied mask=18 (vsync=1 fpscap=-1 texfilter=1 fov=120.0 aniso=8)"),
        std::string::npos)
        << log;
}

TEST_F(VideoFrame, OutputAspectFollowsTheAspectMode) {
    struct Case {
        int mode;
        float aspect;
    };
    // Mode 1 follows the game's screen ratio, 4:3 while the front end is not built.
    for (const Case c : {Case{0, 0.0f}, Case{1, 1.3333334f}, Case{2, 1.7777778f}, Case{3, 2.3333333f}}) {
        configSetValue("Video.AspectMode", c.mode);
        videoStartFrame();
        EXPECT_FLOAT_EQ(g_output_aspect, c.aspect) << c.mode;
    }
    configSetValue("Video.AspectMode", 0);
}

TEST_F(VideoFrame, EveryFrameEndCountsOneFrame) {
    const u32 before = videoGetFrameCount();
    for (int i = 0; i < 3; i++) {
        videoStartFrame();
        videoEndFrame();
    }
    EXPECT_EQ(videoGetFrameCount(), before + 3);
}

// QF_QUITFRAME=1: the first frame's end asks for the quit and parks the worker there, so no
// second frame is drawn.
TEST_F(VideoFrame, QuitFrameOneEndsAfterTheFirstFrame) {
    setenv("QF_QUITFRAME", "1", 1);
    static std::atomic<int> framesDone{0};
    std::thread worker([] {
        for (int i = 0; i < 2; i++) {
            videoStartFrame();
            videoEndFrame();
            framesDone.fetch_add(1);
        }
    });
    worker.detach(); // parked for good once the quit is asked for
    ASSERT_TRUE(tst::waitFor([] { return videoQuitRequested() != 0 || framesDone.load() == 2; }));
    EXPECT_EQ(videoQuitRequested(), 1);
    EXPECT_EQ(framesDone.load(), 0) << "the first frame's end parks the worker";
}

} // namespace
