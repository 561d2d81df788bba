// Cartridge files by name: sizes from the table, loads into banks and buffers, background
// reads, and what a stage reset forgets. The region's table carries no file rows, so each
// test writes a few rows of its own over a synthetic cartridge.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cart/romdata.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/file/ob.h"
#include "region.h"

using ::testing::HasSubstr;

namespace {

// Makes repeatable text: the same length and seed give the same bytes. The top two bits of each
// step pick one of four letters, so the text packs to well under its length and a test can tell
// the cartridge size from the inflated size.
std::string content(size_t n, u32 seed) {
    std::string s(n, '\0');
    u32 x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = "ACGT"[x >> 30];
    }
    return s;
}

// The file functions take a plain char pointer. The cast is for string literals, so it suits only
// calls that read the name.
char* name(const char* s) {
    return const_cast<char*>(s);
}

// Rows 1 to 6 of the table over a cartridge that holds them, mapped, with console memory,
// the banks and the table's sizes set up as the boot leaves them.
struct World {
    // Rows start at 1 because 0 is the answer for a name that isn't in the table. The closing row
    // 6 has no name; its address marks where row 5 ends.
    enum Row { kTextE = 1, kTextJ, kBg, kBgGone, kBig, kEnd };

    tst::DataFolder folder;
    std::string textE = content(3000, 1);
    std::string textJ = content(3001, 2);
    std::string bg = content(0x400, 3);
    std::string big = content(100000, 4);
    u32 placed[8] = {}; // image offsets where rows 1 to 6 were put
    // The order of the members matters: building the cartridge calls place, which reads the four
    // texts and fills placed, so all of these must be declared above it. Declared later, placed
    // would be cleared again after place had filled it.
    tst::MappedCartridge cart{folder, [this](tst::CartridgeBuilder& c) { place(c); }};
    std::string& image = cart.image; // the cartridge as the test built it

    // By now the table rows are written and the cartridge is mapped. obInit has to come after
    // that, since it derives each file's size from the rows.
    World() {
        tst::setUpMemoryBanks();
        obInit();
    }

    void place(tst::CartridgeBuilder& c) {
        u32 at = 0x100000;
        // Writes one table row and, if there are bytes, stores them and moves on. Without bytes
        // the position stays, so the next row gets the same address: bg_gone starts where PbigZ
        // starts and its size comes out as 0.
        const auto put = [&](int row, const char* n, const std::string* bytes, bool compressed) {
            placed[row] = at;
            file_resource_table[row].filename = n;
            file_resource_table[row].hw_address = tst::kCartBase + at;
            if (bytes) {
                at = compressed ? c.placeCompressed(at, *bytes) : c.placeRaw(at, *bytes);
                // Rounds up to the next multiple of 16, so a packed file's room can be up to 15
                // bytes more than its data. The background's 0x400 bytes need no padding, and its
                // size stays exact.
                at = (at + 15) & ~15u;
            }
        };
        put(kTextE, "LsynE", &textE, true);
        put(kTextJ, "LsynJ", &textJ, true);
        put(kBg, "bg/bg_t_all_p.seg", &bg, false);
        put(kBgGone, "bg/bg_gone_all_p.seg", nullptr, false);
        put(kBig, "PbigZ", &big, true);
        put(kEnd, nullptr, nullptr, false);
    }

    static const resource_lookup_data_entry& rd(int row) { return resource_lookup_data_array[row]; }
    // The gap the test left between a row and the next: the size the boot must derive.
    u32 room(int row) const { return placed[row + 1] - placed[row]; }
};

// Upper-case digits without a prefix, the form in which the log writes a buffer's size.
std::string hex(u32 v) {
    char b[16];
    snprintf(b, sizeof b, "%X", v);
    return b;
}

// The length is given because the bytes may hold zeros, and a loaded file has no end mark.
std::string bytesAt(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

} // namespace

