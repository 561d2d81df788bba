// The folder model's switches: all switch nodes of the tree hidden, one shown by its number,
// numbers the model does not have ignored, and the portrait choice.
#include <gtest/gtest.h>

#include <vector>

#include "game/menu/menu_wallet.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "model_scene.h"

namespace {

// A root with a group holding two switch nodes (the second one nested under the first's
// subtree), switch table rows 0 and 21 naming them; rows 1 to 20 empty.
struct Folder {
    tst::ModelFileBuilder b{22, 0};
    int root, grp, swA, simple, swB;
    Folder() {
        root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
        grp = b.node(MODELNODE_OPCODE_GROUP, root, b.group(1, 2, 3, 1, 1));
        const tst::ModelRef recA = b.switchRec({});
        swA = b.node(MODELNODE_OPCODE_SWITCH, grp, recA);
        simple = b.node(MODELNODE_OPCODE_GROUPSIMPLE, swA, b.groupSimple(0, 5, 0, 2));
        b.ptr64(recA, b.nodeRef(simple));
        swB = b.node(MODELNODE_OPCODE_SWITCH, simple, b.switchRec({}));
        b.setSwitch(0, b.nodeRef(swA));
        b.setSwitch(21, b.nodeRef(swB));
    }
};

TEST(FolderSwitches, HideAllThenShowByNumber) {
    Folder f;
    const std::string file = f.b.build();
    tst::GfxArena arena;
    ModelFileHeader h{};
    h.numSwitches = 22;
    h.numtextures = 0;
    h.numMatrices = 3;
    tst::placeModel(file, &h, arena);
    std::vector<u32> rw(static_cast<size_t>(h.numRecords) + 8, 7);
    Model m{};
    m.obj = &h;
    m.datas = rw.data();
    m.rwdatalen = h.numRecords;
    auto visible = [&](int row) {
        return static_cast<ModelRwData*>(modelGetNodeRwData(&m, h.Switches[row]))->Switch.visible;
    };

    disable_all_switches(&m);
    EXPECT_EQ(visible(0), 0);
    EXPECT_EQ(visible(21), 0) << "the nested switch too";

    set_item_visibility_in_objinstance(&m, GFXHIT0_PICS, 1);
    EXPECT_EQ(visible(21), 1);
    EXPECT_EQ(visible(0), 0);
    const std::vector<u32> before = rw;
    for (s32 item : {-1, 5, 22, 400}) {
        set_item_visibility_in_objinstance(&m, item, 1); // no such switch: nothing changes
    }
    EXPECT_EQ(rw, before);
    disable_all_switches(nullptr);
    set_item_visibility_in_objinstance(nullptr, 0, 1);
}

} // namespace
