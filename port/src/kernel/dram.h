#pragma once
// Console memory: 16 MiB mapped at 0x70000000 with its mirror at 0x80000000, the big layout
// switch and the question whether a host range is backed.
#include <cstddef>

#include "types.h"

constexpr u32 DRAM_V1_BASE = 0x70000000;
constexpr u32 DRAM_V2_BASE = 0x80000000; // the console's cached segment
constexpr u32 DRAM_SIZE = 0x1000000;

// The mirror view cannot exist under AddressSanitizer: its shadow memory owns 0x7FFF8000 to
// 0x8FFF6FFF. There only view 1 is mapped and console addresses of the mirror are folded
// onto it by osPhysicalToVirtual; a plain cast of a mirror address to a pointer crashes.
#if defined(__SANITIZE_ADDRESS__)
#define TAMRO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) // clang's way of saying it
#define TAMRO_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(TAMRO_ADDRESS_SANITIZER)
constexpr bool kDramMirrorMapped = false;
#else
constexpr bool kDramMirrorMapped = true;
#endif

// Maps console memory (zeroed) and checks that both views share it; returns DRAM_V1_BASE.
// Called once; any failure, a second call included, is fatal.
u32 dramReserve(void);

// 1 when the whole range [addr, addr + size) is backed host memory (a size of 0 asks about
// the byte at addr). Known fixed mappings answer at once; anything else is looked up in the
// process's memory map.
int dramHostAddrValid(const void* addr, u64 size);

// Adds a mapping that stays until the process ends (the cartridge window, the image) to the
// ranges dramHostAddrValid knows without asking the system. Returns 0 when the table is full.
int dramRegisterHostRange(const void* base, u64 size);

// 1 when p lies in a console-memory view: [0x70000000, 0x71000000), and the mirror range
// when the mirror is mapped in this build. A range test only; it does not ask whether
// dramReserve has run.
int dramIsConsolePtr(const void* p);

// 1 when the big memory layout is in use (bank end and vertex pool at +0xF00000 instead of
// +0x700000); decided on the first call from QF_BIGDRAM or the HD level, then fixed.
int portBigDram(void);

// Test seam: the question "is the HD level on" that portBigDram asks when QF_BIGDRAM is
// unset or empty. Null restores the real one.
void dramSetHdQueryForTest(int (*query)(void));
