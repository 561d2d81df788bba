// Model drawing: the command lists a walk appends, compared with lists written out here from
// the render-mode tables, per style, model type, pass and depth-buffer setting; the HD hooks;
// the run-time links; the per-joint drawing.
#include "game/model/modeldraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/model/modelhit.h"
#include "game/model/modelload.h"
#include "game/model/modelmgr.h"
#include "game/tex/texselect.h"
#include "gfx/interpreter.h"
#include "gfx/triangles.h"
#include "gfx_builder.h"
#include "kelm/kelm_models.h"
#include "model_fixture.h"
#include "recording_backend.h"
#include "node_link.h"

namespace {

// One expected command; the render-mode word differs with the depth buffer off.
struct C {
    // w1 is the second word with zbufferenabled set, w1NoZ the one with it clear. cmd stores the
    // same value in both, so resolve can pick one for any command without knowing its kind.
    u64 w0, w1, w1NoZ;
};
using L = std::vector<C>;

// The left list is taken by value and extended, so shared constants such as TYPE1 can start or sit
// inside a longer expectation without being changed.
L operator+(L a, const L& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
C cmd(u64 w0, u64 w1) {
    return {w0, w1, w1};
}
// The one builder here whose second word depends on the depth setting. Each render mode is
// therefore written as a pair, for example 0xC4112078 with the depth buffer and 0xC4112048 without
// it.
C rm(u32 z, u32 noZ) {
    return {0xB900031D, z, noZ};
}
C fog(u32 w) {
    return cmd(0xF8000000, w);
}
C env(u32 w) {
    return cmd(0xFB000000, w);
}
C prim(u32 w) {
    return cmd(0xFA000000, w);
}
C cc(u32 a, u32 b) {
    return cmd(a, b);
}
// The segment number times four goes into bits 8 and up: segment 3 gives 0xBC000C06, segment 4
// 0xBC001006 and segment 5 0xBC001406. The address is the console address of the matrices, the
// vertices or the file's base.
C seg(int n, u64 addr) {
    return cmd(0xBC000006 | (n * 4) << 8, addr);
}
// The address is 64 bits wide because it is either a segment address such as P or the host address
// of a list handed out by an HD hook.
C dl(u64 addr) {
    return cmd(0x06000000, addr);
}
// These must stay above TYPE1, TYPE2 and the kSecond lists, which copy them: namespace-scope
// objects in one source file are initialised in the order they are defined.
const C SYNC = cmd(0xE7000000, 0);
const C ONE = cmd(0xBA001402, 0);
const C TWO = cmd(0xBA001402, 0x100000);
const C TRI = cc(0xFC26A004, 0x1F1093FF);
const C OPA = rm(0xC4112078, 0xC4112048);
const C XLU = rm(0xC41049D8, 0xC41041C8);
const C EDGE = rm(0xC4113078, 0xC4113048);
const C CULL_BACK = cmd(0xB7000000, 0x2000);

const L TYPE1 = {SYNC, ONE, rm(0x00552078, 0x00552048), cc(0xFC121824, 0xFF33FFFF)};
const L TYPE2 = {SYNC, TWO, rm(0x0C192078, 0x0C192048), TRI};

// The fog colour passed in the render data. It shows up in the lists of styles 5, 7, 8 and 9; the
// plain styles write 0xFFFFFF00 in their fog command and style 4 writes the environment colour
// there.
constexpr u32 kF = 0x44556677;

// The four lists of one style: type 3 first and second list, type 4 first and second list.
struct ModeCase {
    const char* name;
    s32 propType;
    u32 env;
    // The order matters to the test that reads them: it numbers these lists 0 to 3 and derives
    // both the model type and the first-or-second argument from that number.
    L t3first, t3second, t4first, t4second;
};

// The lists are written out in full instead of being computed, so a mistake in the drawing code
// cannot repeat itself here. For type 3 the second list holds just what changes after the first,
// since it is drawn straight after it; type 4's second list can be drawn in a pass of its own and
// so sets up the complete state again.
std::vector<ModeCase> modeCases() {
    const L other3 = {SYNC, TWO, TRI, rm(0x0C192078, 0x0C192048)};
    const L other3b = {rm(0x0C1849D8, 0x0C1841C8)};
    const L other4 = {SYNC, TWO, fog(0xFFFFFF00), TRI, OPA};
    const L other4b = {SYNC, TWO, fog(0xFFFFFF00), TRI, XLU};
    const u32 E = 0x11223380; // fade 0x80, tint 0x33
    const L p4 = {SYNC, TWO, fog(E), TRI, OPA};
    // Style 5 with a fade below 0xFF puts the fade in the low byte of a white environment colour,
    // 0xFFFFFF80. The tint decides the first list's combiner: 0x33 gives 0x1F10CFFF, 0 gives
    // 0x1F10FFFF. The second list uses the same combiner in both cases. At fade 0xFF, p5full has
    // no environment colour and goes back to TRI.
    const L p5 = {SYNC, TWO, fog(kF), env(0xFFFFFF80), cc(0xFC26EA04, 0x1F10CFFF), XLU};
    const L p5noTint = {SYNC, TWO, fog(kF), env(0xFFFFFF80), cc(0xFC26EA04, 0x1F10FFFF), XLU};
    const L p5second = {SYNC, TWO, fog(kF), env(0xFFFFFF80), cc(0xFC269A04, 0x1F10FFFF), XLU};
    const L p5full = {SYNC, TWO, fog(kF), TRI, XLU};
    // Style 7 keeps the three upper bytes of the environment colour but forces the low one to
    // 0xFF: 0x11223380 becomes 0x112233FF, so the fade of 0x80 has no effect here.
    const L p7 = {SYNC, TWO, fog(kF), env(0x112233FF), cc(0xFC159804, 0x5FFEDBF8), OPA};
    const L p7b = {SYNC, TWO, fog(kF), env(0x112233FF), cc(0xFC159804, 0x5FFEDBF8), XLU};
    // Style 8 passes the environment colour through whole and already uses the XLU mode for the
    // first list. Nothing changes for a second list, which is why type 3 expects an empty one.
    const L p8 = {SYNC, TWO, fog(kF), env(E), cc(0xFC159A04, 0x5FFEFFF8), XLU};
    // Style 9 splits the environment colour: the fade 0x80 goes alone into the environment
    // command, and the tint 0x33 goes into the primitive command of the second list. Fade 0 is a
    // case of its own, with a white environment colour, the tint set in both lists, and OPA or XLU
    // in place of EDGE.
    const L p9 = {SYNC, TWO, fog(kF), env(0x80), cc(0xFC26E804, 0x1FFCFBF8), EDGE};
    const L p9b = {SYNC, TWO, fog(kF), env(0x80), prim(0x33), cc(0xFC26C204, 0x1FCCDFF8), EDGE};
    const L p9z = {SYNC, TWO, fog(kF), env(0xFFFFFFFF), prim(0x33), cc(0xFC26A004, 0x1F1093FB), OPA};
    const L p9zb = {SYNC, TWO, fog(kF), env(0xFFFFFFFF), prim(0x33), cc(0xFC26A004, 0x1F1093FB), XLU};
    return {
        {"style 3 (plain)", 3, E, other3, other3b, other4, other4b},
        {"style 0 (plain)", 0, E, other3, other3b, other4, other4b},
        {"style 6 (plain)", 6, E, other3, other3b, other4, other4b},
        {"style 4", 4, E, p4, {XLU}, p4, {SYNC, TWO, fog(E), TRI, XLU}},
        {"style 5, faded, tinted", 5, E, p5, {cc(0xFC269A04, 0x1F10FFFF)}, p5, p5second},
        {"style 5, faded, untinted",
         5,
         0x11220080,
         p5noTint,
         {cc(0xFC269A04, 0x1F10FFFF)},
         p5noTint,
         p5second},
        {"style 5, not faded", 5, 0x112233FF, p5full, {TRI}, p5full, p5full},
        {"style 7", 7, E, p7, {XLU}, p7, p7b},
        {"style 8", 8, E, p8, {}, p8, p8},
        {"style 9, faded", 9, E, p9, {prim(0x33), cc(0xFC26C204, 0x1FCCDFF8), EDGE}, p9, p9b},
        {"style 9, fade 0", 9, 0x11223300, p9z, {XLU}, p9z, p9zb},
    };
}

// Turns an expectation into real commands for one depth setting, choosing w1 or w1NoZ for each.
std::vector<Gfx_le> resolve(const L& l, bool z) {
    std::vector<Gfx_le> out;
    for (const C& c : l) {
        out.push_back({c.w0, z ? c.w1 : c.w1NoZ});
    }
    return out;
}

// Commands are compared as text so that a failed EXPECT_EQ prints readable hex words. The format
// pads to eight digits but does not cut, so a 64-bit host address is shown in full; the longest
// line, two words of 16 digits, a space and the terminator, needs 34 of the 64 bytes.
std::vector<std::string> text(const std::vector<Gfx_le>& l) {
    std::vector<std::string> out;
    char buf[64];
    for (const Gfx_le& g : l) {
        snprintf(buf, sizeof buf, "%08llX %08llX", static_cast<unsigned long long>(g.w0),
                 static_cast<unsigned long long>(g.w1));
        out.emplace_back(buf);
    }
    return out;
}

// Segment-5 addresses of the file's own lists.
constexpr u64 P = 0x05000100, S = 0x05000200, G = 0x05000300;

// A model built in host memory, with its matrices, vertices and load address in console
// memory (their console addresses are the words the segments must carry).
struct Draw {
    tst::GfxArena arena{0x70800000}; // above the memory banks

    // The vectors get their full size up front, because nodes point at records and at each other
    // and growing a vector would move them. A model may have 32 nodes; the fullest test here uses
    // 31. Copying a Draw would leave the copy's nodes pointing at the original's records.
    std::vector<ModelNode> nodes = std::vector<ModelNode>(32);
    std::vector<ModelRoData> recs = std::vector<ModelRoData>(32);
    std::vector<u32> words = std::vector<u32>(256);
    std::vector<Gfx_le> out = std::vector<Gfx_le>(512);
    ModelFileHeader file{};
    Model inst{};
    ModelRenderData rd{};
    u32 mtxAddr, baseAddr, vtxAddr;
    int used = 0;

    // The defaults draw both passes (flags 3) in style 4 with the depth buffer on and cull mode 3,
    // with fade 0x80 and tint 0x33. Tests change just the fields they are about, and first4,
    // kSecond3 and kSecond4 are written for exactly these values.
    Draw() {
        mtxAddr = arena.alloc(8 * sizeof(RenderPosView));
        baseAddr = arena.alloc(0x400);
        vtxAddr = arena.alloc(16 * sizeof(Vertex));
        file.numMatrices = 8;
        rd.zbufferenabled = 1;
        rd.flags = 3;
        rd.PropType = 4;
        rd.envcolour = 0x11223380;
        rd.fogcolour = kF;
        rd.cullmode = 3;
    }
    // Hands out the next node together with the record of the same index. The parent is null for
    // the root; siblings are drawn in the order they are added, which the expected lists rely on.
    ModelNode* add(u16 opcode, ModelNode* parent) {
        ModelNode* n = &nodes[static_cast<size_t>(used)];
        n->Opcode = opcode;
        n->Data = &recs[static_cast<size_t>(used)];
        used++;
        mdl::linkTestNode(file, n, parent);
        return n;
    }
    u8* base() { return static_cast<u8*>(arena.host(baseAddr)); }
    // A display-list node whose lists live in the file. Passing 0 for a list means the node has
    // none; the base pointer is what segment 5 must be set to.
    ModelNode* gun(ModelNode* parent, s8 type, u64 primary = P, u64 secondary = S) {
        ModelNode* n = add(MODELNODE_OPCODE_DL, parent);
        ModelRoData_DisplayListRecord& r = n->Data->DisplayList;
        r.Primary = primary;
        r.Secondary = secondary;
        r.BaseAddr = base();
        r.ModelType = type;
        return n;
    }
    // Unlike gun, this node calls the list stored in the instance, not the record's Primary. The
    // record still supplies the secondary list, the base and the model type.
    ModelNode* dl24(ModelNode* parent, s16 type, u64 secondary = S) {
        ModelNode* n = add(MODELNODE_OPCODE_DLCOLLISION, parent);
        ModelRoData_DisplayList_CollisionRecord& r = n->Data->DisplayListCollision;
        r.Primary = P;
        r.Secondary = secondary;
        r.ModelType = type;
        r.BaseAddr = base();
        return n;
    }
    // Valid after start(), which computes the data indexes and gives the instance its words.
    template <class T> T* slot(ModelNode* n) { return static_cast<T*>(modelGetNodeRwData(&inst, n)); }
    // Call this once the tree is complete. The index pass walks the nodes from the root and yields
    // the record count, which has to be in the file before modelInit sets up the instance. The
    // loaded mark keeps subdraw from reporting the file as not initialised.
    void start() {
        modelFileHeaderSetLoaded(&file);
        file.numRecords = static_cast<s16>(modelCalculateRwDataIndexes(file.RootNode));
        modelInit(&inst, &file, words.data());
        inst.render_pos = static_cast<RenderPosView*>(arena.host(mtxAddr));
        for (int i = 0; i < 8; i++) {
            matrix_4x4_set_identity(&inst.render_pos[i].mtx);
        }
    }
    // The kind-24 node's per-instance list and vertices.
    void fill(ModelNode* n, u64 gdl = G) {
        // The default G differs from the record's own P, so a test can tell from the called
        // address whether the instance's list was used.
        auto* s = slot<ModelRwData_DisplayList_CollisionRecord>(n);
        s->gdl = gdl;
        s->Vertices = static_cast<Vertex*>(arena.host(vtxAddr));
    }
    // Rewinds the output pointer first, so one Draw can be drawn several times, and returns the
    // commands between the start of the buffer and where subdraw left rd.gdl.
    std::vector<Gfx_le> draw() {
        rd.gdl = out.data();
        subdraw(&rd, &inst);
        return std::vector<Gfx_le>(out.data(), rd.gdl);
    }
    // subdraw points segment 3 at the instance's matrices before it visits nodes, so this command
    // is expected even when the model then draws nothing.
    L head() const { return {seg(3, mtxAddr)}; }
};

// Lists the HD hooks hand out: host memory, called by host address.
Gfx_le hdList[4], hdList2[4], glassList[4], reflList[4], tintList[4];
u64 host(const Gfx_le* l) {
    return reinterpret_cast<u64>(l);
}

// Records what the gun hook was asked.
struct GunAsk {
    Model* inst;
    ModelNode* node;
    void* primary;
    void* base;
    int calls;
} s_gunAsk;

class ModelDraw : public ::testing::Test {
  protected:
    // The hooks and s_gundlModel are shared by the whole process, so each test starts with no
    // hooks and a null model pointer; one test checks that the pointer gets set.
    void SetUp() override {
        kelmModelsSetTestHooks(nullptr);
        s_gunAsk = {};
        s_gundlModel = nullptr;
    }
    // Takes out the hooks a test installed, so that tests run later, in other fixtures too, see
    // plain drawing again.
    void TearDown() override { kelmModelsSetTestHooks(nullptr); }
};

// Runs the eleven cases with both depth settings and four lists each, 88 in total, calling the
// mode functions directly instead of walking a model.
TEST_F(ModelDraw, RenderModesOfEveryStyle) {
    for (const ModeCase& c : modeCases()) {
        for (int z = 0; z <= 1; z++) {
            const L* want[4] = {&c.t3first, &c.t3second, &c.t4first, &c.t4second};
            for (int k = 0; k < 4; k++) {
                std::vector<Gfx_le> buf(32);
                ModelRenderData rd{};
                rd.zbufferenabled = z;
                rd.PropType = c.propType;
                rd.envcolour = c.env;
                rd.fogcolour = kF;
                rd.gdl = buf.data();
                // Even k means a first list, and k below 2 means type 3. For k = 2, first is 1 and
                // the else branch runs, so the result is compared with t4first.
                const s32 first = k % 2 == 0;
                if (k < 2) {
                    modelApplyRenderModeType3(&rd, first);
                } else {
                    modelApplyRenderModeType4(&rd, first);
                }
                EXPECT_EQ(text(std::vector<Gfx_le>(buf.data(), rd.gdl)), text(resolve(*want[k], z)))
                    << c.name << ", type " << (k < 2 ? 3 : 4) << (first ? " first" : " second")
                    << " list, depth buffer " << z;
            }
        }
    }
}

// Types 1 and 2 must give the same commands whatever the style, so a plain, a fog-coloured and a
// faded style are tried against one expectation. The pointer is rewound between the two calls.
TEST_F(ModelDraw, RenderModesOneAndTwo) {
    for (int z = 0; z <= 1; z++) {
        for (s32 style : {3, 4, 9}) {
            std::vector<Gfx_le> buf(8);
            ModelRenderData rd{};
            rd.zbufferenabled = z;
            rd.PropType = style;
            rd.gdl = buf.data();
            modelApplyRenderModeType1(&rd);
            EXPECT_EQ(text(std::vector<Gfx_le>(buf.data(), rd.gdl)), text(resolve(TYPE1, z))) << style << z;
            rd.gdl = buf.data();
            modelApplyRenderModeType2(&rd);
            EXPECT_EQ(text(std::vector<Gfx_le>(buf.data(), rd.gdl)), text(resolve(TYPE2, z))) << style << z;
        }
    }
}

// Mode 1 writes a word covering the two bits that modes 2 and 3 name singly: 0x3000 is 0x1000 |
// 0x2000. Values outside 1 to 3 append nothing, checked at 0, at 4 just past the range, and at the
// largest u32.
TEST_F(ModelDraw, CullModes) {
    const struct {
        u32 mode;
        L want;
    } cases[] = {
        {0, {}},
        {1, {cmd(0xB6000000, 0x3000)}},
        {2, {cmd(0xB7000000, 0x1000)}},
        {3, {cmd(0xB7000000, 0x2000)}},
        {4, {}},
        {0xFFFFFFFF, {}},
    };
    for (const auto& c : cases) {
        std::vector<Gfx_le> buf(4);
        ModelRenderData rd{};
        rd.cullmode = c.mode;
        rd.gdl = buf.data();
        modelApplyCullMode(&rd);
        EXPECT_EQ(text(std::vector<Gfx_le>(buf.data(), rd.gdl)), text(resolve(c.want, true))) << c.mode;
    }
}

// The style-4 lists of a node's two lists, by model type.
L first4(s8 type) {
    const u32 E = 0x11223380;
    const L p4 = {SYNC, TWO, fog(E), TRI, OPA};
    switch (type) {
    case 1:
        return TYPE1;
    case 2:
        return TYPE2;
    case 3:
    case 4:
        return p4;
    // Types such as 0 and 7 get no mode commands; their lists are still called.
    default:
        return {};
    }
}
// These fit style 4 with the environment colour 0x11223380. A test that sets another style must
// spell out its own second-list modes.
const L kSecond3 = {XLU};
const L kSecond4 = {SYNC, TWO, fog(0x11223380), TRI, XLU};

// Bit 0 of flags draws the primary list and, for type 3, the secondary right behind it; bit 1
// draws the secondary of type 4. With flags 3, a type 4 node with both lists gives 17 commands:
// the matrix segment, then twice a segment, a cull command, five mode commands and a call. Type 3
// gives 11, because its second list needs a single mode command.
TEST_F(ModelDraw, GunListsByModelTypeAndPass) {
    struct Case {
        s8 type;
        u32 flags;
        bool secondary;
        u32 cull;
    };
    std::vector<Case> cases;
    for (s8 type : {1, 2, 3, 4, 0, 7}) {
        for (u32 flags : {1u, 2u, 3u}) {
            for (bool sec : {true, false}) {
                cases.push_back({type, flags, sec, 3});
            }
        }
    }
    // Two more cases cover the cull setting: mode 0 must leave the command out of both passes, and
    // mode 1 must write the clearing form.
    cases.push_back({4, 3, true, 0});
    cases.push_back({3, 3, true, 1});
    for (const Case& c : cases) {
        for (int z = 0; z <= 1; z++) {
            Draw d;
            ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
            d.gun(root, c.type, P, c.secondary ? S : 0);
            d.start();
            d.rd.flags = c.flags;
            d.rd.cullmode = c.cull;
            d.rd.zbufferenabled = z;
            const L cull = c.cull == 3 ? L{CULL_BACK} : c.cull == 1 ? L{cmd(0xB6000000, 0x3000)} : L{};
            L want = d.head();
            if (c.flags & 1) {
                want = want + L{seg(5, d.baseAddr)} + cull + first4(c.type) + L{dl(P)};
                if (c.type == 3 && c.secondary) {
                    want = want + kSecond3 + L{dl(S)};
                }
            }
            // This pass sets the segment and cull mode again because it may run without the first:
            // with flags 2 these commands directly follow the matrix segment.
            if ((c.flags & 2) && c.type == 4 && c.secondary) {
                want = want + L{seg(5, d.baseAddr)} + cull + kSecond4 + L{dl(S)};
            }
            EXPECT_EQ(text(d.draw()), text(resolve(want, z)))
                << "type " << int(c.type) << " flags " << c.flags << " secondary " << c.secondary << " cull "
                << c.cull << " z " << z;
        }
    }
}

// A missing primary list suppresses the whole node, even though its secondary is present. With
// unk18 set the node writes nothing either, but the walk still visits it and leaves the instance
// in s_gundlModel. The matrix segment is written in both situations.
TEST_F(ModelDraw, GunWithoutPrimaryOrInDepthModeDrawsNothing) {
    Draw d;
    ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
    d.gun(root, 4, 0, S);
    d.start();
    EXPECT_EQ(text(d.draw()), text(resolve(d.head(), true)));

    Draw e;
    root = e.add(MODELNODE_OPCODE_HEADER, nullptr);
    e.gun(root, 3);
    e.start();
    e.rd.unk18 = 1;
    EXPECT_EQ(text(e.draw()), text(resolve(e.head(), true)));
    EXPECT_EQ(s_gundlModel, &e.inst);
}

Gfx_le* gunHd(Model* inst, ModelNode* node, void* primary, void* base) {
    s_gunAsk = {inst, node, primary, base, s_gunAsk.calls + 1};
    return hdList;
}

// With an HD list in place, the first pass calls it under the node's usual modes and the secondary
// disappears for both types. Flags 2 therefore leaves nothing but the matrix segment, even for
// type 4.
TEST_F(ModelDraw, AnHdGunListReplacesThePrimaryAndDropsTheSecondary) {
    KelmModelsHooks hooks{};
    hooks.gunNodeGdl = gunHd;
    kelmModelsSetTestHooks(&hooks);
    for (s8 type : {3, 4}) {
        for (u32 flags : {1u, 2u, 3u}) {
            Draw d;
            ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
            ModelNode* n = d.gun(root, type);
            d.start();
            d.rd.flags = flags;
            L want = d.head();
            if (flags & 1) {
                want = want + L{seg(5, d.baseAddr), CULL_BACK} + first4(type) + L{dl(host(hdList))};
            }
            EXPECT_EQ(text(d.draw()), text(resolve(want, true))) << int(type) << " " << flags;
            EXPECT_EQ(s_gunAsk.inst, &d.inst);
            EXPECT_EQ(s_gunAsk.node, n);
            // The hook receives the primary list as the unresolved segment address, 0x05000100
            // carried in a pointer, along with the base as a real host pointer. It must not follow
            // the first one directly.
            EXPECT_EQ(reinterpret_cast<u64>(s_gunAsk.primary), P);
            EXPECT_EQ(s_gunAsk.base, d.base());
        }
    }
}

// Kind 24: the per-instance list and vertices.
TEST_F(ModelDraw, InstanceListsByModelTypeAndPass) {
    // The expected lists match those of a gun node apart from the call to G and the vertex
    // segment. In the first pass segment 4 is set after the modes, just before the call; type 3's
    // second list goes on using it.
    for (s16 type : {1, 2, 3, 4, 0}) {
        for (u32 flags : {1u, 2u, 3u}) {
            for (int z = 0; z <= 1; z++) {
                Draw d;
                ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
                ModelNode* n = d.dl24(root, type);
                d.start();
                d.fill(n);
                d.rd.flags = flags;
                d.rd.zbufferenabled = z;
                L want = d.head();
                if (flags & 1) {
                    want = want + L{seg(5, d.baseAddr), CULL_BACK} + first4(static_cast<s8>(type)) +
                           L{seg(4, d.vtxAddr), dl(G)};
                    if (type == 3) {
                        want = want + kSecond3 + L{dl(S)};
                    }
                }
                // When type 4's second pass runs, segment 4 is set before the modes, not after
                // them, and the list called is the record's secondary, not the instance's G.
                if ((flags & 2) && type == 4) {
                    want = want + L{seg(5, d.baseAddr), CULL_BACK, seg(4, d.vtxAddr)} + kSecond4 + L{dl(S)};
                }
                EXPECT_EQ(text(d.draw()), text(resolve(want, z))) << type << " " << flags << " " << z;
            }
        }
    }
}

// In the first round the slot holds no list; the record's own P is not used as a substitute and
// the secondary S is left out as well. The second round has a list but sets unk18.
TEST_F(ModelDraw, InstanceListsWithoutAListOrInDepthModeDrawNothing) {
    for (int k = 0; k < 2; k++) {
        Draw d;
        ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
        ModelNode* n = d.dl24(root, 4);
        d.start();
        d.fill(n, k == 0 ? 0 : G);
        d.rd.unk18 = k;
        EXPECT_EQ(text(d.draw()), text(resolve(d.head(), true))) << k;
    }
}

// Answers with a list just when it is given G, so the test also proves that the hook is shown the
// instance's list.
Gfx_le* chrHd(Model*, ModelNode*, Gfx_le* current, void*) {
    return reinterpret_cast<u64>(current) == G ? hdList : nullptr;
}
Gfx_le* propsHd(const ModelFileHeader*, ModelNode*, Gfx_le*, void*) {
    return hdList2;
}
s32 yes(const ModelFileHeader*) {
    return 1;
}
Gfx_le* glass(const ModelFileHeader*, ModelNode*) {
    return glassList;
}
Gfx_le* refl(const ModelFileHeader*, ModelNode*) {
    return reflList;
}
Gfx_le* tinted(const ModelFileHeader*, ModelNode*) {
    return tintList;
}

// Hooks can replace the instance's list or declare the whole file to be HD. Replacing the list
// keeps the second one, unlike the gun hook; an HD file keeps G but loses the second list for
// types 3 and 4. When both list hooks are set, the character hook's answer wins. Members left out
// of a case's initialiser are null, so the last case draws plainly.
TEST_F(ModelDraw, HdInstanceListsAndHdFiles) {
    struct Case {
        const char* name;
        KelmModelsHooks hooks;
        s16 type;
        u64 list; // the list called in place of the slot's
        bool secondary;
    };
    const Case cases[] = {
        {"character list first", {.chrNodeGdl = chrHd, .propsNodeGdl = propsHd}, 4, host(hdList), true},
        {"prop list when no character list", {.propsNodeGdl = propsHd}, 4, host(hdList2), true},
        {"HD prop file, type 4: no translucent list", {.propsModelIsHd = yes}, 4, G, false},
        {"HD character file, type 4", {.chrModelIsHd = yes}, 4, G, false},
        {"HD prop file, type 3: no second list", {.propsModelIsHd = yes}, 3, G, false},
        {"plain, type 3", {}, 3, G, true},
    };
    for (const Case& c : cases) {
        kelmModelsSetTestHooks(&c.hooks);
        Draw d;
        ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
        ModelNode* n = d.dl24(root, c.type);
        d.start();
        d.fill(n);
        L want = d.head() + L{seg(5, d.baseAddr), CULL_BACK} + first4(static_cast<s8>(c.type)) +
                 L{seg(4, d.vtxAddr), dl(c.list)};
        if (c.secondary && c.type == 3) {
            want = want + kSecond3 + L{dl(S)};
        }
        if (c.secondary && c.type == 4) {
            want = want + L{seg(5, d.baseAddr), CULL_BACK, seg(4, d.vtxAddr)} + kSecond4 + L{dl(S)};
        }
        EXPECT_EQ(text(d.draw()), text(resolve(want, true))) << c.name;
    }
}

// Checks the extra lists that follow a node's own list. For types 3 and 4 they are drawn with the
// second-list modes, and the first-list modes are then put back, so that what follows starts from
// the state it expects; types 1 and 2 get the bare calls. Glass also sets the primitive colour,
// 0x33 from the tint in style 9 and 0 in style 4. The tint list needs both style 9 and a tint
// other than 0.
TEST_F(ModelDraw, GlassReflectionAndTintListsFollowTheNodeList) {
    const u32 E9 = 0x11223380; // fade 0x80, tint 0x33
    const L f9 = {SYNC, TWO, fog(kF), env(0x80), cc(0xFC26E804, 0x1FFCFBF8), EDGE};
    const L s9 = {SYNC, TWO, fog(kF), env(0x80), prim(0x33), cc(0xFC26C204, 0x1FCCDFF8), EDGE};
    const L s9t3 = {prim(0x33), cc(0xFC26C204, 0x1FCCDFF8), EDGE};
    const L f4 = first4(4);
    struct Case {
        const char* name;
        KelmModelsHooks hooks;
        s32 style;
        u32 env;
        s16 type;
        L extras; // after the node's own list
    };
    const Case cases[] = {
        {"glass, style 9, type 4",
         {.propsNodeGlassGdl = glass},
         9,
         E9,
         4,
         s9 + L{prim(0x33), dl(host(glassList))} + f9},
        {"glass, style 4, type 4: no tint colour",
         {.propsNodeGlassGdl = glass},
         4,
         E9,
         4,
         kSecond4 + L{prim(0), dl(host(glassList))} + f4},
        {"glass, style 9, type 3",
         {.propsNodeGlassGdl = glass},
         9,
         E9,
         3,
         s9t3 + L{prim(0x33), dl(host(glassList))} + f9},
        {"glass, type 1: no modes",
         {.propsNodeGlassGdl = glass},
         9,
         E9,
         1,
         L{prim(0x33), dl(host(glassList))}},
        {"reflection, type 4", {.propsNodeReflGdl = refl}, 4, E9, 4, kSecond4 + L{dl(host(reflList))} + f4},
        {"reflection, type 2: bare", {.propsNodeReflGdl = refl}, 4, E9, 2, L{dl(host(reflList))}},
        {"tint, style 9 tinted", {.propsNodeTintGdl = tinted}, 9, E9, 4, s9 + L{dl(host(tintList))} + f9},
        {"tint, style 9 untinted", {.propsNodeTintGdl = tinted}, 9, 0x11220080, 4, {}},
        {"tint, style 4 tinted", {.propsNodeTintGdl = tinted}, 4, E9, 4, {}},
        {"all three in order",
         {.propsNodeGlassGdl = glass, .propsNodeReflGdl = refl, .propsNodeTintGdl = tinted},
         9,
         E9,
         1,
         L{prim(0x33), dl(host(glassList)), dl(host(reflList)), dl(host(tintList))}},
    };
    for (const Case& c : cases) {
        kelmModelsSetTestHooks(&c.hooks);
        Draw d;
        ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
        ModelNode* n = d.dl24(root, c.type);
        d.start();
        d.fill(n);
        // Leaves out the second pass, so a type 4 expectation ends with the extras.
        d.rd.flags = 1;
        d.rd.PropType = c.style;
        d.rd.envcolour = c.env;
        const L first =
            c.type == 4 || c.type == 3 ? (c.style == 9 ? f9 : f4) : first4(static_cast<s8>(c.type));
        L want = d.head() + L{seg(5, d.baseAddr), CULL_BACK} + first + L{seg(4, d.vtxAddr), dl(G)} + c.extras;
        // Type 3's own second list comes after the extras. Its short mode list is enough because
        // the extras have put the first-list modes back. The one type 3 case here uses style 9,
        // hence s9t3.
        if (c.type == 3) {
            want = want + s9t3 + L{dl(S)};
        }
        EXPECT_EQ(text(d.draw()), text(resolve(want, true))) << c.name;
    }
}

// Lists of three sibling gun nodes under a node that re-links its children.
TEST_F(ModelDraw, LevelOfDetailAndSwitchLinks) {
    // Both kinds of node hide or show their children by re-linking them during the walk. The
    // sibling added after the link node must be drawn in either state, which shows that hiding a
    // child does not end the walk.
    for (u16 kind : {MODELNODE_OPCODE_LOD, MODELNODE_OPCODE_SWITCH}) {
        for (s32 visible : {0, 1}) {
            Draw d;
            ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
            ModelNode* link = d.add(kind, root);
            ModelNode* inner = d.gun(link, 1, 0x05000400, 0);
            d.gun(root, 1, 0x05000500, 0);
            if (kind == MODELNODE_OPCODE_LOD) {
                link->Data->LOD.Affects = inner;
            } else {
                link->Data->Switch.Controls = inner;
            }
            d.start();
            d.slot<ModelRwData>(link)->LOD.visible = visible;
            // The link starts in the opposite state: null when the child should be drawn, set when
            // it should not. A walk that merely followed the existing link would fail in both
            // cases. This is done after start(), so the indexes are computed with the child in
            // place.
            link->Child = visible ? nullptr : inner; // the walk sets the link itself
            d.rd.cullmode = 0;
            L want = d.head();
            if (visible) {
                want = want + L{seg(5, d.baseAddr)} + TYPE1 + L{dl(0x05000400)};
            }
            want = want + L{seg(5, d.baseAddr)} + TYPE1 + L{dl(0x05000500)};
            EXPECT_EQ(text(d.draw()), text(resolve(want, true))) << kind << " " << visible;
            EXPECT_EQ(link->Child, visible ? inner : nullptr);
        }
    }
}

// Both children are drawn whatever the slot says; it decides the order. With visible 1 the left
// list 0x05000400 is called before the right list 0x05000500, and with 0 it is the other way
// round.
TEST_F(ModelDraw, BspOrderFollowsTheSlot) {
    for (s32 visible : {0, 1}) {
        Draw d;
        ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
        ModelNode* bsp = d.add(MODELNODE_OPCODE_BSP, root);
        ModelNode* left = d.gun(bsp, 1, 0x05000400, 0);
        ModelNode* right = d.gun(bsp, 1, 0x05000500, 0);
        bsp->Data->BSP.leftChild = left;
        bsp->Data->BSP.rightChild = right;
        d.start();
        d.slot<ModelRwData>(bsp)->BSP.visible = visible;
        d.rd.cullmode = 0;
        const u64 a = visible ? 0x05000400 : 0x05000500, b = visible ? 0x05000500 : 0x05000400;
        const L want =
            d.head() + L{seg(5, d.baseAddr)} + TYPE1 + L{dl(a), seg(5, d.baseAddr)} + TYPE1 + L{dl(b)};
        EXPECT_EQ(text(d.draw()), text(resolve(want, true))) << visible;
    }
}

TEST_F(ModelDraw, AnAttachedHeadIsDrawnBelowItsPlaceholder) {
    Draw d;
    ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
    ModelNode* place = d.add(MODELNODE_OPCODE_HEAD, root);
    d.gun(root, 1, 0x05000500, 0);
    // The head file: a root with one list.
    ModelFileHeader headFile{};
    ModelNode headNodes[2] = {};
    ModelRoData headRecs[2] = {};
    headNodes[0].Opcode = MODELNODE_OPCODE_GROUPSIMPLE;
    headNodes[0].Data = &headRecs[0];
    headNodes[0].Child = &headNodes[1];
    headNodes[1].Opcode = MODELNODE_OPCODE_DL;
    headNodes[1].Data = &headRecs[1];
    headNodes[1].Parent = &headNodes[0];
    // The list address, no secondary, and model type 1. The base is shared with the body, so the
    // segment 5 commands of head and body are equal and the called address tells them apart.
    headRecs[1].DisplayList = {0x05000040, 0, d.base(), nullptr, 0, 1, {}};
    headFile.RootNode = &headNodes[0];
    d.start();
    d.rd.cullmode = 0;
    const L body = L{seg(5, d.baseAddr)} + TYPE1 + L{dl(0x05000500)};
    EXPECT_EQ(text(d.draw()), text(resolve(d.head() + body, true))) << "no head attached";

    // The head is attached through the instance's slot, not the file. The next draw links the
    // head's root and the placeholder in both directions, and since the placeholder is the first
    // child the head's commands come before the body's.
    d.slot<ModelRwData>(place)->HeadPlaceholder.ModelFileHeader = &headFile;
    const L head = L{seg(5, d.baseAddr)} + TYPE1 + L{dl(0x05000040)};
    EXPECT_EQ(text(d.draw()), text(resolve(d.head() + head + body, true)));
    EXPECT_EQ(place->Child, &headNodes[0]);
    EXPECT_EQ(headNodes[0].Parent, place);
}

// Three ways of having nothing to draw: no output pointer, a model without a file, and no model at
// all. In the last two not even the matrix segment is written, unlike for a file whose nodes draw
// nothing.
TEST_F(ModelDraw, NothingIsWrittenWithoutAListOrAFile) {
    Draw d;
    ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
    d.gun(root, 1);
    d.start();
    d.rd.gdl = nullptr;
    const std::string log = tst::stderrOf([&] { subdraw(&d.rd, &d.inst); });
    EXPECT_EQ(d.rd.gdl, nullptr);
    if constexpr (!kRegion.pal) {
        EXPECT_NE(log.find("subdraw: no gfxlist!\n"), std::string::npos) << log;
    }
    ModelRenderData rd = d.rd;
    Gfx_le buf[2] = {};
    rd.gdl = buf;
    Model empty{};
    subdraw(&rd, &empty);
    subdraw(&rd, nullptr);
    EXPECT_EQ(rd.gdl, buf);
}

// The missing loaded mark is reported but does not stop the drawing; the complete list is still
// expected. Model type 0 adds no mode commands.
TEST_F(ModelDraw, AFileNotMarkedLoadedIsReportedAndDrawn) {
    if constexpr (kRegion.pal) {
        GTEST_SKIP() << "the PAL descriptor has no loaded flag";
    } else {
        Draw d;
        ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
        d.gun(root, 0);
        d.start();
        d.file.isLoaded = 0;
        std::vector<Gfx_le> got;
        const std::string log = tst::stderrOf([&] { got = d.draw(); });
        EXPECT_NE(log.find("subdraw: object not initialised! (0x"), std::string::npos) << log;
        EXPECT_EQ(text(got), text(resolve(d.head() + L{seg(5, d.baseAddr), CULL_BACK, dl(P)}, true)));
    }
}

// The loop is made after start(), so the passes that index and initialise the nodes see a proper
// tree. A group writes no commands, which leaves the matrix segment as the whole output once the
// walk gives up and reports it.
TEST_F(ModelDraw, LoopingLinksEndTheWalk) {
    Draw d;
    ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
    ModelNode* g = d.add(MODELNODE_OPCODE_GROUP, root);
    d.start();
    g->Next = g; // a bad file or a bad re-link
    std::vector<Gfx_le> got;
    const std::string log = tst::stderrOf([&] { got = d.draw(); });
    EXPECT_EQ(text(got), text(resolve(d.head(), true)));
    EXPECT_NE(log.find("draw walked"), std::string::npos) << log;
}

// A model asking for more commands than the frame's display-list half has left: drawing stops
// short of the half's end and says so once; a list outside the frame's memory is not limited.
TEST_F(ModelDraw, AFullFrameListLeavesTheRestOfTheModelOut) {
    // Thirty nodes of ten commands plus the matrix segment make 301, which fits the 512-command
    // buffer when nothing limits it. The same Draw is then drawn again with a limit of 200, so the
    // two outputs can be compared command by command.
    Draw d;
    ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
    for (int i = 0; i < 30; i++) {
        d.gun(root, 3); // segment, cull, 6 mode commands and 2 lists: 10 each
    }
    d.start();
    const std::vector<Gfx_le> unlimited = d.draw();
    ASSERT_GT(unlimited.size(), 250u);

    // Half 0 of the frame's list is the first 200 commands of the output.
    u8* saved[3];
    // The frame buffers are globals used by other code, so they are saved here and put back
    // straight after the draw, before any assertion can leave the function.
    std::copy(g_GfxBuffers, g_GfxBuffers + 3, saved);
    const u8 savedIndex = g_GfxActiveBufferIndex;
    // The filler marks commands that have not been written; the loop at the end looks for it from
    // the first command after the drawn part up to the end of the buffer.
    std::fill(d.out.begin(), d.out.end(), Gfx_le{0xDEAD, 0xBEEF});
    u8* at = reinterpret_cast<u8*>(d.out.data());
    // The three pointers bound two halves: half 0 runs from the first to the second, half 1 from
    // the second to the third. The offsets are in bytes, hence the multiplication by the command
    // size.
    g_GfxBuffers[0] = at;
    g_GfxBuffers[1] = at + 200 * sizeof(Gfx_le);
    g_GfxBuffers[2] = at + 400 * sizeof(Gfx_le);
    g_GfxActiveBufferIndex = 0;
    std::vector<Gfx_le> got;
    const std::string log = tst::stderrOf([&] { got = d.draw(); });
    std::copy(saved, saved + 3, g_GfxBuffers);
    g_GfxActiveBufferIndex = savedIndex;

    EXPECT_LE(got.size(), 200u);
    // Drawing may stop early by no more than the room reserved for one node. With whole nodes the
    // length is 1 + 10n, so 19 nodes and 191 commands are the most that fit into 200.
    EXPECT_GE(got.size(), 200u - MODEL_NODE_COMMANDS) << "nodes are drawn while room is left";
    EXPECT_EQ(text(got), text(std::vector<Gfx_le>(unlimited.begin(), unlimited.begin() + got.size())));
    for (size_t i = got.size(); i < d.out.size(); i++) {
        ASSERT_EQ(d.out[i].w0, 0xDEADu) << "command " << i << " written past the drawn part";
    }
    EXPECT_NE(log.find("the frame's display list is full"), std::string::npos) << log;
}

// Covers the call that computes the matrices and draws in one go. The root position waiting in
// unk34 must become the current one and, as the base matrix is the identity, appear unchanged as
// the translation 5, 6, 7 of matrix 0.
TEST_F(ModelDraw, PositionMatricesAndDrawInOneCall) {
    Draw d;
    ModelNode* root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
    d.gun(root, 0);
    d.start();
    auto* head = d.slot<ModelRwData_HeaderRecord>(root);
    head->unk34 = {{5, 6, 7}}; // this frame's root position
    Mtxf base;
    matrix_4x4_set_identity(&base);
    // A second block of matrices, apart from the one start() installed. The instance must switch
    // to it, and segment 3 must carry its address. The list pointer then moves on by eight, the
    // file's matrix count, ready for the next model.
    const u32 frame = d.arena.alloc(8 * sizeof(RenderPosView));
    d.rd.basemtx = &base;
    d.rd.mtxlist = static_cast<RenderPosView*>(d.arena.host(frame));
    d.rd.gdl = d.out.data();
    sub_GAME_7F074790(&d.rd, &d.inst);
    EXPECT_EQ(d.inst.render_pos, d.arena.host(frame));
    EXPECT_EQ(d.rd.mtxlist, static_cast<RenderPosView*>(d.arena.host(frame)) + 8);
    EXPECT_EQ(head->pos.x, 5);
    EXPECT_EQ(d.inst.render_pos[0].mtx.m[3][0], 5);
    EXPECT_EQ(d.inst.render_pos[0].mtx.m[3][1], 6);
    EXPECT_EQ(d.inst.render_pos[0].mtx.m[3][2], 7);
    EXPECT_EQ(text(std::vector<Gfx_le>(d.out.data(), d.rd.gdl)),
              text(resolve(L{seg(3, frame), seg(5, d.baseAddr), CULL_BACK, dl(P)}, true)));
}

// The helper must write what texSelect writes when given the render data's depth setting and a
// last argument of 2. It also has to store the advanced pointer back in rd.gdl and return it.
TEST_F(ModelDraw, ImageSelectionOnTheRenderDataList) {
    for (int z = 0; z <= 1; z++) {
        for (s32 kind : {1, 4}) {
            std::vector<Gfx_le> viaHelper(64), direct(64);
            ModelRenderData rd{};
            rd.zbufferenabled = z;
            rd.gdl = viaHelper.data();
            Gfx_le* end = sub_GAME_7F073038(&rd, nullptr, kind);
            EXPECT_EQ(end, rd.gdl);
            Gfx_le* cursor = direct.data();
            texSelect(&cursor, nullptr, kind, z, 2);
            EXPECT_EQ(text(std::vector<Gfx_le>(viaHelper.data(), rd.gdl)),
                      text(std::vector<Gfx_le>(direct.data(), cursor)))
                << kind << " " << z;
        }
    }
}

TEST_F(ModelDraw, HelpersWithoutCallers) {
    // The sixteen values all differ, so swapped rows or components would be noticed, and the last
    // row checks negative numbers.
    view4s32 in[4] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}, {{9, 10, 11, 12}}, {{-1, -2, -3, -4}}};
    view4s32 out[4] = {};
    sub_GAME_7F06C418(in, out);
    for (int i = 0; i < 4; i++) {
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(out[i].v[k], in[i].v[k]);
        }
    }
}

