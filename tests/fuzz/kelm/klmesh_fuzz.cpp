// The render-stream replay on a container whose ".stream", ".data" and ".gpu" bytes come from
// the input: byte 0 picks the build flags, bytes 1..4 the stream's and the data's lengths (two
// big-endian u16), the rest is ".gpu". Two named textures make the texture roles reachable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "caff_builder.h"
#include "caff_input.h"
#include "kelm/kelmcaff.h"
#include "kelm/kelmmesh.h"

namespace {
const int kFlags[] = {0, 1, 2, 5, 6};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::CaffInput in;
    if (!fz::splitCaffInput(data, size, &in)) {
        return 0;
    }
    const int flags = kFlags[in.mode % 5];

    tst::CaffBuilder b;
    const int sData = fz::addMeshFiles(b, in).data;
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
