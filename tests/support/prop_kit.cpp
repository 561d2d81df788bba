// Prop containers: every vertex buffer first (in draw order, each padded to its offset), then
// the index buffers and the shader constants, so the constants lie past the mesh's buffers.
#include "prop_kit.h"

#include "caff_builder.h"
#include "mesh_builder.h"

namespace tst {

PropVtx propVtx(float x, float y, float z, int bone) {
    PropVtx v;
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = z;
    v.bone = bone;
    return v;
}

// Numbers the vertices 0, 1, 2 and so on, so no corner is shared and every three in a row form a
// triangle. The indices are made before the move, because v.size() cannot be relied on afterwards.
PropDraw propSoup(int picture, std::vector<PropVtx> v, int64_t at) {
    PropDraw d;
    d.picture = picture;
    d.at = at;
    for (uint32_t i = 0; i < v.size(); i++) {
        d.idx.push_back(i);
    }
    d.v = std::move(v);
    return d;
}

// Builds the mesh stream first and then wraps it, together with the pictures, in a container. vbs
// and keys each get one entry per draw, in the order of s.draws, so the pass loop can find a
// draw's buffers by its index.
std::string propContainer(const PropMeshSpec& s) {
    MeshStreamBuilder m;
    const std::vector<uint8_t> pal = identityPalette();
    m.bindPose(bindRows(s.bind));
    std::vector<uint32_t> vbs;
    uint32_t gpuEnd = 0;
    for (const PropDraw& d : s.draws) {
        // A draw may ask for a fixed offset, and zeros fill the gap up to it. With the data ending
        // at 108 and at = 256, 148 zeros are added. An offset at or below the current end adds
        // none, so requested offsets have to ascend.
        if (d.at >= 0 && uint32_t(d.at) > gpuEnd) {
            m.gpu(std::string(size_t(uint32_t(d.at) - gpuEnd), '\0'));
        }
        std::string v;
        for (const PropVtx& c : d.v) {
            std::string x = vertex(36, c.pos[0], c.pos[1], c.pos[2]);
            // Only the first of the four slots can name a bone, and it stores three times the
            // bone's number: bone 2 becomes 6. The other slots, and all four of a vertex with a
            // negative bone, get 0xFFFF.
            for (int b = 0; b < 4; b++) {
                putBe16(x, 12 + 2 * size_t(b), b == 0 && c.bone >= 0 ? uint16_t(3 * c.bone) : 0xFFFF);
            }
            x[23] = char(c.bone >= 0 ? 255 : 0);
            putBe32(x, 24, c.normal);
            putBe16(x, 28, uint16_t(c.uv[0]));
            putBe16(x, 30, uint16_t(c.uv[1]));
            // Colour bytes as the replay reads them: alpha, blue, green, red.
            x[32] = char(c.argb >> 24);
            x[33] = char(c.argb);
            x[34] = char(c.argb >> 8);
            x[35] = char(c.argb >> 16);
            v += x;
        }
        vbs.push_back(m.vertexBuffer(36, v));
        // Appending an empty string adds nothing and serves to learn the current end. It is
        // rounded up to a multiple of four, so 110 becomes 112.
        gpuEnd = uint32_t((m.gpu(std::string()) + 3) & ~3u);
    }
    std::vector<uint32_t> keys;
    // A loop of its own, since indices written in the loop above would land between the vertex
    // buffers and shift their offsets.
    for (const PropDraw& d : s.draws) {
        keys.push_back(m.indexBuffer(d.idx));
    }
    std::string tail;
    for (float f : s.gpuTail) {
        std::string w(4, '\0');
        putBeF(w, 0, f);
        tail += w;
    }
    if (!tail.empty()) {
        m.gpu(tail);
    }
    m.passStart(s.blended);
    m.palette(pal);
    bool ranged = false;
    for (size_t i = 0; i < s.draws.size(); i++) {
        const PropDraw& d = s.draws[i];
        // The order of the tests matters: a draw with a spot picture binds three textures, with
        // its own picture last, and its partner is then ignored.
        if (d.spot >= 0) {
            m.bindTextures(
                {{uint32_t(d.spot), 0, 0}, {uint32_t(d.landscape), 1, 0}, {uint32_t(d.picture), 2, 0}});
        } else if (d.partner >= 0) {
            m.bindTextures({{uint32_t(d.picture), 0, 0}, {uint32_t(d.partner), 0, 0}});
        } else {
            m.bindTextures({{uint32_t(d.picture), 0, 0}});
        }
        m.bindVertices(vbs[i]);
        // A range runs to the stream's end: once one is given, every later draw gives its own.
        if (d.blend >= 0 || ranged) {
            m.blendRange(0xFFFFFFFFu, d.blend >= 0 ? d.blend != 0 : s.blended);
            ranged = true;
        }
        if (d.spot >= 0) {
            m.reflection(d.reflect, 0, 2);
        }
        m.draw(4, uint32_t(s.draws[i].idx.size()), keys[i]);
    }
    m.end();
    CaffBuilder b;
    const auto [data, gpu] = addSceneStream(b, m, s.names);
    const int zero[16] = {};
    // Each picture is stored as two files under one name: its record in the data section and its
    // blocks in the gpu section. The lists of names, sizes and cutouts may be shorter than
    // pictures; missing entries mean "picture_N", 8 by 8 and no cutout.
    for (size_t p = 0; p < s.pictures.size(); p++) {
        const uint32_t nm =
            b.name("tex/" + (p < s.pictureNames.size() ? s.pictureNames[p] : "picture_" + std::to_string(p)));
        std::string blocks;
        const bool cut = p < s.cutout.size() && s.cutout[p];
        // Three-colour blocks (first colour below the second): index 3 is clear.
        const int half[16] = {1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3};
        const int w = p < s.pictureSize.size() ? s.pictureSize[p][0] : 8;
        const int h = p < s.pictureSize.size() ? s.pictureSize[p][1] : 8;
        // Rounds up to whole 4 by 4 blocks: 8 pixels need 2 blocks, 128 need 32, and 5 would need
        // 2.
        const int bw = (w + 3) / 4, bh = (h + 3) / 4;
        for (int i = 0; i < bw * bh; i++) {
            // The order of the two colours picks the block mode. A solid picture puts its colour
            // first and uses index 0 throughout. A cutout puts it second, where index 1 selects
            // it, so the first two rows of each block are coloured and the last two clear.
            blocks += cut ? dxtColorBlock(0, s.pictures[p], half) : dxtColorBlock(s.pictures[p], 0, zero);
        }
        b.file(nm, data, textureRecord(18, w, h, 0, 1));
        // Tiling works on blocks, not pixels: the width and height are counted in blocks, and each
        // block has 8 bytes.
        b.file(nm, gpu, tile(blocks, bw, bh, 8));
    }
    return b.build();
}

} // namespace tst

