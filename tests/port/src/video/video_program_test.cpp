// The programs in their window (offscreen): title-stage frames drawn by the render worker, a
// screenshot read back by an outside tool, the orderly exit with the window state saved, and
// the start-up failure when no window can be had.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "types.h"
#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

struct Program {
    tst::TempDir dir;
    std::string exe;
    Program(const char* program, char country) : exe(program) {
        EXPECT_TRUE(tst::placeSynthCartridge(dir.file("data"), country));
    }
    // Stepped by frame, drawing as the data folder says when `drawing` is AsSet.
    tst::ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env,
                           tst::SteppedDrawing drawing = tst::SteppedDrawing::Plain,
                           std::vector<std::string> unset = {}) {
        args.insert(args.begin(), exe);
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        opt.setEnv = std::move(env);
        opt.unsetEnv = std::move(unset);
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        return tst::runStepped(args, opt, drawing);
    }
    // The real-time path: the render worker draws, the tick thread paces.
    tst::ProcessResult runRealTime(std::vector<std::string> args, std::map<std::string, std::string> env) {
        return tst::runIn(dir.path(), exe, std::move(args), std::move(env));
    }
};

u32 be32(const std::string& b, size_t at) {
    return static_cast<u32>(static_cast<u8>(b[at])) << 24 |
           static_cast<u32>(static_cast<u8>(b[at + 1])) << 16 |
           static_cast<u32>(static_cast<u8>(b[at + 2])) << 8 | static_cast<u32>(static_cast<u8>(b[at + 3]));
}

