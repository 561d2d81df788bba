// Stand-in for the save-memory backing file: the chip lives in memory for the run.
#include "save/eeprom.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex s_lock;
u8 s_image[EEPROM_BYTES];
} // namespace

s32 qfEepromRW(s32 block, u8* buf, s32 nbytes, s32 write) {
    const u32 at = static_cast<u32>(block & 0xFF) * 8;
    if (!buf || nbytes < 0 || at + static_cast<u32>(nbytes) > EEPROM_BYTES) {
        return -1;
    }
    std::lock_guard<std::mutex> hold(s_lock);
    if (write) {
        memcpy(s_image + at, buf, static_cast<size_t>(nbytes));
    } else {
        memcpy(buf, s_image + at, static_cast<size_t>(nbytes));
    }
    return 0;
}
