// The render-stream replay on containers built by the test kit: draws and their triangle orders,
// dropped corners, render state, texture choice, layouts of every stride, skinning, generated
// texture coordinates and the bounds of damaged input.
#include "kelm/kelmmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "caff_builder.h"
#include "assets_synth/synth_kelm.h"
#include "fixtures.h"
#include "kelm_dump.h"
#include "mesh_builder.h"
#include "alloc_count.h"
#include "process.h"

namespace {

using tst::MeshStreamBuilder;

// Owns a container and the mesh built from it for one test. Both structs start zeroed, and the
// destructor frees the mesh first and then the container, also after a failed open, so a test can
// return early through an ASSERT without leaking. Callers often pass b.build() directly; that
// string dies once the constructor is done, so tests look at m and ok afterwards and leave c
// alone.
struct Built {
    KlCaff c{};
    KlMesh m{};
    int ok = 0;
    // The default uvscale of 256 turns a stored 16-bit coordinate of 256 into 1.0.
    Built(const std::string& bytes, int flags, double uvscale = 256) {
        // When the open fails the build is not tried and ok stays 0, the same value a refused
        // build gives.
        if (klcaffOpenMem(&c, reinterpret_cast<const u8*>(bytes.data()), bytes.size())) {
            ok = klmeshBuild(&m, &c, uvscale, flags);
        }
    }
    ~Built() {
        klmeshFree(&m);
        klcaffFree(&c);
    }
};

// n vertices of stride 16 at (i, 2i, 3i).
std::string line16(int n) {
    // Vertex i starts at byte 16 * i with x, y and z in its first 12 bytes, so tests can patch one
    // field: 16 * 4 + 4 is the y of vertex 4.
    std::string v;
    for (int i = 0; i < n; i++) {
        v += tst::vertex(16, float(i), float(2 * i), float(3 * i));
    }
    return v;
}

// Lists the vertex indices of the kept triangles in output order. Comparing these lists checks the
// order of the triangles as well as the order of the corners inside each one, which a comparison
// of sets would miss.
std::vector<std::vector<u32>> corners(const KlMesh& m) {
    std::vector<std::vector<u32>> out;
    for (u32 t = 0; t < m.n; t++) {
        out.push_back({m.vi[t][0], m.vi[t][1], m.vi[t][2]});
    }
    return out;
}

// A stream drawing indices idx of an 18-vertex buffer with primitive prim.
std::string oneDraw(u32 prim, const std::vector<u32>& idx, bool wide = false) {
    // The buffer has 18 vertices so that the highest index used by the callers, 17 in the quad
    // case, is still inside it and no triangle is lost to a range check.
    MeshStreamBuilder b;
    const u32 vb = b.vertexBuffer(16, line16(18));
    const u32 key = b.indexBuffer(idx, wide);
    b.bindVertices(vb);
    b.draw(prim, u32(idx.size()), key);
    b.end();
    return b.build();
}

// The container has a data and a gpu section but no stream to replay: the build reports 0 and
// leaves an empty mesh with no glass array.
TEST(KelmMesh, NoStreamSectionFails) {
    tst::CaffBuilder b;
    b.file(b.name("d"), b.section(".data"), std::string(64, '\0'));
    b.file(b.name("g"), b.section(".gpu"), std::string(64, '\0'));
    Built r(b.build(), 0);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.m.n, 0u);
    EXPECT_EQ(r.m.glass, nullptr);
}

// One draw per primitive kind. The list of seven indices gives two triangles, the seventh index
// being left over. Eight quad indices are two quads a, b, c, d, which give (a, b, c) for both and
// then (a, c, d) for both. A fan of five indices gives three triangles that share index 3.
TEST(KelmMesh, PrimitivesGiveTrianglesInOrder) {
    struct Case {
        const char* what;
        u32 prim;
        std::vector<u32> idx;
        bool wide;
        std::vector<std::vector<u32>> tris;
    };
    const std::vector<Case> cases = {
        {"list", 4, {0, 1, 2, 3, 4, 5, 6}, false, {{0, 1, 2}, {3, 4, 5}}},
        {"list, 32-bit indices", 4, {7, 8, 9}, true, {{7, 8, 9}}},
        {"quads: all first halves, then all second halves",
         13,
         {10, 11, 12, 13, 14, 15, 16, 17},
         false,
         {{10, 11, 12}, {14, 15, 16}, {10, 12, 13}, {14, 16, 17}}},
        {"fan", 5, {3, 4, 5, 6, 7}, false, {{3, 4, 5}, {3, 5, 6}, {3, 6, 7}}},
        {"strip is not drawn", 6, {0, 1, 2, 3}, false, {}},
    };
    for (const Case& c : cases) {
        Built r(oneDraw(c.prim, c.idx, c.wide), 0);
        ASSERT_EQ(r.ok, 1) << c.what;
        EXPECT_EQ(corners(r.m), c.tris) << c.what;
        // The strip yields no triangles but still has its draw record, so the count is 1 in each
        // case.
        ASSERT_EQ(r.m.ndraws, 1u) << c.what;
        EXPECT_EQ(r.m.draws[0].prim, u8(c.prim)) << c.what;
    }
    // Positions come from the vertices; no colour in the layout means white.
    Built r(oneDraw(4, {5, 6, 7}), 0);
    ASSERT_EQ(r.m.n, 1u);
    // Corner 1 of the triangle (5, 6, 7) is vertex 6, which line16 puts at (6, 12, 18).
    EXPECT_FLOAT_EQ(r.m.pos[0][1][0], 6);
    EXPECT_FLOAT_EQ(r.m.pos[0][1][1], 12);
    EXPECT_FLOAT_EQ(r.m.pos[0][1][2], 18);
    EXPECT_EQ(r.m.col[0][2][0], 255);
    EXPECT_EQ(r.m.col[0][2][3], 255);
    // The stream binds no texture, which is reported as -1 because 0 is a valid texture ordinal.
    EXPECT_EQ(r.m.tex[0], -1);
}

// A corner with an index out of range, a coordinate too far out or a NaN removes the triangle it
// belongs to. The good triangles before and after the bad ones must survive with their own
// indices, so one damaged vertex does not end the draw.
TEST(KelmMesh, BadCornersDropOnlyTheirTriangle) {
    MeshStreamBuilder b;
    std::string v = line16(6);
    tst::putBeF(v, 16 * 4 + 4, 1e9f); // vertex 4: y too far
    tst::putBeF(v, 16 * 5 + 8, NAN);  // vertex 5: not a number
    const u32 vb = b.vertexBuffer(16, v);
    // (0,1,2) kept, (0,1,6) index past the buffer, (1,4,2) far, (5,0,1) NaN, (3,2,1) kept.
    const u32 key = b.indexBuffer({0, 1, 2, 0, 1, 6, 1, 4, 2, 5, 0, 1, 3, 2, 1});
    b.bindVertices(vb);
    b.draw(4, 15, key);
    Built r(b.build(), 0);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(corners(r.m), (std::vector<std::vector<u32>>{{0, 1, 2}, {3, 2, 1}}));
}

