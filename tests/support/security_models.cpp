#include "security_models.h"

#include <cstring>

#include "assets_synth/synth_security.h"
#include "model_builder.h"
#include "model_quad.h"

namespace synth {

namespace {

// The loader's node kinds used here.
constexpr uint16_t kHeader = 1, kBbox = 10, kSwitch = 18, kGroupSimple = 21, kDlCollision = 24;
// The combiner passing the shade colour and alpha through in both cycles.
constexpr uint64_t kCombine0 = 0xFCFFFFFF, kCombine1 = 0xFFFE793C;

struct Box {
    float x0, x1, y0, y1, z0, z1;
};

// A box node's record: the hit part (1: a shot goes on to the lists below) and the box.
std::string boxRecord(const Box& b) {
    std::string out(28, '\0');
    const uint32_t part = 1;
    const float f[6] = {b.x0, b.x1, b.y0, b.y1, b.z0, b.z1};
    std::memcpy(&out[0], &part, 4);
    std::memcpy(&out[4], f, sizeof f);
    return out;
}

std::string vertex(float x, float y, float z, const uint8_t rgb[3]) {
    std::string v(16, '\0');
    const int16_t c[3] = {int16_t(x), int16_t(y), int16_t(z)};
    std::memcpy(v.data(), c, 6);
    v[12] = static_cast<char>(rgb[0]);
    v[13] = static_cast<char>(rgb[1]);
    v[14] = static_cast<char>(rgb[2]);
    v[15] = static_cast<char>(0xFF);
    return v;
}

// A display-list node with collision data drawing `n` vertices as the given triangles on
// matrix `matrix`; its vertices load through segment 4, which the drawing points at the
// node's own (or a screen's) vertex block.
int listNode(tst::ModelFileBuilder& b, int parent, const std::string& verts, int n, const int (*tris)[3],
             int numTris, int matrix) {
    std::string cmds = tst::modelCmd(0x01020040, 0x03000000u + 64u * static_cast<uint32_t>(matrix)) +
                       tst::modelCmd(kCombine0, kCombine1) +
                       tst::modelCmd(0x04000000u | uint64_t(n - 1) << 20 | uint64_t(16 * n), 0x04000000u);
    for (int i = 0; i < numTris; i++) {
        const int* t = tris[i];
        cmds += tst::modelCmd(0xBF000000,
                              uint64_t(t[0] * 10) << 16 | uint64_t(t[1] * 10) << 8 | uint64_t(t[2] * 10));
    }
    cmds += tst::modelCmd(0xB8000000);
    const tst::ModelRef list = b.displayList(cmds);
    return b.node(kDlCollision, parent, b.dlCollision(list, {}, b.data(verts), int16_t(n), {}, 0, {}));
}

// A box of one colour on matrix `matrix` under a box node (returned), so a shot that crosses
// it tests its triangles.
int boxNode(tst::ModelFileBuilder& b, int parent, const Box& box, const uint8_t rgb[3], int matrix,
            int* list = nullptr) {
    const int node = b.node(kBbox, parent, b.data(boxRecord(box), 4));
    std::string verts;
    for (int i = 0; i < 8; i++) {
        verts += vertex(i & 1 ? box.x1 : box.x0, i & 2 ? box.y1 : box.y0, i & 4 ? box.z1 : box.z0, rgb);
    }
    // Each face wound counter-clockwise seen from outside.
    static constexpr int kTris[12][3] = {{4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}, {1, 3, 7}, {1, 7, 5},
                                         {0, 4, 6}, {0, 6, 2}, {2, 6, 7}, {2, 7, 3}, {0, 1, 5}, {0, 5, 4}};
    const int drawn = listNode(b, node, verts, 8, kTris, 12, matrix);
    if (list != nullptr) {
        *list = drawn;
    }
    return node;
}

// A switch node under `parent` (returned) showing a box of one colour on matrix `matrix`.
int switchedBox(tst::ModelFileBuilder& b, int parent, const Box& box, const uint8_t rgb[3], int matrix,
                int* boxId = nullptr, int* list = nullptr) {
    const tst::ModelRef controls = b.switchRec({});
    const int sw = b.node(kSwitch, parent, controls);
    const int shown = boxNode(b, sw, box, rgb, matrix, list);
    b.ptr64(controls, b.nodeRef(shown));
    if (boxId != nullptr) {
        *boxId = shown;
    }
    return sw;
}

} // namespace

std::string synthMonitorModelFile() {
    const SynthMonitorModel& m = kSynthMonitor;
    tst::ModelFileBuilder b(kSynthMonitorSwitches, 0);
    const float radius = static_cast<float>(m.halfW + m.height + m.depth);
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, radius));
    boxNode(b, root, {float(-m.halfW), float(m.halfW), 0, float(m.height), float(-m.depth), 0}, m.rgb, 0);
    // The screen, just before the box's front face; corners in the order the screen quad's
    // two triangles (0 1 2, 0 2 3) take them, counter-clockwise seen from the front.
    const float x0 = float(-m.halfW + m.border), x1 = float(m.halfW - m.border);
    const float y0 = float(m.border), y1 = float(m.height - m.border);
    const uint8_t grey[3] = {128, 128, 128};
    const std::string verts =
        vertex(x1, y1, 1, grey) + vertex(x0, y1, 1, grey) + vertex(x0, y0, 1, grey) + vertex(x1, y0, 1, grey);
    static constexpr int kQuad[2][3] = {{0, 1, 2}, {0, 2, 3}};
    const int screenBox = b.node(kBbox, root, b.data(boxRecord({x0, x1, y0, y1, 0, 2}), 4));
    b.setSwitch(0, b.nodeRef(listNode(b, screenBox, verts, 4, kQuad, 2, 0)));
    return b.build();
}