// Per-joint drawing: each entry's matrices, then its joint's subtree without other joints.
struct JointModel {
    Draw d;
    ModelNode *root, *group, *simple, *lod;
    // Three joints: the root and the group each own one list, and the simple group reaches its
    // list through a level-of-detail node. Model type 0 and cull mode 0 keep mode commands out, so
    // a drawn joint comes to three commands: two segments and a call.
    JointModel() {
        root = d.add(MODELNODE_OPCODE_HEADER, nullptr);
        d.gun(root, 0, 0x05000010, 0);
        group = d.add(MODELNODE_OPCODE_GROUP, root);
        d.gun(group, 0, 0x05000020, 0);
        simple = d.add(MODELNODE_OPCODE_GROUPSIMPLE, root);
        lod = d.add(MODELNODE_OPCODE_LOD, simple);
        ModelNode* inner = d.gun(lod, 0, 0x05000030, 0);
        lod->Data->LOD.Affects = inner;
        d.start();
        d.slot<ModelRwData>(lod)->LOD.visible = 1;
        // With the link cleared, the list below can be reached only if drawing the joint re-links
        // the node. The depth-mode test also uses this to see whether a joint was visited.
        lod->Child = nullptr; // set again by the step that visits it
        d.rd.cullmode = 0;
    }
};