// Each case damages one thing the replay has to check before it reads memory, then adds an intact
// draw. The first draw must give no triangles, and the replay must go on to the second one.
TEST(KelmMesh, DrawsThatCannotBeReadAreSkipped) {
    struct Case {
        const char* what;
        u32 count;      // indices the draw asks
        u32 vbStride;   // the descriptor's stride
        u32 vbSize;     // the descriptor's size (0: the real one)
        bool vbOutside; // descriptor offset past ".data"
    };
    const std::vector<Case> cases = {
        {"index count 2", 2, 16, 0, false},
        {"more indices than the buffer holds", 9, 16, 0, false},
        {"stride 12", 3, 12, 0, false},
        {"stride 40", 3, 40, 0, false},
        {"vertex buffer past .gpu", 3, 16, 0x7FFFFFF0, false},
        {"descriptor past .data", 3, 16, 0, true},
    };
    for (const Case& c : cases) {
        MeshStreamBuilder b;
        const u32 at = b.gpu(line16(4));
        // 64 bytes are the four real vertices of 16 bytes; a case with its own size claims far
        // more than the section holds.
        const u32 vb = b.vertexDescriptor(c.vbStride, at, c.vbSize ? c.vbSize : 64);
        const u32 key = b.indexBuffer({0, 1, 2, 1, 2, 3});
        // This offset sits eight bytes below 2^32, so adding 8 or more to it in 32 bits would wrap
        // round to a small offset that looks valid.
        b.bindVertices(c.vbOutside ? 0xFFFFFFF8u : vb);
        b.draw(4, c.count, key);
        // A good draw after it still counts.
        b.bindVertices(b.vertexBuffer(16, line16(4)));
        b.draw(4, 3, key);
        Built r(b.build(), 0);
        ASSERT_EQ(r.ok, 1) << c.what;
        // The single triangle comes from the second draw, while both draws have a record: a draw
        // that cannot be read is still listed.
        EXPECT_EQ(r.m.n, 1u) << c.what;
        EXPECT_EQ(r.m.ndraws, 2u) << c.what;
    }
}

// Render state carries over from draw to draw until it is set again. Each draw has one triangle,
// so index i means the same draw in the triangle arrays and in the draw records.
TEST(KelmMesh, AlphaTestAndBlendState) {
    MeshStreamBuilder b;
    const u32 vb = b.vertexBuffer(16, line16(3));
    const u32 key = b.indexBuffer({0, 1, 2});
    b.bindVertices(vb);
    b.shader(77);
    const u32 d0 = b.draw(4, 3, key); // nothing set
    // State 100 holds the alpha reference and state 96 switches the test on. The result is 256
    // plus the reference when on and 0 when off: 300 is clamped to 255 and gives 511, and the
    // later 16 gives 272.
    b.renderState(100, 300);
    b.renderState(96, 1);
    const u32 d1 = b.draw(4, 3, key); // reference clamped to 255, on
    // Only the reference changes here, so the 272 of the next draw also shows that the switch
    // stayed on.
    b.renderState(100, 16);
    const u32 d2 = b.draw(4, 3, key);
    b.renderState(96, 0);
    b.passStart(true);
    const u32 d3 = b.draw(4, 3, key); // off, blended pass
    // The override is set while the pass is still a blended one, so the 0 of the next draw shows
    // that it outranks the pass.
    b.blendRange(0x7FFF, false);
    const u32 d4 = b.draw(4, 3, key); // inside the override: not blended
    b.passStart(false);
    const u32 d5 = b.draw(4, 3, key, 1, 1);
    Built r(b.build(), 0);
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.m.n, 6u);
    const u16 atest[] = {0, 511, 272, 0, 0, 0};
    const u8 blend[] = {0, 0, 0, 1, 0, 0};
    // draw() returns the record's offset in the stream, and the mesh reports that same offset both
    // for each triangle and in the draw record.
    const u32 pcs[] = {d0, d1, d2, d3, d4, d5};
    ASSERT_EQ(r.m.ndraws, 6u);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(r.m.atest[i], atest[i]) << i;
        EXPECT_EQ(r.m.blend[i], blend[i]) << i;
        EXPECT_EQ(r.m.draw[i], pcs[i]) << i;
        EXPECT_EQ(r.m.draws[i].pc, pcs[i]) << i;
        EXPECT_EQ(r.m.draws[i].atest, atest[i]) << i;
        EXPECT_EQ(r.m.draws[i].vs, 77u) << i;
    }
}

// Two index descriptors share one key, the second with other indices and 32-bit width. The draw
// must resolve to the first, so (0, 1, 2) comes out and not (3, 4, 5).
TEST(KelmMesh, FirstIndexDescriptorOfAKeyWins) {
    MeshStreamBuilder b;
    const u32 vb = b.vertexBuffer(16, line16(6));
    const u32 key = b.indexBuffer({0, 1, 2});
    b.indexBuffer({3, 4, 5}, true, key);
    b.bindVertices(vb);
    b.draw(4, 3, key);
    Built r(b.build(), 0);
    EXPECT_EQ(corners(r.m), (std::vector<std::vector<u32>>{{0, 1, 2}}));
}

// Jumps let a stream run in circles, so the replay counts the records it handles and stops after
// KLMESH_BUDGET of them. Running out of budget is a normal end: the build still returns 1 with
// what it has gathered.
TEST(KelmMesh, RedirectsAndTheRecordBudget) {
    // A record that continues at itself ends when the budget is spent.
    {
        MeshStreamBuilder b;
        // The first record of the built stream sits at offset 36, so this jump has itself as its
        // target.
        const u32 at = b.jump(36);
        EXPECT_EQ(at, 36u);
        Built r(b.build(), 0);
        EXPECT_EQ(r.ok, 1);
    }
    // A draw and a jump back to it: one draw per two records of the budget.
    {
        MeshStreamBuilder b;
        const u32 vb = b.vertexBuffer(16, line16(3));
        const u32 key = b.indexBuffer({0, 1, 2});
        b.bindVertices(vb);
        const u32 loop = b.draw(4, 3, key);
        b.jump(loop);
        Built r(b.build(), KLMESH_SKINNED);
        ASSERT_EQ(r.ok, 1);
        // One binding, then a draw and a jump in turn over the other 199,999 records.
        EXPECT_EQ(r.m.ndraws, KLMESH_BUDGET / 2);
        // Each pass round the loop adds one triangle, so no draw may have lost its triangle before
        // the budget ran out.
        EXPECT_EQ(r.m.n, r.m.ndraws);
    }
    // A jump over a draw, a stream cap before the second draw, a jump outside the stream.
    {
        MeshStreamBuilder b;
        const u32 vb = b.vertexBuffer(16, line16(3));
        const u32 key = b.indexBuffer({0, 1, 2});
        b.bindVertices(vb);
        // The target is not known yet, so the jump is written with 0 and patched below once the
        // draw it should reach has been placed.
        const u32 j = b.jump(0);
        b.draw(4, 3, key); // jumped over
        const u32 target = b.draw(4, 3, key);
        b.record(25, std::string{0, 0x10, 0, 0}); // continues at 0x100000: past the stream
        b.draw(4, 3, key);
        std::string target4(4, '\0');
        // The target is a big-endian 32-bit value in the four bytes after the record's 4-byte
        // header, hence the patch at j + 4.
        tst::putBe32(target4, 0, target);
        b.patch(j + 4, target4);
        const std::string bytes = b.build();
        Built r(bytes, 0);
        ASSERT_EQ(r.ok, 1);
        // One draw is left of three: the first is jumped over, and the third follows the jump
        // whose target is outside the stream, which ends the replay.
        ASSERT_EQ(r.m.ndraws, 1u);
        EXPECT_EQ(r.m.draws[0].pc, target);
        EXPECT_GT(target, j);
    }
}

