// The faulty checksum routine of earlier builds (it lost the state's high bits at every
// step), kept only to recognise and repair slots it wrote.
#include "save/eep_legacy.h"

#include "game/menu/savefile_crc.h"
#include "save/eep_layout.h"

namespace {

// Recreates the old checksum pair so that slots carrying it can be recognised and given current
// sums. Each slot is tested against the current routine first and against eepLegacyCrc only when
// that fails.
constexpr u64 kLegacySeed = 0x8F809F473108B3C1ull;

u64 legacyStep(u64 state, u8 byte, u32 shift) {
    const u64 x = state + static_cast<u32>(static_cast<u32>(byte) << (shift % 16));
    // Only the low 20 bits of x reach y, and y fits in 32 bits. Stored sums depend on this exact
    // result, so it must stay bit for bit.
    const u64 y = ((x << 12) & 0xFFFFFFFFull) ^ ((x & 1) << 31) ^ (x & 1);
    return y ^ (y >> 20);
}

} // namespace

void eepLegacyCrc(const u8* first, const u8* end, u32* chksum1, u32* chksum2) {
    u32 c1 = 0;
    u32 c2 = 0;
    if (end > first) {
        const u32 n = static_cast<u32>(end - first);
        u64 state = kLegacySeed;
        u32 shift = 0;
        for (u32 k = 0; k < n; k++, shift += 7) {
            state = legacyStep(state, first[k], shift);
            c1 ^= static_cast<u32>(state);
        }
        shift = 7 * n;
        // Runs backwards from the state the first pass left, so c2 depends on both passes.
        for (u32 k = n; k-- > 0; shift += 3) {
            state = legacyStep(state, first[k], shift);
            c2 ^= static_cast<u32>(state);
        }
    }
    *chksum1 = c1;
    *chksum2 = c2;
}

s32 qfLegacyCrcMaybeMigrateSlots(u8* slots) {
    s32 migrated = 0;
    for (int i = 0; i < EEP_SLOT_COUNT; i++) {
        u8* slot = slots + i * EEP_SLOT_BYTES;
        u32 s1, s2, c1, c2;
        eepStoredSums(slot, &s1, &s2);
        fileComputeCRC(slot + 8, slot + EEP_SLOT_BYTES, &c1, &c2);
        if (s1 == c1 && s2 == c2) {
            continue;
        }
        u32 l1, l2;
        eepLegacyCrc(slot + 8, slot + EEP_SLOT_BYTES, &l1, &l2);
        // A slot matching neither routine keeps its stored sums, so damaged data is not made to
        // look valid.
        if (s1 == l1 && s2 == l2) {
            eepRestoreSums(slot, EEP_SLOT_BYTES);
            migrated++;
        }
    }
    return migrated;
}
