#pragma once
// Memory inside the loaded game image, for tests of code that names image bytes by console
// address (the image window). A test program's own statics lie outside that image: the game's
// code is a shared library there, and the image is that library.
#include <cstddef>

namespace tst {

constexpr std::size_t kImageScratchBytes = 4096;

// kImageScratchBytes zeroed bytes, aligned to 16; every call gives the same block.
unsigned char* imageScratch();

} // namespace tst