// Each case ends the replay somewhere between two identical draws, so the draw count tells where
// it stopped. Ending early is not a failure: ok is 1 even when no draw was reached.
TEST(KelmMesh, StreamEndsAtItsCapAndAtShortRecords) {
    struct Case {
        const char* what;
        int64_t cap;      // stream length cap (-1: the whole stream)
        bool shortRecord; // a record of size 3 after the first draw
        u32 draws;
    };
    const std::vector<Case> cases = {
        {"whole stream", -1, false, 2},    {"cap before the second draw", 0, false, 1},
        {"record of size 3", -1, true, 1}, {"cap of 39 bytes: no pass", 39, false, 0},
        {"end record", -1, false, 1},      {"record running past the section", -1, false, 1},
    };
    for (const Case& c : cases) {
        MeshStreamBuilder b;
        const u32 vb = b.vertexBuffer(16, line16(3));
        const u32 key = b.indexBuffer({0, 1, 2});
        b.bindVertices(vb);
        b.draw(4, 3, key);
        if (c.shortRecord) {
            // The first two bytes of a record are its big-endian size, here 3, which is less than
            // the 4-byte header. The length is given to std::string because the literal begins
            // with a zero byte, which would otherwise end it.
            b.patch(b.record(12, ""), std::string("\0\x03", 2));
        }
        // Two cases are picked by their text and not by a field, so changing the wording in the
        // table without changing it here would turn them into the plain two-draw stream.
        if (c.what == std::string("end record")) {
            b.end();
        }
        if (c.what == std::string("record running past the section")) {
            b.patch(b.record(12, std::string(8, '\0')), std::string("\x40\0", 2)); // size 16384
        }
        const u32 second = b.draw(4, 3, key);
        // A cap of 0 in the table stands for one byte before the second draw, an offset that is
        // known only after that draw has been placed. The other values are passed on unchanged.
        b.streamCap = c.cap == 0 ? int64_t(second) - 1 : c.cap;
        Built r(b.build(), 0);
        ASSERT_EQ(r.ok, 1) << c.what;
        EXPECT_EQ(r.m.ndraws, c.draws) << c.what;
    }
}

// A large ".data" without descriptors: the index-buffer table stays small (a table of two
// slots per 4 bytes would take 64 MiB here).
TEST(KelmMesh, IndexTableSizedByItsDescriptors) {
    MeshStreamBuilder b;
    // 8 MiB of filler ahead of the real descriptors: the size of the index table must follow the
    // number of descriptors found and not the length of the section.
    b.data(std::string(8u << 20, '\x01'));
    const u32 vb = b.vertexBuffer(16, line16(3));
    const u32 key = b.indexBuffer({0, 1, 2});
    b.bindVertices(vb);
    b.draw(4, 3, key);
    const std::string bytes = b.build();
    KlCaff c{};
    ASSERT_EQ(klcaffOpenMem(&c, reinterpret_cast<const u8*>(bytes.data()), bytes.size()), 1);
    u32 n = 0;
    // The container is opened before the measurement starts, so the peak covers the mesh build and
    // its free and not the opening of the 8 MiB input.
    const int64_t asked = tst::peakAllocated([&] {
        KlMesh m;
        klmeshBuild(&m, &c, 256, 0);
        n = m.n;
        klmeshFree(&m);
    });
    klcaffFree(&c);
    // The bound of 8 MiB is an eighth of what a table sized by the section would take, and leaves
    // ample room for a mesh of one triangle.
    EXPECT_LT(asked, int64_t(8) << 20);
}

// A stream of one vertex buffer drawing `per` triangles (one triangle's indices repeated)
// `draws` times in a row, then `extra` one-triangle draws, or the draw and a jump back to it.
std::string repeatedDraws(u32 per, u32 draws, u32 extra, bool loop) {
    // The same three vertices serve every triangle, so the number of triangles grows with the
    // indices and the draws while the container stays small.
    MeshStreamBuilder b;
    const u32 vb = b.vertexBuffer(16, line16(3));
    std::vector<u32> idx;
    for (u32 t = 0; t < per; t++) {
        idx.insert(idx.end(), {0, 1, 2});
    }
    const u32 key = b.indexBuffer(idx);
    const u32 one = b.indexBuffer({0, 1, 2});
    b.bindVertices(vb);
    u32 first = 0;
    for (u32 d = 0; d < draws; d++) {
        const u32 at = b.draw(4, u32(idx.size()), key);
        // Keeps the offset of the first draw as the target of the jump. The binding lies before it
        // and is not repeated in the loop, as the bound buffer stays in force.
        first = d == 0 ? at : first;
    }
    for (u32 e = 0; e < extra; e++) {
        b.draw(4, 3, one);
    }
    if (loop) {
        b.jump(first);
    }
    b.end();
    return b.build();
}

// One input for expectCapped with the return value and triangle count it must give. The case owns
// its stream as a string, so the bytes outlive the container opened on them.
struct CapCase {
    const char* what;
    std::string stream;
    int flags;
    int ok;
    u32 tris;
};

// Builds one stream and checks that the return value, the triangle count, the statistics and the
// printed message agree on whether the cap was hit. It does not use Built because it needs the
// statistics and the text on stderr.
void expectCapped(const CapCase& c) {
    SCOPED_TRACE(c.what);
    KlCaff caff{};
    ASSERT_EQ(klcaffOpenMem(&caff, reinterpret_cast<const u8*>(c.stream.data()), c.stream.size()), 1);
    KlMesh m{};
    KlMeshStats st{};
    // Starts at -1, which is neither of the two expected results, so a build that did not run
    // cannot pass.
    int ok = -1;
    const std::string err = tst::stderrOf([&] { ok = klmeshBuild(&m, &caff, 256, c.flags, &st); });
    EXPECT_EQ(ok, c.ok);
    // A refused build leaves no triangles at all; it does not hand out the first million as a
    // partial mesh.
    EXPECT_EQ(m.n, c.tris);
    EXPECT_EQ(st.capped, c.ok ? 0 : 1);
    const bool line =
        err.find("kelmmesh: the stream draws more than 1048576 triangles (") != std::string::npos;
    EXPECT_EQ(line, c.ok == 0) << err;
    // The arrays of 2^20 triangles are 221 MB (211 bytes a triangle); the tables beside them
    // are small.
    EXPECT_GT(st.peakBytes, u64(200) << 20);
    // 2^20 triangles of 211 bytes are about 211 MiB, between the two bounds. The upper bound also
    // holds for refused streams: the arrays may reach the size of the cap but must not grow past
    // it before the build gives up.
    EXPECT_LT(st.peakBytes, u64(256) << 20);
    klmeshFree(&m);
    klcaffFree(&caff);
}

// A draw of 300 triangles and a jump back to it asks for 30 M triangles (about 6.3 GB) within
// the record budget: refused at the cap, holding no more than the cap's arrays on the way.
TEST(KelmMesh, TrianglesAreCappedPerContainer) {
    // With 300 triangles a draw, 3495 draws make 1,048,500 triangles and the next one passes
    // 1,048,576, long before the record budget runs out.
    const std::string bomb = repeatedDraws(300, 1, 0, true);
    EXPECT_LT(bomb.size(), 4096u);
    expectCapped({"character mode", bomb, KLMESH_SKINNED, 0, 0});
    expectCapped({"level mode", bomb, KLMESH_WATER36, 0, 0});
}

TEST(KelmMesh, TheTriangleCapItselfIsKept) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Two meshes of a million triangles take seconds under the sanitizers: the plain build runs it.
    GTEST_SKIP() << "runs in the plain build";
#endif
    // 4096 draws of 256 triangles are 2^20.
    expectCapped({"exactly the cap", repeatedDraws(256, 4096, 0, false), KLMESH_SKINNED, 1, KLMESH_MAX_TRIS});
    // The additional draw has a single triangle, so together with the case above it pins the limit
    // exactly: 1,048,576 is accepted and 1,048,577 is refused.
    expectCapped({"one triangle past it", repeatedDraws(256, 4096, 1, false), KLMESH_SKINNED, 0, 0});
}

// Texture-choice fixture: named textures of given sizes.
struct Named {
    std::string name;
    int side;
};

