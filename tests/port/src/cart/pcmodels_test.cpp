// The model sidecar: finding blob and manifest, loading into the cartridge window, and
// pointing file-table rows at the blob.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fileentry.h"
#include "cart/pcmodels.h"
#include "fixtures.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Exercises the model sidecar from finding its files to redirecting file-table rows. The calls
// build on each other: reserving finds blob and manifest and returns the blob's size, loading puts
// the blob just past the ROM image and parses the manifest, and patching gives matching table rows
// an address and size in the blob. Folders lays out the three search roots and Window supplies
// memory at the fixed cartridge address. What was loaded is remembered between calls until a new
// reservation drops it.
constexpr uintptr_t kCart = 0x10000000;
constexpr u32 kRomSize = 0x1000;
constexpr uintptr_t kBlobAt = kCart + kRomSize;

// Data folder "data" (the working folder holds it), executable folder "exe", and the
// working folder itself; the test works in that folder meanwhile.
struct Folders : tst::DataFolder {
    // "$S", "$E" or "." followed by a path below it.
    std::string at(const std::string& root, const std::string& rel) const {
        // A root other than the two named ones gives an empty prefix, which is the working folder
        // itself; the other two lie inside it.
        const std::string base = root == "$S" ? "data/" : root == "$E" ? "exe/" : "";
        return file(base + rel);
    }
    void put(const std::string& root, const std::string& rel, const std::string& bytes) const {
        // clear may have removed the folder, so it is made again here. A failed ASSERT_TRUE below
        // returns from put only, not from the test that called it.
        fs::create_directories(fs::path(at(root, rel)).parent_path());
        ASSERT_TRUE(tst::writeFile(at(root, rel), bytes));
    }
    // Removes the sidecar folders from every root ("$E" is fixed for the whole process).
    void clear() const {
        for (const char* root : {"$S", "$E", "."}) {
            fs::remove_all(at(root, "pcmodels-jpn-final"));
        }
    }
};

// Scratch memory where the cartridge window would be, for the blob to land in.
struct Window {
    void* p;
    Window() {
        // Maps at exactly kCart or fails, without displacing another mapping, so one Window must
        // be gone before the next can be made.
        p = mmap(reinterpret_cast<void*>(kCart), 0x400000, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        EXPECT_EQ(p, reinterpret_cast<void*>(kCart));
    }
    ~Window() { munmap(p, 0x400000); }
};

struct Header {
    u8 bytes[0x40] = {};
    // Byte 0x3E is the country code; 'J' selects the pcmodels-jpn-final folder.
    explicit Header(char country = 'J') { bytes[0x3E] = static_cast<u8>(country); }
};

const char kBlobRel[] = "pcmodels-jpn-final/pcmodels.bin";
const char kManifestRel[] = "pcmodels-jpn-final/manifest.csv";

std::string blobBytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) {
        // Neighbouring bytes differ and the pattern repeats only after 256 bytes (3, 10, 17 and so
        // on to 255, then 6), so a blob loaded a few bytes off would not compare equal.
        s[i] = static_cast<char>(i * 7 + 3);
    }
    return s;
}

// Reserves and loads; returns what the log said.
std::string reserveAndLoad(int* loaded = nullptr) {
    testing::internal::CaptureStderr();
    Header h;
    pcmodelsReserveSize(h.bytes);
    const int rc = pcmodelsLoadSidecars(kCart, kRomSize);
    if (loaded) {
        *loaded = rc;
    }
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(Pcmodels, BlobAndManifestAreFoundInEachRootIndependently) {
    struct Case {
        const char* what;
        const char* blobRoot;
        const char* manifestRoot;
        const char* otherBlobRoot; // a second, larger blob in a later root, or null
    };
    // Together the rows fix the search order: data folder, executable's folder, working folder.
    // The fourth splits the two files, so the manifest must be searched for in its own right and
    // not just beside the blob.
    const Case cases[] = {
        {"data folder", "$S", "$S", nullptr},
        {"executable's folder", "$E", "$E", nullptr},
        {"working folder", ".", ".", nullptr},
        {"blob and manifest in different roots", "$E", "$S", nullptr},
        {"the data folder wins", "$S", "$S", "$E"},
        {"the executable's folder wins over the working folder", "$E", "$E", "."},
    };
    Folders f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.clear();
        f.put(c.blobRoot, kBlobRel, blobBytes(40));
        f.put(c.manifestRoot, kManifestRel, "PoneZ,0,40\n");
        if (c.otherBlobRoot) {
            // The rival blob is 400 bytes, so the returned size tells which one was chosen: 40
            // means the earlier root.
            f.put(c.otherBlobRoot, kBlobRel, blobBytes(400));
        }
        Header h;
        EXPECT_EQ(pcmodelsReserveSize(h.bytes), 40u);
    }
}

