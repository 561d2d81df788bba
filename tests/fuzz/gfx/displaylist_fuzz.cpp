// Display lists from the cartridge and mods: the input lies in console memory as commands,
// with segments pointing into it, and runs through the interpreter into the recording
// backend (recording off, so nothing grows). A texture format the renderer cannot convert is a
// deliberate fatal error, not a finding: the harness takes the fatal path back to its frame.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/system.h"
#include "gfx/interpreter.h"
#include "gfx_builder.h"
#include "kernel/port_addr.h"
#include "recording_backend.h"

namespace {
constexpr u32 kListAt = 0x70400000;
constexpr size_t kMaxBytes = 0x40000;
jmp_buf s_back;
bool s_inRun = false;

[[noreturn]] void backFromFatal(const char* line) {
    // Only the converter's refusal of a format is expected; anything else still ends the run.
    if (!s_inRun || (strstr(line, "texture") == nullptr)) {
        abort();
    }
    longjmp(s_back, 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        tst::installRecordingBackend();
        tst::recorder().enabled = false;
        sysSetFatalHandlerForFuzzing(backFromFatal);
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
    if (setjmp(s_back) == 0) {
        s_inRun = true;
        gfx_run(reinterpret_cast<const Gfx_le*>(at));
    }
    s_inRun = false;
    return 0;
}
