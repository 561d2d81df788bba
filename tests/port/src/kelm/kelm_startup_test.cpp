// The programs started with Video.TexturePack = kelm and the kit's dump in added-content: the
// first start converts, the next one hits the cache. The shipped program carries its own table;
// the synthetic twin carries the kit's, so its PNGs appear.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "cartridge.h"
#include "process.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char* program;
    const char* firstLine;
    bool pngs;
};

TEST(KelmStartup, ConvertsOnceThenHitsTheCache) {
    const Case cases[] = {
        {TAMRO_JPN_EXE, "kelm: dump at 'added-content/Vosk/files': 7 mapped rows, converted 0 (0 with alpha)",
         false},
#ifdef TAMRO_SYNTH_JPN_EXE
        {TAMRO_SYNTH_JPN_EXE,
         "kelm: dump at 'added-content/Vosk/files': 7 mapped rows, converted 3 (1 with alpha)", true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        tst::TempDir dir;
        fs::create_directories(dir.file("data"));
        ASSERT_TRUE(tst::writeFile(dir.file("data/tamro.ini"), "[Video]\nTexturePack = kelm\n"));
        std::string msg;
        ASSERT_EQ(tst::mkcartMain({"--kelm-dump", dir.file("added-content/Vosk")}, msg), 0) << msg;
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        opt.setEnv = {{"QF_NOMSGBOX", "1"}};
        tst::runProcess({c.program}, opt);
        std::string log = tst::readFile(dir.file("data/tamro.log"));
        EXPECT_NE(log.find(c.firstLine), std::string::npos) << log;
        EXPECT_TRUE(tst::fileExists(dir.file("added-content/WHAT GOES HERE.txt")));
        EXPECT_TRUE(tst::fileExists(dir.file("mods/kelm/textures/.kelm-stamp")));
        EXPECT_EQ(tst::fileExists(dir.file("mods/kelm/textures/0100.png")), c.pngs);
        tst::runProcess({c.program}, opt);
        log = tst::readFile(dir.file("data/tamro.log"));
        EXPECT_NE(
            log.find(
                "kelm: dump at 'added-content/Vosk/files', cache hit (7 mapped rows, 36 CAFF files missing)"),
            std::string::npos)
            << log;
    }
}

} // namespace
