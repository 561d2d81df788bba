// Pickups and the use button on objects in the JP build's word order.
#include "pickup_cases.h"

#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/vtxstore.h"
#include "game/prop/monitor.h"

// The vertex store's release, recorded.
namespace {
// Vertex pointers in the order they were handed back. The list outlives a single test, so a test
// that checks it has to clear it first.
std::vector<Vertex*> s_released;
} // namespace
// Defined outside the unnamed namespace so that the code under test links to it. It notes the
// pointer and frees nothing, which lets the restore test pass arrays on its own stack as deformed
// copies.
void sub_GAME_7F09C044(Vertex* vertices) {
    s_released.push_back(vertices);
}

namespace {

// A view-space model: one box under matrix 0, which sits at `at` unturned.
struct BoxedModel {
    // The nodes, the file header and the instance point at one another inside this object, so it
    // must stay where it was built: a copy would still point into the original.
    ModelRoData head{}, box{};
    ModelNode nHead{}, nBox{};
    ModelFileHeader file{};
    RenderPosView mtx[1] = {};
    Model inst{};
    explicit BoxedModel(coord3d at) {
        head.Header.MatrixIndex = 0;
        box.BoundingBox.Bounds = {-1, 1, -2, 2, -3, 3};
        nHead.Opcode = MODELNODE_OPCODE_HEADER;
        nHead.Data = &head;
        nBox.Opcode = MODELNODE_OPCODE_BBOX;
        nBox.Data = &box;
        nHead.Child = &nBox;
        nBox.Parent = &nHead;
        file.RootNode = &nHead;
        file.numMatrices = 1;
        for (s32 i = 0; i < 4; i++) {
            mtx[0].mtx.m[i][i] = 1.0f;
        }
        // The fourth row holds the translation. The loop has already put 1 on the diagonal,
        // including m[3][3], so this gives an unrotated, unscaled matrix that only moves the box
        // to its place.
        mtx[0].mtx.m[3][0] = at.x;
        mtx[0].mtx.m[3][1] = at.y;
        mtx[0].mtx.m[3][2] = at.z;
        inst.obj = &file;
        inst.render_pos = mtx;
    }
};

// The box spans x at.x +- 1 and y at.y +- 2; the bounds come back as the photograph projects
// them: the horizontal pair (low, high) first, then the vertical pair.
TEST(OnscreenBounds, RootPositionAndExtentsOfAnObjectInFrontOfTheCamera) {
    struct Case {
        const char* name;
        s32 propType;
        bool onscreen;
        f32 z;
        s32 result;
    };
    // The first two rows differ only in prop type and both succeed. Each later row changes one
    // thing from the first, so a wrong result points at a single condition. Depth 0 is refused as
    // well as positive depth: view space looks down negative z.
    const Case cases[] = {
        {"in front, on screen", PROP_TYPE_OBJ, true, -100.0f, 1},
        {"a weapon lying about", PROP_TYPE_WEAPON, true, -100.0f, 1},
        {"off screen", PROP_TYPE_OBJ, false, -100.0f, 0},
        {"at the eye's depth", PROP_TYPE_OBJ, true, 0.0f, 0},
        {"behind the camera", PROP_TYPE_OBJ, true, 40.0f, 0},
        {"a character's prop", PROP_TYPE_CHR, true, -100.0f, 0},
    };
    for (const Case& c : cases) {
        BoxedModel m(coord3d{{5, 7, c.z}});
        // The size table counts 4-byte words, hence the factor of 4. The zeroed, 8-aligned bytes
        // stand for a whole ammunition record, of which just the common object part is used here.
        alignas(8) u8 bytes[kPropDefSizes[PROPDEF_AMMO] * 4] = {};
        auto* obj = reinterpret_cast<ObjectRecord*>(bytes);
        obj->model = &m.inst;
        PropRecord prop{};
        prop.type = static_cast<u8>(c.propType);
        prop.obj = obj;
        prop.flags = c.onscreen ? PROPFLAG_ONSCREEN : 0;
        coord3d pos{};
        coord2d min{}, max{};
        ASSERT_EQ(objGetOnscreenRenderBounds(&prop, &pos, &min, &max), c.result) << c.name;
        if (c.result == 1) {
            EXPECT_FLOAT_EQ(pos.x, 5.0f) << c.name;
            EXPECT_FLOAT_EQ(pos.y, 7.0f) << c.name;
            EXPECT_FLOAT_EQ(pos.z, c.z) << c.name;
            // Despite their names, min holds the horizontal pair and max the vertical one. With
            // the root at (5, 7), x runs from 5 - 1 = 4 to 5 + 1 = 6, so min is (4, 6); y runs
            // from 7 - 2 = 5 to 7 + 2 = 9, so max is (5, 9).
            EXPECT_FLOAT_EQ(min.x, 4.0f) << c.name;
            EXPECT_FLOAT_EQ(min.y, 6.0f) << c.name;
            EXPECT_FLOAT_EQ(max.x, 5.0f) << c.name;
            EXPECT_FLOAT_EQ(max.y, 9.0f) << c.name;
        }
    }
}

TEST(OnscreenBounds, AnObjectNotYetDrawnHasNone) {
    BoxedModel m(coord3d{{0, 0, -50}});
    // Without matrices there is no position to read, even though the prop is flagged as on screen.
    // The second call goes one step further back and takes the model itself away.
    m.inst.render_pos = nullptr;
    alignas(8) u8 bytes[kPropDefSizes[PROPDEF_AMMO] * 4] = {};
    auto* obj = reinterpret_cast<ObjectRecord*>(bytes);
    obj->model = &m.inst;
    PropRecord prop{};
    prop.type = PROP_TYPE_OBJ;
    prop.obj = obj;
    prop.flags = PROPFLAG_ONSCREEN;
    coord3d pos{};
    coord2d min{}, max{};
    EXPECT_EQ(objGetOnscreenRenderBounds(&prop, &pos, &min, &max), 0);
    obj->model = nullptr;
    EXPECT_EQ(objGetOnscreenRenderBounds(&prop, &pos, &min, &max), 0);
}

// A one-screen console: a group holding two collision display lists (the first deformed, the
// second whole), the screen (switch 0, never deformed but holding its own vertices) and, one
// level down, a third deformed list.
TEST(VertexRestore, DeformedNodesGetTheirVerticesBackAndTheCopiesGoBack) {
    s_released.clear();
    Vertex origA[2] = {}, origB[2] = {}, origC[2] = {}, origScreen[4] = {};
    Vertex copyA[2] = {}, copyC[2] = {}, screenOwn[4] = {};
    ModelRoData group{}, inner{}, dlA{}, dlB{}, dlC{}, dlScreen{};
    dlA.DisplayListCollision.Vertices = origA;
    // Indices count 32-bit words into the instance's data. The four lists use 0, 4, 8 and 12,
    // which are the starts of rw[0] to rw[3] below, and together they fill the 16 words.
    dlA.DisplayListCollision.RwDataIndex = 0;
    dlB.DisplayListCollision.Vertices = origB;
    dlB.DisplayListCollision.RwDataIndex = 4;
    dlC.DisplayListCollision.Vertices = origC;
    dlC.DisplayListCollision.RwDataIndex = 8;
    dlScreen.DisplayListCollision.Vertices = origScreen;
    dlScreen.DisplayListCollision.RwDataIndex = 12;
    ModelNode nGroup{}, nA{}, nB{}, nScreen{}, nInner{}, nC{};
    nGroup.Opcode = MODELNODE_OPCODE_GROUPSIMPLE;
    nGroup.Data = &group;
    nInner.Opcode = MODELNODE_OPCODE_GROUPSIMPLE;
    nInner.Data = &inner;
    // The first pair is spelled out because the element type of the braced list is deduced from
    // it.
    for (auto [n, d] : {std::pair{&nA, &dlA}, {&nB, &dlB}, {&nC, &dlC}, {&nScreen, &dlScreen}}) {
        n->Opcode = MODELNODE_OPCODE_DLCOLLISION;
        n->Data = d;
    }
    nGroup.Child = &nA;
    nA.Parent = nB.Parent = nScreen.Parent = nInner.Parent = &nGroup;
    nA.Next = &nB;
    nB.Next = &nScreen;
    // The inner group follows the screen, so list C is reached only if the walk goes on past the
    // skipped screen and then descends.
    nScreen.Next = &nInner;
    nInner.Child = &nC;
    nC.Parent = &nInner;
    // The screen's own vertices differ from the file's, just as a deformed copy's would. What
    // exempts it is being switch 0 of a model with the one-screen console skeleton.
    ModelNode* switches[1] = {&nScreen};
    ModelFileHeader file{};
    file.RootNode = &nGroup;
    file.Skeleton = &skeleton_console_one_screen;
    file.Switches = switches;
    file.numSwitches = 1;
    alignas(8) u32 datas[16] = {};
    auto* rw = reinterpret_cast<ModelRwData_DisplayList_CollisionRecord*>(datas);
    rw[0].Vertices = copyA;
    // A list counts as whole when its instance data still points at the file's vertices.
    rw[1].Vertices = origB;
    rw[2].Vertices = copyC;
    rw[3].Vertices = screenOwn;
    Model inst{};
    inst.obj = &file;
    inst.datas = datas;
    inst.rwdatalen = 16;

    sub_GAME_7F050DE8(&inst);
    EXPECT_EQ(rw[0].Vertices, origA);
    EXPECT_EQ(rw[1].Vertices, origB);
    EXPECT_EQ(rw[2].Vertices, origC);
    EXPECT_EQ(rw[3].Vertices, screenOwn) << "a console's screen is never a deformed copy";
    // The copies go back in tree order, A before C. B had no copy, and the screen's vertices stay
    // with the instance.
    EXPECT_EQ(s_released, (std::vector<Vertex*>{copyA, copyC}));

    s_released.clear();
    sub_GAME_7F050DE8(&inst);
    EXPECT_TRUE(s_released.empty()) << "nothing is deformed any more";
    // A null model is accepted and ignored.
    sub_GAME_7F050DE8(nullptr);
}

} // namespace