TEST(Ob, BootSizesComeFromTheNextRow) {
    // Rows past the closing row: one the next row does not follow, and rows without data.
    file_resource_table[8].hw_address = 0x10200000;
    file_resource_table[9].hw_address = 0x10100000;
    // Leftovers from an earlier run, written before World calls obInit: the boot must clear them,
    // not just fill in the cartridge size.
    resource_lookup_data_array[3].poolRemaining = 77;
    resource_lookup_data_array[3].pc_size = 78;
    resource_lookup_data_array[3].rom_remaining = 79;
    World w;
    // Row 4 shares its address with row 5 and gets 0. Row 6 has an address but row 7 has none, and
    // row 7 has none of its own although row 8 has one: both get 0 as well.
    const u32 expected[] = {0, w.room(1), w.room(2), 0x400, 0, w.room(5), 0, 0, 0, 0};
    for (int row = 1; row < 10; row++) {
        EXPECT_EQ(World::rd(row).rom_size, expected[row]) << row;
    }
    EXPECT_EQ(World::rd(3).poolRemaining, 0u);
    EXPECT_EQ(World::rd(3).pc_size, 0u);
    EXPECT_EQ(World::rd(3).rom_remaining, 0u);
    // The last row has no next row to measure against.
    EXPECT_EQ(World::rd(file_entry_max - 1).rom_size, 0u);
}

TEST(Ob, NamesAreFoundExactlyAsWritten) {
    World w;
    struct Case {
        const char* name;
        s32 row;
    };
    // A match needs the whole name in the same case: a trailing space, a missing last letter or
    // lower case gives 0, and so do an empty name and a null one. The closing row's name is found
    // like any other.
    const Case cases[] = {
        {"LsynE", 1}, {"LsynJ", 2}, {"lsyne", 0}, {"LSYNE", 0}, {"LsynE ", 0},
        {"Lsyn", 0},  {"", 0},      {nullptr, 0}, {"PbigZ", 5}, {"ob/ob_end.seg", file_entry_max - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileGetIndex(name(c.name)), c.row) << (c.name ? c.name : "(null)");
    }
}

TEST(Ob, BankLoadsTakeTheInflatedSizeAndASecondLoadExactlyThat) {
    World w;
    // Taken before the first load, because both the later bank sizes and the room noted for that
    // load are measured against it.
    const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
    void* first = _fileNameLoadToBank(name("PbigZ"), FILELOADMETHOD_DEFAULT, 256, MEMPOOL_STAGE);
    EXPECT_EQ(bytesAt(first, w.big.size()), w.big);
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left - w.big.size());
    EXPECT_EQ(get_pc_buffer_remaining_value(reinterpret_cast<u8*>(name("PbigZ"))),
              static_cast<s32>(w.big.size()));
    // On the first load the inflated size isn't known yet, so the file is offered all that the
    // bank has left and the surplus is given back afterwards.
    EXPECT_EQ(get_rom_remaining_buffer_for_index(World::kBig), static_cast<s32>(left));
    EXPECT_EQ(World::rd(World::kBig).loaded_bank, MEMPOOL_STAGE);

    void* second = _fileNameLoadToBank(name("PbigZ"), FILELOADMETHOD_UNK2, 0, MEMPOOL_STAGE);
    // The second copy starts right behind the first, at 100000 bytes. Its size is known from the
    // first load, so that is now the room it is offered, and the bank is 200000 bytes down in all.
    EXPECT_EQ(static_cast<u8*>(second), static_cast<u8*>(first) + w.big.size());
    EXPECT_EQ(bytesAt(second, w.big.size()), w.big);
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left - 2 * w.big.size());
    EXPECT_EQ(get_rom_remaining_buffer_for_index(World::kBig), static_cast<s32>(w.big.size()));
    EXPECT_EQ(get_pc_remaining_buffer_for_index(World::kBig), static_cast<s32>(w.big.size()));
}

TEST(Ob, ExtraMemoryLoadsKeepTheWholeBank) {
    World w;
    // Unlike the default method, a first load with extra memory gives nothing back, so the bank
    // reads as full although the text has only 3001 bytes.
    void* p = _fileNameLoadToBank(name("LsynJ"), FILELOADMETHOD_EXTRAMEM, 0, MEMPOOL_STAGE);
    EXPECT_EQ(bytesAt(p, w.textJ.size()), w.textJ);
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), 0u);

    // The model loader gives back what it does not need.
    fileSetSize(World::kTextJ, static_cast<u8*>(p), 5000, 1);
    // With a last argument of 1 the bank's position moves back to 5000 bytes after the file's
    // start, and the rest of the bank is free again.
    EXPECT_EQ(g_mempPools[MEMPOOL_STAGE].pos, static_cast<u8*>(p) + 5000);
    EXPECT_EQ(get_pc_remaining_buffer_for_index(World::kTextJ), 5000);
    EXPECT_EQ(get_rom_remaining_buffer_for_index(World::kTextJ), 5000);
    // With 0 only the row's size is noted; the bank's position stays where the call before put it.
    fileSetSize(World::kTextE, nullptr, 64, 0);
    EXPECT_EQ(get_pc_remaining_buffer_for_index(World::kTextE), 64);
    EXPECT_EQ(g_mempPools[MEMPOOL_STAGE].pos, static_cast<u8*>(p) + 5000);
}

