// Bullet impacts: the ring of 100 (99 shown, the ten oldest fading), the twenty types, the
// decal's orientation and rounding, room and prop decals, the paintball cheat, clearing by
// flag, and the display-list words of the drawing per pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../stage/bg_test_world.h"
#include "base/random.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/cheat.h"
#include "game/prop/chrprop.h"
#include "game/prop/impacts.h"
#include "game/prop/objects.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/bg_vis.h"
#include "game/stage/roommtx.h"
#include "game/stage/stage_init.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"

namespace {

// Display-list words that carry an address hold the host pointer itself, so tests compare w1 with
// this value to see exactly which matrix or vertex array a command refers to.
u64 host(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}

// An object prop whose model has two node matrices (both the identity unless a test says).
struct PropKit {
    ModelFileHeader file{};
    RenderPosView mats[2] = {};
    Model model{};
    ObjectRecord obj{};
    PropRecord prop{};
    // The records point at each other inside the same object, so a kit must stay where it was
    // built. A copy would still point into the original, which is why the helpers take it by
    // reference.
    PropKit() {
        // Nodes 0 and 1 are valid with this count; node 2 is the first one past the end, which
        // WhatMakesNoDecal relies on.
        file.numMatrices = 2;
        for (RenderPosView& m : mats) {
            matrix_4x4_set_identity(&m.mtx);
        }
        model.obj = &file;
        model.render_pos = mats;
        obj.model = &model;
        obj.prop = &prop;
        prop.type = PROP_TYPE_OBJ;
        prop.obj = &obj;
    }
};

// Untextured image entries whose sizes show in the texture coordinates: type i is (16 + i) by 8.
sImageTableEntry g_images[kImpactTypeCount];

// Fixture that puts its own pool, image table and ring position in place of the game's globals.
// The saved values are member initializers, so they are read before the constructor body
// overwrites the globals, and the destructor puts them back for the next test.
struct Impacts : ::testing::Test {
    BulletImpact pool[kImpactCount] = {};
    u8* savedBuffer = g_BulletImpactBuffer;
    s32 savedNext = g_NumImpactEntries;
    sImageTableEntry* savedImages = impactimages;
    u8 savedPaintball = g_CheatPlayerActive[CHEAT_PAINTBALL];
    PropKit a, b;

