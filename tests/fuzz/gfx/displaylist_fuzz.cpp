// Display lists from the cartridge and mods: the input lies in console memory as commands,
// with segments pointing into it, and runs through the interpreter into the recording
// backend (recording off, so nothing grows).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/interpreter.h"
#include "gfx_builder.h"
#include "kernel/port_addr.h"
#include "recording_backend.h"

namespace {
constexpr u32 kListAt = 0x70400000;
constexpr size_t kMaxBytes = 0x40000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        tst::installRecordingBackend();
        tst::recorder().enabled = false;
        return true;
    }();
    (void)ready;
    if (size > kMaxBytes) {
        return 0;
    }
    u8* at = static_cast<u8*>(osPhysicalToVirtual(kListAt));
    memset(at, 0, kMaxBytes + 32);
    memcpy(at, data, size);
    // The list ends with an end command so a well-formed input stops where it ends.
    Gfx_le* end = reinterpret_cast<Gfx_le*>(at + ((size + 15) & ~size_t{15}));
    end->w0 = u64{0xB8} << 24;
    end->w1 = 0;
    gfx_run(reinterpret_cast<const Gfx_le*>(at));
    return 0;
}
