// Both programs on a synthetic cartridge open the overlay at start when asked to, run to the
// quit frame and leave their settings written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cartridge.h"
#include "process.h"
#include "save_fixtures.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
        n++;
    }
    return n;
}

TEST(OptionsProgram, AutoOpenedOverlayRunsToTheQuitFrame) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Each frame with the overlay open draws its whole panel through the software renderer,
    // seconds a frame under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    struct Case {
        const char* exe;
        char country;
    };
    const Case cases[] = {{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn}, {TAMRO_SYNTH_PAL_EXE, tst::kCartPal}};
    for (const Case& c : cases) {
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        // The start-up request also opens VIDEO and the aspect row's list.
        opt.setEnv = {{"QF_QUITFRAME", "30"},
                      {"QF_OPTIONSOVERLAY", "1"},
                      {"QF_OPTIONSOVERLAY_SECTION", "__HdrVideo"},
                      {"QF_OPTIONSOVERLAY_DROPDOWN", "Video.AspectMode"}};
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        auto r = tst::runStepped({c.exe}, opt);
        EXPECT_EQ(r.exitCode, 0) << c.exe << "\n" << r.err;
        EXPECT_NE(r.err.find("[INFO ] optionsoverlay: auto-opened (QF_OPTIONSOVERLAY=1)"), std::string::npos)
            << c.exe << "\n"
            << r.err;
        EXPECT_NE(r.err.find("optionsoverlay: opened"), std::string::npos) << c.exe;
        EXPECT_NE(r.err.find("optionsoverlay: dropdown 'Aspect ratio' opened (4 items)"), std::string::npos)
            << c.exe << "\n"
            << r.err;
        const std::string ini = tst::readFile(dir.file("data/tamro.ini"));
        EXPECT_NE(ini.find("DisplayFPS = 0"), std::string::npos) << c.exe << "\n" << ini;
        EXPECT_NE(ini.find("MissionTimer = 0"), std::string::npos) << c.exe;
        // No save existed: the boot check set up the four folders, so the overlay's tick found
        // a profile and built no blank one; folder 0's record has valid checksums, factory
        // volumes and options.
        EXPECT_EQ(countOf(r.err, "watchsettings: blank file 1"), 0) << c.exe << "\n" << r.err;
        const std::string eep = tst::readFile(dir.file("data/tamro.eep"));
        ASSERT_GE(eep.size(), 128u) << c.exe;
        const auto* slot = reinterpret_cast<const uint8_t*>(eep.data()) + 32;
        uint32_t c1 = 0, c2 = 0, s1 = 0, s2 = 0;
        tst::saveChecksums(slot + 8, 88, &c1, &c2);
        memcpy(&s1, slot, 4);
        memcpy(&s2, slot + 4, 4);
        EXPECT_EQ(s1, c1) << c.exe;
        EXPECT_EQ(s2, c2) << c.exe;
        EXPECT_EQ(slot[8], 0x00) << c.exe; // folder 0, in use
        EXPECT_EQ(slot[10], 0xFF) << c.exe;
        EXPECT_EQ(slot[12], 0x2A) << c.exe;
    }
}

// The screenshot of frame 60 shows the root panel's green body over the darkened picture when
// the overlay opens at start, and no green without it (the title frame is black).
TEST(OptionsProgram, OpenOverlayShowsItsPanelInTheScreenshot) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Each frame with the overlay open draws its whole panel through the software renderer,
    // seconds a frame under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    struct Case {
        const char* exe;
        char country;
    };
    const Case cases[] = {{TAMRO_SYNTH_JPN_EXE, tst::kCartJpn}, {TAMRO_SYNTH_PAL_EXE, tst::kCartPal}};
    for (const Case& c : cases) {
        for (int overlay = 0; overlay < 2; overlay++) {
            tst::TempDir dir;
            ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
            tst::ProcessOptions opt;
            opt.cwd = dir.path();
            opt.setEnv = {{"QF_WINRECT", "0,0,320,240"}, {"QF_SHOTFRAME", "60"}, {"QF_QUITFRAME", "63"}};
            if (overlay) {
                opt.setEnv["QF_OPTIONSOVERLAY"] = "1";
            }
            opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
            auto r = tst::runStepped({c.exe}, opt);
            ASSERT_EQ(r.exitCode, 0) << c.exe << "\n" << r.err;
            auto px = tst::runProcess(
                {"/usr/bin/convert", dir.file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
            ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
            ASSERT_EQ(px.out.size(), 320u * 240u * 3u);
            size_t green = 0;
            for (size_t i = 0; i < px.out.size(); i += 3) {
                const int red = static_cast<unsigned char>(px.out[i]);
                const int grn = static_cast<unsigned char>(px.out[i + 1]);
                const int blue = static_cast<unsigned char>(px.out[i + 2]);
                green += grn >= 20 && grn > red + 15 && grn > blue + 15 ? 1 : 0;
            }
            if (overlay) {
                // The root panel is 196 of 320 units wide and over half the height tall.
                EXPECT_GT(green, 320u * 240u / 5) << c.exe << " " << green;
            } else {
                EXPECT_EQ(green, 0u) << c.exe;
            }
        }
    }
}

} // namespace