// Several textures may be bound when a draw comes, and one has to be chosen as its picture. The
// cases cover the rule of the larger picture, the names that yield to an ordinary picture whatever
// their size, ordinals past the list, and one fixed pattern of four bindings that overrides the
// size rule.
TEST(KelmMesh, TextureChoice) {
    // The position in this list is the ordinal that the bindings use. The textures are square, so
    // the texel counts are 16, 64, 256, 1024, 1024, 256 and 64.
    const std::vector<Named> texs = {
        {"small", 4},                // 0
        {"big", 8},                  // 1
        {"_0x059B9F65.tga.bin", 16}, // 2 glass
        {"_0x0E1C2BF5.tga.bin", 32}, // 3 sphere (spot)
        {"_0x018248E5.tga.bin", 32}, // 4 sphere (environment)
        {"huge", 16},                // 5
        {"same", 8},                 // 6
    };
    using B = MeshStreamBuilder::Bind;
    struct Case {
        const char* what;
        std::vector<B> binds;
        s32 chosen;
    };
    // A binding is written as ordinal, slot and a further value. The pattern needs slots 0, 1, 2,
    // 3 with the values 0, 0, 1, 2; it then picks ordinal 0 with 16 texels over ordinal 5 with
    // 256. The cases that differ in one place fall back to the size rule and get 5.
    const std::vector<Case> cases = {
        {"more texels wins", {{0, 0, 0}, {1, 0, 0}}, 1},
        {"fewer texels loses", {{1, 0, 0}, {0, 0, 0}}, 1},
        {"equal texels: the later", {{1, 0, 0}, {6, 0, 0}}, 6},
        {"glass gives way", {{2, 0, 0}, {0, 0, 0}}, 0},
        {"glass never replaces", {{0, 0, 0}, {2, 0, 0}}, 0},
        {"sphere gives way to a smaller picture", {{3, 0, 0}, {0, 0, 0}}, 0},
        {"sphere never replaces", {{0, 0, 0}, {4, 0, 0}}, 0},
        {"ordinal past the list has no texels", {{0, 0, 0}, {99, 0, 0}}, 0},
        {"past the list first, then a picture", {{99, 0, 0}, {0, 0, 0}}, 0},
        {"only past the list", {{99, 0, 0}}, -1},
        {"four-entry pattern picks the fourth", {{5, 0, 0}, {1, 1, 0}, {6, 2, 1}, {0, 3, 2}}, 0},
        {"pattern with entry 3's bytes at 1", {{5, 0, 0}, {1, 1, 0}, {6, 2, 1}, {0, 3, 1}}, 5},
        {"pattern with a wrong slot", {{5, 0, 0}, {1, 2, 0}, {6, 2, 1}, {0, 3, 2}}, 5},
        {"pattern with entry 1's bytes wrong", {{5, 0, 0}, {1, 1, 1}, {6, 2, 1}, {0, 3, 2}}, 5},
        {"pattern whose fourth is past the list", {{5, 0, 0}, {1, 1, 0}, {6, 2, 1}, {99, 3, 2}}, 5},
    };
    for (const Case& c : cases) {
        MeshStreamBuilder b;
        for (const Named& t : texs) {
            b.texture(t.name, t.side, t.side);
        }
        const u32 vb = b.vertexBuffer(16, line16(3));
        const u32 key = b.indexBuffer({0, 1, 2});
        b.bindVertices(vb);
        b.bindTextures(c.binds);
        b.draw(4, 3, key);
        Built r(b.build(), 0);
        ASSERT_EQ(r.ok, 1) << c.what;
        ASSERT_EQ(r.m.n, 1u) << c.what;
        EXPECT_EQ(r.m.tex[0], c.chosen) << c.what;
        EXPECT_EQ(r.m.draws[0].tex, c.chosen) << c.what;
        // The glass array has one entry per texture in the container, whether or not a draw uses
        // it.
        EXPECT_EQ(r.m.nglass, texs.size()) << c.what;
    }
}

