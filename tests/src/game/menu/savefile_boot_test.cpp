// The boot check over crafted images: the bytes it leaves in the file, the copy of the file
// as found that it keeps before repairing, and the lines it logs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "save/eep_file.h"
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
        // Sequences one apart: an interrupted rotating write, settled without a copy.
        {"sequences 3 then 0",
         image({f0, f2seq3, f2seq0, f3, record(0x21, 2)}),
         {f0, record(0x80), f2seq0, f3, record(0x21, 2)},
         sealedHeader(),
         nullptr,
         false},
        {"sequences 0 then 3",
         image({f2seq0, f0, f2seq3, f3, record(0x21, 2)}),
         {f2seq0, f0, record(0x80), f3, record(0x21, 2)},
         sealedHeader(),
         nullptr,
         false},
        // Any other pair is damage like the rest: logged at the same level, the file kept.
        {"sequences 1 then 3",
         image({f0, f1seq1, f2, f1seq3, f3}),
         {f0, f1seq1, f2, record(0x80), f3},
         sealedHeader(),
         "[ERROR] save: slot 3 held an older copy of folder 1 and was freed; the save as found is kept as ",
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

// With every backup name of the series taken, a damaged save is repaired in memory only: the
// file stays as found for this run rather than being repaired without a copy.
TEST_F(SaveFiles, AFullBackupSeriesLeavesTheDamagedFileAsFound) {
    ASSERT_TRUE(tst::writeFile(path + ".damaged.bak", "old"));
    for (int n = 2; n <= 99; n++) {
        ASSERT_TRUE(tst::writeFile(path + ".damaged.bak" + std::to_string(n), "old"));
    }
    std::string bad = image({record(0x00, 1), record(0x21, 2), record(0x42, 3), record(0x63, 4), ""});
    bad[savekit::slotAt(1) + 40] ^= 0x10;
    const std::string err = boot(bad);
    EXPECT_TRUE(
        has(err, "[ERROR] save: slot 1 failed its checksums and was reset; no copy of the save as found "
                 "could be made (" +
                     path +
                     ".damaged.bak99), so the file is left as it is and the repair holds for "
                     "this run only\n"))
        << err;
    EXPECT_TRUE(has(err, "[ERROR] eeprom: not writing " + path + " this run")) << err;
    EXPECT_FALSE(has(err, "nowhere")) << err;
    EXPECT_EQ(file(), bad);
    EXPECT_EQ(tst::readFile(path + ".damaged.bak99"), "old");
    // The run goes on with the repaired folders in memory.
    ASSERT_NE(fileGetSaveForFoldernum(1), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fileGetSaveForFoldernum(1)), 96), record(0x21));
    save_data next = *fileGetSaveForFoldernum(2);
    next.flag_vex = 1;
    fileOverwriteSaveSlotWithNewSave(fileGetSaveForFoldernum(2), &next);
    EXPECT_EQ(fileGetSaveForFoldernum(2)->flag_vex, 1);
    EXPECT_EQ(file(), bad);
}

// The game's own 512-byte image, and a 2,048-byte save with more bytes after it: both load
// with their folders and best times. The times are written by hand into the layout: folder 0,
// stage 0, difficulty 0 at record bytes 18-19 (0x55, 0x40: 0x155 = 341); folder 1, stage 0,
// difficulty 1 at bit 200, record bytes 43-44 (0x0F, 0xC0: 0x03F = 63).
TEST_F(SaveFiles, SavesOfOtherLengthsLoadWithTheirTimes) {
    auto timed = [](uint8_t flags, size_t a, uint8_t va, size_t b, uint8_t vb) {
        std::string r = savekit::blankRecord();
        r[8] = static_cast<char>(flags);
        r[a] = static_cast<char>(va);
        r[b] = static_cast<char>(vb);
        savekit::seal(r, 0, 96);
        return r;
    };
    const std::string f0 = timed(0x00, 18, 0x55, 19, 0x40), f1 = timed(0x21, 43, 0x0F, 44, 0xC0);
    const std::string full = image({f0, f1, record(0x42), record(0x63), ""});
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"512 bytes", full.substr(0, 512)},
        {"4,096 bytes", full + std::string(2048, '\x5A')},
    };
    for (const auto& c : cases) {
        tst::TempDir own;
        path = own.file("tamro.eep");
        const std::string err = boot(c.file);
        EXPECT_FALSE(has(err, "[ERROR]")) << c.name << "\n" << err;
        ASSERT_NE(fileGetSaveForFoldernum(0), nullptr) << c.name;
        ASSERT_NE(fileGetSaveForFoldernum(1), nullptr) << c.name;
        EXPECT_EQ(fileGetTimeBits(fileGetSaveForFoldernum(0), 0, 0), 341) << c.name;
        EXPECT_EQ(fileGetTimeBits(fileGetSaveForFoldernum(1), 0, 1), 63) << c.name;
        EXPECT_EQ(file(), c.file) << c.name << ": nothing needed writing";
        EXPECT_FALSE(tst::fileExists(path + ".bad.bak")) << c.name;
        EXPECT_FALSE(tst::fileExists(path + ".damaged.bak")) << c.name;
    }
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

