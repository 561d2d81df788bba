// The program code with the synthetic file table over a synthetic cartridge built from the
// same list: every file loads by name at its exact size, and a model sidecar row takes the
// place of the cartridge's copy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "assets_synth/synth_files.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/file/ob.h"
#include "sidecar_builder.h"

using ::testing::HasSubstr;

namespace {
const std::string kReplacement(7777, 'R');

char* name(const char* s) {
    return const_cast<char*>(s);
}

// The synthetic cartridge mapped with a model sidecar that replaces "synth_bZ", console
// memory and banks as the boot leaves them, and the table set up by obInit.
struct Boot {
    tst::DataFolder folder;
    std::string log;
    std::unique_ptr<tst::MappedCartridge> cart;

    Boot() {
        tst::SidecarBuilder models;
        models.add("Pnot_in_the_tableZ", "x").addCompressed("synth_bZ", kReplacement);
        EXPECT_TRUE(models.write(folder.data(""), "pcmodels", "jpn-final"));
        EXPECT_TRUE(tst::SidecarBuilder().write(folder.data(""), "pccg", "jpn-final"));
        log = tst::stderrOf([&] {
            cart = std::make_unique<tst::MappedCartridge>(
                folder, [](tst::CartridgeBuilder& c) { EXPECT_TRUE(c.placeSynthFiles()); });
            tst::setUpMemoryBanks();
            obInit();
        });
    }
};

} // namespace

TEST(ObSynth, EveryFileLoadsByNameAtItsExactSize) {
    Boot b;
    const std::string& log = b.log;
    EXPECT_THAT(log, HasSubstr("[INFO ] pcmodels: 2 sidecars ("));
    EXPECT_THAT(log, HasSubstr("[WARN ] pcmodels: patched 1/2 manifest rows (table mismatch?)\n"));

    for (int row = 1; row <= synth::kSynthFileCount; row++) {
        const synth::SynthFile& f = synth::kSynthFiles[row - 1];
        SCOPED_TRACE(f.name);
        ASSERT_EQ(fileGetIndex(name(f.name)), row);
        const std::string expect =
            row == synth::synthRow("synth_bZ") ? kReplacement : synth::synthFileBytes(f);
        if (f.compressed) {
            const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
            void* p = _fileNameLoadToBank(name(f.name), FILELOADMETHOD_DEFAULT, 256, MEMPOOL_STAGE);
            EXPECT_EQ(get_pc_buffer_remaining_value(reinterpret_cast<u8*>(name(f.name))),
                      static_cast<s32>(expect.size()));
            EXPECT_EQ(left - mempGetBankSizeLeft(MEMPOOL_STAGE), expect.size());
            EXPECT_EQ(std::string(static_cast<const char*>(p), expect.size()), expect);
        } else {
            // A raw copy takes the file's whole room on the cartridge.
            std::vector<char> buf(synth::synthRoom(row));
            _fileNameLoadToAddr(name(f.name), FILELOADMETHOD_DEFAULT, reinterpret_cast<u8*>(buf.data()), 0);
            EXPECT_EQ(std::string(buf.data(), expect.size()), expect);
        }
    }

    // The background is read piecewise, up to its last byte.
    const synth::SynthFile& bg = synth::kSynthFiles[synth::synthRow("bg/bg_synth_all_p.seg") - 1];
    const std::string bgBytes = synth::synthFileBytes(bg);
    std::string piece(16, '\0');
    obLoadBGFileBytesAtOffset(reinterpret_cast<u8*>(name(bg.name)), reinterpret_cast<u8*>(piece.data()),
                              static_cast<s32>(bg.size - 16), 16);
    EXPECT_EQ(piece, bgBytes.substr(bg.size - 16));
}

TEST(ObSynth, ASecondLoadInAStageUsesABufferOfExactlyTheFile) {
    Boot b;
    for (int row = 1; row <= synth::kSynthFileCount; row++) {
        const synth::SynthFile& f = synth::kSynthFiles[row - 1];
        const std::string content = synth::synthFileBytes(f);
        if (!f.compressed || content.empty() || row == synth::synthRow("synth_bZ")) {
            continue;
        }
        SCOPED_TRACE(f.name);
        _fileNameLoadToBank(name(f.name), FILELOADMETHOD_DEFAULT, 0, MEMPOOL_STAGE);
        const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
        void* p = _fileNameLoadToBank(name(f.name), FILELOADMETHOD_EXTRAMEM, 0, MEMPOOL_STAGE);
        EXPECT_EQ(get_rom_remaining_buffer_for_index(row), static_cast<s32>(content.size()));
        EXPECT_EQ(left - mempGetBankSizeLeft(MEMPOOL_STAGE), content.size());
        EXPECT_EQ(std::string(static_cast<const char*>(p), content.size()), content);
    }
}
