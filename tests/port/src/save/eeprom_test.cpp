// The save memory's calls and its backing file: bounds, write-through, files refused and
// set aside, and writes that end part-way (killed, or out of space) leaving a whole save.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "eep_test_kit.h"
#include "process.h"
#include "save/eep_file.h"
#include "save/eeprom.h"
#include "save_fixtures.h"

namespace {

using Eeprom = SaveFolder;

// 2,048 bytes of a plain pattern (byte i is i * mul + add), not a save.
std::string patterned(unsigned mul, unsigned add) {
    // The cast keeps the low 8 bits: patterned(131, 7) begins 7, 138, 13, since 2 * 131 + 7 = 269
    // and 269 - 256 = 13.
    std::string s(2048, '\0');
    for (size_t i = 0; i < s.size(); i++) {
        s[i] = static_cast<char>(i * mul + add);
    }
    return s;
}

// Each case writes and then reads with the same arguments, so both directions must accept or
// refuse alike.
TEST_F(Eeprom, CallsTable) {
    const std::string old = tst::hostSave(9);
    const struct {
        const char* name;
        // The offset is the low 8 bits of the block times 8. For 256 + 5 = 261 that leaves block
        // 5, byte 40, so a large block number wraps around and is not refused.
        s32 block;
        // The end of the range is what is checked: block 255 starts at byte 2,040, so 8 bytes end
        // exactly at 2,048, while 9 would end at 2,049 and are refused whole.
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
        // The file is put back before the restart, so every case loads the same save and not the
        // one the previous case changed.
        ASSERT_TRUE(tst::writeFile(path, old));
        restart();
        // A negative count still needs a buffer of a valid size, so 8 bytes stand ready and must
        // stay as they are.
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
        // The whole file is compared, which also catches bytes landing outside the intended range.
        // A refused call must leave it exactly as it was.
        EXPECT_EQ(tst::readFile(path), expectFile) << c.name;
    }
}

TEST_F(Eeprom, MissingFileIsAFreshSaveCreatedOnFirstWrite) {
    u8 buf[32];
    // Filled with something other than zero, so the zeros found afterwards must have come from the
    // read.
    memset(buf, 0x77, sizeof buf);
    ASSERT_EQ(qfEepromRW(0, buf, 32, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 32), std::string(32, '\0'));
    EXPECT_TRUE(contains(log(), "[INFO ] eeprom: no " + path + " yet (fresh save)\n"));
    // Reading alone creates nothing; the file appears with the first write.
    EXPECT_FALSE(tst::fileExists(path));
    const u8 one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(qfEepromRW(2, const_cast<u8*>(one), 8, 1), 0);
    // The first write puts out the full 2,048-byte image and not just the 8 bytes given. Block 2
    // is byte 16.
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
    const std::string garbage = patterned(131, 7);
    // The long case is the pattern twice over. Length alone condemns nothing: what makes these
    // files strangers is that no region's checksums hold.
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"short", garbage.substr(0, 512), "(512 bytes, no region's checksums hold)"},
        {"long", garbage + garbage, "(4096 bytes, no region's checksums hold)"},
        {"garbage", garbage, "(2048 bytes, no region's checksums hold)"},
    };
    for (const auto& c : cases) {
        // Removes the previous case's copy; otherwise this one would be named .bad.bak2 and the
        // expected log line would not match.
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
        // The file is moved and not copied, so the path stays empty until the write below creates
        // a new save there.
        EXPECT_FALSE(tst::fileExists(path)) << c.name;
        const u8 one[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        ASSERT_EQ(qfEepromRW(1, const_cast<u8*>(one), 8, 1), 0);
        EXPECT_EQ(tst::readFile(path + ".bad.bak"), c.bytes) << c.name << ": the fresh save replaced nothing";
        EXPECT_EQ(tst::readFile(path).size(), 2048u) << c.name;
    }
}

// All zeros, or no bytes at all, hold no valid checksums either, but there is nothing in them to
// keep. They count as a fresh save and no error is logged.
TEST_F(Eeprom, ABlankFileIsAFreshSaveLeftInPlace) {
    for (const size_t size : {size_t(2048), size_t(0)}) {
        const std::string blank(size, '\0');
        ASSERT_TRUE(tst::writeFile(path, blank));
        restart();
        u8 buf[2048];
        ASSERT_EQ(qfEepromRW(0, buf, 2048, 0), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2048), std::string(2048, '\0')) << size;
        EXPECT_FALSE(contains(log(), "[ERROR]")) << size;
        EXPECT_FALSE(tst::fileExists(path + ".bad.bak")) << size;
        EXPECT_EQ(tst::readFile(path), blank) << size;
    }
}

