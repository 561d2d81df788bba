// The prop mesh build: placement into the model's space, the texture-coordinate divisor, the
// per-file mends and drops, and the failures that keep the model's own lists.
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kelm/props/kelmprops.h"
#include "kelm_dump.h"
#include "prop_kit.h"
#include "tempdir.h"

namespace {

using tst::PropDraw;
using tst::PropMeshSpec;
using tst::propSoup;
using tst::PropVtx;
using tst::propVtx;

// Turns described containers into meshes and reads back the arrays kept per triangle corner. build
// makes the bytes, opens them and runs the mesh build with a placement row; plainRow supplies the
// identity placement, so a test changes just the fields it is about. The source name in a row
// matters, because mends and drops are chosen by it. A build returns the number of triangles kept,
// or a negative number on failure, and a finished mesh has to be released with kelmpropsFreeMesh.
// The last two tests read containers from dump folders instead.
KlPropRow plainRow(const char* source) {
    KlPropRow r{};
    r.file = "PtestZ";
    r.source = source;
    for (int c = 0; c < 3; c++) {
        r.perm[c] = c;
        r.sign[c] = 1;
    }
    r.scale = 1;
    return r;
}

// Builds the mesh of a container made from its description, placed by row.
int build(const PropMeshSpec& desc, const KlPropRow& row, KlPropMesh* out) {
    const std::string bytes = tst::propContainer(desc);
    KlCaff c{};
    if (!klcaffOpenMem(&c, reinterpret_cast<const u8*>(bytes.data()), bytes.size())) {
        ADD_FAILURE() << "container";
        return -2;
    }
    const int n = kelmpropsBuildMeshFrom(&c, &row, out);
    // Callers read the mesh after this point, so it must hold its own data and no pointers into
    // the container.
    klcaffFree(&c);
    return n;
}

// n vertices 0..n-1 of one buffer, in triangles, each with the given colour.
PropDraw strip(int n, uint32_t argb, int64_t at = -1) {
    std::vector<PropVtx> v;
    for (int i = 0; i < n; i++) {
        PropVtx x = propVtx(float(i), float(i % 3), 0);
        x.argb = argb;
        v.push_back(x);
    }
    return propSoup(0, v, at);
}

TEST(KlpMesh, PlacesPositionsAndBindPointsInTheModelSpace) {
    PropMeshSpec s;
    s.bind = {{4, 5, 6}};
    s.names = {"VOSK_hinge"};
    s.pictures = {0xFFFF};
    std::vector<PropVtx> v = {propVtx(1, 2, 3, 0), propVtx(0, 0, 0, 0), propVtx(0, 0, 1, 0)};
    v[0].uv[0] = 8192;
    v[0].uv[1] = -4096;
    s.draws = {propSoup(0, v)};
    s.gpuTail = {1.0f / 16384};
    KlPropRow row = plainRow("prop/test");
    // Output x takes source y, and output y takes source x negated. voskc is subtracted after this
    // swap, by output axis: its first value comes off source y, as in (2 - 1) * 2 + 10 = 12.
    // Indexed by source axis it would give 14.
    row.perm[0] = 1;
    row.perm[1] = 0;
    row.sign[1] = -1;
    row.scale = 2;
    row.voskc[0] = 1;
    row.conc[0] = 10;
    row.conc[1] = 20;
    row.conc[2] = 30;
    KlPropMesh m{};
    ASSERT_EQ(build(s, row, &m), 1);
    // (1 2 3): x = (2 - 1) * 2 + 10, y = -1 * 2 + 20, z = 3 * 2 + 30.
    const float want[2][3] = {{12, 18, 36}, {8, 20, 30}};
    for (int k = 0; k < 2; k++) {
        for (int a = 0; a < 3; a++) {
            EXPECT_FLOAT_EQ(m.pos[0][k][a], want[k][a]) << k << " " << a;
        }
    }
    // Bind points go through the same placement as vertices, or hinges would not line up with the
    // model's nodes: (4 5 6) gives (5 - 1) * 2 + 10 = 18, -4 * 2 + 20 = 12 and 6 * 2 + 30 = 42.
    EXPECT_FLOAT_EQ(m.bind[0][0], 18);
    EXPECT_FLOAT_EQ(m.bind[0][1], 12);
    EXPECT_FLOAT_EQ(m.bind[0][2], 42);
    EXPECT_EQ(m.nbones, 1);
    EXPECT_STREQ(m.bonename[0], "VOSK_hinge");
    EXPECT_EQ(m.bone[0][0], 0);
    EXPECT_EQ(m.uvscale, 16384.0);
    EXPECT_FLOAT_EQ(m.uv[0][0][0], 0.5f);
    EXPECT_FLOAT_EQ(m.uv[0][0][1], -0.25f);
    EXPECT_EQ(m.uv20, 0);
    kelmpropsFreeMesh(&m);
    EXPECT_EQ(m.pos, nullptr);
    EXPECT_EQ(m.n, 0u);
}

// The rule needs both alpha 255 and zero colour. Black with alpha 0 stays as it is, and 0x80102030
// just has its bytes reordered from ARGB to RGBA, giving 0x10, 0x20, 0x30, 0x80.
TEST(KlpMesh, OpaqueBlackCornersTurnWhite) {
    PropMeshSpec s;
    s.pictures = {0xFFFF};
    std::vector<PropVtx> v = {propVtx(0, 0, 0), propVtx(1, 0, 0), propVtx(0, 1, 0)};
    v[0].argb = 0xFF000000;
    v[1].argb = 0x00000000;
    v[2].argb = 0x80102030;
    s.draws = {propSoup(0, v)};
    KlPropMesh m{};
    ASSERT_EQ(build(s, plainRow("prop/test"), &m), 1);
    const u8 want[3][4] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {0x10, 0x20, 0x30, 0x80}};
    for (int k = 0; k < 3; k++) {
        for (int a = 0; a < 4; a++) {
            EXPECT_EQ(m.col[0][k][a], want[k][a]) << k << " " << a;
        }
    }
    kelmpropsFreeMesh(&m);
}

