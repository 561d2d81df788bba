// The HD prop list build on a prop container whose ".stream", ".data" and ".gpu" bytes come from
// the input (as for the mesh replay), with three bones and four small pictures, against the kit's
// prop model: a body, two hinged leaves, a group under a switch and a four-vertex screen node.
// Byte 0 picks the file name (a plain prop or the vault door's iris, whose parts are leaf lists)
// and whether the body loads its matrix before drawing, or a kit first-person gun (the pistol,
// the launcher or the arm, whose bones then bear the arm's joint names) built as a gun record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "caff_builder.h"
#include "caff_input.h"
#include "chr_model.h"
#include "gun_model.h"
#include "kelm/kelmcaff.h"
#include "kelm/props/kelmprops.h"

namespace {

struct PropModel {
    klct::ChrModel m;
    ModelNode* switches[2];
    PropModel() {
        ModelNode* root = m.header(0);
        ModelNode* body = m.group(root, 0, 0, 0, 1);
        ModelNode* bodyNode = m.dl(body, {klct::mtxCmd(1), {0x04000000u, 0}, {0xB8000000u, 0}});
        ModelNode* a = m.group(body, 100, 0, 0, 2);
        m.dl(a, {klct::mtxCmd(2), {0x04000000u, 0}, {0xB8000000u, 0}});
        ModelNode* b = m.group(a, 0, 50, 0, 3);
        m.dl(b, {klct::mtxCmd(3), {0x04000000u, 0}, {0xB8000000u, 0}});
        ModelNode* sw = m.add(MODELNODE_OPCODE_SWITCH, body);
        ModelNode* c = m.group(sw, 0, 0, -40, 4);
        std::vector<Vertex> quad(4);
        const s16 at[4][2] = {{0, 0}, {40, 0}, {40, 30}, {0, 30}};
        for (int i = 0; i < 4; i++) {
            quad[size_t(i)].coord.x = at[i][0];
            quad[size_t(i)].coord.y = at[i][1];
        }
        ModelNode* screen = m.dl(c, {klct::mtxCmd(1), {0x04000000u, 0}, {0xB8000000u, 0}}, quad);
        switches[0] = screen;
        switches[1] = bodyNode;
        m.hdr.Switches = switches;
        m.hdr.numSwitches = 2;
        m.hdr.numMatrices = 5;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fz::CaffInput in;
    if (!fz::splitCaffInput(data, size, &in)) {
        return 0;
    }
    const int mode = in.mode;

    tst::CaffBuilder b;
    const fz::CaffSections sec = fz::addMeshFiles(b, in);
    const int sData = sec.data;
    const int sGpu = sec.gpu;
    b.name("stream");
    const int gun = (mode >> 3) & 3; // 0 a prop, 1 the pistol, 2 the launcher, 3 the arm
    b.file(b.name("bones"), sData,
           gun == 3 ? std::string("SKEL_LF_SHOULDER\0SKEL_LF_ELBOW\0SKEL_LF_WRIST\0SKEL_HOUR\0", 52)
                    : std::string("VOSK_a\0VOSK_b\0VOSK_c\0", 21));
    for (int i = 0; i < 4; i++) {
        const uint32_t nm = b.name("tex/picture" + std::to_string(i));
        b.file(nm, sData, tst::textureRecord(6, 4, 4, 0, 1));
        b.file(nm, sGpu, std::string(64, char(0x40 * i)));
    }
    const std::string bytes = b.build();
    KlCaff c;
    if (!klcaffOpenMem(&c, reinterpret_cast<const u8*>(bytes.data()), bytes.size())) {
        return 0;
    }
    static PropModel* model = new PropModel;
    KlPropRow row{};
    row.file = (mode & 1) ? "Pdoor_irisZ" : "Palarm2Z";
    row.source = "prop/fuzz";
    for (int a = 0; a < 3; a++) {
        row.perm[a] = a;
        row.sign[a] = 1;
    }
    row.scale = (mode & 4) ? 7.0f : 1.0f;
    const Gfx_le drawsFirst[3] = {{0x04000000u, 0}, klct::mtxCmd(1), {0xB8000000u, 0}};
    const Gfx_le* source = (mode & 2) ? drawsFirst : model->m.lists.front().data();
    KlpModel rec{};
    if (gun != 0) {
        static klct::KitPistol* pistol = new klct::KitPistol;
        static klct::KitLauncher* launcher = new klct::KitLauncher;
        static klct::KitArm* arm = new klct::KitArm;
        const klct::GunModel* g = gun == 1   ? static_cast<klct::GunModel*>(pistol)
                                  : gun == 2 ? static_cast<klct::GunModel*>(launcher)
                                             : static_cast<klct::GunModel*>(arm);
        row.file = gun == 1 ? "GwppkZ" : gun == 2 ? "GrocketlaunchZ" : "Csuit_lf_handZ";
        rec.gun = 1;
        klpBuildWith(&c, &row, row.file, (mode & 2) ? drawsFirst : g->m.lists.front().data(), &g->m.hdr,
                     &rec);
    } else {
        klpBuildWith(&c, &row, row.file, source, &model->m.hdr, &rec);
    }
    klcaffFree(&c);
    return 0;
}
