// The emulator menu's set-up through the file service: the program code with the synthetic
// file table over a synthetic cartridge. The table holds no "em/data/" names, so the machine is
// refused; a test's own rows under those names give it a ROM image and a snapshot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "assets_synth/synth_files.h"
#include "cart/romdata.h"
#include "cartridge.h"
#include "core/memp.h"
#include "core/token.h"
#include "fileentry.h"
#include "game/file/ob.h"
#include "game/micro/micro.h"
#include "game/micro/micro_screen.h"
#include "kernel/dram.h"
#include "kernel/tlbmanage.h"
#include "base/system_testhooks.h"
#include "micro_machine.h"
#include "sidecar_builder.h"
#include "tempdir.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

constexpr u32 kAreaStart = 0x70050000;
constexpr u32 kRomOffset = 0x100000;

// Maps the cartridge, sets the banks up and fills the table's sizes, as the boot does.
void boot(tst::TempDir& dir, tst::CartridgeBuilder& cart) {
    fs::create_directories(dir.file("data"));
    sysTestSetExeDir(dir.file("exe").c_str());
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_TRUE(cart.write(dir.file("data/tamro.jpn-final.z64")));
    tst::writeEmptySidecars(dir.file("data"), "jpn-final");
    testing::internal::CaptureStderr();
    ASSERT_EQ(romdataInit(), 0);
    dramReserve();
    tokenSetString("");
    mempCheckMemflagTokens(kAreaStart, tlbmanageGetTlbAllocatedBlock() - kAreaStart);
    mempResetBank(MEMPOOL_PERMANENT);
    mempResetBank(MEMPOOL_STAGE);
    obInit();
    testing::internal::GetCapturedStderr();
}

std::string bytes(const std::vector<u8>& v) {
    return std::string(v.begin(), v.end());
}

TEST(MicroSetUpSynth, NamesNotInTheTableLeaveNoMachine) {
    tst::TempDir dir;
    tst::CartridgeBuilder cart(tst::kCartJpn);
    ASSERT_TRUE(cart.placeSynthFiles());
    boot(dir, cart);
    testing::internal::CaptureStderr();
    init_micro_game(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(
        log, HasSubstr(
                 "micro: \"em/data/spec_rom.seg.wz\" has 0 bytes (needs 16384); the machine is not started"));
    EXPECT_FALSE(microMachineBuilt());
    Gfx_le list[4];
    EXPECT_EQ(micro_draw_screen(list), list);
}

TEST(MicroSetUpSynth, RowsUnderTheEmulatorsNamesBuildTheMachine) {
    mt::SnaFields f;
    f.sp = 0x9000;
    f.a = 0xA5;
    const std::vector<u8> rom = mt::romImage("db 0xc3, 0x00, 0x80");
    const std::vector<u8> sna = mt::snapshot(f, 0x8000, {{0x8000, "ld a,0x42\nld (0x9100),a\nhalt"}});

    tst::TempDir dir;
    tst::CartridgeBuilder cart(tst::kCartJpn);
    // Each file's room ends a little after its compressed bytes, as a cartridge packs them.
    const u32 snaOffset = (cart.placeCompressed(kRomOffset, bytes(rom)) + 15) & ~15u;
    const u32 endOffset = (cart.placeCompressed(snaOffset, bytes(sna)) + 15) & ~15u;
    // The test's own table: the ROM and game 4's snapshot, the other rows empty after them.
    file_resource_table[1].filename = "em/data/spec_rom.seg.wz";
    file_resource_table[1].hw_address = synth::kCartBase + kRomOffset;
    file_resource_table[2].filename = "em/data/grimbek.seg.wz";
    file_resource_table[2].hw_address = synth::kCartBase + snaOffset;
    for (int row = 3; row < synth::kSynthRows; row++) {
        file_resource_table[row].hw_address = synth::kCartBase + endOffset;
    }
    boot(dir, cart);

    init_micro_game(4);
    ASSERT_TRUE(microMachineBuilt());
    EXPECT_EQ(spec_cur_rom_id, 4);
    EXPECT_EQ(spec_PC, 0x8000);
    EXPECT_EQ(spec_SP, 0x9002);
    EXPECT_EQ(spec_A, 0xA5);
    ASSERT_NE(ptr_micro_roms, nullptr);
    EXPECT_EQ(ptr_micro_roms[0x0000], 0xC3);
    EXPECT_EQ(ptr_micro_roms[0x8000], 0x3E);
    run_micro_game();
    EXPECT_EQ(ptr_micro_roms[0x9100], 0x42);
    EXPECT_EQ(spec_PC, 0x8005);

    // Game 7 starts game 0, whose snapshot the table does not hold.
    testing::internal::CaptureStderr();
    init_micro_game(7);
    EXPECT_THAT(
        testing::internal::GetCapturedStderr(),
        HasSubstr("micro: \"em/data/vunta.seg.wz\" has 0 bytes (needs 49179); the machine is not started"));
    EXPECT_FALSE(microMachineBuilt());
}

} // namespace