// With no shader constant to go by, a picture's largest absolute coordinate is divided by 1.25 and
// taken up to a power of two. The lower result wins, as one divisor serves the whole mesh: 1280
// gives 1024, 9000 gives 7200 and so 8192, and the mesh uses 1024.
TEST(KlpMesh, DivisorFromThePicturesLargestCoordinates) {
    struct Case {
        std::vector<int> maxima; // one picture each
        // For 100, 3000 and 9000 the answer comes from 3000 / 1.25 = 2400, taken up to 4096. The
        // picture that reaches only 100 has no say, or the divisor would be lower.
        double divisor;
    } cases[] = {
        {{1280}, 1024},       // 1280 / 1.25 = 1024
        {{1281}, 2048},       // 1024.8
        {{-1281}, 2048},      // by size
        {{1280, 9000}, 1024}, // the lower of two
        {{100, 3000, 9000}, 4096},
        {{20480}, 16384},
        {{20481}, 32768},
    };
    for (const Case& c : cases) {
        PropMeshSpec s;
        for (size_t p = 0; p < c.maxima.size(); p++) {
            s.pictures.push_back(0xFFFF);
            std::vector<PropVtx> v = {propVtx(0, 0, 0), propVtx(1, 0, 0), propVtx(0, 1, 0)};
            v[1].uv[1] = int16_t(c.maxima[p]);
            // Half the size, so this corner does not decide the maximum.
            v[2].uv[0] = int16_t(c.maxima[p] / 2);
            s.draws.push_back(propSoup(int(p), v));
        }
        KlPropMesh m{};
        ASSERT_EQ(build(s, plainRow("prop/test"), &m), int(c.maxima.size()));
        EXPECT_EQ(m.uvscale, c.divisor) << c.maxima[0];
        EXPECT_FLOAT_EQ(m.uv[0][1][1], float(c.maxima[0] / c.divisor));
        kelmpropsFreeMesh(&m);
    }
}

