#pragma once
// Console addresses on the host: 32-bit console addresses name host memory directly below
// 4 GiB (cartridge window, console memory and its mirror), and data inside the executable
// image through the window 0x40000000 + offset from the image base.
#include "types.h"

constexpr u32 PORT_ADDR_IMAGE_WINDOW = 0x40000000;
constexpr u32 PORT_ADDR_IMAGE_WINDOW_END = 0x70000000; // console addresses resolved into the image
constexpr u64 PORT_ADDR_IMAGE_SPAN = 0x10000000;       // image bytes that have a console address

// Set by portAddrInit: image-relative mode (the image lies above 4 GiB) and the image base.
extern s32 g_portUseImageRel;
extern u64 g_portImageBase;

// Records the image base, sets image-relative mode and runs the self-test. Called by the
// entry before anything else is mapped.
void portAddrInit(void);

// The self-test alone: logs one line per check and the summary; returns the number of
// failed checks. Failures are only reported.
int portAddrSelfTest(void);

// The start-up check of the load address: the image lies above 4 GiB and its whole extent
// fits the 256 MiB window. The entry logs PORT_ADDR_IMAGE_BASE_ERROR with the base when not.
int portAddrImageBaseOk(void);
int portAddrImageRangeOk(u64 base, u64 end);
// clang-format off
#define PORT_ADDR_IMAGE_BASE_ERROR \
    "image loaded at %p, expected above 4 GiB within a 256 MiB window; " \
    "console addresses of executable data would be corrupted"
// clang-format on

// The pages a loaded image's segments cover: for each of the `count` segments (load address
// and memory size, relative to the image base `base`) the range from its first page to the end
// of its last, merged where they touch, in order. The linker may leave a page between two
// segments unmapped, so the image is not one backed range. Returns the ranges written (at most
// `max`).
struct PortAddrSegment {
    u64 vaddr, memsz;
};
struct PortAddrRange {
    u64 lo, hi;
};
int portAddrSegmentPages(const PortAddrSegment* segments, int count, u64 base, u64 page, PortAddrRange* out,
                         int max);

// Host pointer to console address, and back.
u32 osVirtualToPhysical(const void* p);
void* osPhysicalToVirtual(u32 addr);
// The same as osPhysicalToVirtual, under the name the model relocation uses.
void* portConToHost(u32 addr);

// A console address of either a host pointer or a value that already is one.
inline u32 ConPTR(const void* p) {
    return osVirtualToPhysical(p);
}
inline u32 ConPTR(u32 addr) {
    return addr;
}
