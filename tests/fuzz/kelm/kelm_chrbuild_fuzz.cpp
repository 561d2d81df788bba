// The HD body and head builds on a character container whose ".stream", ".data" and ".gpu"
// bytes come from the input (as for the mesh replay), with the 16 joint names as its bones and
// the kit's skeleton model (with a neck stub) as the game's side. Byte 0 picks the body's
// kind (own head, separate head, a Tolv body) and whether pictures 1 and 3 decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "caff_builder.h"
#include "caff_input.h"
#include "chr_model.h"
#include "kelm/chr/kelmchr.h"
#include "kelm/kelmcaff.h"
#include "kelm/kelmmesh.h"

namespace {

u8 s_proxy[2048];

void release(KlcBody& e) {
    for (void* p : {static_cast<void*>(e.sb), static_cast<void*>(e.vm), static_cast<void*>(e.vw),
                    static_cast<void*>(e.skinned), static_cast<void*>(e.bsrc), static_cast<void*>(e.tmpl),
                    static_cast<void*>(e.list), static_cast<void*>(e.hwb)}) {
        std::free(p);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::CaffInput in;
    if (!fz::splitCaffInput(data, size, &in)) {
        return 0;
    }
    const int mode = in.mode;

    tst::CaffBuilder b;
    const int sData = fz::addMeshFiles(b, in).data;
    b.name("stream");
    std::string names;
    for (int j = 0; j < KLC_JOINTS; j++) {
        names += kelmChrSkelName(j);
        names += '\0';
    }
    b.file(b.name("bones"), sData, names);
    for (int i = 0; i < 4; i++) {
        b.file(b.name("tex/picture" + std::to_string(i)), sData, tst::textureRecord(6, 4, 4, 0, 1));
    }
    const std::string bytes = b.build();
    KlCaff c;
    if (!klcaffOpenMem(&c, reinterpret_cast<const u8*>(bytes.data()), bytes.size())) {
        return 0;
    }
    KlMesh m;
    if (klmeshBuild(&m, &c, 1, KLMESH_SKINNED)) {
        static klct::ChrModel* model = [] {
            auto* cm = new klct::ChrModel;
            const klct::Skeleton s = klct::standardSkeleton(*cm);
            klct::neckStub(*cm, s);
            return cm;
        }();
        KlcPics pics{};
        pics.n = 4;
        for (int i = 0; i < 4; i++) {
            pics.stand[i] = (i & 1) && (mode & 0x10) ? nullptr : s_proxy;
            pics.cls[i] = i == 2 ? 2 : i;
        }
        const bool tolv = (mode & 3) == 2;
        KlcBody e{};
        e.hashead = (mode & 3) == 0 ? 1 : 0;
        const Gfx_le gm = klct::mtxCmd(klct::M_BASE);
        buildBodyFrom(&e, &model->hdr, tolv ? "djtolv" : "guard", &m, &pics, &gm);
        release(e);
        KlcBody h{};
        int ntri = 0;
        buildHeadFrom("CheadferrishZ", "headferrish", tolv ? "djtolv" : nullptr, &m, &pics, &gm, &ntri, &h);
        release(h);
    }
    klmeshFree(&m);
    klcaffFree(&c);
    return 0;
}
