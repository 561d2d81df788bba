// Segment resolution and checked reads of display-list memory.
#include "gfx/addr.h"

#include <atomic>

#include "base/system.h"
#include "cart/romdata.h"
#include "kernel/dram.h"
#include "kernel/port_addr.h"

// Turns the address words of display-list commands into host pointers in two steps: seg_addr
// resolves the word through segmentPointers, then gfx_mem checks that the whole range lies in
// readable memory. gfx_mem_run serves runs of small reads, but only after gfx_mem has found
// console memory mapped. Failed checks end in gfx_refuse, which counts per kind and logs the
// first. The work and fill totals are only stored here; the inline helpers of the header add to
// them and compare them.
u64 segmentPointers[16];
u64 gfx_dl_work = 0;
u64 gfx_dl_fill = 0;
// The largest u64, so no fill total counts as over the bound until a real one is set.
u64 gfx_dl_fill_bound = ~u64{0};

namespace {

constexpr u64 k4GiB = 0x100000000ull;

struct HostRange {
    u64 lo, hi;
};
HostRange s_hostRanges[16];
int s_hostRangeCount = 0;

// Latches once the probe in gfx_mem succeeds; a failed probe is repeated at the next console
// memory read.
bool s_dramBacked = false;
u32 s_refusals[GFX_REFUSE_KINDS];

// Indexed by GfxRefusal, so the order must follow the enum.
const char* const kRefusalNames[GFX_REFUSE_KINDS] = {
    "address outside console memory, cartridge and image",
    "display-list calls nested too deep",
    "segment number beyond the table",
    "palette entries outside 0-255",
    "display list runs too long",
    ("display list's work over its bound of 64 MiB (texels read; a bind counts 4 KiB, a cache miss 32 KiB, a "
     "draw call, a framebuffer copy, target or depth clear 4 KiB, a program 512 KiB, a triangle 32 bytes)"),
    ("display list's fill over its bound of 12 screens (the pixels its triangles cover in their viewport and "
     "scissor; a framebuffer copy counts a quarter of its pixels, a clear a thirty-second)"),
};
// The texts above spell these numbers out by hand; changing a constant stops the build until its
// text is looked at too.
static_assert(GFX_MAX_DL_WORK == u64{64} << 20 && GFX_BIND_WORK == 4u << 10 && GFX_IMPORT_WORK == 32u << 10 &&
                  GFX_TRIANGLE_WORK == 32 && GFX_DRAW_WORK == 4u << 10 && GFX_PROGRAM_WORK == 512u << 10 &&
                  GFX_MAX_DL_FILL_SCREENS == 12 && GFX_COPY_FILL_SHIFT == 2 && GFX_CLEAR_FILL_SHIFT == 5,
              "the refusals name the bounds");

// Compares by subtraction so that a huge `size` cannot wrap the sum; `size` is tested first
// because DRAM_SIZE - size would wrap otherwise.
bool inDram(u64 a, u64 size, u32 base) {
    return a >= base && size <= DRAM_SIZE && a - base <= DRAM_SIZE - size;
}

} // namespace

u64 seg_addr(u64 w1) {
    if (w1 >= k4GiB) {
        return w1;
    }
    const u32 v = static_cast<u32>(w1);
    if (v < 0x10000000) {
        const u32 seg8 = v >> 24;
        if (seg8 == 0x05) {
            // Segment 5 keeps bit 0: its lists use odd offsets as they are.
            return segmentPointers[5] != 0 ? segmentPointers[5] + (v & 0xFFFFFF) : v;
        }
        // An odd word is a segment address with bit 0 as a mark: with segment 3 at P, 0x03000101
        // gives P + 0x100. With an empty segment it falls through and keeps the bit.
        if ((v & 1) != 0) {
            const u32 seg4 = (v >> 24) & 0xF;
            if (seg4 != 0 && segmentPointers[seg4] != 0) {
                return segmentPointers[seg4] + (v & 0xFFFFFE);
            }
        }
        if (seg8 != 0) {
            return segmentPointers[seg8] != 0 ? segmentPointers[seg8] + (v & 0xFFFFFF) : v;
        }
        // Segment 0 is a physical address: 0x00001000 becomes 0x80001000, whatever
        // segmentPointers[0] holds.
        return 0x80000000ull + v;
    }
    if (g_portUseImageRel && v >= PORT_ADDR_IMAGE_WINDOW && v < PORT_ADDR_IMAGE_WINDOW_END) {
        return g_portImageBase + (v - PORT_ADDR_IMAGE_WINDOW);
    }
    return v;
}