// The lines of one INI section, from its heading to the next.
std::string section(const std::string& ini, const std::string& name) {
    const size_t at = ini.find("[" + name + "]\n");
    if (at == std::string::npos) {
        return "";
    }
    const size_t end = ini.find("\n[", at + 1);
    return ini.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

using Case = tst::SynthProgram;
constexpr const auto& kCases = tst::kSynthPrograms;

// The render worker is the real-time path's: checked in what a loaded machine cannot move (the
// order of the lines, the picture's size).
TEST(VideoProgram, RealTimeTitleFramesOnTheWorkerWriteAScreenshotAndExitZero) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.region);
        Program p(c.exe, c.country);
        auto r =
            p.runRealTime({}, {{"QF_WINRECT", "0,0,320,240"}, {"QF_SHOTFRAME", "3"}, {"QF_QUITFRAME", "6"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        tst::expectInOrder(r.err, {
                                      "[INFO ] video: 320x240 window (native 640x",
                                      "D481: render worker started",
                                      "frame 1 rendered in ",
                                      "[INFO ] video: screenshot -> screenshots/shot_000.png",
                                      "[INFO ] video: quit requested (QF_QUITFRAME)",
                                      "[INFO ] video: exiting (render parked after ",
                                      "[INFO ] config: wrote data/tamro.ini",
                                      "[INFO ] video: GL context and window destroyed",
                                  });
        const std::string png = tst::readFile(p.dir.file("screenshots/shot_000.png"));
        ASSERT_GT(png.size(), 33u) << r.err;
        EXPECT_EQ(png.substr(1, 3), "PNG");
        EXPECT_EQ(be32(png, 16), 320u);
        EXPECT_EQ(be32(png, 20), 240u);
        // ImageMagick decodes it to the whole picture.
        auto px = tst::runProcess(
            {"/usr/bin/convert", p.dir.file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
        ASSERT_EQ(px.exitCode, 0) << px.err;
        EXPECT_EQ(px.out.size(), 320u * 240u * 3u);
        // Its content is checked by TitleFrameShowsOnlyItsClear.
        // The low-end check was made and told by the switch tests set.
        EXPECT_NE(r.err.find("not low-end, defaults kept"), std::string::npos) << r.err;
    }
}

// The title frame clears and draws nothing else until the front end's menus exist: its list
// clears depth only, and a 4:3 picture in a 16:9 window gets the bands beside it cleared to
// black. The screenshot of a later frame is black from edge to edge: a depth clear drawn as a
// colour fill, a stray fill or an unpresented picture would show.
TEST(VideoProgram, TitleFrameShowsOnlyItsClear) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    tst::writeFile(p.dir.file("data/tamro.ini"), "[Video]\nAspectMode = 1\n");
    auto r = p.run({}, {{"QF_WINRECT", "0,0,320,180"}, {"QF_SHOTFRAME", "3"}, {"QF_QUITFRAME", "5"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto px = tst::runProcess(
        {"/usr/bin/convert", p.dir.file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
    ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
    ASSERT_EQ(px.out.size(), 320u * 180u * 3u);
    size_t lit = 0;
    for (size_t i = 0; i < px.out.size(); i += 3) {
        lit += (px.out[i] | px.out[i + 1] | px.out[i + 2]) != 0 ? 1 : 0;
    }
    EXPECT_EQ(lit, 0u) << "pixels not black";
}

TEST(VideoProgram, ScreenshotNumbersSkipFilesAlreadyThere) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    mkdir(p.dir.file("screenshots").c_str(), 0755);
    tst::writeFile(p.dir.file("screenshots/shot_000.png"), "x");
    tst::writeFile(p.dir.file("screenshots/shot_001.png"), "x");
    auto r = p.run({}, {{"QF_WINRECT", "0,0,160,120"}, {"QF_SHOTFRAME", "1"}, {"QF_QUITFRAME", "3"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("video: screenshot -> screenshots/shot_002.png"), std::string::npos) << r.err;
    EXPECT_EQ(tst::readFile(p.dir.file("screenshots/shot_000.png")), "x") << "an old screenshot is kept";
}

TEST(VideoProgram, InlineModeDrawsOnTheSchedulerAndStillQuits) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    auto r = p.run({}, {{"QF_WINRECT", "0,0,160,120"}, {"QF_QUITFRAME", "4"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    tst::expectInOrder(r.err,
                       {"D481: QF_DETERM -> gfx tasks run inline", "frame 1 rendered in ",
                        "video: quit requested (QF_QUITFRAME)", "video: exiting (render parked after "});
    EXPECT_EQ(r.err.find("render worker started"), std::string::npos);
}

TEST(VideoProgram, WindowStateAndMigrationsAreSavedAtExit) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    tst::writeFile(p.dir.file("data/tamro.ini"),
                   "[Window]\nWindow.Width = 400\nWindow.Height = 300\n[Video]\nVideo.DrawDistance = 250\n");
    // The window's own size: no 320x240 window of the stepped run's.
    auto r = p.run({}, {{"QF_QUITFRAME", "2"}}, tst::SteppedDrawing::Plain, {"QF_WINRECT"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("video: defaults rev 1 (D546): 1 value(s) moved to 2.0x"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[INFO ] video: 400x300 window"), std::string::npos) << r.err;
    const std::string ini = tst::readFile(p.dir.file("data/tamro.ini"));
    const std::string window = section(ini, "Window"), video = section(ini, "Video");
    EXPECT_NE(window.find("\nWidth = 400\n"), std::string::npos) << ini;
    EXPECT_NE(window.find("\nHeight = 300\n"), std::string::npos) << ini;
    EXPECT_NE(video.find("\nDrawDistance = 200\n"), std::string::npos) << ini;
    EXPECT_NE(video.find("\nDefaultsRev = 1\n"), std::string::npos) << ini;
    EXPECT_NE(video.find("\nLowEndConsidered = 1\n"), std::string::npos) << ini;
}

// A cap below the lowest the pacer takes is a low cap asked for, not none: held at 30 with a
// warning, and the settings file says so at exit. Real time, as a stepped run lifts the cap.
TEST(VideoProgram, RealTimeACapBelowThirtyIsHeldAtThirtyAndSaved) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.region);
        Program p(c.exe, c.country);
        tst::writeFile(p.dir.file("data/tamro.ini"), "[Video]\nFpsCap = 20\n");
        auto r = p.runRealTime({}, {{"QF_WINRECT", "0,0,160,120"}, {"QF_QUITFRAME", "3"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("[WARN ] video: Video.FpsCap=20 is below the lowest cap; using 30\n"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find("uncapped"), std::string::npos) << r.err;
        const std::string ini = tst::readFile(p.dir.file("data/tamro.ini"));
        EXPECT_NE(section(ini, "Video").find("\nFpsCap = 30\n"), std::string::npos) << ini;
    }
}

// A window size in the settings file past any screen (the registry holds it at 16384) opens a
// window no larger than the desktop, whose size SDL itself reports here.
TEST(VideoProgram, AWindowSizeFromTheSettingsIsBoundedByTheDesktop) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_DisplayMode m;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &m), 0) << SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_LT(m.w, 16384);
    ASSERT_LT(m.h, 16384);
    const std::string desk = std::to_string(m.w) + "x" + std::to_string(m.h);
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    tst::writeFile(p.dir.file("data/tamro.ini"), "[Window]\nWidth = 99999999999\nHeight = 99999999999\n");
    // The window's size from the settings: no 320x240 window of the stepped run's.
    auto r = p.run({}, {{"QF_QUITFRAME", "2"}}, tst::SteppedDrawing::Plain, {"QF_WINRECT"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    tst::expectInOrder(r.err, {"[WARN ] video: window size 16384x16384 from the settings is larger than the "
                               "desktop (" +
                                   desk + "); using " + desk + "\n",
                               "[INFO ] video: " + desk + " window (native 640x"});
    const std::string window = section(tst::readFile(p.dir.file("data/tamro.ini")), "Window");
    EXPECT_NE(window.find("\nWidth = " + std::to_string(m.w) + "\n"), std::string::npos) << window;
}

TEST(VideoProgram, FakeLowEndLowersTheDefaultsOnce) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    // The drawing defaults are what it lowers: none set by the run.
    auto r = p.run({}, {{"QF_FAKE_LOWEND", "1"}, {"QF_WINRECT", "0,0,160,120"}, {"QF_QUITFRAME", "2"}},
                   tst::SteppedDrawing::AsSet);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("(QF_FAKE_LOWEND); lowered 3 default(s): DrawDistance=100 LodDistance=100 MSAA=1"),
              std::string::npos)
        << r.err;
    auto again = p.run({}, {{"QF_FAKE_LOWEND", "1"}, {"QF_WINRECT", "0,0,160,120"}, {"QF_QUITFRAME", "2"}},
                       tst::SteppedDrawing::AsSet);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err.find("lowered"), std::string::npos) << "once per configuration file";
}

// A window nobody can see counts as none: with no X11 or Wayland display SDL falls back to a
// driver that shows nothing, which is refused unless SDL_VIDEODRIVER names a driver.
TEST(VideoProgram, NoWindowIsAStartUpFailureWithExitCodeOne) {
    Program p(TAMRO_SYNTH_JPN_EXE, tst::kCartJpn);
    const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY"};
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
        std::string line;
    };
    const Case cases[] = {
        {"a driver named that does not exist",
         {{"SDL_VIDEODRIVER", "no-such-driver"}},
         noDisplay,
         "[ERROR] video: no window can be opened: "},
        {"no display and no driver named",
         {},
         {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"},
         "[ERROR] video: no display to show the window on: neither an X11 nor a Wayland display was found, "
         "and SDL's \"offscreen\" driver would run the game unseen. Start the program from a desktop "
         "session, or name a video driver in SDL_VIDEODRIVER\n"},
        {"an empty driver name names none",
         {{"SDL_VIDEODRIVER", ""}},
         noDisplay,
         "[ERROR] video: no display to show the window on: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tst::ProcessOptions opt;
        opt.cwd = p.dir.path();
        opt.setEnv = c.env;
        opt.setEnv["QF_QUITFRAME"] = "2";
        opt.unsetEnv = c.unset;
        // Start-up only: no frame is ever made.
        auto r = tst::runProcess({p.exe}, opt);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        tst::expectInOrder(r.err, {c.line, "[ERROR] videoInit failed"});
        EXPECT_EQ(r.err.find("video: 320x240 window"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    }

    // Named by the variable, the same drivers are taken (the tests' own runs depend on it): the
    // offscreen one draws, the dummy one then has no OpenGL to offer.
    const struct {
        const char* driver;
        int exitCode;
        const char* line;
    } named[] = {
        {"offscreen", 0, "[INFO ] video: 320x240 window (native 640x"},
        {"dummy", 1, "[ERROR] video: no OpenGL library can be loaded: "},
    };
    for (const auto& n : named) {
        SCOPED_TRACE(n.driver);
        auto r = p.run({}, {{"SDL_VIDEODRIVER", n.driver}, {"QF_QUITFRAME", "2"}}, tst::SteppedDrawing::Plain,
                       noDisplay);
        EXPECT_EQ(r.exitCode, n.exitCode) << r.err;
        EXPECT_NE(r.err.find(n.line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no display to show the window on"), std::string::npos) << r.err;
    }
}

} // namespace
