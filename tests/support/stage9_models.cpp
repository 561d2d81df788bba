#include "stage9_models.h"

#include <cstring>

#include "assets_synth/synth_chr.h"
#include "assets_synth/synth_folder.h"
#include "assets_synth/synth_gun.h"
#include "assets_synth/synth_prop.h"
#include "model_builder.h"
#include "model_quad.h"

namespace synth {

namespace {

// The loader's node kinds used here.
constexpr uint16_t kHeader = 1, kGroup = 2, kDl = 4, kBbox = 10, kGunfire = 12, kSwitch = 18,
                   kGroupSimple = 21, kHeadNode = 23, kDlCollision = 24;
constexpr uint32_t kChestPart = 15;

// A hit box: the hit part, then x, y and z ranges.
std::string hitBox(uint32_t part, float x0, float x1, float y0, float y1, float z0, float z1) {
    std::string b(28, '\0');
    const float f[6] = {x0, x1, y0, y1, z0, z1};
    std::memcpy(&b[0], &part, 4);
    std::memcpy(&b[4], f, sizeof f);
    return b;
}

// Eight corners of a box x -hx..hx, y -hy..hy, z -length..0, all of one colour; corner i has
// x high for bit 0, y high for bit 1 and z at 0 for bit 2.
std::string boxVertices(int16_t hx, int16_t hy, int16_t length, uint8_t r, uint8_t g, uint8_t b) {
    std::string out;
    for (int i = 0; i < 8; i++) {
        const int16_t c[3] = {int16_t(i & 1 ? hx : -hx), int16_t(i & 2 ? hy : -hy),
                              int16_t(i & 4 ? 0 : -length)};
        std::string v(16, '\0');
        memcpy(v.data(), c, 6);
        v[12] = static_cast<char>(r);
        v[13] = static_cast<char>(g);
        v[14] = static_cast<char>(b);
        v[15] = static_cast<char>(0xFF);
        out += v;
    }
    return out;
}

// The box's six faces, each wound counter-clockwise seen from outside, under `matrix`.
tst::ModelRef boxList(tst::ModelFileBuilder& b, tst::ModelRef verts, int matrix) {
    constexpr uint64_t cw0 = 0xFCFFFFFF, cw1 = 0xFFFE793C; // shade colour and alpha
    constexpr int tris[12][3] = {{4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}, {1, 3, 7}, {1, 7, 5},
                                 {0, 4, 6}, {0, 6, 2}, {2, 6, 7}, {2, 7, 3}, {0, 1, 5}, {0, 5, 4}};
    std::string cmds = tst::modelCmd(0x01020040, 0x03000000u + 64u * static_cast<uint32_t>(matrix)) +
                       tst::modelCmd(cw0, cw1) + tst::modelCmd(0x04700080);
    for (const auto& t : tris) {
        cmds += tst::modelCmd(0xBF000000,
                              uint64_t(t[0] * 10) << 16 | uint64_t(t[1] * 10) << 8 | uint64_t(t[2] * 10));
    }
    cmds += tst::modelCmd(0xB8000000);
    const tst::ModelRef list = b.displayList(cmds);
    b.ptr64(list.plus(2 * 16 + 8), verts);
    return list;
}

} // namespace

std::string synthPistolModelFile() {
    tst::ModelFileBuilder b(kSynthPistolSwitches, 0);
    const tst::ModelRef box = b.data(boxVertices(20, 30, int16_t(kSynthPistolLength), 255, 0, 255));
    const tst::ModelRef flash = b.data(tst::quadVertices(-15, -15, 15, 15, 255, 255, 0));
    // Full groups, as the first-person models have them: the HD gun's parts stand at their places.
    const int root = b.node(kGroup, -1, b.group(0, 0, 0, 0, 0, -1, -1, kSynthPistolRadius));
    // The box first, so the flash (drawn without depth like the rest of the gun) goes over it;
    // lists lie in the file in the order the tree walk meets them.
    b.node(kDl, root, b.dlRecord(boxList(b, box, 0), {}, box, 8, 1));
    // The switch shows what its record controls: the muzzle's group, a little past the box.
    const tst::ModelRef controls = b.switchRec({});
    const int sw = b.node(kSwitch, root, controls);
    b.setSwitch(1, b.nodeRef(sw));
    const int muzzle = b.node(kGroup, sw, b.group(0, 0, -kSynthPistolLength - 20, 1, 1, -1, -1, 40));
    b.ptr64(controls, b.nodeRef(muzzle));
    b.node(kDl, muzzle, b.dlRecord(tst::quadList(b, flash, 1), {}, flash, 4, 1));
    return b.build();
}

std::string synthHandgunModelFile() {
    tst::ModelFileBuilder b(kSynthHandgunSwitches, 0);
    // The box turned half round about y, so it reaches forward: x and z of every corner negated.
    std::string verts = boxVertices(15, 20, int16_t(kSynthHandgunLength), 60, 60, 60);
    for (int i = 0; i < 8; i++) {
        for (int axis : {0, 2}) {
            int16_t c = 0;
            std::memcpy(&c, &verts[16 * i + 2 * axis], 2);
            c = int16_t(-c);
            std::memcpy(&verts[16 * i + 2 * axis], &c, 2);
        }
    }
    const tst::ModelRef box = b.data(verts);
    const int root = b.node(kGroupSimple, -1, b.groupSimple(0, 0, 0, 0, kSynthHandgunRadius));
    // Drawn with collision data, as props draw theirs.
    b.node(kDlCollision, root, b.dlCollision(boxList(b, box, 0), {}, box, 8, {}, 0, {}));
    // The gunfire record: its offset and size, no image (a plain quad).
    const tst::ModelRef fire = b.gunfire({});
    const float where[6] = {
        0, 0, kSynthHandgunLength + 20, kSynthHandgunFlash, kSynthHandgunFlash, kSynthHandgunFlash};
    b.raw(fire, std::string(reinterpret_cast<const char*>(where), sizeof where));
    b.setSwitch(0, b.nodeRef(b.node(kGunfire, root, fire)));
    return b.build();
}

std::string synthFistModelFile() {
    tst::ModelFileBuilder b(kSynthFistSwitches, 0);
    const tst::ModelRef box = b.data(boxVertices(30, 30, 120, 255, 0, 255));
    const int root = b.node(kGroupSimple, -1, b.groupSimple(0, 0, 0, 0, kSynthFistRadius));
    b.node(kDl, root, b.dlRecord(boxList(b, box, 0), {}, box, 8, 1));
    return b.build();
}

namespace {

// A square in the y = 0 plane, x and z from -half to half, its front towards +y (and a second
// copy wound the other way, so it shows from both sides).
std::string flatSquare(int16_t x0, int16_t z0, int16_t x1, int16_t z1, const unsigned char rgb[3]) {
    const int16_t corners[8][2] = {{x0, z1}, {x1, z1}, {x1, z0}, {x0, z0},
                                   {x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    std::string out;
    for (const auto& c : corners) {
        std::string v(16, '\0');
        const int16_t xyz[3] = {c[0], 0, c[1]};
        memcpy(v.data(), xyz, 6);
        v[12] = static_cast<char>(rgb[0]);
        v[13] = static_cast<char>(rgb[1]);
        v[14] = static_cast<char>(rgb[2]);
        v[15] = static_cast<char>(0xFF);
        out += v;
    }
    return out;
}

// Both windings of a flatSquare under `matrix`.
tst::ModelRef flatSquareList(tst::ModelFileBuilder& b, tst::ModelRef verts, int matrix) {
    constexpr uint64_t cw0 = 0xFCFFFFFF, cw1 = 0xFFFE793C;
    const tst::ModelRef list =
        b.displayList(tst::modelCmd(0x01020040, 0x03000000u + 64u * static_cast<uint32_t>(matrix)) +
                      tst::modelCmd(cw0, cw1) + tst::modelCmd(0x04700080) +
                      tst::modelCmd(0xBF000000, 0 << 16 | 10 << 8 | 20) +
                      tst::modelCmd(0xBF000000, 0 << 16 | 20 << 8 | 30) +
                      tst::modelCmd(0xBF000000, 40 << 16 | 50 << 8 | 60) +
                      tst::modelCmd(0xBF000000, 40 << 16 | 60 << 8 | 70) + tst::modelCmd(0xB8000000));
    b.ptr64(list.plus(2 * 16 + 8), verts);
    return list;
}

} // namespace

std::string synthWatchHandModelFile() {
    tst::ModelFileBuilder b(kSynthWatchHandSwitches, 0);
    const unsigned char dark[3] = {10, 10, 10}, grey[3] = {120, 120, 120};
    const tst::ModelRef face = b.data(flatSquare(-1500, -1500, 1500, 1500, kSynthWatchFaceColour));
    const tst::ModelRef bar = b.data(flatSquare(-6, -400, 6, 0, dark));
    const tst::ModelRef rim = b.data(flatSquare(-1540, 1500, 1540, 1560, grey));
    const int root = b.node(kGroup, -1, b.group(0, 0, 0, 0, 0, -1, -1, kSynthWatchHandRadius));
    b.node(kDl, root, b.dlRecord(flatSquareList(b, face, 0), {}, face, 8, 1));
    // Each switch shows its group: the three hands, the rim, then the cuffs.
    for (int i = 0; i < kSynthWatchHandSwitches; i++) {
        const tst::ModelRef controls = b.switchRec({});
        const int sw = b.node(kSwitch, root, controls);
        b.setSwitch(i, b.nodeRef(sw));
        // The hands stand a little in front of the face so they are not lost in it.
        const float lift = i < 3 ? 2.0f + static_cast<float>(i) : 0.0f;
        const int part = b.node(kGroup, sw, b.group(0, lift, 0, uint16_t(i + 1), int16_t(i + 1)));
        b.ptr64(controls, b.nodeRef(part));
        if (i < 3) {
            b.node(kDl, part, b.dlRecord(flatSquareList(b, bar, i + 1), {}, bar, 8, 1));
        } else if (i == 3) {
            b.node(kDl, part, b.dlRecord(flatSquareList(b, rim, i + 1), {}, rim, 8, 1));
        }
    }
    return b.build();
}

namespace {

std::string bodyModelFile(uint8_t r, uint8_t g, uint8_t bl) {
    tst::ModelFileBuilder b(kSynthBodySwitches, 0);
    // The slab stands 1700 high from the model's origin; it hangs on the back joint, so its
    // corners are given from there.
    constexpr int16_t kBackY = 190;
    const tst::ModelRef front = b.data(tst::quadVertices(-250, -kBackY, 250, 1700 - kBackY, r, g, bl));
    const tst::ModelRef back = b.data(tst::quadVertices(250, -kBackY, -250, 1700 - kBackY, r, g, bl));
    const tst::ModelRef stub = b.data(tst::quadVertices(-20, 0, 20, 40, r, g, bl));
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
        return b.node(kGroup, c, b.group(dx, dy, 0, uint16_t(m + 2), int16_t(m + 2)));
    };
    limb(torso, 114, 228, 76, 0, 3);                              // left arm (114 418 0) outward
    b.setSwitch(3, b.nodeRef(limb(torso, -114, 228, -76, 0, 6))); // right arm; its end the hand
    limb(root, 76, -19, 9.5f, -190, 9);                           // left leg (76 -19 0) down
    limb(root, -76, -19, -9.5f, -190, 12);                        // right leg
    b.node(kDlCollision, torso, b.dlCollision(tst::quadList(b, front, 1), {}, front, 4, {}, 0, {}));
    b.node(kDlCollision, torso, b.dlCollision(tst::quadList(b, back, 1), {}, back, 4, {}, 0, {}));
    return b.build();
}

} // namespace

std::string synthBodyModelFile() {
    return bodyModelFile(230, 120, 20);
}

std::string synthCostumeBodyModelFile() {
    return bodyModelFile(kSynthCostumeColour[0], kSynthCostumeColour[1], kSynthCostumeColour[2]);
}

std::string synthHeadModelFile() {
    tst::ModelFileBuilder b(kSynthHeadSwitches, 0);
    const int root = b.node(kGroupSimple, -1, b.groupSimple(0, 0, 0, 0, kSynthHeadRadius));
    b.setSwitch(0, b.nodeRef(b.node(kSwitch, root, b.switchRec({}))));
    return b.build();
}

std::string synthDoorPropModelFile() {
    tst::ModelFileBuilder b(kSynthPropSwitches, 0);
    constexpr int16_t kHinge = int16_t(kSynthPropHinge), kLeaf = int16_t(kSynthPropLeaf),
                      kHigh = int16_t(kSynthPropHeight);
    constexpr uint8_t kR = 40, kG = 40, kB = 220;
    // Each piece seen from both sides: the quad and its mirror in one list of four triangles.
    auto twoSided = [&](int16_t x0, int16_t x1, int matrix, tst::ModelRef* verts) {
        *verts = b.data(tst::quadVertices(x0, 0, x1, kHigh, kR, kG, kB) +
                        tst::quadVertices(x1, 0, x0, kHigh, kR, kG, kB));
        constexpr uint64_t cw0 = 0xFCFFFFFF, cw1 = 0xFFFE793C; // shade colour and alpha
        std::string cmds = tst::modelCmd(0x01020040, 0x03000000u + 64u * static_cast<uint32_t>(matrix)) +
                           tst::modelCmd(cw0, cw1) + tst::modelCmd(0x04700080);
        for (uint64_t q : {0u, 4u}) {
            cmds += tst::modelCmd(0xBF000000, q * 10 << 16 | (q + 1) * 10 << 8 | (q + 2) * 10);
            cmds += tst::modelCmd(0xBF000000, q * 10 << 16 | (q + 2) * 10 << 8 | (q + 3) * 10);
        }
        cmds += tst::modelCmd(0xB8000000);
        const tst::ModelRef list = b.displayList(cmds);
        b.ptr64(list.plus(2 * 16 + 8), *verts);
        return list;
    };
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, kSynthPropRadius));
    b.node(kBbox, root, b.data(hitBox(0, 0, kHinge + kLeaf, 0, kHigh, -10, 10), 4));
    // A placed prop's tick sets its header's matrix alone, so both pieces are drawn on it: the
    // frame's list first (the body), then the leaf's from the hinge on.
    tst::ModelRef frameVerts, leafVerts;
    const tst::ModelRef frameList = twoSided(0, kHinge, 0, &frameVerts);
    b.node(kDlCollision, root, b.dlCollision(frameList, {}, frameVerts, 8, {}, 0, {}));
    const tst::ModelRef leafList = twoSided(kHinge, kHinge + kLeaf, 0, &leafVerts);
    b.node(kDlCollision, root, b.dlCollision(leafList, {}, leafVerts, 8, {}, 0, {}));
    return b.build();
}

