// Both synthetic programs on stage 9 with the test kit's dump and the HD characters switched on:
// the synthetic guard's body is rigged, fitted and built the first time it is drawn, and its
// triangles are skinned onto it.
#include <gtest/gtest.h>

#include <string>

#include "cartridge.h"
#include "kelm_dump.h"
#include "process.h"
#include "sidecar_builder.h"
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
        opt.setEnv = {{"QF_DETERM", "1"},     {"QF_WINRECT", "0,0,320,240"},
                      {"QF_QUITFRAME", "94"}, {"QF_KLCHARS", "1"},
                      {"QF_KLCHRRIG", "1"},   {"QF_KELMDUMP", dir.file("kelm/files")}};
        opt.timeoutSeconds = 120;
        const auto r = tst::runProcess(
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

} // namespace