TEST(Ob, AFullBankLoadsNothingAndWritesNothingPastIt) {
    for (FILELOADMETHOD m : {FILELOADMETHOD_EXTRAMEM, FILELOADMETHOD_DEFAULT, FILELOADMETHOD_UNK2}) {
        SCOPED_TRACE(m);
        // A new World for each method, since the load below uses up the whole bank.
        World w;
        // An extra-memory load keeps the rest of the bank: nothing is left after it.
        _fileNameLoadToBank(name("LsynJ"), FILELOADMETHOD_EXTRAMEM, 0, MEMPOOL_STAGE);
        ASSERT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), 0u);
        const u8* end = g_mempPools[MEMPOOL_STAGE].pos;
        // A copy of the 4096 bytes behind the bank, compared after the refused load to show that
        // none of them changed.
        const std::string after = bytesAt(end, 4096);

        testing::internal::CaptureStderr();
        void* p = _fileNameLoadToBank(name("LsynE"), m, 0, MEMPOOL_STAGE);
        EXPECT_THAT(testing::internal::GetCapturedStderr(),
                    HasSubstr("[ERROR] ob: LsynE: bank 4 has no space left; not loaded\n"));
        // A refused load still returns a pointer, here the bank's end. A caller can't tell the
        // failure from null and has to look at the size, which is 0.
        EXPECT_EQ(p, end);
        EXPECT_EQ(bytesAt(end, 4096), after) << "the file was written past the bank";
        EXPECT_EQ(get_pc_remaining_buffer_for_index(World::kTextE), 0);
        EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), 0u);
    }
}

TEST(Ob, ANameNotInTheTableLoadsNothingAndTakesNoMemory) {
    World w;
    for (FILELOADMETHOD m : {FILELOADMETHOD_EXTRAMEM, FILELOADMETHOD_DEFAULT, FILELOADMETHOD_UNK2}) {
        SCOPED_TRACE(m);
        const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
        testing::internal::CaptureStderr();
        void* p = _fileNameLoadToBank(name("PnoSuchZ"), m, 0, MEMPOOL_STAGE);
        EXPECT_THAT(testing::internal::GetCapturedStderr(),
                    HasSubstr("[ERROR] ob: file PnoSuchZ is not in the file table; nothing loaded\n"));
        // The same holds for an unknown name: the pointer isn't null, yet no memory was taken for
        // it.
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left);
    }
    std::vector<u8> buf(64, 0xEE);
    testing::internal::CaptureStderr();
    // The table holds LsynE, so the lower-case name is unknown. The call returns the caller's
    // buffer even though it wrote nothing to it.
    EXPECT_EQ(_fileNameLoadToAddr(name("lsyne"), FILELOADMETHOD_DEFAULT, buf.data(), 64), buf.data());
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("ob: file lsyne is not in the file table"));
    EXPECT_EQ(buf, std::vector<u8>(64, 0xEE));
}

