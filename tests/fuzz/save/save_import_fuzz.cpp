// The save file "tamro.eep" as the first save-memory read loads it: our own image, another
// emulator's byte order, a memory-card dump, the earlier checksums, or nothing usable.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "../fuzz_util.h"
#include "save/eeprom.h"
#include "save/eeprom_testhooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = fz::workDir() + "/save";
    std::filesystem::remove_all(dir); // backups and moved-aside files of the last input
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/tamro.eep";
    fz::writeFile(path, data, size);
    eepTestUseFile(path.c_str());
    u8 buf[512];
    qfEepromRW(0, buf, 32, 0);
    qfEepromRW(4, buf, 480, 0);
    return 0;
}