    Impacts() {
        // A negative room marks a free slot. The pool starts zeroed, and room 0 would count as in
        // use, so each slot has to be freed explicitly.
        for (BulletImpact& s : pool) {
            s.room = -1;
        }
        g_BulletImpactBuffer = reinterpret_cast<u8*>(pool);
        g_NumImpactEntries = 0;
        for (s32 i = 0; i < kImpactTypeCount; i++) {
            // Each type gets its own width, so a wrong image shows up as a wrong texture
            // coordinate: type 0 is 16 wide, type 19 is 35.
            g_images[i] = {0xFFFFFFF0u, static_cast<u8>(16 + i), 8, 0, 0, 0, 0, 0, 0};
        }
        impactimages = g_images;
        g_CheatPlayerActive[CHEAT_PAINTBALL] = 0;
    }
    ~Impacts() override {
        g_BulletImpactBuffer = savedBuffer;
        g_NumImpactEntries = savedNext;
        impactimages = savedImages;
        g_CheatPlayerActive[CHEAT_PAINTBALL] = savedPaintball;
    }
    // A decal on `kit`'s node `node` at `pos` facing `normal`.
    static void onProp(PropKit& kit, s16 type, coord3d pos = {{0, 0, 0}}, coord3d normal = {{0, 0, 1}},
                       s8 node = 0, s8 flag = 0) {
        // Room 1 is passed along with the prop; the non-null prop is what makes this a prop decal
        // rather than a room decal.
        explosionCreateBulletImpact(&pos, &normal, type, 1, &kit.prop, node, flag);
    }
    s32 inUse() const {
        s32 n = 0;
        for (const BulletImpact& s : pool) {
            n += s.room >= 0;
        }
        return n;
    }
    // Gives slot numbers in ascending order. The room test matters because a freed slot may still
    // hold the pointer of the prop it belonged to.
    std::vector<s32> slotsOf(PropRecord* prop) const {
        std::vector<s32> out;
        for (s32 i = 0; i < kImpactCount; i++) {
            if (pool[i].room >= 0 && pool[i].prop == prop) {
                out.push_back(i);
            }
        }
        return out;
    }
    // Returns a copy of the commands from the buffer's start to the returned end pointer, so a
    // later call may reuse the static buffer. A null prop asks for the room decals instead.
    static std::vector<Gfx_le> draw(PropRecord* prop, s32 pass) {
        static Gfx_le buf[4096];
        Gfx_le* end = explosionRenderBulletImpactOnProp(buf, prop, pass);
        return {buf, end};
    }
    // This word pair follows the vertex load of each decal once, so counting it counts the decals
    // drawn.
    static s32 quads(const std::vector<Gfx_le>& dl) {
        s32 n = 0;
        for (const Gfx_le& g : dl) {
            n += g.w0 == 0xB1000032u && g.w1 == 0x2010u;
        }
        return n;
    }
    // Builds the expected texture commands with texSelect itself, so the drawing tests check which
    // image and depth mode were chosen without spelling out the words. texSelect moves g forward,
    // and the range up to it is what was written.
    static std::vector<Gfx_le> selection(s32 type, s32 kind, s32 depth) {
        Gfx_le ref[64];
        Gfx_le* g = ref;
        texSelect(&g, &g_images[type], kind, depth, 2);
        return {ref, g};
    }
};

TEST_F(Impacts, TheHundredthDecalFreesTheSlotAfterIt) {
    // These fill slots 0 to 98. No slot has to be freed yet, and slot 99 is the next to be
    // written.
    for (s32 i = 0; i < 99; i++) {
        onProp(a, 1);
    }
    EXPECT_EQ(inUse(), 99);
    EXPECT_EQ(g_NumImpactEntries, 99);
    onProp(a, 1); // into slot 99; the ring wraps and frees slot 0, the oldest
    EXPECT_EQ(g_NumImpactEntries, 0);
    EXPECT_EQ(inUse(), 99);
    EXPECT_LT(pool[0].room, 0);
    EXPECT_EQ(quads(draw(&a.prop, 0)), 99) << "at most 99 are drawn";

    // The ten from the freed slot on fade in ten steps; the rest stay opaque.
    const u8 fade[kImpactFadeCount] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};
    // The fade is 255 * step / 10 rounded down: step 1 gives 25, step 9 gives 229. The loop
    // includes the freed slot 0, whose vertices remain in the pool with alpha 0.
    for (s32 i = 0; i < kImpactCount; i++) {
        SCOPED_TRACE(i);
        for (const Vertex& v : pool[i].vertex_list) {
            EXPECT_EQ(v.a, i < kImpactFadeCount ? fade[i] : 255);
        }
    }

    // The ring goes on: the 101st takes slot 0 and frees slot 1, the fade moves one on.
    onProp(a, 1);
    EXPECT_EQ(g_NumImpactEntries, 1);
    EXPECT_GE(pool[0].room, 0);
    EXPECT_LT(pool[1].room, 0);
    EXPECT_EQ(inUse(), 99);
    EXPECT_EQ(pool[0].vertex_list[0].a, 255) << "the newest is opaque";
    // Slot 10 is nine steps after the freed slot 1, so it has the last fade value, 255 * 9 / 10 =
    // 229. Slot 11 is one step further and is out of the fade.
    EXPECT_EQ(pool[10].vertex_list[3].a, 229);
    EXPECT_EQ(pool[11].vertex_list[0].a, 255);
}

