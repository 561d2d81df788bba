// The display-list writer against lists worked by hand: set-up, state changes, batching,
// shifts, decal lift, the translucent and fights passes, the prop form and the conversions.
#include "kelm/level/klm_leaf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "klm_fixture.h"

namespace {

using klmtest::Pics;
using klmtest::tri;

// One display-list command as its two 64-bit words, a plain value so that whole lists can be
// compared with a single EXPECT_EQ.
struct Cmd {
    u64 w0, w1;
    bool operator==(const Cmd& o) const { return w0 == o.w0 && w1 == o.w1; }
};

// gtest prints mismatched commands through this operator. It ends on std::dec because hex is
// sticky and would change how later numbers in the same message print.
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
    return os << std::hex << "{0x" << c.w0 << ", 0x" << c.w1 << "}" << std::dec;
}

// The two combiners have different words so that a test can tell from the list which one was sent.
// Writer narrows them to u32, so both words must fit 32 bits.
constexpr Cmd kCc{0xFC111111, 0x22222222};
constexpr Cmd kCcAlpha{0xFC333333, 0x44444444};
constexpr Cmd kSync{0xE7000000, 0};
constexpr Cmd kEnd{0xB8000000, 0};
// These six commands follow the sync in a room list. With the sync at 0 they fill indices 1 to 6,
// so the first render mode is at 7 and the first combiner at 8, which the fixed indices in the
// tests below rely on.
const std::vector<Cmd> kSetup = {
    {0xBA001402, 0x100000}, {0xBA001001, 0}, {0xBA001102, 0},
    {0xBA000C02, 0x2000},   {0xBA000E02, 0}, {0xFB000000, 0xFF},
};

// Puts the texture number in the low bits of the first word, so each texture's bind is a distinct,
// recognisable command. It must match what bindOne emits, which calls it for that reason.
Cmd bound(s32 tex) {
    return {0xFD000000u | u32(tex), 0x1234};
}

// The first word holds count - 1 from bit 20 and the size in bytes, 16 per vertex, in its low
// half. load(3, 0) gives 0x04200030. The offset is in bytes into the leaf's vertices, so a second
// load after three vertices has offset 48.
Cmd load(s32 count, u64 offset) {
    return {0x04000000u | (u32(count - 1) << 20) | u32(count * 16), offset};
}

s32 bindOne(void* ctx, KlmLeaf* leaf, s32 tex, s32 clampV, s32 alphaState) {
    (void)clampV;
    (void)alphaState;
    klmLeafEmit(leaf, bound(tex).w0, bound(tex).w1);
    return ctx != nullptr ? 1 : 0;
}

// Owns one leaf from klmLeafInit to klmLeafFree and holds the parameters for it. Tests adjust p
// before calling write, since the parameters are read during that call.
struct Writer {
    Pics pics;
    KlmLeafParams p{};
    KlmLeaf leaf{};
    s32 dropped = 0;
    Writer() {
        p.pics = &pics.p;
        p.cc[0] = u32(kCc.w0);
        p.cc[1] = u32(kCc.w1);
        p.ccAlpha[0] = u32(kCcAlpha.w0);
        p.ccAlpha[1] = u32(kCcAlpha.w1);
        p.bind = bindOne;
        klmLeafInit(&leaf);
    }
    ~Writer() { klmLeafFree(&leaf); }
    // Passes an index list naming every triangle in order, so the output order can be worked out
    // from the order of the arguments. The count of rejected triangles comes back in dropped.
    s32 write(std::vector<KlmTri> tris) {
        std::vector<s32> list;
        for (size_t i = 0; i < tris.size(); i++) {
            list.push_back(s32(i));
        }
        return klmLeafWrite(&leaf, tris.data(), list.data(), s32(list.size()), &p, &dropped);
    }
    std::vector<Cmd> cmds() const {
        std::vector<Cmd> out;
        for (s32 i = 0; i < leaf.ncmd; i++) {
            out.push_back({leaf.cmd[i].w0, leaf.cmd[i].w1});
        }
        return out;
    }
};

