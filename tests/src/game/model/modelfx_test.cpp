// Generated geometry of the model walk against numbers worked by hand: shadow sizes, heights
// and alpha, the muzzle flash facing the eye, the rotating texture's turn and jitter under a
// fixed seed, the tube's choice of partner strip and crossing, and the refusals (no vertices,
// no strips, unknown child entries).
#include "game/model/modelfx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/random.h"
#include "game/main/dyn.h"
#include "modelfx_fixture.h"

namespace {

using namespace fx;

// ---------------------------------------------------------------------------------------
// Shadow

struct ShadowSize {
    f32 height;
    f32 scale;
    s32 zbuffer;
    s16 x0, x1, z0, z1, y; // corners at pos -/+ half size, and the height of the quad
};

TEST(ModelShadow, ShrinksWithHeightAndLiesOnTheGround) {
    // Half sizes 40 x 20 at 1.25 below 50, (300 - h) / 200 up to 300, nothing above.
    const ShadowSize cases[] = {
        {60, 1, 1, -43, 53, -31, 17, -58},  // 1.2: 48 x 24; y = 2 - 60
        {10, 1, 1, -45, 55, -32, 18, -8},   // 1.25: 50 x 25
        {301, 1, 1, 5, 5, -7, -7, -299},    // collapsed to its centre
        {300, 1, 1, 5, 5, -7, -7, -298},    // (300 - 300) / 200 = 0
        {50, 1, 1, -45, 55, -32, 18, -48},  // (300 - 50) / 200 = 1.25
        {60, 2, 1, -43, 53, -31, 17, -29},  // the height in the model's units
        {60, 2, 0, -43, 53, -31, 17, -30},  // without depth compare: right on the ground
        {170, 1, 0, -21, 31, -20, 6, -170}, // 0.65: 26 x 13
    };
    for (const ShadowSize& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " scale " << c.scale);
        ShadowScene s;
        s.stand(c.height);
        s.inst.scale = c.scale;
        s.rd.zbufferenabled = c.zbuffer;
        doshadow(&s.rd, &s.inst, s.shadow);
        ASSERT_EQ(g_poolUsed, 4u);
        const Vertex* v = g_pool.data();
        expectCoord(v[0], c.x0, c.y, c.z0);
        expectCoord(v[1], c.x0, c.y, c.z1);
        expectCoord(v[2], c.x1, c.y, c.z1);
        expectCoord(v[3], c.x1, c.y, c.z0);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(v[i].r, 255);
            EXPECT_EQ(v[i].a, 80);
        }
        // The quad in the node's matrix, back faces culled.
        expectCmd(s.back(4), 0xB7000000, 0x2000);
        expectCmd(s.back(3), 0x01020040, word(s.m(0)));
        expectCmd(s.back(2), 0x04300040, word(v));
        expectCmd(s.back(1), 0xB1000002, 0x3210);
        expectCmd(s.list[0], 0xBC001406, word(s.file));
    }
}

TEST(ModelShadow, FadesWithTheStyleAndHidesBelowAlphaOne) {
    struct Case {
        s32 alpha, propType;
        u32 env;
        s32 drawn; // -1: nothing emitted
    };
    const Case cases[] = {
        {80, 3, 0x00000080, 40},                          // 80 x 128 / 255 = 40.2
        {80, 8, 0x00000080, 40}, {80, 4, 0x00000080, 80}, // other styles keep the alpha
        {80, 3, 0x123456FF, 80},                          // only the low byte fades
        {255, 3, 0x00000001, 1},                          // 255 x 1 / 255
        {200, 3, 0x00000001, 0},                          // 200 / 255 truncates to an invisible quad
        {0, 4, 0, -1},                                    // below 1: hidden
        {-5, 4, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " style " << c.propType);
        ShadowScene s;
        s.stand(60);
        sub_GAME_7F073FC8(c.alpha);
        s.rd.PropType = c.propType;
        s.rd.envcolour = c.env;
        doshadow(&s.rd, &s.inst, s.shadow);
        if (c.drawn < 0) {
            EXPECT_EQ(s.emitted(), 0u);
            EXPECT_EQ(g_poolUsed, 0u);
        } else {
            ASSERT_EQ(g_poolUsed, 4u);
            EXPECT_EQ(g_pool[0].a, c.drawn);
            EXPECT_EQ(g_pool[3].a, c.drawn);
        }
    }
}

