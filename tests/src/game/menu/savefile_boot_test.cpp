// The boot check over crafted images: the bytes it leaves in the file, the copy of the file
// as found that it keeps before repairing, and the lines it logs.
#include <gtest/gtest.h>

#include "save_kit.h"

namespace {

using savekit::image;
using savekit::record;
using savekit::SaveFiles;
using savekit::slotOf;

std::string sealedHeader() {
    std::string h(32, '\0');
    h[8] = 0x42;
    savekit::seal(h, 0, 32);
    return h;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Folders 0-3 new in slots 0-3 (character = folder), slot 4 free.
std::string freshResult() {
    std::string img(2048, '\0');
    img.replace(0, 32, sealedHeader());
    const uint8_t flags[5] = {0x00, 0x21, 0x42, 0x63, 0x80};
    for (int i = 0; i < 5; i++) {
        img.replace(savekit::slotAt(i), 96, record(flags[i]));
    }
    return img;
}

TEST_F(SaveFiles, AFreshSaveIsSetUpSilently) {
    const struct {
        const char* name;
        bool write;
    } cases[] = {{"no file", false}, {"all zeros", true}};
    for (const auto& c : cases) {
        tst::TempDir own;
        path = own.file("tamro.eep");
        const std::string err = boot(c.write ? std::string(2048, '\0') : std::string());
        const std::string f = file();
        EXPECT_EQ(f.substr(0, 512), freshResult().substr(0, 512)) << c.name;
        EXPECT_FALSE(has(err, "[ERROR]")) << c.name << "\n" << err;
        EXPECT_FALSE(tst::fileExists(path + ".damaged.bak")) << c.name;
        for (int folder = 0; folder < 4; folder++) {
            EXPECT_EQ(save_selected_tolv[folder], folder) << c.name;
            EXPECT_EQ(fileGetSaveForFoldernum(folder), &saves[folder]) << c.name;
        }
        EXPECT_EQ(fileGetSaveFlagDoReset_any_folder(), 4) << c.name;
    }
}

TEST_F(SaveFiles, CraftedImagesAreRepairedAndKeptAsFound) {
    const std::string f0 = record(0x00, 1), f1 = record(0x21, 2), f2 = record(0x42, 3), f3 = record(0x63, 4);
    std::string badHeader = image({f0, f1, f2, f3, ""});
    badHeader[9] = 1;
    std::string badSlot = image({f0, f1, f2, f3, ""});
    badSlot[savekit::slotAt(1) + 40] ^= 0x10;
    const std::string f2seq3 = record(0x42 | 0x18, 5), f2seq0 = record(0x42, 6);
    const std::string f1seq1 = record(0x21 | 0x08, 7), f1seq3 = record(0x21 | 0x18, 8);
    const std::string ghost = record(0x05, 9);
    const struct {
        const char* name;
        std::string file;
        std::string slots[5]; // expected slots afterwards
        std::string header;   // expected header afterwards
        const char* line;     // a line the run must log (null: no error line at all)
        bool copy;            // the file as found is kept
    } cases[] = {
        {"valid",
         image({f0, f1, f2, f3, ""}),
         {f0, f1, f2, f3, record(0x80)},
         sealedHeader(),
         nullptr,
         false},
        {"bad header",
         badHeader,
         {f0, f1, f2, f3, record(0x80)},
         sealedHeader(),
         "[ERROR] save: the save header failed its checksums and was rebuilt; the save as found is kept as ",
         true},
        {"bad slot 1",
         badSlot,
         {f0, record(0x21), f2, f3, record(0x80)},
         sealedHeader(),
         "[ERROR] save: slot 1 failed its checksums and was reset; the save as found is kept as ",
         true},
        {"sequences 3 then 0",
         image({f0, f2seq3, f2seq0, f3, record(0x21, 2)}),
         {f0, record(0x80), f2seq0, f3, record(0x21, 2)},
         sealedHeader(),
         nullptr,
         true},
        {"sequences 0 then 3",
         image({f2seq0, f0, f2seq3, f3, record(0x21, 2)}),
         {f2seq0, f0, record(0x80), f3, record(0x21, 2)},
         sealedHeader(),
         nullptr,
         true},
        {"sequences 1 then 3",
         image({f0, f1seq1, f2, f1seq3, f3}),
         {f0, f1seq1, f2, record(0x80), f3},
         sealedHeader(),
         nullptr,
         true},
        {"folder 5",
         image({f0, ghost, f2, f3, ""}),
         {f0, record(0x21), f2, f3, record(0x80)},
         sealedHeader(),
         "[ERROR] save: slot 1 holds folder 5, which does not exist, and was freed; the save as found is "
         "kept as ",
         true},
    };
    for (const auto& c : cases) {
        tst::TempDir own;
        path = own.file("tamro.eep");
        const std::string err = boot(c.file);
        const std::string f = file();
        EXPECT_EQ(f.substr(0, 32), c.header) << c.name;
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(slotOf(f, i), c.slots[i]) << c.name << " slot " << i;
        }
        EXPECT_EQ(f.substr(512), c.file.substr(512)) << c.name;
        if (c.line) {
            EXPECT_TRUE(has(err, std::string(c.line) + path + ".damaged.bak\n")) << c.name << "\n" << err;
        } else {
            EXPECT_FALSE(has(err, "[ERROR]")) << c.name << "\n" << err;
        }
        if (c.copy) {
            EXPECT_EQ(tst::readFile(path + ".damaged.bak"), c.file) << c.name;
        } else {
            EXPECT_FALSE(tst::fileExists(path + ".damaged.bak")) << c.name;
        }
    }
}

TEST_F(SaveFiles, KeptCopiesAreNumberedAndTakenOncePerRun) {
    std::string bad = image({record(0x00), record(0x21), record(0x42), record(0x63), ""});
    bad[savekit::slotAt(0) + 30] ^= 1;
    bad[savekit::slotAt(2) + 30] ^= 1;
    ASSERT_TRUE(tst::writeFile(path + ".damaged.bak", "older"));
    const std::string err = boot(bad);
    EXPECT_EQ(tst::readFile(path + ".damaged.bak"), "older");
    EXPECT_EQ(tst::readFile(path + ".damaged.bak2"), bad);
    EXPECT_FALSE(tst::fileExists(path + ".damaged.bak3")) << "one copy for the whole run";
    EXPECT_TRUE(has(err, "slot 0 failed its checksums and was reset; the save as found is kept as " + path +
                             ".damaged.bak2\n"));
    EXPECT_TRUE(has(err, "slot 2 failed its checksums and was reset; the save as found is kept as " + path +
                             ".damaged.bak2\n"));
}

TEST_F(SaveFiles, ARotatingWriteWithoutASpareSlotIsLoggedAndStoresNothing) {
    boot("");
    saves[4] = blank_save_data;
    saves[4].completion_bitflags = 0x01; // a second copy of folder 1 fills the spare slot
    const std::string before = file();
    save_data next = saves[0];
    next.flag_vex = 1;
    ::testing::internal::CaptureStderr();
    fileOverwriteSaveSlotWithNewSave(&saves[0], &next);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(err, "[ERROR] save: no free save slot; the change to folder 0 was not saved\n")) << err;
    EXPECT_EQ(file(), before);
    EXPECT_EQ(saves[0].flag_vex, 0);
}