TEST(Pcmodels, ReserveRefusalsNameWhatIsMissing) {
    struct Case {
        const char* what;
        bool blob;
        bool blobIsFolder;
        bool manifest;
        char country;
        std::string logLine; // empty: nothing is logged
    };
    const Case cases[] = {
        {"no blob", false, false, true, 'J',
         "[WARN ] pcmodels: pcmodels-jpn-final/pcmodels.bin not found — model loads will fail; run "
         "\"tools_pc/d43_emit\" (see docs/building.md)\n"},
        {"a folder in the blob's place", true, true, true, 'J', "pcmodels-jpn-final/pcmodels.bin not found"},
        {"no manifest", true, false, false, 'J',
         "[ERROR] pcmodels: manifest.csv missing next to data/pcmodels-jpn-final/pcmodels.bin\n"},
        {"a cartridge of no known region", true, false, true, 'X', ""},
    };
    Folders f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.clear();
        // The folder case also has blob set, so it must be tested first, or a regular file would
        // be written in its place.
        if (c.blobIsFolder) {
            fs::create_directories(f.at("$S", kBlobRel));
        } else if (c.blob) {
            f.put("$S", kBlobRel, blobBytes(40));
        }
        if (c.manifest) {
            f.put("$S", kManifestRel, "PoneZ,0,40\n");
        }
        Header h(c.country);
        testing::internal::CaptureStderr();
        EXPECT_EQ(pcmodelsReserveSize(h.bytes), 0u);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.logLine.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_THAT(err, HasSubstr(c.logLine));
        }
        // No Window exists in this test, so a load after a refused reservation must return before
        // it touches kCart.
        EXPECT_EQ(pcmodelsLoadSidecars(kCart, kRomSize), 0);
        EXPECT_EQ(pcmodelsTotalSize(), 0u);
    }
}

TEST(Pcmodels, LoadPutsTheBlobAfterTheImage) {
    Folders f;
    Window w;
    const std::string blob = blobBytes(100);
    f.put("$S", kBlobRel, blob);
    // The heading is not counted as a row and CRLF line ends are accepted, so 2 sidecars are
    // reported.
    f.put("$S", kManifestRel, "name,offset,size\r\nPoneZ,0,60\r\nPtwoZ,60,40\r\n");
    int loaded = 0;
    const std::string err = reserveAndLoad(&loaded);
    EXPECT_EQ(loaded, 1);
    EXPECT_THAT(err, HasSubstr("[INFO ] pcmodels: 2 sidecars (100 bytes) at 0x10001000\n"));
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(kBlobAt), blob.data(), blob.size()), 0);
    EXPECT_EQ(pcmodelsTotalSize(), 100u);
    EXPECT_EQ(pcmodelsSidecarBase(), kBlobAt);

    // A new reservation forgets the loaded blob.
    Header h;
    EXPECT_EQ(pcmodelsReserveSize(h.bytes), 100u);
    EXPECT_EQ(pcmodelsTotalSize(), 0u);
    EXPECT_EQ(pcmodelsSidecarBase(), 0u);
}

TEST(Pcmodels, LoadRefusalsLeaveTheSidecarUnloaded) {
    std::string manyRows;
    for (int i = 0; i < 1025; i++) {
        manyRows += "P" + std::to_string(i) + "Z,0,4\n";
    }
    struct Case {
        const char* what;
        std::string manifest;
        int change; // after the reservation: 0 nothing, 1 blob grows, 2 manifest removed
        int loaded;
        std::string logLine;
    };
    // In the dropped-row case PtwoZ needs 60 + 41 = 101 of 100 bytes. For PthreeZ, 4294967295 + 2
    // wraps to 1 in 32 bits, so a bounds check on a 32-bit sum would let it through. A bad row or
    // a surplus one does not fail the load: the last two cases still return 1.
    const Case cases[] = {
        {"empty manifest", "", 0, 0,
         "[ERROR] pcmodels: empty manifest data/pcmodels-jpn-final/manifest.csv\n"},
        {"no rows", "name,offset,size\nbroken\n", 0, 0,
         "[ERROR] pcmodels: no rows parsed from data/pcmodels-jpn-final/manifest.csv\n"},
        {"blob changed since the reservation", "PoneZ,0,4\n", 1, 0,
         "[ERROR] pcmodels: short read of data/pcmodels-jpn-final/pcmodels.bin\n"},
        {"manifest gone since the reservation", "PoneZ,0,4\n", 2, 0,
         "[ERROR] pcmodels: cannot open data/pcmodels-jpn-final/manifest.csv\n"},
        {"a row past the blob's end is dropped", "PoneZ,0,4\nPtwoZ,60,41\nPthreeZ,4294967295,2\n", 0, 1,
         "[ERROR] pcmodels: row PtwoZ (41 bytes at 60) runs past the 100-byte blob; ignored\n"},
        {"more rows than the limit", manyRows, 0, 1, "[ERROR] pcmodels: manifest exceeds 1024 rows\n"},
    };
    Folders f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.clear();
        // Scoped to one pass, so the range is unmapped before the next pass maps it again, with
        // fresh zeroed memory.
        Window w;
        f.put("$S", kBlobRel, blobBytes(100));
        f.put("$S", kManifestRel, c.manifest);
        Header h;
        ASSERT_EQ(pcmodelsReserveSize(h.bytes), 100u);
        if (c.change == 1) {
            // One byte more than the 100 reserved: a blob that has grown is refused, not cut to
            // fit.
            f.put("$S", kBlobRel, blobBytes(101));
        } else if (c.change == 2) {
            fs::remove(f.at("$S", kManifestRel));
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(pcmodelsLoadSidecars(kCart, kRomSize), c.loaded);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr(c.logLine));
        EXPECT_EQ(pcmodelsTotalSize(), c.loaded ? 100u : 0u);
    }
}