TEST(ModelShadow, ImageCornersSpanThePictureAndOnlyTheTranslucentPassDraws) {
    ShadowScene s;
    s.stand(60);
    s.image.width = 4;
    s.image.height = 2;
    s.shadow->Data->Shadow.image = &s.image;
    s.rd.flags = 1;
    doshadow(&s.rd, &s.inst, s.shadow);
    EXPECT_EQ(s.emitted(), 0u);
    s.rd.flags = 2;
    doshadow(&s.rd, &s.inst, s.shadow);
    ASSERT_EQ(g_poolUsed, 4u);
    const s16 st[4][2] = {{0, 0}, {127, 0}, {127, 63}, {0, 63}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g_pool[static_cast<size_t>(i)].s, st[i][0]) << i;
        EXPECT_EQ(g_pool[static_cast<size_t>(i)].t, st[i][1]) << i;
    }
}

TEST(ModelShadow, WithoutAGroundHeaderNothingIsDrawn) {
    ShadowScene s;
    s.stand(60);
    s.shadow->Data->Shadow.Header = s.shadow; // not a header node: no ground to follow
    doshadow(&s.rd, &s.inst, s.shadow);
    s.shadow->Data->Shadow.Header = nullptr;
    doshadow(&s.rd, &s.inst, s.shadow);
    EXPECT_EQ(s.emitted(), 0u);
    EXPECT_EQ(g_poolUsed, 0u);
}

// ---------------------------------------------------------------------------------------
// Muzzle flash

TEST(ModelFlash, FacesTheEyeAndTurnsItsPicture) {
    // Seed 386 gives 0x001830C0 then 0x03001850: the size factor 0x40 / 256 + 0.75 = 1, and a
    // quarter turn of the picture (low six bits 16).
    randomSetSeed(386);
    EXPECT_EQ(randomGetNext() & 0x7F, 0x40u);
    EXPECT_EQ(randomGetNext() & 0x3F, 16u);
    randomSetSeed(386);

    FlashScene s;
    s.at(0, 0, -100);     // straight ahead of the eye: the quad lies across the view
    s.image.index = 5000; // not a texture number, not in console memory: drawn untextured
    s.image.width = 16;
    s.flash->Data->Gunfire.Image = &s.image;
    dogfnegx(&s.rd, &s.inst, s.flash);
    ASSERT_EQ(g_poolUsed, 4u);
    const Vertex* v = g_pool.data();
    // theta = pi/2, phi = pi: a = -25.3, g = 12.5, cx = -25.3; forward along -x from the muzzle.
    expectCoord(v[0], 0, -12, 0);
    expectCoord(v[1], 0, 12, 0);
    expectCoord(v[2], -50, 12, 0);
    expectCoord(v[3], -50, -12, 0);
    // K = 256; a quarter turn: C = 0, S = 32767 x 16 x 181 >> 18 = 361.
    const s16 st[4][2] = {{256, -105}, {617, 256}, {256, 617}, {-105, 256}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(v[i].s, st[i][0]) << i;
        EXPECT_EQ(v[i].t, st[i][1]) << i;
        EXPECT_EQ(v[i].a, 255);
    }
    expectCmd(s.list[0], 0xBC001406, 0x80123450);
    expectCmd(s.back(3), 0x01020040, word(s.m(0)));
    expectCmd(s.back(2), 0x04300040, word(v));
    expectCmd(s.back(1), 0xB1000002, 0x3210);
}

TEST(ModelFlash, SeenDownTheBarrelShowsItsCrossSection) {
    randomSetSeed(386);
    FlashScene s;
    s.at(100, 0, 0); // the eye looks along the node's -x axis
    dogfnegx(&s.rd, &s.inst, s.flash);
    ASSERT_EQ(g_poolUsed, 4u);
    // theta = phi = pi/2: a = 0, c = 15.5, g = 12.5, the quad at the middle of the flash.
    expectCoord(g_pool[0], -25, -12, 15);
    expectCoord(g_pool[1], -25, 12, 15);
    expectCoord(g_pool[2], -25, 12, -15);
    expectCoord(g_pool[3], -25, -12, -15);
    EXPECT_EQ(g_pool[0].s, 0); // no picture: the template's coordinates
}