class JointDraw : public ModelDraw {
  protected:
    void SetUp() override {
        ModelDraw::SetUp();
        // The hit entries come from a shared pool, and several tests here do not give theirs back,
        // so each test starts with a fresh free list.
        initModelHitEntryFreeList();
    }
};

// Two instances share one joint list, a's entries ahead of b's. Each entry sets segment 3 again
// because the next one may belong to another instance. The root's entry leaves out the lists of
// the group and the simple group, which have entries of their own, so no list is called twice: six
// entries give 18 commands.
TEST_F(JointDraw, EachEntryDrawsItsOwnSubtreeWithItsMatrices) {
    JointModel a, b;
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &a.d.inst);
    list = sub_GAME_7F06B120(list, &b.d.inst);
    std::vector<Gfx_le> out(128);
    ModelRenderData rd = a.d.rd;
    rd.gdl = out.data();
    drawjointlist(&rd, list);
    L want;
    for (JointModel* m : {&a, &b}) {
        const u64 base = m->d.baseAddr;
        want = want + L{seg(3, m->d.mtxAddr), seg(5, base), dl(0x05000010)} // root: its own list only
               + L{seg(3, m->d.mtxAddr), seg(5, base), dl(0x05000020)}      // group
               + L{seg(3, m->d.mtxAddr), seg(5, base), dl(0x05000030)};     // simple, through the LOD link
    }
    EXPECT_EQ(text(std::vector<Gfx_le>(out.data(), rd.gdl)), text(resolve(want, true)));
    sub_GAME_7F06B248(list);
}

