// Both synthetic programs on stage 9 with the test kit's dump and the HD characters switched on:
// the synthetic guard's body is rigged, fitted and built the first time it is drawn, and its
// triangles are skinned onto it; on screen, in front of the HD level's walls, the guard shows the
// HD body's red chest panel, and with the HD characters off the game's orange slab.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "cartridge.h"
#include "kelm_dump.h"
#include "process.h"
#include "program_trace.h"
#include "sidecar_builder.h"
#include "stepped_run.h"
#include "tempdir.h"

namespace {

// The kit's guard mesh is bound at twice the rig's standard joints and the synthetic guard
// stands at 1.9 times them: the fit's scale is 1.9 / 2. Of its 12 triangles the neck one goes
// (the body has no HD head).
const char* const kWant[] = {
    "kelmchr: AUDIT CcamguardZ <- char/camguard: 12 source tris, kept 11; dropped: 0 no-bone-dominant, 0 no "
    "picture (of 2 pictures), 1 neck (no head), 0 unusable bones;",
    "kelmchr: CcamguardZ <- char/camguard: 11 triangles skinned (Vosk's head left out, console neck kept), "
    "scale 0.9500,",
};

TEST(KlcProgram, StageNinesGuardIsRiggedAndSkinned) {
    for (const tst::SynthProgram& c : tst::kSynthPrograms) {
        SCOPED_TRACE(c.region);
        tst::TempDir dir;
        const std::string data = dir.file("data");
        std::string err;
        ASSERT_EQ(tst::mkcartMain({"--synth", "--region", c.country == 'P' ? "pal" : "jpn", "--sidecars",
                                   data, data + "/tamro." + c.region + ".z64"},
                                  err),
                  0)
            << err;
        ASSERT_TRUE(tst::KelmDumpBuilder().write(dir.file("kelm")));
        ASSERT_TRUE(tst::writeFile(dir.file("data/tamro.ini"), "[Mod]\nKelmHd = 1\n"));
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        opt.setEnv = {{"QF_WINRECT", "0,0,320,240"},
                      {"QF_QUITFRAME", "94"},
                      {"QF_KLCHARS", "1"},
                      {"QF_KLCHRRIG", "1"},
                      {"QF_KELMDUMP", dir.file("kelm/files")}};
        opt.timeoutSeconds = tst::kSteppedTimeoutSeconds;
        const auto r = tst::runStepped(
            {c.exe, "-level_09", "-ml0", "-me0", "-mgfx100", "-mvtx50", "-mt700", "-ma150"}, opt);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no rig"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("no HD body"), std::string::npos) << r.err;
        for (const char* want : kWant) {
            EXPECT_NE(r.err.find(want), std::string::npos) << want << "\n" << r.err;
        }
    }
}

// The guard stands right of the doorway, in front of room 1's blue HD wall: this box holds it
// and nothing else that is red or orange.
struct Area {
    int x0, y0, x1, y1;
};
constexpr Area kGuardArea = {225, 100, 310, 239};

int pixelsNear(const std::string& rgb, const Area& a, int r, int g, int b) {
    int n = 0;
    for (int y = a.y0; y <= a.y1; y++) {
        for (int x = a.x0; x <= a.x1; x++) {
            const size_t at = 3 * (size_t(y) * tst::kShotW + size_t(x));
            const int pr = static_cast<unsigned char>(rgb[at]);
            const int pg = static_cast<unsigned char>(rgb[at + 1]);
            const int pb = static_cast<unsigned char>(rgb[at + 2]);
            n += (std::abs(pr - r) <= 40 && std::abs(pg - g) <= 40 && std::abs(pb - b) <= 40) ? 1 : 0;
        }
    }
    return n;
}

struct CharsSetting {
    const char* ini;
    bool hd;
};
const CharsSetting kCharsSettings[] = {{"[Mod]\nKelmHd = 1\nKelmChars = 1\n", true},
                                       {"[Mod]\nKelmHd = 1\nKelmChars = 0\n", false}};

TEST(KlcProgram, TheHdGuardIsSeenInFrontOfTheHdLevel) {
    tst::TempDir kelm;
    ASSERT_TRUE(tst::KelmDumpBuilder().write(kelm.path()));
    const auto& cases = tst::kSynthPrograms;
    for (const CharsSetting& set : kCharsSettings) {
        SCOPED_TRACE(set.ini);
        tst::TempDir dirs[std::size(cases)];
        const std::vector<tst::ProcessResult> results = tst::runSynthPrograms(
            dirs, {"-level_09", "-ml0", "-me0", "-mgfx100", "-mvtx50", "-mt700", "-ma150"},
            {{"QF_DETERM", "1"},
             {"QF_WINRECT", "0,0,320,240"},
             {"QF_SHOTFRAME", "90"},
             {"QF_QUITFRAME", "94"},
             {"QF_KELMDUMP", kelm.file("files")}},
            240, [&set](const std::string& data, const tst::SynthProgram& p) {
                return tst::placeSynthCartridge(data, p.country) && tst::writeSynthSidecars(data, p.region) &&
                       tst::writeFile(data + "/tamro.ini", set.ini);
            });
        for (size_t i = 0; i < std::size(cases); i++) {
            SCOPED_TRACE(cases[i].region);
            const tst::ProcessResult& r = results[i];
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("; 3 rooms served ("), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("kelmchr: CcamguardZ <- char/camguard: 11 triangles skinned") !=
                          std::string::npos,
                      set.hd)
                << r.err;
            auto px = tst::runProcess(
                {"/usr/bin/convert", dirs[i].file("screenshots/shot_000.png"), "-depth", "8", "rgb:-"}, {});
            ASSERT_EQ(px.exitCode, 0) << px.err << r.err;
            ASSERT_EQ(px.out.size(), static_cast<size_t>(tst::kShotW * tst::kShotH * 3));
            // The HD body's chest panel (255, 0, 0) or the game's slab (230, 120, 20).
            const int panel = pixelsNear(px.out, kGuardArea, 255, 0, 0);
            const int slab = pixelsNear(px.out, kGuardArea, 230, 120, 20);
            EXPECT_GE(set.hd ? panel : slab, 3000);
            EXPECT_EQ(set.hd ? slab : panel, 0);
        }
    }
}

} // namespace