TEST(Pcmodels, TheFirst1024RowsOfALongerManifestAreUsed) {
    Folders f;
    Window w;
    std::string manifest;
    for (int i = 0; i < 1025; i++) {
        manifest += "P" + std::to_string(i) + "Z," + std::to_string(i) + ",1\n";
    }
    f.put("$S", kBlobRel, blobBytes(2000));
    f.put("$S", kManifestRel, manifest);
    // Row 1023 is the last one kept and row 1024 the first one dropped. Both offsets are inside
    // the 2000-byte blob, so the limit alone separates them; the kept one lands at 0x10001000 +
    // 1023 = 0x100013FF.
    file_resource_table[1].filename = "P1023Z";
    file_resource_table[2].filename = "P1024Z";
    const std::string err = reserveAndLoad();
    EXPECT_THAT(err, HasSubstr("[INFO ] pcmodels: 1024 sidecars (2000 bytes) at 0x10001000\n"));
    testing::internal::CaptureStderr();
    pcmodelsPatchTable();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("[WARN ] pcmodels: patched 1/1024 manifest rows (table mismatch?)\n"));
    EXPECT_EQ(file_resource_table[1].hw_address, kBlobAt + 1023);
    EXPECT_EQ(file_resource_table[2].hw_address, 0u);
}

TEST(Pcmodels, PatchPointsNamedRowsAtTheBlobOnce) {
    Folders f;
    Window w;
    // The global table keeps the pointer from c_str, so the string is static to stay alive after
    // the test ends. It is 1 + 68 + 1 = 70 characters long.
    static const std::string seventy = "P" + std::string(68, 'x') + "Z";
    file_resource_table[1].filename = "PoneZ";
    file_resource_table[2].filename = "PtwoZ";
    file_resource_table[3].filename = "PoneZ"; // a second row of the same name stays
    file_resource_table[4].filename = "ponez";
    file_resource_table[5].filename = seventy.c_str();
    for (int i = 1; i <= 5; i++) {
        // Distinct addresses and the size 7 mark the rows, so one left alone can be told from one
        // that was patched.
        file_resource_table[i].hw_address = 0x10000100 + static_cast<u32>(i);
        resource_lookup_data_array[i].rom_size = 7;
    }
    f.put("$S", kBlobRel, blobBytes(100));
    f.put("$S", kManifestRel, "PtwoZ,10,20\nPoneZ,30,70\n" + seventy + ",0,1\n");

    // Nothing to patch before the blob is loaded.
    pcmodelsPatchTable();
    // The early call also does not use up the single patch: the one after loading still takes
    // effect.
    EXPECT_EQ(file_resource_table[1].hw_address, 0x10000101u);

    reserveAndLoad();
    testing::internal::CaptureStderr();
    pcmodelsPatchTable();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("[WARN ] pcmodels: patched 2/3 manifest rows (table mismatch?)\n"));
    struct Expect {
        u32 address;
        u32 size;
    };
    // Row 3 repeats a name already matched, row 4 differs in case and row 5 has the 70-character
    // name; all three keep their marks, which leaves 2 of 3 manifest rows patched. PoneZ takes 30
    // + 70 = 100 bytes and may end exactly at the blob's end. Entry 0 is filler, as the loop
    // starts at 1.
    const Expect rows[6] = {{0, 0},          {kBlobAt + 30, 70}, {kBlobAt + 10, 20},
                            {0x10000103, 7}, {0x10000104, 7},    {0x10000105, 7}};
    for (int i = 1; i <= 5; i++) {
        EXPECT_EQ(file_resource_table[i].hw_address, rows[i].address) << i;
        EXPECT_EQ(resource_lookup_data_array[i].rom_size, rows[i].size) << i;
    }

    // Later calls change nothing and say nothing.
    file_resource_table[1].hw_address = 0x10000101;
    testing::internal::CaptureStderr();
    pcmodelsPatchTable();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file_resource_table[1].hw_address, 0x10000101u);
}

TEST(Pcmodels, AFullMatchSaysHowManyRowsWerePatched) {
    Folders f;
    Window w;
    file_resource_table[1].filename = "PoneZ";
    file_resource_table[2].filename = "PtwoZ";
    f.put("$S", kBlobRel, blobBytes(100));
    // The manifest lists the names in the opposite order to the table, and both still match. With
    // no row left over, the summary is an INFO line instead of the mismatch warning.
    f.put("$S", kManifestRel, "PtwoZ,10,20\nPoneZ,30,70\n");
    reserveAndLoad();
    testing::internal::CaptureStderr();
    pcmodelsPatchTable();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("[INFO ] pcmodels: table patched (2 model entries)\n"));
    EXPECT_THAT(err, Not(HasSubstr("mismatch")));
}
