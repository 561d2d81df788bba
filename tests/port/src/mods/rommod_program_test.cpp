// The program on a synthetic cartridge with a synthetic mod: requested on the command line,
// and swapped in at the title stage's load by QF_MODSWAP.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assets_synth/synth_files.h"
#include "cartridge.h"
#include "process.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

struct Program {
    tst::TempDir dir;
    Program() {
        fs::create_directories(dir.file("data/mods/synthmod/.import"));
        tst::CartridgeBuilder cart(tst::kCartJpn);
        EXPECT_TRUE(cart.placeSynthFiles());
        const std::string rom = dir.file("data/tamro.jpn-final.z64");
        EXPECT_TRUE(cart.write(rom));
        tst::writeEmptySidecars(dir.file("data"), "jpn-final");
        const tst::ProcessResult sum = tst::runProcess({"/usr/bin/sha1sum", rom});
        // One data file on the table's raw row.
        const int row = synth::synthRow("synth_raw.bin");
        const std::string manifest = "{\"base_rom_size\": " + std::to_string(cart.image().size()) +
                                     ", \"base_rom_sha1\": \"" + sum.out.substr(0, 40) +
                                     "\", \"region\": \"jpn-final\", \"importer_version\": 3, \"rom_size\": "
                                     "4096, \"files\": [{\"counter\": "
                                     "0, \"table_index\": " +
                                     std::to_string(row) + ", \"size\": 11, \"file\": \"raw.bin\"}]}";
        EXPECT_TRUE(tst::writeFile(dir.file("data/mods/synthmod/.import/mod.json"), manifest));
        EXPECT_TRUE(tst::writeFile(dir.file("data/mods/synthmod/raw.bin"), "mod's bytes"));
    }
    tst::ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env) {
        args.insert(args.begin(), TAMRO_SYNTH_JPN_EXE);
        tst::ProcessOptions opt;
        opt.cwd = dir.path();
        env["QF_DETERM"] = "1";
        env["QF_QUITFRAME"] = "4";
        opt.setEnv = std::move(env);
        return tst::runProcess(args, opt);
    }
};

void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& l : lines) {
        const size_t found = text.find(l, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << l << "\n" << text;
        at = found + l.size();
    }
}

TEST(RommodProgram, AModOnTheCommandLineIsPlacedPatchedAndPlayed) {
    Program p;
    const tst::ProcessResult r = p.run({"--mod", "synthmod"}, {});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = tst::readFile(p.dir.file("data/tamro.log"));
    expectInOrder(log, {"[INFO ] rommod: mod 'synthmod' stamp ok (sha1 ",
                        "[INFO ] rommod: mod 'synthmod' is files-only (live-swappable at a stage load)",
                        "[INFO ] rommod: mod 'synthmod' requested (packed 11 bytes from 1 files",
                        "[INFO ] rommod: mod ROM at 0x",
                        "[INFO ] rommod: table patched (1 entries, 0 model headers, for 'synthmod')",
                        "[INFO ] video: quit requested (QF_QUITFRAME)"});
}

TEST(RommodProgram, AScriptedSwapAppliesAtTheTitleStagesLoad) {
    Program p;
    const tst::ProcessResult r = p.run({}, {{"QF_MODSWAP", "synthmod"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string log = tst::readFile(p.dir.file("data/tamro.log"));
    expectInOrder(log, {"[INFO ] rommod: live swap '(none)' -> 'synthmod' (stage load or briefing, D1043)",
                        "[INFO ] rommod: mod 'synthmod' stamp ok",
                        "[INFO ] rommod: table patched (1 entries, 0 model headers, for 'synthmod')",
                        "[INFO ] video: quit requested (QF_QUITFRAME)"});
}

TEST(RommodProgram, ARefusedModOnTheCommandLineEndsTheStart) {
    Program p;
    const tst::ProcessResult r = p.run({"--mod", "missing"}, {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(
        tst::readFile(p.dir.file("data/tamro.log")).find("rommod: mods/missing/.import/mod.json not found"),
        std::string::npos);
}

} // namespace