TEST(ModelFlash, DrawsOnlyWhileVisibleInTheTranslucentPass) {
    FlashScene s;
    s.at(0, 0, -100);
    s.slot(s.flash)->Gunfire.visible = 0;
    dogfnegx(&s.rd, &s.inst, s.flash);
    s.slot(s.flash)->Gunfire.visible = 1;
    s.rd.flags = 1;
    dogfnegx(&s.rd, &s.inst, s.flash);
    EXPECT_EQ(s.emitted(), 0u);
    EXPECT_EQ(g_poolUsed, 0u);
}

// ---------------------------------------------------------------------------------------
// Rotating texture

TEST(ModelRotTex, TurnsThePictureAndJittersTheCorners) {
    // Seed 64: 0x00041020 (low six bits 32: half a turn), 0xC1000400 (top bit: one step round),
    // 0x60C0040C (low 14 bits 1036: f = 64500).
    randomSetSeed(64);
    EXPECT_EQ(randomGetNext(), 0x00041020u);
    EXPECT_EQ(randomGetNext(), 0xC1000400u);
    EXPECT_EQ(randomGetNext(), 0x60C0040Cu);
    randomSetSeed(64);

    Scene s;
    ModelNode* n = s.add(MODELNODE_OPCODE_DLPRIMARY, nullptr);
    Vertex src[4] = {};
    const s16 pos[4][3] = {{100, 0, -100}, {100, 0, 100}, {-100, 0, 100}, {-100, 0, -100}};
    for (int i = 0; i < 4; i++) {
        for (int a = 0; a < 3; a++) {
            src[i].coord.s[a] = pos[i][a];
        }
        src[i].r = 10;
        src[i].a = 40;
    }
    u8 file[16] = {};
    ModelRoData_DisplayListPrimaryRecord& r = n->Data->DisplayListPrimary;
    r.numVertices = 1;
    r.Vertices = src;
    r.Primary = 0x05000100;
    r.BaseAddr = file;
    dorottex(&s.rd, n);

    ASSERT_EQ(g_poolUsed, 4u);
    const Vertex* v = g_pool.data();
    ASSERT_EQ(s.emitted(), 4u);
    expectCmd(s.list[0], 0xBC001006, word(v));
    expectCmd(s.list[1], 0xBC001406, word(file));
    expectCmd(s.list[2], 0xF8000000, 0);
    expectCmd(s.list[3], 0x06000000, 0x05000100);
    // Half a turn: C = -32767 x 32 x 181 >> 18 = -724 (rounded down), S = 0.
    const s16 st[4][2] = {{1236, 512}, {512, 1236}, {-212, 512}, {512, -212}};
    // Corner j takes corner j + 1 times 64500 / 65536: 100 -> 98, -100 -> -99.
    const s16 xyz[4][3] = {{98, 0, 98}, {-99, 0, 98}, {-99, 0, -99}, {98, 0, -99}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].s, st[i][0]);
        EXPECT_EQ(v[i].t, st[i][1]);
        expectCoord(v[i], xyz[i][0], xyz[i][1], xyz[i][2]);
        EXPECT_EQ(v[i].r, 10); // the rest of the vertex is the file's
        EXPECT_EQ(v[i].a, 40);
    }
    EXPECT_EQ(src[0].coord.x, 100); // the file keeps its vertices
}

TEST(ModelRotTex, NothingWithoutAListOrQuads) {
    Scene s;
    ModelNode* n = s.add(MODELNODE_OPCODE_DLPRIMARY, nullptr);
    Vertex src[4] = {};
    ModelRoData_DisplayListPrimaryRecord& r = n->Data->DisplayListPrimary;
    r.Vertices = src;
    r.numVertices = 1;
    r.Primary = 0;
    dorottex(&s.rd, n);
    r.Primary = 0x05000100;
    for (s32 count : {0, -1}) {
        r.numVertices = count;
        dorottex(&s.rd, n);
    }
    EXPECT_EQ(s.emitted(), 0u);
    EXPECT_EQ(g_poolUsed, 0u);
}

// ---------------------------------------------------------------------------------------
// Tube

// Two tubes under their own joints; each has 16 strips, strip k = {3 vertices from 2k, a
// triangle}, over vertices whose x is their index, so a pinned vertex names its strip.

struct TubeCase {
    s32 i, j;
    s32 strip; // the partner strip that pins the pair
    bool swap;
};