// The flag lands on the chosen picture, not on the glass texture bound beside it: with "pane" and
// a glass partner, entry 0 is set and the partner's own entry stays 0. The partner's name decides
// between the values 1 and 3.
TEST(KelmMesh, GlassFlagsInBlendedPasses) {
    using B = MeshStreamBuilder::Bind;
    struct Case {
        const char* what;
        bool blended;
        std::vector<B> binds;
        std::vector<u8> glass;
    };
    // 0 "pane", 1 glass, 2 the partner glass, 3 glass too.
    const std::vector<Case> cases = {
        {"glass partner in a blended pass", true, {{0, 0, 0}, {1, 0, 0}}, {1, 0, 0, 0}},
        {"the 0x00B5FD45 partner", true, {{0, 0, 0}, {2, 0, 0}}, {3, 0, 0, 0}},
        {"not blended", false, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0, 0}},
        {"the chosen texture is glass itself", true, {{1, 0, 0}, {3, 0, 0}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        MeshStreamBuilder b;
        b.texture("pane");
        b.texture("_0x059B9F65.tga.bin");
        b.texture("_0x00B5FD45.bmp.bin");
        b.texture("_0x0F0BCEB5.tga.bin");
        // The pass has to start before the textures are bound, since the pass decides whether a
        // glass partner counts. No draw follows: the flags come from the bindings alone.
        b.passStart(c.blended);
        b.bindTextures(c.binds);
        Built r(b.build(), 0);
        ASSERT_EQ(r.ok, 1) << c.what;
        ASSERT_EQ(r.m.nglass, 4u);
        EXPECT_EQ(std::vector<u8>(r.m.glass, r.m.glass + 4), c.glass) << c.what;
    }
}

// Character mode, a spot map in slot 0, an environment map in slot 1 and the picture in slot 2.
TEST(KelmMesh, ReflectionAmounts) {
    struct Case {
        const char* what;
        float amount;
        u8 b11;
        bool active; // picture in slot 2
        u8 expect;
    };
    // The amount is scaled to a byte and clamped: 0.5 * 255 = 127.5 rounds to 128, 0.2 * 255 = 51,
    // 2.0 stops at 255 and -1.0 at 0. It is taken when the last byte passed is 2; with 3 it stays
    // 0.
    const std::vector<Case> cases = {
        {"half", 0.5f, 2, true, 128},    {"a fifth", 0.2f, 2, true, 51},    {"above one", 2.0f, 2, true, 255},
        {"negative", -1.0f, 2, true, 0}, {"other bytes", 0.5f, 3, true, 0}, {"inactive", 0.5f, 2, false, 0},
    };
    for (const Case& c : cases) {
        MeshStreamBuilder b;
        b.texture("pic");
        b.texture("_0x081346B5.tga.bin");
        b.texture("_0x0C2BCE25.tga.bin");
        std::string v;
        for (int i = 0; i < 3; i++) {
            std::string x = tst::vertex(24, float(i), 0, 0);
            // The normal is packed into one big-endian word at byte 12 with ten signed bits per
            // axis. z begins at bit 20, and 511 is the largest positive value, read as 1.0.
            tst::putBe32(x, 12, 511u << 20); // normal (0, 0, 1)
            v += x;
        }
        const u32 vb = b.vertexBuffer(24, v);
        const u32 key = b.indexBuffer({0, 1, 2});
        b.bindVertices(vb);
        // Moving the picture from slot 2 to slot 3 breaks the arrangement, and the two maps are
        // then not reported as reflections. The picture is still the chosen texture.
        b.bindTextures({{1, 0, 0}, {2, 1, 0}, {0, u16(c.active ? 2 : 3), 0}});
        b.reflection(c.amount, 0, c.b11);
        b.draw(4, 3, key);
        Built r(b.build(), KLMESH_SKINNED);
        ASSERT_EQ(r.ok, 1) << c.what;
        ASSERT_EQ(r.m.n, 1u) << c.what;
        EXPECT_EQ(r.m.tex[0], 0) << c.what;
        EXPECT_EQ(r.m.draws[0].reflamount, c.expect) << c.what;
        EXPECT_EQ(r.m.draws[0].reflspot, c.active ? 1 : -1) << c.what;
        EXPECT_EQ(r.m.draws[0].reflenv, c.active ? 2 : -1) << c.what;
        // The triangle flag follows the arrangement of the textures and not the amount: it is 1 in
        // the cases whose amount comes out as 0 but whose picture is in slot 2.
        EXPECT_EQ(r.m.refl[0], c.active ? 1 : 0) << c.what;
        if (c.active) {
            EXPECT_FLOAT_EQ(r.m.nrm[0][1][2], 1.0f) << c.what;
            EXPECT_FLOAT_EQ(r.m.nrm[0][1][0], 0.0f) << c.what;
        }
    }
}

// Every layout: the vertex is filled with 5s, then position, coordinates and colour are put
// where the layout says; a read anywhere else shows.
TEST(KelmMesh, LayoutsByStrideAndMode) {
    struct Case {
        const char* what;
        int stride, flags, pos, uv, col;
    };
    // The last three numbers are the byte offsets of position, coordinates and colour, with -1 for
    // a part the layout lacks. Stride 32 shows why the mode matters: the coordinates are at 16 in
    // level mode and at 24 in character mode.
    const std::vector<Case> cases = {
        {"level 16", 16, 0, 0, -1, -1},
        {"level 20", 20, 0, 0, -1, 16},
        {"level 20, coordinates flag", 20, KLMESH_UV20, 0, 16, -1},
        {"level 24", 24, 0, 0, 16, 20},
        {"level 28, colour", 28, 0, 0, -1, 24},
        {"level 32", 32, 0, 0, 16, 28},
        {"level 36 with its flag", 36, KLMESH_WATER36, 4, 20, 32},
        {"character 16", 16, KLMESH_SKINNED, 0, -1, -1},
        {"character 20", 20, KLMESH_SKINNED, 0, -1, 16},
        {"character 20, coordinates flag", 20, KLMESH_SKINNED | KLMESH_UV20, 0, 16, -1},
        {"character 24", 24, KLMESH_SKINNED, 0, 16, 20},
        {"character 28, colour", 28, KLMESH_SKINNED, 0, -1, 24},
        {"character 32", 32, KLMESH_SKINNED, 0, 24, 28},
        {"character 36", 36, KLMESH_SKINNED, 0, 28, 32},
    };
    for (const Case& c : cases) {
        std::string v;
        for (int i = 0; i < 3; i++) {
            // A 16-bit coordinate read from untouched filler is 0x0505 = 1285, or about 5.02 after
            // the scale of 256, which matches no expected value.
            std::string x(size_t(c.stride), '\x05');
            tst::putBeF(x, size_t(c.pos), float(i + 1));
            tst::putBeF(x, size_t(c.pos) + 4, 2);
            tst::putBeF(x, size_t(c.pos) + 8, 3);
            if (c.uv >= 0) {
                // Coordinates are signed 16-bit values: 256 * (i + 1) becomes i + 1, and -512
                // becomes -2, which an unsigned read would turn into 254.
                tst::putBe16(x, size_t(c.uv), u16(256 * (i + 1)));
                tst::putBe16(x, size_t(c.uv) + 2, u16(-512));
            }
            if (c.col >= 0) {
                // The colour is stored with alpha first, so the mesh returns the four bytes
                // reversed: FF 22 33 40 becomes 40 33 22 FF. At stride 28 the leading FF in each
                // vertex is also what marks these bytes as a colour.
                x[size_t(c.col)] = char(0xFF);
                x[size_t(c.col) + 1] = char(0x22);
                x[size_t(c.col) + 2] = char(0x33);
                // The last byte differs per vertex, so a colour taken from the wrong corner shows.
                x[size_t(c.col) + 3] = char(0x40 + i);
            }
            v += x;
        }
        MeshStreamBuilder b;
        const u32 vb = b.vertexBuffer(u32(c.stride), v);
        const u32 key = b.indexBuffer({0, 1, 2});
        b.bindVertices(vb);
        b.draw(4, 3, key);
        Built r(b.build(), c.flags);
        ASSERT_EQ(r.ok, 1) << c.what;
        ASSERT_EQ(r.m.n, 1u) << c.what;
        for (int k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(r.m.pos[0][k][0], float(k + 1)) << c.what;
            EXPECT_FLOAT_EQ(r.m.pos[0][k][2], 3) << c.what;
            EXPECT_FLOAT_EQ(r.m.uv[0][k][0], c.uv >= 0 ? float(k + 1) : 0) << c.what;
            EXPECT_FLOAT_EQ(r.m.uv[0][k][1], c.uv >= 0 ? -2 : 0) << c.what;
            const std::vector<u8> col(r.m.col[0][k], r.m.col[0][k] + 4);
            const std::vector<u8> want = c.col >= 0 ? std::vector<u8>{u8(0x40 + k), 0x33, 0x22, 0xFF}
                                                    : std::vector<u8>{255, 255, 255, 255};
            EXPECT_EQ(col, want) << c.what;
        }
        // The water mark belongs to stride 36 in level mode; the same stride in character mode is
        // an ordinary skinned layout.
        EXPECT_EQ(r.m.water[0], (c.stride == 36 && !(c.flags & KLMESH_SKINNED)) ? 1 : 0) << c.what;
        EXPECT_EQ(r.m.sphere[0], 0) << c.what;
    }
}

// The same bytes are built twice. Without the flag the draw gives nothing; with it the position is
// read from byte 4, where tst::vertex has put it.
TEST(KelmMesh, Stride36InLevelModeNeedsItsFlag) {
    MeshStreamBuilder b;
    std::string v;
    for (int i = 0; i < 3; i++) {
        v += tst::vertex(36, float(i), 0, 0, 4);
    }
    const u32 vb = b.vertexBuffer(36, v);
    const u32 key = b.indexBuffer({0, 1, 2});
    b.bindVertices(vb);
    b.draw(4, 3, key);
    const std::string bytes = b.build();
    Built without(bytes, 0);
    Built with(bytes, KLMESH_WATER36);
    EXPECT_EQ(without.m.n, 0u);
    EXPECT_EQ(with.m.n, 1u);
}

// At stride 28 the four bytes at 24 are either a colour or a pair of coordinates, and the buffer's
// own content decides. A byte of 255 at 24 in each vertex means colour; one vertex without it,
// even one no triangle uses, turns the whole buffer into coordinates.
TEST(KelmMesh, Stride28ColourTestCoversTheWholeBuffer) {
    for (int odd : {255, 254}) {
        std::string v;
        for (int i = 0; i < 4; i++) {
            std::string x = tst::vertex(28, float(i), 0, 0);
            x[24] = char(i == 3 ? odd : 255);
            x[25] = 1;
            x[26] = 0;
            x[27] = 9;
            v += x;
        }
        MeshStreamBuilder b;
        const u32 vb = b.vertexBuffer(28, v);
        const u32 key = b.indexBuffer({0, 1, 2}); // vertex 3 is not drawn
        b.bindVertices(vb);
        b.draw(4, 3, key);
        // A scale of 1 leaves the raw 16-bit values visible in the result.
        Built r(b.build(), 0, 1);
        ASSERT_EQ(r.m.n, 1u);
        if (odd == 255) {
            EXPECT_EQ(r.m.col[0][0][0], 9);
            EXPECT_EQ(r.m.col[0][0][3], 255);
            EXPECT_FLOAT_EQ(r.m.uv[0][0][0], 0);
        } else {
            EXPECT_EQ(r.m.col[0][0][0], 255);
            // The bytes FF 01 00 09 read as two signed big-endian values are -255 and 9, and the
            // colour falls back to white.
            EXPECT_FLOAT_EQ(r.m.uv[0][0][0], float(s16(0xFF01)));
            EXPECT_FLOAT_EQ(r.m.uv[0][0][1], 9);
        }
    }
}

// A bone word is divided by three, rounding down, to find the palette entry, and the entry then
// goes through the remap table if there is one. So 6 gives entry 2, which is bone 4, and the remap
// makes it 104; 5 gives entry 1, which is bone 8.
TEST(KelmMesh, BonesThroughPaletteAndRemap) {
    struct Case {
        const char* what;
        int stride;
        u16 boneWord;
        bool remap;
        s16 bone;
    };
    // Palette 7, 8, 4; remap 100..104.
    const std::vector<Case> cases = {
        {"6 is palette entry 2", 28, 6, false, 4},
        {"5 is palette entry 1", 32, 5, false, 8},
        {"192 is none", 28, 192, false, -1},
        {"9 is past the palette", 36, 9, false, -1},
        {"remapped", 28, 6, true, 104},
        {"remap of a larger bone stays", 28, 3, true, 8},
        {"no skinning at stride 24", 24, 6, false, -1},
    };
    for (const Case& c : cases) {
        std::string v;
        for (int i = 0; i < 3; i++) {
            std::string x = tst::vertex(c.stride, float(i), 0, 0);
            // The first word is the one under test, and it must appear both as the single bone and
            // as the first of the four.
            tst::putBe16(x, 12, c.boneWord);
            tst::putBe16(x, 14, 0);
            tst::putBe16(x, 16, 200);
            tst::putBe16(x, 18, 3);
            x[20] = 1;
            x[21] = 2;
            x[22] = 3;
            x[23] = 4;
            v += x;
        }
        MeshStreamBuilder b;
        const u32 vb = b.vertexBuffer(u32(c.stride), v);
        const u32 key = b.indexBuffer({0, 1, 2});
        b.palette({7, 8, 4});
        if (c.remap) {
            // Six values cover bones 0 to 5. Bones 7 and 8 lie outside the table and keep their
            // numbers.
            b.remap({100, 101, 102, 103, 104, 105});
        }
        b.bindVertices(vb);
        b.draw(4, 3, key);
        Built r(b.build(), KLMESH_SKINNED);
        ASSERT_EQ(r.m.n, 1u) << c.what;
        EXPECT_EQ(r.m.bone[0][1], c.bone) << c.what;
        const bool skin = c.stride != 24;
        EXPECT_EQ(r.m.bone4[0][1][0], c.bone) << c.what;
        // Words 0, 200 and 3: palette entries 0 and 1 lie past the remap table's six values.
        EXPECT_EQ(r.m.bone4[0][1][1], skin ? 7 : -1) << c.what;
        EXPECT_EQ(r.m.bone4[0][1][2], -1) << c.what;
        EXPECT_EQ(r.m.bone4[0][1][3], skin ? 8 : -1) << c.what;
        const std::vector<u8> w(r.m.weight4[0][1], r.m.weight4[0][1] + 4);
        // Stride 36 carries real weights, whose bytes come out reversed, 1 2 3 4 as 4 3 2 1. The
        // other strides report the full 255 on the first bone.
        const std::vector<u8> want =
            c.stride == 36 ? std::vector<u8>{4, 3, 2, 1} : std::vector<u8>{255, 0, 0, 0};
        EXPECT_EQ(w, want) << c.what;
    }
}

// The two draws use the same vertices, the first with a matrix and the second after it has been
// taken away, so the second triangle shows that the matrix does not linger. Character mode ignores
// the matrix.
TEST(KelmMesh, InstanceMatrixMovesLevelPositions) {
    // The vertex is multiplied as a row: elements 0, 4, 8 and 12 make x, so the move is in
    // elements 12 to 14.
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 200, 300, 1}; // turn about z, move
    MeshStreamBuilder b;
    const u32 vb = b.vertexBuffer(16, line16(3));
    const u32 key = b.indexBuffer({0, 1, 2});
    b.bindVertices(vb);
    b.matrix(m);
    b.draw(4, 3, key);
    b.noMatrix();
    b.draw(4, 3, key);
    const std::string bytes = b.build();
    Built level(bytes, 0);
    ASSERT_EQ(level.m.n, 2u);
    // Vertex 1 is (1, 2, 3): x' = 0*1 - 1*2 + 100, y' = 1*1 + 0*2 + 200, z' = 3 + 300.
    EXPECT_FLOAT_EQ(level.m.pos[0][1][0], 98);
    EXPECT_FLOAT_EQ(level.m.pos[0][1][1], 201);
    EXPECT_FLOAT_EQ(level.m.pos[0][1][2], 303);
    EXPECT_FLOAT_EQ(level.m.pos[1][1][0], 1);
    Built chr(bytes, KLMESH_SKINNED);
    ASSERT_EQ(chr.m.n, 2u);
    EXPECT_FLOAT_EQ(chr.m.pos[0][1][0], 1);
}