std::vector<Cmd> cat(std::initializer_list<std::vector<Cmd>> parts) {
    std::vector<Cmd> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A triangle in z = 0 facing +z whose uv is its position / 10.
KlmTri flat(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, s16 tex = 1) {
    // The corners run anticlockwise for +z when the arguments do. The colour has alpha in its top
    // byte and must reach the vertex as 10 20 30 FF.
    KlmTri t = tri({x0, y0, 0, x1, y1, 0, x2, y2, 0}, tex, 0xFF102030);
    for (s32 k = 0; k < 3; k++) {
        // A position of 10 becomes one whole repeat, which the writer stores as 1024.
        t.uv[k][0] = t.pos[k][0] / 10;
        t.uv[k][1] = t.pos[k][1] / 10;
    }
    return t;
}

// An empty list must not even produce the sync and end commands.
TEST(KlmLeaf, EmptyListWritesNothing) {
    Writer w;
    EXPECT_EQ(w.write({}), 0);
    EXPECT_EQ(w.leaf.ncmd, 0);
    EXPECT_EQ(w.leaf.nvtx, 0);
}

TEST(KlmLeaf, OneOpaqueTriangleInARoom) {
    Writer w;
    ASSERT_EQ(w.write({flat(0, 0, 10, 0, 0, 10)}), 1);
    std::vector<Cmd> want = cat(
        {{kSync}, kSetup, {{0xB900031D, 0x0C182078}, kCc, bound(1), load(3, 0), {0xB1000002, 0x10}, kEnd}});
    EXPECT_EQ(w.cmds(), want);
    ASSERT_EQ(w.leaf.nvtx, 3);
    EXPECT_EQ(w.leaf.ntris, 1);
    // Vertices are compared as 16 raw bytes, so the flag word between position and texture
    // coordinates is checked as well.
    const KlmVtx want0 = {{0, 0, 0}, 0, {0, 0}, {0x10, 0x20, 0x30, 0xFF}};
    const KlmVtx want1 = {{10, 0, 0}, 0, {1024, 0}, {0x10, 0x20, 0x30, 0xFF}};
    const KlmVtx want2 = {{0, 10, 0}, 0, {0, 1024}, {0x10, 0x20, 0x30, 0xFF}};
    EXPECT_EQ(std::memcmp(&w.leaf.vtx[0], &want0, 16), 0);
    EXPECT_EQ(std::memcmp(&w.leaf.vtx[1], &want1, 16), 0);
    EXPECT_EQ(std::memcmp(&w.leaf.vtx[2], &want2, 16), 0);
}

// The triangles share the corners (10, 0) and (0, 10). Because uv follows position, those corners
// are equal in every field and can be merged, leaving four vertices. Both triangles then fit in
// one command: the first word holds a nibble for each third corner, and each byte of the second
// word holds the second corner above the first, so slots 1, 3, 2 give 0x31 and 2.
TEST(KlmLeaf, SharedEdgeLoadsFourVertices) {
    Writer w;
    w.write({flat(0, 0, 10, 0, 0, 10), flat(10, 0, 10, 10, 0, 10)});
    std::vector<Cmd> got = w.cmds();
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[10], load(4, 0));
    // Triangle 0 uses slots 0, 1, 2; triangle 1 slots 1, 3, 2.
    EXPECT_EQ(got[11], (Cmd{0xB1000022, 0x3110}));
    EXPECT_EQ(w.leaf.nvtx, 4);
}

TEST(KlmLeaf, FarTexturesStartANewBatch) {
    Writer w;
    KlmTri a = flat(0, 0, 10, 0, 0, 10);
    KlmTri b = flat(0, 0, 10, 0, 0, 10);
    for (s32 k = 0; k < 3; k++) {
        a.uv[k][0] += 3;
    }
    b.uv[0][0] = 40.2f;
    b.uv[1][0] = 40.9f;
    b.uv[2][0] = 40.5f;
    w.write({a, b});
    std::vector<Cmd> got = w.cmds();
    // Two more than the 13 commands of a single batch: one load and one triangle. The texture is
    // unchanged, so it is not bound again.
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got[10], load(3, 0));
    // The split is needed because texture coordinates are signed 16-bit: 38,092.8 would pass
    // 32,767. The new batch takes its own shift of 40, and its vertices start 3 x 16 = 48 bytes
    // in.
    EXPECT_EQ(got[12], load(3, 48));
    // (40.2 - 40) x 1,024 = 204.8; from the first batch's shift of 3 it would be 38,092.8.
    EXPECT_EQ(w.leaf.vtx[3].tc[0], 205);
    EXPECT_EQ(w.leaf.vtx[4].tc[0], 922);
    EXPECT_EQ(w.leaf.vtx[5].tc[0], 512);
    EXPECT_EQ(w.leaf.vtx[0].tc[0], 0); // a: u 3.0 with shift 3
    EXPECT_EQ(w.dropped, 0);
}