TEST(KlpMesh, DivisorFromOneShaderConstant) {
    const float q = 1.0f / 4096;
    struct Case {
        // The constant is the inverse of the divisor. It counts when it lies within a thousandth
        // of a power of two, in a plausible range, and the tail does not offer two different ones;
        // the same value twice is still one answer.
        std::vector<float> tail;
        double divisor;
    } cases[] = {
        {{q}, 4096},
        {{q, q}, 4096},
        {{q * 1.0005f}, 4096},    // within a thousandth of the power
        {{q * 1.002f}, 1024},     // not: measured
        {{q, 1.0f / 2048}, 1024}, // two answers: measured
        {{1.0f / 16}, 1024},      // too coarse to be one
        {{0x1p-21f}, 1024},       // too fine
    };
    for (const Case& c : cases) {
        PropMeshSpec s;
        s.pictures = {0xFFFF};
        std::vector<PropVtx> v = {propVtx(0, 0, 0), propVtx(1, 0, 0), propVtx(0, 1, 0)};
        // Measured by its coordinates alone this mesh gets 1024, so 1024 in the table means the
        // shader constant was refused and 4096 means it was used.
        v[1].uv[0] = 1280;
        s.draws = {propSoup(0, v)};
        s.gpuTail = c.tail;
        KlPropMesh m{};
        ASSERT_EQ(build(s, plainRow("prop/test"), &m), 1);
        EXPECT_EQ(m.uvscale, c.divisor) << c.tail[0];
        kelmpropsFreeMesh(&m);
    }
}

// Texture coordinates of one corner in raw units (divisor 16384 from the shader constant).
struct Uv {
    int u, v;
};

// The mend goes by vertex number, not by value. Vertices 42 and 44 carry the same raw pair (0
// 8191), but 42 becomes (0 8192) while 44 stays. A mend by value would change both.
TEST(KlpMesh, StoolTexelsMendedOnlyForItsSource) {
    PropMeshSpec s;
    s.pictures = {0xFFFF};
    s.gpuTail = {1.0f / 16384};
    PropDraw d = strip(45, 0xFFFFFFFF, 0);
    const Uv raw[5] = {{-8191, 15455}, {0, 15455}, {0, 8191}, {-8192, 8192}, {0, 8191}};
    for (int i = 0; i < 5; i++) {
        d.v[40 + size_t(i)].uv[0] = int16_t(raw[i].u);
        d.v[40 + size_t(i)].uv[1] = int16_t(raw[i].v);
    }
    s.draws = {d};
    struct Case {
        const char* source;
        Uv want[5];
    } cases[] = {
        {"prop/stool1", {{-7936, 16384}, {0, 16384}, {0, 8192}, {-7936, 8192}, {0, 8191}}},
        {"prop/stool2", {{-8191, 15455}, {0, 15455}, {0, 8191}, {-8192, 8192}, {0, 8191}}},
    };
    for (const Case& c : cases) {
        KlPropMesh m{};
        ASSERT_EQ(build(s, plainRow(c.source), &m), 15);
        for (int i = 0; i < 5; i++) {
            // Vertex 40 is corner 1 of triangle 13, since 40 / 3 = 13 and 40 % 3 = 1. Its mended u
            // is -7936 / 16384 = -0.484375.
            const int vi = 40 + i;
            EXPECT_EQ(m.vi[vi / 3][vi % 3], vi);
            EXPECT_FLOAT_EQ(m.uv[vi / 3][vi % 3][0], float(c.want[i].u / 16384.0)) << c.source << " " << vi;
            EXPECT_FLOAT_EQ(m.uv[vi / 3][vi % 3][1], float(c.want[i].v / 16384.0)) << c.source << " " << vi;
        }
        kelmpropsFreeMesh(&m);
    }
}

