// tamro-microrun on files made by the test: the register line, the memory and picture it
// writes, short files refused with exit code 1 and bad command lines with 2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "micro_machine.h"
#include "process.h"
#include "tempdir.h"

namespace {

using ::testing::HasSubstr;

std::string str(const std::vector<u8>& v) {
    return std::string(v.begin(), v.end());
}

struct Files {
    tst::TempDir dir;
    std::string rom = dir.file("rom.bin"), sna = dir.file("game.sna");
};

// Interrupt mode 1 with a handler that counts frames at 0x9000; the program draws a bright
// white-on-blue cell at the top left and waits in HALT.
void writeProgram(Files& f) {
    const std::vector<u8> rom = mt::romImage("jp 0x8000\n"
                                             "ds 0x35\n" // up to 0x0038
                                             "push af\nld a,(0x9000)\ninc a\nld (0x9000),a\npop af\nei\nret");
    mt::SnaFields s;
    s.sp = 0x9800;
    s.iffByte = 0x04;
    s.imByte = 1;
    s.r = 0x33;
    s.i = 0x3F;
    s.ix = 0x1234;
    s.iy = 0x5678;
    const std::vector<u8> sna =
        mt::snapshot(s, 0x8000,
                     {{0x8000, "ld a,0x81\nld (0x4000),a\nld a,0x4f\nld (0x5800),a\nld bc,0x0102\n"
                               "ld de,0x0304\nld hl,0x0506\nloop: halt\njr loop"}});
    ASSERT_TRUE(tst::writeFile(f.rom, str(rom)));
    ASSERT_TRUE(tst::writeFile(f.sna, str(sna)));
}

TEST(MicroRun, PrintsTheRegistersAfterTheFrames) {
    Files f;
    writeProgram(f);
    const tst::ProcessResult r =
        tst::runProcess({TAMRO_MICRORUN_EXE, "--frames", "3", "--mem", f.dir.file("mem.bin"), "--screen",
                         f.dir.file("screen.ppm"), f.rom, f.sna});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each frame ends on the HALT at 0x8013 and its interrupt pushes 0x8014 at 0x9800 (the
    // snapshot's stack after the pop); the handler has run in frames 2 and 3 and the third
    // interrupt leaves PC on its entry.
    EXPECT_EQ(r.out, "PC=0038 SP=9800 AF=4F00 BC=0102 DE=0304 HL=0506 IX=1234 IY=5678 I=3F R=33 IFF1=0 "
                     "IFF2=0 IM=2\n");
    const std::string mem = tst::readFile(f.dir.file("mem.bin"));
    ASSERT_EQ(mem.size(), 65536u);
    EXPECT_EQ(static_cast<u8>(mem[0x9000]), 2);
    EXPECT_EQ(static_cast<u8>(mem[0x9800]), 0x14);
    EXPECT_EQ(static_cast<u8>(mem[0x9801]), 0x80);

    const std::string ppm = tst::readFile(f.dir.file("screen.ppm"));
    const std::string header = "P6\n256 192\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + 256 * 192 * 3);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    auto pixel = [&](int x, int y) {
        const size_t at = header.size() + (y * 256 + x) * 3;
        return std::string{ppm[at], ppm[at + 1], ppm[at + 2]};
    };
    EXPECT_EQ(pixel(0, 0), std::string("\xFF\xFF\xFF")) << "bright white ink";
    EXPECT_EQ(pixel(1, 0), std::string("\x00\x00\xFF", 3)) << "bright blue paper";
    EXPECT_EQ(pixel(7, 0), std::string("\xFF\xFF\xFF"));
    EXPECT_EQ(pixel(8, 0), std::string("\x00\x00\x00", 3)) << "black on black elsewhere";
    EXPECT_EQ(pixel(0, 1), std::string("\x00\x00\xFF", 3));
}

TEST(MicroRun, ShortFilesAreRefused) {
    Files f;
    writeProgram(f);
    const std::string rom = tst::readFile(f.rom);
    ASSERT_TRUE(tst::writeFile(f.dir.file("short.bin"), rom.substr(0, 16383)));
    tst::ProcessResult r = tst::runProcess({TAMRO_MICRORUN_EXE, f.dir.file("short.bin"), f.sna});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("micro: \"" + f.dir.file("short.bin") +
                                 "\" has 16383 bytes (needs 16384); the machine is not started"));
    EXPECT_EQ(r.out, "");
    r = tst::runProcess({TAMRO_MICRORUN_EXE, f.rom, f.dir.file("missing.sna")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("has 0 bytes (needs 49179); the machine is not started"));
}

TEST(MicroRun, BadCommandLines) {
    Files f;
    writeProgram(f);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {f.rom},
        {f.rom, f.sna, f.sna},
        {"--frames", "x", f.rom, f.sna},
        {"--frames", "-1", f.rom, f.sna},
        {"--bogus", f.rom, f.sna},
        {f.rom, f.sna, "--mem"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {TAMRO_MICRORUN_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        const tst::ProcessResult r = tst::runProcess(argv);
        EXPECT_EQ(r.exitCode, 2) << args.size();
        EXPECT_THAT(r.err, HasSubstr("usage: tamro-microrun"));
    }
}

} // namespace