// An instanced draw, here two instances of type 48, still gives its triangle in character mode but
// no draw record, so the record count and the number of draws in the stream may differ. Type 1
// with the same count keeps its record, and so do both draws in level mode.
TEST(KelmMesh, InstancedDrawsInCharacterModeHaveNoDrawRecord) {
    MeshStreamBuilder b;
    const u32 vb = b.vertexBuffer(16, line16(3));
    const u32 key = b.indexBuffer({0, 1, 2});
    b.bindVertices(vb);
    b.draw(4, 3, key, 2, 48);
    b.draw(4, 3, key, 2, 1);
    const std::string bytes = b.build();
    Built chr(bytes, KLMESH_SKINNED);
    EXPECT_EQ(chr.m.ndraws, 1u);
    EXPECT_EQ(chr.m.n, 2u);
    Built level(bytes, 0);
    EXPECT_EQ(level.m.ndraws, 2u);
}

TEST(KelmMesh, BufferEndCoversBuffersMet) {
    MeshStreamBuilder b;
    const u32 key = b.indexBuffer({0, 1, 2});                     // 6 bytes at 0
    const u32 vbBytes = b.gpu(line16(3) + std::string(10, '\0')); // 58 bytes at 8: 3 whole vertices
    ASSERT_EQ(vbBytes, 8u);
    const u32 vb = b.vertexDescriptor(16, vbBytes, 58);
    b.bindVertices(vb);
    // The builder is used twice: the first build sees this draw alone, the second sees it with the
    // plain draw added below.
    b.draw(4, 3, key, 2, 48); // instanced type 48: not counted
    Built a(b.build(), 0);
    EXPECT_EQ(a.m.bufend, 0u);
    b.draw(4, 3, key, 1, 48);
    Built c(b.build(), 0);
    // Of the 58 bytes, 58 / 16 = 3 whole vertices count, which is 48 bytes from offset 8. The ten
    // trailing bytes are left out.
    EXPECT_EQ(c.m.bufend, 8u + 48u);
}

TEST(KelmMesh, BindPoseAndBoneNames) {
    MeshStreamBuilder b;
    b.data("xxxx");
    b.bindPose({{1, 2, 3}, {4, 5, 6}});
    b.boneNames({"SKEL_ROOT", "junk", "VOSK_A", "SKEL_", "VOSK_AN_EXTREMELY_LONG_BONE_NAME_HERE"});
    Built r(b.build(), KLMESH_SKINNED);
    ASSERT_EQ(r.ok, 1);
    ASSERT_EQ(r.m.nbones, 2);
    EXPECT_FLOAT_EQ(r.m.bind[1][0], 4);
    EXPECT_FLOAT_EQ(r.m.bind[1][2], 6);
    // Three of five names are kept: "junk" has no known prefix and "SKEL_" has nothing after it.
    // The last name is cut to 31 characters, which with the closing zero fills 32 bytes.
    ASSERT_EQ(r.m.nbonenames, 3);
    EXPECT_STREQ(r.m.bonename[0], "SKEL_ROOT");
    EXPECT_STREQ(r.m.bonename[1], "VOSK_A");
    EXPECT_STREQ(r.m.bonename[2], "VOSK_AN_EXTREMELY_LONG_BONE_NAM");
}

