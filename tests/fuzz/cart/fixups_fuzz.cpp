// The fix-ups that convert cartridge data in place after a load: fonts, text banks, music
// tables, compressed-sequence headers, briefings and animation records. The first byte picks
// the fix-up; the rest is the file, in a buffer of the size the loader would give it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cart/romfixups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 0x20000) {
        return 0;
    }
    const u8 which = data[0] % 6;
    const u8* file = data + 1;
    const u32 len = static_cast<u32>(size - 1);
    std::vector<u8> blob;
    switch (which) {
    case 0: {
        // A font: the converted size decides the room.
        const u32 pc = romdataFontPcSize(file, len);
        blob.assign(pc > len ? pc : len ? len : 1, 0);
        memcpy(blob.data(), file, len);
        romdataFixupFont(blob.data(), len);
        break;
    }
    case 1:
        blob.assign(file, file + len);
        romdataFixupLangBank(blob.data(), len);
        break;
    case 2:
        blob.assign(file, file + len);
        romdataFixupMusicSeqTable(blob.data(), len);
        break;
    case 3:
        blob.assign(file, file + len);
        romdataFixupCseq(blob.data(), len);
        break;
    case 4:
        blob.assign(file, file + len);
        romdataFixupBriefing(blob.data(), len);
        break;
    default: {
        // Animation records through a table of offsets taken from the input's first words.
        blob.assign(file, file + len);
        s32 table[9] = {};
        for (int i = 0; i < 8 && 4 * (i + 1) <= static_cast<int>(len); i++) {
            s32 v;
            memcpy(&v, file + 4 * i, 4);
            table[i] = v == 0 ? 1 : v; // 0 ends the table
        }
        romdataFixupAnimTable(table, blob.data(), len);
        break;
    }
    }
    return 0;
}