TEST(ModelTube, PinsThePairToThePartnersStrip) {
    // First case, n = 16: d = (i - j) mod 16, reference j. The worked example: i 5, j 0 gives
    // d 5 and strip (0 - 3/2) mod 16 = 15, not crossed.
    const TubeCase cases[] = {
        {5, 0, 15, false},  {0, 0, 0, true},                     // d 0: unchanged, crossed
        {1, 0, 0, true},                                         // d 1
        {2, 0, 1, true},                                         // d 2: one on, crossed
        {3, 0, 1, true},                                         // d 3
        {4, 0, 14, false},                                       // d 4: back (8 - 4) / 2 = 2
        {6, 0, 15, false},                                       // d 6: back 1
        {7, 0, 0, false},                                        // d 7-9: unchanged, straight
        {8, 0, 0, false},   {9, 0, 0, false}, {10, 0, 1, false}, // d 10: -4 + 5
        {11, 0, 1, false},                                       // d 11: -4 + 5
        {12, 0, 2, false},                                       // d 12: -4 + 6
        {13, 0, 15, true},                                       // d 13-14: back one, crossed
        {14, 0, 15, true},  {15, 0, 0, true},                    // d 15: unchanged, crossed
        {3, 10, 10, false}, // d (3 - 10) mod 16 = 9: the partner's own strip
        {12, 10, 11, true}, // d 2 from j 10: one on, crossed
    };
    for (const TubeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "i " << c.i << " j " << c.j);
        TubeScene s(true);
        s.pictures(c.i, c.j);
        dotube(&s.rd, &s.inst, s.own);
        ASSERT_EQ(g_poolUsed, 2u);
        const s16 first = static_cast<s16>(2 * c.strip);
        EXPECT_EQ(g_pool[0].coord.x, c.swap ? first + 1 : first);
        EXPECT_EQ(g_pool[1].coord.x, c.swap ? first : first + 1);
        EXPECT_EQ(g_pool[0].coord.y, 100 + g_pool[0].coord.x);
        // The rest of each pinned vertex is our own strip's (colour, texture).
        EXPECT_EQ(g_pool[0].r, 7);
    }
}

TEST(ModelTube, SecondCaseTakesItsOwnStripsAndThePartnersBend) {
    // d = (j - i) mod 16, reference i, never crossed: i 5, j 7 gives d 2, strip 6.
    TubeScene s(false);
    s.pictures(5, 7);
    dotube(&s.rd, &s.inst, s.own);
    ASSERT_EQ(g_poolUsed, 2u);
    EXPECT_EQ(g_pool[0].coord.x, 12);
    EXPECT_EQ(g_pool[1].coord.x, 13);
    // Segment 5, the pair under the partner's bend matrix (4), the strip's other vertex under
    // our own main matrix (1), then the triangle with its indexes times 10.
    ASSERT_EQ(s.emitted(), 6u);
    expectCmd(s.list[0], 0xBC001406, word(s.file));
    expectCmd(s.list[1], 0x01020040, word(s.m(4)));
    expectCmd(s.list[2], 0x04100020, word(g_pool.data()));
    expectCmd(s.list[3], 0x01020040, word(s.m(1)));
    expectCmd(s.list[4], 0x04020010, word(&s.verts[12]));
    expectCmd(s.list[5], 0xBF000000, 0x000A14);
}

TEST(ModelTube, FirstCaseBendsWithItsOwnThirdMatrixAndLoadsLongStrips) {
    TubeScene s(true);
    s.entries[2 * 5].vtx.unk01 = 16; // strip 5: 16 vertices from 10, 14 after the pair
    s.pictures(5, 0);
    dotube(&s.rd, &s.inst, s.own);
    expectCmd(s.list[1], 0x01020040, word(s.m(2)));
    expectCmd(s.list[4], 0x04020000 | 13 << 20 | 14 << 4, word(&s.verts[12]));
}