// The save is the file's first 2,048 bytes, whatever its length: the game's own 512-byte image
// reads with zeros after it, a longer file without its tail. The file as found is kept once,
// before the first write makes it 2,048 bytes long.
TEST_F(Eeprom, SavesOfAnotherLengthAreReadAndKeptAsFoundBeforeTheyAreRewritten) {
    const std::string save = tst::hostSave(5);
    const std::string tail = patterned(7, 1);
    const struct {
        const char* name;
        std::string file;
        std::string image; // the 2,048 bytes read
    } cases[] = {
        {"the 512-byte layout alone", save.substr(0, 512), save.substr(0, 512) + std::string(1536, '\0')},
        {"bytes appended", save + tail, save},
        {"one byte appended", save + "x", save},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so every backup series starts at .resized.bak.
        tst::TempDir own;
        path = own.file("tamro.eep");
        ASSERT_TRUE(tst::writeFile(path, c.file));
        restart();
        u8 buf[2048];
        ASSERT_EQ(qfEepromRW(0, buf, 2048, 0), 0) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 2048), c.image) << c.name;
        std::string l = log();
        EXPECT_TRUE(contains(l, "[INFO ] eeprom: loaded " + path + "\n")) << c.name << "\n" << l;
        EXPECT_FALSE(contains(l, "[ERROR]")) << c.name << "\n" << l;
        EXPECT_FALSE(tst::fileExists(path + ".bad.bak")) << c.name;
        EXPECT_EQ(tst::readFile(path), c.file) << c.name << ": untouched until a write";

        const u8 one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Block 100 is byte 800. In the 512-byte case that lies past the end of the file, so the
        // write also shows that the file grows to full length.
        ASSERT_EQ(qfEepromRW(100, const_cast<u8*>(one), 8, 1), 0) << c.name;
        std::string want = c.image;
        memcpy(&want[800], one, 8);
        EXPECT_EQ(tst::readFile(path), want) << c.name;
        EXPECT_EQ(tst::readFile(path + ".resized.bak"), c.file) << c.name;
        l = log();
        EXPECT_TRUE(contains(l, "[INFO ] eeprom: " + path + " as found (" + std::to_string(c.file.size()) +
                                    " bytes) is kept as " + path + ".resized.bak before it is rewritten"))
            << c.name << "\n"
            << l;

        // The next write and the next run find a 2,048-byte save: no further copy.
        ASSERT_EQ(qfEepromRW(101, const_cast<u8*>(one), 8, 1), 0) << c.name;
        restart();
        ASSERT_EQ(qfEepromRW(102, const_cast<u8*>(one), 8, 1), 0) << c.name;
        EXPECT_FALSE(tst::fileExists(path + ".resized.bak2")) << c.name;
    }
}

// Keeping the original comes before rewriting it. With all 99 names taken the copy fails, so the
// write is refused and the file is left alone for the run.
TEST_F(Eeprom, ASaveOfAnotherLengthThatCannotBeKeptIsNotRewritten) {
    const std::string file = tst::hostSave(6).substr(0, 512);
    ASSERT_TRUE(tst::writeFile(path, file));
    ASSERT_TRUE(tst::writeFile(path + ".resized.bak", "x"));
    for (int n = 2; n <= 99; n++) {
        ASSERT_TRUE(tst::writeFile(path + ".resized.bak" + std::to_string(n), "x"));
    }
    const u8 one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(qfEepromRW(100, const_cast<u8*>(one), 8, 1), -1);
    EXPECT_EQ(tst::readFile(path), file);
    const std::string l = log();
    // The log names the last candidate tried, .bak99.
    EXPECT_TRUE(contains(l, "[ERROR] eeprom: cannot keep " + path + " as found (512 bytes) in " + path +
                                ".resized.bak99\n"))
        << l;
    EXPECT_TRUE(contains(l, "[ERROR] eeprom: not writing " + path + " this run")) << l;
}

