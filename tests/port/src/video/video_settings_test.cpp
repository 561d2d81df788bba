// Video settings: key defaults and ranges, the two presets, the live-change mask, the pacing
// choice, the window-request queue and the values the game reads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PR/gbi.h"
#include "base/config.h"
#include "fixtures.h"
#include "video/video.h"
#include "video/video_internal.h"

namespace {

// Sets configuration keys and global switches, then checks what the video code makes of them:
// clamped values, preset counts, pacing choices, queued window requests, rewritten display
// commands and scale factors. Keys are written with configSetValue and read back through get(),
// which also fails the test when a key is not registered. The keys, the live-change mask, the
// request queue and portFovScale are state shared by the whole process, so tests that need an
// empty mask or queue call videoTestReset first, and the preset and range tests count on starting
// from the defaults.
double get(const char* key) {
    // The start value lies below every lower limit in these tests, so it cannot pass for a real
    // setting.
    double v = -12345;
    EXPECT_TRUE(configGetValue(key, &v)) << key;
    return v;
}

TEST(VideoKeys, DefaultsAndRangesAsDocumented) {
    struct Row {
        const char* key;
        double dflt, lo, hi;
    };
    const Row rows[] = {
        {"Game.ScreenShakeIntensity", 1.0, 0, 10},
        {"Game.NoHitFlash", 0, 0, 1},
        {"Game.BodiesStay", 0, 0, 1},
        {"Game.QoLXluSort", 0, 0, 1},
        {"Game.CutContent", 0, 0, 1},
        {"Game.AIWideView", 0, 0, 1},
        {"Video.CrosshairColor", 0, 0, 8},
        {"Video.CrosshairRed", 255, 0, 255},
        {"Video.CrosshairSize", 100, 50, 200},
        {"Video.CrosshairAlpha", 100, 0, 100},
        {"Video.VSync", 1, 0, 1},
        {"Video.FpsCap", -1, -1, 1000},
        {"Video.MSAA", 2, 1, 16},
        {"Video.TextureFilter", 1, 0, 3},
        {"Video.FixMipTextures", 1, 0, 1},
        {"Video.DetailBaseTile", 1, 0, 1},
        {"Video.ConLod", 0, 0, 1},
        {"Video.FovScale", 100, 50, 150},
        {"Video.WidescreenAuto", 1, 0, 1},
        {"Video.NativeWidescreen", 1, 0, 1},
        {"Game.HudScale", 100, 75, 150},
        {"Video.DrawDistance", 200, 100, 800},
        {"Video.FogDistance", 100, 100, 800},
        {"Video.LodDistance", 200, 25, 800},
        {"Video.Anisotropy", 4, 1, 16},
        {"Video.SafeAreaCrop", 1, 0, 1},
        {"Video.AspectMode", 0, 0, 3},
        {"Video.FullscreenMode", 0, 0, 1},
        {"Window.Width", 0, 0, 16384},
        {"Window.X", -1, -1, 16384},
        {"Window.Maximized", 0, 0, 1},
        {"Video.DeckPresetApplied", 0, 0, 1},
        {"Video.LowEndConsidered", 0, 0, 1},
        {"Video.DefaultsRev", 0, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(get(r.key), r.dflt);
        // 1e9 is beyond each upper limit, the largest being 16384, and still fits a 32-bit int.
        // Video.FpsCap, for example, goes to 1000 here and to -1 after the negative write.
        configSetValue(r.key, 1e9);
        EXPECT_EQ(get(r.key), r.hi);
        configSetValue(r.key, -1e9);
        EXPECT_EQ(get(r.key), r.lo);
        configSetValue(r.key, r.dflt);
    }
}

// Keys other modules will own, registered here so that the presets can be complete.
int s_kelmHd = 0, s_kelmChars = 0;
// The two ints have static storage, so they outlive each test that registers them.
void registerMissingKeys() {
    configRegisterInt("Mod.KelmHd", &s_kelmHd, 0, 1);
    configRegisterInt("Mod.KelmChars", &s_kelmChars, 0, 1);
}

TEST(VideoPresets, EveryPresetKeyHasAnOwnerSoNoneIsSkipped) {
    // The HD switches and the mission timer belong to the remastered-edition loader and the
    // options overlay; with every module linked no preset row is skipped with a warning.
    testing::internal::CaptureStderr();
    const int changed = videoApplyPreset(1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("not registered"), std::string::npos) << log;
    // From the defaults: TextureFilter, Anisotropy, NativeWidescreen, WidescreenAuto,
    // SafeAreaCrop, AspectMode, DrawDistance, LodDistance and Input.AimRange differ.
    EXPECT_EQ(changed, 9);
    EXPECT_EQ(videoPresetIsActive(1), 1);
    EXPECT_NE(log.find("video: applied Original console preset (9 value(s) changed)"), std::string::npos)
        << log;
}

TEST(VideoPresets, OriginalConsoleThenPortDefaultsRoundTrip) {
    registerMissingKeys();
    EXPECT_EQ(videoPresetIsActive(0), 1) << "the defaults are the port defaults";
    EXPECT_EQ(videoPresetIsActive(1), 0);
    // The result counts values that really changed, not rows written: 9 on the way there, 0 when
    // repeated, 9 on the way back. Video.FpsCap is not among them, because the preset accepts its
    // default of -1.
    EXPECT_EQ(videoApplyPreset(1), 9);
    EXPECT_EQ(videoPresetIsActive(1), 1);
    EXPECT_EQ(get("Video.TextureFilter"), 2);
    EXPECT_EQ(get("Video.AspectMode"), 1);
    EXPECT_EQ(get("Input.AimRange"), 1);
    EXPECT_EQ(videoApplyPreset(1), 0) << "nothing left to change";
    EXPECT_EQ(videoApplyPreset(0), 9);
    EXPECT_EQ(videoPresetIsActive(0), 1);
    EXPECT_EQ(get("Video.DrawDistance"), 200);
}

TEST(VideoPresets, PortDefaultsNeverTouchTheKelmKeys) {
    registerMissingKeys();
    configSetValue("Mod.KelmHd", 1);
    configSetValue("Mod.KelmChars", 1);
    EXPECT_EQ(videoApplyPreset(0), 0);
    EXPECT_EQ(get("Mod.KelmHd"), 1);
    EXPECT_EQ(videoPresetIsActive(0), 1) << "0 compares without the Kelm keys";
    EXPECT_EQ(videoPresetIsActive(2), 0) << "other values compare all keys";
    testing::internal::CaptureStderr();
    // Eleven is the usual nine plus the two Kelm keys, which this preset takes from 1 back to 0.
    EXPECT_EQ(videoApplyPreset(1), 11);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(get("Mod.KelmHd"), 0);
    EXPECT_NE(log.find("video: Original console cleared Mod.KelmHd (ini-only key"), std::string::npos) << log;
}

TEST(VideoPresets, OriginalConsoleCapsTheFrameRate) {
    registerMissingKeys();
    // A cap of 144 is a tenth difference from the preset, which lowers it to 60.
    configSetValue("Video.FpsCap", 144);
    testing::internal::CaptureStderr();
    const int changed = videoApplyPreset(1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(changed, 10) << "the nine values and the cap";
    EXPECT_EQ(get("Video.FpsCap"), 60);
}

TEST(VideoLiveConfig, KeysSetTheirBitsAndOthersAreIgnored) {
    videoTestReset();
    videoRequestLiveConfigForKey("Video.Anisotropy");
    videoRequestLiveConfigForKey("Video.TexturePack");
    videoRequestLiveConfigForKey("Video.DrawDistance"); // no live bit
    videoRequestLiveConfigForKey(nullptr);
    // Anisotropy and TexturePack together give 16 + 64 = 80; the key without a live bit and the
    // null key add nothing. The exact comparison needs the reset above.
    EXPECT_EQ(liveCfgDirty.load(), 16 | 64);
    // Read before the request, so that the stamp cannot be smaller; it may be equal when both fall
    // in the same millisecond.
    const u32 before = videoNowMs();
    videoRequestLiveConfigForKey("Video.TextureFilter");
    EXPECT_EQ(liveCfgDirty.load(), 4 | 16 | 64);
    EXPECT_GE(liveCfgFilterTicks.load(), before) << "the filter request is time-stamped";
}

// A cap of -1 is automatic and 0 is uncapped. In each row either target is the pacer's rate and
// own is 0, or target is 0 and own is 1. Interpolation needs a display above 65 Hz, a forced
// choice or an unknown rate: at 144 Hz the automatic cap gives min(144, 4 x 60) = 144, at 300 Hz
// it gives 240. The held flag marks a high cap brought down to 60, not a low one raised to 30.
TEST(VideoPacing, ChoiceForCapAndDisplay) {
    struct Case {
        int cap, hz;
        bool force, tickOwns;
        int interp, own, target;
        bool held;
    };
    // JP program: V 60, L 65.
    const Case cases[] = {
        {-1, 60, false, false, 0, 0, 60, false},   // automatic on 60 Hz: the pacer at 60
        {-1, 60, false, true, 0, 1, 0, false},     // ... unless the kernel tick owns presentation
        {-1, 144, false, false, 144, 1, 0, false}, // automatic on 144 Hz: interpolation at 144
        {-1, 300, false, false, 240, 1, 0, false}, // automatic on 300 Hz: 4 x 60
        {120, 60, false, false, 0, 0, 60, true},   // held at 60 on a 60 Hz display
        {120, 60, true, false, 120, 1, 0, false},  // QF_INTERP_FORCE
        {120, 0, false, false, 120, 1, 0, false},  // unknown rate: the cap itself
        {45, 60, false, false, 0, 0, 45, false},   // a plain cap
        {30, 60, false, true, 0, 0, 30, false},    // 30 images a second, the tick or not
        {29, 60, false, false, 0, 0, 30, false},   // below the lowest cap: held at 30
        {1, 144, false, false, 0, 0, 30, false},   // ... not taken as no cap
        {0, 60, false, false, 0, 1, 0, false},     // uncapped: no pacing at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cap) + " @ " + std::to_string(c.hz));
        // The last argument tells whether the interpolated presenter is available; the check after
        // the loop passes false.
        const VideoPaceChoice p = videoPaceDecide(c.cap, c.hz, c.force, c.tickOwns, true);
        EXPECT_EQ(p.interpHz, c.interp);
        EXPECT_EQ(p.ownCadence, c.own);
        EXPECT_EQ(p.target, c.target);
        EXPECT_EQ(p.heldAtV, c.held);
    }
    // Without the interpolated presenter a high cap is held at 60.
    const VideoPaceChoice p = videoPaceDecide(-1, 144, false, false, false);
    EXPECT_EQ(p.interpHz, 0);
    EXPECT_EQ(p.target, 60);
}

TEST(VideoWindowRequests, NinthRequestDropsTheOldest) {
    videoTestReset();
    for (int i = 1; i <= 9; i++) {
        videoRequestWindowSize(100 * i, 10 * i);
    }
    int q[8][3];
    // ASSERT stops the test on a wrong count, since the loop below would otherwise read rows of q
    // that were never filled.
    ASSERT_EQ(videoTestPeekWindowRequests(q), 8);
    // Slots count from 0 and request 1 is gone, so slot i holds request i + 2: slot 0 is 200 x 20
    // and slot 7 is 900 x 90.
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(q[i][0], 1);
        EXPECT_EQ(q[i][1], 100 * (i + 2)) << "the first request is lost, the rest keep their order";
        EXPECT_EQ(q[i][2], 10 * (i + 2));
    }
}

// Column 0 is the kind: 1 size, 2 fullscreen, 3 centre, 4 fullscreen mode. Any non-zero switch is
// stored as 1, so both 7 and -3 become 1. Two requests of the same kind in a row are both kept,
// which is why four are expected.
TEST(VideoWindowRequests, KindsAndNormalisedArguments) {
    videoTestReset();
    videoRequestFullscreen(7);
    videoRequestCenterWindow();
    videoRequestFullscreenMode(-3);
    videoRequestFullscreenMode(0);
    int q[8][3];
    ASSERT_EQ(videoTestPeekWindowRequests(q), 4);
    EXPECT_EQ(q[0][0], 2);
    EXPECT_EQ(q[0][1], 1);
    EXPECT_EQ(q[1][0], 3);
    EXPECT_EQ(q[2][0], 4);
    EXPECT_EQ(q[2][1], 1);
    EXPECT_EQ(q[3][1], 0);
    // Before the window exists the queries answer zeros and the desktop fallback.
    int w = -1, h = -1;
    videoGetWindowSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    videoGetWindowSize(nullptr, nullptr);
    EXPECT_EQ(videoIsFullscreen(), 0);
}

TEST(VideoLowEnd, RendererNames) {
    struct Case {
        const char* renderer;
        bool low;
        const char* why;
    };
    // The reason is checked as well as the verdict. The 405 reports its (BSW) mark rather than the
    // number class, 620 lies above the 400-605 class, and an empty name is simply no match.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, "llvmpipe"},
        {"Mesa Intel(R) HD Graphics 620 (KBL GT2)", false, "no match"},
        {"Mesa Intel(R) HD Graphics 405 (BSW)", true, "(BSW)"},
        {"Intel(R) HD Graphics 500", true, "HD Graphics 400-605 class"},
        {"Intel(R) HD Graphics", true, "numberless HD Graphics"},
        {"AMD Radeon RX 6600", false, "no match"},
        {"", false, "no match"},
    };
    for (const Case& c : cases) {
        // Starts null so that the string comparison fails unless the function sets a reason, which
        // it must do even when nothing matches.
        const char* why = nullptr;
        EXPECT_EQ(videoLowEndMatch(c.renderer, &why), c.low) << c.renderer;
        EXPECT_STREQ(why, c.why) << c.renderer;
    }
}

TEST(VideoCrosshair, HealthColourRamp) {
    struct Case {
        float x;
        int r, g, b;
    };
    // Up to 1 the colour goes from red to green, with green rising before red falls; above 1 blue
    // is added until 2. Fractions are cut, not rounded: at 1.5 blue is half of 255, 127.5, and
    // comes out as 127.
    const Case cases[] = {{0.0f, 255, 0, 0}, {0.1f, 255, 0, 0},   {0.4f, 255, 127, 0}, {0.8f, 127, 255, 0},
                          {1.0f, 0, 255, 0}, {1.5f, 0, 255, 127}, {2.0f, 0, 255, 255}};
    for (const Case& c : cases) {
        s32 r, g, b;
        videoHealthTint(c.x, &r, &g, &b);
        EXPECT_EQ(r, c.r) << c.x;
        EXPECT_EQ(g, c.g) << c.x;
        EXPECT_EQ(b, c.b) << c.x;
    }
}

TEST(VideoCrosshair, OpacityAndColourRewriteTheTwoCommands) {
    Gfx_le cmds[2] = {{1, 2}, {3, 4}};
    portCrosshairApplyTintCombine(cmds);
    EXPECT_EQ(cmds[0].w0, 1u) << "full opacity and no colour leave them alone";
    EXPECT_EQ(cmds[1].w0, 3u);
    configSetValue("Video.CrosshairAlpha", 50);
    configSetValue("Video.CrosshairColor", 2); // tint 2: 255, 64, 64
    portCrosshairApplyTintCombine(cmds);
    // The top byte FB is the set-environment-colour command of gbi.h, and FC below is set-combine.
    // The second word of the first command packs red, green, blue and opacity, so 255, 64, 64 and
    // 55 become FF 40 40 37.
    EXPECT_EQ(cmds[0].w0, 0xFB000000u);
    EXPECT_EQ(cmds[0].w1, 0xFF404000u | 55u) << "(50 x 110 + 50) / 100 = 55";
    EXPECT_EQ(cmds[1].w0, 0xFC541AA8u);
    EXPECT_EQ(cmds[1].w1, 0xFF37FFFFu);
    configSetValue("Video.CrosshairAlpha", 0);
    // Works on the pair already rewritten above, as the function must accept its own output. The
    // opacity is now (0 x 110 + 50) / 100 = 0 in whole numbers.
    portCrosshairApplyTintCombine(cmds);
    EXPECT_EQ(cmds[0].w1 & 0xFF, 0u);
    portCrosshairApplyTintCombine(nullptr);
    s32 r, g, b;
    // Colour 0 means no tint, so the preview has to fall back to a fixed red.
    configSetValue("Video.CrosshairColor", 0);
    portCrosshairPreview(&r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 40);
    EXPECT_EQ(b, 40);
}

TEST(VideoFov, ScaledVerticalFieldOfView) {
    configSetValue("Video.NativeWidescreen", 0);
    // 60 x sqrt(1.7777778 / 1.3333334) = 69.282
    EXPECT_NEAR(videoScaleFovYFor(60.0f, 0, 16.0f / 9.0f), 69.282f, 0.001f);
    EXPECT_FLOAT_EQ(videoScaleFovYFor(60.0f, 1, 16.0f / 9.0f), 60.0f) << "the title screen is not widened";
    portFovScale = 1.5f;
    // 120 x 1.5 x 1.1547 would be about 208 degrees; the result is limited to 160.
    EXPECT_FLOAT_EQ(videoScaleFovYFor(120.0f, 0, 16.0f / 9.0f), 160.0f);
    portFovScale = 0.5f;
    // 10 x 0.5 = 5 is raised to min(10, 20) = 10, and in the next check 30 x 0.5 = 15 is raised to
    // min(30, 20) = 20.
    EXPECT_FLOAT_EQ(videoScaleFovYFor(10.0f, 0, 0.0f), 10.0f) << "never below the smaller of fovy and 20";
    EXPECT_FLOAT_EQ(videoScaleFovYFor(30.0f, 0, 0.0f), 20.0f);
    // Back to 1, because this global is written directly and would carry over into later checks.
    portFovScale = 1.0f;
    // 4:3, no widening: 2 atan(tan 30 x 4/3) = 75.1782 degrees.
    EXPECT_NEAR(videoFovHorizFor(100, 4.0f / 3.0f), 75.1782f, 0.001f);
    configSetValue("Video.NativeWidescreen", 1);
    // Native 16:9: 2 atan(tan 30 x 16/9) = 91.4928 degrees.
    EXPECT_NEAR(videoFovHorizFor(100, 16.0f / 9.0f), 91.4928f, 0.001f);
}

TEST(VideoDistances, Multipliers) {
    configSetValue("Video.DrawDistance", 800);
    EXPECT_FLOAT_EQ(portDrawDistanceMultiplier(), 8.0f);
    configSetValue("Video.DrawDistance", 100);
    EXPECT_FLOAT_EQ(portDrawDistanceMultiplier(), 1.0f);
    configSetValue("Video.DrawDistanceAutoFov", 1);
    portFovScale = 1.2f;
    // With the automatic option on, the result also follows portFovScale: 4.8 at a scale of 1.2,
    // where a distance of 100 alone gave 1.
    EXPECT_FLOAT_EQ(portDrawDistanceMultiplier(), 4.8f);
    portFovScale = 1.0f;
    configSetValue("Video.FogDistance", 250);
    EXPECT_FLOAT_EQ(portFogDistanceMultiplier(), 2.5f);
    configSetValue("Video.LodDistance", 25);
    // Runs the other way from the draw and fog factors: 100 / 25 = 4, and 100 / 400 = 0.25 below,
    // so a larger setting gives a smaller multiplier.
    EXPECT_FLOAT_EQ(portLodDistanceMultiplier(), 4.0f);
    configSetValue("Video.LodDistance", 400);
    EXPECT_FLOAT_EQ(portLodDistanceMultiplier(), 0.25f);
    configSetValue("Video.LodDistance", 100);
    EXPECT_FLOAT_EQ(portLodDistanceMultiplier(), 1.0f);
}

TEST(VideoDistances, RoomPoolScaleInQuarterSteps) {
    configSetValue("Video.DrawDistance", 200);
    configSetValue("Video.LodDistance", 200);
    // a = 2^0.66 = 1.580, b = 2^0.66: ceil(4 x 1.580 - 0.01) / 4 = 1.75
    EXPECT_FLOAT_EQ(portRoomPoolScale(), 1.75f);
    configSetValue("Video.DrawDistance", 800);
    EXPECT_FLOAT_EQ(portRoomPoolScale(), 2.5f) << "8^0.66 = 3.95 is limited to 2.5";
    configSetValue("Video.DrawDistance", 100);
    configSetValue("Video.LodDistance", 100);
    // The 0.01 taken off before rounding up keeps exact steps in place: 4 x 1 - 0.01 = 3.99 rounds
    // up to 4, and 4 / 4 is 1.
    EXPECT_FLOAT_EQ(portRoomPoolScale(), 1.0f);
    setenv("QF_ROOMPOOL", "100", 1);
    // The variable replaces the computed scale and has its own limit of 32, well above the usual
    // 2.5. It takes effect although the function has already run in this process, so it is not
    // read just once.
    EXPECT_FLOAT_EQ(portRoomPoolScale(), 32.0f);
    unsetenv("QF_ROOMPOOL");
}

} // namespace