TEST(Ob, CallerBuffersGetTheFileOrNothing) {
    World w;
    // The loader's limit is the cartridge size rounded up to 8, plus 8 more: the cases below try
    // that sum, which is accepted, and one byte less, which is refused.
    const u32 roomE = (w.room(World::kTextE) + 7) & ~7u;
    struct Case {
        const char* what;
        const char* file;
        s32 bytes;
        std::string expect; // what the buffer starts with afterwards
        // The size the row reports afterwards: the inflated size, the buffer's size where the
        // output was cut, or 0 where nothing was loaded.
        s32 loadedSize;
        std::string logLine;
    };
    const Case cases[] = {
        {"raw copy at its cartridge size", "bg/bg_t_all_p.seg", 0, w.bg, 0x400, ""},
        {"room to spare", "LsynE", 8192, w.textE, 3000, ""},
        // The stream inflates to 3,000 bytes: the buffer takes its start and the rest is cut.
        {"exactly the rounded size plus 8", "LsynE", static_cast<s32>(roomE + 8), w.textE.substr(0, roomE + 8),
         static_cast<s32>(roomE + 8),
         "inflates past its 0x" + hex(roomE + 8) + "-byte buffer; output stopped (D1045)"},
        {"the rounded size plus 7", "LsynE", static_cast<s32>(roomE + 7), std::string(8, '\xEE'), 0,
         "[ERROR] ob: LsynE (" + std::to_string(w.room(World::kTextE)) +
             " bytes) does not fit its " + std::to_string(roomE + 7) + "-byte load buffer; not loaded\n"},
        {"a file the cartridge does not carry", "bg/bg_gone_all_p.seg", 4096, std::string(8, '\xEE'), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const s32 row = fileGetIndex(name(c.file));
        // LsynE comes up in three cases; this clears the pool size that the one before may have
        // left on its row.
        resource_lookup_data_array[row].poolRemaining = 0;
        // The buffer as the caller gives it (a raw copy fills the file's size), then 64 guard bytes.
        const size_t size = c.bytes ? static_cast<size_t>(c.bytes) : World::rd(row).rom_size;
        std::vector<u8> buf(size + 64, 0xEE);
        testing::internal::CaptureStderr();
        EXPECT_EQ(_fileNameLoadToAddr(name(c.file), FILELOADMETHOD_DEFAULT, buf.data(), c.bytes), buf.data());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(bytesAt(buf.data(), c.expect.size()), c.expect);
        if (c.loadedSize >= 0) {
            EXPECT_EQ(get_pc_buffer_remaining_value(reinterpret_cast<u8*>(name(c.file))), c.loadedSize);
        }
        // The row notes the length the caller passed, even when the load was refused or the length
        // was 0.
        EXPECT_EQ(get_rom_remaining_buffer_for_index(row), c.bytes);
        if (!c.logLine.empty()) {
            EXPECT_THAT(log, HasSubstr(c.logLine));
        }
        // Nothing is ever written past the buffer.
        EXPECT_EQ(std::vector<u8>(buf.end() - 64, buf.end()), std::vector<u8>(64, 0xEE));
    }
}

TEST(Ob, ARowOutsideTheCartridgeLoadsNothing) {
    World w;
    // Moves the row to 16 bytes before the end of the cartridge. Its size was fixed when World ran
    // obInit and is larger than 16, so the read would cross the end.
    file_resource_table[World::kTextJ].hw_address = 0x10000000 + romdataGetRomSize() - 16;
    std::vector<u8> buf(8192, 0xEE);
    testing::internal::CaptureStderr();
    fileIndexLoadToAddr(World::kTextJ, FILELOADMETHOD_DEFAULT, buf.data(), 8192);
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("lies outside the cartridge; not loaded"));
    EXPECT_EQ(get_pc_remaining_buffer_for_index(World::kTextJ), 0);
    EXPECT_EQ(buf, std::vector<u8>(8192, 0xEE));
}

TEST(Ob, BackgroundReadsStayWithinTheFile) {
    World w;
    // Where the background starts in the image, so that the copied bytes can be compared with the
    // cartridge itself.
    const u32 bgAt = w.placed[World::kBg];
    struct Case {
        const char* file;
        s32 offset;
        s32 len;
        bool copied;
        std::string logLine;
    };
    // A read may end up to 15 bytes past the file: 1023 + 16 and 1008 + 31 both end at 1039, 15
    // past 1024, and are copied. 1025 + 16 = 1041 is refused, as are a negative offset and a
    // negative length. The last two files, one without data and one not in the table, are skipped
    // without a word.
    const Case cases[] = {
        {"bg/bg_t_all_p.seg", 0, 16, true, ""},
        {"bg/bg_t_all_p.seg", 0x400 - 1, 16, true, ""},
        {"bg/bg_t_all_p.seg", 0x400 - 16, 31, true, ""},
        {"bg/bg_t_all_p.seg", 0x400 + 1, 16, false,
         "[ERROR] D1047: bg file bg/bg_t_all_p.seg: read of 16 bytes at 1025 runs past its 1024 bytes; "
         "skipped\n"},
        {"bg/bg_t_all_p.seg", -1, 4, false, "read of 4 bytes at -1 runs past its 1024 bytes"},
        {"bg/bg_t_all_p.seg", 0, -1, false, "read of -1 bytes at 0"},
        {"bg/bg_gone_all_p.seg", 0, 16, false, ""},
        {"bg/bg_none_all_p.seg", 0, 16, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " @" + std::to_string(c.offset) + "+" + std::to_string(c.len));
        std::vector<u8> target(64, 0xEE);
        testing::internal::CaptureStderr();
        obLoadBGFileBytesAtOffset(reinterpret_cast<u8*>(name(c.file)), target.data(), c.offset, c.len);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.copied) {
            // Compared with the image and not with the background's text, because the longer reads
            // take in bytes that lie behind the file.
            EXPECT_EQ(bytesAt(target.data(), static_cast<size_t>(c.len)),
                      w.image.substr(bgAt + static_cast<u32>(c.offset), static_cast<size_t>(c.len)));
            // The byte after the copy keeps its fill, so exactly the asked length was written.
            EXPECT_EQ(target[static_cast<size_t>(c.len)], 0xEE);
        } else {
            EXPECT_EQ(target, std::vector<u8>(64, 0xEE));
        }
        // An empty log line means that the call must stay silent, not that the log is ignored.
        if (c.logLine.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_THAT(log, HasSubstr(c.logLine));
        }
    }
}

