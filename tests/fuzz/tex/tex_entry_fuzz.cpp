// Game texture entries: the input is one entry (header byte, then its bit stream) decoded the
// way texLoad does it: the number's header and the record taken from a texture pool, the source
// end set at the entry's end, then the decoder the header's zlib bit picks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/tex/texdecode.h"
#include "game/tex/texpool.h"

namespace {
// The texture buffer of a stage; the entry copy is at most texLoad's scratch.
constexpr s32 kPoolBytes = 96 * 1024;
constexpr size_t kMaxEntry = 8192;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxEntry) {
        return 0;
    }
    static std::vector<u8> buffer(kPoolBytes);
    texpool pool;
    texInitPool(&pool, buffer.data(), kPoolBytes);
    // The copy is exactly the entry so reading past its end shows.
    std::vector<u8> entry(data, data + size);
    const s32 num = 7;
    g_TexNumToLoad = num;
    const s16 num16 = num;
    memcpy(pool.leftpos, &num16, sizeof num16);
    pool.leftpos += 8;
    pool.rightpos--;
    tex* t = pool.rightpos;
    t->numword = static_cast<u16>(num & 0xFFF);
    t->data = pool.leftpos;
    texSetSourceEnd(entry.data() + entry.size());
    const u8 header = entry[0];
    const s32 explicitlods = (header >> 7) & 1;
    const s32 count = header & 0x3F;
    const s32 bytes = (header & 0x40)
                          ? texInflateZlib(entry.data() + 1, t->data, explicitlods, count, &pool)
                          : texInflateNonZlib(entry.data() + 1, t->data, explicitlods, count, &pool);
    if (bytes < 0 || t->data + bytes > reinterpret_cast<u8*>(t)) {
        __builtin_trap(); // wrote into the record
    }
    return 0;
}
