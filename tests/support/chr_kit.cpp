// Character containers: stride-36 skinned vertices (bone words at +12, weights reversed at +20,
// texture coordinates at +28) behind a palette that maps bone word 3b to bone b.
#include "chr_kit.h"

#include "caff_builder.h"
#include "mesh_builder.h"

namespace tst {

// Slots 1 to 3 keep the struct's defaults, bone -1 and weight 0, so the weights add up to 255. The
// bone number must fit an int8_t.
ChrCorner chrCorner(float x, float y, float z, int bone) {
    ChrCorner c;
    c.pos[0] = x;
    c.pos[1] = y;
    c.pos[2] = z;
    c.bone[0] = int8_t(bone);
    c.weight[0] = 255;
    return c;
}

std::vector<std::string> chrJointNames() {
    return {"SKEL_BASE",        "SKEL_BACK",     "SKEL_NECK",     "SKEL_POSITION",
            "SKEL_LF_SHOULDER", "SKEL_LF_ELBOW", "SKEL_LF_WRIST", "SKEL_RT_SHOULDER",
            "SKEL_RT_ELBOW",    "SKEL_RT_WRIST", "SKEL_LF_HIP",   "SKEL_LF_KNEE",
            "SKEL_LF_ANKLE",    "SKEL_RT_HIP",   "SKEL_RT_KNEE",  "SKEL_RT_ANKLE"};
}

// Rows follow the order of chrJointNames, since chrKitBody pairs the two by index. Positions are
// absolute rather than relative to a parent: the left arm runs x 60, 100, 140. Row 3,
// SKEL_POSITION, repeats the base's place.
const float kChrStandardJoints[16][3] = {{0, 0, 0},      {0, 100, 0},    {0, 250, 0},    {0, 0, 0},
                                         {60, 220, 0},   {100, 220, 0},  {140, 220, 0},  {-60, 220, 0},
                                         {-100, 220, 0}, {-140, 220, 0}, {40, -10, 0},   {45, -110, 0},
                                         {50, -210, 0},  {-40, -10, 0},  {-45, -110, 0}, {-50, -210, 0}};

namespace {

// A small triangle around a joint's HD bind place, all corners on that bone.
ChrMeshSpec::Tri around(int joint, int picture, float dz = 0) {
    // Joint 4 at (60 220 0) gives corners (120 440 0), (124 440 0) and (120 444 0). `dz` is added
    // after the doubling, in HD units, and keeps several triangles on one joint apart.
    const float* g = kChrStandardJoints[joint];
    const float x = 2 * g[0], y = 2 * g[1], z = 2 * g[2] + dz;
    return {picture,
            {chrCorner(x, y, z, joint), chrCorner(x + 4, y, z, joint), chrCorner(x, y + 4, z, joint)}};
}

} // namespace

ChrMeshSpec chrKitBody(bool face) {
    ChrMeshSpec s;
    for (const auto& g : kChrStandardJoints) {
        s.bind.push_back({2 * g[0], 2 * g[1], 2 * g[2]});
    }
    s.names = chrJointNames();
    s.pictures = {0xF800, 0x001F};
    // Base, back, left and right elbow, left and right knee.
    for (int j : {0, 1, 5, 8, 11, 14}) {
        s.tris.push_back(around(j, 0));
    }
    // A collar: neck-dominant, one corner partly on the back.
    ChrMeshSpec::Tri collar = around(2, 0, 6);
    // The second bone takes its share out of the first: 200 + 55 = 255, still full weight, with
    // the neck dominant.
    collar.c[0].bone[1] = 1;
    collar.c[0].weight[0] = 200;
    collar.c[0].weight[1] = 55;
    s.tris.push_back(collar);
    s.tris.push_back(around(2, 0, -6));
    // Without a face nothing uses picture 1, so chrContainer writes its texture but no draw. The
    // face triangles sit at z 10, 12 and 14, clear of the neck triangles at 6 and -6.
    if (face) {
        for (int i = 0; i < 3; i++) {
            s.tris.push_back(around(2, 1, 10 + 2 * float(i)));
        }
    }
    return s;
}

ChrMeshSpec chrKitGuard() {
    ChrMeshSpec s = chrKitBody(false);
    // The chest panel on the back bone, both windings, so it shows from either side.
    const float x0 = -240, x1 = 240, y0 = 250, y1 = 1650;
    // Corners run counter-clockwise seen from +z, so abc and acd face that way, and acb and adc
    // are the same halves reversed.
    const ChrCorner a = chrCorner(x0, y0, 0, 1), b = chrCorner(x1, y0, 0, 1), c = chrCorner(x1, y1, 0, 1),
                    d = chrCorner(x0, y1, 0, 1);
    s.tris.push_back({0, {a, b, c}});
    s.tris.push_back({0, {a, c, d}});
    s.tris.push_back({0, {a, c, b}});
    s.tris.push_back({0, {a, d, c}});
    return s;
}

ChrMeshSpec chrKitHead() {
    ChrMeshSpec s;
    s.bind = {{0, 10, 0}, {0, 0, 0}};
    s.names = {"SKEL_NECK", "SKEL_BACK"};
    s.pictures = {0x07E0};
    for (int i = 0; i < 7; i++) {
        const float y = 10 + 2 * float(i);
        s.tris.push_back({0, {chrCorner(0, y, 1, 0), chrCorner(3, y, 1, 0), chrCorner(0, y + 3, 1, 0)}});
    }
    // Only the last triangle, at y 22, is shared between bones: 128 + 127 = 255.
    s.tris.back().c[0].bone[1] = 1;
    s.tris.back().c[0].weight[0] = 128;
    s.tris.back().c[0].weight[1] = 127;
    return s;
}

// Writes the stream in order (bind pose, pass, palette, then buffers and a draw per picture), then
// packs it with the textures. `bind` and `names` must run parallel, and a triangle whose picture
// is not an index into `pictures` is left out.
std::string chrContainer(const ChrMeshSpec& s) {
    MeshStreamBuilder m;
    const std::vector<uint8_t> pal = identityPalette();
    m.bindPose(bindRows(s.bind));
    m.passStart(false);
    m.palette(pal);
    for (size_t p = 0; p < s.pictures.size(); p++) {
        std::string v;
        std::vector<uint32_t> idx;
        for (const auto& t : s.tris) {
            if (t.picture != int(p)) {
                continue;
            }
            for (const ChrCorner& c : t.c) {
                std::string x = vertex(36, c.pos[0], c.pos[1], c.pos[2]);
                for (int b = 0; b < 4; b++) {
                    // Bone 2 is stored as 6, and an unused slot as 0xFFFF.
                    putBe16(x, 12 + 2 * size_t(b), c.bone[b] < 0 ? 0xFFFF : uint16_t(3 * c.bone[b]));
                    // Weight 0 lands on byte 23 and weight 3 on byte 20, so the collar's 200 and
                    // 55 go to bytes 23 and 22.
                    x[23 - size_t(b)] = char(c.weight[b]);
                }
                putBe16(x, 28, uint16_t(c.uv[0]));
                putBe16(x, 30, uint16_t(c.uv[1]));
                // No vertex is shared, so indices simply count 0, 1, 2 and so on, restarting with
                // each picture's own vertex buffer.
                idx.push_back(uint32_t(idx.size()));
                v += x;
            }
        }
        if (idx.empty()) {
            continue;
        }
        const uint32_t vb = m.vertexBuffer(36, v);
        const uint32_t key = m.indexBuffer(idx);
        m.bindTextures({{uint32_t(p), 0, 0}});
        m.bindVertices(vb);
        m.draw(4, uint32_t(idx.size()), key);
    }
    m.end();
    CaffBuilder b;
    const auto [data, gpu] = addSceneStream(b, m, s.names);
    const int zero[16] = {};
    for (size_t p = 0; p < s.pictures.size(); p++) {
        const uint32_t nm = b.name("tex/picture_" + std::to_string(p));
        // An 8 x 8 DXT1 picture is 2 x 2 blocks of 8 bytes. All 16 texel indices are zero, so
        // every texel takes the first colour.
        std::string blocks;
        for (int i = 0; i < 4; i++) {
            blocks += dxtColorBlock(s.pictures[p], 0, zero);
        }
        b.file(nm, data, textureRecord(18, 8, 8, 0, 1));
        b.file(nm, gpu, tile(blocks, 2, 2, 8));
    }
    return b.build();
}

} // namespace tst