// Mends and drops are picked by the source's name and act on vertex numbers, so doorprison2 and
// console4 serve as controls: close neighbours by name, built from the same kind of strip, that
// must come through unchanged and without a note.
TEST(KlpMesh, ColourMendsAndDropsOfNamedSources) {
    struct Case {
        const char* source;
        std::vector<PropDraw> draws;
        int kept;
        std::vector<uint32_t> colours; // per kept corner, 0xAARRGGBB (empty: not checked)
        std::vector<int> vbo;          // per kept triangle (empty: not checked)
        const char* log;               // the note, or null: none
    };
    const uint32_t W = 0xFFFFFFFF, G4 = 0xFF4A4A4A, G6 = 0xFF666666;
    std::vector<Case> cases = {
        {"prop/doorprison1",
         {strip(15, W)},
         5,
         {G4, G4, G4, G4, G4, G4, G6, G6, G4, G4, G6, G6, W, W, W},
         {},
         "kelmprops: prop/doorprison1: 0 triangles left out, 12 vertex colours mended (D935)\n"},
        {"prop/doorprison2", {strip(3, W)}, 1, {W, W, W}, {}, nullptr},
        // Mended to the table's dark grey first, so only the corner past the range turns white.
        {"prop/woodentable1",
         {strip(69, 0xFF000000)},
         23,
         {},
         {},
         "kelmprops: prop/woodentable1: 0 triangles left out, 68 vertex colours mended (D935)\n"},
        // Vertices 118..133: triangles 39 (117-119) to 44 (132-134).
        {"prop/console2",
         {strip(135, W)},
         39,
         {},
         {},
         "kelmprops: prop/console2: 6 triangles left out, 0 vertex colours mended (D935)\n"},
        {"prop/console3",
         {strip(135, W)},
         39,
         {},
         {},
         "kelmprops: prop/console3: 6 triangles left out, 0 vertex colours mended (D935)\n"},
        {"prop/console4", {strip(135, W)}, 45, {}, {}, nullptr},
        // The same vertices in buffer 0 stay; in the buffer at 1264 the first two triangles go.
        {"prop/modembox",
         {strip(6, W), strip(9, W, 1264)},
         3,
         {},
         {0, 0, 1264},
         "kelmprops: prop/modembox: 2 triangles left out, 0 vertex colours mended (D935)\n"},
        {"prop/doorpanel",
         {strip(3, W), strip(9, W, 1160)},
         1,
         {},
         {0},
         "kelmprops: prop/doorpanel: 3 triangles left out, 0 vertex colours mended (D935)\n"},
    };
    for (const Case& c : cases) {
        PropMeshSpec s;
        s.pictures = {0xFFFF};
        s.draws = c.draws;
        KlPropMesh m{};
        testing::internal::CaptureStderr();
        const int n = build(s, plainRow(c.source), &m);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(n, c.kept) << c.source;
        for (size_t i = 0; i < c.colours.size(); i++) {
            const u8* col = m.col[i / 3][i % 3];
            const uint32_t argb =
                uint32_t(col[3]) << 24 | uint32_t(col[0]) << 16 | uint32_t(col[1]) << 8 | col[2];
            EXPECT_EQ(argb, c.colours[i]) << c.source << " corner " << i;
        }
        // The buffer position tells which draw a kept triangle came from. For modembox 2 + 3
        // triangles go in and 0, 0, 1264 come out, so both dropped ones are from the second
        // buffer.
        for (size_t t = 0; t < c.vbo.size(); t++) {
            EXPECT_EQ(m.vbo[t], c.vbo[t]) << c.source << " " << t;
        }
        if (std::string(c.source) == "prop/woodentable1") {
            for (int i = 0; i < 69; i++) {
                const u8* col = m.col[i / 3][i % 3];
                EXPECT_EQ(col[0], i < 68 ? 0x29 : 255) << i;
                EXPECT_EQ(col[3], 255) << i;
            }
        }
        if (std::string(c.source) == "prop/console2") {
            // One corner in the range 118 to 133 is enough to drop a triangle: 39 goes for 118 and
            // 119, 44 for 132 and 133. Triangle 38 ends at vertex 116 and is the last one kept.
            EXPECT_EQ(m.vi[38][2], 116);
            EXPECT_EQ(m.vi[0][0], 0);
        }
        if (c.log) {
            EXPECT_NE(err.find(c.log), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("(D935)"), std::string::npos) << err;
        }
        kelmpropsFreeMesh(&m);
    }
}

TEST(KlpMesh, EmptySourceBuildsNothingButSucceeds) {
    PropMeshSpec s;
    s.pictures = {0xFFFF};
    KlPropMesh m{};
    ASSERT_EQ(build(s, plainRow("prop/test"), &m), 0);
    EXPECT_EQ(m.n, 0u);
    // Zero triangles is a success. The non-null pos tells it from a failed build, which leaves pos
    // null, and the mesh still has to be freed.
    EXPECT_NE(m.pos, nullptr);
    kelmpropsFreeMesh(&m);
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    return bool(f);
}

