// Synthetic dumps: uniform DXT blocks (one colour a block, index 0) and exact 8888 texels, so
// the image a decoder must produce follows from the 5:6:5 expansion alone.
#include "kelm_dump.h"

#include <cstring>
#include <filesystem>

#include "assets_synth/synth_kelm.h"
#include "caff_builder.h"
#include "chr_kit.h"
#include "mesh_builder.h"
#include "prop_kit.h"
#include "tempdir.h"

namespace tst {
namespace {

struct Tex {
    const char* name;
    int fmt, w, h;
    bool ownRecord;     // texels in a ".gpu" record right after, else a slice of the pool
    uint16_t solid = 0; // DXT: one 5:6:5 colour everywhere; 8888: a cut-out grate of it
};

const Tex kArchives[] = {
    {"tex/archives_wall_0x00000A01", 18, 64, 32, true},
    {"tex/archives_glass_0x00000A02", 6, 16, 16, false},
    {"tex/small_0x00000A03", 18, 8, 8, true},
};
// The level's pictures: the floor, then pictures of their own colours (blue walls, a yellow
// cut-out grate, cyan water, orange walls).
const Tex kBunker[] = {
    {"tex/bunker_floor", 20, 32, 64, false},        {"tex/bunker_wall", 18, 16, 16, true, 0x001F},
    {"tex/bunker_grate", 6, 16, 16, false, 0xFFE0}, {"tex/bunker_water", 18, 16, 16, true, 0x07FF},
    {"tex/bunker_wall2", 18, 16, 16, true, 0xFD00},
};

// Block (bx, by)'s colour as 5:6:5, c0 of a four-colour block; never 0 so c0 > c1 = 0.
uint16_t blockColour(int bx, int by, int salt) {
    return uint16_t(((bx * 7 + salt) % 31 + 1) << 11 | ((by * 13 + salt) % 63) << 5 |
                    ((bx + by + salt) % 32));
}

int expand(int v, int bits) {
    return v * 255 / ((1 << bits) - 1);
}

std::vector<uint8_t> texImage(const Tex& t, int salt) {
    std::vector<uint8_t> img(size_t(t.w) * size_t(t.h) * 4);
    for (int y = 0; y < t.h; y++) {
        for (int x = 0; x < t.w; x++) {
            uint8_t* p = img.data() + (size_t(y) * size_t(t.w) + size_t(x)) * 4;
            if (t.solid != 0) {
                p[0] = uint8_t(expand(t.solid >> 11, 5));
                p[1] = uint8_t(expand((t.solid >> 5) & 63, 6));
                p[2] = uint8_t(expand(t.solid & 31, 5));
                p[3] = t.fmt != 6 || ((x / 4 + y / 4) % 2 == 0) ? 255 : 0;
            } else if (t.fmt == 6) {
                p[0] = uint8_t(x * 16);
                p[1] = uint8_t(y * 16);
                p[2] = uint8_t(x ^ y);
                p[3] = uint8_t(x == 0 && y == 0 ? 254 : 255 - x);
            } else {
                const uint16_t c = blockColour(x / 4, y / 4, salt);
                p[0] = uint8_t(expand(c >> 11, 5));
                p[1] = uint8_t(expand((c >> 5) & 63, 6));
                p[2] = uint8_t(expand(c & 31, 5));
                p[3] = 255;
            }
        }
    }
    return img;
}

std::string texels(const Tex& t, int salt) {
    if (t.fmt == 6) {
        return tile(encode8888(texImage(t, salt)), t.w, t.h, 4);
    }
    const int bw = (t.w + 3) / 4;
    const int bh = (t.h + 3) / 4;
    const int zero[16] = {};
    std::string blocks;
    for (int by = 0; by < bh; by++) {
        for (int bx = 0; bx < bw; bx++) {
            if (t.fmt == 20) {
                blocks += dxtAlpha5Block(255, 255, zero);
            }
            blocks += dxtColorBlock(t.solid != 0 ? t.solid : blockColour(bx, by, salt), 0, zero);
        }
    }
    return tile(blocks, bw, bh, t.fmt == 18 ? 8 : 16);
}

const Tex* texList(int path, int* n) {
    if (path == synth::kKelmArchives) {
        *n = 3;
        return kArchives;
    }
    if (path == synth::kKelmBunker) {
        *n = int(sizeof kBunker / sizeof kBunker[0]);
        return kBunker;
    }
    *n = 0;
    return nullptr;
}

// Mesh units per world unit of the synthetic stage 9: world x 0.5393143 is the background file,
// and the bunker row multiplies mesh positions by 0.23148129880428314.
constexpr float kMeshPerWorld = 0.5393143f / 0.23148129880428314f;

struct HdQuad {
    float p[4][3]; // world units
    int ord;
};

// Stage 9's rooms (see bg_builder.h) in HD: room 1 floored with the floor picture and walled in
// blue, its doorway 20 units wider than the game's (a door gap), a yellow grate before its back
// wall; room 2's lower floor water, its upper floor the floor picture, its walls orange.
const HdQuad kLevel[] = {
    {{{-200, 0, -200}, {200, 0, -200}, {200, 0, 200}, {-200, 0, 200}}, 0},
    {{{-200, 0, -200}, {-200, 200, -200}, {-200, 200, 200}, {-200, 0, 200}}, 1},
    {{{200, 0, -200}, {200, 0, 200}, {200, 200, 200}, {200, 200, -200}}, 1},
    {{{-200, 0, -200}, {200, 0, -200}, {200, 200, -200}, {-200, 200, -200}}, 1},
    {{{-200, 0, 200}, {-60, 0, 200}, {-60, 200, 200}, {-200, 200, 200}}, 1},
    {{{60, 0, 200}, {200, 0, 200}, {200, 200, 200}, {60, 200, 200}}, 1},
    {{{-60, 190, 200}, {60, 190, 200}, {60, 200, 200}, {-60, 200, 200}}, 1},
    {{{-100, 20, -190}, {100, 20, -190}, {100, 120, -190}, {-100, 120, -190}}, 2},
    {{{-200, 0, 200}, {200, 0, 200}, {200, 0, 400}, {-200, 0, 400}}, 3},
    {{{-200, 0, 400}, {200, 0, 400}, {200, 20, 400}, {-200, 20, 400}}, 4},
    {{{-200, 20, 400}, {200, 20, 400}, {200, 20, 600}, {-200, 20, 600}}, 0},
    {{{-200, 0, 200}, {-200, 220, 200}, {-200, 220, 600}, {-200, 0, 600}}, 4},
    {{{200, 0, 200}, {200, 0, 600}, {200, 220, 600}, {200, 220, 200}}, 4},
    {{{-200, 0, 600}, {200, 0, 600}, {200, 220, 600}, {-200, 220, 600}}, 4},
};

// One draw of every quad of a picture: 24-byte vertices, 36-byte ones for water.
void levelDraw(MeshStreamBuilder& m, int ord, bool water) {
    const int stride = water ? 36 : 24, posOff = water ? 4 : 0, uvOff = water ? 20 : 16,
              colOff = water ? 32 : 20;
    std::string v;
    std::vector<uint32_t> idx;
    uint32_t nv = 0;
    for (const HdQuad& q : kLevel) {
        if (q.ord != ord) {
            continue;
        }
        for (int i = 0; i < 4; i++) {
            std::string x = vertex(stride, q.p[i][0] * kMeshPerWorld, q.p[i][1] * kMeshPerWorld,
                                   q.p[i][2] * kMeshPerWorld, posOff);
            // One repeat a hundred world units (UV scale 1/256): floors by x and z, walls along them.
            const bool flat = q.p[0][1] == q.p[1][1] && q.p[0][1] == q.p[2][1];
            const float a = flat ? q.p[i][0] : q.p[i][0] + q.p[i][2], b = flat ? q.p[i][2] : q.p[i][1];
            putBe16(x, size_t(uvOff), uint16_t(int16_t(a * 2.56f)));
            putBe16(x, size_t(uvOff) + 2, uint16_t(int16_t(b * 2.56f)));
            x[size_t(colOff)] = char(0xFF); // alpha, blue, green, red: white
            x[size_t(colOff) + 1] = char(0xFF);
            x[size_t(colOff) + 2] = char(0xFF);
            x[size_t(colOff) + 3] = char(0xFF);
            v += x;
        }
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) {
            idx.push_back(nv + k);
        }
        nv += 4;
    }
    const uint32_t vb = m.vertexBuffer(uint32_t(stride), v);
    const uint32_t key = m.indexBuffer(idx);
    m.bindTextures({{uint32_t(ord), 0, 0}});
    m.bindVertices(vb);
    m.draw(4, uint32_t(idx.size()), key);
}

} // namespace