TEST(ModelTube, RefusesWhatItCannotDraw) {
    struct Case {
        const char* what;
        void (*spoil)(TubeScene&);
    };
    const Case cases[] = {
        {"no strips", [](TubeScene& s) { s.own->Data->Op07.NumChildren = 0; }},
        {"picture past the strips", [](TubeScene& s) { s.pictures(16, 0); }},
        {"negative picture", [](TubeScene& s) { s.pictures(-1, 0); }},
        {"partner with fewer strips", [](TubeScene& s) { s.partner->Data->Op07.NumChildren = 15; }},
        {"no partner", [](TubeScene& s) { s.own->Data->Op07.unk00 = nullptr; }},
        {"partner not a tube", [](TubeScene& s) { s.own->Data->Op07.unk00 = s.own->Parent; }},
        {"opaque pass off", [](TubeScene& s) { s.rd.flags = 2; }},
        {"no allocator", [](TubeScene&) { set_vtxallocator(nullptr); }},
        {"allocator full", [](TubeScene&) { set_vtxallocator(refuse); }},
        {"strip of one vertex", [](TubeScene& s) { s.entries[2 * 5].vtx.unk01 = 1; }},
        {"strip past the vertex slots", [](TubeScene& s) { s.entries[2 * 5].vtx.unk01 = 17; }},
        {"unknown entry first", [](TubeScene& s) { s.entries[2 * 5].Type = 9; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TubeScene s(true);
        s.pictures(5, 1); // d 4: partner strip 15
        c.spoil(s);
        dotube(&s.rd, &s.inst, s.own);
        EXPECT_FALSE(s.drewGeometry());
        EXPECT_EQ(g_poolUsed, 0u);
    }
}

TEST(ModelTube, AnUnknownEntryEndsTheList) {
    TubeScene s(true);
    ModelRoData_Child_Entry list[3];
    list[0].tri = {MODELNODE_CHILD_TRI, {1, 2, 3}};
    list[1].Type = 0;
    list[2].tri = {MODELNODE_CHILD_TRI, {4, 5, 6}};
    s.tables[5].Entries = list;
    s.tables[5].NumEntries = 3;
    s.pictures(5, 0);
    dotube(&s.rd, &s.inst, s.own);
    ASSERT_EQ(s.emitted(), 2u);
    expectCmd(s.list[1], 0xBF000000, 10 << 16 | 20 << 8 | 30);
}

// A child list longer than the frame's display-list half has room for ends short of its end.
TEST(ModelTube, ALongListStopsBeforeTheEndOfTheFramesList) {
    TubeScene s(true);
    std::vector<ModelRoData_Child_Entry> tris(250);
    for (auto& e : tris) {
        e.tri = {MODELNODE_CHILD_TRI, {1, 2, 3}};
    }
    s.tables[5].Entries = tris.data();
    s.tables[5].NumEntries = 250;
    s.pictures(5, 0);
    for (auto& g : s.list) {
        g = {0xDEAD, 0xBEEF};
    }
    u8* saved[3];
    std::copy(g_GfxBuffers, g_GfxBuffers + 3, saved);
    const u8 savedIndex = g_GfxActiveBufferIndex;
    u8* at = reinterpret_cast<u8*>(s.list.data());
    g_GfxBuffers[0] = at;
    g_GfxBuffers[1] = at + 100 * sizeof(Gfx_le);
    g_GfxBuffers[2] = at + 200 * sizeof(Gfx_le);
    g_GfxActiveBufferIndex = 0;
    dotube(&s.rd, &s.inst, s.own);
    std::copy(saved, saved + 3, g_GfxBuffers);
    g_GfxActiveBufferIndex = savedIndex;
    EXPECT_LE(s.emitted(), 100u);
    EXPECT_GT(s.emitted(), 40u);
    for (size_t i = s.emitted(); i < s.list.size(); i++) {
        ASSERT_EQ(s.list[i].w0, 0xDEADu) << "command " << i;
    }
}

TEST(ModelTube, APartnerStripWithoutVerticesLeavesThePairAsItIs) {
    TubeScene s(true);
    ModelRoData_Child_Entry tri;
    tri.tri = {MODELNODE_CHILD_TRI, {0, 1, 2}};
    s.tables[15].Entries = &tri; // strip 15 (i 5, j 0) has only a triangle
    s.tables[15].NumEntries = 1;
    s.pictures(5, 0);
    dotube(&s.rd, &s.inst, s.own);
    ASSERT_EQ(g_poolUsed, 2u);
    EXPECT_EQ(g_pool[0].coord.x, 10);
    EXPECT_EQ(g_pool[1].coord.x, 11);
}

// ---------------------------------------------------------------------------------------
// No vertices

TEST(ModelFx, WithoutVerticesNothingIsDrawn) {
    // The JP program names the step when there is no allocator at all; an allocator that is
    // full answers null quietly.
    EXPECT_EQ(drawWithout(nullptr),
              "doshadow: no vtx allocator!\ndogfnegx: no vtx allocator!\ndorottex: no vtx allocator!\n"
              "dotube: no vtx allocator!\n");
    EXPECT_EQ(drawWithout(refuse), "");
}

} // namespace
