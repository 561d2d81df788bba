#include "props_stage_a.h"

#include <cstring>

#include "assets_synth/synth_props_a.h"
#include "model_builder.h"
#include "model_quad.h"
#include "setup_builder.h"
#include "stage9_stan.h"

namespace synth {

namespace {

// The loader's node kinds used here.
constexpr uint16_t kHeader = 1, kBbox = 10, kDlCollision = 24;

tst::SetupPadDef padAt(const std::array<float, 3>& world, std::array<float, 3> look = {0, 0, 1}) {
    const float x = world[0] * kPropsAScale, y = world[1] * kPropsAScale, z = world[2] * kPropsAScale;
    return {{x, y, z}, synthStage9TileAt(x, z), {0, 1, 0}, look};
}

// A hit box: the hit part (1: a shot tests the lists after the box; 0 would end the search),
// then x, y and z ranges.
std::string hitBox(float x0, float x1, float y0, float y1, float z0, float z1) {
    std::string b(28, '\0');
    const uint32_t part = 1;
    const float f[6] = {x0, x1, y0, y1, z0, z1};
    std::memcpy(&b[0], &part, 4);
    std::memcpy(&b[4], f, sizeof f);
    return b;
}

// Eight corners of the box; corner i has x high for bit 0, y high for bit 1, z high for bit 2.
std::string boxVertices(const SynthBoxProp& p) {
    std::string out;
    for (int i = 0; i < 8; i++) {
        const int16_t c[3] = {int16_t(i & 1 ? p.halfW : -p.halfW), int16_t(i & 2 ? p.height : p.base),
                              int16_t(i & 4 ? p.halfD : -p.halfD)};
        std::string v(16, '\0');
        std::memcpy(v.data(), c, 6);
        v[12] = static_cast<char>(p.rgb[0]);
        v[13] = static_cast<char>(p.rgb[1]);
        v[14] = static_cast<char>(p.rgb[2]);
        v[15] = static_cast<char>(0xFF);
        out += v;
    }
    return out;
}

// Textured (`texture` >= 0): a type-3 node whose list names the texture with one image on tiles 0
// and 1, as the game's lists do, and leaves the combiner to the walk's render modes (the fading
// ones among them); its faces are the texture times the vertex colour.
std::string boxModelFile(const SynthBoxProp& p, int texture = -1) {
    tst::ModelFileBuilder b(0, 0);
    const float radius = static_cast<float>(p.height + p.halfW + p.halfD);
    const int root = b.node(kHeader, -1, b.header(0, 0, {}, radius));
    // The list hangs below the box: a shot that crosses the box tests the triangles under it.
    const int box = b.node(kBbox, root, b.data(hitBox(-p.halfW, p.halfW, 0, p.height, -p.halfD, p.halfD), 4));
    const tst::ModelRef verts = b.data(boxVertices(p));
    // The six faces, each wound counter-clockwise seen from outside, on the header's matrix.
    constexpr uint64_t cw0 = 0xFCFFFFFF, cw1 = 0xFFFE793C; // shade colour and alpha
    constexpr int tris[12][3] = {{4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}, {1, 3, 7}, {1, 7, 5},
                                 {0, 4, 6}, {0, 6, 2}, {2, 6, 7}, {2, 7, 3}, {0, 1, 5}, {0, 5, 4}};
    // The vertices load through segment 4, which the drawing and the shot tests point at the
    // node's own (or deformed) vertex block.
    constexpr uint64_t kTextureCmd = 0xC0000002; // type 2: tile 0, and tile 1 for a one-image texture
    std::string cmds = tst::modelCmd(0x01020040, 0x03000000u) +
                       (texture >= 0 ? tst::modelCmd(kTextureCmd, static_cast<uint64_t>(texture))
                                     : tst::modelCmd(cw0, cw1)) +
                       tst::modelCmd(0x04700080, 0x04000000u);
    for (const auto& t : tris) {
        cmds += tst::modelCmd(0xBF000000,
                              uint64_t(t[0] * 10) << 16 | uint64_t(t[1] * 10) << 8 | uint64_t(t[2] * 10));
    }
    cmds += tst::modelCmd(0xB8000000);
    const tst::ModelRef list = b.displayList(cmds);
    b.node(kDlCollision, box, b.dlCollision(list, {}, verts, 8, {}, 0, {}, texture >= 0 ? 3 : 1));
    return b.build();
}

constexpr uint32_t kMayFall = 0x1, kCollisionBlock = 0x100, kInvincible = 0x20000;
constexpr uint32_t kNoUnarmedDamage = 0x1000000; // nor from its own landing
constexpr uint32_t kFallUpright = 0x200;         // flags2
constexpr uint32_t kHealthOne = 0x10000;         // 1.0 in the file's 16.16
constexpr uint8_t kPropRecord = 3, kGuardRecord = 9;
constexpr int kDamageWord = 33;

// The scenes, by the difficulty that shows them (2 shows none: the glass pane stands on stage 24,
// before room 2); flags2 bit 4 + d leaves an object out on difficulty d.
constexpr int kSceneCrates = 0, kSceneTable = 1, kSceneBoard = 3, kScenes = 4;
uint32_t otherScenes(int scene) {
    uint32_t out = 0;
    for (int d = 0; d < kScenes; d++) {
        out |= d != scene ? 1u << (4 + d) : 0u;
    }
    return out;
}

} // namespace

std::string synthPropsStageASetupFile() {
    tst::SetupFileBuilder b;
    b.pad(padAt({0, 0, 0}, {0, 0, -1}));
    const int guardPad = b.pad(padAt(kPropsAGuard, {0, 0, -1}));
    b.intro({0, 0, 0, 9}); // spawn on pad 0 (demo slot 0), then the end record
    b.padNames = false;
    // Guard 1: body 0, head 42, list 1025, hearing 1.0, vision 250, no flags.
    const int guard = b.record(kGuardRecord);
    b.word(guard, 1) = 1u | static_cast<uint32_t>(guardPad) << 16;
    b.word(guard, 2) = 0u | 1025u << 16;
    b.word(guard, 3) = 0xFFFFFFFFu; // no pad or character preset
    b.word(guard, 4) = 1000u | 250u << 16;
    b.word(guard, 5) = 0u | 42u << 16;
    auto prop = [&](const SynthBoxProp& model, const std::array<float, 3>& at, uint32_t flags, int scene,
                    uint32_t flags2 = 0, uint8_t type = kPropRecord) {
        const int pad = b.pad(padAt(at));
        const int rec =
            b.object(type, int16_t(model.model), int16_t(pad), flags, flags2 | otherScenes(scene));
        b.word(rec, kDamageWord) = kHealthOne;
        return rec;
    };
    prop(kSynthCrateProp, kPropsACrate1, kCollisionBlock, kSceneCrates);
    prop(kSynthCrateProp, kPropsACrate2, kCollisionBlock, kSceneCrates);
    // The table first: the box's placement finds the table's outline under its pad.
    prop(kSynthTableProp, kPropsATable, kCollisionBlock, kSceneTable);
    // The box falls upright and lands whole, its faces in their colour wherever it lands.
    prop(kSynthBoxProp, kPropsATable, kMayFall | kInvincible | kNoUnarmedDamage, kSceneTable, kFallUpright);
    // The pane's model as a plain object that takes no damage: a board the shots mark.
    prop(kSynthPaneProp, kPropsAPane, kInvincible, kSceneBoard);
    // List 1025: synthetic animation row 0 held on its last frame, blended over 16 ticks, then a
    // yield each tick for ever.
    b.aiList({10, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 16, 2, 1, 3, 1, 1}, 1025);
    return b.bytes();
}

std::string synthCrateModelFile() {
    return boxModelFile(kSynthCrateProp);
}
std::string synthTableModelFile() {
    return boxModelFile(kSynthTableProp);
}
std::string synthBoxModelFile() {
    return boxModelFile(kSynthBoxProp);
}
std::string synthPaneModelFile() {
    return boxModelFile(kSynthPaneProp);
}
std::string synthBoxPropModelFile(const SynthBoxProp& p, int texture) {
    return boxModelFile(p, texture);
}

} // namespace synth
