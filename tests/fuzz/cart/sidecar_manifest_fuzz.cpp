// A converter sidecar's "manifest.csv".
#include <cstddef>
#include <cstdint>

#include "cart/sidecar.h"

// Parses the input, passed by length with no terminator added, into a fixed static table of 64
// rows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SidecarRow rows[64];
    int overflow = 0;
    sidecarParseManifest(reinterpret_cast<const char*>(data), size, rows, 64, &overflow);
    return 0;
}