MeshStreamBuilder KelmDumpBuilder::mesh() {
    // First a quad of two triangles, 24-byte vertices with coordinates and colours, the first
    // texture bound; then the level.
    MeshStreamBuilder m;
    std::string v;
    const float corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (int i = 0; i < 4; i++) {
        std::string x = vertex(24, corners[i][0], 0, corners[i][1]);
        putBe16(x, 16, uint16_t(corners[i][0] * 10.24f));
        putBe16(x, 18, uint16_t(corners[i][1] * 10.24f));
        x[20] = char(0xFF); // alpha, blue, green, red
        x[21] = char(0x40);
        x[22] = char(0x80);
        x[23] = char(0xC0);
        v += x;
    }
    const uint32_t vb = m.vertexBuffer(24, v);
    const uint32_t key = m.indexBuffer({0, 1, 2, 0, 2, 3});
    m.passStart(false);
    m.bindTextures({{0, 0, 0}});
    m.bindVertices(vb);
    m.draw(4, 6, key);
    for (int ord = 0; ord < 5; ord++) {
        levelDraw(m, ord, ord == 3);
    }
    // The shader constants that give the level its UV scale, 1/256.
    m.gpu(std::string("\x3B\x80\0\0\x3B\x80\0\0\x3B\x80\0\0", 12));
    m.end();
    return m;
}

