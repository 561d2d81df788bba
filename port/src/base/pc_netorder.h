#pragma once
// Byte-order helpers: cartridge data is big-endian.
#include "types.h"

u16 readU16BE(const void* p);
u32 readU32BE(const void* p);
void writeU16BE(void* p, u16 v);
void writeU32BE(void* p, u32 v);
// The console-era swaps. They differ from the C library's (the upper half of the 16-bit
// form's argument passes through), so its macros must not replace them.
#ifdef ntohs
#undef ntohs
#endif
#ifdef ntohl
#undef ntohl
#endif
u32 ntohs(u32 v);
u32 ntohl(u32 v);
