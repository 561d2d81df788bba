#include "stage9_models.h"

#include <cstring>

#include "assets_synth/synth_chr.h"
#include "model_builder.h"
#include "model_quad.h"

namespace synth {

namespace {

// The loader's node kinds used here.
constexpr uint16_t kHeader = 1, kGroup = 2, kBbox = 10, kSwitch = 18, kGroupSimple = 21, kHeadNode = 23,
                   kDlCollision = 24;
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
    // The slab stands 1700 high from the model's origin; it hangs on the back joint, so its
    // corners are given from there.
    constexpr int16_t kBackY = 190;
    const tst::ModelRef front = b.data(tst::quadVertices(-250, -kBackY, 250, 1700 - kBackY, 230, 120, 20));
    const tst::ModelRef back = b.data(tst::quadVertices(250, -kBackY, -250, 1700 - kBackY, 230, 120, 20));
    const tst::ModelRef stub = b.data(tst::quadVertices(-20, 0, 20, 40, 230, 120, 20));
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, kSynthBodyRadius));
    // A skeleton the HD rig accepts, the joints at 1.9 times the rig's standard places: the
    // header is the base, the back and neck on the middle line, limbs of three joints each
    // going outward (arms above 200, legs at or below it). The torso's radius reaches the
    // slab's top from the back joint.
    const int torso = b.node(kGroup, root, b.group(0, kBackY, 0, 1, 1, -1, -1, 1600));
    const int neck = b.node(kGroup, torso, b.group(0, 285, 0, 2, 2));
    // The head sits 900 up as before, on a joint of its own (the rig takes the first middle
    // joint above 200 as the neck). The placeholder's record comes before the list records, so
    // the structures end on an 8-byte boundary where the loader takes the lists to start; the
    // lists follow the tree's order.
    const int head = b.node(kGroup, neck, b.group(0, 900 - 285 - kBackY, 0, 15, 15));
    b.setSwitch(4, b.nodeRef(b.node(kHeadNode, head, b.head())));
    // The slab is one chest: shots that meet it hit part 15. The box hangs on the head's place,
    // so a hit is measured from 900 up as before the skeleton.
    b.node(kBbox, head, b.data(hitBox(kChestPart, -250, 250, -900, 800, -60, 60), 4));
    // Display lists with collision data, as the game's characters draw theirs.
    b.node(kDlCollision, neck, b.dlCollision(tst::quadList(b, stub, 2), {}, stub, 4, {}, 0, {}));
    auto limb = [&](int parent, float x, float y, float dx, float dy, int16_t m) {
        const int a = b.node(kGroup, parent, b.group(x, y, 0, uint16_t(m), m));
        const int c = b.node(kGroup, a, b.group(dx, dy, 0, uint16_t(m + 1), int16_t(m + 1)));
        b.node(kGroup, c, b.group(dx, dy, 0, uint16_t(m + 2), int16_t(m + 2)));
    };
    limb(torso, 114, 228, 76, 0, 3);       // left arm (114 418 0) outward
    limb(torso, -114, 228, -76, 0, 6);     // right arm
    limb(root, 76, -19, 9.5f, -190, 9);    // left leg (76 -19 0) down
    limb(root, -76, -19, -9.5f, -190, 12); // right leg
    b.node(kDlCollision, torso, b.dlCollision(tst::quadList(b, front, 1), {}, front, 4, {}, 0, {}));
    b.node(kDlCollision, torso, b.dlCollision(tst::quadList(b, back, 1), {}, back, 4, {}, 0, {}));
    return b.build();
}

std::string synthHeadModelFile() {
    tst::ModelFileBuilder b(kSynthHeadSwitches, 0);
    const int root = b.node(kGroupSimple, -1, b.groupSimple(0, 0, 0, 0, kSynthHeadRadius));
    b.setSwitch(0, b.nodeRef(b.node(kSwitch, root, b.switchRec({}))));
    return b.build();
}

} // namespace synth
