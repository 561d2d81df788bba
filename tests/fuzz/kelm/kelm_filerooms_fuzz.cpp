// The game's own room lists and vertex blobs as the HD level build reads them: the bounded
// inflate of a room blob, then the list walk (vertex loads and four-triangle commands) over the
// blob. The first two bytes give the list's length; the rest is the vertex blob, inflated first
// when it is a compressed stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cart/rzdecomp.h"
#include "kelm/level/klg_level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const size_t want = size_t(data[0]) << 8 | data[1];
    const size_t listLen = want < size - 2 ? want : size - 2;
    const u8* list = data + 2;
    const u8* blob = list + listLen;
    u32 blobLen = u32(size - 2 - listLen);
    // A small cap makes the refusal of an oversized blob reachable.
    std::vector<u8> inflated(4096);
    u32 outLen = 0;
    const char* why = nullptr;
    if (wzInflateToBuffer(blob, blobLen, inflated.data(), u32(inflated.size()), &outLen, &why)) {
        blob = inflated.data();
        blobLen = outLen;
    }
    KlmvFile f{};
    if (!klmvFileInit(&f, 3)) {
        return 0;
    }
    klg::KlgFileTris ft{};
    const f32 pos[3] = {100, -50, 2000};
    klg::walkDl(list, u32(listLen), blob, blobLen, pos, 1, &f, &ft);
    klg::walkDl(list, u32(listLen), nullptr, 0, pos, 2, &f, &ft);
    klmvFileFree(&f);
    std::free(ft.tri);
    std::free(ft.room);
    return 0;
}
