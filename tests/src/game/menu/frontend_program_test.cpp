// Both synthetic programs start on the title stage, pass the black switch-screens pause and
// show the legal screen: its lines drawn in white from the synthetic menu font and title bank.
// The renderer's combine trace shows the text drawn; a screenshot read back by an outside tool
// shows them bright near the top and black below.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

using Case = tst::SynthProgram;
constexpr const auto& kCases = tst::kSynthPrograms;

constexpr int kW = 320, kH = 240;

struct Picture {
    std::string rgb;
    int lit(int x0, int y0, int x1, int y1) const { // pixels brighter than 200 in all three channels
        int n = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                const size_t at = 3 * (static_cast<size_t>(y) * kW + x);
                n += static_cast<unsigned char>(rgb[at]) > 200 &&
                     static_cast<unsigned char>(rgb[at + 1]) > 200 &&
                     static_cast<unsigned char>(rgb[at + 2]) > 200;
            }
        }
        return n;
    }
    int dark(int x0, int y0, int x1, int y1) const { // pixels below 16 in all three channels
        int n = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                const size_t at = 3 * (static_cast<size_t>(y) * kW + x);
                n += static_cast<unsigned char>(rgb[at]) < 16 &&
                     static_cast<unsigned char>(rgb[at + 1]) < 16 &&
                     static_cast<unsigned char>(rgb[at + 2]) < 16;
            }
        }
        return n;
    }
};

struct ProgramRun {
    tst::TempDir dir;
    tst::ProcessResult r;
    explicit ProgramRun(const Case& c) {
        EXPECT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
        r = tst::runSteppedIn(dir.path(), c.exe, {},
                              {{"QF_WINRECT", "0,0,320,240"},
                               {"QF_SHOTFRAME", "40"},
                               {"QF_QUITFRAME", "44"},
                               {"QF_D172", "1"}});
    }
};

TEST(FrontEndProgram, LegalScreenTextReachesTheRenderer) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.region);
        ProgramRun run(c);
        ASSERT_EQ(run.r.exitCode, 0) << run.r.err;
        // Fonts and title bank came from the synthetic cartridge whole, and no menu was refused.
        EXPECT_EQ(run.r.err.find("refused"), std::string::npos) << run.r.err;
        EXPECT_EQ(run.r.err.find("LtitleJ did not load"), std::string::npos) << run.r.err;
        EXPECT_EQ(run.r.err.find("LtitleP did not load"), std::string::npos) << run.r.err;
        // The legal lines after the pause: the text combine (primitive colour, texel alpha).
        EXPECT_NE(run.r.err.find("D172: SETCOMBINE w0=fcff97ff w1=ff2dfeff"), std::string::npos) << run.r.err;
        EXPECT_NE(run.r.err.find("eeprom: "), std::string::npos) << "the legal screen checks the saves";
    }
}

// The legal screen as the player sees it: the lines bright, black around and below them.
TEST(FrontEndProgram, LegalScreenPictureShowsTheLines) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.region);
        ProgramRun run(c);
        ASSERT_EQ(run.r.exitCode, 0) << run.r.err;
        auto px = tst::runProcess(
            {"/usr/bin/convert", run.dir.file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
        ASSERT_EQ(px.exitCode, 0) << px.err << run.r.err;
        ASSERT_EQ(px.out.size(), static_cast<size_t>(kW * kH * 3));
        const Picture p{px.out};
        // The lines stand between y 30 and 294 of the 330-row menu screen: the top 90% of the
        // picture. Below them the screen is black.
        EXPECT_GT(p.lit(0, 0, kW, kH * 9 / 10), 500) << "the legal lines";
        EXPECT_EQ(p.dark(0, kH - 12, kW, kH), kW * 12) << "black below the lines";
        EXPECT_GT(p.dark(0, 0, kW, kH * 9 / 10), kW * kH / 2) << "black between them";
    }
}

} // namespace
