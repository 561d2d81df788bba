// Synthetic dumps: uniform DXT blocks (one colour a block, index 0) and exact 8888 texels, so
// the image a decoder must produce follows from the 5:6:5 expansion alone.
#include "kelm_dump.h"

#include <cstring>
#include <filesystem>

#include "assets_synth/synth_kelm.h"
#include "caff_builder.h"
#include "mesh_builder.h"
#include "tempdir.h"

namespace tst {
namespace {

struct Tex {
    const char* name;
    int fmt, w, h;
    bool ownRecord; // texels in a ".gpu" record right after, else a slice of the pool
};

const Tex kArchives[] = {
    {"tex/archives_wall_0x00000A01", 18, 64, 32, true},
    {"tex/archives_glass_0x00000A02", 6, 16, 16, false},
    {"tex/small_0x00000A03", 18, 8, 8, true},
};
const Tex kBunker[] = {
    {"tex/bunker_floor", 20, 32, 64, false},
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
            if (t.fmt == 6) {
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
            blocks += dxtColorBlock(blockColour(bx, by, salt), 0, zero);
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
        *n = 1;
        return kBunker;
    }
    *n = 0;
    return nullptr;
}

} // namespace

MeshStreamBuilder KelmDumpBuilder::mesh() {
    // A quad of two triangles, 24-byte vertices with coordinates and colours, the first
    // texture bound.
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
    return true;
}

} // namespace tst