// Gives texture 2 half the usual 1024 units per repeat in S and double in T. Other textures keep
// whatever values the writer passed in.
void halveS(void* ctx, s32 tex, f32* ss, f32* ts) {
    (void)ctx;
    if (tex == 2) {
        *ss = 512;
        *ts = 2048;
    }
}

// With u = 5.5, 6, 5.25 the shift is 5, so S is 0.5 x 1024 = 512, then 1024 and 256. With v =
// 2.25, 2.5, 3 the shift is 2, giving 256, 512, 1024. Flipping negates T, but clamped T becomes (3
// - v) x 1024 = 768, 512, 0. Clamped S has no shift: 5.5 x 1024 = 5632.
TEST(KlmLeaf, TextureShiftsAndScales) {
    struct Case {
        const char* name;
        s32 flipv;
        u8 clampV, clampU;
        bool scale;
        s16 s[3], t[3];
    } cases[] = {
        {"shift from the first corner", 0, 0, 0, false, {512, 1024, 256}, {256, 512, 1024}},
        {"flipped T", 1, 0, 0, false, {512, 1024, 256}, {-256, -512, -1024}},
        {"clamped T flipped from its repeat's top", 1, 1, 0, false, {512, 1024, 256}, {768, 512, 0}},
        {"clamped S keeps its whole repeats", 0, 0, 1, false, {5632, 6144, 5376}, {256, 512, 1024}},
        {"the picture's scales", 0, 0, 0, true, {256, 512, 128}, {512, 1024, 2048}},
    };
    for (const Case& c : cases) {
        Writer w;
        u8 clampU[8] = {};
        clampU[2] = c.clampU;
        w.pics.clampV[2] = c.clampV;
        w.pics.clampShift[2] = 3;
        w.pics.p.clampU = clampU;
        w.p.flipv = c.flipv;
        w.p.scale = c.scale ? halveS : nullptr;
        KlmTri t = flat(0, 0, 10, 0, 0, 10, 2);
        const f32 u[3] = {5.5f, 6.0f, 5.25f}, v[3] = {2.25f, 2.5f, 3.0f};
        for (s32 k = 0; k < 3; k++) {
            t.uv[k][0] = u[k];
            t.uv[k][1] = v[k];
        }
        w.write({t});
        ASSERT_EQ(w.leaf.nvtx, 3) << c.name;
        for (s32 k = 0; k < 3; k++) {
            EXPECT_EQ(w.leaf.vtx[k].tc[0], c.s[k]) << c.name << " corner " << k;
            EXPECT_EQ(w.leaf.vtx[k].tc[1], c.t[k]) << c.name << " corner " << k;
        }
    }
}

// Three vertices per separate triangle let five fit in a 16-vertex load, since a sixth would need
// 18; 22 triangles make four loads of 15 and one of 6.
TEST(KlmLeaf, BatchLimitsAndDrops) {
    struct Case {
        const char* name;
        std::vector<KlmTri> tris;
        std::vector<s32> loads; // vertices per load
        s32 ntris, dropped;
    } cases[] = {
        {"22 separate triangles: five per 16-vertex load", {}, {15, 15, 15, 15, 6}, 22, 0},
        {"70 equal triangles: 64 per load", {}, {3, 3}, 70, 0},
        {"a triangle beyond 16-bit positions is dropped", {}, {3}, 1, 1},
    };
    for (s32 i = 0; i < 22; i++) {
        KlmTri t = flat(f32(i * 20), 0, f32(i * 20 + 10), 0, f32(i * 20), 10);
        t.uv[0][0] = t.uv[2][0] = 0; // one repeat each, so no shift intervenes
        t.uv[1][0] = 1;
        cases[0].tris.push_back(t);
    }
    // All 70 share the same three vertices, so the vertex limit is not reached and the limit of 64
    // triangles splits them into 64 and 6.
    for (s32 i = 0; i < 70; i++) {
        cases[1].tris.push_back(flat(0, 0, 10, 0, 0, 10));
    }
    // A y of 40,000 passes the signed 16-bit maximum of 32,767. The triangle is counted in
    // dropped, and the one before it is still written.
    cases[2].tris = {flat(0, 0, 10, 0, 0, 10), flat(0, 40000, 10, 40000, 0, 40010)};
    for (Case& c : cases) {
        Writer w;
        w.write(c.tris);
        std::vector<s32> loads;
        for (const Cmd& cmd : w.cmds()) {
            // Picks out vertex loads by their top byte; the low half is the size in bytes, so
            // dividing by 16 gives the vertex count.
            if ((cmd.w0 >> 24) == 0x04) {
                loads.push_back(s32((cmd.w0 & 0xFFFF) / 16));
            }
        }
        EXPECT_EQ(loads, c.loads) << c.name;
        EXPECT_EQ(w.leaf.ntris, c.ntris) << c.name;
        EXPECT_EQ(w.dropped, c.dropped) << c.name;
    }
}

