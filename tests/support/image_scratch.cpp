// Linked into the test programs' shared library of game code, not into the test kit, so the
// block lies in the same image as the game's own data.
#include "image_scratch.h"

namespace tst {

namespace {
alignas(16) unsigned char s_scratch[kImageScratchBytes];
} // namespace

unsigned char* imageScratch() {
    return s_scratch;
}

} // namespace tst
