#pragma once
// Writes small RGBA PNG files for texture-pack fixtures (filter 0, zlib level 6).
#include <cstdint>
#include <string>
#include <vector>

namespace tst {

// An 8-bit RGBA PNG of w × h pixels (rgba holds w × h × 4 bytes).
std::string pngRgba(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba);
// A w × h image of one colour.
std::string pngSolid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

} // namespace tst