namespace tst {

namespace {

// A triangle at model-unit corners, scaled to a gun's source units.
std::vector<PropVtx> gunTri(std::initializer_list<std::array<float, 3>> c, int bone) {
    std::vector<PropVtx> v;
    for (const auto& p : c) {
        v.push_back(propVtx(p[0] * kGunUnit, p[1] * kGunUnit, p[2] * kGunUnit, bone));
    }
    return v;
}

// Keeps the order, a before b, so the vertices of each triangle stay next to each other for
// propSoup.
std::vector<PropVtx> join(std::vector<PropVtx> a, const std::vector<PropVtx>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// Two bones and four draws. The second draw hangs on the slide bone, whose bind position at z = 50
// lies in the middle of its triangle's 40 to 60; the others follow the frame. The pictures are
// pure red, green, blue and yellow in 5-6-5 bits, so a draw can be told by its colour, and only
// the blue one is small.
PropMeshSpec gunKitPistol() {
    PropMeshSpec s;
    s.pictures = {0xF800, 0x07E0, 0x001F, 0xFFE0};
    s.pictureSize = {{128, 128}, {128, 128}, {8, 8}, {128, 128}};
    s.bind = {{0, 0, 0}, {0, 10 * kGunUnit, 50 * kGunUnit}};
    s.names = {"GUN_frame", "GUN_slide"};
    s.draws = {
        propSoup(0, join(gunTri({{0, 0, 0}, {5, 0, 0}, {0, 0, 100}}, 0),
                         gunTri({{0, 5, 0}, {5, 5, 0}, {0, 5, 100}}, 0))),
        propSoup(1, gunTri({{0, 10, 40}, {5, 10, 40}, {0, 10, 60}}, 1)),
        propSoup(2, gunTri({{0, 0, 10}, {5, 0, 10}, {0, 5, 10}}, 0)),
        propSoup(3, join(gunTri({{0, 0, 98}, {5, 0, 98}, {0, 5, 100}}, 0),
                         gunTri({{1, 0, 98}, {6, 0, 98}, {1, 5, 100}}, 0))),
    };
    // Being the last draw, it can turn blending on without forcing a range on any draw after it.
    s.draws[3].blend = 1;
    return s;
}

// Three faces of a box 40 wide, 60 high and 300 long that runs towards negative z from its back at
// z = 0. The muzzle bone sits at z = -320, 20 units past the far end, and no vertex is bound to
// it.
PropMeshSpec gunKitBoxPistol() {
    PropMeshSpec s;
    s.pictures = {0x07FF};
    s.pictureSize = {{128, 128}};
    s.bind = {{0, 0, 0}, {0, 0, -320 * kGunUnit}};
    s.names = {"GUN_frame", "GUN_muzzle"};
    // The back, the top and the left side, each wound counter-clockwise seen from outside.
    s.draws = {propSoup(0, join(join(gunTri({{-20, -30, 0}, {20, -30, 0}, {20, 30, 0}}, 0),
                                     gunTri({{-20, -30, 0}, {20, 30, 0}, {-20, 30, 0}}, 0)),
                                join(join(gunTri({{-20, 30, 0}, {20, 30, 0}, {20, 30, -300}}, 0),
                                          gunTri({{-20, 30, 0}, {20, 30, -300}, {-20, 30, -300}}, 0)),
                                     join(gunTri({{-20, -30, 0}, {-20, 30, 0}, {-20, 30, -300}}, 0),
                                          gunTri({{-20, -30, 0}, {-20, 30, -300}, {-20, -30, -300}}, 0)))))};
    return s;
}

// Picture 0 is used by two separate draws, with the round's draw between them. The second tube
// draw reaches from z = 200 to 260 and so overlaps the round's 240 to 270 along the barrel, which
// means that depth alone does not tell the two parts apart.
PropMeshSpec gunKitLauncher() {
    PropMeshSpec s;
    s.pictures = {0xF800, 0x07E0};
    s.pictureSize = {{128, 128}, {128, 128}};
    s.bind = {{0, 0, 0}, {0, 0, 250 * kGunUnit}};
    s.names = {"GUN_tube", "GUN_round"};
    s.draws = {
        propSoup(0, gunTri({{0, 0, 0}, {5, 0, 0}, {0, 0, 100}}, 0)),
        propSoup(1, gunTri({{0, 0, 240}, {5, 0, 240}, {0, 5, 270}}, 1)),
        propSoup(0, join(gunTri({{0, 5, 100}, {5, 5, 100}, {0, 5, 150}}, 0),
                         gunTri({{0, 8, 200}, {5, 8, 200}, {0, 8, 260}}, 0))),
    };
    return s;
}

// Ten pictures are made but only 0, 4, 8 and 9 are drawn, so a picture's number differs from its
// draw's position. The first triangle has corners on bones 2 and 3, while the others stay on bone
// 2.
PropMeshSpec gunKitArm() {
    PropMeshSpec s;
    for (int p = 0; p < 10; p++) {
        // Steps each 5-6-5 channel together, giving ten different greys from 0x0841 to 0x528A.
        s.pictures.push_back(uint16_t(0x0841 * (p + 1)));
    }
    s.bind = {{0, 0, 0}, {0, 20, 0}, {0, 40, 0}, {0, 40, 5}};
    s.names = {"SKEL_LF_SHOULDER", "SKEL_LF_ELBOW_REP", "SKEL_LF_WRIST", "SKEL_HOUR"};
    s.draws = {
        propSoup(0, {propVtx(0, 40, 0, 2), propVtx(1, 40, 0, 2), propVtx(0, 41, 0, 3)}),
        propSoup(4, {propVtx(0, 38, 0, 2), propVtx(1, 38, 0, 2), propVtx(0, 39, 0, 2)}),
        propSoup(8, {propVtx(0, 37, 0, 2), propVtx(1, 37, 0, 2), propVtx(0, 38, 0, 2)}),
        propSoup(9, {propVtx(0, 36, 0, 2), propVtx(1, 36, 0, 2), propVtx(0, 37, 0, 2)}),
    };
    return s;
}

// Two 40 by 30 rectangles, each of two triangles, one behind the other: the grey casing at z = -20
// and the magenta picture at z = -1.
PropMeshSpec propKitMonitor() {
    PropMeshSpec s;
    s.pictures = {0x8410, 0xF81F};
    s.pictureNames = {"casing", "_0x008C4635.tga.bin"};
    s.draws = {
        propSoup(0, {propVtx(0, 0, -20), propVtx(40, 0, -20), propVtx(0, 30, -20), propVtx(40, 0, -20),
                     propVtx(40, 30, -20), propVtx(0, 30, -20)}),
        propSoup(1, {propVtx(0, 0, -1), propVtx(40, 0, -1), propVtx(0, 30, -1), propVtx(40, 0, -1),
                     propVtx(40, 30, -1), propVtx(0, 30, -1)}),
    };
    return s;
}

// The door bone stands at x = 150, which is also the left edge of the door's 100 by 200 rectangle,
// so a turn about that bone swings the door on its edge.
PropMeshSpec propKitDoor() {
    PropMeshSpec s;
    s.pictures = {0x8410, 0x07E0};
    s.bind = {{0, 100, 0}, {150, 0, 0}}; // the frame off the hinge line, which takes any bone on it
    s.names = {"VOSK_frame", "VOSK_door"};
    s.draws = {
        propSoup(0, {propVtx(0, 0, 0, 0), propVtx(5, 0, 0, 0), propVtx(0, 200, 0, 0)}),
        propSoup(1, {propVtx(150, 0, 0, 1), propVtx(250, 0, 0, 1), propVtx(150, 200, 0, 1),
                     propVtx(250, 0, 0, 1), propVtx(250, 200, 0, 1), propVtx(150, 200, 0, 1)}),
    };
    return s;
}

PropMeshSpec propKitWindow() {
    PropMeshSpec s;
    // Applies to the whole pass, so the frame is blended along with the pane unless a draw sets
    // its own value.
    s.blended = true;
    s.pictures = {0x8410, 0x8410, 0xF800};
    s.pictureNames = {"pane", "_0x059B9F65.tga.bin", "frame"};
    PropDraw pane = propSoup(0, {propVtx(0, 0, 0), propVtx(100, 0, 0), propVtx(0, 100, 0)});
    // Binds picture 1 next to picture 0 in the pane's draw. Picture 1 has no draw of its own,
    // which is why the frame uses number 2.
    pane.partner = 1;
    s.draws = {pane, propSoup(2, {propVtx(-5, -5, 0), propVtx(0, -5, 0), propVtx(-5, 105, 0)})};
    return s;
}

} // namespace tst
