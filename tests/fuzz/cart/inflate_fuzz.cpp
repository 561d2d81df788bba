// The game's compressed files: the stream checked, then inflated into a bounded buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cart/rzdecomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFF) {
        return 0;
    }
    const u32 len = static_cast<u32>(size);
    u32 out = 0;
    const char* why = nullptr;
    wzCheckStream(data, len, 0x100000, &out, &why);
    // Output room from the input's first byte, so the cut at the buffer's end is reached.
    std::vector<u8> buf(size ? 16u * (data[0] + 1u) : 16u);
    wzInflateToBuffer(data, len, buf.data(), static_cast<u32>(buf.size()), &out, &why);
    return 0;
}
