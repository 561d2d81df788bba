#include "props_stage_c.h"

#include <bit>
#include <cstring>

#include "assets_synth/synth_props_a.h"
#include "assets_synth/synth_props_c.h"
#include "model_builder.h"
#include "model_quad.h"
#include "props_stage_a.h"
#include "setup_builder.h"
#include "stage9_stan.h"

namespace synth {

namespace {

// The loader's node kinds used here.
constexpr uint16_t kHeader = 1, kBbox = 10, kSwitch = 18, kDlCollision = 24;

tst::SetupPadDef padAt(const std::array<float, 3>& world, std::array<float, 3> up = {0, 1, 0},
                       std::array<float, 3> look = {0, 0, 1}) {
    const float x = world[0] * kPropsCScale, y = world[1] * kPropsCScale, z = world[2] * kPropsCScale;
    return {{x, y, z}, synthStage9TileAt(x, z), up, look};
}

std::string hitBox(uint32_t part, float x0, float x1, float y0, float y1, float z0, float z1) {
    std::string b(28, '\0');
    const float f[6] = {x0, x1, y0, y1, z0, z1};
    std::memcpy(&b[0], &part, 4);
    std::memcpy(&b[4], f, sizeof f);
    return b;
}

// A list drawing `quads` two-sided quads of 8 vertices each (the quad, then its mirror) through
// segment 4, which the drawing and the shot tests point at the node's own vertex block.
std::string twoSidedList(int quads) {
    constexpr uint64_t cw0 = 0xFCFFFFFF, cw1 = 0xFFFE793C; // shade colour and alpha
    std::string cmds = tst::modelCmd(0x01020040, 0x03000000u) + tst::modelCmd(cw0, cw1);
    for (int q = 0; q < quads; q++) {
        cmds += tst::modelCmd(0x04700080, 0x04000000u + 128u * static_cast<uint32_t>(q));
        for (uint64_t v : {0u, 4u}) {
            cmds += tst::modelCmd(0xBF000000, v * 10 << 16 | (v + 1) * 10 << 8 | (v + 2) * 10);
            cmds += tst::modelCmd(0xBF000000, v * 10 << 16 | (v + 2) * 10 << 8 | (v + 3) * 10);
        }
    }
    return cmds + tst::modelCmd(0xB8000000);
}

std::string twoSidedQuad(int16_t x0, int16_t y0, int16_t x1, int16_t y1, const uint8_t* rgb) {
    return tst::quadVertices(x0, y0, x1, y1, rgb[0], rgb[1], rgb[2]) +
           tst::quadVertices(x1, y0, x0, y1, rgb[0], rgb[1], rgb[2]);
}

constexpr uint32_t kHealthOne = 0x10000;          // 1.0 in the file's 16.16
constexpr uint32_t kRemoveWhenDestroyed = 0x2000; // flags2
constexpr uint8_t kPropRecord = 3, kDoorRecord = 1, kGlassRecord = 42, kRespawn = 0x04;
constexpr uint16_t kClipToBox = 0x4;
constexpr int kDamageWord = 33, kDoorFlagsWord = 42;
constexpr int kRegenTexture = 4; // the twin's solid yellow

constexpr int kSceneWindowDoor = 0, kSceneRegen = 1, kSceneGlass = 2, kScenes = 3;
uint32_t otherScenes(int scene) {
    uint32_t out = 0;
    for (int d = 0; d < 4; d++) {
        out |= d != scene || d >= kScenes ? 1u << (4 + d) : 0u;
    }
    return out;
}

} // namespace

std::string synthPropsStageCSetupFile() {
    tst::SetupFileBuilder b;
    b.pad(padAt({0, 0, 0}));
    b.intro({0, 0, 0, 9}); // spawn on pad 0 (demo slot 0), then the end record
    b.padNames = false;
    const SynthWindowDoor& d = kSynthWindowDoor;
    // The door on a bound pad: its up along x and its look up, so the model's x, y and z run
    // along world x, y and z; its box (side, up, look) in file units from the floor.
    const float s = kPropsCScale;
    b.boundPad(padAt(kPropsCWindowDoor, {1, 0, 0}, {0, 1, 0}),
               {-5 * s, 5 * s, -d.halfW * s, d.halfW * s, 0, 2 * d.halfH * s});
    // A door names its pad among the bound pads: this is the first.
    const int door = b.object(kDoorRecord, int16_t(d.model), 0, 0, otherScenes(kSceneWindowDoor));
    b.word(door, 37) = 60u << 16;              // maxFrac
    b.word(door, 38) = 50u << 16;              // perimFrac
    b.word(door, 39) = 0x8000u;                // accel 0.5
    b.word(door, 40) = 0x8000u;                // decel 0.5
    b.word(door, 41) = 4u << 16;               // maxSpeed
    b.word(door, kDoorFlagsWord) = kClipToBox; // a sliding door (type 0) that shots hit
    const int regen =
        b.object(kPropRecord, int16_t(kSynthRegenProp.model), int16_t(b.pad(padAt(kPropsCRegen))), 0,
                 kRemoveWhenDestroyed | otherScenes(kSceneRegen));
    b.word(regen, 0) |= uint32_t(kRespawn) << 16;
    b.word(regen, kDamageWord) = kHealthOne;
    // Stage 20's pane, wider and higher than the doorway, just before it: room 2 lies behind.
    const int pane = b.object(kGlassRecord, int16_t(kSynthPaneProp.model), int16_t(b.pad(padAt(kPropsCPane))),
                              0, otherScenes(kSceneGlass));
    b.word(pane, kDamageWord) = kHealthOne;
    return b.bytes();
}

std::string synthWindowDoorModelFile() {
    const SynthWindowDoor& d = kSynthWindowDoor;
    tst::ModelFileBuilder b(kSynthWindowDoorSwitches, 0);
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, kSynthWindowDoorRadius));
    b.node(kBbox, root, b.data(hitBox(1, -d.halfW, d.halfW, -d.halfH, d.halfH, -5, 5), 4));
    // The leaf around the window: left, right, below and above it.
    const tst::ModelRef leafVerts =
        b.data(twoSidedQuad(-d.halfW, -d.halfH, -d.windowHalfW, d.halfH, d.leafRgb) +
               twoSidedQuad(d.windowHalfW, -d.halfH, d.halfW, d.halfH, d.leafRgb) +
               twoSidedQuad(-d.windowHalfW, -d.halfH, d.windowHalfW, d.windowY0, d.leafRgb) +
               twoSidedQuad(-d.windowHalfW, d.windowY1, d.windowHalfW, d.halfH, d.leafRgb));
    b.node(kDlCollision, root, b.dlCollision(b.displayList(twoSidedList(4)), {}, leafVerts, 32, {}, 0, {}));
    // The window under its switch node, which hides it once it breaks.
    const tst::ModelRef controls = b.switchRec({});
    const int sw = b.node(kSwitch, root, controls);
    b.setSwitch(1, b.nodeRef(sw));
    const tst::ModelRef windowVerts =
        b.data(twoSidedQuad(-d.windowHalfW, d.windowY0, d.windowHalfW, d.windowY1, d.windowRgb));
    const int window = b.node(kDlCollision, sw,
                              b.dlCollision(b.displayList(twoSidedList(1)), {}, windowVerts, 8, {}, 0, {}));
    b.ptr64(controls, b.nodeRef(window));
    b.setSwitch(3, b.nodeRef(window));
    const int box = b.node(
        kBbox, root, b.data(hitBox(1, -d.windowHalfW, d.windowHalfW, d.windowY0, d.windowY1, -5, 5), 4));
    b.setSwitch(2, b.nodeRef(box));
    return b.build();
}

std::string synthRegenModelFile() {
    return synthBoxPropModelFile(kSynthRegenProp, kRegenTexture);
}

} // namespace synth