// In this mode nothing is written, so a visit is detected by the level-of-detail link being set.
// The limit is inclusive: with radius 10, depth 10 is drawn and 9.5 is not. Radius 0 at depth -1
// is left out too.
TEST_F(JointDraw, DepthClippedModeLeavesOutJointsReachingTheEye) {
    // The simple group's joint size is its radius; its entry is drawn when its depth is at
    // least that.
    const struct {
        f32 radius, depth;
        bool visited;
    } cases[] = {{10, 9.5f, false}, {10, 10, true}, {10, 50, true}, {0, -1, false}};
    for (const auto& c : cases) {
        // Earlier rounds do not return their entries, so the pool is reset for each case.
        initModelHitEntryFreeList();
        JointModel m;
        m.simple->Data->GroupSimple.BoundingVolumeRadius = c.radius;
        ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &m.d.inst);
        for (ModelHitEntry* e = list; e; e = e->next) {
            e->sortvalue = c.depth;
        }
        std::vector<Gfx_le> out(16);
        ModelRenderData rd = m.d.rd;
        rd.unk18 = 1;
        rd.gdl = out.data();
        drawjointlist(&rd, list);
        EXPECT_EQ(rd.gdl, out.data()) << "no matrices and no lists in this mode";
        EXPECT_EQ(m.lod->Child != nullptr, c.visited) << c.radius << " " << c.depth;
    }
}