TEST(KlmLeaf, DecalsAreLiftedAlongTheirNormal) {
    Writer w;
    KlmTri decal = flat(0, 0, 10, 0, 0, 10);
    decal.decal = 1;
    // All three corners coincide, so there is no normal to lift along. The equal corners also
    // merge into one vertex, which is why four are expected instead of six.
    KlmTri point = flat(5, 5, 5, 5, 5, 5, 2);
    point.decal = 1;
    w.write({decal, point});
    ASSERT_EQ(w.leaf.nvtx, 4);
    for (s32 i = 0; i < 3; i++) {
        EXPECT_EQ(w.leaf.vtx[i].ob[2], 2) << i;
    }
    EXPECT_EQ(w.leaf.vtx[3].ob[0], 5);
    EXPECT_EQ(w.leaf.vtx[3].ob[2], 0); // no area, no lift
    std::vector<Cmd> got = w.cmds();
    // Index 7 still holds the set-up's ordinary mode, so the decal's own mode first appears at 9,
    // after the combiner.
    EXPECT_EQ(got[8], kCc);
    EXPECT_EQ(got[9], (Cmd{0xB900031D, 0x00552D78})); // opaque decal
    EXPECT_EQ(got[13], kCcAlpha);
    EXPECT_EQ(got[14], (Cmd{0xB900031D, 0x00504DD8})); // cut-out decal
    EXPECT_EQ(got[15], (Cmd{0xB6000000, 0x2000}));     // unculled cut-out: culling off
}

// Each triangle carries a property that would alter the state in the opaque pass. Here the backed
// and decal flags must cause no culling command, decal mode or opaque combiner; fog is the one
// difference that still shows in the mode.
TEST(KlmLeaf, TranslucentPassSendsOnlyTheTranslucentMode) {
    Writer w;
    w.p.xlu = 1;
    KlmTri fogged = flat(0, 0, 10, 0, 0, 10, 4);
    KlmTri bare = flat(0, 0, 10, 0, 0, 10, 3);
    bare.nofog = 1;
    KlmTri culled = flat(0, 0, 10, 0, 0, 10, 2);
    culled.backed = 1;
    KlmTri opaqueDecal = flat(0, 0, 10, 0, 0, 10, 1);
    opaqueDecal.decal = 1;
    w.write({fogged, bare, culled, opaqueDecal});
    s32 modes = 0, combines = 0;
    for (const Cmd& c : w.cmds()) {
        u64 op = c.w0 >> 24;
        EXPECT_NE(op, 0xB6u);
        EXPECT_NE(op, 0xB7u);
        EXPECT_NE(c, kCc);
        if (op == 0xB9) {
            modes++;
            EXPECT_TRUE(c.w1 == 0x0C184DD8 || c.w1 == 0x00104DD8) << c;
        }
        combines += c == kCcAlpha ? 1 : 0;
    }
    EXPECT_EQ(combines, 1);
    // The set-up's mode, the no-fog form for `bare` and the fogged form back for the next one.
    EXPECT_EQ(modes, 3);
    EXPECT_EQ(w.leaf.ntris, 4);
}