TEST(KlpMesh, BuildFromTheDumpByRow) {
    tst::TempDir dir;
    PropMeshSpec s;
    s.pictures = {0xFFFF};
    s.draws = {propSoup(0, {propVtx(0, 0, 0), propVtx(10, 0, 0), propVtx(0, 0, 1)})};
    const std::string bytes = tst::propContainer(s);
    for (const char* d : {"/new", "/new/prop", "/new/prop/alarm2", "/new/prop/stool1"}) {
        ASSERT_EQ(mkdir((dir.path() + d).c_str(), 0755), 0);
    }
    ASSERT_TRUE(writeFile(dir.path() + "/new/prop/alarm2/default.bin", bytes));
    // Both sources get a good container, so the stool's refusal further down comes from its
    // missing placement and not from a missing file.
    ASSERT_TRUE(writeFile(dir.path() + "/new/prop/stool1/default.bin", bytes));

    KlPropMesh m{};
    ASSERT_EQ(kelmpropsBuildMesh(dir.path().c_str(), kelmpropsRow("Palarm2Z"), &m), 1);
    // 7.01461 per unit around (-960.13 -1958.24 36.08).
    EXPECT_FLOAT_EQ(m.pos[0][0][0], -960.13f);
    EXPECT_FLOAT_EQ(m.pos[0][0][1], -1958.24f);
    // 10 * 7.01461 = 70.1461, and -960.13 + 70.1461 = -889.9839. One unit on z gives 36.08 +
    // 7.01461 = 43.09461. The tolerances leave room for float rounding.
    EXPECT_NEAR(m.pos[0][1][0], -889.9839f, 1e-3);
    EXPECT_NEAR(m.pos[0][2][2], 43.09461f, 1e-4);
    kelmpropsFreeMesh(&m);

    // Failures leave the record cleared.
    struct Case {
        const char* folder;
        int row;
    } cases[] = {
        {nullptr, 0},
        {dir.path().c_str(), -1},
        {dir.path().c_str(), 239},
        {dir.path().c_str(), 1}, // calibrated nowhere and no container
        {"/nonexistent", 0},
    };
    for (const Case& c : cases) {
        // Filled with junk so that the null pointer and zero count have to come from the failing
        // call. The loop frees nothing, since a failed build leaves nothing to release.
        std::memset(&m, 0xA5, sizeof m);
        EXPECT_EQ(kelmpropsBuildMesh(c.folder, c.row, &m), -1) << c.row;
        EXPECT_EQ(m.pos, nullptr);
        EXPECT_EQ(m.n, 0u);
    }

    // A container without a placement: refused, and said once.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kelmpropsBuildMesh(dir.path().c_str(), kelmpropsRow("Pstool1Z"), &m), -1);
    EXPECT_EQ(kelmpropsBuildMesh(dir.path().c_str(), kelmpropsRow("Pstool1Z"), &m), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "kelmprops: Pstool1Z: no placement known for prop/stool1; kept console";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
}

// The synthetic dump's monitor, door, window and pistol build (the props placed at scale 1 at
// the origin, as the synthetic data tables place them).
TEST(KlpMesh, TheSyntheticDumpsPropsAndPistolBuild) {
    tst::TempDir top;
    ASSERT_TRUE(tst::KelmDumpBuilder().write(top.path()));
    struct Case {
        const char* file;
        int tris, bones;
    } cases[] = {{"Ptv1Z", 4, 0}, {"Psteel_door1Z", 3, 2}, {"PwindowZ", 2, 0}, {"GwppkZ", 6, 2}};
    for (const Case& c : cases) {
        // A copy, because the scale is overridden for the props and the shared row must stay as it
        // is. Gun rows keep the scale they come with.
        KlPropRow row = *kelmpropsRowData(kelmpropsRow(c.file));
        if (!kelmpropsRowIsGun(kelmpropsRow(c.file))) {
            row.scale = 1;
        }
        KlCaff caff{};
        ASSERT_TRUE(klcaffOpen(&caff, (top.path() + "/files/new/" + row.source + "/default.bin").c_str()))
            << c.file;
        KlPropMesh m;
        testing::internal::CaptureStderr();
        EXPECT_EQ(kelmpropsBuildMeshFrom(&caff, &row, &m), c.tris) << c.file;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(m.nbones, c.bones) << c.file;
        kelmpropsFreeMesh(&m);
        klcaffFree(&caff);
    }
}

} // namespace
