// Both synthetic programs started on the file select draw the synthetic folder model's four
// covers: a screenshot read back by an outside tool holds the covers' tan, and nothing else
// on the page is that colour. Behind them the backdrop's lines run from 16 on down, lit by
// their grey gradient: the synthetic backdrop's bands (23 rows each, white first) show as
// lighter and darker stripes.
#include <gtest/gtest.h>

#include <string>

#include "cartridge.h"
#include "fixtures.h"
#include "process.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "synth_title.h"
#include "tempdir.h"

namespace {

constexpr int kW = 320, kH = 240;

// Pixels near the cover's (200, 170, 90) in [x0, x1) × [y0, y1).
int tan(const std::string& rgb, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const size_t at = 3 * (static_cast<size_t>(y) * kW + x);
            const int r = static_cast<unsigned char>(rgb[at]), g = static_cast<unsigned char>(rgb[at + 1]),
                      b = static_cast<unsigned char>(rgb[at + 2]);
            n += r > 160 && r < 240 && g > 130 && g < 210 && b > 50 && b < 130;
        }
    }
    return n;
}

// The red of the screenshot's pixel at column x of the row that shows the frame's line `line`
// (the page is 330 lines high).
int redAtLine(const std::string& rgb, int x, int line) {
    const int y = line * kH / 330;
    return static_cast<unsigned char>(rgb[3 * (static_cast<size_t>(y) * kW + x)]);
}

TEST(FileSelectProgram, FourFolderCoversOnTheFileSelect) {
    for (const tst::SynthProgram& c : tst::kSynthPrograms) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        ASSERT_TRUE(tst::placeSynthCartridge(dir.file("data"), c.country));
        const tst::ProcessResult r = tst::runSteppedIn(dir.path(), c.exe, {},
                                                       {{"QF_WINRECT", "0,0,320,240"},
                                                        {"QF_STARTMENU", "5"},
                                                        {"QF_SHOTFRAME", "40"},
                                                        {"QF_QUITFRAME", "44"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
        auto px = tst::runProcess(
            {"/usr/bin/convert", dir.file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
        ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
        ASSERT_EQ(px.out.size(), static_cast<size_t>(kW * kH * 3));
        // The folders stand left and right of the middle, two above it and two below, and the
        // covers are the only tan of the page.
        EXPECT_GT(tan(px.out, 0, 0, kW / 2, kH / 2), 20) << "folder 0, top left";
        EXPECT_GT(tan(px.out, kW / 2, 0, kW, kH / 2), 20) << "folder 1, top right";
        EXPECT_GT(tan(px.out, 0, kH / 2, kW / 2, kH), 20) << "folder 2, bottom left";
        EXPECT_GT(tan(px.out, kW / 2, kH / 2, kW, kH), 20) << "folder 3, bottom right";
        EXPECT_LT(tan(px.out, 0, 0, kW, kH), kW * kH / 4);
        // The backdrop's bands at both edges, beside the folders and above the page's foot:
        // each band's middle line is lighter than the next band's or darker.
        for (int x : {2, kW - 2}) {
            EXPECT_EQ(redAtLine(px.out, x, 8), 0) << "nothing above line 16";
            for (int band = 0; band < 10; band++) {
                const int mid = 16 + band * tst::kSynthBackdropBand + tst::kSynthBackdropBand / 2;
                const int here = redAtLine(px.out, x, mid);
                const int next = redAtLine(px.out, x, mid + tst::kSynthBackdropBand);
                if (tst::synthBackdropIntensity(band * tst::kSynthBackdropBand) != 0) {
                    EXPECT_GT(here, next + 8) << "band " << band << " at x " << x;
                } else {
                    EXPECT_GT(next, here + 8) << "band " << band << " at x " << x;
                }
            }
        }
    }
}

} // namespace