// A textured draw whose layout has normals but no coordinates gets generated ones in character
// mode. The cases set how far the corner normals agree, since that decides whether the position or
// the normal drives the result.
TEST(KelmMesh, SphereBakeOnATriangle) {
    struct Case {
        const char* what;
        u32 normals[3];
        float uv[3][2];
    };
    // The fields of x, y and z start at bits 0, 10 and 20. 513 is -511 in ten signed bits, so the
    // down values are exact opposites of the up values.
    const u32 zUp = 511u << 20, zDown = 513u << 20, xUp = 511u, yUp = 511u << 10, yDown = 513u << 10;
    // Same normals (0, 0, 1): weight 0.2 with t = (1, 0, 0), s = (0, 1, 0) and the box centre
    // (1, 1, 0) of half size 1. Spread normals: weight 0, u = 0.45 n.x, v = 0.45 n.y.
    const std::vector<Case> cases = {
        {"flat", {zUp, zUp, zUp}, {{0.3f, 0.6f}, {0.7f, 0.6f}, {0.3f, 0.2f}}},
        {"spread", {xUp, yUp, yDown}, {{0.95f, 0.5f}, {0.5f, 0.05f}, {0.5f, 0.95f}}},
        // A normal facing the other way is flipped into the sum: as flat.
        {"one reversed", {zUp, zUp, zDown}, {{0.3f, 0.6f}, {0.7f, 0.6f}, {0.3f, 0.2f}}},
        // n = (0, 1, 0): t = (0, 0, 1) x n = (-1, 0, 0), s = n x t = (0, 0, 1).
        {"along y", {yUp, yUp, yUp}, {{0.7f, 0.4f}, {0.3f, 0.4f}, {0.7f, 0.4f}}},
    };
    const float pos[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    for (const Case& c : cases) {
        std::string v;
        for (int i = 0; i < 3; i++) {
            std::string x = tst::vertex(16, pos[i][0], pos[i][1], pos[i][2]);
            tst::putBe32(x, 12, c.normals[i]);
            v += x;
        }
        MeshStreamBuilder b;
        b.texture("pic");
        const u32 vb = b.vertexBuffer(16, v);
        const u32 key = b.indexBuffer({0, 1, 2});
        b.bindVertices(vb);
        b.bindTextures({{0, 0, 0}});
        b.draw(4, 3, key);
        b.shader(1); // clears the binding: no bake below
        b.draw(4, 3, key);
        Built r(b.build(), KLMESH_SKINNED);
        ASSERT_EQ(r.m.n, 2u) << c.what;
        // The first draw has the picture bound and is baked; the second, after the shader change,
        // has no texture and is left as it was.
        EXPECT_EQ(r.m.sphere[0], 1) << c.what;
        EXPECT_EQ(r.m.sphere[1], 0) << c.what;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(r.m.uv[0][k][0], c.uv[k][0], 1e-5) << c.what << " corner " << k;
            EXPECT_NEAR(r.m.uv[0][k][1], c.uv[k][1], 1e-5) << c.what << " corner " << k;
        }
    }
}

// Checks the unpacking by itself, with no container: a big-endian word at byte 12, x in the lowest
// ten bits and z in the highest field used.
TEST(KelmMesh, SphereNormalFields) {
    u8 v[16] = {};
    const u32 w = (513u << 20) | 511u; // 513 is -511 in ten bits: (1, 0, -1)
    v[12] = u8(w >> 24);
    v[13] = u8(w >> 16);
    v[14] = u8(w >> 8);
    v[15] = u8(w);
    float n[3];
    sphereNormal(v, n);
    EXPECT_FLOAT_EQ(n[0], 1);
    EXPECT_FLOAT_EQ(n[1], 0);
    EXPECT_FLOAT_EQ(n[2], -1);
}

// A buffer drawn with an instance matrix in the first pass is on the cylinder list.
std::string cylinderStream(u32 stride, const std::vector<std::string>& verts, const std::vector<u32>& idx) {
    // An identity matrix leaves the positions unchanged, so the expected coordinates can be worked
    // out from the input while the buffer still gets onto the list.
    static const float ident[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    MeshStreamBuilder b;
    std::string v;
    for (const std::string& x : verts) {
        v += x;
    }
    const u32 vb = b.vertexBuffer(stride, v);
    const u32 key = b.indexBuffer(idx);
    b.bindVertices(vb);
    b.matrix(ident);
    b.draw(4, u32(idx.size()), key);
    return b.build();
}

// Around the axis u is 0.5 plus the angle as a share of a full turn, so the four circle vertices
// get 0.5, 0.75, 1.0 and 0.25. In the second triangle these span 0.75, which would smear the
// texture backwards over the seam, so 0.25 is raised to 1.25.
TEST(KelmMesh, CylinderMapping) {
    auto v28 = [](float x, float y, float z) {
        std::string s = tst::vertex(28, x, y, z);
        // Marks the last four bytes as a colour, so the stride-28 buffer has no coordinates of its
        // own and needs generated ones.
        s[24] = char(0xFF);
        return s;
    };
    // Four vertices on a circle of radius 10 at height 0 and one on the axis at height 20.
    const std::string bytes =
        cylinderStream(28, {v28(10, 0, 0), v28(0, 0, 10), v28(-10, 0, 0), v28(0, 0, -10), v28(0, 20, 0)},
                       {0, 1, 4, 2, 3, 0});
    Built r(bytes, 0);
    ASSERT_EQ(r.m.n, 2u);
    // v is the height divided by 4 * pi * radius, negated: -20 / 125.66 is about -0.159.
    const double vTop = -20 / (4 * M_PI * 10);
    const float want[2][3][2] = {
        {{0.5f, 0}, {0.75f, 0}, {0.625f, float(vTop)}}, // the axis corner takes the others' mean
        {{1.0f, 0}, {1.25f, 0}, {0.5f, 0}},             // a span above 0.5 lifts u below 0.5
    };
    for (int t = 0; t < 2; t++) {
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(r.m.uv[t][k][0], want[t][k][0], 1e-5) << t << " " << k;
            EXPECT_NEAR(r.m.uv[t][k][1], want[t][k][1], 1e-5) << t << " " << k;
        }
    }
    // Without the matrix the buffer keeps its own (absent) coordinates.
    MeshStreamBuilder b;
    std::string v = v28(10, 0, 0) + v28(0, 0, 10) + v28(0, 20, 0);
    const u32 vb = b.vertexBuffer(28, v);
    const u32 key = b.indexBuffer({0, 1, 2});
    b.bindVertices(vb);
    b.draw(4, 3, key);
    Built plain(b.build(), 0);
    ASSERT_EQ(plain.m.n, 1u);
    EXPECT_FLOAT_EQ(plain.m.uv[0][1][0], 0);
}

// Vertices are taken in groups of four. The pair farther from the centre gets u = 0 and the nearer
// pair u = 1, while v runs from 1 to 0 inside each pair. The three vertices left at the end make
// no full group and stay at (0, 0).
TEST(KelmMesh, QuadStripCoordinates) {
    // Quad 0's vertices 0 and 1 lie farther from the centre (x 60/7) than 2 and 3; vertices
    // 4..6 form an incomplete quad.
    std::vector<std::string> verts = {tst::vertex(20, 30, 0, 0), tst::vertex(20, 30, 5, 0),
                                      tst::vertex(20, 0, 0, 0), tst::vertex(20, 0, 5, 0)};
    for (int i = 0; i < 3; i++) {
        verts.push_back(tst::vertex(20, 0, float(i), 0));
    }
    const std::string bytes = cylinderStream(20, verts, {0, 1, 2, 2, 1, 3, 4, 5, 6});
    Built r(bytes, 0);
    ASSERT_EQ(r.m.n, 3u);
    const float want[3][3][2] = {
        {{0, 1}, {0, 0}, {1, 1}},
        {{1, 1}, {0, 0}, {1, 0}},
        {{0, 0}, {0, 0}, {0, 0}},
    };
    for (int t = 0; t < 3; t++) {
        for (int k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(r.m.uv[t][k][0], want[t][k][0]) << t << " " << k;
            EXPECT_FLOAT_EQ(r.m.uv[t][k][1], want[t][k][1]) << t << " " << k;
        }
    }
    // The coordinates flag keeps the buffer's own.
    Built own(bytes, KLMESH_UV20);
    // The buffer's own bytes are zero. The two values checked next would both be 1 if the
    // generated coordinates had been used.
    ASSERT_EQ(own.m.n, 3u);
    EXPECT_FLOAT_EQ(own.m.uv[0][0][1], 0);
    EXPECT_FLOAT_EQ(own.m.uv[0][2][0], 0);
}