TEST_F(Impacts, TheFadeWrapsAtTheRingsEnd) {
    // The zeroed pool would have alpha 0 everywhere. Starting from 255 makes the slots that the
    // fade must not touch distinguishable from those it sets.
    for (BulletImpact& s : pool) {
        for (Vertex& v : s.vertex_list) {
            v.a = 255;
        }
    }
    // The ten slots are 95 to 99 and then 0 to 4. Slot 0 is therefore step 5, 255 * 5 / 10 = 127,
    // while 94 and 5 lie just outside on either side. All slots are free here, so the fade goes by
    // slot number and not by use.
    explosionSetBulletImpactAlpha(95);
    const struct {
        s32 slot;
        u8 alpha;
    } cases[] = {{94, 255}, {95, 0}, {96, 25}, {99, 102}, {0, 127}, {4, 229}, {5, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        for (const Vertex& v : pool[c.slot].vertex_list) {
            EXPECT_EQ(v.a, c.alpha);
        }
    }
}

TEST_F(Impacts, TheTwentyTypes) {
    struct Case {
        s16 type;
        f32 half; // width = height
        u8 apptype;
        bool translucent;
    } cases[] = {
        {0, 10, 1, false},  {1, 6, 1, false},   {2, 8, 0, false},   {3, 20, 1, false},  {4, 6, 1, false},
        {5, 8, 1, false},   {6, 12, 1, false},  {7, 6, 1, false},   {8, 20, 1, false},  {9, 20, 1, false},
        {10, 20, 1, false}, {11, 20, 1, false}, {12, 20, 1, false}, {13, 24, 1, false}, {14, 6, 1, true},
        {15, 6, 1, true},   {16, 24, 2, false}, {17, 6, 1, true},   {18, 8, 1, true},   {19, 12, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Emptying the pool and rewinding the ring puts each type into slot 0, and a zero state
        // means the bits checked below come from this decal alone.
        for (BulletImpact& s : pool) {
            s.room = -1;
        }
        g_NumImpactEntries = 0;
        a.obj.header.state = 0;
        EXPECT_EQ(bulletImpactIsTranslucent(c.type), c.translucent);
        onProp(a, c.type, {{100, 200, 300}});
        const BulletImpact& s = pool[0];
        ASSERT_GE(s.room, 0);
        EXPECT_EQ(s.impact_type, c.type);
        // Facing +z: the tangent is +x, the bitangent -y.
        const s16 x0 = static_cast<s16>(100 - c.half), x1 = static_cast<s16>(100 + c.half);
        // The first corner has the larger y because the bitangent points down: corners 0 and 3 are
        // the upper edge, 1 and 2 the lower. For type 0 at y 200 that is 210 and 190.
        const s16 y0 = static_cast<s16>(200 + c.half), y1 = static_cast<s16>(200 - c.half);
        const s16 want[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        // Texture coordinates count 32 units per texel and span the whole image: type 0 gives 16 *
        // 32 = 512 across and 8 * 32 = 256 down.
        const s16 w = static_cast<s16>((16 + c.type) * 32), h = 8 * 32;
        const s16 st[4][2] = {{0, h}, {0, 0}, {w, 0}, {w, h}};
        for (s32 i = 0; i < 4; i++) {
            const Vertex& v = s.vertex_list[i];
            EXPECT_EQ(v.coord.x, want[i][0]) << i;
            EXPECT_EQ(v.coord.y, want[i][1]) << i;
            EXPECT_EQ(v.coord.z, 300) << i;
            EXPECT_EQ(v.s, st[i][0]) << i;
            EXPECT_EQ(v.t, st[i][1]) << i;
            EXPECT_EQ(v.a, 255) << i;
            // The bounds follow from a random value of 0 to 39: dark types use it directly, so
            // they stay below 40, and light types use 255 minus it, so they stay at 216 or more.
            // The remaining kind sets each channel fully on or off.
            switch (c.apptype) {
            case 0:
                EXPECT_TRUE(v.r == v.g && v.g == v.b && v.r < 40) << i;
                break;
            case 1:
                EXPECT_TRUE(v.r == v.g && v.g == v.b && v.r > 215) << i;
                break;
            default:
                for (u8 ch : {v.r, v.g, v.b}) {
                    EXPECT_TRUE(ch == 0 || ch == 255) << i;
                }
            }
        }
        // Bit 1 asks for the opaque pass and bit 2 for the translucent one. This is checked before
        // the draws below, since a draw that finds no decals for its pass clears the bit for that
        // pass.
        EXPECT_EQ(a.obj.header.state, c.translucent ? 2 : 1) << "the object's renderer is told the pass";
        EXPECT_EQ(quads(draw(&a.prop, 0)), c.translucent ? 0 : 1);
        EXPECT_EQ(quads(draw(&a.prop, 1)), c.translucent ? 1 : 0);
    }
}

// Replays the random sequence from a copy of the seed, which fixes the number of draws per corner
// and their order as well as the resulting colours.
TEST_F(Impacts, EachCornerDrawsItsOwnColour) {
    struct Case {
        s16 type;
        u8 apptype;
    } cases[] = {{2, 0}, {0, 1}, {16, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        g_randomSeed = 0x0123456789ABCDEFull;
        u64 copy = g_randomSeed;
        // The ring position before the call is the slot the new decal will take, so it has to be
        // read first.
        const s32 at = g_NumImpactEntries;
        onProp(a, c.type);
        for (const Vertex& v : pool[at].vertex_list) {
            if (c.apptype == 2) {
                // Three draws for each corner, in the order red, green, blue, with the low bit
                // choosing 255 or 0. That makes twelve draws for a decal.
                for (u8 ch : {v.r, v.g, v.b}) {
                    EXPECT_EQ(ch, (randomGetNextFrom(&copy) & 1) ? 255 : 0);
                }
                continue;
            }
            // One draw per corner shared by all three channels, so a grey decal takes four draws.
            const u32 r = randomGetNextFrom(&copy) % 40;
            const u8 grey = static_cast<u8>(c.apptype == 0 ? r : 255 - r);
            EXPECT_EQ(v.r, grey);
            EXPECT_EQ(v.g, grey);
            EXPECT_EQ(v.b, grey);
        }
        EXPECT_EQ(g_randomSeed, copy) << "no other draws";
    }
}

// The corners are the point minus tangent minus bitangent, minus tangent plus bitangent, plus
// both, and plus tangent minus bitangent, each axis scaled by the half-size. For the sloped case
// the first corner is x 100 - 8 = 92, y 200 + 6 = 206, z 300 + 10 = 310.
TEST_F(Impacts, OrientationByTheNormal) {
    struct Case {
        const char* what;
        coord3d normal;
        s16 corners[4][3]; // type 0 (10 by 10) at (100, 200, 300)
    } cases[] = {
        {"facing +z", {{0, 0, 1}}, {{90, 210, 300}, {90, 190, 300}, {110, 190, 300}, {110, 210, 300}}},
        {"facing +x", {{2, 0, 0}}, {{100, 210, 310}, {100, 190, 310}, {100, 190, 290}, {100, 210, 290}}},
        // n = (0.6, 0.8, 0), k = 0.6: tangent (0, 0, -1), bitangent (0.8, -0.6, 0).
        {"sloped", {{3, 4, 0}}, {{92, 206, 310}, {108, 194, 310}, {108, 194, 290}, {92, 206, 290}}},
        {"a floor", {{0, 1, 0}}, {{90, 200, 290}, {90, 200, 310}, {110, 200, 310}, {110, 200, 290}}},
        {"a ceiling", {{0, -3, 0}}, {{90, 200, 290}, {90, 200, 310}, {110, 200, 310}, {110, 200, 290}}},
        {"no normal at all", {{0, 0, 0}}, {{90, 200, 290}, {90, 200, 310}, {110, 200, 310}, {110, 200, 290}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const s32 at = g_NumImpactEntries;
        // The normals are deliberately not unit length: (2, 0, 0) and (3, 4, 0) must still give a
        // decal of the normal size. Straight up, straight down and zero have no horizontal part to
        // take a tangent from, so they share one fixed pair of axes, +x and +z.
        onProp(a, 0, {{100, 200, 300}}, c.normal);
        for (s32 i = 0; i < 4; i++) {
            for (s32 k = 0; k < 3; k++) {
                EXPECT_EQ(pool[at].vertex_list[i].coord.s[k], c.corners[i][k]) << i << " " << k;
            }
        }
    }
}

TEST_F(Impacts, CornersRoundHalfAwayFromZero) {
    // Type 1 (6 by 6) on a floor at (0.5, -0.5, 2.5): x -5.5 and 6.5, z -3.5 and 8.5.
    coord3d pos = {{0.5f, -0.5f, 2.5f}};
    onProp(a, 1, pos, {{0, 1, 0}});
    // Exact halves tell the rounding rules apart. Truncation would turn -5.5 into -5 and 6.5 into
    // 6, rounding to even would turn 6.5 into 6 and 8.5 into 8; the expected values are -6, 7 and
    // 9. The flat y of -0.5 becomes -1.
    const s16 want[4][3] = {{-6, -1, -4}, {-6, -1, 9}, {7, -1, 9}, {7, -1, -4}};
    for (s32 i = 0; i < 4; i++) {
        for (s32 k = 0; k < 3; k++) {
            EXPECT_EQ(pool[0].vertex_list[i].coord.s[k], want[i][k]) << i << " " << k;
        }
    }
}

TEST_F(Impacts, APropDecalKeepsItsWorldSizeWhateverTheNodesScale) {
    // Node 1 scales by 2 and turns a quarter about y: the decal is 5 by 5 in the node's frame.
    Mtxf turn;
    matrix_4x4_set_rotation_around_y(1.5707964f, &turn);
    matrix_scalar_multiply(2.0f, &turn.m[0][0]);
    a.mats[1].mtx = turn;
    onProp(a, 0, {{0, 0, 0}}, {{0, 0, 1}}, 1);
    // The half-size of 10 is divided by the node's scale of 2, giving 5, and drawing with the
    // node's matrix brings it back to 10. The quarter turn leaves the corners alone, because the
    // point and normal are already in the node's frame.
    EXPECT_EQ(pool[0].model_render_pos_index, 1);
    EXPECT_EQ(pool[0].vertex_list[0].coord.x, -5);
    EXPECT_EQ(pool[0].vertex_list[0].coord.y, 5);
    EXPECT_EQ(pool[0].vertex_list[2].coord.x, 5);
    EXPECT_EQ(pool[0].vertex_list[2].coord.y, -5);
}

TEST_F(Impacts, WhatMakesNoDecal) {
    struct Case {
        const char* what;
        s16 type;
        s8 node;
        bool model;
    } cases[] = {
        {"a type below the table", -1, 0, true},
        {"a type past the table", kImpactTypeCount, 0, true},
        {"a node the model has no matrix for", 0, 2, true},
        {"a negative node", 0, -1, true},
        {"a prop without a model", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh kit for each case, so a model pointer cleared for one case or a state bit set by
        // mistake cannot carry over to the next.
        PropKit k;
        if (!c.model) {
            k.obj.model = nullptr;
        }
        onProp(k, c.type, {{0, 0, 0}}, {{0, 0, 1}}, c.node);
        EXPECT_EQ(inUse(), 0);
        EXPECT_EQ(g_NumImpactEntries, 0) << "the ring stays";
        EXPECT_EQ(k.obj.header.state, 0);
    }
    // With no pool, creating must leave the ring alone and drawing must return the pointer it was
    // given, with no commands added. The clearing call has no expectation of its own: it only has
    // to return. The destructor restores the real buffer.
    g_BulletImpactBuffer = nullptr;
    onProp(a, 0);
    EXPECT_EQ(g_NumImpactEntries, 0) << "no pool before a stage";
    Gfx_le buf[4];
    EXPECT_EQ(explosionRenderBulletImpactOnProp(buf, nullptr, 0), buf);
    explosionClearBulletImpactRoomByFlag(&a.prop, 0);
}

TEST_F(Impacts, WithThePaintballCheatEveryDecalIsType16) {
    g_CheatPlayerActive[CHEAT_PAINTBALL] = 1; // player 0's bit
    // Type 50 is past the table and would make no decal without the cheat, so the replacement by
    // 16 has to happen before the range check. Types 14 and 19 show that translucent types are
    // replaced too.
    for (s16 type : {0, 14, 19, 50}) {
        SCOPED_TRACE(type);
        const s32 at = g_NumImpactEntries;
        onProp(a, type);
        ASSERT_GE(pool[at].room, 0);
        EXPECT_EQ(pool[at].impact_type, 16);
        EXPECT_EQ(pool[at].vertex_list[2].coord.x, 24) << "24 by 24";
        EXPECT_EQ(pool[at].vertex_list[1].coord.y, -24);
    }
}

TEST_F(Impacts, ClearingByFlagLeavesTheOtherFlagsAndProps) {
    // The four decals take slots 0 to 3. Clearing flag 1 on the first prop must free slots 1 and
    // 2, whatever their node or type, and keep slot 0 for its flag and slot 3 for its prop.
    onProp(a, 0, {{0, 0, 0}}, {{0, 0, 1}}, 0, 0);
    onProp(a, 0, {{0, 0, 0}}, {{0, 0, 1}}, 0, 1);
    onProp(a, 14, {{0, 0, 0}}, {{0, 0, 1}}, 1, 1);
    onProp(b, 0, {{0, 0, 0}}, {{0, 0, 1}}, 0, 1);
    explosionClearBulletImpactRoomByFlag(&a.prop, 1);
    EXPECT_EQ(slotsOf(&a.prop), std::vector<s32>{0});
    EXPECT_EQ(slotsOf(&b.prop), std::vector<s32>{3});
    explosionClearBulletImpactRoom(&a.prop);
    EXPECT_TRUE(slotsOf(&a.prop).empty()) << "every type";
    EXPECT_EQ(slotsOf(&b.prop), std::vector<s32>{3});
}

TEST_F(Impacts, APropsDecalsAreDrawnWithTheirNodesMatrix) {
    onProp(a, 0, {{0, 0, 0}}, {{0, 0, 1}}, 0);  // slot 0
    onProp(a, 0, {{5, 0, 0}}, {{0, 0, 1}}, 0);  // slot 1: same node and type
    onProp(a, 1, {{9, 0, 0}}, {{0, 0, 1}}, 1);  // slot 2: another node, another type
    onProp(b, 0);                               // another prop's
    onProp(a, 14, {{0, 0, 0}}, {{0, 0, 1}}, 1); // translucent
    // Both pass bits are set, so the check after the two draws shows that a pass which does find
    // decals leaves the state untouched.
    a.obj.header.state = 3;

    const std::vector<Gfx_le> sel0 = selection(0, 2, 8), sel1 = selection(1, 2, 8);
    // The expected list opens with one setup command and the matrix of node 0. The second decal
    // shares node and type with the first, so only its vertices and quad are added; the third
    // changes both, so a new matrix and a new texture selection come before it.
    std::vector<Gfx_le> want = {{0xB6000000u, 0x00060000u}, {0x01020040u, host(&a.mats[0])}};
    want.insert(want.end(), sel0.begin(), sel0.end());
    want.push_back({0x04300040u, host(pool[0].vertex_list)});
    want.push_back({0xB1000032u, 0x2010u});
    want.push_back({0x04300040u, host(pool[1].vertex_list)});
    want.push_back({0xB1000032u, 0x2010u});
    want.push_back({0x01020040u, host(&a.mats[1])});
    want.insert(want.end(), sel1.begin(), sel1.end());
    want.push_back({0x04300040u, host(pool[2].vertex_list)});
    want.push_back({0xB1000032u, 0x2010u});
    const std::vector<Gfx_le> got = draw(&a.prop, 0);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(got[i].w0, want[i].w0) << i;
        EXPECT_EQ(got[i].w1, want[i].w1) << i;
    }

    // The translucent pass: its one decal, with the depth mode of its type.
    const std::vector<Gfx_le> xlu = draw(&a.prop, 1);
    const std::vector<Gfx_le> sel14 = selection(14, 2, 1);
    // Two opening commands, the texture selection, then the vertex load and the quad of the single
    // decal in slot 4.
    ASSERT_EQ(xlu.size(), 2 + sel14.size() + 2);
    EXPECT_EQ(xlu[1].w1, host(&a.mats[1]));
    EXPECT_EQ(xlu[2 + sel14.size()].w1, host(pool[4].vertex_list));
    EXPECT_EQ(a.obj.header.state, 3);

    // Without decals of a pass the object stops asking for it.
    explosionClearBulletImpactRoomByFlag(&a.prop, 0);
    EXPECT_TRUE(draw(&a.prop, 1).empty());
    EXPECT_EQ(a.obj.header.state, 1);
    EXPECT_TRUE(draw(&a.prop, 0).empty());
    EXPECT_EQ(a.obj.header.state, 0);
}

// ---- room decals on the synthetic stage 9 ----

struct RoomImpacts : Impacts {
    // Built after the base fixture and destroyed before it, so the saved globals are restored only
    // once the world is gone.
    bgtest::World w{bgtest::stage9()};
    RoomImpacts() {
        EXPECT_EQ(w.loaded, 1) << w.why;
        // The base constructor set this before the world was loaded; setting it again makes sure
        // the decals go to the test's pool whatever the loading did.
        g_BulletImpactBuffer = reinterpret_cast<u8*>(pool);
        initializeRoomData();
        // Starts with every room marked as not drawn, so a test chooses the rooms whose decals may
        // appear.
        for (s32 r = 0; r < bgRoomTableRows(); r++) {
            g_BgRoomInfo[r].room_rendered = 0;
        }
    }
    static void inRoom(s16 room, s16 type, coord3d pos, coord3d normal = {{0, 0, 1}}) {
        // A null prop makes this a room decal, and the node of -1 goes with it because there is no
        // model.
        explosionCreateBulletImpact(&pos, &normal, type, room, nullptr, -1, 0);
    }
};

TEST_F(RoomImpacts, ARoomDecalIsKeptInRoomUnits) {
    inRoom(1, 0, {{10, 20, -30}});
    const BulletImpact& s = pool[0];
    ASSERT_EQ(s.room, 1);
    EXPECT_EQ(s.prop, nullptr);
    // The point in room units, the half-sizes scaled with it.
    const f32 ls = get_room_data_float1();
    const coord3d o = g_BgRoomTable[1].pos;
    // World lengths are multiplied by the stage's scale and then the room's origin, already in
    // room units, is subtracted. The half-size is only scaled, since it is a length and not a
    // position.
    const f32 half = 10 * ls;
    const f32 want[4][3] = {
        {10 * ls - o.x - half, 20 * ls - o.y + half, -30 * ls - o.z},
        {10 * ls - o.x - half, 20 * ls - o.y - half, -30 * ls - o.z},
        {10 * ls - o.x + half, 20 * ls - o.y - half, -30 * ls - o.z},
        {10 * ls - o.x + half, 20 * ls - o.y + half, -30 * ls - o.z},
    };
    for (s32 i = 0; i < 4; i++) {
        for (s32 k = 0; k < 3; k++) {
            // Vertices hold whole numbers, so each may differ from the exact position by up to
            // half a unit.
            EXPECT_NEAR(s.vertex_list[i].coord.s[k], want[i][k], 0.5f) << i << " " << k;
        }
    }
    // Room numbers end just below g_MaxNumRooms, so this is the first invalid one, and -1 is the
    // mark of a free slot. Neither may add to the one decal already there.
    inRoom(static_cast<s16>(g_MaxNumRooms), 0, {{0, 0, 0}});
    inRoom(-1, 0, {{0, 0, 0}});
    EXPECT_EQ(inUse(), 1) << "no decal outside the stage's rooms";
}

TEST_F(RoomImpacts, TheRoomRendererDrawsTheOpaqueDecalsOfTheDrawnRooms) {
    inRoom(1, 7, {{0, 0, -100}});  // slot 0
    inRoom(1, 7, {{20, 0, -100}}); // slot 1: same room and type
    inRoom(2, 7, {{0, 0, 100}});   // slot 2: another room
    inRoom(1, 14, {{0, 0, -50}});  // a translucent type: never drawn for rooms
    onProp(a, 7);                  // a prop's: not the room renderer's

    EXPECT_TRUE(draw(nullptr, 0).empty()) << "no room drawn";
    g_BgRoomInfo[1].room_rendered = 1;
    Gfx_le buf[256];
    const std::vector<Gfx_le> got = {buf, explosionCallRenderBulletImpactOnProp(buf)};
    const std::vector<Gfx_le> sel = selection(7, 2, 8);
    // Setup command and room matrix, one texture selection shared by both decals of room 1, then
    // two commands for each of them. The prop's decal was also given room 1 and type 7, so this
    // size shows it is left out because it belongs to a prop.
    ASSERT_EQ(got.size(), 2 + sel.size() + 4);
    EXPECT_EQ(got[0].w0, 0xB6000000u);
    EXPECT_EQ(got[0].w1, 0x00060000u);
    EXPECT_EQ(got[1].w0, 0x01020040u) << "the room's transform";
    EXPECT_EQ(got[1].w1, host(roomMtxFixed(g_BgRoomInfo[1].field_36)));
    for (size_t i = 0; i < sel.size(); i++) {
        EXPECT_EQ(got[2 + i].w0, sel[i].w0) << i;
        EXPECT_EQ(got[2 + i].w1, sel[i].w1) << i;
    }
    const Gfx_le* tail = &got[2 + sel.size()];
    EXPECT_EQ(tail[0].w0, 0x04300040u);
    EXPECT_EQ(tail[0].w1, host(pool[0].vertex_list));
    EXPECT_EQ(tail[1].w0, 0xB1000032u);
    EXPECT_EQ(tail[1].w1, 0x2010u);
    EXPECT_EQ(tail[2].w1, host(pool[1].vertex_list));
    EXPECT_EQ(tail[3].w1, 0x2010u);

    g_BgRoomInfo[2].room_rendered = 1;
    // Room 2 adds its one opaque decal to the two of room 1.
    EXPECT_EQ(quads(draw(nullptr, 0)), 3);
    EXPECT_EQ(quads(draw(nullptr, 1)), 1) << "only a translucent pass would show it";
}

} // namespace
