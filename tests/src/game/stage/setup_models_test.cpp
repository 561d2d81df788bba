/*
 * Checks that modelLoad builds a prop model on the first call and returns 0 for a repeat or for a
 * number outside the table, with the global model table replaced by a one-row table while the test
 * runs.
 */
#include "game/stage/setup_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "game/model/modelfile.h"
#include "game/prop/chrprop.h"
#include "game/prop/pitem_tables.h"

using namespace mdl;

// A prop model number is loaded once; numbers outside the table are logged and skipped.
TEST(SetupModels, LoadsAPropModelOnceAndSkipsBadNumbers) {
    tst::ModelFileBuilder b(1, 0);
    const int root = b.node(MODELNODE_OPCODE_HEADER, -1, b.header(0));
    b.node(MODELNODE_OPCODE_DLPRIMARY, root, b.dlPrimary(b.displayList(endList())));
    b.setSwitch(0, b.nodeRef(root));
    ModelWorld w({{"PcrateZ", b.build()}});

    ModelFileHeader desc{};
    desc.numSwitches = 1;
    desc.numMatrices = 1;
    // The empty second row lies past the count of 1, so number 1 must be refused by the range
    // check before its row is read.
    ItemModelFileRecord rows[2] = {{&desc, nm("PcrateZ"), 1.0f}, {nullptr, nullptr, 0.0f}};
    ItemModelFileRecord* const savedTable = PitemZ_entries;
    const s32 savedCount = g_PitemZCount;
    PitemZ_entries = rows;
    g_PitemZCount = 1;
    const std::string log = tst::stderrOf([&] {
        EXPECT_EQ(modelLoad(1), 0);
        EXPECT_EQ(modelLoad(-1), 0);
    });
    EXPECT_NE(log.find("D988: modelLoad bad modelid 1 (range 1); skipping"), std::string::npos) << log;
    EXPECT_NE(log.find("D988: modelLoad bad modelid -1 (range 1); skipping"), std::string::npos) << log;
    EXPECT_EQ(desc.RootNode, nullptr);
    EXPECT_EQ(modelLoad(0), 1);
    EXPECT_NE(desc.RootNode, nullptr);
    EXPECT_GT(desc.numRecords, 0) << "the read/write data size is computed";
    EXPECT_EQ(modelLoad(0), 0) << "a loaded model is not loaded again";

    // The table is global, so it must be put back before rows and desc go out of scope.
    PitemZ_entries = savedTable;
    g_PitemZCount = savedCount;
}