TEST_F(JointDraw, ALoopInTheEntryLinksEnds) {
    JointModel m;
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &m.d.inst);
    list->next = list; // a list linked to itself
    // Four commands per pool entry leaves room over the three that each visit of the root writes,
    // so a small overrun shows up in the final count.
    std::vector<Gfx_le> out(4 * MODEL_HIT_ENTRIES);
    ModelRenderData rd = m.d.rd;
    rd.gdl = out.data();
    drawjointlist(&rd, list);
    // Each visit of the root entry writes its matrices and its one list: at most a pool's worth.
    EXPECT_EQ(rd.gdl - out.data(), 3 * MODEL_HIT_ENTRIES);
}

// An entry without a file is reported and passed over; the entries after it must still be drawn.
// The first entry is the root's, so the group and the simple group remain. The second run has no
// output pointer and reports that instead.
TEST_F(JointDraw, EntriesWithoutAFileAreSkipped) {
    JointModel m;
    ModelHitEntry* list = sub_GAME_7F06B120(nullptr, &m.d.inst);
    Model empty{};
    list->model = &empty; // the root entry loses its file
    std::vector<Gfx_le> out(64);
    ModelRenderData rd = m.d.rd;
    rd.gdl = out.data();
    const std::string log = tst::stderrOf([&] { drawjointlist(&rd, list); });
    const u64 base = m.d.baseAddr;
    const L want = L{seg(3, m.d.mtxAddr), seg(5, base), dl(0x05000020)} +
                   L{seg(3, m.d.mtxAddr), seg(5, base), dl(0x05000030)};
    EXPECT_EQ(text(std::vector<Gfx_le>(out.data(), rd.gdl)), text(resolve(want, true)));
    if constexpr (!kRegion.pal) {
        EXPECT_NE(log.find("drawjointlist: no object! (0x"), std::string::npos) << log;
    }
    rd.gdl = nullptr;
    const std::string none = tst::stderrOf([&] { drawjointlist(&rd, list); });
    if constexpr (!kRegion.pal) {
        EXPECT_NE(none.find("drawjointlist: no gfxlist!\n"), std::string::npos) << none;
    }
}

