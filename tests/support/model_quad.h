#pragma once
// The pieces of a model list that draws a flat-coloured quad through the instance's matrices,
// for model files built with the kit.
#include <cstdint>
#include <cstring>
#include <string>

#include "model_builder.h"

namespace tst {

// One 16-byte command of a model list.
inline std::string modelCmd(uint64_t w0, uint64_t w1 = 0) {
    std::string s(16, '\0');
    memcpy(s.data(), &w0, 8);
    memcpy(s.data() + 8, &w1, 8);
    return s;
}

// Four vertices of a square in the z = 0 plane, all of one colour.
inline std::string quadVertices(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t r, uint8_t g,
                                uint8_t b) {
    const int16_t corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    std::string out;
    for (const auto& c : corners) {
        std::string v(16, '\0');
        memcpy(v.data(), &c[0], 2);
        memcpy(v.data() + 2, &c[1], 2);
        v[12] = static_cast<char>(r);
        v[13] = static_cast<char>(g);
        v[14] = static_cast<char>(b);
        v[15] = static_cast<char>(0xFF);
        out += v;
    }
    return out;
}

// A list drawing the four vertices at `verts` as two triangles under matrix `matrix` of the
// instance (segment 3), in the vertices' colours; its vertex address is fixed up by the builder.
inline ModelRef quadList(ModelFileBuilder& b, ModelRef verts, int matrix) {
    // The combiner passing the shade colour and alpha through in both cycles.
    constexpr uint64_t cw0 = 0xFCFFFFFF, cw1 = 0xFFFE793C;
    const ModelRef list = b.displayList(
        modelCmd(0x01020040, 0x03000000u + 64u * static_cast<uint32_t>(matrix)) + modelCmd(cw0, cw1) +
        modelCmd(0x04300040) + modelCmd(0xBF000000, 0 << 16 | 10 << 8 | 20) +
        modelCmd(0xBF000000, 0 << 16 | 20 << 8 | 30) + modelCmd(0xB8000000));
    b.ptr64(list.plus(2 * 16 + 8), verts);
    return list;
}

} // namespace tst
