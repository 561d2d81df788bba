// Both synthetic programs started on the file select draw the synthetic folder model's four
// covers: a screenshot read back by an outside tool holds the covers' tan, and nothing else
// on the page is that colour. Behind them the backdrop's lines run from 16 on down, lit by
// their grey gradient: the synthetic backdrop's bands (23 rows each, white first) show as
// lighter and darker stripes. On the cartridge tamro-mkcart writes, the page's words are the
// kit's letters, and the pointer copies and erases a folder through the COPY and ERASE options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge.h"
#include "fixtures.h"
#include "font_builder.h"
#include "process.h"
#include "save_kit.h"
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

// The cartridge of the README's "Try it" commands (with the option icons) in `data`, and the
// save `save` there unless it is empty.
bool readyTryItData(const std::string& data, const tst::SynthProgram& p, const std::string& save = {}) {
    std::filesystem::create_directories(data);
    std::string err;
    return tst::mkcartMain({"--synth", "--region", p.country == 'P' ? "pal" : "jpn", "--sidecars", data,
                            data + "/tamro." + p.region + ".z64"},
                           err) == 0 &&
           (save.empty() || tst::writeFile(data + "/tamro.eep", save));
}

// A screenshot of a window of the front end's own size (440 x 330: a texel a pixel) read back
// as RGB, empty when it cannot be read.
constexpr int kFrontW = 440, kFrontH = 330;
std::string frontShot(const tst::TempDir& dir) {
    auto px = tst::runProcess(
        {"/usr/bin/convert", dir.file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
    return px.exitCode == 0 && px.out.size() == static_cast<size_t>(kFrontW * kFrontH * 3) ? px.out
                                                                                           : std::string();
}

// The glyphs of `text` laid out in the kit's menu font as the game lays a line out (a glyph
// advances the pen by its width and one, a space by 5): each one's pen x and its cell, 14 rows
// of 0 and 1 a pixel from the pen's y, as wide as the glyph.
struct LaidGlyph {
    int x;
    std::vector<std::string> cell;
};
std::vector<LaidGlyph> menuFontLine(const std::string& text) {
    const tst::FontSpec font = tst::kitFontSpec(true, 2, 14);
    std::vector<LaidGlyph> out;
    int x = 0;
    for (char c : text) {
        if (c == ' ') {
            x += 5;
            continue;
        }
        const tst::GlyphSpec& g = font.glyphs[c - 33];
        x += 1;
        LaidGlyph laid{x, std::vector<std::string>(14, std::string(static_cast<size_t>(g.width), '0'))};
        for (int y = 0; y < g.height && g.baseline + y < 14; y++) {
            for (int k = 0; k < g.width; k++) {
                if (g.pixels[static_cast<size_t>(y * 8 + k)] != 0) {
                    laid.cell[static_cast<size_t>(g.baseline + y)][static_cast<size_t>(k)] = '1';
                }
            }
        }
        out.push_back(laid);
        x += g.width;
    }
    return out;
}

// How far the screen near (x0, y0) is from showing `cell`: its ink pixels left dark (red at most
// 128) and lit pixels with no ink within a column of them in their row (the screen's scaling
// may spread a glyph's edge into the column beside it), for the best shift within ±2 pixels.
int fewestMisses(const std::string& rgb, const std::vector<std::string>& cell, int x0, int y0) {
    const int w = static_cast<int>(cell[0].size());
    auto ink = [&](size_t y, int x) { return x >= 0 && x < w && cell[y][static_cast<size_t>(x)] == '1'; };
    int best = 1 << 30;
    for (int dy = -2; dy <= 2; dy++) {
        for (int dx = -2; dx <= 2; dx++) {
            int misses = 0;
            for (size_t y = 0; y < cell.size(); y++) {
                for (int x = -1; x <= w; x++) {
                    const size_t px = static_cast<size_t>(x0 + dx + x), py = static_cast<size_t>(y0 + dy) + y;
                    const bool lit = static_cast<unsigned char>(rgb[3 * (py * kFrontW + px)]) > 128;
                    misses += ink(y, x) ? !lit : lit && !ink(y, x - 1) && !ink(y, x + 1);
                }
            }
            best = std::min(best, misses);
        }
    }
    return best;
}

// The file select's "PC Options" label, drawn in the kit's menu font from (352, 278) (the pen at
// 351, the line's top 285 - 14 / 2), shows the kit's letters: nearly every pixel of its box lit
// as the letters are, where a solid block would light the box whole. The overlay's tips, measured
// in the same font at start, each fit their two lines.
TEST(FileSelectProgram, TheKitsLettersOnTheFileSelect) {
    for (const tst::SynthProgram& c : tst::kSynthPrograms) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        ASSERT_TRUE(readyTryItData(dir.file("data"), c));
        const tst::ProcessResult r = tst::runSteppedIn(dir.path(), c.exe, {},
                                                       {{"QF_WINRECT", "0,0,440,330"},
                                                        {"QF_STARTMENU", "5"},
                                                        {"QF_SHOTFRAME", "40"},
                                                        {"QF_QUITFRAME", "44"}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string rgb = frontShot(dir);
        ASSERT_FALSE(rgb.empty()) << r.err;
        // Each glyph's cell against the screen near its place: a solid block would light the
        // whole cell, where the letters light a third of it or less.
        int ink = 0, cells = 0, misses = 0;
        for (const LaidGlyph& g : menuFontLine("PC Options")) {
            for (const std::string& row : g.cell) {
                ink += static_cast<int>(std::count(row.begin(), row.end(), '1'));
                cells += static_cast<int>(row.size());
            }
            misses += fewestMisses(rgb, g.cell, 351 + g.x, 278);
        }
        ASSERT_GT(ink, cells / 10);
        ASSERT_LT(ink, cells / 3);
        EXPECT_LT(misses, ink / 20) << "the label's letters";
        EXPECT_EQ(r.err.find("needs more than 2 lines"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("optionsoverlay: tip wrap check: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" tips, 0 over 2 lines at HUD 150"), std::string::npos) << r.err;
    }
}

// The record of `folder` in a save file as the game finds it (the first slot of that folder not
// flagged free) and its 76 bytes of times; empty when there is none.
std::string folderTimes(const std::string& save, int folder) {
    for (int i = 0; i < 5; i++) {
        const std::string rec = savekit::slotOf(save, i);
        const unsigned flags = static_cast<unsigned char>(rec[8]);
        if ((flags & 0x80) == 0 && static_cast<int>(flags & 7) == folder) {
            return rec.substr(18, 76);
        }
    }
    return {};
}

// An input script that moves the front end's pointer by the stick: held full over, it moves
// 0.075 × 70 + 0.5 = 5.75 a tick, so 5.75 a poll in the 60 Hz program and 5.75 × 1.2 = 6.9 in
// the 50 Hz one (a frame of 1.2 ticks). It starts from the screen's lower left corner, where
// the pointer stops 20 from either edge of the 440 × 330 screen.
struct PointerScript {
    double step;
    double x = 20, y = 310;
    int poll = 30;
    std::string script;
    void add(int at, const std::string& tokens) { script += std::to_string(at) + ":" + tokens + ";"; }
    void hold(const char* dir, int polls) {
        add(poll, dir);
        add(poll + polls, "SNONE");
        poll += polls + 10;
    }
    void corner() {
        hold("SDOWN", 60);
        hold("SLEFT", 80);
        x = 20;
        y = 310;
    }
    // Right (or left) and up by whole polls to about (tx, ty).
    void to(double tx, double ty) {
        const int across = static_cast<int>(std::lround(std::abs(tx - x) / step));
        hold(tx > x ? "SRIGHT" : "SLEFT", across);
        x += (tx > x ? 1 : -1) * across * step;
        const int up = static_cast<int>(std::lround((y - ty) / step));
        hold("SUP", up);
        y -= up * step;
    }
    void press(const char* button) {
        add(poll, button);
        poll += 20;
    }
};

// With folder 0 the only one with progress, the pointer arms COPY on its text (x 207-231,
// y 285-293: inside the text's line and its icon's box alike), copies folder 0 into the first
// folder without progress (1) by A on folder 0 (its box 134-176 by 82-133), then arms ERASE
// (its text from 289) and erases folder 0 through its confirmation (right to the confirming
// choice, A).
TEST(FileSelectProgram, ThePointerCopiesAFolderThenErasesIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "runs in the plain build";
#endif
    const std::string progress = savekit::record(0x00, 0x40); // folder 0: a part done
    const std::string save =
        savekit::image({progress, savekit::record(0x21), savekit::record(0x42), savekit::record(0x63), ""});
    const std::string times = folderTimes(save, 0);
    ASSERT_NE(times, std::string(76, '\0'));
    for (const tst::SynthProgram& c : tst::kSynthPrograms) {
        SCOPED_TRACE(c.region);
        PointerScript p{c.country == 'P' ? 6.9 : 5.75};
        p.corner();
        p.to(219, 289);
        p.press("A"); // arms copy
        p.to(158, 112);
        p.press("A"); // copies folder 0
        p.corner();
        p.to(304, 289);
        p.press("A"); // arms erase
        p.to(158, 112);
        p.press("A");     // asks
        p.press("RIGHT"); // the confirming choice
        p.press("A");     // erases folder 0
        tst::TempDir dir;
        ASSERT_TRUE(readyTryItData(dir.file("data"), c, save));
        const tst::ProcessResult r = tst::runSteppedIn(dir.path(), c.exe, {},
                                                       {{"QF_WINRECT", "0,0,440,330"},
                                                        {"QF_STARTMENU", "5"},
                                                        {"QF_INPUTSCRIPT", p.script},
                                                        {"QF_QUITFRAME", std::to_string(p.poll + 20)}});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string after = tst::readFile(dir.file("data/tamro.eep"));
        ASSERT_EQ(after.size(), 2048u);
        EXPECT_EQ(folderTimes(after, 1), times) << "folder 0 copied into folder 1";
        EXPECT_EQ(folderTimes(after, 0), std::string(76, '\0')) << "folder 0 erased";
        EXPECT_EQ(folderTimes(after, 2), std::string(76, '\0'));
        EXPECT_EQ(folderTimes(after, 3), std::string(76, '\0'));
    }
}

} // namespace