// A rotating write is two writes of the file: the new copy into the spare slot, then the old
// slot freed. The run is killed at every moment of either; the next start finds the folder
// with its old or its new record (never without one) and settles a second copy without
// keeping a copy of the file each time.
int s_writes = 0;
int s_killWrite = 0;
int s_killMoment = 0;

void killAtMoment(int moment) {
    if (moment == EEP_MOMENT_TEMP_OPEN) {
        s_writes++;
    }
    if (s_writes == s_killWrite && moment == s_killMoment) {
        raise(SIGKILL);
    }
}

TEST_F(SaveFiles, ARotatingWriteKilledAnywhereKeepsTheFolderAndNoCopyPilesUp) {
    boot(std::string());
    save_data* f1 = fileGetSaveForFoldernum(1);
    ASSERT_NE(f1, nullptr);
    f1->times[0] = 0x55; // progress: the old record is not a blank one
    f1->times[1] = 0x40;
    ASSERT_EQ(fileWriteSave(f1), 0);
    const std::string before = file();
    for (int write = 1; write <= 2; write++) {
        for (int moment = EEP_MOMENT_TEMP_OPEN; moment <= EEP_MOMENT_RENAMED; moment++) {
            const std::string name = "write " + std::to_string(write) + " moment " + std::to_string(moment);
            boot(before);
            fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                s_writes = 0;
                s_killWrite = write;
                s_killMoment = moment;
                eepTestSetWriteHook(killAtMoment);
                save_data next = *fileGetSaveForFoldernum(1);
                next.flag_vex = 1;
                fileOverwriteSaveSlotWithNewSave(fileGetSaveForFoldernum(1), &next);
                _exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name;

            const std::string err = boot("");
            const bool wantNew = write == 2 || moment == EEP_MOMENT_RENAMED;
            const save_data* kept = fileGetSaveForFoldernum(1);
            ASSERT_NE(kept, nullptr) << name;
            EXPECT_EQ(kept->times[0], 0x55) << name << ": the folder's progress is there";
            EXPECT_EQ(kept->times[1], 0x40) << name;
            EXPECT_EQ(kept->flag_vex, wantNew ? 1 : 0) << name;
            int copies = 0;
            for (int i = 0; i < 5; i++) {
                copies += !fileGetSaveFlagDoReset(&saves[i]) && fileGetSaveFolder(&saves[i]) == 1 ? 1 : 0;
            }
            EXPECT_EQ(copies, 1) << name;
            EXPECT_FALSE(has(err, "[ERROR]")) << name << "\n" << err;
            EXPECT_FALSE(tst::fileExists(path + ".damaged.bak")) << name << ": no copy at this start";
        }
    }
}

// The first start makes the save: the header, and folders 0-3 in slots 0-3. It is killed at
// every moment of every write it makes, from no file and from a blank one; the next start
// finds no save or a whole one, never a half-made save that it would report as damaged.
TEST_F(SaveFiles, AFirstStartKilledAnywhereLeavesNoHalfMadeSave) {
    const struct {
        const char* name;
        std::string found;
    } starts[] = {{"no file", ""}, {"a blank file", std::string(2048, '\0')}};
    for (const auto& st : starts) {
        {
            tst::TempDir own;
            path = own.file("tamro.eep");
            s_writes = 0;
            s_killWrite = 0; // count only
            eepTestSetWriteHook(killAtMoment);
            boot(st.found);
            eepTestSetWriteHook(nullptr);
        }
        const int writes = s_writes;
        ASSERT_GE(writes, 1) << st.name;
        for (int write = 1; write <= writes; write++) {
            for (int moment = EEP_MOMENT_TEMP_OPEN; moment <= EEP_MOMENT_RENAMED; moment++) {
                const std::string name = std::string(st.name) + ", write " + std::to_string(write) +
                                         " moment " + std::to_string(moment);
                tst::TempDir own;
                path = own.file("tamro.eep");
                if (!st.found.empty()) {
                    ASSERT_TRUE(tst::writeFile(path, st.found));
                }
                fflush(nullptr);
                const pid_t pid = fork();
                if (pid == 0) {
                    use();
                    s_writes = 0;
                    s_killWrite = write;
                    s_killMoment = moment;
                    eepTestSetWriteHook(killAtMoment);
                    fileValidateSaves();
                    _exit(0);
                }
                int status = 0;
                waitpid(pid, &status, 0);
                ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name;

                const std::string err = boot("");
                EXPECT_FALSE(has(err, "[ERROR]")) << name << "\n" << err;
                EXPECT_FALSE(tst::fileExists(path + ".damaged.bak")) << name;
                EXPECT_TRUE(file().substr(0, 512) == freshResult().substr(0, 512)) << name;
            }
        }
    }
}

} // namespace
