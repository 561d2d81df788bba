#include "stage9_models.h"

#include "assets_synth/synth_chr.h"
#include "model_builder.h"
#include "model_quad.h"

namespace synth {

namespace {

// The loader's node kinds used here.
constexpr uint16_t kHeader = 1, kGroup = 2, kDl = 4, kSwitch = 18, kGroupSimple = 21, kHeadNode = 23;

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
    return b.build();
}

std::string synthHeadModelFile() {
    tst::ModelFileBuilder b(kSynthHeadSwitches, 0);
    const int root = b.node(kGroupSimple, -1, b.groupSimple(0, 0, 0, 0, kSynthHeadRadius));
    b.setSwitch(0, b.nodeRef(b.node(kSwitch, root, b.switchRec({}))));
    return b.build();
}

} // namespace synth
