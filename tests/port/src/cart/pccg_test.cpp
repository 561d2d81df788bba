// The stage sidecar: its own names, limits and texts, and the HD blobs found by name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fileentry.h"
#include "cart/pccg.h"
#include "fixtures.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Loads a stage sidecar, one blob with a manifest, at a fixed address and checks lookup by name,
// table patching and the row limit. Apart from the missing-blob case, a test writes its files
// through Folders, maps a Window where the blob will land, then reserves, loads and, where that is
// being tested, patches the file table. Because the address is fixed, expected pointers are plain
// sums such as kBase + 8.
constexpr uintptr_t kBase = 0x10200000;

struct Folders : tst::DataFolder {
    Folders() { fs::create_directories(data("pccg-pal-final")); }
    void put(const std::string& blob, const std::string& manifest) const {
        ASSERT_TRUE(tst::writeFile(data("pccg-pal-final/pccg.bin"), blob));
        ASSERT_TRUE(tst::writeFile(data("pccg-pal-final/manifest.csv"), manifest));
    }
};

struct Window {
    void* p;
    Window() {
        // The loader is given kBase as a plain number and writes there, so the mapping must sit at
        // exactly this address. MAP_FIXED_NOREPLACE fails if the range is already mapped, which is
        // why the destructor has to release it before another test runs.
        p = mmap(reinterpret_cast<void*>(kBase), 0x100000, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        EXPECT_EQ(p, reinterpret_cast<void*>(kBase));
    }
    ~Window() { munmap(p, 0x100000); }
};

// Reserves and loads the PAL cartridge's stage sidecar; returns what the log said.
std::string reserveAndLoad(int* loaded = nullptr) {
    u8 header[0x40] = {};
    header[0x3E] = 'P';
    testing::internal::CaptureStderr();
    pccgReserveSize(header);
    // The reservation has to come first: it picks the region's files from the country byte at
    // 0x3E, while this call is given only an address.
    const int rc = pccgLoadSidecars(kBase);
    if (loaded) {
        *loaded = rc;
    }
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(Pccg, MissingBlobSaysSo) {
    Folders f;
    u8 header[0x40] = {};
    header[0x3E] = 'P';
    testing::internal::CaptureStderr();
    EXPECT_EQ(pccgReserveSize(header), 0u);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("[WARN ] pccg: pccg-pal-final/pccg.bin not found -- stage loads will fault; run "
                          "\"tools_pc/d69_emit\" (see docs/building.md)\n"));
    // Starting from 99 shows that a miss writes 0 to the size and does not leave it alone.
    uint32_t size = 99;
    EXPECT_EQ(pccgFindBlob("kelm-rooms", &size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(Pccg, HdBlobsAreFoundByExactNameAndPatchNoRow) {
    Folders f;
    Window w;
    const std::string blob = "ROOMS...SKY.";
    f.put(blob, "name,offset,size\nkelm-rooms,0,8\nkelm-sky,8,4\n");
    file_resource_table[1].filename = "kelm-sky"; // even a row of that name is left alone
    file_resource_table[1].hw_address = 0x10000040;
    int loaded = 0;
    EXPECT_THAT(reserveAndLoad(&loaded), HasSubstr("[INFO ] pccg: 2 sidecars (12 bytes) at 0x10200000\n"));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(pccgTotalSize(), 12u);
    EXPECT_EQ(pccgSidecarBase(), kBase);

    testing::internal::CaptureStderr();
    // Both HD rows count as patched although no table row changes for them; otherwise the log
    // would warn of a mismatch.
    pccgPatchTable();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("[INFO ] pccg: table patched (2 bg/stan entries)\n"));
    EXPECT_EQ(file_resource_table[1].hw_address, 0x10000040u);

    struct Case {
        const char* name;
        const void* at;
        uint32_t size;
    };
    const Case cases[] = {
        {"kelm-sky", reinterpret_cast<const void*>(kBase + 8), 4},
        {"kelm-rooms", reinterpret_cast<const void*>(kBase), 8},
        {"kelm-sk", nullptr, 0},
        {"KELM-SKY", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        uint32_t size = 99;
        EXPECT_EQ(pccgFindBlob(c.name, &size), c.at) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
    EXPECT_EQ(std::memcmp(pccgFindBlob("kelm-sky", nullptr), "SKY.", 4), 0);
}

TEST(Pccg, BackgroundAndStandRowsArePatchedBesideHdBlobs) {
    Folders f;
    Window w;
    // The two rows named in the table and the HD row count, while Tbg_gone_all_p_stanZ has no
    // table row, hence 3/4. The first line is already a real row: a heading is not required.
    f.put(
        std::string(64, 's'),
        "bg/bg_test_all_p.seg,0,32\nkelm-rooms,0,8\nTbg_test_all_p_stanZ,32,30\nTbg_gone_all_p_stanZ,0,2\n");
    file_resource_table[7].filename = "bg/bg_test_all_p.seg";
    file_resource_table[8].filename = "Tbg_test_all_p_stanZ";
    reserveAndLoad();
    testing::internal::CaptureStderr();
    pccgPatchTable();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("[WARN ] pccg: patched 3/4 manifest rows (table mismatch?)\n"));
    EXPECT_EQ(file_resource_table[7].hw_address, kBase);
    EXPECT_EQ(resource_lookup_data_array[7].rom_size, 32u);
    EXPECT_EQ(file_resource_table[8].hw_address, kBase + 32);
    EXPECT_EQ(resource_lookup_data_array[8].rom_size, 30u);
}

TEST(Pccg, RowLimitIs256) {
    Folders f;
    Window w;
    std::string manifest;
    for (int i = 0; i < 257; i++) {
        manifest += "kelm-" + std::to_string(i) + "," + std::to_string(i) + ",1\n";
    }
    // Row 256 would lie at byte 256 of a 300-byte blob, well inside it, so the row limit is the
    // reason kelm-256 is not found.
    f.put(std::string(300, 'b'), manifest);
    const std::string err = reserveAndLoad();
    EXPECT_THAT(err, HasSubstr("[ERROR] pccg: manifest exceeds 256 rows\n"));
    EXPECT_THAT(err, HasSubstr("[INFO ] pccg: 256 sidecars (300 bytes) at 0x10200000\n"));
    EXPECT_NE(pccgFindBlob("kelm-255", nullptr), nullptr);
    EXPECT_EQ(pccgFindBlob("kelm-256", nullptr), nullptr);
}