std::string KelmDumpBuilder::container(int path) {
    int n = 0;
    const Tex* list = texList(path, &n);
    CaffBuilder b;
    const int data = b.section(".data");
    const int gpu = b.section(".gpu");
    b.name("scene/root");
    if (path == synth::kKelmBunker) {
        b.name("scene/stream");
        mesh().addTo(b, data, gpu, b.section(".stream"));
    }
    std::string pool;
    for (int i = 0; i < n; i++) {
        const Tex& t = list[i];
        const uint32_t nm = b.name(t.name);
        const std::string bytes = texels(t, path * 5 + i);
        if (t.ownRecord) {
            b.file(nm, data, textureRecord(t.fmt, t.w, t.h, 0, 1));
            b.file(nm, gpu, bytes);
        } else {
            b.file(nm, data,
                   textureRecord(t.fmt, t.w, t.h, 0, 1, uint32_t(pool.size()),
                                 uint32_t(pool.size() + bytes.size())));
            pool += bytes;
        }
        b.file(nm, data, "mesh record that is not a texture");
    }
    b.file(b.name("pool"), gpu, pool);
    return b.build();
}

std::vector<uint8_t> KelmDumpBuilder::image(int path, int ord, int* w, int* h) {
    int n = 0;
    const Tex* list = texList(path, &n);
    if (ord < 0 || ord >= n) {
        *w = *h = 0;
        return {};
    }
    *w = list[ord].w;
    *h = list[ord].h;
    return texImage(list[ord], path * 5 + ord);
}

bool KelmDumpBuilder::write(const std::string& top) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(top + "/files/original/char", ec);
    fs::create_directories(top + "/files/new/char", ec);
    if (!writeFile(top + "/default.xex", std::string("XEX2 synthetic", 14))) {
        return false;
    }
    for (int path : {synth::kKelmArchives, synth::kKelmBunker}) {
        const std::string dir = top + "/files/new/" + synth::kelmSynthPath(path);
        fs::create_directories(dir, ec);
        if (!writeFile(dir + "/default.bin", container(path))) {
            return false;
        }
    }
    // The kit's characters: a body, a separate head, and a Tolv body carrying a face; the body
    // and head again under the names of the synthetic stage 9 guard's models.
    const std::pair<const char*, ChrMeshSpec> chars[] = {{"char/guard", chrKitBody(false)},
                                                         {"head/headguard", chrKitHead()},
                                                         {"char/djtolv", chrKitBody(true)},
                                                         {"char/camguard", chrKitGuard()},
                                                         {"head/headpelno", chrKitHead()}};
    for (const auto& [rel, desc] : chars) {
        const std::string dir = top + "/files/new/" + rel;
        fs::create_directories(dir, ec);
        if (!writeFile(dir + "/default.bin", chrContainer(desc))) {
            return false;
        }
    }
    // The kit's props, and a pistol that dresses the synthetic pistol's box.
    const std::pair<const char*, PropMeshSpec> props[] = {{"prop/tv1", propKitMonitor()},
                                                          {"prop/steeldoor1", propKitDoor()},
                                                          {"prop/window", propKitWindow()},
                                                          {"gun/ppk", gunKitBoxPistol()}};
    for (const auto& [rel, desc] : props) {
        const std::string dir = top + "/files/new/" + rel;
        fs::create_directories(dir, ec);
        if (!writeFile(dir + "/default.bin", propContainer(desc))) {
            return false;
        }
    }
    return true;
}

} // namespace tst