std::string synthVehicleModelFile() {
    const SynthVehicleModel& v = kSynthVehicle;
    tst::ModelFileBuilder b(kSynthVehicleSwitches, 0);
    const float radius = static_cast<float>(v.halfW + v.halfL + v.height + 2 * v.wheelR);
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, radius));
    const float bodyTop = float(v.wheelR + v.height);
    const int body = boxNode(
        b, root, {float(-v.halfW), float(v.halfW), float(v.wheelR), bodyTop, float(-v.halfL), float(v.halfL)},
        v.body, 0);
    b.setSwitch(10, b.nodeRef(body));
    const float r = float(v.wheelR), w = float(v.wheelW);
    for (int n = 1; n <= 4; n++) {
        const float x = (n % 2 == 1 ? -1.0f : 1.0f) * float(v.halfW);
        const float z = (n <= 2 ? 1.0f : -1.0f) * float(v.axle);
        const int axle = b.node(kGroupSimple, root, b.groupSimple(x, r, z, int16_t(n), r * 2));
        b.setSwitch(n, b.nodeRef(axle));
        const int wheel = boxNode(b, axle, {-w / 2, w / 2, -r, r, -r, r}, v.wheel, n);
        if (n == 1) {
            b.setSwitch(6, b.nodeRef(wheel));
        }
    }
    return b.build();
}

std::string synthCameraModelFile() {
    const SynthCameraModel& c = kSynthCamera;
    tst::ModelFileBuilder b(kSynthCameraSwitches, 0);
    const float radius = static_cast<float>(c.postH + 2 * c.headR + c.headL + 2);
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, radius));
    const float p = c.post, r = c.headR, l = c.headL;
    boxNode(b, root, {-p, p, 0, float(c.postH), -p, p}, c.body, 0);
    const int head = b.node(kGroupSimple, root, b.groupSimple(0, float(c.postH + c.headR), 0, 1, r + l));
    b.setSwitch(0, b.nodeRef(head));
    boxNode(b, head, {-r, r, -r, r, -l, l}, c.body, 1);
    int lensBox = -1, lensList = -1;
    const int sw =
        switchedBox(b, head, {-r / 2, r / 2, -r / 2, r / 2, l, l + 2}, c.lens, 1, &lensBox, &lensList);
    b.setSwitch(1, b.nodeRef(lensList));
    b.setSwitch(2, b.nodeRef(lensBox));
    b.setSwitch(3, b.nodeRef(sw));
    return b.build();
}

std::string synthAutogunModelFile() {
    const SynthAutogunModel& g = kSynthAutogun;
    tst::ModelFileBuilder b(kSynthAutogunSwitches, 0);
    const float m = g.mount, h = g.housing, l = g.barrelL, br = g.barrelR;
    const float radius = static_cast<float>(g.mount + g.cradleY + g.housing + g.barrelL + 4);
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, radius));
    boxNode(b, root, {-m, m, 0, m, -m, m}, g.body, 0);
    const int swivel = b.node(kGroupSimple, root, b.groupSimple(0, m, 0, 1, radius));
    b.setSwitch(1, b.nodeRef(swivel));
    boxNode(b, swivel, {-m / 2, m / 2, 0, float(g.cradleY), -m / 2, m / 2}, g.body, 1);
    const int cradle = b.node(kGroupSimple, swivel, b.groupSimple(0, float(g.cradleY), 0, 2, radius));
    b.setSwitch(2, b.nodeRef(cradle));
    boxNode(b, cradle, {-h, h, -h / 2, h / 2, -h / 2, h / 2}, g.body, 2);
    const int housing = b.node(kGroupSimple, cradle, b.groupSimple(-h, 0, 0, 4, h));
    b.setSwitch(4, b.nodeRef(housing));
    boxNode(b, housing, {-2, 0, -h / 2, h / 2, -h / 2, h / 2}, g.barrel, 4);
    // Each barrel's group at its muzzle, so its spin about x turns it about its own axis and its
    // flash's matrix carries the muzzle's position.
    const struct {
        int node, matrix, flash;
        float z;
    } barrels[2] = {{3, 3, 5, float(g.gap)}, {6, 5, 7, -float(g.gap)}};
    for (const auto& bar : barrels) {
        const int group =
            b.node(kGroupSimple, cradle, b.groupSimple(-h - l, 0, bar.z, int16_t(bar.matrix), l));
        b.setSwitch(bar.node, b.nodeRef(group));
        boxNode(b, group, {0, l, -br, br, -br, br}, g.barrel, bar.matrix);
        b.setSwitch(bar.flash, b.nodeRef(switchedBox(b, group, {-6, 0, -2, 2, -2, 2}, g.flash, bar.matrix)));
    }
    return b.build();
}

} // namespace synth