// The same lists run by the renderer: a loaded file's list reaches the instance's matrices
// through segment 3 and its own vertex copy through segment 4.
std::string bytesOf(const tst::DlBuilder& b) {
    // The length is given explicitly because commands contain zero bytes, which would end a string
    // built from a plain character pointer.
    return std::string(reinterpret_cast<const char*>(b.commands().data()), b.size() * sizeof(Gfx_le));
}

// A loaded file: a header owning matrix 0 over a kind-24 node whose list loads matrix 1 and
// three vertices from the instance and draws one triangle. Instances get matrices and vertex
// copies in console memory.
class ModelDrawRendered : public ::testing::Test {
  protected:
    void SetUp() override {
        // The builder is new for each test, while the static world below keeps the bytes from the
        // first one. The offset of this list is checked against the loaded file later, so it
        // matches just as long as SetUp adds the same parts in the same order. In the list,
        // 0x03000040 is 64 bytes into segment 3 and 0x04000000 is the start of segment 4.
        list = b.displayList(bytesOf(
            tst::DlBuilder().matrix(0x80 | 0x02, 0x03000040).vertices(3, 0, 0x04000000).tri1(0, 1, 2).end()));
        const tst::ModelRef fileVerts = b.vertices(3);
        const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        const tst::ModelRef rec = b.dlCollision(list, {}, fileVerts, 3, {}, 0, {});
        b.raw(rec.plus(48), std::string(2, '\0')); // model type 0: no render modes of its own
        b.node(MODELNODE_OPCODE_DLCOLLISION, root, rec);
        // One cartridge for the suite: its file table keeps the names it is given. It ends with
        // the process, its folder with it.
        const std::string bytes = b.build();
        static mdl::ModelWorld world({{"PdrawZ", bytes}});
        tst::setUpMemoryBanks();
        file.numMatrices = 2;
        fileLoad(&file, mdl::nm("PdrawZ"));
        ASSERT_NE(file.RootNode, nullptr);
        // Has to run before instance() is used, since modelInit gives the instance its per-node
        // data on the basis of these sizes.
        modelCalculateRwDataLen(&file);
        tst::installRecordingBackend(640, 480);
        kelmModelsSetTestHooks(nullptr);
    }