TEST_F(SaveFiles, ARotatingWriteMovesTheFolderOnWithTheNextSequence) {
    const struct {
        const char* name;
        bool withOld;
        u8 oldSeq;
        u8 wantFlags;
    } cases[] = {
        {"after sequence 0", true, 0, 0x21 | 0x08},
        {"after sequence 3 wraps to 0", true, 3, 0x21},
        {"no old record starts at 0", false, 0, 0x21},
    };
    for (const auto& c : cases) {
        tst::TempDir own;
        path = own.file("tamro.eep");
        boot(std::string());
        save_data* old = fileGetSaveForFoldernum(1);
        ASSERT_NE(old, nullptr);
        fileResetSaveFlagSlot(old, c.oldSeq);
        save_data next = *old;
        next.completion_bitflags |= 0x98; // free bit and sequence are ignored
        next.flag_vex = 1;
        fileOverwriteSaveSlotWithNewSave(c.withOld ? old : nullptr, &next);
        EXPECT_EQ(saves[4].completion_bitflags, c.wantFlags) << c.name;
        EXPECT_EQ(saves[4].flag_vex, 1) << c.name;
        const std::string f = file();
        EXPECT_EQ(slotOf(f, 4), std::string(reinterpret_cast<const char*>(&saves[4]), 96)) << c.name;
        if (c.withOld) {
            EXPECT_EQ(slotOf(f, 1), record(0x80)) << c.name;
            EXPECT_EQ(fileGetSaveForFoldernum(1), &saves[4]) << c.name;
        }
    }
}

} // namespace
