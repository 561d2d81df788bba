// A sound-bank file as loaded from the cartridge: its converted size, then the conversion in
// place, then the bank's offsets turned into pointers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cart/audiobank_fixup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x40000) {
        return 0;
    }
    const u32 len = static_cast<u32>(size);
    const u32 pc = romdataAudioBankPcSize(data, len);
    // Room as the loader gives it: the converted size when known, else the file's own.
    std::vector<u8> blob(pc > len ? pc : len ? len : 1);
    if (len) {
        memcpy(blob.data(), data, len);
    }
    romdataFixupAudioBank(blob.data(), len, static_cast<u32>(blob.size()));
    return 0;
}