namespace {

TEST(VideoHandheld, FakeHandheldAppliesThePresetOncePerFile) {
    setenv("QF_FAKE_DECK", "1", 1);
    testing::internal::CaptureStderr();
    videoApplyHandheldPreset();
    // The first call sets Video.DeckPresetApplied, and the second finds it set and only logs that
    // the preset was already considered.
    videoApplyHandheldPreset();
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("QF_FAKE_DECK");
    EXPECT_EQ(get("Video.Fullscreen"), 1);
    EXPECT_EQ(get("Window.Width"), 1280);
    EXPECT_EQ(get("Window.Height"), 800);
    EXPECT_EQ(get("Video.DeckPresetApplied"), 1);
    tst::expectInOrder(log, {"video: Steam Deck (QF_FAKE_DECK); applying Deck preset (fullscreen, 1280x800)",
                             "video: Steam Deck (QF_FAKE_DECK); preset already considered for this ini"});
}

TEST(VideoHandheld, AUserSetDisplayIsLeftAloneAndZeroMeansNoHandheld) {
    setenv("QF_FAKE_DECK", "0", 1);
    videoApplyHandheldPreset();
    EXPECT_EQ(get("Video.DeckPresetApplied"), 0) << "QF_FAKE_DECK=0: not a handheld";
    setenv("QF_FAKE_DECK", "1", 1);
    // A maximised window alone counts as a display the user has set up, so fullscreen and the
    // window size stay as they were.
    configSetValue("Window.Maximized", 1);
    testing::internal::CaptureStderr();
    videoApplyHandheldPreset();
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("QF_FAKE_DECK");
    EXPECT_EQ(get("Video.Fullscreen"), 0);
    EXPECT_EQ(get("Window.Width"), 0);
    // The mark is set even though the preset was skipped, so the question is settled once per ini.
    // With QF_FAKE_DECK=0 above it stayed 0, which left the preset open for this second call.
    EXPECT_EQ(get("Video.DeckPresetApplied"), 1);
    EXPECT_NE(log.find("display already user-set (fullscreen=0 maximized=1), preset skipped"),
              std::string::npos)
        << log;
}

} // namespace
