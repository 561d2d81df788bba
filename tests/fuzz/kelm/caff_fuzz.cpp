// CAFF containers as the HD builders open them: the header, then every lookup over every
// record and name the container declares.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "kelm/kelmcaff.h"

// Opens the raw input as a container and, if that succeeds, reads the ends of what the lookups
// return, so a wrong pointer or length becomes a bad read; the volatile sink keeps those reads
// from being optimised away.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KlCaff c;
    if (!klcaffOpenMem(&c, data, size)) {
        return 0;
    }
    volatile size_t sink = 0;
    // The bound is inclusive, so the index equal to the count is tried too.
    for (u32 i = 0; i <= c.nf; i++) {
        size_t n = 0;
        const u8* b = klcaffBlob(&c, i, &n);
        if (b != nullptr && n > 0) {
            sink = sink + b[0] + b[n - 1];
        }
        sink = sink + std::strlen(klcaffSectName(&c, i));
    }
    for (u32 a = 0; a <= c.na; a++) {
        const char* s = klcaffName(&c, a);
        if (s != nullptr) {
            sink = sink + std::strlen(s);
        }
    }
    for (const char* sect : {".gpu", ".data", ".stream"}) {
        size_t n = 0;
        const u8* b = klcaffPool(&c, sect, &n);
        if (b != nullptr && n > 0) {
            sink = sink + b[n - 1];
        }
    }
    u32 v = 0;
    // With c.len at 20 the offsets run from 12 to 21, on both sides of the end; the test keeps a
    // length under 8 from wrapping.
    for (size_t off = c.len > 8 ? c.len - 8 : 0; off < c.len + 2; off++) {
        sink = sink + klcaffU32(&c, off, &v);
    }
    klcaffFree(&c);
    return 0;
}
