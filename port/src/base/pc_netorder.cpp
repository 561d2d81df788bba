// Big-endian reads and writes byte by byte: alignment and host order do not matter.
#include "base/pc_netorder.h"

// Builds and splits big-endian values with shifts on single bytes, so bytes 12 34 read as 0x1234
// on any host. The two swaps at the end instead reorder a value already loaded, whatever the host
// order.
u16 readU16BE(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return static_cast<u16>((b[0] << 8) | b[1]);
}

u32 readU32BE(const void* p) {
    const u8* b = static_cast<const u8*>(p);
    return (static_cast<u32>(b[0]) << 24) | (static_cast<u32>(b[1]) << 16) | (static_cast<u32>(b[2]) << 8) |
           b[3];
}

void writeU16BE(void* p, u16 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v >> 8);
    b[1] = static_cast<u8>(v);
}

void writeU32BE(void* p, u32 v) {
    u8* b = static_cast<u8*>(p);
    b[0] = static_cast<u8>(v >> 24);
    b[1] = static_cast<u8>(v >> 16);
    b[2] = static_cast<u8>(v >> 8);
    b[3] = static_cast<u8>(v);
}

u32 ntohs(u32 v) {
    // Only the low two bytes trade places: 0xAABB1234 becomes 0xAABB3412.
    return (v & 0xFFFF0000u) | ((v & 0xFFu) << 8) | ((v >> 8) & 0xFFu);
}

u32 ntohl(u32 v) {
    return __builtin_bswap32(v);
}