// The same triangle is sent twice, with its own vertices each time, so the second load starts at
// byte 48 and ntris is 2. The first copy has bit 0x2000 set, the second bit 0x1000 and a bias of
// 8. Both bits and the bias are put back before the end command, so they don't leak into whatever
// is drawn next.
TEST(KlmLeaf, FightsAreWrittenAgainWithABias) {
    Writer w;
    KlmTri t = flat(0, 0, 10, 0, 0, 10);
    t.fights = 1;
    w.write({t});
    std::vector<Cmd> want = cat({{kSync},
                                 kSetup,
                                 {{0xB900031D, 0x0C182078},
                                  kCc,
                                  {0xB7000000, 0x2000},
                                  bound(1),
                                  load(3, 0),
                                  {0xB1000002, 0x10},
                                  {0xB6000000, 0x2000},
                                  {0xB7000000, 0x1000},
                                  {0x48000000, 8},
                                  kCc,
                                  bound(1),
                                  load(3, 48),
                                  {0xB1000002, 0x10},
                                  {0xB6000000, 0x1000},
                                  {0x48000000, 0},
                                  kEnd}});
    EXPECT_EQ(w.cmds(), want);
    EXPECT_EQ(w.leaf.ntris, 2);
}

// A prop list has no set-up block and sends the mode in pieces. The first piece covers 13 bits
// from bit 3, so 0x3F3F becomes 0x3F38. The others cover two bits each at 16, 20, 24 and 28, so
// from 0x33333F3F they carry 0x30000, 0x300000 and so on. The low three bits and the upper pair of
// each high nibble are not sent.
TEST(KlmLeaf, PropsSetModesFieldByField) {
    Writer w;
    w.p.propModes = 1;
    // Each entry has its own bit pattern, so the expected commands show which one was picked: the
    // last, for a cut-out decal.
    const u32 modes[5] = {0x11111111, 0x22222222, 0x33333333, 0x0F0F0F0F, 0x3F3F3F3F};
    w.p.rmodes = modes;
    KlmTri t = flat(0, 0, 10, 0, 0, 10, 2);
    t.decal = 1;
    t.nofog = 1;
    w.write({t});
    // Cut-out decal 0x3F3F3F3F without fog: 0x33333F3F.
    std::vector<Cmd> want = {kSync,
                             {0xB6000000, 0x3000},
                             kCcAlpha,
                             {0xB900030D, 0x3F38},
                             {0xB9001002, 0x30000},
                             {0xB9001402, 0x300000},
                             {0xB9001802, 0x3000000},
                             {0xB9001C02, 0x30000000},
                             bound(2),
                             load(3, 0),
                             {0xB1000002, 0x10},
                             kEnd};
    EXPECT_EQ(w.cmds(), want);
}

// The two textures force two binds while the wanted combiner stays the same. Without the reported
// change it would be sent once; afterwards the writer can't rely on what it sent before and must
// send it again for the second triangle.
TEST(KlmLeaf, BindThatChangesTheCombinerResendsIt) {
    Writer w;
    s32 flag = 1;
    w.p.ctx = &flag; // bindOne then reports a combiner change
    w.write({flat(0, 0, 10, 0, 0, 10, 1), flat(0, 0, 10, 0, 0, 10, 5)});
    s32 combines = 0;
    for (const Cmd& c : w.cmds()) {
        combines += c == kCc ? 1 : 0;
    }
    // Two and not three: nothing is drawn after the second bind's triangle, so that change needs
    // no resend.
    EXPECT_EQ(combines, 2);
}

