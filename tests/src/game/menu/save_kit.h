#pragma once
// Save images for the folder tests, built byte by byte with the kit's own checksums, and a
// backing file in a fresh folder that the program's save calls use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "game/menu/savefile.h"
#include "game/menu/savefile_testhooks.h"
#include "save/eeprom_testhooks.h"
#include "save_fixtures.h"
#include "tempdir.h"

namespace savekit {

constexpr size_t kSlot0 = 32;
constexpr size_t kSlotSize = 96;

inline size_t slotAt(int slot) {
    return kSlot0 + kSlotSize * static_cast<size_t>(slot);
}

// Stores the kit's checksums of bytes 8 to size of the record at `at` (little-endian).
inline void seal(std::string& image, size_t at, size_t size) {
    uint32_t c1, c2;
    tst::saveChecksums(reinterpret_cast<const uint8_t*>(image.data()) + at + 8, size - 8, &c1, &c2);
    for (int k = 0; k < 4; k++) {
        image[at + k] = static_cast<char>(c1 >> (8 * k));
        image[at + 4 + k] = static_cast<char>(c2 >> (8 * k));
    }
}

// The blank record's 96 bytes as the layout gives them, checksums 0.
inline std::string blankRecord() {
    std::string r(kSlotSize, '\0');
    r[8] = static_cast<char>(0x80);
    r[10] = static_cast<char>(0xFF);
    r[11] = static_cast<char>(0xFF);
    r[12] = 0x2A;
    return r;
}

// A blank record with the given flags byte, sealed.
inline std::string record(uint8_t flags, uint8_t fill = 0) {
    std::string r = blankRecord();
    r[8] = static_cast<char>(flags);
    if (fill) {
        r[20] = static_cast<char>(fill); // some times, so records differ
    }
    seal(r, 0, kSlotSize);
    return r;
}

// A 2,048-byte file: a valid header, the given slots (empty strings stay blank and sealed).
inline std::string image(const std::string (&slots)[5]) {
    std::string img(tst::kSaveFileBytes, '\0');
    img[8] = 0x42;
    seal(img, 0, 32);
    for (int i = 0; i < 5; i++) {
        const std::string s = slots[i].empty() ? record(0x80) : slots[i];
        img.replace(slotAt(i), kSlotSize, s);
    }
    return img;
}

inline std::string slotOf(const std::string& file, int slot) {
    return file.substr(slotAt(slot), kSlotSize);
}

// The backing file lives in a fresh folder for each test; the module forgets the last run.
class SaveFiles : public ::testing::Test {
  protected:
    void SetUp() override { use(); }
    void use() {
        eepTestUseFile(path.c_str());
        saveTestForgetKeptCopy();
        memset(saves, 0, sizeof saves);
        fileResetRamRomSave();
        memset(save_selected_tolv, 0, sizeof save_selected_tolv);
    }
    // Writes `file` as the backing file and runs the boot check; the stderr it wrote.
    std::string boot(const std::string& file) {
        if (!file.empty()) {
            EXPECT_TRUE(tst::writeFile(path, file));
        }
        use();
        ::testing::internal::CaptureStderr();
        fileValidateSaves();
        return ::testing::internal::GetCapturedStderr();
    }
    std::string file() const { return tst::readFile(path); }

    tst::TempDir dir;
    std::string path = dir.file("tamro.eep");
};

} // namespace savekit
