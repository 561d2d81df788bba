// A cartridge image's header and size checks.
#include <cstddef>
#include <cstdint>

#include "cart/romdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char why[256];
    romdataCheckImage(data, size, why, sizeof why);
    return 0;
}