TEST(KlmLeaf, ConversionsByteForByte) {
    Writer w;
    w.write({flat(0, 0, 10, 0, 0, 10)});
    // The fixed indices below, 7 for the mode, 10 for the load and 11 for the triangle, depend on
    // this length.
    ASSERT_EQ(w.leaf.ncmd, 13);

    // Native room form, appended after 2 commands and 5 vertices already there.
    Gfx_le* gfx = static_cast<Gfx_le*>(std::calloc(2, sizeof(Gfx_le)));
    // The arrays come from the C heap because they are handed over by address to be extended, and
    // the results are released with std::free.
    KlmVtx* vtx = static_cast<KlmVtx*>(std::calloc(5, sizeof(KlmVtx)));
    s32 ngfx = 2, nvtx = 5;
    ASSERT_EQ(klmLeafToRoomNative(&w.leaf, &gfx, &ngfx, &vtx, &nvtx), 1);
    EXPECT_EQ(ngfx, 15);
    EXPECT_EQ(nvtx, 8);
    EXPECT_EQ(gfx[2 + 10].w1, 0x0E000050u); // 5 vertices x 16 before it
    EXPECT_EQ(gfx[2 + 7].w1, 0x0C182078u);
    EXPECT_EQ(std::memcmp(&vtx[5], w.leaf.vtx, 3 * sizeof(KlmVtx)), 0);
    std::free(gfx);
    std::free(vtx);
    // A room whose vertices would pass segment 14's 16 MiB fails and keeps its arrays.
    Gfx_le* bigGfx = nullptr;
    KlmVtx* bigVtx = nullptr;
    // Adding three vertices would make 0x100001, and at 16 bytes each that is 16 bytes past 16
    // MiB. The array itself is null, so the limit has to be checked before existing vertices are
    // touched.
    s32 bigG = 0, bigV = 0x100000 - 2;
    EXPECT_EQ(klmLeafToRoomNative(&w.leaf, &bigGfx, &bigG, &bigVtx, &bigV), 0);
    EXPECT_EQ(bigV, 0x100000 - 2);
    EXPECT_EQ(bigGfx, nullptr);

    // Host form: the load points at the caller's vertices.
    std::vector<Gfx_le> host(13);
    std::vector<KlmVtx> hostVtx(3);
    // The caller supplies both buffers, sized for 13 commands and 3 vertices. The result is the
    // list's size in bytes, at 16 per command.
    EXPECT_EQ(klmLeafToGfx(&w.leaf, host.data(), hostVtx.data()), 13 * 16);
    EXPECT_EQ(host[10].w1, u64(reinterpret_cast<uintptr_t>(hostVtx.data())));
    EXPECT_EQ(host[11].w1, 0x10u);
    EXPECT_EQ(hostVtx[1].tc[0], 1024);

    // Console room form after 32 bytes of vertices.
    u8* dl = nullptr;
    u8* vb = static_cast<u8*>(std::calloc(32, 1));
    s32 dllen = 0, vlen = 32;
    // Console commands take 8 bytes and are big-endian. The lengths are in bytes here, not in
    // elements as in the native form.
    ASSERT_EQ(klmLeafToRoom(&w.leaf, &dl, &dllen, &vb, &vlen), 1);
    ASSERT_EQ(dllen, 13 * 8);
    ASSERT_EQ(vlen, 32 + 48);
    const u8 mode[8] = {0xB9, 0x00, 0x03, 0x1D, 0x0C, 0x18, 0x20, 0x78};
    EXPECT_EQ(std::memcmp(dl + 7 * 8, mode, 8), 0);
    // The address is segment 14 plus the 32 bytes already present, 0x0E000020.
    const u8 loadBytes[8] = {0x04, 0x20, 0x00, 0x30, 0x0E, 0x00, 0x00, 0x20};
    EXPECT_EQ(std::memcmp(dl + 10 * 8, loadBytes, 8), 0);
    // The second vertex: x = 10 is stored as 00 0A and S = 1024 as 04 00, high byte first, while
    // the colour bytes keep their order.
    const u8 vertex1[16] = {0, 10, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0, 0, 0x10, 0x20, 0x30, 0xFF};
    EXPECT_EQ(std::memcmp(vb + 32 + 16, vertex1, 16), 0);
    std::free(dl);
    std::free(vb);

    // A second word beyond 32 bits has no console form.
    KlmLeaf wide;
    klmLeafInit(&wide);
    // Written straight to the leaf, because the value must need 33 bits. The conversion has to
    // refuse it instead of cutting it to zero, and must leave the list length unchanged.
    klmLeafEmit(&wide, 0xDE000000, 0x100000000ull);
    u8* dl2 = nullptr;
    u8* vb2 = nullptr;
    s32 l1 = 0, l2 = 0;
    EXPECT_EQ(klmLeafToRoom(&wide, &dl2, &l1, &vb2, &l2), 0);
    EXPECT_EQ(l1, 0);
    std::free(dl2);
    std::free(vb2);
    klmLeafFree(&wide);
}

} // namespace