    // An instance whose matrix 1 scales by 1/100 and moves by (dx + 0.1, 0.2, 0.3) (matrix 0
    // would move it far away), with its own vertices (the file's are all zero).
    Model* instance(f32 dx) {
        // Instances are held through pointers, so the address returned stays good when a later
        // call makes the vector grow.
        Inst& i = *insts.emplace_back(std::make_unique<Inst>());
        modelInit(&i.m, &file, i.words);
        i.m.render_pos = static_cast<RenderPosView*>(arena.host(arena.alloc(2 * sizeof(RenderPosView))));
        coord3d far = {{50, 50, 50}};
        matrix_4x4_set_identity_and_position(&far, &i.m.render_pos[0].mtx);
        Mtxf& m = i.m.render_pos[1].mtx;
        matrix_4x4_set_identity(&m);
        // A vertex at (10, 0, 0) is scaled to 0.1 and then moved by 0.1, 0.2 and 0.3, so with dx 0
        // it lands at (0.2, 0.2, 0.3).
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 0.01f;
        m.m[3][0] = dx + 0.1f, m.m[3][1] = 0.2f, m.m[3][2] = 0.3f;
        auto* verts = static_cast<Vertex*>(arena.host(arena.alloc(3 * sizeof(Vertex))));
        memset(verts, 0, 3 * sizeof(Vertex));
        verts[0].coord.x = 10;
        verts[1].coord.y = 10;
        verts[2].coord.z = 10;
        auto* slot = static_cast<ModelRwData*>(modelGetNodeRwData(&i.m, file.RootNode->Child));
        // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(slot, nullptr);
        // After modelInit the slot refers to the file's own list by its segment 5 address. That
        // stays; just the vertices are replaced, so the picture depends on segment 4 leading to
        // the instance's copy.
        EXPECT_EQ(slot->DisplayListCollision.gdl, 0x05000000u + b.offsetOf(list));
        slot->DisplayListCollision.Vertices = verts;
        return &i.m;
    }

