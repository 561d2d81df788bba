// The save memory's calls and its backing file: bounds, write-through, files refused and
// set aside, and writes that end part-way (killed, or out of space) leaving a whole save.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "eep_test_kit.h"
#include "save/eep_file.h"
#include "save/eeprom.h"
#include "save_fixtures.h"

namespace {

using Eeprom = SaveFolder;

TEST_F(Eeprom, CallsTable) {
    const std::string old = tst::hostSave(9);
    const struct {
        const char* name;
        s32 block;
        s32 nbytes;
        bool nullBuf;
        s32 result;
        size_t fileAt; // where a write lands in the file
    } cases[] = {
        {"write then read back block 3", 3, 8, false, 0, 24},
        {"the last block, 8 bytes", 255, 8, false, 0, 2040},
        {"only the low 8 bits of the block count", 256 + 5, 16, false, 0, 40},
        {"one byte past the last block", 255, 9, false, -1, 0},
        {"a negative count", 0, -1, false, -1, 0},
        {"a null buffer", 0, 8, true, -1, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(tst::writeFile(path, old));
        restart();
        std::vector<u8> data(c.nbytes > 0 ? c.nbytes : 8);
        for (size_t i = 0; i < data.size(); i++) {
            data[i] = static_cast<u8>(0xA0 + i);
        }
        u8* buf = c.nullBuf ? nullptr : data.data();
        EXPECT_EQ(qfEepromRW(c.block, buf, c.nbytes, 1), c.result) << c.name;
        std::vector<u8> back(data.size(), 0);
        EXPECT_EQ(qfEepromRW(c.block, c.nullBuf ? nullptr : back.data(), c.nbytes, 0), c.result) << c.name;
        std::string expectFile = old;
        if (c.result == 0) {
            EXPECT_EQ(back, data) << c.name;
            memcpy(&expectFile[c.fileAt], data.data(), data.size());
        } else {
            EXPECT_EQ(back, std::vector<u8>(data.size(), 0)) << c.name << ": nothing read";
        }
        EXPECT_EQ(tst::readFile(path), expectFile) << c.name;
    }
}

TEST_F(Eeprom, MissingFileIsAFreshSaveCreatedOnFirstWrite) {
    u8 buf[32];
    memset(buf, 0x77, sizeof buf);
    ASSERT_EQ(qfEepromRW(0, buf, 32, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 32), std::string(32, '\0'));
    EXPECT_TRUE(contains(log(), "[INFO ] eeprom: no " + path + " yet (fresh save)\n"));
    EXPECT_FALSE(tst::fileExists(path));
    const u8 one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(qfEepromRW(2, const_cast<u8*>(one), 8, 1), 0);
    std::string expect(2048, '\0');
    memcpy(&expect[16], one, 8);
    EXPECT_EQ(tst::readFile(path), expect);
    EXPECT_FALSE(tst::fileExists(path + ".tmp"));
}

TEST_F(Eeprom, ASaveIsLoaded) {
    const std::string save = tst::hostSave(3);
    ASSERT_TRUE(tst::writeFile(path, save));
    u8 buf[2048];
    ASSERT_EQ(qfEepromRW(0, buf, 2048, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2048), save);
    EXPECT_TRUE(contains(log(), "[INFO ] eeprom: loaded " + path + "\n"));
}

TEST_F(Eeprom, FilesThatAreNotSavesAreMovedAsideAndKept) {
    std::string garbage(2048, '\0');
    for (size_t i = 0; i < garbage.size(); i++) {
        garbage[i] = static_cast<char>(i * 131 + 7);
    }
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"short", tst::hostSave().substr(0, 512), "(512 bytes, not 2,048 bytes)"},
        {"long", tst::hostSave() + "x", "(2049 bytes, not 2,048 bytes)"},
        {"empty", "", "(0 bytes, not 2,048 bytes)"},
        {"garbage", garbage, "(2048 bytes, no region's checksums hold)"},
    };
    for (const auto& c : cases) {
        unlink((path + ".bad.bak").c_str());
        ASSERT_TRUE(tst::writeFile(path, c.bytes));
        restart();
        u8 buf[32];
        ASSERT_EQ(qfEepromRW(0, buf, 32, 0), 0) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 32), std::string(32, '\0')) << c.name;
        const std::string l = log();
        EXPECT_TRUE(contains(l, "[ERROR] eeprom: " + path + " is not a save " + c.reason + "; moved to " +
                                    path + ".bad.bak, starting a fresh save\n"))
            << c.name << "\n"
            << l;
        EXPECT_EQ(tst::readFile(path + ".bad.bak"), c.bytes) << c.name;
        EXPECT_FALSE(tst::fileExists(path)) << c.name;
        const u8 one[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        ASSERT_EQ(qfEepromRW(1, const_cast<u8*>(one), 8, 1), 0);
        EXPECT_EQ(tst::readFile(path + ".bad.bak"), c.bytes) << c.name << ": the fresh save replaced nothing";
        EXPECT_EQ(tst::readFile(path).size(), 2048u) << c.name;
    }
}

