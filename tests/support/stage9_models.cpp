#include "stage9_models.h"

#include <cstring>

#include "assets_synth/synth_chr.h"
#include "model_builder.h"
#include "model_quad.h"

namespace synth {

namespace {

// The loader's node kinds used here.
constexpr uint16_t kHeader = 1, kGroup = 2, kDl = 4, kBbox = 10, kSwitch = 18, kGroupSimple = 21,
                   kHeadNode = 23;
constexpr uint32_t kChestPart = 15;

// A hit box: the hit part, then x, y and z ranges.
std::string hitBox(uint32_t part, float x0, float x1, float y0, float y1, float z0, float z1) {
    std::string b(28, '\0');
    const float f[6] = {x0, x1, y0, y1, z0, z1};
    std::memcpy(&b[0], &part, 4);
    std::memcpy(&b[4], f, sizeof f);
    return b;
}

} // namespace

std::string synthBodyModelFile() {
    tst::ModelFileBuilder b(kSynthBodySwitches, 0);
    const tst::ModelRef front = b.data(tst::quadVertices(-250, -900, 250, 800, 230, 120, 20));
    const tst::ModelRef back = b.data(tst::quadVertices(250, -900, -250, 800, 230, 120, 20));
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, kSynthBodyRadius));
    const int torso = b.node(kGroup, root, b.group(0, 900, 0, 1, 1, -1, -1, 900));
    // The placeholder's record comes before the list records, so the structures end on an
    // 8-byte boundary where the loader takes the lists to start.
    b.setSwitch(4, b.nodeRef(b.node(kHeadNode, torso, b.head())));
    b.node(kDl, torso, b.dlRecord(tst::quadList(b, front, 1), {}, front, 4, 1));
    b.node(kDl, torso, b.dlRecord(tst::quadList(b, back, 1), {}, back, 4, 1));
    // The slab is one chest: shots that meet it hit part 15.
    b.node(kBbox, torso, b.data(hitBox(kChestPart, -250, 250, -900, 800, -60, 60), 4));
    return b.build();
}

std::string synthHeadModelFile() {
    tst::ModelFileBuilder b(kSynthHeadSwitches, 0);
    const int root = b.node(kGroupSimple, -1, b.groupSimple(0, 0, 0, 0, kSynthHeadRadius));
    b.setSwitch(0, b.nodeRef(b.node(kSwitch, root, b.switchRec({}))));
    return b.build();
}

} // namespace synth
