// A converter backdrop blob ("KBD1") drawn for one fixed view, as the sky hook draws it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelm/kelm_backdrop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    Mtxf w{}, p{};
    for (int i = 0; i < 4; i++) {
        w.m[i][i] = 1.0f;
        p.m[i][i] = 1.0f;
    }
    w.m[3][0] = -250.0f; // the eye away from the origin
    std::vector<Gfx_le> gdl(4096);
    const BdView v = {&w, &p, 2.0f, 10.0f, 6000.0f, gdl.data() + gdl.size()};
    std::vector<Vertex> vtx(size / 20 + 3);
    Mtx mv, proj;
    const f32 eye[3] = {500.0f, -20.0f, 75.0f};
    const Gfx_le* end = kelmBackdropBlobView(gdl.data(), data, static_cast<u32>(size), &v, eye, vtx.data(),
                                             static_cast<s32>(vtx.size()), &mv, &proj);
    volatile uint64_t sink = 0;
    for (const Gfx_le* g = gdl.data(); g < end; g++) {
        sink = sink + g->w0;
    }
    return 0;
}