TEST_F(Eeprom, AWriteThatCannotReachTheFileAnswersMinusOne) {
    // The folder does not exist, so neither the save nor a temporary file beside it can be
    // created.
    const std::string missing = path + ".nodir/tamro.eep";
    // restart() would select the fixture's own path, so the hook is called directly.
    eepTestUseFile(missing.c_str());
    u8 one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The answer covers only the file. The image has taken the bytes before the write to disk
    // fails, which the read below shows.
    EXPECT_EQ(qfEepromRW(2, one, 8, 1), -1);
    u8 back[8] = {};
    ASSERT_EQ(qfEepromRW(2, back, 8, 0), 0);
    EXPECT_EQ(memcmp(back, one, 8), 0) << "the image in memory keeps the bytes";
    EXPECT_TRUE(contains(log(), "[ERROR] eeprom: cannot write " + missing));
}

// The content "second" holds no valid checksums, so the read sets it aside. The occupied first
// name must be passed over and not overwritten.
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
    // The write loads the file first, finds that it is no save and that none of the 99 names is
    // free. The only way left to keep those bytes is not to write the path at all.
    EXPECT_EQ(qfEepromRW(0, const_cast<u8*>(one), 8, 1), -1) << "the write did not reach the file";
    u8 back[8];
    EXPECT_EQ(qfEepromRW(0, back, 8, 0), 0);
    EXPECT_EQ(memcmp(back, one, 8), 0) << "the game plays on with the image in memory";
    EXPECT_EQ(tst::readFile(path), "not a save");
    const std::string l = log();
    EXPECT_TRUE(
        contains(l, "[ERROR] eeprom: " + path +
                        " is not a save (10 bytes, no region's checksums hold) and cannot be moved aside"))
        << l;
    EXPECT_TRUE(contains(l, "[ERROR] eeprom: not writing " + path + " this run")) << l;
}

