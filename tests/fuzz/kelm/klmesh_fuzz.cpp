// The render-stream replay on a container whose ".stream", ".data" and ".gpu" bytes come from
// the input: byte 0 picks the build flags, bytes 1..4 the stream's and the data's lengths (two
// big-endian u16), the rest is ".gpu". Two named textures make the texture roles reachable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "caff_builder.h"
#include "kelm/kelmcaff.h"
#include "kelm/kelmmesh.h"

namespace {
const int kFlags[] = {0, 1, 2, 5, 6};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    const int flags = kFlags[data[0] % 5];
    size_t nst = size_t(data[1]) << 8 | data[2];
    size_t nda = size_t(data[3]) << 8 | data[4];
    const char* p = reinterpret_cast<const char*>(data + 5);
    size_t left = size - 5;
    nst = nst < left ? nst : left;
    const std::string st(p, nst);
    left -= nst;
    nda = nda < left ? nda : left;
    const std::string da(p + nst, nda);
    const std::string gpu(p + nst + nda, left - nda);

    tst::CaffBuilder b;
    const int sData = b.section(".data");
    const int sGpu = b.section(".gpu");
    const int sStream = b.section(".stream");
    b.file(b.name("mesh"), sData, da);
    b.file(0, sGpu, gpu);
    b.file(0, sStream, st);
    b.file(b.name("_0x059B9F65.tga.bin"), sData, tst::textureRecord(6, 4, 4, 0, 1));
    b.file(b.name("_0x0E1C2BF5.tga.bin"), sData, tst::textureRecord(6, 8, 8, 0, 1));
    const std::string bytes = b.build();
    KlCaff c;
    if (!klcaffOpenMem(&c, reinterpret_cast<const u8*>(bytes.data()), bytes.size())) {
        return 0;
    }
    KlMesh m;
    if (klmeshBuild(&m, &c, 256, flags)) {
        klmeshShaderUv20(&c, m.bufend);
    }
    klmeshFree(&m);
    klcaffFree(&c);
    return 0;
}
