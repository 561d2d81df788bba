// Foreign files at the save's path: saves in the console's byte order and memory-card dumps
// are converted once, with the original kept under a backup name that replaces nothing.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>

#include "eep_test_kit.h"
#include "process.h"
#include "save/eep_import.h"
#include "save/eeprom.h"
#include "save_fixtures.h"

namespace {

using Import = SaveFolder;

// Blocks are 8 bytes long, so the defaults (block 0, 2,048 bytes) cover the whole save. The first
// call after eepTestUseFile() or restart() is also what loads the file, and with it runs any
// import, so the tests put their file in place before calling this. The result code is dropped:
// the string starts as zeros, and a refused read shows up as zeros.
std::string readAll(s32 block = 0, s32 n = 2048) {
    std::string out(static_cast<size_t>(n), '\0');
    qfEepromRW(block, reinterpret_cast<u8*>(&out[0]), n, 0);
    return out;
}

// The conversion runs through the ordinary load, started by the first readAll(), not by calling
// the importer.
TEST_F(Import, ConsoleOrderSaveIsConvertedOnceAndBackedUp) {
    const std::string host = tst::hostSave(6);
    const std::string console = tst::consoleOrderSave(host);
    ASSERT_TRUE(tst::writeFile(path, console));
    EXPECT_EQ(readAll(), host);
    EXPECT_EQ(tst::readFile(path), host);
    EXPECT_EQ(tst::readFile(path + ".emulator.bak"), console);
    EXPECT_FALSE(tst::fileExists(path + ".tmp"));
    EXPECT_TRUE(contains(log(), "[INFO ] eep: imported emulator save (6 regions converted, backup " + path +
                                    ".emulator.bak)\n"));
    // Without the restart the second read would come from the image in memory and prove nothing
    // about the file. The converted file must now be recognised as host order; a second conversion
    // would swap it back and leave a .bak2.
    restart();
    EXPECT_EQ(readAll(), host);
    EXPECT_FALSE(contains(log(), "eep: imported")) << "left alone on the next start";
    EXPECT_FALSE(tst::fileExists(path + ".emulator.bak2"));
}

// Calls the importer directly, so its result can be checked: the number of regions converted, 6
// for a whole save.
TEST_F(Import, ASecondConversionTakesTheNextBackupName) {
    ASSERT_TRUE(tst::writeFile(path + ".emulator.bak", "earlier backup"));
    const std::string console = tst::consoleOrderSave(tst::hostSave(7));
    ASSERT_TRUE(tst::writeFile(path, console));
    EXPECT_EQ(qfEepImportEmulatorSave(path.c_str()), 6);
    EXPECT_EQ(tst::readFile(path + ".emulator.bak"), "earlier backup");
    EXPECT_EQ(tst::readFile(path + ".emulator.bak2"), console);
}

TEST_F(Import, NoFreeBackupNameRefusesTheConversionAndTheFileIsNeverWritten) {
    ASSERT_TRUE(tst::writeFile(path + ".emulator.bak", "b"));
    // The series runs .bak, .bak2, .bak3 and on to .bak99, with no .bak1, so the loop starts at 2
    // and 99 files fill it.
    for (int n = 2; n <= 99; n++) {
        ASSERT_TRUE(tst::writeFile(path + ".emulator.bak" + std::to_string(n), "b"));
    }
    const std::string console = tst::consoleOrderSave(tst::hostSave(8));
    ASSERT_TRUE(tst::writeFile(path, console));
    const u8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // This write is the first access, so it loads the file and attempts the import before storing
    // anything. The import is refused, and from then on the file may not be replaced, hence -1.
    EXPECT_EQ(qfEepromRW(0, const_cast<u8*>(block), 8, 1), -1) << "the write is kept in memory only";
    // log() empties the capture, so its text is held in a variable when it is both searched and
    // printed.
    const std::string l = log();
    EXPECT_TRUE(
        contains(l, "[ERROR] eep: cannot write backup " + path + ".emulator.bak99; save left unconverted\n"))
        << l;
    EXPECT_EQ(tst::readFile(path), console);
    EXPECT_EQ(tst::readFile(path + ".emulator.bak99"), "b");
}

// A foreign save whose backup cannot be made (every name of its series taken) is left as it
// is for the run, and the run plays on with the save it holds: the progress is in memory, not
// set aside as a stranger's file. The next start finds the file again and tries again.
TEST_F(Import, AForeignSaveWithoutRoomForItsBackupIsLeftAndPlayedFromMemory) {
    const std::string host = tst::hostSave(4);
    const std::string console = tst::consoleOrderSave(host);
    // Note 0 starts at page 6, page 6 leads to page 8, and the link value 1 ends the chain. The
    // pages carry bytes 0 to 255 and 256 to 511 of the console-order save, so the dump supplies
    // 512 bytes in all.
    const std::string dump = tst::DexDriveBuilder()
                                 .gameNote(0, 6)
                                 .link(6, 8)
                                 .link(8, 1)
                                 .page(6, console.substr(0, 256))
                                 .page(8, console.substr(256, 256))
                                 .bytes();
    // Both kinds of foreign file go through the same steps. They differ in the word in the
    // backup's name and in the end of the error line.
    const struct {
        const char* name;
        std::string file;
        const char* kind;
        const char* line;
    } cases[] = {
        {"console-order save", console, "emulator", "; save left unconverted\n"},
        {"memory-card dump", dump, "dexdrive", "; DexDrive save left unconverted\n"},
    };
    for (const auto& c : cases) {
        // Each case gets a folder of its own, so the names filled for one kind cannot affect the
        // other. The fixture's path is pointed there too, because restart() reads it.
        tst::TempDir own;
        path = own.file("tamro.eep");
        eepTestUseFile(path.c_str());
        const std::string series = path + "." + c.kind + ".bak";
        ASSERT_TRUE(tst::writeFile(series, "b"));
        for (int n = 2; n <= 99; n++) {
            ASSERT_TRUE(tst::writeFile(series + std::to_string(n), "b"));
        }
        ASSERT_TRUE(tst::writeFile(path, c.file));
        // Drops what was logged so far, so the checks below see only this case's lines.
        log();
        const std::string& want = host; // the save it holds, in this program's byte order
        // The full 2,048 bytes are compared, although the dump holds only 512 of them; the
        // remainder has to match what hostSave() has there. EXPECT_TRUE keeps a mismatch from
        // printing two binary strings.
        EXPECT_TRUE(readAll() == want) << c.name << ": the save it holds is played";
        const u8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Block 200 is byte 1,600, beyond the 512 bytes a dump carries. The call answers -1
        // because nothing reached the disk, yet the next read must return the new bytes from
        // memory.
        EXPECT_EQ(qfEepromRW(200, const_cast<u8*>(block), 8, 1), -1) << c.name;
        EXPECT_EQ(readAll(200, 8), std::string(reinterpret_cast<const char*>(block), 8)) << c.name;
        EXPECT_TRUE(tst::readFile(path) == c.file) << c.name << ": left as it was";
        std::string l = log();
        EXPECT_TRUE(contains(l, "[ERROR] eep: cannot write backup " + series + "99" + c.line))
            << c.name << "\n"
            << l;
        EXPECT_TRUE(contains(l, "progress is kept in memory only")) << c.name << "\n" << l;
        // Either text would mean the loader had gone on to treat the file as a stranger's and
        // moved it aside, taking the player's save away from its path.
        EXPECT_FALSE(contains(l, "is not a save")) << c.name << "\n" << l;
        EXPECT_FALSE(contains(l, "bad.bak")) << c.name << "\n" << l;
        EXPECT_FALSE(tst::fileExists(path + ".bad.bak")) << c.name;
        // A dump is handled in two stages, extraction and then conversion. With the first one
        // refused, the second must not touch the disk either. For the other case .emulator.bak is
        // one of the names filled above, so the check would make no sense there.
        if (std::string(c.kind) == "dexdrive") {
            EXPECT_FALSE(tst::fileExists(path + ".emulator.bak")) << c.name << ": nothing converted on disk";
        }

        // The next start finds it again; with a name free it is converted.
        restart();
        EXPECT_TRUE(readAll() == want) << c.name << ": the save it holds is played";
        l = log();
        EXPECT_TRUE(contains(l, "[ERROR] eep: cannot write backup " + series + "99")) << c.name << "\n" << l;
        // A name in the middle is freed, not the last one: the search has to take the first free
        // name, here 50, and not continue from the highest number in use.
        ASSERT_EQ(unlink((series + "50").c_str()), 0);
        restart();
        EXPECT_TRUE(readAll() == want) << c.name << ": the save it holds is played";
        EXPECT_TRUE(tst::readFile(series + "50") == c.file) << c.name;
        EXPECT_TRUE(tst::readFile(path) == want) << c.name << ": converted";
    }
}

// The same with a disk too full for the dump's backup (a file size limit stands in for it):
// the backup falls short and is removed, the dump stays, its save plays from memory.
TEST_F(Import, ADumpWhoseBackupRunsOutOfSpaceIsLeftAndPlayedFromMemory) {
    const std::string host = tst::hostSave(5);
    const std::string console = tst::consoleOrderSave(host);
    const std::string dump = tst::DexDriveBuilder()
                                 .gameNote(3, 9)
                                 .link(9, 5)
                                 .link(5, 1)
                                 .page(9, console.substr(0, 256))
                                 .page(5, console.substr(256, 256))
                                 .bytes();
    ASSERT_TRUE(tst::writeFile(path, dump));
    // The limit is set in a child process because lowering the hard limit cannot be undone by an
    // ordinary user, and the other tests need to write freely.
    const int played = tst::runForked([&] {
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write
        // falls short or fails with an error, which is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // 8,192 bytes leave room for a 2,048-byte save, while a dump is more than 36,000 bytes
        // long, so only the backup copy can hit the limit.
        const rlimit lim = {8192, 8192}; // room for a save, not for the dump's copy
        setrlimit(RLIMIT_FSIZE, &lim);
        const bool asHeld = readAll() == host;
        const u8 block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const bool refused = qfEepromRW(200, const_cast<u8*>(block), 8, 1) == -1;
        return asHeld && refused ? 0 : 1;
    });
    EXPECT_EQ(played, 0) << "the save plays from memory and nothing is written";
    const std::string l = log(); // the child's lines went to the same captured stream
    EXPECT_TRUE(contains(l, "[ERROR] eep: short write on backup " + path +
                                ".dexdrive.bak; DexDrive save left unconverted\n"))
        << l;
    EXPECT_FALSE(contains(l, "bad.bak")) << l;
    EXPECT_TRUE(tst::readFile(path) == dump);
    EXPECT_FALSE(tst::fileExists(path + ".dexdrive.bak"));
    EXPECT_FALSE(tst::fileExists(path + ".bad.bak"));
}

// The importer answers 0 whenever it converts nothing: for a save already in host order, for one
// that is a single byte short of 2,048, and for a path with no file.
TEST_F(Import, HostOrderAndShortFilesAreLeftAlone) {
    const std::string host = tst::hostSave(2);
    ASSERT_TRUE(tst::writeFile(path, host));
    EXPECT_EQ(qfEepImportEmulatorSave(path.c_str()), 0);
    ASSERT_TRUE(tst::writeFile(path, tst::consoleOrderSave(host).substr(0, 2047)));
    EXPECT_EQ(qfEepImportEmulatorSave(path.c_str()), 0);
    EXPECT_EQ(qfEepImportEmulatorSave(dir.file("missing").c_str()), 0);
    EXPECT_FALSE(tst::fileExists(path + ".emulator.bak"));
}

TEST_F(Import, DexDriveDumpIsExtractedThenConverted) {
    const std::string host = tst::hostSave(3);
    const std::string console = tst::consoleOrderSave(host);
    const uint8_t otherTag[4] = {1, 2, 3, 4};
    // Another game's note sits in slot 0 and the wanted one in slot 2, so the notes must be
    // searched by their tag. The wanted note's pages are 7 and 9, which are not neighbours, so the
    // links must be followed too.
    const std::string dump = tst::DexDriveBuilder()
                                 .note(0, otherTag, 5)
                                 .gameNote(2, 7)
                                 .link(7, 9)
                                 .link(9, 1)
                                 .page(7, console.substr(0, 256))
                                 .page(9, console.substr(256, 256))
                                 .bytes();
    ASSERT_TRUE(tst::writeFile(path, dump));
    // One load does both stages: the dump is replaced by the console-order save, which is then
    // converted in place.
    EXPECT_EQ(readAll(), host);
    EXPECT_EQ(tst::readFile(path), host);
    EXPECT_EQ(tst::readFile(path + ".dexdrive.bak"), dump);
    // This backup holds the state between the stages, the extracted save, and not the dump.
    EXPECT_EQ(tst::readFile(path + ".emulator.bak"), console);
    const std::string l = log();
    EXPECT_TRUE(contains(l, "[INFO ] eep: extracted Quillfern save from DexDrive dump (backup " + path +
                                ".dexdrive.bak)\n"))
        << l;
    EXPECT_TRUE(contains(l, "eep: imported emulator save (6 regions converted"));
}

TEST_F(Import, UnusableDexDriveDumpsAreLeftUntouched) {
    const std::string page(256, 'p');
    // The dumps fail in turn because: the file is one byte short of a full pak; the note starts at
    // page 4, below the first usable page 5, and so does not count as a note; the chain is one
    // page long; it leads to page 128, where 32 KB of 256-byte pages ends at 127; it has three
    // pages; it leads to page 3.
    const struct {
        const char* reason;
        std::string dump;
    } cases[] = {
        {"truncated (no full 32 KB pak)",
         tst::DexDriveBuilder().gameNote(0, 5).link(5, 6).link(6, 1).bytes().substr(0, 36927)},
        {"no Quillfern note in the pak", tst::DexDriveBuilder().gameNote(0, 4).link(4, 6).link(6, 1).bytes()},
        {"Quillfern note is not 2 pages",
         tst::DexDriveBuilder().gameNote(1, 5).link(5, 1).page(5, page).bytes()},
        {"bad inode chain", tst::DexDriveBuilder().gameNote(0, 5).link(5, 128).bytes()},
        {"bad inode chain", tst::DexDriveBuilder().gameNote(0, 5).link(5, 6).link(6, 7).link(7, 1).bytes()},
        {"bad inode chain", tst::DexDriveBuilder().gameNote(0, 5).link(5, 3).bytes()},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(tst::writeFile(path, c.dump));
        // The result is 0 here as well, the same as for a file that is no dump, so the reason can
        // only be told from the log.
        EXPECT_EQ(qfEepImportDexDriveSave(path.c_str()), 0) << c.reason;
        const std::string l = log();
        EXPECT_TRUE(contains(l, "[ERROR] eep: " + path + " looks like a DexDrive dump but is unusable (" +
                                    c.reason + "); left untouched\n"))
            << l;
        EXPECT_EQ(tst::readFile(path), c.dump) << c.reason;
        EXPECT_FALSE(tst::fileExists(path + ".dexdrive.bak")) << c.reason;
    }
}

// At start the dump gets one account of what became of it, not "left untouched" followed by
// "not a save ... moved".
TEST_F(Import, AnUnusableDumpEndsUpSetAsideWholeWithOneAccount) {
    // The same one-page note as in the table above, but met by the loader. Called alone, the
    // importer leaves the file in place; at a start the file is moved to .bad.bak and a blank save
    // takes over.
    const std::string dump = tst::DexDriveBuilder().gameNote(0, 5).link(5, 1).bytes();
    ASSERT_TRUE(tst::writeFile(path, dump));
    EXPECT_EQ(readAll(0, 32), std::string(32, '\0'));
    EXPECT_EQ(tst::readFile(path + ".bad.bak"), dump);
    const std::string l = log();
    EXPECT_TRUE(
        contains(l, "[ERROR] eep: " + path +
                        " looks like a DexDrive dump but is unusable (Quillfern note is not 2 pages); "
                        "moved to " +
                        path + ".bad.bak, starting a fresh save\n"))
        << l;
    EXPECT_FALSE(contains(l, "left untouched")) << l;
    EXPECT_FALSE(contains(l, "is not a save")) << l;
}

} // namespace
