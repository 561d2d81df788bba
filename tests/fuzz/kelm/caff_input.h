#pragma once
// The input split the container harnesses share: byte 0 is the harness's own, bytes 1..4 the
// ".stream" and ".data" lengths (two big-endian u16, cut to what is left), the rest ".gpu".
#include <cstddef>
#include <cstdint>
#include <string>

#include "caff_builder.h"

namespace fz {

struct CaffInput {
    int mode = 0; // byte 0
    std::string stream, data, gpu;
};

// False when the input is too short to hold the five leading bytes.
inline bool splitCaffInput(const uint8_t* bytes, size_t size, CaffInput* in) {
    if (size < 5) {
        return false;
    }
    in->mode = bytes[0];
    size_t nst = size_t(bytes[1]) << 8 | bytes[2];
    size_t nda = size_t(bytes[3]) << 8 | bytes[4];
    const char* p = reinterpret_cast<const char*>(bytes + 5);
    size_t left = size - 5;
    nst = nst < left ? nst : left;
    in->stream.assign(p, nst);
    left -= nst;
    nda = nda < left ? nda : left;
    in->data.assign(p + nst, nda);
    in->gpu.assign(p + nst + nda, left - nda);
    return true;
}

struct CaffSections {
    int data, gpu, stream;
};

// The ".data", ".gpu" and ".stream" sections and the mesh's three files (named "mesh" on its
// ".data"), the first things in `b`.
inline CaffSections addMeshFiles(tst::CaffBuilder& b, const CaffInput& in) {
    const CaffSections s{b.section(".data"), b.section(".gpu"), b.section(".stream")};
    b.file(b.name("mesh"), s.data, in.data);
    b.file(0, s.gpu, in.gpu);
    b.file(0, s.stream, in.stream);
    return s;
}

} // namespace fz