const void* gfx_mem(u64 addr, u64 size) {
    if (size == 0) {
        size = 1;
    }
    // gfx_ptr_ok looks at the start only; the second test rejects a range that wraps past 2^64,
    // which the end comparisons below rely on.
    if (gfx_ptr_ok(addr) && addr + size > addr) {
        if (addr < k4GiB) {
            const u32 a = static_cast<u32>(addr);
            if (inDram(addr, size, DRAM_V1_BASE) || inDram(addr, size, DRAM_V2_BASE)) {
                if (!s_dramBacked) {
                    s_dramBacked = dramHostAddrValid(reinterpret_cast<const void*>(uintptr_t{DRAM_V1_BASE}),
                                                     DRAM_SIZE) != 0;
                }
                if (s_dramBacked) {
                    // Through the translation: the mirror may not be mapped in this build.
                    return osPhysicalToVirtual(a);
                }
            } else if (size <= 0xFFFFFFFFu && romdataCartAddrValid(a, static_cast<u32>(size))) {
                return reinterpret_cast<const void*>(static_cast<uintptr_t>(a));
            }
        } else {
            for (int i = 0; i < s_hostRangeCount; i++) {
                // The read must fit in a single range; one that straddles two adjacent ranges is
                // refused.
                if (addr >= s_hostRanges[i].lo && addr + size <= s_hostRanges[i].hi) {
                    return reinterpret_cast<const void*>(static_cast<uintptr_t>(addr));
                }
            }
            if (g_portUseImageRel && addr >= g_portImageBase &&
                addr + size <= g_portImageBase + PORT_ADDR_IMAGE_SPAN) {
                const void* p = reinterpret_cast<const void*>(static_cast<uintptr_t>(addr));
                if (dramHostAddrValid(p, size)) {
                    return p;
                }
            }
        }
    }
    gfx_refuse(GFX_REFUSE_ADDRESS, "read", addr);
    return nullptr;
}

const u8* gfx_mem_run(u64 addr, u64* bytes) {
    *bytes = 0;
    if (addr >= k4GiB || !s_dramBacked) {
        return nullptr;
    }
    // The count runs to the end of the view: 0x100 bytes past its base leaves DRAM_SIZE - 0x100.
    // Failure here is not counted as a refusal.
    for (const u32 base : {DRAM_V1_BASE, DRAM_V2_BASE}) {
        if (inDram(addr, 1, base)) {
            // Each view of console memory translates as one piece.
            *bytes = base + u64{DRAM_SIZE} - addr;
            return static_cast<const u8*>(osPhysicalToVirtual(static_cast<u32>(addr)));
        }
    }
    return nullptr;
}

// A null base or zero size also returns false. Only the bounds are kept, so the memory must stay
// alive until the ranges are cleared.
bool gfx_register_host_range(const void* base, u64 size) {
    if (s_hostRangeCount >= 16 || base == nullptr || size == 0) {
        return false;
    }
    const u64 lo = reinterpret_cast<uintptr_t>(base);
    s_hostRanges[s_hostRangeCount++] = {lo, lo + size};
    return true;
}

void gfx_clear_host_ranges(void) {
    s_hostRangeCount = 0;
}

void gfx_refuse(GfxRefusal kind, const char* detail, u64 value) {
    if (s_refusals[kind]++ == 0) {
        sysLogPrintf(LOG_ERROR, "gfx: %s (%s 0x%llx); refused, reported once", kRefusalNames[kind], detail,
                     static_cast<unsigned long long>(value));
    }
}

u32 gfx_refusal_count(GfxRefusal kind) {
    return s_refusals[kind];
}

// Zeroing a count also makes the next refusal of that kind log again.
void gfx_refusal_reset(void) {
    for (u32& n : s_refusals) {
        n = 0;
    }
}