// Runs the replay over a whole synthetic container. Of its 28 triangles, 2 are the kit's quad and
// 26 are the 13 stage quads that remain without the water flag.
TEST(KelmMesh, SyntheticDumpLevelContainer) {
    Built r(tst::KelmDumpBuilder::container(synth::kKelmBunker), 0, 1024);
    ASSERT_EQ(r.ok, 1);
    // The first draw is the kit's quad; the level's stage follows it (its 36-byte water vertices
    // only in level mode: 14 quads, the water one left out here).
    const std::vector<std::vector<u32>> all = corners(r.m);
    ASSERT_EQ(all.size(), 2u + 26u);
    EXPECT_EQ(std::vector<std::vector<u32>>(all.begin(), all.begin() + 2),
              (std::vector<std::vector<u32>>{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(r.m.tex[1], 0);
    EXPECT_EQ(r.m.nglass, 5u) << "one per texture record";
    EXPECT_FLOAT_EQ(r.m.pos[1][1][2], 100);
    // Corner 1 of the second triangle is vertex 2 of the quad; the scale of 1024 passed above is
    // needed to bring its u to 1.
    EXPECT_NEAR(r.m.uv[1][1][0], 1.0f, 1e-3);
    EXPECT_EQ(std::vector<u8>(r.m.col[0][0], r.m.col[0][0] + 4), (std::vector<u8>{0xC0, 0x80, 0x40, 0xFF}));
    // The texture-only container has no stream.
    Built none(tst::KelmDumpBuilder::container(synth::kKelmArchives), 0);
    EXPECT_EQ(none.ok, 0);
}

// The debugging lines: each variable is read once per process, so each run is a fresh process
// (a death test re-running this binary) whose exit code is how often the text was printed.
[[noreturn]] void countLines(const char* var, const std::string& value, const std::string& bytes, int flags,
                             const std::string& want) {
    // The variable has to be set before the first build in this process, since a later change
    // would not be seen.
    setenv(var, value.c_str(), 1);
    testing::internal::CaptureStderr();
    { Built r(bytes, flags); }
    const std::string err = testing::internal::GetCapturedStderr();
    int n = 0;
    for (size_t at = err.find(want); at != std::string::npos; at = err.find(want, at + 1)) {
        n++;
    }
    // Leaves at once with the count as the exit code, without running the rest of the test. An
    // exit code keeps eight bits, so the expected counts have to stay below 256.
    std::_Exit(n);
}

TEST(KelmMesh, DebugLines) {
    // This style starts the binary afresh for each death test, so a variable already read by an
    // earlier build in the parent has no effect on the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MeshStreamBuilder b;
    // Eight bytes of padding put the first vertex buffer at 8 and not at 0, so a printed offset
    // cannot be mistaken for a default.
    b.gpu(std::string(8, '\0'));
    std::string v36;
    for (int i = 0; i < 3; i++) {
        v36 += tst::vertex(36, float(i), 0, 0, 4);
    }
    const u32 vb36 = b.vertexBuffer(36, v36);       // 108 bytes at 8
    const u32 vb16 = b.vertexBuffer(16, line16(4)); // 64 bytes at 116
    // Four triangles over four vertices. Vertex 1 is in the first three, and the first three have
    // nine corners, which gives the counts of 3 and 9 below: the fourth triangle prints nothing.
    const u32 key = b.indexBuffer({0, 1, 2, 1, 2, 3, 0, 1, 3, 0, 2, 3});
    b.bindVertices(vb36);
    b.draw(4, 3, key);
    b.bindVertices(vb16);
    b.draw(4, 12, key);
    const std::string bytes = b.build();
    const std::string gpuLen = std::to_string(b.gpuBytes().size());
    const std::string at36 =
        "kelmmesh: stride-36 vertex buffer at " + std::to_string(vb36) + ": 108 bytes at 8 of " + gpuLen;
    // The message names the buffer by its descriptor, its size and its place, and the flag changes
    // only its ending.
    EXPECT_EXIT(countLines("QF_KLROOMLOG", "1", bytes, 0, at36 + ", NOT read\n"), testing::ExitedWithCode(1),
                "");
    EXPECT_EXIT(countLines("QF_KLROOMLOG", "1", bytes, KLMESH_WATER36, at36 + ", read\n"),
                testing::ExitedWithCode(1), "");
    // Vertex 1 of the 16-byte buffer: (1, 2, 3) and a zero word, no coordinates.
    const std::string one =
        "VD vb 116 stride 16 col28 0 uv20 0 u0 -1 vi 1: 3f800000 40000000 40400000 00000000\n";
    // The variable picks the buffer by its offset in the gpu section. The words printed are the
    // big-endian floats 1, 2 and 3, followed by the zero word.
    EXPECT_EXIT(countLines("QF_KLVTXDBG", "116", bytes, 0, one), testing::ExitedWithCode(3),
                ""); // in each of the first three
    EXPECT_EXIT(countLines("QF_KLVTXDBG", "116", bytes, 0, "VD vb "), testing::ExitedWithCode(9), "");
    // In character mode the same setting prints no vertex lines.
    EXPECT_EXIT(countLines("QF_KLVTXDBG", "116", bytes, KLMESH_SKINNED, "VD vb "), testing::ExitedWithCode(0),
                "");
    EXPECT_EXIT(countLines("QF_KLVTXDBG", "8", bytes, KLMESH_WATER36,
                           "VD vb 8 stride 36 col28 0 uv20 0 u0 20 vi 2: "),
                testing::ExitedWithCode(1), "");
}

// The scan looks for a fetch in the shader words and answers 1 when the format found is 0x19. A
// fetch with format 6 makes the answer 0, whether it comes before or after the other, and so does
// finding no fetch.
TEST(KelmMesh, ShaderCoordinateFormat) {
    // Word pattern: two back (byte 1 bit 3 set, byte 3 low bits clear), the format word, the
    // fetch (0x00 0x00 0x04 0x05).
    auto fetch = [](u8 fmt) { return std::string{0, 0x08, 0, 0x20, 0, char(fmt), 0, 0, 0, 0, 4, 5}; };
    struct Case {
        const char* what;
        std::string code;
        u32 start;
        int answer;
    };
    const std::vector<Case> cases = {
        {"format 0x19", std::string(8, '\x11') + fetch(0x19), 0, 1},
        {"format 6 first", std::string(8, '\x11') + fetch(6) + fetch(0x19), 0, 0},
        {"0x19 then 6", fetch(0x19) + fetch(6), 0, 0},
        {"nothing", std::string(40, '\x11'), 0, 0},
        {"start rounded up past the fetch", fetch(0x19), 1, 0},
        {"byte 3 two back not clear", std::string{0, 0x08, 0, 0x21, 0, 0x19, 0, 0, 0, 0, 4, 5}, 0, 0},
    };
    for (const Case& c : cases) {
        tst::CaffBuilder b;
        // The code is the whole gpu section, so c.start counts from its first byte.
        b.file(b.name("g"), b.section(".gpu"), c.code);
        const std::string bytes = b.build();
        KlCaff k{};
        ASSERT_EQ(klcaffOpenMem(&k, reinterpret_cast<const u8*>(bytes.data()), bytes.size()), 1);
        EXPECT_EQ(klmeshShaderUv20(&k, c.start), c.answer) << c.what;
        klcaffFree(&k);
    }
}

} // namespace