TEST(Ob, BankResetsForgetLoads) {
    struct Case {
        u8 reset;
        bool bank5Only;  // obBlankResourcesInBank5
        u8 afterBank[4]; // loaded_bank of rows loaded into banks 3, 4, 5, 6
        bool sizesKept;
    };
    // A reset forgets the loads in its own bank and in those with a lower number: a stage reset
    // clears 3 and 4 and leaves 5 and 6. Only the stage reset also zeroes the pool sizes, and it
    // does so for all four rows, even those whose bank is kept.
    const Case cases[] = {
        {MEMPOOL_STAGE, false, {0, 0, 5, 6}, false},
        {MEMPOOL_ME, false, {0, 0, 0, 6}, true},
        {MEMPOOL_ME, true, {0, 0, 0, 6}, true},
        {MEMPOOL_ML, false, {0, 4, 5, 6}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reset));
        for (int i = 0; i < 4; i++) {
            // Rows 10 to 13 stand for one file in each of banks 3 to 6. They lie outside the rows
            // that World fills.
            resource_lookup_data_array[10 + i].loaded_bank = static_cast<u8>(3 + i);
            resource_lookup_data_array[10 + i].poolRemaining = 100u + static_cast<u32>(i);
        }
        if (c.bank5Only) {
            // Takes no bank number and must leave the same result as a reset of MEMPOOL_ME, the
            // case before it.
            obBlankResourcesInBank5();
        } else {
            obBlankResourcesLoadedInBank(c.reset);
        }
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(resource_lookup_data_array[10 + i].loaded_bank, c.afterBank[i]) << i;
            EXPECT_EQ(resource_lookup_data_array[10 + i].poolRemaining, c.sizesKept ? 100u + i : 0u) << i;
        }
    }
}

TEST(Ob, AResetStageBankGivesTheNextLoadTheWholeBankAgain) {
    World w;
    _fileNameLoadToBank(name("LsynE"), FILELOADMETHOD_DEFAULT, 0, MEMPOOL_STAGE);
    // Both calls are needed: this one gives the memory back, and the next one makes the table
    // forget the file's bank and size, so that the load below counts as a first load again.
    mempResetBank(MEMPOOL_STAGE);
    obBlankResourcesLoadedInBank(MEMPOOL_STAGE);
    const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
    _fileNameLoadToBank(name("LsynE"), FILELOADMETHOD_DEFAULT, 0, MEMPOOL_STAGE);
    // The whole bank is offered again, not just the 3000 bytes known from the load before the
    // reset.
    EXPECT_EQ(get_rom_remaining_buffer_for_index(World::kTextE), static_cast<s32>(left));
    EXPECT_EQ(mempGetBankSizeLeft(MEMPOOL_STAGE), left - 3000);
}

// Reads the table as the program starts with it. World writes names and addresses into rows 1 to
// 6, so these checks hold only where no World has been built in the same process.
TEST(Ob, TheRegionsTableHasItsShapeAndNoFileRows) {
    EXPECT_EQ(g_region.fileTableRows, 736u);
    EXPECT_EQ(file_entry_max, 727);
    for (u32 i = 0; i < g_region.fileTableRows; i++) {
        EXPECT_EQ(file_resource_table[i].index, static_cast<s32>(i));
        // The closing row, 727 - 1 = 726, is the one row with a name; the rows behind it, up to
        // 735, are numbered but empty too.
        if (static_cast<s32>(i) != file_entry_max - 1) {
            EXPECT_EQ(file_resource_table[i].filename, nullptr) << i;
        }
        EXPECT_EQ(file_resource_table[i].hw_address, 0u) << i;
    }
    EXPECT_STREQ(file_resource_table[file_entry_max - 1].filename, "ob/ob_end.seg");
}
