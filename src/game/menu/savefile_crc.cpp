// The save records' checksums: a forward and a backward pass of the game's random step
// over the bytes, each byte added into the state with a shift that moves along the range.
#include "game/menu/savefile_crc.h"

#include <cstring>

namespace {

constexpr u64 kCrcSeed = 0x8F809F473108B3C1ull;

// The shift-and-xor step of the game's random generator (the state stays within 33 bits).
u64 crcStep(u64 s) {
    u64 t = ((s >> 1) & 0xFFFFFFFFull) | ((s & 1) << 32);
    t ^= (s & 0xFFFFFull) << 12;
    t ^= (t >> 20) & 0xFFF;
    return t;
}

u64 addShifted(u64 state, u8 byte, u32 shift) {
    return state + static_cast<u32>(static_cast<u32>(byte) << (shift % 16));
}

} // namespace

void fileComputeCRC(const u8* first, const u8* end, u32* chksum1, u32* chksum2) {
    u32 c1 = 0;
    u32 c2 = 0;
    if (first && end && end > first) {
        const u32 n = static_cast<u32>(end - first);
        u64 state = kCrcSeed;
        for (u32 k = 0; k < n; k++) {
            state = crcStep(addShifted(state, first[k], 7 * k));
            c1 ^= static_cast<u32>(state);
        }
        u32 shift = 7 * n;
        for (u32 k = n; k-- > 0;) {
            state = crcStep(addShifted(state, first[k], shift));
            shift += 3;
            c2 ^= static_cast<u32>(state);
        }
    }
    *chksum1 = c1;
    *chksum2 = c2;
}

void fileGenerateCRC(const u8* first, const u8* end, save_data* out) {
    u32 sums[2];
    fileComputeCRC(first, end, &sums[0], &sums[1]);
    memcpy(reinterpret_cast<u8*>(out), sums, sizeof sums);
}