// A Unix socket bound at `path` (the file it leaves stays when the descriptor is closed).
bool makeSocketAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // sun_path is a small fixed array. The >= keeps one byte for the terminating zero, which the
    // copy below includes. A path that does not fit returns false, and the calling test then fails
    // at its setup.
    if (fd < 0 || path.size() >= sizeof addr.sun_path) {
        return false;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// Only a regular file is a save. A named pipe at the save's path (or anything else that is
// no file) is never opened to wait on it, never moved, never replaced: the run starts with a
// fresh save in memory and writes nothing there. A child with a time limit runs the start, so
// a start that waits on the pipe fails here instead of hanging.
TEST_F(Eeprom, WhatIsNoRegularFileAtTheSavePathIsLeftAsItIsAndNeverWaitedOn) {
    // The reason for the folder is the system's own text for EISDIR, while the pipe and the socket
    // are named by their type. The linked pipe is expected to be reported like the pipe itself, so
    // the check has to look through the link.
    const struct {
        const char* name;
        const char* why;
        mode_t type;
        bool (*make)(const std::string& at);
    } cases[] = {
        {"a named pipe", "a named pipe, not a regular file", S_IFIFO,
         [](const std::string& at) { return mkfifo(at.c_str(), 0644) == 0; }},
        {"a link to a named pipe", "a named pipe, not a regular file", S_IFIFO,
         [](const std::string& at) {
             return mkfifo((at + ".pipe").c_str(), 0644) == 0 &&
                    symlink((at + ".pipe").c_str(), at.c_str()) == 0;
         }},
        {"a socket", "a socket, not a regular file", S_IFSOCK, makeSocketAt},
        {"a folder", "Is a directory", S_IFDIR,
         [](const std::string& at) { return mkdir(at.c_str(), 0755) == 0; }},
    };
    for (const auto& c : cases) {
        tst::TempDir own;
        path = own.file("tamro.eep");
        ASSERT_TRUE(c.make(path)) << c.name;
        restart();
        // Empties the capture before the fork, so what is found later comes from the child.
        log();
        // Nothing needs capturing: the child inherits the path chosen by restart(). The parent
        // itself never reads the save here, so it cannot get stuck.
        const int played = tst::runForked([] {
            u8 buf[32];
            memset(buf, 0x77, sizeof buf);
            const bool fresh = qfEepromRW(0, buf, 32, 0) == 0 && buf[0] == 0 && buf[31] == 0;
            const u8 one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            const bool refused = qfEepromRW(4, const_cast<u8*>(one), 8, 1) == -1;
            u8 back[8] = {};
            const bool kept = qfEepromRW(4, back, 8, 0) == 0 && memcmp(back, one, 8) == 0;
            // The three results become one exit code: a blank image was read, the write answered
            // -1, and the bytes written are still readable from memory.
            return fresh && refused && kept ? 0 : 1;
        });
        EXPECT_EQ(played, 0) << c.name << ": a fresh save in memory, nothing written (-1: it waited)";
        const std::string l = log(); // the child's lines went to the same captured stream
        EXPECT_TRUE(contains(l, "[ERROR] eeprom: " + path + " cannot be read (" + c.why +
                                    "); it is left as it is and the save is kept in memory this run\n"))
            << c.name << "\n"
            << l;
        EXPECT_TRUE(contains(l, "[ERROR] eeprom: not writing " + path + " this run")) << c.name << "\n" << l;
        // stat() follows links, so the linked pipe is compared as S_IFIFO like the plain one.
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name << ": still there, not replaced";
        EXPECT_FALSE(tst::fileExists(path + ".bad.bak")) << c.name;
        // lstat() looks at the entry itself and would find even a link that leads nowhere.
        struct stat none;
        EXPECT_NE(lstat((path + ".bad.bak").c_str(), &none), 0) << c.name << ": not moved aside";
        EXPECT_NE(lstat((path + ".tmp").c_str(), &none), 0) << c.name;
    }
}

// A save behind a symbolic link (a synced folder, say) stays linked: every write replaces the
// file the link names, through a temporary file in that file's folder.
TEST_F(Eeprom, ALinkedSaveStaysLinkedAndItsFileTakesTheWrites) {
    const std::string save = tst::hostSave(4);
    const std::string garbage = patterned(131, 7);
    const struct {
        const char* name;
        bool relative;
        bool twoLinks;     // a link to a link
        const char* found; // the linked file's bytes at start (null: not made yet)
        bool setAside;     // not a save: kept whole beside it, then a fresh save
    } cases[] = {
        {"absolute link", false, false, "save", false},
        {"relative link", true, false, "save", false},
        {"a link to a link", false, true, "save", false},
        {"link to a file not made yet", false, false, nullptr, false},
        {"link to a file that is not a save", false, false, "garbage", true},
    };
    for (const auto& c : cases) {
        tst::TempDir own;
        ASSERT_EQ(mkdir(own.file("data").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(own.file("synced").c_str(), 0755), 0);
        // The linked file has another name and another folder than the link, so a backup or
        // temporary file made beside the wrong one shows up.
        const std::string target = own.file("synced/quill.eep");
        path = own.file("data/tamro.eep");
        const std::string start = c.found == nullptr ? "" : std::string(c.found) == "save" ? save : garbage;
        if (c.found) {
            ASSERT_TRUE(tst::writeFile(target, start));
        }
        // A relative link is resolved from the folder that holds it, here data, and not from the
        // working directory. That is why it begins with ../synced.
        std::string first = c.relative ? "../synced/quill.eep" : target;
        if (c.twoLinks) {
            ASSERT_EQ(symlink(target.c_str(), own.file("synced/hop").c_str()), 0);
            first = own.file("synced/hop");
        }
        ASSERT_EQ(symlink(first.c_str(), path.c_str()), 0) << c.name;
        restart();
        const u8 one[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // This one call both loads the save and writes it. googletest evaluates the streamed log()
        // only on failure; otherwise it would drain the line that the set-aside case looks for
        // further down.
        ASSERT_EQ(qfEepromRW(100, const_cast<u8*>(one), 8, 1), 0) << c.name << "\n" << log();
        std::string want = c.found && !c.setAside ? save : std::string(2048, '\0');
        memcpy(&want[800], one, 8);
        struct stat st;
        // lstat() is needed, since stat() would report the linked file. Renaming a temporary file
        // over the path itself would have replaced the link with a regular file.
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name << ": the link is still a link";
        EXPECT_EQ(tst::readFile(target), want) << c.name;
        EXPECT_FALSE(tst::fileExists(target + ".tmp")) << c.name;
        EXPECT_FALSE(tst::fileExists(path + ".tmp")) << c.name;
        if (c.setAside) {
            // The backup is named after the linked file and lies beside it, not beside the link.
            EXPECT_EQ(tst::readFile(target + ".bad.bak"), garbage) << c.name;
            EXPECT_TRUE(contains(log(), "; moved to " + target + ".bad.bak, starting a fresh save"))
                << c.name;
        }
    }
}

// Runs `body` in a child process and returns its wait status.
template <typename F> int inChild(F body) {
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        // _exit() skips exit handlers and destructors, so the child cannot run the test program's
        // clean-up, such as removing the temporary folder the parent still uses.
        _exit(0);
    }
    // The raw status is returned, not an exit code, because callers need to tell death by a signal
    // from a normal exit.
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Set only in the child, after the fork, so the parent's copy stays at -1.
int s_killAt = -1;

void killAtMoment(int moment) {
    if (moment == s_killAt) {
        // SIGKILL cannot be caught, so the writer gets no chance to clean up or finish: what is on
        // disk at that moment is what the parent finds.
        raise(SIGKILL);
    }
}

TEST_F(Eeprom, AWriterKilledAnywhereLeavesTheOldOrTheNewSave) {
    const std::string old = tst::hostSave(1);
    // Block 128 is byte 1,024, where the child writes its eight 0x5A bytes.
    std::string fresh = old;
    memset(&fresh[1024], 0x5A, 8);
    const struct {
        int moment;
        const char* name;
        // The rename is the switching point: up to it the path names the old file, after it the
        // complete new one. No moment may show a mixture.
        bool expectNew;
    } cases[] = {
        {EEP_MOMENT_TEMP_OPEN, "temporary file just created", false},
        {EEP_MOMENT_HALF_WRITTEN, "half written", false},
        {EEP_MOMENT_WRITTEN, "written, not flushed", false},
        {EEP_MOMENT_SYNCED, "flushed, not renamed", false},
        {EEP_MOMENT_RENAMED, "renamed", true},
    };
    for (const auto& c : cases) {
        // Restores the old save for each case. A writer killed before the rename removes nothing,
        // so the next one starts with whatever temporary file was left and must cope with it.
        ASSERT_TRUE(tst::writeFile(path, old));
        restart();
        const int status = inChild([&] {
            s_killAt = c.moment;
            eepTestSetWriteHook(killAtMoment);
            const u8 block[8] = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
            qfEepromRW(128, const_cast<u8*>(block), 8, 1);
        });
        // Guards against an empty pass: if the chosen moment were never reached, the child would
        // exit normally with 0 and the case would fail here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
        EXPECT_EQ(tst::readFile(path), c.expectNew ? fresh : old) << c.name;
    }
}

TEST_F(Eeprom, AWriteFailingForSpaceLeavesTheOldSave) {
    const std::string old = tst::hostSave(2);
    ASSERT_TRUE(tst::writeFile(path, old));
    restart();
    const int status = inChild([&] {
        // Left at its default, SIGXFSZ would kill the child, and the WIFEXITED check below would
        // fail. Ignored, the write returns EFBIG, the "File too large" of the log line.
        signal(SIGXFSZ, SIG_IGN);
        // The limit holds for every file the child writes, including the one googletest captures
        // standard error in, so the child's log has to stay short as well.
        const rlimit lim = {1000, 1000}; // the 2,048-byte file no longer fits
        setrlimit(RLIMIT_FSIZE, &lim);
        const u8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const s32 r = qfEepromRW(10, const_cast<u8*>(block), 8, 1);
        u8 back[8];
        qfEepromRW(10, back, 8, 0);
        // Exits from inside the body to hand back the verdict, as inChild() itself would end with
        // 0.
        _exit(r == -1 && memcmp(back, block, 8) == 0 ? 0 : 1);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "write refused, image current";
    const std::string l = log(); // the child's lines went to the same captured stream
    EXPECT_TRUE(
        contains(l, "[ERROR] eeprom: cannot write " + path + " (File too large); the previous save is kept"))
        << l;
    EXPECT_EQ(tst::readFile(path), old);
    // A failed write, unlike a killed one, goes on running and has to remove its partial temporary
    // file.
    EXPECT_FALSE(tst::fileExists(path + ".tmp"));
}

} // namespace