std::string synthFolderModelFile() {
    tst::ModelFileBuilder b(kSynthFolderSwitches, 0);
    constexpr int16_t kW = int16_t(kSynthFolderHalfW), kH = int16_t(kSynthFolderHalfH);
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, kSynthFolderRadius));
    b.node(kBbox, root,
           b.data(hitBox(0, -kSynthFolderHalfW, kSynthFolderHalfW, -kSynthFolderHalfH, kSynthFolderHalfH, -10,
                         10),
                  4));
    // A switch node per switch, each under the root; the listed ones control one node.
    auto switchNode = [&](int i) {
        const tst::ModelRef controls = b.switchRec({});
        const int sw = b.node(kSwitch, root, controls);
        b.setSwitch(i, b.nodeRef(sw));
        return std::pair<int, tst::ModelRef>{sw, controls};
    };
    for (int i = 0; i < kSynthFolderSwitches; i++) {
        if (i == 21) {
            continue;
        }
        const auto [sw, controls] = switchNode(i);
        if (i == 13 || i == 1) {
            // The cover (tan) and the paper (white), the folder's size.
            const tst::ModelRef quad = i == 13 ? b.data(tst::quadVertices(-kW, -kH, kW, kH, 200, 170, 90))
                                               : b.data(tst::quadVertices(-kW, -kH, kW, kH, 235, 235, 225));
            const int dl =
                b.node(kDlCollision, sw, b.dlCollision(tst::quadList(b, quad, 0), {}, quad, 4, {}, 0, {}));
            b.ptr64(controls, b.nodeRef(dl));
        } else if (i == 20) {
            // The grid pictures: one list over all 80 vertices, four at a time.
            std::string verts;
            for (int p = 0; p < kSynthFolderParts; p++) {
                const int x = kSynthFolderPicX0 + kSynthFolderPicStep * (p % 5);
                const int y = kSynthFolderPicY0 - kSynthFolderPicStep * (p / 5);
                verts += tst::quadVertices(int16_t(x), int16_t(y - kSynthFolderPicSize),
                                           int16_t(x + kSynthFolderPicSize), int16_t(y), 60, 60, 60);
            }
            const tst::ModelRef pics = b.data(verts);
            constexpr uint64_t cw0 = 0xFCFFFFFF, cw1 = 0xFFFE793C; // shade colour and alpha
            std::string cmds = tst::modelCmd(0x01020040, 0x03000000u) + tst::modelCmd(cw0, cw1);
            for (int p = 0; p < kSynthFolderParts; p++) {
                cmds += tst::modelCmd(0x04300040) + tst::modelCmd(0xBF000000, 0 << 16 | 10 << 8 | 20) +
                        tst::modelCmd(0xBF000000, 0 << 16 | 20 << 8 | 30);
            }
            cmds += tst::modelCmd(0xB8000000);
            const tst::ModelRef list = b.displayList(cmds);
            for (int p = 0; p < kSynthFolderParts; p++) {
                b.ptr64(list.plus(uint32_t(2 + 3 * p) * 16 + 8), pics.plus(uint32_t(64 * p)));
            }
            const int dl = b.node(kDlCollision, sw,
                                  b.dlCollision(list, {}, pics, int16_t(4 * kSynthFolderParts), {}, 0, {}));
            b.setSwitch(21, b.nodeRef(dl));
            b.ptr64(controls, b.nodeRef(dl));
        }
    }
    return b.build();
}

} // namespace synth