    ModelRenderData renderData() {
        // Keeps the console address of the output buffer while rd.gdl gets the host address of the
        // same memory: render() later calls the list by this address, so renderData() has to come
        // first.
        outAddr = arena.alloc(256 * sizeof(Gfx_le));
        ModelRenderData rd{};
        rd.zbufferenabled = 1;
        rd.flags = 3;
        rd.PropType = 4;
        rd.gdl = static_cast<Gfx_le*>(arena.host(outAddr));
        return rd;
    }

    // Ends the written list, runs it with an identity projection and the shade combiner, and
    // returns each drawn vertex's clip-space position.
    std::vector<std::array<float, 4>> render(ModelRenderData& rd) {
        *rd.gdl++ = {0xB8000000, 0};
        // With an identity projection, clip space equals the space after the instance's matrix, so
        // recorded positions can be compared directly with the numbers worked out from it.
        const float ident[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        const u32 proj = arena.putBytes(ident, sizeof ident);
        const tst::CombineSel shade = {15, 15, 31, 4, 7, 7, 7, 4}, none = {15, 15, 31, 7, 7, 7, 7, 7};
        tst::DlBuilder run;
        run.matrix(0x80 | 0x01 | 0x02, proj).combine(shade, none).otherMode(1u << 19, 0);
        run.clearGeometry(0xFFFFFFFF).call(outAddr).end();
        gfx_run_dl(run.place(arena));
        // Triangles still held back by the renderer must reach the recording backend before its
        // draws are read.
        gfx_flush();
        std::vector<std::array<float, 4>> out;
        for (const tst::GfxCall* c : tst::recorder().draws()) {
            // Floats per vertex vary with what the renderer sends, so the stride is worked out
            // from the buffer: 24 floats for one triangle would mean 8 for each vertex. The first
            // four are the position.
            const size_t stride = c->vbo.size() / (3 * c->tris);
            for (size_t v = 0; v < 3 * c->tris; v++) {
                out.push_back({c->vbo[v * stride], c->vbo[v * stride + 1], c->vbo[v * stride + 2],
                               c->vbo[v * stride + 3]});
            }
        }
        return out;
    }

    static void expectTriangle(const std::vector<std::array<float, 4>>& got, size_t first, f32 dx) {
        // The positions for dx 0, in the order of the vertices that instance() sets along x, y and
        // z. dx is added to the x component alone.
        const float want[3][4] = {{0.2f, 0.2f, 0.3f, 1}, {0.1f, 0.3f, 0.3f, 1}, {0.1f, 0.2f, 0.4f, 1}};
        // Stops before the loop reads past the end when fewer triangles were drawn than expected.
        ASSERT_GE(got.size(), first + 3);
        for (size_t v = 0; v < 3; v++) {
            for (size_t k = 0; k < 4; k++) {
                EXPECT_NEAR(got[first + v][k], want[v][k] + (k == 0 ? dx : 0), 1e-5)
                    << "vertex " << first + v << " component " << k;
            }
        }
    }

    struct Inst {
        Model m{};
        u32 words[64] = {};
    };
    tst::ModelFileBuilder b{0, 0};
    tst::ModelRef list;
    ModelFileHeader file{};
    tst::GfxArena arena{0x70C00000};
    std::vector<std::unique_ptr<Inst>> insts;
    u32 outAddr = 0;
};

// Either wrong source would be visible: the file's own vertices are all zero and would collapse
// the triangle to one point, while matrix 0 would move it by 50 units on each axis.
TEST_F(ModelDrawRendered, TrianglesArriveThroughTheInstanceMatricesAndVertices) {
    Model* inst = instance(0);
    ModelRenderData rd = renderData();
    subdraw(&rd, inst);
    const auto got = render(rd);
    ASSERT_EQ(got.size(), 3u);
    expectTriangle(got, 0, 0);
}

TEST_F(ModelDrawRendered, EachJointEntryDrawsWithItsOwnInstanceMatrices) {
    initModelHitEntryFreeList();
    Model* a = instance(0);
    Model* c = instance(-0.5f);
    // The inner call makes a's entry and the outer one adds c's behind it. The header is the only
    // joint, so each instance contributes one triangle, a's first. If segment 3 or 4 kept a's
    // address, the second triangle would not be shifted by -0.5.
    ModelHitEntry* joints = sub_GAME_7F06B120(sub_GAME_7F06B120(nullptr, a), c);
    ModelRenderData rd = renderData();
    drawjointlist(&rd, joints);
    const auto got = render(rd);
    ASSERT_EQ(got.size(), 6u);
    expectTriangle(got, 0, 0);
    expectTriangle(got, 3, -0.5f);
    sub_GAME_7F06B248(joints);
}

} // namespace