TEST_F(Eeprom, ABlankFileIsAFreshSaveLeftInPlace) {
    const std::string blank(2048, '\0');
    ASSERT_TRUE(tst::writeFile(path, blank));
    u8 buf[2048];
    ASSERT_EQ(qfEepromRW(0, buf, 2048, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2048), blank);
    EXPECT_FALSE(contains(log(), "[ERROR]"));
    EXPECT_FALSE(tst::fileExists(path + ".bad.bak"));
    EXPECT_EQ(tst::readFile(path), blank);
}

TEST_F(Eeprom, AWriteThatCannotReachTheFileAnswersMinusOne) {
    const std::string missing = path + ".nodir/tamro.eep";
    eepTestUseFile(missing.c_str());
    u8 one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(qfEepromRW(2, one, 8, 1), -1);
    u8 back[8] = {};
    ASSERT_EQ(qfEepromRW(2, back, 8, 0), 0);
    EXPECT_EQ(memcmp(back, one, 8), 0) << "the image in memory keeps the bytes";
    EXPECT_TRUE(contains(log(), "[ERROR] eeprom: cannot write " + missing));
}

TEST_F(Eeprom, SetAsideNamesAreNeverReused) {
    ASSERT_TRUE(tst::writeFile(path + ".bad.bak", "first"));
    ASSERT_TRUE(tst::writeFile(path, "second"));
    u8 buf[8];
    ASSERT_EQ(qfEepromRW(0, buf, 8, 0), 0);
    EXPECT_EQ(tst::readFile(path + ".bad.bak"), "first");
    EXPECT_EQ(tst::readFile(path + ".bad.bak2"), "second");
}

TEST_F(Eeprom, AFileThatCannotBeMovedIsNeverWritten) {
    ASSERT_TRUE(tst::writeFile(path + ".bad.bak", "x"));
    for (int n = 2; n <= 99; n++) {
        ASSERT_TRUE(tst::writeFile(path + ".bad.bak" + std::to_string(n), "x"));
    }
    ASSERT_TRUE(tst::writeFile(path, "not a save"));
    const u8 one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(qfEepromRW(0, const_cast<u8*>(one), 8, 1), -1) << "the write did not reach the file";
    u8 back[8];
    EXPECT_EQ(qfEepromRW(0, back, 8, 0), 0);
    EXPECT_EQ(memcmp(back, one, 8), 0) << "the game plays on with the image in memory";
    EXPECT_EQ(tst::readFile(path), "not a save");
    const std::string l = log();
    EXPECT_TRUE(contains(l, "[ERROR] eeprom: " + path +
                                " is not a save (10 bytes, not 2,048 bytes) and cannot be moved aside"))
        << l;
    EXPECT_TRUE(contains(l, "[ERROR] eeprom: not writing " + path + " this run")) << l;
}

// Runs `body` in a child process and returns its wait status.
template <typename F> int inChild(F body) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

int s_killAt = -1;

void killAtMoment(int moment) {
    if (moment == s_killAt) {
        raise(SIGKILL);
    }
}

TEST_F(Eeprom, AWriterKilledAnywhereLeavesTheOldOrTheNewSave) {
    const std::string old = tst::hostSave(1);
    std::string fresh = old;
    memset(&fresh[1024], 0x5A, 8);
    const struct {
        int moment;
        const char* name;
        bool expectNew;
    } cases[] = {
        {EEP_MOMENT_TEMP_OPEN, "temporary file just created", false},
        {EEP_MOMENT_HALF_WRITTEN, "half written", false},
        {EEP_MOMENT_WRITTEN, "written, not flushed", false},
        {EEP_MOMENT_SYNCED, "flushed, not renamed", false},
        {EEP_MOMENT_RENAMED, "renamed", true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(tst::writeFile(path, old));
        restart();
        const int status = inChild([&] {
            s_killAt = c.moment;
            eepTestSetWriteHook(killAtMoment);
            const u8 block[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
            qfEepromRW(128, const_cast<u8*>(block), 8, 1);
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
        EXPECT_EQ(tst::readFile(path), c.expectNew ? fresh : old) << c.name;
    }
}

TEST_F(Eeprom, AWriteFailingForSpaceLeavesTheOldSave) {
    const std::string old = tst::hostSave(2);
    ASSERT_TRUE(tst::writeFile(path, old));
    restart();
    const int status = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit lim = {1000, 1000}; // the 2,048-byte file no longer fits
        setrlimit(RLIMIT_FSIZE, &lim);
        const u8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const s32 r = qfEepromRW(10, const_cast<u8*>(block), 8, 1);
        u8 back[8];
        qfEepromRW(10, back, 8, 0);
        _exit(r == -1 && memcmp(back, block, 8) == 0 ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "write refused, image current";
    const std::string l = log(); // the child's lines went to the same captured stream
    EXPECT_TRUE(
        contains(l, "[ERROR] eeprom: cannot write " + path + " (File too large); the previous save is kept"))
        << l;
    EXPECT_EQ(tst::readFile(path), old);
    EXPECT_FALSE(tst::fileExists(path + ".tmp"));
}

} // namespace
